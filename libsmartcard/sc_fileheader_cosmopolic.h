// Headers of the AuthentIC applet on CosmopolIC cards: file type, size or key
// length, directory capacity and the eight-byte access block, written from
// access templates and read back into conditions. Objects are written in
// ascending tag order, as CREATE FILE expects them.
#ifndef LIBSMARTCARD_SC_FILEHEADER_COSMOPOLIC_H
#define LIBSMARTCARD_SC_FILEHEADER_COSMOPOLIC_H

#include "sc_fileheader_globalplatform.h"

class SCFileHeader_CosmopolIC : public SCFileHeader_GlobalPlatform {
public:
  explicit SCFileHeader_CosmopolIC(bool fcp);
  ~SCFileHeader_CosmopolIC() override = default;

  static SCFileHeader_CosmopolIC* CreateNew(bool fcp);
  static bool IsKeyFile(unsigned short type);
  // The conditions of one access byte; false only when the list cannot grow.
  static bool AnalyseACCondition(unsigned char accessByte, SCAccessInfo& access);

  SCFileHeader* Create(bool fcp) const override;
  unsigned short GetType() const override;
  bool SetType(unsigned short type) override;
  unsigned short GetSize() const override;
  bool SetSize(unsigned short size) override;
  bool GetRecordInformation(unsigned short* recordLength, unsigned short* recordCount) const override;
  bool SetRecordInformation(unsigned short recordLength, unsigned short recordCount) override;
  SCFileLifeStatus GetLifeStatus() const override;
  bool SetLifeStatus(SCFileLifeStatus status) override;
  const unsigned char* GetAid(unsigned short* length) const override;
  bool SetAid(const unsigned char* aid, unsigned short length) override;
  unsigned int GetDirCapacity(unsigned short* capacity) const override;
  bool SetDirCapacity(unsigned short capacity) override;
  unsigned int GetKeyBits() const override;
  bool SetKeyBits(unsigned int bits) override;
  bool IsKeyFile() const override;
  using SCFileHeader::GetAccessConditions;
  using SCFileHeader::SetAccessConditions;
  long SetAccessConditions(unsigned long long templ, const SCSecurityObjectInfo& info) override;
  long AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo* info) const override;
  bool IsPinReferencePresent(unsigned char reference) const override;

  long SetAccessConditionsForDir(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditionsForBinaryFile(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditionsForRecordFile(unsigned long long templ, const SCSecurityObjectInfo& info);
  // usage bit 0: no deciphering or enciphering; bit 1: no signing or verifying.
  long SetAccessConditionsForKeyFile(unsigned long long templ, const SCSecurityObjectInfo& info,
                                     unsigned short usage);

private:
  long Store(const unsigned char* block);
};

#endif
