// Headers of the GlobalPlatform card family: the card manager's FCI, the Card
// Recognition Data and registry entries of GET STATUS (TLV and legacy raw form).
// The ClassIC, CosmopolIC and IAS-ECC headers build on this class.
#ifndef LIBSMARTCARD_SC_FILEHEADER_GLOBALPLATFORM_H
#define LIBSMARTCARD_SC_FILEHEADER_GLOBALPLATFORM_H

#include "PtrList.h"
#include "sc_fileheader.h"

// Header types that equal the tag enclosing the data. The getters branch on them: under 0xE3 they
// read registry objects, under 0x66 the Recognition Data is an object to find, and under 0x73 it
// is the data itself.
constexpr unsigned int SC_FH_GP_REGISTRY = 0xE3;
constexpr unsigned int SC_FH_GP_CARD_DATA = 0x66;
constexpr unsigned int SC_FH_GP_CRD = 0x73;

// Adds to the base header a choice of two data forms: tagged objects, or a raw entry marked in the
// header type. The raw form is parsed anew in every getter that supports it.
class SCFileHeader_GlobalPlatform : public SCFileHeader {
public:
  explicit SCFileHeader_GlobalPlatform(unsigned int headerType);
  ~SCFileHeader_GlobalPlatform() override = default;

  static SCFileHeader_GlobalPlatform* CreateNew(bool fcp);

  SCFileHeader* Create(bool fcp) const override;
  unsigned short GetType() const override;
  bool SetType(unsigned short type) override;
  SCFileLifeStatus GetLifeStatus() const override;
  bool SetLifeStatus(SCFileLifeStatus status) override;
  const unsigned char* GetAid(unsigned short* length) const override;
  long Write(unsigned char* buffer, unsigned int size) const override;
  // The header with its top-level objects in ascending tag order. More than
  // 34 objects, a tag met twice or an object that does not parse: written as
  // they stand (base Write).
  virtual long WriteSorted(unsigned char* buffer, unsigned int size) const;

  bool IsHeaderFCP() const { return GetHeaderType() == SC_FH_FCP; }
  // Takes effect at the next Write; the data held in memory keeps its order.
  void SetSortedWrite(bool sorted) { m_sortedWrite = sorted; }
  bool IsSortedWrite() const { return m_sortedWrite; }

  unsigned char GetGPLifeCycleState() const;
  unsigned int GetGPPrivileges(bool issuerSecurityDomain) const;
  const unsigned char* GetGPExeModuleAid(unsigned short* length, unsigned int index) const;
  const unsigned char* GetGPApplicationsLoadFileAid(unsigned short* length) const;
  const unsigned char* GetGPApplicationLoadFileVersion(unsigned short* length) const;
  const unsigned char* GetGPAssociatedSecurityDomainAid(unsigned short* length) const;

  const unsigned char* GetCardRecognitionDataBody(unsigned int& length) const;
  const unsigned char* GetCardRecognitionDataOid(unsigned int tag, unsigned int& length) const;
  // For a caller that already holds the body; the member overload looks it up anew for each call.
  static const unsigned char* GetCardRecognitionDataOid(unsigned int tag, const unsigned char* body,
                                                        unsigned int bodyLength, unsigned int& length);
  bool IsCRDGlobalPlatformHeader() const;
  unsigned int GetCRDGlobalPlatformVersion() const;
  bool GetCRDSecureChannelProtocol(unsigned char& protocol, unsigned char& option) const;

  static unsigned int ParseRawAid(const unsigned char* data, unsigned int length, const unsigned char*& aid,
                                  unsigned int& aidLength, unsigned int minLength);
  // modules and modulesLength are filled only when moduleCount is given. They span the whole list
  // including the length byte before each AID, which is the form ParseRawAid steps through.
  static unsigned int ParseRawGPRegistryData(const unsigned char* data, unsigned int length,
                                             const unsigned char*& aid, unsigned int& aidLength,
                                             unsigned char& lifeCycle, unsigned char& privileges,
                                             unsigned int* moduleCount, const unsigned char** modules,
                                             unsigned int* modulesLength);
  // Returns the number of bytes, 1 or 3, also for a null out, so the buffer can be sized first.
  static unsigned int writePrivileges(unsigned int value, unsigned char* out);

protected:
  // Tests by mask, not for equality, so a type that carries other bits as well still counts as
  // raw.
  bool IsRawHeader() const { return (GetHeaderType() & SC_FH_RAW) != 0; }
  // Objects of the data, for registry entries and other TLV headers.
  const unsigned char* TlvObject(unsigned int tag, unsigned short* length) const;

  bool m_sortedWrite = false;
};

// Both public searches run through find and differ only in the callable that fetches the value to
// compare.
class SCFileHeader_GlobalPlatformList : public TypedPointerList<SCFileHeader_GlobalPlatform> {
public:
  SCFileHeader_GlobalPlatformList() : TypedPointerList<SCFileHeader_GlobalPlatform>(true, 8) {}
  SCFileHeader_GlobalPlatform* FindByTag(unsigned int tag, const unsigned char* value, unsigned short length,
                                         bool prefix, SCFileHeader_GlobalPlatform* after) const;
  SCFileHeader_GlobalPlatform* FindByAid(const unsigned char* aid, unsigned short length, bool prefix,
                                         SCFileHeader_GlobalPlatform* after) const;

private:
  // Defined in the source file, so it can only be instantiated there; a new kind of search needs
  // its own public method beside the two.
  template <class Get>
  SCFileHeader_GlobalPlatform* find(Get get, const unsigned char* value, unsigned short length, bool prefix,
                                    SCFileHeader_GlobalPlatform* after) const;
};

#endif
