// Private-key objects: the private-key level and the RSA, DSA, DH, EC and
// X9.42 DH classes, with their secret material kept unreadable while the key
// is sensitive or not extractable.
#ifndef LIBPKCS11OBJ_P11PRIVKEY_H
#define LIBPKCS11OBJ_P11PRIVKEY_H

#include <new>

#include "p11objectkey.h"

// What tells one private-key class from another.
struct P11TypeList {
  const CK_ATTRIBUTE_TYPE* types;
  unsigned count;
  bool Has(CK_ATTRIBUTE_TYPE type) const
  {
    for (unsigned i = 0; i < count; ++i)
      if (types[i] == type) return true;
    return false;
  }
};
struct P11PrivateKind {
  CK_KEY_TYPE keyType;
  P11TypeList own;              // the class's cells, in order
  P11TypeList secret;           // readable only while extractable and not sensitive
  P11TypeList createRequired;   // 0xD0 when missing
  P11TypeList createRefused;    // 0xD1 when present
  P11TypeList generateRefused;  // 0xD1 when present
  P11TypeList setReadOnly;      // 0x10 when present
  bool needs20B;                // create and generate refused below 2.11
};

class CPkcs11ObjectPrivateKey : public CPkcs11ObjectKey {
public:
  CPkcs11ObjectPrivateKey(CK_KEY_TYPE keyType, const P11PrivateKind* kind);
  ~CPkcs11ObjectPrivateKey() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override;
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  bool IsAttributeExtractable(CK_ATTRIBUTE_TYPE type) override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static bool IsKindTypeValid(const P11PrivateKind& kind, CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_KEY_TYPE keyType, CK_ULONG version);
  static CK_RV CheckKindTemplate(const P11PrivateKind& kind, const CK_ATTRIBUTE* t, CK_ULONG n, int op,
                                 CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);

  bool IsSensitive() const { return m_flags[0] != 0; }
  bool IsExtractable() const { return m_flags[5] != 0; }

protected:
  const P11PrivateKind* m_kind;
  CK_ATTRIBUTE_EX m_kindCells[8];

private:
  // Sensitive, decrypt, sign, sign recover, unwrap, extractable, always
  // sensitive, never extractable, secondary auth, always authenticate,
  // wrap with trusted.
  CK_BBOOL m_flags[11];
  CK_ULONG m_authPinFlags;
  CK_ATTRIBUTE_EX m_subject, m_cells[11], m_authPinFlagsCell, m_unwrapTemplate;
  CK_ATTRIBUTE_EX* m_levelTable[14];
};

class CPkcs11ObjectRsaPrivateKey : public CPkcs11ObjectPrivateKey {
public:
  CPkcs11ObjectRsaPrivateKey();
  static const P11PrivateKind kKind;
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
  {
    return CheckKindTemplate(kKind, t, n, op, version);
  }
};

class CPkcs11ObjectDsaPrivateKey : public CPkcs11ObjectPrivateKey {
public:
  CPkcs11ObjectDsaPrivateKey();
  static const P11PrivateKind kKind;
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
  {
    return CheckKindTemplate(kKind, t, n, op, version);
  }
};

class CPkcs11ObjectDhPrivateKey : public CPkcs11ObjectPrivateKey {
public:
  CPkcs11ObjectDhPrivateKey();
  void SetDefaultObjectAttributeValues() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;
  CK_ULONG GetValueBits() const { return m_kindCells[3].pValue ? m_valueBits : 0; }
  static const P11PrivateKind kKind;
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
  {
    return CheckKindTemplate(kKind, t, n, op, version);
  }

private:
  CK_ULONG m_valueBits;
};

class CPkcs11ObjectEcPrivateKey : public CPkcs11ObjectPrivateKey {
public:
  CPkcs11ObjectEcPrivateKey();
  static const P11PrivateKind kKind;
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
  {
    return CheckKindTemplate(kKind, t, n, op, version);
  }
};

class CPkcs11ObjectX942DhPrivateKey : public CPkcs11ObjectPrivateKey {
public:
  CPkcs11ObjectX942DhPrivateKey();
  static const P11PrivateKind kKind;
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
  {
    return CheckKindTemplate(kKind, t, n, op, version);
  }
};

// Builds one key class's object from a template its rules accept.
template <class T>
CK_RV P11CreateKeyObject(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  version = CPkcs11Object::ResolveVersion(version);
  CK_RV rv = T::CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, version);
  if (rv != CKR_OK) return rv;
  if (!out) return CKR_FUNCTION_FAILED;
  *out = nullptr;
  T* object = new (std::nothrow) T();
  if (!object) return CKR_HOST_MEMORY;
  object->SetVersion(version);
  rv = object->SetObjectAttributes(t, n);
  if (rv != CKR_OK) {
    delete object;
    return rv;
  }
  *out = object;
  return CKR_OK;
}

#endif
