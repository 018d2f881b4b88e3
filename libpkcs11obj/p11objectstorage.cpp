#include "p11objectstorage.h"

#include "p11attr.h"

namespace {
constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kCopyable = 0x171;
}  // namespace

CPkcs11ObjectStorage::CPkcs11ObjectStorage(CK_OBJECT_CLASS objectClass) : CPkcs11Object(objectClass)
{
  m_token.type = CKA_TOKEN;
  m_private.type = CKA_PRIVATE;
  m_modifiable.type = CKA_MODIFIABLE;
  m_label.type = CKA_LABEL;
  m_copyable.type = kCopyable;
  const CK_OBJECT_CLASS cls = m_class;
  SetDefaultObjectAttributeValues();
  m_class = cls;
}

void CPkcs11ObjectStorage::SetDefaultObjectAttributeValues()
{
  CPkcs11Object::SetDefaultObjectAttributeValues();
  m_flags[0] = 0;
  m_flags[1] = 0;
  m_flags[2] = 1;
  m_flags[3] = 1;
  m_token.ClearAndSetValue(&m_flags[0], 1, false);
  m_private.ClearAndSetValue(&m_flags[1], 1, false);
  m_modifiable.ClearAndSetValue(&m_flags[2], 1, false);
  m_label.ClearAndSetValue(nullptr, 0, false);
  m_copyable.ClearAndSetValue(&m_flags[3], 1, false);
}

const void* CPkcs11ObjectStorage::GetObjectLabel(CK_ULONG* len)
{
  if (len) *len = m_label.ulValueLen;
  return m_label.ulValueLen == 0 || m_label.ulValueLen == kAllOnes ? nullptr : m_label.pValue;
}

CK_RV CPkcs11ObjectStorage::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_class, templateSubType(false), m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectStorage::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11Object::GetAttributeCount();
  if (index < base) return CPkcs11Object::GetAttributePointer(index);
  CK_ATTRIBUTE_EX* cells[] = {&m_token, &m_private, &m_modifiable, &m_label, &m_copyable};
  const unsigned own = CPkcs11ObjectStorage::GetAttributeCount() - base;
  return index - base < own ? cells[index - base] : nullptr;
}

unsigned CPkcs11ObjectStorage::GetAttributeCount()
{
  return CPkcs11Object::GetAttributeCount() + (P11VersionHas(m_version, 0x21E) ? 5 : 4);
}

CK_RV CPkcs11ObjectStorage::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  switch (type) {
  case CKA_TOKEN: m_flags[0] = IsTrueValue(pValue, len); return CKR_OK;
  case CKA_PRIVATE: m_flags[1] = IsTrueValue(pValue, len); return CKR_OK;
  case CKA_MODIFIABLE: m_flags[2] = IsTrueValue(pValue, len); return CKR_OK;
  case kCopyable: m_flags[3] = IsTrueValue(pValue, len); return CKR_OK;
  case CKA_LABEL: return CKR_OK;
  default: return CPkcs11Object::UpdateAttribute(type, pValue, len);
  }
}

bool CPkcs11ObjectStorage::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  return CPkcs11Object::IsAttributeTypeValidNoObject(type, version);
}

CK_RV CPkcs11ObjectStorage::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_OBJECT_CLASS objectClass,
                                          CK_ULONG subType, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (op == P11_TEMPLATE_CHECK_CREATE) {
    CK_ULONG templateClass = kAllOnes;
    const CK_RV rv = P11GetTemplateAttributeClass(t, n, &templateClass);
    if (rv == CKR_ATTRIBUTE_NOT_FOUND && objectClass == CKO_UNKNOWN) return CKR_TEMPLATE_INCOMPLETE;
    if (rv != CKR_OK) return rv;
    if (objectClass != CKO_UNKNOWN) {
      if (!P11IsObjKindOf(objectClass, templateClass)) return CKR_TEMPLATE_INCONSISTENT;
    } else {
      objectClass = templateClass;
      subType = CKK_UNKNOWN;
    }
  }
  if (objectClass <= CKO_DOMAIN_PARAMETERS && objectClass != CKO_HW_FEATURE)
    return CheckClassTemplate(t, n, op, objectClass, subType, version);
  auto readOnly = [&]() -> CK_RV {
    for (CK_ULONG i = 0; i < n; ++i) {
      const CK_ATTRIBUTE_TYPE type = t[i].type;
      if (type == CKA_CLASS || type == CKA_TOKEN || type == CKA_PRIVATE || type == CKA_MODIFIABLE)
        return CKR_ATTRIBUTE_READ_ONLY;
    }
    return CKR_OK;
  };
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  if (objectClass == CKO_ANY) return op == P11_TEMPLATE_CHECK_SET ? readOnly() : CKR_OK;
  if (objectClass == CKO_UNKNOWN) {
    for (CK_ULONG i = 0; i < n; ++i)
      if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
    return op == P11_TEMPLATE_CHECK_SET ? readOnly() : CKR_OK;
  }
  return CKR_ATTRIBUTE_TYPE_INVALID;
}

CK_RV CPkcs11ObjectStorage::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  if (!out) return CKR_FUNCTION_FAILED;
  CK_ULONG objectClass = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &objectClass);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) return CKR_TEMPLATE_INCOMPLETE;
  if (rv != CKR_OK) return rv;
  rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, objectClass, CKK_UNKNOWN, version);
  if (rv != CKR_OK) return rv;
  if (objectClass > CKO_DOMAIN_PARAMETERS || objectClass == CKO_HW_FEATURE) return CKR_TEMPLATE_INCONSISTENT;
  return CreateOfClass(t, n, out, objectClass, version);
}
