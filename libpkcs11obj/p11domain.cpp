#include "p11domain.h"

#include <cstring>
#include <initializer_list>

#include "p11attr.h"

namespace {
constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kPrimeBits = 0x133;

bool inList(CK_ATTRIBUTE_TYPE type, const CK_ATTRIBUTE_TYPE* list, unsigned n)
{
  for (unsigned i = 0; i < n; ++i)
    if (list[i] == type) return true;
  return false;
}
}  // namespace

CPkcs11ObjectDomainParameters::CPkcs11ObjectDomainParameters(CK_KEY_TYPE keyType)
    : CPkcs11ObjectStorage(CKO_DOMAIN_PARAMETERS)
{
  m_keyTypeCell.type = CKA_KEY_TYPE;
  m_localCell.type = CKA_LOCAL;
  SetDefaultObjectAttributeValues();
  m_keyType = keyType;
}

void CPkcs11ObjectDomainParameters::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectStorage::SetDefaultObjectAttributeValues();
  m_class = CKO_DOMAIN_PARAMETERS;
  m_local = 0;
  m_keyType = kAllOnes;
  m_keyTypeCell.ClearAndSetValue(&m_keyType, sizeof m_keyType, false);
  m_localCell.ClearAndSetValue(&m_local, 1, false);
}

CK_RV CPkcs11ObjectDomainParameters::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_keyType, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectDomainParameters::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectStorage::GetAttributeCount();
  if (index < base) return CPkcs11ObjectStorage::GetAttributePointer(index);
  index -= base;
  if (index == 0) return &m_keyTypeCell;
  if (index == 1) return &m_localCell;
  index -= 2;
  return index < m_kindCount ? m_kindCells[index] : nullptr;
}

unsigned CPkcs11ObjectDomainParameters::GetAttributeCount()
{
  return CPkcs11ObjectStorage::GetAttributeCount() + 2 + m_kindCount;
}

CK_RV CPkcs11ObjectDomainParameters::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (type == CKA_KEY_TYPE) {
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
    std::memcpy(&m_keyType, pValue, sizeof m_keyType);
    return CKR_OK;
  }
  if (type == CKA_LOCAL) {
    m_local = IsTrueValue(pValue, len);
    return CKR_OK;
  }
  return CPkcs11ObjectStorage::UpdateAttribute(type, pValue, len);
}

bool CPkcs11ObjectDomainParameters::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  return CPkcs11ObjectStorage::IsAttributeTypeValidNoObject(type, version) || type == CKA_KEY_TYPE ||
         type == CKA_LOCAL;
}

CK_RV CPkcs11ObjectDomainParameters::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_KEY_TYPE keyType,
                                                   CK_ULONG version)
{
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  version = ResolveVersion(version);
  // Without a given key type the template's names the kind, so that a
  // template of a kind reaches that kind's rules.
  CK_ULONG templateKey = kAllOnes;
  if (keyType == CKK_UNKNOWN && P11GetTemplateAttributeKeyType(t, n, &templateKey) == CKR_OK && templateKey != CKK_ANY)
    keyType = templateKey;
  if (keyType == CKK_DSA || keyType == CKK_KEA) return CPkcs11ObjectDsaDomainParameters::CheckTemplate(t, n, op, version);
  if (keyType == CKK_DH) return CPkcs11ObjectDhDomainParameters::CheckTemplate(t, n, op, version);
  if (keyType == CKK_X9_42_DH) return CPkcs11ObjectX942DhDomainParameters::CheckTemplate(t, n, op, version);
  if (keyType == CKK_UNKNOWN) {
    for (CK_ULONG i = 0; i < n; ++i)
      if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  } else if (keyType != CKK_ANY) {
    return CKR_TEMPLATE_INCONSISTENT;
  }
  CK_ULONG cls = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &cls);
  const bool hasClass = rv == CKR_OK;
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (op == P11_TEMPLATE_CHECK_CREATE) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (cls != CKO_DOMAIN_PARAMETERS) {
    return CKR_TEMPLATE_INCONSISTENT;
  }
  rv = CPkcs11ObjectStorage::CheckTemplate(t, n, op, CKO_ANY, CKK_UNKNOWN, version);
  if (rv != CKR_OK) return rv;
  if (hasClass && op == P11_TEMPLATE_CHECK_CREATE && !P11IsTemplateAttributePresent(t, n, CKA_KEY_TYPE))
    return CKR_TEMPLATE_INCOMPLETE;
  if (op == P11_TEMPLATE_CHECK_SET) {
    for (CK_ATTRIBUTE_TYPE type : {CKA_PRIME, CKA_SUBPRIME, CKA_BASE, kPrimeBits})
      if (P11IsTemplateAttributePresent(t, n, type)) return CKR_ATTRIBUTE_READ_ONLY;
    return CKR_OK;
  }
  if (op == P11_TEMPLATE_CHECK_GENERATE || (op == P11_TEMPLATE_CHECK_CREATE && hasClass)) {
    if (version < 0x20B) return CKR_TEMPLATE_INCONSISTENT;
    if (P11IsTemplateAttributePresent(t, n, CKA_LOCAL)) {
      CK_BBOOL local = 0;
      rv = P11GetTemplateAttributeBool(t, n, CKA_LOCAL, &local);
      if (rv != CKR_OK) return rv;
      if (op == P11_TEMPLATE_CHECK_CREATE && local) return CKR_ATTRIBUTE_VALUE_INVALID;
    }
  }
  return CKR_OK;
}

CK_RV CPkcs11ObjectDomainParameters::CheckKindTemplate(const P11DomainKind& kind, const CK_ATTRIBUTE* t, CK_ULONG n,
                                                       int op, CK_ULONG version)
{
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  version = ResolveVersion(version);
  for (CK_ULONG i = 0; i < n; ++i)
    if (!IsAttributeTypeValidNoObject(t[i].type, version) && !inList(t[i].type, kind.own, kind.ownCount))
      return CKR_ATTRIBUTE_TYPE_INVALID;
  const bool create = op == P11_TEMPLATE_CHECK_CREATE;
  CK_ULONG cls = kAllOnes, key = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &cls);
  if (rv == CKR_OK) {
    if (cls != CKO_DOMAIN_PARAMETERS) return CKR_TEMPLATE_INCONSISTENT;
  } else if (rv != CKR_ATTRIBUTE_NOT_FOUND) {
    return rv;
  } else if (create) {
    return CKR_TEMPLATE_INCOMPLETE;
  }
  rv = P11GetTemplateAttributeKeyType(t, n, &key);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (create) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (key != kind.keyType) {
    return CKR_TEMPLATE_INCONSISTENT;
  }
  rv = CheckTemplate(t, n, op, CKK_ANY, version);
  if (rv != CKR_OK) return rv;
  if (create || op == P11_TEMPLATE_CHECK_GENERATE) {
    if (version < 0x20B) return CKR_TEMPLATE_INCONSISTENT;
    for (unsigned i = 0; i < kind.paramCount; ++i) {
      const bool present = P11IsTemplateAttributePresent(t, n, kind.params[i]);
      if (create && !present) return CKR_TEMPLATE_INCOMPLETE;
      if (!create && present) return CKR_TEMPLATE_INCONSISTENT;
    }
    const bool bits = P11IsTemplateAttributePresent(t, n, kPrimeBits);
    if (create && bits) return CKR_TEMPLATE_INCONSISTENT;
    if (!create && !bits) return CKR_TEMPLATE_INCOMPLETE;
  } else if (op == P11_TEMPLATE_CHECK_SET) {
    for (unsigned i = 0; i < kind.readOnlyCount; ++i)
      if (P11IsTemplateAttributePresent(t, n, kind.readOnly[i])) return CKR_ATTRIBUTE_READ_ONLY;
  }
  return CKR_OK;
}

CK_RV CPkcs11ObjectDomainParameters::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  CK_ULONG key = kAllOnes;
  const CK_RV rv = P11GetTemplateAttributeKeyType(t, n, &key);
  if (rv != CKR_OK && rv != CKR_ATTRIBUTE_NOT_FOUND) return rv;
  version = ResolveVersion(version);
  if (version <= 0x20A) return CKR_TEMPLATE_INCONSISTENT;
  if (key == CKK_DSA) return CPkcs11ObjectDsaDomainParameters::Create(t, n, out, version);
  if (key == CKK_DH) return CPkcs11ObjectDhDomainParameters::Create(t, n, out, version);
  if (key == CKK_X9_42_DH) return CPkcs11ObjectX942DhDomainParameters::Create(t, n, out, version);
  return CKR_TEMPLATE_INCONSISTENT;
}
