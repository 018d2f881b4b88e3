// Headers of IAS-ECC cards: the FCP of a file or directory, or one security data
// object (SDO) with its control part (DOCP, 0xA0) and usage part (DOUP), bare or
// wrapped in 0x70 / 0x4D{0x70} as in PUT DATA and GET DATA bodies. SDO bodies are
// edited in place as BER-TLV. Access rules (0xA1) are compact AM/SCB groups whose
// SCBs name security environments (SDOs of class 0xBFFB00) kept in the SE list of
// an SCSecurityObjectInfo.
#ifndef LIBSMARTCARD_SC_FILEHEADER_IAS_H
#define LIBSMARTCARD_SC_FILEHEADER_IAS_H

#include <cstddef>
#include <string>
#include <vector>

#include "sc_crypto.h"
#include "sc_fileheader_globalplatform.h"

class SCFileHeader_IAS : public SCFileHeader_GlobalPlatform {
public:
  // The four bits of one row of an access template.
  enum PermType : unsigned char { PERM_NONE = 0, PERM_READ = 0x1, PERM_UPDATE = 0x2, PERM_EXEC = 0x4, PERM_DELETE = 0x8 };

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

  // ---- security environments ----
  // The DOCP, DOUP or whole body of a security-environment SDO; with se other
  // than 0xFF the SE object header goes in front. A null buffer only measures;
  // an SE number above 0x7F (other than 0xFF) gives 0.
  static unsigned int BuildSdoSseAtDataDocp(unsigned char* buf, unsigned char s1, unsigned char s2, unsigned char se);
  static unsigned int BuildSdoSseAtDataDoup(unsigned char* buf, unsigned char ref, unsigned char uq,
                                            unsigned char alg, unsigned char se);
  static unsigned int BuildSdoSseAtData(unsigned char* buf, unsigned char ref, unsigned char uq, unsigned char alg,
                                        unsigned char se, unsigned char s1, unsigned char s2);
  bool SetSdoSseAtData(unsigned char ref, unsigned char uq, unsigned char alg, unsigned char s1, unsigned char s2,
                       unsigned char se);
  bool SetSdoSseAtDataPin(unsigned char ref, unsigned char s1, unsigned char s2, unsigned char se);
  bool SetSdoSseAtDataDocp(unsigned char, unsigned char, unsigned char) { return false; }
  bool SetSdoSseAtDataDoup(unsigned char, unsigned char, unsigned char, unsigned char) { return false; }
  static bool AddToSecEnvList(SCFileHeaderList& list, unsigned char se, unsigned char ref, unsigned char uq,
                              unsigned char alg, unsigned char s1, unsigned char s2);
  static bool AddPinToSecEnvList(SCFileHeaderList& list, unsigned char se, unsigned char ref, unsigned char s1,
                                 unsigned char s2);
  // The object tag of the SE that authenticates the PIN (0xC000 | ref) or key
  // (0x8000 | ref); 0 for ref 0, -1 when none does.
  static int GetSSERefFromSDORef(unsigned short ref, const SCFileHeaderList& list);
  // An SCB back as a condition: 0 always, 0xFFFF never, a PIN or key through
  // the SE list, else the SCB value itself.
  static unsigned short GetAccessCondRefFromScb(unsigned char scb, const SCFileHeaderList& list);

  // ---- compact access rules ----
  static unsigned int getOneBitCount(unsigned char am);
  static unsigned int writePermission(unsigned char* out, unsigned int space, unsigned char am, unsigned char scb);
  static unsigned int writePermissionEF(unsigned char* out, unsigned int space, PermType perm, unsigned short cond);
  static unsigned int writePermissionSDO(unsigned int sdoTag, unsigned char* out, unsigned int space, PermType perm,
                                         unsigned short cond);
  static unsigned int mergePermissions(unsigned char* dst, unsigned int dstLength, const unsigned char* src,
                                       unsigned int srcLength);
  long SetAccessConditionsForSDO(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditionsForBinaryFile(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditionsForDir(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditions(unsigned long long templ, const SCSecurityObjectInfo& info) override;
  long AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo* info) const override;
  static bool parseAcCondition(unsigned char mode, std::basic_string<unsigned char>& scbs, const unsigned char* rules,
                               unsigned short length);
  // The card's identifier of a secure-messaging algorithm and key length in
  // bytes, or -1.
  static long LookupSmIasAlgorithm(SCAlgorithm alg, unsigned int keyLength);

private:
  long SetRowRules(unsigned long long templ, const SCSecurityObjectInfo& info, bool sdo);
  // The rule bytes as the value of 0xA1; SC_E_NO_MEMORY when they cannot be stored.
  long StoreRules(const std::vector<unsigned char>& rules);
  // Where the SDO value lies in the header data.
  bool LocateSdo(size_t* offset, size_t* length, unsigned int* tag) const;
  bool LocatePart(unsigned int partTag, size_t* offset, size_t* length) const;
  bool Edit(size_t pos, unsigned int repl, unsigned int tag, const unsigned char* data, size_t dataLength);
};

#endif
