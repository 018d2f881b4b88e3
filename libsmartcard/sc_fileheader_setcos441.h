// File control information and access rules of SetCOS 4.4.1 cards: file types,
// key sizes, directory capacity, the PIN and key lists of a directory, and the
// rule bytes of object 0x86 written from access templates and read back into the
// common access model.
#ifndef LIBSMARTCARD_SC_FILEHEADER_SETCOS441_H
#define LIBSMARTCARD_SC_FILEHEADER_SETCOS441_H

#include "sc_fileheader.h"

class SCFileHeader_SetCOS441 : public SCFileHeader {
public:
  SCFileHeader_SetCOS441() : SCFileHeader(SC_FH_FCI) {}
  ~SCFileHeader_SetCOS441() override = default;

  static SCFileHeader_SetCOS441* CreateNew(bool fcp);

  SCFileHeader* Create(bool fcp) const override;
  unsigned short GetType() const override;
  bool SetType(unsigned short type) override;
  unsigned int GetDirCapacity(unsigned short* capacity) const override;
  bool SetDirCapacity(unsigned short capacity) override;
  unsigned int GetKeyBits() const override;
  // `bits` is the modulus length in bytes: the file size follows from it.
  bool SetKeyBits(unsigned int bits) override;
  bool IsKeyFile() const override;
  using SCFileHeader::GetAccessConditions;
  using SCFileHeader::SetAccessConditions;
  long SetAccessConditions(unsigned long long templ, const SCSecurityObjectInfo& info) override;
  long AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo* info) const override;
  bool IsPinReferencePresent(unsigned char reference) const override;
  bool IsKeyReferencePresent(unsigned char reference) const override;

  bool SetPinDefinitions(const unsigned char* value, unsigned short length);
  const unsigned char* GetPinDefinitions(unsigned short* length) const;
  long SetPinDefinitions(unsigned long long templ);
  long SetAccessConditionsForDir(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditionsForBinaryFile(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditionsForISF(unsigned long long templ, const SCSecurityObjectInfo& info);
  // psoMode: 0 sign and decipher, 1 sign only, 2 decipher only (2 wins over 1).
  long SetAccessConditionsForRSAKeyFile(unsigned long long templ, const SCSecurityObjectInfo& info,
                                        unsigned short psoMode);
  // One rule at `rule` with `remaining` bytes left: the bytes it takes, or a
  // negative result for a rule that overruns the object.
  long AnalyseACCondition(const unsigned char* rule, unsigned short remaining, SCAccessInfo& access) const;

private:
  bool FindReferenceList(unsigned char listTag, unsigned char* count) const;
  long StoreRules(const unsigned char* rules, unsigned short length);
};

#endif
