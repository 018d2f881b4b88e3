// Secret-key objects: one class for every symmetric key type, with the
// key-length table and the key value kept unreadable while sensitive.
#ifndef LIBPKCS11OBJ_P11SECKEY_H
#define LIBPKCS11OBJ_P11SECKEY_H

#include "p11objectkey.h"

class CPkcs11ObjectSecretKey : public CPkcs11ObjectKey {
public:
  CPkcs11ObjectSecretKey();
  ~CPkcs11ObjectSecretKey() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  bool IsAttributeExtractable(CK_ATTRIBUTE_TYPE type) override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_KEY_TYPE keyType, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);
  static CK_RV GetRequiredKeyLengths(CK_KEY_TYPE keyType, CK_ULONG* step, CK_ULONG* minimum, CK_ULONG* maximum);

  bool SetKeyValue(const void* value, CK_ULONG len);
  const void* GetKeyValue(CK_ULONG* len);
  CK_ULONG GetKeyValueLen() const { return m_cells[10].ulValueLen; }
  bool IsSensitive() const { return m_flags[0] != 0; }
  bool IsExtractable() const { return m_flags[7] != 0; }

private:
  bool valueLenVisible() const;

  // Sensitive, encrypt, decrypt, sign, verify, wrap, unwrap, extractable,
  // always sensitive, never extractable, wrap with trusted, trusted.
  CK_BBOOL m_flags[12];
  CK_ULONG m_valueLen;
  // In cell order: the ten booleans, value, value length, check value,
  // wrap with trusted, trusted, wrap template, unwrap template.
  CK_ATTRIBUTE_EX m_cells[17];
};

#endif
