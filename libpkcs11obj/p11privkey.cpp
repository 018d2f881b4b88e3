#include "p11privkey.h"

#include <cstring>
#include <initializer_list>

#include "p11attr.h"
#include "pkcs11karven.h"

namespace {

constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kAlwaysSensitive = 0x165, kNeverExtractable = 0x164, kSecondaryAuth = 0x200,
                            kAlwaysAuthenticate = 0x202, kWrapWithTrusted = 0x210;
// The level's boolean cells, in cell order, with their defaults.
const CK_ATTRIBUTE_TYPE kFlagTypes[11] = {CKA_SENSITIVE,    CKA_DECRYPT,       CKA_SIGN,        CKA_SIGN_RECOVER,
                                          CKA_UNWRAP,       CKA_EXTRACTABLE,   kAlwaysSensitive, kNeverExtractable,
                                          kSecondaryAuth,   kAlwaysAuthenticate, kWrapWithTrusted};
const CK_BBOOL kFlagDefaults[11] = {0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};

bool oldAuthRange(CK_ULONG version) { return (version >= 0x20A && version <= 0x213) || version == P11_VERSION_ALL; }

// Whether cell i (0-based, in the level's order) is visible at the version.
bool cellVisible(unsigned i, CK_ULONG version)
{
  if (i <= 8) return true;
  if (i <= 10) return oldAuthRange(version);
  if (i == 11) return P11VersionHas(version, 0x20C);
  return P11VersionHas(version, 0x214);
}

}  // namespace

CPkcs11ObjectPrivateKey::CPkcs11ObjectPrivateKey(CK_KEY_TYPE keyType, const P11PrivateKind* kind)
    : CPkcs11ObjectKey(CKO_PRIVATE_KEY, keyType), m_kind(kind)
{
  m_subject.type = CKA_SUBJECT;
  for (int i = 0; i < 11; ++i) m_cells[i].type = kFlagTypes[i];
  m_authPinFlagsCell.type = CKA_AUTH_PIN_FLAGS;
  m_unwrapTemplate.type = CKA_UNWRAP_TEMPLATE;
  // Subject, the nine booleans up to secondary auth, auth pin flags, always
  // authenticate, wrap with trusted, unwrap template.
  m_levelTable[0] = &m_subject;
  for (int i = 0; i < 9; ++i) m_levelTable[1 + i] = &m_cells[i];
  m_levelTable[10] = &m_authPinFlagsCell;
  m_levelTable[11] = &m_cells[9];
  m_levelTable[12] = &m_cells[10];
  m_levelTable[13] = &m_unwrapTemplate;
  for (unsigned i = 0; kind && i < kind->own.count; ++i) m_kindCells[i].type = kind->own.types[i];
  SetDefaultObjectAttributeValues();
  m_keyType = keyType;
}

void CPkcs11ObjectPrivateKey::SetDefaultObjectAttributeValues()
{
  const CK_KEY_TYPE keyType = m_kind ? m_kind->keyType : kAllOnes;
  CPkcs11ObjectKey::SetDefaultObjectAttributeValues();
  m_class = CKO_PRIVATE_KEY;
  for (int i = 0; i < 11; ++i) {
    m_flags[i] = kFlagDefaults[i];
    m_cells[i].ClearAndSetValue(&m_flags[i], 1, false);
  }
  m_authPinFlags = 0;
  m_authPinFlagsCell.ClearAndSetValue(&m_authPinFlags, sizeof m_authPinFlags, false);
  m_subject.ClearAndSetValue(nullptr, 0, false);
  m_unwrapTemplate.ClearAndSetValue(nullptr, 0, false);
  for (CK_ATTRIBUTE_EX& cell : m_kindCells) cell.ClearAndSetValue(nullptr, 0, false);
  if (m_kind) m_keyType = keyType;
}

CK_RV CPkcs11ObjectPrivateKey::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  const CK_RV rv = m_kind ? CheckKindTemplate(*m_kind, t, n, op, m_version) : CheckTemplate(t, n, op, m_keyType, m_version);
  if (rv != CKR_OK || op != P11_TEMPLATE_CHECK_SET) return rv;
  // A key may become sensitive or unextractable, never the other way back:
  // else its secret material would be readable again.
  CK_BBOOL b = 0;
  if (P11GetTemplateAttributeBool(t, n, CKA_SENSITIVE, &b) != CKR_ATTRIBUTE_NOT_FOUND && IsSensitive() && !b)
    return CKR_ATTRIBUTE_READ_ONLY;
  b = 0;
  if (P11GetTemplateAttributeBool(t, n, CKA_EXTRACTABLE, &b) != CKR_ATTRIBUTE_NOT_FOUND && !IsExtractable() && b)
    return CKR_ATTRIBUTE_READ_ONLY;
  return CKR_OK;
}

bool CPkcs11ObjectPrivateKey::IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type)
{
  return m_kind ? IsKindTypeValid(*m_kind, type, m_version) : IsAttributeTypeValidNoObject(type, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectPrivateKey::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectKey::GetAttributeCount();
  if (index < base) return CPkcs11ObjectKey::GetAttributePointer(index);
  index -= base;
  for (unsigned i = 0; i < 14; ++i)
    if (cellVisible(i, m_version) && index-- == 0) return m_levelTable[i];
  const unsigned own = m_kind ? m_kind->own.count : 0;
  return index < own ? &m_kindCells[index] : nullptr;
}

unsigned CPkcs11ObjectPrivateKey::GetAttributeCount()
{
  unsigned n = CPkcs11ObjectKey::GetAttributeCount();
  for (unsigned i = 0; i < 14; ++i)
    if (cellVisible(i, m_version)) ++n;
  return n + (m_kind ? m_kind->own.count : 0);
}

bool CPkcs11ObjectPrivateKey::IsAttributeExtractable(CK_ATTRIBUTE_TYPE type)
{
  if (!m_kind || !m_kind->secret.Has(type)) return true;
  return IsExtractable() && !IsSensitive();
}

CK_RV CPkcs11ObjectPrivateKey::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  for (int i = 0; i < 11; ++i)
    if (kFlagTypes[i] == type) {
      m_flags[i] = IsTrueValue(pValue, len);
      return CKR_OK;
    }
  if (type == CKA_AUTH_PIN_FLAGS) {
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
    std::memcpy(&m_authPinFlags, pValue, sizeof m_authPinFlags);
    return CKR_OK;
  }
  if (type == CKA_SUBJECT || type == CKA_UNWRAP_TEMPLATE) return CKR_OK;
  if (m_kind && m_kind->own.Has(type)) return CKR_OK;
  return CPkcs11ObjectKey::UpdateAttribute(type, pValue, len);
}

bool CPkcs11ObjectPrivateKey::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (CPkcs11ObjectKey::IsAttributeTypeValidNoObject(type, version)) return true;
  switch (type) {
  case CKA_SUBJECT:
  case CKA_SENSITIVE:
  case CKA_DECRYPT:
  case CKA_UNWRAP:
  case CKA_SIGN:
  case CKA_SIGN_RECOVER:
  case CKA_EXTRACTABLE:
  case kNeverExtractable:
  case kAlwaysSensitive:
  case CKA_KARVEN_QUALIFIED_OBJECT:
    return true;
  case kSecondaryAuth:
  case CKA_AUTH_PIN_FLAGS:
    return oldAuthRange(version);
  case kAlwaysAuthenticate: return P11VersionHas(version, 0x20C);
  case kWrapWithTrusted:
  case CKA_UNWRAP_TEMPLATE:
    return P11VersionHas(version, 0x214);
  default: return false;
  }
}

bool CPkcs11ObjectPrivateKey::IsKindTypeValid(const P11PrivateKind& kind, CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  return IsAttributeTypeValidNoObject(type, version) || kind.own.Has(type);
}

CK_RV CPkcs11ObjectPrivateKey::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_KEY_TYPE keyType,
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
  case CKK_RSA: return CPkcs11ObjectRsaPrivateKey::CheckTemplate(t, n, op, version);
  case CKK_DSA:
  case CKK_KEA: return CPkcs11ObjectDsaPrivateKey::CheckTemplate(t, n, op, version);
  case CKK_DH: return CPkcs11ObjectDhPrivateKey::CheckTemplate(t, n, op, version);
  case CKK_EC: return CPkcs11ObjectEcPrivateKey::CheckTemplate(t, n, op, version);
  case CKK_X9_42_DH: return CPkcs11ObjectX942DhPrivateKey::CheckTemplate(t, n, op, version);
  default: break;
  }
  if (keyType != CKK_ANY && keyType != CKK_UNKNOWN) return CKR_TEMPLATE_INCONSISTENT;
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  if (keyType == CKK_UNKNOWN)
    for (CK_ULONG i = 0; i < n; ++i)
      if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  CK_RV rv = CPkcs11ObjectKey::CheckTemplate(t, n, op, CKO_ANY, keyType, version);
  if (rv != CKR_OK) return rv;
  if (op == P11_TEMPLATE_CHECK_CREATE || op == P11_TEMPLATE_CHECK_GENERATE) {
    if (P11IsTemplateAttributePresent(t, n, kAlwaysSensitive) || P11IsTemplateAttributePresent(t, n, kNeverExtractable))
      return CKR_TEMPLATE_INCONSISTENT;
  } else if (op == P11_TEMPLATE_CHECK_SET) {
    for (CK_ATTRIBUTE_TYPE type :
         {kNeverExtractable, kAlwaysSensitive, kAlwaysAuthenticate, kWrapWithTrusted, CKA_UNWRAP_TEMPLATE})
      if (P11IsTemplateAttributePresent(t, n, type)) return CKR_ATTRIBUTE_READ_ONLY;
  }
  return CKR_OK;
}

CK_RV CPkcs11ObjectPrivateKey::CheckKindTemplate(const P11PrivateKind& kind, const CK_ATTRIBUTE* t, CK_ULONG n,
                                                 int op, CK_ULONG version)
{
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  version = ResolveVersion(version);
  for (CK_ULONG i = 0; i < n; ++i)
    if (!IsKindTypeValid(kind, t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  const bool create = op == P11_TEMPLATE_CHECK_CREATE;
  CK_ULONG value = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &value);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (create) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (value != CKO_PRIVATE_KEY) {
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
  if (kind.needs20B && (create || op == P11_TEMPLATE_CHECK_GENERATE) && version < 0x20B)
    return CKR_TEMPLATE_INCONSISTENT;
  auto anyPresent = [&](const P11TypeList& list) {
    for (unsigned i = 0; i < list.count; ++i)
      if (P11IsTemplateAttributePresent(t, n, list.types[i])) return true;
    return false;
  };
  if (create) {
    for (unsigned i = 0; i < kind.createRequired.count; ++i)
      if (!P11IsTemplateAttributePresent(t, n, kind.createRequired.types[i])) return CKR_TEMPLATE_INCOMPLETE;
    if (anyPresent(kind.createRefused)) return CKR_TEMPLATE_INCONSISTENT;
  } else if (op == P11_TEMPLATE_CHECK_GENERATE) {
    if (anyPresent(kind.generateRefused)) return CKR_TEMPLATE_INCONSISTENT;
  } else if (op == P11_TEMPLATE_CHECK_SET) {
    if (anyPresent(kind.setReadOnly)) return CKR_ATTRIBUTE_READ_ONLY;
  }
  return CKR_OK;
}

CK_RV CPkcs11ObjectPrivateKey::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  CK_ULONG key = kAllOnes;
  const CK_RV rv = P11GetTemplateAttributeKeyType(t, n, &key);
  if (rv != CKR_OK && rv != CKR_ATTRIBUTE_NOT_FOUND) return rv;
  if (rv == CKR_ATTRIBUTE_NOT_FOUND || key > CKK_KEA) return CKR_TEMPLATE_INCONSISTENT;
  switch (key) {
  case CKK_RSA: return P11CreateKeyObject<CPkcs11ObjectRsaPrivateKey>(t, n, out, version);
  case CKK_DSA:
  case CKK_KEA: return P11CreateKeyObject<CPkcs11ObjectDsaPrivateKey>(t, n, out, version);
  case CKK_DH: return P11CreateKeyObject<CPkcs11ObjectDhPrivateKey>(t, n, out, version);
  case CKK_EC: return P11CreateKeyObject<CPkcs11ObjectEcPrivateKey>(t, n, out, version);
  default: return P11CreateKeyObject<CPkcs11ObjectX942DhPrivateKey>(t, n, out, version);
  }
}
