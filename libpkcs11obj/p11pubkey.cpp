#include "p11pubkey.h"

#include <cstring>
#include <initializer_list>

#include "p11attr.h"

namespace {

constexpr CK_ULONG kAllOnes = ~0UL;
const CK_ATTRIBUTE_TYPE kFlagTypes[5] = {CKA_ENCRYPT, CKA_VERIFY, CKA_VERIFY_RECOVER, CKA_WRAP, CKA_TRUSTED};
const CK_BBOOL kFlagDefaults[5] = {1, 1, 1, 1, 0};

// Cell i of the level: subject and four booleans always, trusted from 2.11,
// the wrap template from 2.20.
bool cellVisible(unsigned i, CK_ULONG version)
{
  if (i <= 4) return true;
  if (i == 5) return P11VersionHas(version, 0x20B);
  return P11VersionHas(version, 0x214);
}

}  // namespace

CPkcs11ObjectPublicKey::CPkcs11ObjectPublicKey(CK_KEY_TYPE keyType, const P11PublicKind* kind)
    : CPkcs11ObjectKey(CKO_PUBLIC_KEY, keyType), m_kind(kind)
{
  m_subject.type = CKA_SUBJECT;
  for (int i = 0; i < 5; ++i) m_cells[i].type = kFlagTypes[i];
  m_wrapTemplate.type = CKA_WRAP_TEMPLATE;
  m_levelTable[0] = &m_subject;
  for (int i = 0; i < 5; ++i) m_levelTable[1 + i] = &m_cells[i];
  m_levelTable[6] = &m_wrapTemplate;
  for (unsigned i = 0; kind && i < kind->own.count; ++i) m_kindCells[i].type = kind->own.types[i];
  SetDefaultObjectAttributeValues();
  m_keyType = keyType;
}

void CPkcs11ObjectPublicKey::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectKey::SetDefaultObjectAttributeValues();
  m_class = CKO_PUBLIC_KEY;
  for (int i = 0; i < 5; ++i) {
    m_flags[i] = kFlagDefaults[i];
    m_cells[i].ClearAndSetValue(&m_flags[i], 1, false);
  }
  m_subject.ClearAndSetValue(nullptr, 0, false);
  m_wrapTemplate.ClearAndSetValue(nullptr, 0, false);
  for (CK_ATTRIBUTE_EX& cell : m_kindCells) cell.ClearAndSetValue(nullptr, 0, false);
  if (m_kind) m_keyType = m_kind->keyType;
}

CK_RV CPkcs11ObjectPublicKey::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return m_kind ? CheckKindTemplate(*m_kind, t, n, op, m_version) : CheckTemplate(t, n, op, m_keyType, m_version);
}

bool CPkcs11ObjectPublicKey::IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type)
{
  return m_kind ? IsKindTypeValid(*m_kind, type, m_version) : IsAttributeTypeValidNoObject(type, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectPublicKey::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectKey::GetAttributeCount();
  if (index < base) return CPkcs11ObjectKey::GetAttributePointer(index);
  index -= base;
  for (unsigned i = 0; i < 7; ++i)
    if (cellVisible(i, m_version) && index-- == 0) return m_levelTable[i];
  const unsigned own = m_kind ? m_kind->own.count : 0;
  return index < own ? &m_kindCells[index] : nullptr;
}

unsigned CPkcs11ObjectPublicKey::GetAttributeCount()
{
  unsigned n = CPkcs11ObjectKey::GetAttributeCount();
  for (unsigned i = 0; i < 7; ++i)
    if (cellVisible(i, m_version)) ++n;
  return n + (m_kind ? m_kind->own.count : 0);
}

CK_RV CPkcs11ObjectPublicKey::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  for (int i = 0; i < 5; ++i)
    if (kFlagTypes[i] == type) {
      m_flags[i] = IsTrueValue(pValue, len);
      return CKR_OK;
    }
  if (type == CKA_SUBJECT || type == CKA_WRAP_TEMPLATE) return CKR_OK;
  if (m_kind && m_kind->own.Has(type)) return CKR_OK;
  return CPkcs11ObjectKey::UpdateAttribute(type, pValue, len);
}

bool CPkcs11ObjectPublicKey::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (CPkcs11ObjectKey::IsAttributeTypeValidNoObject(type, version)) return true;
  switch (type) {
  case CKA_SUBJECT:
  case CKA_ENCRYPT:
  case CKA_WRAP:
  case CKA_VERIFY:
  case CKA_VERIFY_RECOVER:
    return true;
  case CKA_TRUSTED: return P11VersionHas(version, 0x20B);
  case CKA_WRAP_TEMPLATE: return P11VersionHas(version, 0x214);
  default: return false;
  }
}

CK_RV CPkcs11ObjectPublicKey::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_KEY_TYPE keyType,
                                            CK_ULONG version)
{
  version = ResolveVersion(version);
  if (op == P11_TEMPLATE_CHECK_CREATE) {
    CK_ULONG templateKey = kAllOnes;
    const CK_RV rv = P11GetTemplateAttributeKeyType(t, n, &templateKey);
    if (rv == CKR_ATTRIBUTE_NOT_FOUND && keyType == CKK_UNKNOWN) return CKR_TEMPLATE_INCOMPLETE;
    if (rv != CKR_OK) return rv;
    if (keyType == CKK_UNKNOWN)
      keyType = templateKey;
    else if (!P11IsKeyKindOf(keyType, templateKey))
      return CKR_TEMPLATE_INCONSISTENT;
  }
  switch (keyType) {
  case CKK_RSA: return CPkcs11ObjectRsaPublicKey::CheckTemplate(t, n, op, version);
  case CKK_DSA:
  case CKK_KEA: return CPkcs11ObjectDsaPublicKey::CheckTemplate(t, n, op, version);
  case CKK_DH: return CPkcs11ObjectDhPublicKey::CheckTemplate(t, n, op, version);
  case CKK_EC: return CPkcs11ObjectEcPublicKey::CheckTemplate(t, n, op, version);
  case CKK_X9_42_DH: return CPkcs11ObjectX942DhPublicKey::CheckTemplate(t, n, op, version);
  default: break;
  }
  if (keyType != CKK_ANY && keyType != CKK_UNKNOWN) return CKR_TEMPLATE_INCONSISTENT;
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  if (keyType == CKK_UNKNOWN)
    for (CK_ULONG i = 0; i < n; ++i)
      if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  const CK_RV rv = CPkcs11ObjectKey::CheckTemplate(t, n, op, CKO_ANY, keyType, version);
  if (rv != CKR_OK) return rv;
  if (op == P11_TEMPLATE_CHECK_SET &&
      (P11IsTemplateAttributePresent(t, n, CKA_TRUSTED) || P11IsTemplateAttributePresent(t, n, CKA_WRAP_TEMPLATE)))
    return CKR_ATTRIBUTE_READ_ONLY;
  return CKR_OK;
}

CK_RV CPkcs11ObjectPublicKey::CheckKindTemplate(const P11PublicKind& kind, const CK_ATTRIBUTE* t, CK_ULONG n, int op,
                                                CK_ULONG version)
{
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  version = ResolveVersion(version);
  for (CK_ULONG i = 0; i < n; ++i)
    if (!IsKindTypeValid(kind, t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  const bool create = op == P11_TEMPLATE_CHECK_CREATE, generate = op == P11_TEMPLATE_CHECK_GENERATE;
  CK_ULONG value = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &value);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (create) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (value != CKO_PUBLIC_KEY) {
    return CKR_TEMPLATE_INCONSISTENT;
  }
  rv = P11GetTemplateAttributeKeyType(t, n, &value);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (create) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (value != kind.keyType) {
    return CKR_TEMPLATE_INCONSISTENT;
  }
  rv = CheckTemplate(t, n, op, CKK_ANY, version);
  if (rv != CKR_OK) return rv;
  if (kind.needs20B && (create || generate) && version < 0x20B) return CKR_TEMPLATE_INCONSISTENT;
  auto anyPresent = [&](const P11TypeList& list) {
    for (unsigned i = 0; i < list.count; ++i)
      if (P11IsTemplateAttributePresent(t, n, list.types[i])) return true;
    return false;
  };
  auto allPresent = [&](const P11TypeList& list) {
    for (unsigned i = 0; i < list.count; ++i)
      if (!P11IsTemplateAttributePresent(t, n, list.types[i])) return false;
    return true;
  };
  if (create) {
    if (!allPresent(kind.createRequired)) return CKR_TEMPLATE_INCOMPLETE;
    if (anyPresent(kind.createRefused)) return CKR_TEMPLATE_INCONSISTENT;
  } else if (generate) {
    if (kind.keyType == CKK_RSA) {
      CK_ULONG bits = 0;
      rv = P11GetTemplateAttributeUlong(t, n, CKA_MODULUS_BITS, &bits);
      if (rv == CKR_ATTRIBUTE_NOT_FOUND) return CKR_TEMPLATE_INCOMPLETE;
      if (rv != CKR_OK) return rv;
    }
    if (!allPresent(kind.generateRequired)) return CKR_TEMPLATE_INCOMPLETE;
    // An EC point in a generate template counts as incomplete, as the key's rules have it.
    if (anyPresent(kind.generateRefused)) return kind.keyType == CKK_EC ? CKR_TEMPLATE_INCOMPLETE : CKR_TEMPLATE_INCONSISTENT;
  } else if (op == P11_TEMPLATE_CHECK_SET) {
    if (anyPresent(kind.setReadOnly)) return CKR_ATTRIBUTE_READ_ONLY;
  }
  return CKR_OK;
}

CK_RV CPkcs11ObjectPublicKey::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  CK_ULONG key = kAllOnes;
  const CK_RV rv = P11GetTemplateAttributeKeyType(t, n, &key);
  if (rv != CKR_OK && rv != CKR_ATTRIBUTE_NOT_FOUND) return rv;
  if (rv == CKR_ATTRIBUTE_NOT_FOUND || key > CKK_KEA) return CKR_TEMPLATE_INCONSISTENT;
  switch (key) {
  case CKK_RSA: return P11CreateKeyObject<CPkcs11ObjectRsaPublicKey>(t, n, out, version);
  case CKK_DSA:
  case CKK_KEA: return P11CreateKeyObject<CPkcs11ObjectDsaPublicKey>(t, n, out, version);
  case CKK_DH: return P11CreateKeyObject<CPkcs11ObjectDhPublicKey>(t, n, out, version);
  case CKK_EC: return P11CreateKeyObject<CPkcs11ObjectEcPublicKey>(t, n, out, version);
  default: return P11CreateKeyObject<CPkcs11ObjectX942DhPublicKey>(t, n, out, version);
  }
}

const CK_ATTRIBUTE* CPkcs11ObjectPublicKey::GetWrapTemplate(CK_ULONG* count)
{
  const CK_ULONG len = m_wrapTemplate.ulValueLen;
  if (len == kAllOnes || len % sizeof(CK_ATTRIBUTE) != 0) {
    if (count) *count = kAllOnes;
    return nullptr;
  }
  if (count) *count = len / sizeof(CK_ATTRIBUTE);
  return static_cast<const CK_ATTRIBUTE*>(m_wrapTemplate.pValue);
}

CK_ULONG CPkcs11ObjectPublicKey::GetWrapTemplateCount()
{
  CK_ULONG count = 0;
  GetWrapTemplate(&count);
  return count;
}
