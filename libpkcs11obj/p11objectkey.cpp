#include "p11objectkey.h"

#include <cstring>
#include <initializer_list>

#include "p11attr.h"

namespace {
constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kKeyGenMechanism = 0x166;
}  // namespace

CPkcs11ObjectKey::CPkcs11ObjectKey(CK_OBJECT_CLASS objectClass, CK_KEY_TYPE keyType)
    : CPkcs11ObjectStorage(objectClass)
{
  m_keyTypeCell.type = CKA_KEY_TYPE;
  m_id.type = CKA_ID;
  m_startDate.type = CKA_START_DATE;
  m_endDate.type = CKA_END_DATE;
  m_deriveCell.type = CKA_DERIVE;
  m_localCell.type = CKA_LOCAL;
  m_keyGenCell.type = kKeyGenMechanism;
  m_allowedMechanisms.type = CKA_ALLOWED_MECHANISMS;
  const CK_OBJECT_CLASS cls = m_class;
  SetDefaultObjectAttributeValues();
  m_class = cls;
  m_keyType = keyType;
}

void CPkcs11ObjectKey::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectStorage::SetDefaultObjectAttributeValues();
  m_keyType = kAllOnes;
  m_keyGenMechanism = kAllOnes;
  m_local = 0;
  m_derive = 1;
  m_keyTypeCell.ClearAndSetValue(&m_keyType, sizeof m_keyType, false);
  m_id.ClearAndSetValue(nullptr, 0, false);
  m_startDate.ClearAndSetValue(nullptr, 0, false);
  m_endDate.ClearAndSetValue(nullptr, 0, false);
  m_deriveCell.ClearAndSetValue(&m_derive, 1, false);
  m_localCell.ClearAndSetValue(&m_local, 1, false);
  m_keyGenCell.ClearAndSetValue(&m_keyGenMechanism, sizeof m_keyGenMechanism, false);
  m_allowedMechanisms.ClearAndSetValue(nullptr, 0, false);
}

CK_RV CPkcs11ObjectKey::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_class, m_keyType, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectKey::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectStorage::GetAttributeCount();
  if (index < base) return CPkcs11ObjectStorage::GetAttributePointer(index);
  CK_ATTRIBUTE_EX* cells[] = {&m_keyTypeCell, &m_id,       &m_startDate,  &m_endDate,
                              &m_deriveCell,  &m_localCell, &m_keyGenCell, &m_allowedMechanisms};
  const unsigned own = CPkcs11ObjectKey::GetAttributeCount() - base;
  return index - base < own ? cells[index - base] : nullptr;
}

unsigned CPkcs11ObjectKey::GetAttributeCount()
{
  unsigned own = 6;
  if (P11VersionHas(m_version, 0x20B)) ++own;
  if (P11VersionHas(m_version, 0x214)) ++own;
  return CPkcs11ObjectStorage::GetAttributeCount() + own;
}

CK_RV CPkcs11ObjectKey::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  switch (type) {
  case CKA_KEY_TYPE:
  case kKeyGenMechanism: {
    CK_ULONG v = kAllOnes;
    if (pValue && len == sizeof(CK_ULONG))
      std::memcpy(&v, pValue, sizeof v);
    else
      v = GetUlongValue(pValue, len);
    if (v == kAllOnes) return CKR_ATTRIBUTE_VALUE_INVALID;
    (type == CKA_KEY_TYPE ? m_keyType : m_keyGenMechanism) = v;
    return CKR_OK;
  }
  case CKA_DERIVE: m_derive = IsTrueValue(pValue, len); return CKR_OK;
  case CKA_LOCAL: m_local = IsTrueValue(pValue, len); return CKR_OK;
  case CKA_ID:
  case CKA_START_DATE:
  case CKA_END_DATE:
  case CKA_ALLOWED_MECHANISMS:
    return CKR_OK;
  default:
    return CPkcs11ObjectStorage::UpdateAttribute(type, pValue, len);
  }
}

bool CPkcs11ObjectKey::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (CPkcs11ObjectStorage::IsAttributeTypeValidNoObject(type, version)) return true;
  switch (type) {
  case CKA_KEY_TYPE:
  case CKA_ID:
  case CKA_DERIVE:
  case CKA_START_DATE:
  case CKA_END_DATE:
  case CKA_LOCAL:
    return true;
  case kKeyGenMechanism: return P11VersionHas(version, 0x20B);
  case CKA_ALLOWED_MECHANISMS: return P11VersionHas(version, 0x214);
  default: return false;
  }
}

CK_RV CPkcs11ObjectKey::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_OBJECT_CLASS objectClass,
                                      CK_KEY_TYPE keyType, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (op == P11_TEMPLATE_CHECK_CREATE) {
    CK_ULONG templateClass = kAllOnes;
    CK_RV rv = P11GetTemplateAttributeClass(t, n, &templateClass);
    if (rv == CKR_ATTRIBUTE_NOT_FOUND && objectClass == CKO_UNKNOWN) return CKR_TEMPLATE_INCOMPLETE;
    if (rv != CKR_OK) return rv;
    if (objectClass != CKO_UNKNOWN && !P11IsObjKindOf(objectClass, templateClass)) return CKR_TEMPLATE_INCONSISTENT;
    if (objectClass == CKO_UNKNOWN) objectClass = templateClass;
    CK_ULONG templateKey = kAllOnes;
    rv = P11GetTemplateAttributeKeyType(t, n, &templateKey);
    if (rv == CKR_ATTRIBUTE_NOT_FOUND && keyType == CKK_UNKNOWN) return CKR_TEMPLATE_INCOMPLETE;
    if (rv != CKR_OK && rv != CKR_ATTRIBUTE_NOT_FOUND) return rv;
    if (rv == CKR_OK && keyType != CKK_UNKNOWN && !P11IsKeyKindOf(keyType, templateKey)) return CKR_TEMPLATE_INCONSISTENT;
    if (keyType == CKK_UNKNOWN) keyType = templateKey;
  }
  if (objectClass == CKO_PUBLIC_KEY || objectClass == CKO_PRIVATE_KEY || objectClass == CKO_SECRET_KEY)
    return CheckClassTemplate(t, n, op, objectClass, keyType, version);
  if (objectClass != CKO_ANY && objectClass != CKO_UNKNOWN) return CKR_TEMPLATE_INCONSISTENT;
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  if (objectClass == CKO_UNKNOWN)
    for (CK_ULONG i = 0; i < n; ++i)
      if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  CK_RV rv = CPkcs11ObjectStorage::CheckTemplate(t, n, op, objectClass, CKK_UNKNOWN, version);
  if (rv != CKR_OK) return rv;
  if (op == P11_TEMPLATE_CHECK_CREATE) {
    if (P11IsTemplateAttributePresent(t, n, CKA_LOCAL)) {
      CK_BBOOL local = 0;
      rv = P11GetTemplateAttributeBool(t, n, CKA_LOCAL, &local);
      if (rv != CKR_OK) return rv;
      if (local) return CKR_ATTRIBUTE_READ_ONLY;
    }
    if (P11IsTemplateAttributePresent(t, n, kKeyGenMechanism)) return CKR_TEMPLATE_INCONSISTENT;
  } else if (op == P11_TEMPLATE_CHECK_GENERATE) {
    if (P11IsTemplateAttributePresent(t, n, kKeyGenMechanism)) return CKR_TEMPLATE_INCONSISTENT;
  } else if (op == P11_TEMPLATE_CHECK_SET) {
    for (CK_ATTRIBUTE_TYPE type : {CKA_KEY_TYPE, CKA_LOCAL, kKeyGenMechanism, CKA_ALLOWED_MECHANISMS})
      if (P11IsTemplateAttributePresent(t, n, type)) return CKR_ATTRIBUTE_READ_ONLY;
  }
  return CKR_OK;
}

const CK_MECHANISM_TYPE* CPkcs11ObjectKey::GetAllowedMechanisms(CK_ULONG* count)
{
  const CK_ULONG len = m_allowedMechanisms.ulValueLen;
  if (len == kAllOnes || len % sizeof(CK_MECHANISM_TYPE) != 0) {
    if (count) *count = kAllOnes;
    return nullptr;
  }
  if (count) *count = len / sizeof(CK_MECHANISM_TYPE);
  return static_cast<const CK_MECHANISM_TYPE*>(m_allowedMechanisms.pValue);
}

CK_ULONG CPkcs11ObjectKey::GetAllowedMechanismsCount()
{
  CK_ULONG count = 0;
  GetAllowedMechanisms(&count);
  return count;
}
