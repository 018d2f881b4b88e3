// Objects that are stored: token, private, modifiable, label and copyable.
#ifndef LIBPKCS11OBJ_P11OBJECTSTORAGE_H
#define LIBPKCS11OBJ_P11OBJECTSTORAGE_H

#include "p11object.h"

class CPkcs11ObjectStorage : public CPkcs11Object {
public:
  explicit CPkcs11ObjectStorage(CK_OBJECT_CLASS objectClass);
  ~CPkcs11ObjectStorage() override = default;

  bool IsTokenObject() override { return m_flags[0] != 0; }
  bool IsPrivateObject() override { return m_flags[1] != 0; }
  bool IsReadOnlyObject() override { return m_flags[2] == 0; }
  bool IsModifiableObject() override { return m_flags[2] != 0; }
  bool IsCopyableObject() override { return m_flags[3] != 0; }
  const void* GetObjectLabel(CK_ULONG* len) override;
  CK_ULONG GetObjectLabelLen() override { return m_label.ulValueLen; }
  using CPkcs11Object::GetObjectLabel;
  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_OBJECT_CLASS objectClass,
                             CK_ULONG subType, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);

private:
  // Token, private, modifiable, copyable.
  CK_BBOOL m_flags[4];
  CK_ATTRIBUTE_EX m_token, m_private, m_modifiable, m_label, m_copyable;
};

#endif
