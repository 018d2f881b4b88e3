// Domain-parameter objects: the base class and the DSA, DH (PKCS #3) and
// X9.42 DH kinds.
#ifndef LIBPKCS11OBJ_P11DOMAIN_H
#define LIBPKCS11OBJ_P11DOMAIN_H

#include <new>

#include "p11objectstorage.h"

// What tells one kind of domain parameters from another in the checks.
struct P11DomainKind {
  CK_KEY_TYPE keyType;
  const CK_ATTRIBUTE_TYPE* own;  // the kind's attribute types
  unsigned ownCount;
  const CK_ATTRIBUTE_TYPE* params;  // present on create, absent on generate
  unsigned paramCount;
  const CK_ATTRIBUTE_TYPE* readOnly;  // refused in a set template
  unsigned readOnlyCount;
};

class CPkcs11ObjectDomainParameters : public CPkcs11ObjectStorage {
public:
  explicit CPkcs11ObjectDomainParameters(CK_KEY_TYPE keyType);
  ~CPkcs11ObjectDomainParameters() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_KEY_TYPE keyType, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);

  // The rules of one kind, and its creation.
  static CK_RV CheckKindTemplate(const P11DomainKind& kind, const CK_ATTRIBUTE* t, CK_ULONG n, int op,
                                 CK_ULONG version);
  CK_KEY_TYPE GetKeyType() const { return m_keyType; }

protected:
  // The kind's own cells after the base ones; `count` of them.
  CK_ATTRIBUTE_EX* m_kindCells[5] = {};
  unsigned m_kindCount = 0;
  CK_KEY_TYPE m_keyType;

private:
  CK_BBOOL m_local;
  CK_ATTRIBUTE_EX m_keyTypeCell, m_localCell;
};

class CPkcs11ObjectDsaDomainParameters : public CPkcs11ObjectDomainParameters {
public:
  CPkcs11ObjectDsaDomainParameters();
  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override { return CheckTemplate(t, n, op, m_version); }
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;
  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);
  static const P11DomainKind kKind;

private:
  CK_ULONG m_primeBits;
  CK_ATTRIBUTE_EX m_prime, m_subprime, m_base, m_primeBitsCell;
};

class CPkcs11ObjectDhDomainParameters : public CPkcs11ObjectDomainParameters {
public:
  CPkcs11ObjectDhDomainParameters();
  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override { return CheckTemplate(t, n, op, m_version); }
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;
  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);
  static const P11DomainKind kKind;

private:
  CK_ULONG m_primeBits;
  CK_ATTRIBUTE_EX m_prime, m_base, m_primeBitsCell;
};

class CPkcs11ObjectX942DhDomainParameters : public CPkcs11ObjectDomainParameters {
public:
  CPkcs11ObjectX942DhDomainParameters();
  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override { return CheckTemplate(t, n, op, m_version); }
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;
  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);
  static const P11DomainKind kKind;

private:
  CK_ULONG m_primeBits, m_subprimeBits;
  CK_ATTRIBUTE_EX m_prime, m_base, m_subprime, m_primeBitsCell, m_subprimeBitsCell;
};

// Builds one kind's object from a checked template.
template <class T>
CK_RV P11CreateDomainKind(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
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
