// Headers of the ClassIC applet: FCP or FCI templates, key objects described by
// a proprietary 8-byte object, and nine access bytes (one reference per
// operation) written from access templates and read back into conditions.
#ifndef LIBSMARTCARD_SC_FILEHEADER_CLASSIC_H
#define LIBSMARTCARD_SC_FILEHEADER_CLASSIC_H

#include "sc_fileheader_globalplatform.h"

class SCFileHeader_ClassIC : public SCFileHeader_GlobalPlatform {
public:
  // Columns of an access template.
  enum PermType { PERM_READ = 0, PERM_UPDATE = 1, PERM_EXEC = 2, PERM_DELETE = 3 };

  explicit SCFileHeader_ClassIC(unsigned int tag) : SCFileHeader_GlobalPlatform(tag) {}
  ~SCFileHeader_ClassIC() override = default;

  static SCFileHeader_ClassIC* CreateNew(bool fcp);
  static bool IsKeyFile(unsigned short type);

  SCFileHeader* Create(bool fcp) const override;
  unsigned short GetType() const override;
  bool SetType(unsigned short type) override;
  unsigned short GetSize() const override;
  bool SetSize(unsigned short size) override;
  bool GetRecordInformation(unsigned short* recordLength, unsigned short* recordCount) const override;
  bool SetRecordInformation(unsigned short recordLength, unsigned short recordCount) override;
  SCFileLifeStatus GetLifeStatus() const override;
  bool SetLifeStatus(SCFileLifeStatus status) override;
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

  static unsigned char GetObjRefFromPermissionTempl(PermType perm, unsigned long long templ,
                                                    const SCSecurityObjectInfo& info);
  long SetAccessConditionsForDir(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditionsForBinaryFile(unsigned long long templ, const SCSecurityObjectInfo& info);
  long SetAccessConditionsForRecordFile(unsigned long long templ, const SCSecurityObjectInfo& info);
  static long AnalyseACCondition(unsigned char ref, SCAccessInfo& access, const SCSecurityObjectInfo* info);

private:
  long WriteFileBytes(unsigned long long templ, const SCSecurityObjectInfo& info, bool records);
};

#endif
