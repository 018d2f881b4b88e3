// Directory entries of TMR 4.0 cards. These cards return no FCP or FCI: each file
// is described by four bytes (id, access byte, big-endian size), and the header
// class presents one such entry through the common header interface.
#ifndef LIBSMARTCARD_SC_FILEHEADER_TMR_H
#define LIBSMARTCARD_SC_FILEHEADER_TMR_H

#include <cstdint>

#include "PtrList.h"
#include "sc_fileheader.h"

class SCFileHeader_TMR : public SCFileHeader {
public:
  // One directory entry in memory, with an optional copy of the file's data
  // (kept with one zero byte behind it).
  class TmrFile {
  public:
    TmrFile() = default;
    explicit TmrFile(const unsigned char* entry);
    TmrFile(std::uint32_t id, std::uint32_t access, std::uint32_t length, const unsigned char* data);
    TmrFile(const TmrFile& other);
    TmrFile& operator=(const TmrFile& other);
    ~TmrFile();

    // Replaces the data; without data only the length is set. False when the
    // copy cannot be made (nothing changes then).
    bool set_data(const unsigned char* data, std::uint32_t length);
    const unsigned char* data() const { return m_data; }

    std::uint32_t id = 0;
    std::uint32_t access = 0;
    std::uint32_t length = 0;

  private:
    unsigned char* m_data = nullptr;
  };

  class TmrFileList : public TypedPointerList<TmrFile> {
  public:
    TmrFileList() : TypedPointerList<TmrFile>(true, 8) {}
    TmrFileList(const TmrFileList&) = delete;
    TmrFileList& operator=(const TmrFileList&) = delete;

    using TypedPointerList<TmrFile>::AddNewTail;
    TmrFile* AddNewTail(const unsigned char* entry);
    TmrFile* AddNewTail(std::uint32_t id, std::uint32_t access, std::uint32_t length, const unsigned char* data);
    TmrFile* AddNewTail(const TmrFile& file);
    TmrFile* FindById(std::uint32_t id) const;
    TmrFile* UpdateOrAddNewTail(const unsigned char* entry);
    TmrFile* UpdateOrAddNewTail(std::uint32_t id, std::uint32_t access, std::uint32_t length,
                                const unsigned char* data);
    TmrFile* UpdateOrAddNewTail(const TmrFile& file);
    bool DeleteById(std::uint32_t id);
    void AppendListCopy(const TmrFileList& other);

  private:
    TmrFile* append(TmrFile* file);
  };

  SCFileHeader_TMR(std::uint32_t id = 0, std::uint32_t access = 0xFF, std::uint32_t size = 0);
  ~SCFileHeader_TMR() override;

  static SCFileHeader_TMR* CreateNew(bool fcp);

  SCFileHeader* Create(bool fcp) const override;
  unsigned short GetFid() const override;
  bool SetFid(unsigned short fid) override;
  unsigned short GetType() const override;
  bool SetType(unsigned short type) override;
  unsigned short GetSize() const override;
  bool SetSize(unsigned short size) override;
  unsigned char GetShortFid() const override;
  bool SetShortFid(unsigned char sfi) override;
  unsigned short GetContentType() const override;
  SCFileLifeStatus GetLifeStatus() const override;
  bool SetLifeStatus(SCFileLifeStatus status) override;
  const unsigned char* GetAccessConditions(unsigned short* length) const override;
  bool SetAccessConditions(const unsigned char* value, unsigned short length) override;
  using SCFileHeader::GetAccessConditions;
  using SCFileHeader::SetAccessConditions;
  unsigned int GetDirCapacity(unsigned short* capacity) const override;
  bool SetDirCapacity(unsigned short capacity) override;
  bool SetHeaderType(unsigned int type) override;
  std::uint32_t GetHeaderType() const override;
  unsigned int GetHeaderSize() const override;
  // Four bytes are an entry: copies and duplicates carry the entry along.
  bool SetHeaderData(const unsigned char* bytes, unsigned int length) override;
  long Write(unsigned char* buffer, unsigned int size) const override;
  long Read(const unsigned char* bytes, unsigned int length) override;

  const TmrFile& Entry() const { return m_file; }

protected:
  // Stores the four entry bytes as the header data, so that the base accessors
  // see the entry.
  bool SynchronizeBuffer();

private:
  TmrFile m_file;
};

#endif
