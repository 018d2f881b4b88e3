// File control parameters of one card file or directory: what SELECT returns
// (FCP 0x62, FCI 0x6F) and what CREATE FILE sends. The bytes are kept as they are
// and read through typed, virtual accessors; a driver's header class overrides
// the accessors whose encoding differs on its cards, and the base accessors call
// one another through the virtual table so that an override reaches them all.
#ifndef LIBSMARTCARD_SC_FILEHEADER_H
#define LIBSMARTCARD_SC_FILEHEADER_H

#include <cstdint>

#include "PtrList.h"

struct SCSecurityObjectInfo;
struct SCAccessInfo;

enum SCFileLifeStatus : std::int32_t {
  SC_FLS_UNKNOWN = -1,
  SC_FLS_DEFAULT = 0,  // as a request: operational, activated
  SC_FLS_CREATION = 1,
  SC_FLS_INITIALISATION = 2,
  SC_FLS_ACTIVATED = 3,
  SC_FLS_DEACTIVATED = 4,
  SC_FLS_TERMINATION = 5,
};

// File types of GetType.
enum : std::uint16_t {
  SC_FT_UNKNOWN = 0,
  SC_FT_DF = 1,
  SC_FT_TRANSPARENT = 2,
  SC_FT_LINEAR_FIXED = 3,
  SC_FT_LINEAR_VARIABLE = 4,
  SC_FT_CYCLIC = 5,
  SC_FT_BER_TLV = 6,
  SC_FT_SIMPLE_TLV = 7,
  SC_FT_INTERNAL = 900,
};

// Access kinds of SCAccessInfo::operation, asked of AnalyseAccessConditions.
enum : std::uint32_t {
  SC_AK_READ = 0,
  SC_AK_UPDATE = 1,
  SC_AK_WRITE = 2,
  SC_AK_APPEND = 3,
  SC_AK_CREATE_EF = 4,
  SC_AK_CREATE_KEY = 5,
  SC_AK_CREATE_DF = 6,
  SC_AK_DELETE = 7,
  SC_AK_DELETE_CHILD = 8,
  SC_AK_WRITE_KEY = 9,
  SC_AK_TERMINATE = 10,
  SC_AK_RESIZE = 11,
  SC_AK_SIGN = 12,
  SC_AK_VERIFY = 13,
  SC_AK_ENCIPHER = 14,
  SC_AK_DECIPHER = 15,
  SC_AK_PSO = 16,
};

// Access templates: with bit 31 set a predefined DF template, else a bit set of
// the columns READ +0, UPDATE +1, EXEC +2, DELETE +3 over the rows ALWAYS (bits
// 0-3), CHV (4-7), SO (8-11), SYS (12-15), PUK (16-19); bit 27 is EXEC by the
// one-time PIN. The high half repeats the layout for the contactless interface.
constexpr unsigned long long SC_AC_TEMPLATE = 0x80000000ULL;
constexpr unsigned long long SC_AC_EXEC_ALL = 0x8004444ULL;
constexpr unsigned long long SC_AC_EXEC_CHV = 0x40ULL;
constexpr unsigned char SC_PD_UNUSED = 0xFF;

// Header types: a tag (the bytes are its value), a plain sequence of objects, or
// bytes that are not BER-TLV at all.
constexpr std::uint32_t SC_FH_FCP = 0x62;
constexpr std::uint32_t SC_FH_FCI = 0x6F;
constexpr std::uint32_t SC_FH_SEQUENCE = 0;
constexpr std::uint32_t SC_FH_RAW = 0x80000000u;

class SCFileHeader {
public:
  explicit SCFileHeader(unsigned int headerType);
  SCFileHeader(const SCFileHeader&) = delete;
  SCFileHeader& operator=(const SCFileHeader&) = delete;
  virtual ~SCFileHeader();

  static SCFileHeader* CreateNew(bool fcp);
  // The marker "read, and the card returned no header" (all bits set).
  static SCFileHeader* NoneMarker() { return reinterpret_cast<SCFileHeader*>(~static_cast<std::uintptr_t>(0)); }
  // Deletes a header; null and the marker are left alone.
  static void Destroy(SCFileHeader* header);
  static std::uint64_t GetTemplateForAllowedIfaces(const SCSecurityObjectInfo& info, unsigned int tmpl);

  SCFileHeader* Duplicate() const;
  long Copy(const SCFileHeader& source);
  const unsigned char* FindDataObject(unsigned int tag, unsigned int* headerLength, unsigned int* valueLength,
                                      int depth) const;
  int GetDataObjectLength(unsigned int tag) const;

  virtual SCFileHeader* Create(bool fcp) const;
  virtual void DestroyHeader();
  virtual unsigned short GetFid() const;
  virtual bool SetFid(unsigned short fid);
  virtual unsigned short GetType() const;
  virtual bool SetType(unsigned short type);
  virtual unsigned short GetSize() const;
  virtual bool SetSize(unsigned short size);
  virtual unsigned char GetShortFid() const;
  virtual bool SetShortFid(unsigned char sfi);
  virtual unsigned short GetContentType() const;
  virtual bool GetRecordInformation(unsigned short* recordLength, unsigned short* recordCount) const;
  virtual bool SetRecordInformation(unsigned short recordLength, unsigned short recordCount);
  virtual SCFileLifeStatus GetLifeStatus() const;
  virtual bool SetLifeStatus(SCFileLifeStatus status);
  virtual const unsigned char* GetAid(unsigned short* length) const;
  virtual bool SetAid(const unsigned char* aid, unsigned short length);
  virtual const unsigned char* GetAccessConditions(unsigned short* length) const;
  virtual bool SetAccessConditions(const unsigned char* value, unsigned short length);
  // The number of entries a directory holds (0: not a directory, or not known).
  virtual unsigned int GetDirCapacity(unsigned short* capacity) const;
  virtual bool SetDirCapacity(unsigned short capacity);
  virtual unsigned int GetKeyBits() const;
  virtual bool SetKeyBits(unsigned int bits);
  virtual const unsigned char* GetDataObject(unsigned int tag, unsigned short* length) const;
  virtual bool SetDataObject(unsigned int tag, const unsigned char* value, unsigned short length);
  virtual bool DeleteDataObject(unsigned int tag);
  virtual bool SetHeaderType(unsigned int type);
  virtual std::uint32_t GetHeaderType() const;
  virtual unsigned int GetHeaderSize() const;
  virtual bool DoesHeaderContainsTlvObjects() const;
  virtual const unsigned char* GetHeaderData(unsigned int* length) const;
  virtual bool SetHeaderData(const unsigned char* bytes, unsigned int length);
  virtual bool IsKeyFile() const;
  virtual bool IsDirFile() const;
  virtual bool IsBinaryFile() const;
  virtual bool IsRecordFile() const;
  virtual long SetAccessConditions(unsigned long long rules, const SCSecurityObjectInfo& info);
  virtual long GetAccessConditions(unsigned long long* rules) const;
  virtual long AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo* info) const;
  virtual bool IsPinReferencePresent(unsigned char reference) const;
  virtual bool IsKeyReferencePresent(unsigned char reference) const;
  // The header as one object of its type (or its raw bytes); a null buffer
  // measures. Returns the length or SC_E_INSUFFICIENT_BUFFER.
  virtual long Write(unsigned char* buffer, unsigned int size) const;
  // Replaces the whole state; malformed bytes are kept raw (SC_FH_RAW).
  virtual long Read(const unsigned char* bytes, unsigned int length);
  virtual bool CompareTo(const SCFileHeader* other) const;
  virtual bool CompareTo(const unsigned char* bytes, unsigned int length) const;
  virtual void Clean();

protected:
  bool HoldsDataObjects() const;
  // The data is a sequence of definite-length objects that ends exactly at its end.
  bool ObjectsWellFormed() const;
  // The descriptor byte of 0x82, or -1 when absent or empty.
  int DescriptorByte() const;
  // A top-level object whose tag is exactly `tag` (the search matches class and
  // number only, so 0x85 would also find a constructed 0xA5).
  const unsigned char* GetExactDataObject(unsigned int tag, unsigned short* length) const;

  unsigned char* m_data = nullptr;
  std::uint32_t m_length = 0;
  std::uint32_t m_headerType;
};

// Owning list of headers with deep copy.
class SCFileHeaderList : public TypedPointerList<SCFileHeader> {
public:
  SCFileHeaderList() : TypedPointerList<SCFileHeader>(true, 8) {}
  SCFileHeaderList(const SCFileHeaderList& other);
  SCFileHeaderList& operator=(const SCFileHeaderList& other);
  ~SCFileHeaderList() override = default;
  SCFileHeader* findByTag(unsigned int headerType, const SCFileHeader* after) const;

private:
  void appendFrom(const SCFileHeaderList& other);
};

#endif
