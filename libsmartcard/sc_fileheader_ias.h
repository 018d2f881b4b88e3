// Headers of IAS-ECC cards: the FCP of a file or directory, or one security data
// object (SDO) with its control part (DOCP, 0xA0) and usage part (DOUP), bare or
// wrapped in 0x70 / 0x4D{0x70} as in PUT DATA and GET DATA bodies. SDO bodies are
// edited in place as BER-TLV.
#ifndef LIBSMARTCARD_SC_FILEHEADER_IAS_H
#define LIBSMARTCARD_SC_FILEHEADER_IAS_H

#include <cstddef>

#include "sc_fileheader_globalplatform.h"

class SCFileHeader_IAS : public SCFileHeader_GlobalPlatform {
public:
  explicit SCFileHeader_IAS(unsigned int tag);
  ~SCFileHeader_IAS() override = default;

  static SCFileHeader_IAS* CreateNew(bool fcp);
  static bool IsKeyFile(unsigned short type);
  static unsigned int GetDoupTagBySdoTag(unsigned int tag);
  static bool IsSdoTag(unsigned int tag) { return tag >= 0xBF8000 && tag <= 0xBFFFFF; }

  SCFileHeader* Create(bool fcp) const override;
  unsigned short GetType() const override;
  bool SetType(unsigned short type) override;
  unsigned short GetSize() const override;
  bool SetSize(unsigned short size) override;
  SCFileLifeStatus GetLifeStatus() const override;
  bool SetLifeStatus(SCFileLifeStatus status) override;
  using SCFileHeader::GetAccessConditions;
  using SCFileHeader::SetAccessConditions;
  const unsigned char* GetAccessConditions(unsigned short* length) const override;
  bool SetAccessConditions(const unsigned char* value, unsigned short length) override;
  unsigned int GetDirCapacity(unsigned short* capacity) const override;
  bool SetDirCapacity(unsigned short capacity) override;
  unsigned int GetKeyBits() const override;
  bool SetKeyBits(unsigned int bits) override;
  const unsigned char* GetDataObject(unsigned int tag, unsigned short* length) const override;
  bool SetDataObject(unsigned int tag, const unsigned char* value, unsigned short length) override;
  bool DeleteDataObject(unsigned int tag) override;
  bool IsKeyFile() const override;
  bool IsPinReferencePresent(unsigned char reference) const override;

  unsigned int GetHeaderObjectTag() const;
  bool IsSdoHeader() const { return IsSdoTag(GetHeaderObjectTag()); }
  bool IsFileHeader() const { return GetHeaderType() == SC_FH_FCP; }

  const unsigned char* GetSdoData(unsigned int* tag, unsigned int* length) const;
  const unsigned char* GetSdoDocpData(unsigned int* length) const;
  const unsigned char* GetSdoDoupData(unsigned int* length) const;
  const unsigned char* GetSdoDocpDataObject(unsigned int tag, unsigned int* length) const;
  const unsigned char* GetSdoDoupDataObject(unsigned int tag, unsigned int* length) const;
  bool SetSdoDataObject(unsigned int container, unsigned int tag, const unsigned char* data, unsigned int length);
  bool SetSdoDocpDataObject(unsigned int tag, const unsigned char* data, unsigned int length);
  bool SetSdoDoupDataObject(unsigned int tag, const unsigned char* data, unsigned int length);
  // Builds and stores the DOCP. Everything asked for must fit its 256 bytes, or
  // nothing is stored and the result is false.
  bool InitSdoDocpParameters(int size, int tryLimit, int usageLimit, int triesRemaining, int usagesRemaining,
                             int unused, const char* label, int labelLength, const unsigned char* access,
                             unsigned int accessLength, const unsigned char* extra, unsigned int extraLength);

  // Copies the objects of `src` into `dst` with one edit at `pos` (0xFFFFFFFF
  // appends; `repl` 0xFFFFFFFF keeps the object there). Returns the length of
  // the whole result, also when `dst` is too small (only what fits is written),
  // or 0 for a malformed input or edit.
  static unsigned int UpdateObjectData(unsigned char* dst, unsigned int dstLength, const unsigned char* src,
                                       unsigned int srcLength, unsigned int pos, unsigned int repl, unsigned int tag,
                                       const unsigned char* data, unsigned int dataLength);
  bool UpdateObjectData(unsigned int pos, unsigned int repl, unsigned int tag, const unsigned char* data,
                        unsigned int dataLength);

  static unsigned long asnBerTlvGetObjectValue(const unsigned char* buffer, unsigned long length, unsigned long tag);
  static unsigned int asnBerTlvWriteExtendedHeaderList(unsigned char* buffer, unsigned int size,
                                                       unsigned long sdoTag, unsigned long objTag,
                                                       unsigned long wrapTag);

private:
  // Where the SDO value lies in the header data.
  bool LocateSdo(size_t* offset, size_t* length, unsigned int* tag) const;
  bool LocatePart(unsigned int partTag, size_t* offset, size_t* length) const;
  bool Edit(size_t pos, unsigned int repl, unsigned int tag, const unsigned char* data, size_t dataLength);
};

#endif
