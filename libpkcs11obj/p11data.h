// Data objects: application, object identifier and value.
#ifndef LIBPKCS11OBJ_P11DATA_H
#define LIBPKCS11OBJ_P11DATA_H

#include "p11objectstorage.h"

class CPkcs11ObjectData : public CPkcs11ObjectStorage {
public:
  CPkcs11ObjectData();
  ~CPkcs11ObjectData() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);

private:
  P11CellList cells();
  CK_ATTRIBUTE_EX m_application, m_objectId, m_value;
  CK_ATTRIBUTE_EX* m_cellTable[3];
};

#endif
