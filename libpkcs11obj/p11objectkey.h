// The key layer of the object model: key type, identifier, dates, derive,
// local, key-generation mechanism and allowed mechanisms.
#ifndef LIBPKCS11OBJ_P11OBJECTKEY_H
#define LIBPKCS11OBJ_P11OBJECTKEY_H

#include "p11objectstorage.h"

class CPkcs11ObjectKey : public CPkcs11ObjectStorage {
public:
  CPkcs11ObjectKey(CK_OBJECT_CLASS objectClass, CK_KEY_TYPE keyType);
  ~CPkcs11ObjectKey() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_OBJECT_CLASS objectClass,
                             CK_KEY_TYPE keyType, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE*, CK_ULONG, CPkcs11Object**, CK_ULONG) { return CKR_FUNCTION_FAILED; }

  // The allowed mechanisms and their count; a count of all ones and null
  // when the value is unavailable or not whole entries.
  const CK_MECHANISM_TYPE* GetAllowedMechanisms(CK_ULONG* count);
  CK_ULONG GetAllowedMechanismsCount();

protected:
  CK_KEY_TYPE m_keyType;
  CK_MECHANISM_TYPE m_keyGenMechanism;
  CK_BBOOL m_local, m_derive;
  CK_ATTRIBUTE_EX m_keyTypeCell, m_id, m_startDate, m_endDate, m_deriveCell, m_localCell, m_keyGenCell,
      m_allowedMechanisms;
};

#endif
