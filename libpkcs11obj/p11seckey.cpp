#include "p11seckey.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "p11attr.h"

namespace {

constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kAlwaysSensitive = 0x165, kNeverExtractable = 0x164, kWrapWithTrusted = 0x210,
                            kCheckValue = 0x90;
const CK_ATTRIBUTE_TYPE kTypes[17] = {CKA_SENSITIVE,     CKA_ENCRYPT,        CKA_DECRYPT,         CKA_SIGN,
                                      CKA_VERIFY,        CKA_WRAP,           CKA_UNWRAP,          CKA_EXTRACTABLE,
                                      kAlwaysSensitive,  kNeverExtractable,  CKA_VALUE,           CKA_VALUE_LEN,
                                      kCheckValue,       kWrapWithTrusted,   CKA_TRUSTED,         CKA_WRAP_TEMPLATE,
                                      CKA_UNWRAP_TEMPLATE};
const CK_BBOOL kDefaults[10] = {0, 1, 1, 1, 1, 1, 1, 1, 0, 0};

struct Lengths {
  CK_ULONG step, minimum, maximum;
};
// Key types 0x10 to 0x1F; step 0: one fixed length.
const Lengths kLengths[16] = {
    {1, 0, kAllOnes}, {1, 1, 128}, {1, 1, 256}, {0, 8, 8},   {0, 16, 16}, {0, 24, 24}, {1, 1, 8},   {1, 1, 8},
    {1, 1, 16},       {1, 0, 255}, {0, 16, 16}, {0, 12, 12}, {0, 40, 40}, {0, 40, 40}, {0, 8, 8},   {8, 16, 32},
};

// The length of the template's CKA_VALUE; false when it has none.
bool valueLengthOf(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG* length)
{
  for (CK_ULONG i = 0; i < n; ++i)
    if (t[i].type == CKA_VALUE) {
      *length = t[i].ulValueLen;
      return true;
    }
  return false;
}

}  // namespace

CPkcs11ObjectSecretKey::CPkcs11ObjectSecretKey() : CPkcs11ObjectKey(CKO_SECRET_KEY, CKK_GENERIC_SECRET)
{
  for (int i = 0; i < 17; ++i) m_cells[i].type = kTypes[i];
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectSecretKey::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectKey::SetDefaultObjectAttributeValues();
  m_class = CKO_SECRET_KEY;
  m_keyType = CKK_GENERIC_SECRET;
  for (int i = 0; i < 10; ++i) {
    m_flags[i] = kDefaults[i];
    m_cells[i].ClearAndSetValue(&m_flags[i], 1, false);
  }
  m_flags[10] = 0;
  m_flags[11] = 0;
  m_valueLen = 0;
  m_cells[10].ClearAndSetValue(nullptr, 0, false);
  m_cells[11].ClearAndSetValue(&m_valueLen, sizeof m_valueLen, false);
  m_cells[12].ClearAndSetValue(nullptr, 0, false);
  m_cells[13].ClearAndSetValue(&m_flags[10], 1, false);
  m_cells[14].ClearAndSetValue(&m_flags[11], 1, false);
  m_cells[15].ClearAndSetValue(nullptr, 0, false);
  m_cells[16].ClearAndSetValue(nullptr, 0, false);
}

bool CPkcs11ObjectSecretKey::valueLenVisible() const
{
  CK_ULONG step = 0;
  return GetRequiredKeyLengths(m_keyType, &step, nullptr, nullptr) != CKR_OK || step != 0;
}

CK_ATTRIBUTE_EX* CPkcs11ObjectSecretKey::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectKey::GetAttributeCount();
  if (index < base) return CPkcs11ObjectKey::GetAttributePointer(index);
  index -= base;
  const bool late = P11VersionHas(m_version, 0x214);
  for (unsigned i = 0; i < 17; ++i) {
    if (i == 11 && !valueLenVisible()) continue;
    if (i >= 12 && !late) continue;
    if (index-- == 0) return &m_cells[i];
  }
  return nullptr;
}

unsigned CPkcs11ObjectSecretKey::GetAttributeCount()
{
  unsigned own = 16 + (valueLenVisible() ? 1 : 0);
  if (!P11VersionHas(m_version, 0x214)) own -= 5;
  return CPkcs11ObjectKey::GetAttributeCount() + own;
}

bool CPkcs11ObjectSecretKey::IsAttributeExtractable(CK_ATTRIBUTE_TYPE type)
{
  return type != CKA_VALUE || (IsExtractable() && !IsSensitive());
}

CK_RV CPkcs11ObjectSecretKey::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  for (int i = 0; i < 10; ++i)
    if (kTypes[i] == type) {
      m_flags[i] = IsTrueValue(pValue, len);
      return CKR_OK;
    }
  if (type == kWrapWithTrusted || type == CKA_TRUSTED) {
    m_flags[type == CKA_TRUSTED ? 11 : 10] = IsTrueValue(pValue, len);
    return CKR_OK;
  }
  if (type == CKA_VALUE || type == CKA_VALUE_LEN || type == kCheckValue || type == CKA_WRAP_TEMPLATE ||
      type == CKA_UNWRAP_TEMPLATE)
    return CKR_OK;
  return CPkcs11ObjectKey::UpdateAttribute(type, pValue, len);
}

CK_RV CPkcs11ObjectSecretKey::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  const CK_RV rv = CheckTemplate(t, n, op, m_keyType, m_version);
  if (rv != CKR_OK || op != P11_TEMPLATE_CHECK_SET) return rv;
  // Sensitive only ever turns on and extractable only off: else the key
  // value would become readable again.
  CK_BBOOL b = 0;
  if (P11GetTemplateAttributeBool(t, n, CKA_SENSITIVE, &b) != CKR_ATTRIBUTE_NOT_FOUND && IsSensitive() && !b)
    return CKR_ATTRIBUTE_READ_ONLY;
  b = 0;
  if (P11GetTemplateAttributeBool(t, n, CKA_EXTRACTABLE, &b) != CKR_ATTRIBUTE_NOT_FOUND && !IsExtractable() && b)
    return CKR_ATTRIBUTE_READ_ONLY;
  return CKR_OK;
}

bool CPkcs11ObjectSecretKey::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (CPkcs11ObjectKey::IsAttributeTypeValidNoObject(type, version)) return true;
  switch (type) {
  case CKA_VALUE:
  case CKA_SENSITIVE:
  case CKA_ENCRYPT:
  case CKA_DECRYPT:
  case CKA_WRAP:
  case CKA_UNWRAP:
  case CKA_SIGN:
  case CKA_VERIFY:
  case CKA_VALUE_LEN:
  case CKA_EXTRACTABLE:
  case kNeverExtractable:
  case kAlwaysSensitive:
    return true;
  case CKA_TRUSTED:
  case kCheckValue:
  case kWrapWithTrusted:
  case CKA_WRAP_TEMPLATE:
  case CKA_UNWRAP_TEMPLATE:
    return P11VersionHas(version, 0x214);
  default: return false;
  }
}

CK_RV CPkcs11ObjectSecretKey::GetRequiredKeyLengths(CK_KEY_TYPE keyType, CK_ULONG* step, CK_ULONG* minimum,
                                                    CK_ULONG* maximum)
{
  if (keyType < 0x10 || keyType > 0x1F) return CKR_KEY_TYPE_INCONSISTENT;
  const Lengths& l = kLengths[keyType - 0x10];
  if (step) *step = l.step;
  if (minimum) *minimum = l.minimum;
  if (maximum) *maximum = l.maximum;
  return CKR_OK;
}

CK_RV CPkcs11ObjectSecretKey::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_KEY_TYPE keyType,
                                            CK_ULONG version)
{
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  version = ResolveVersion(version);
  for (CK_ULONG i = 0; i < n; ++i)
    if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  const bool create = op == P11_TEMPLATE_CHECK_CREATE, generate = op == P11_TEMPLATE_CHECK_GENERATE;
  CK_ULONG value = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &value);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (create) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (value != CKO_SECRET_KEY) {
    return CKR_TEMPLATE_INCONSISTENT;
  }
  rv = P11GetTemplateAttributeKeyType(t, n, &value);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (create) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (create || generate) {
    keyType = value;
  }
  rv = CPkcs11ObjectKey::CheckTemplate(t, n, op, CKO_ANY, keyType, version);
  if (rv != CKR_OK) return rv;
  if (op == P11_TEMPLATE_CHECK_SET) {
    for (CK_ATTRIBUTE_TYPE type : {CKA_TRUSTED, kCheckValue, kNeverExtractable, kAlwaysSensitive, kWrapWithTrusted,
                                   CKA_WRAP_TEMPLATE, CKA_UNWRAP_TEMPLATE})
      if (P11IsTemplateAttributePresent(t, n, type)) return CKR_ATTRIBUTE_READ_ONLY;
    return CKR_OK;
  }
  if (!create && !generate) return CKR_OK;
  if (generate && P11IsTemplateAttributePresent(t, n, CKA_VALUE)) return CKR_TEMPLATE_INCONSISTENT;
  CK_ULONG step = 0, minimum = 0, maximum = 0;
  if (GetRequiredKeyLengths(keyType, &step, &minimum, &maximum) != CKR_OK) return CKR_ATTRIBUTE_VALUE_INVALID;
  CK_ULONG length = 0;
  if (create && valueLengthOf(t, n, &length)) {
    // A key created with its value takes its length from the value; the
    // caller may not give CKA_VALUE_LEN beside it.
    if (P11IsTemplateAttributePresent(t, n, CKA_VALUE_LEN)) return CKR_ATTRIBUTE_READ_ONLY;
    if (length == kAllOnes || length > maximum || length < minimum) return CKR_ATTRIBUTE_VALUE_INVALID;
    if (step != 0 && (maximum - length) % step != 0) return CKR_ATTRIBUTE_VALUE_INVALID;
    return CKR_OK;
  }
  rv = P11GetTemplateAttributeUlong(t, n, CKA_VALUE_LEN, &length);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) return step ? CKR_TEMPLATE_INCOMPLETE : CKR_OK;
  if (rv != CKR_OK) return rv;
  if (step == 0) return CKR_ATTRIBUTE_TYPE_INVALID;
  if (length > maximum || length < minimum) return CKR_ATTRIBUTE_VALUE_INVALID;
  if ((maximum - length) % step != 0) return CKR_ATTRIBUTE_VALUE_INVALID;
  return CKR_OK;
}

CK_RV CPkcs11ObjectSecretKey::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  version = ResolveVersion(version);
  CK_RV rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, CKK_UNKNOWN, version);
  if (rv != CKR_OK) return rv;
  if (!out) return CKR_FUNCTION_FAILED;
  *out = nullptr;
  CPkcs11ObjectSecretKey* key = new (std::nothrow) CPkcs11ObjectSecretKey();
  if (!key) return CKR_HOST_MEMORY;
  key->SetVersion(version);
  rv = key->SetObjectAttributes(t, n);
  if (rv != CKR_OK) {
    delete key;
    return rv;
  }
  CK_ULONG length = 0;
  if (valueLengthOf(t, n, &length)) key->m_valueLen = length;
  *out = key;
  return CKR_OK;
}

bool CPkcs11ObjectSecretKey::SetKeyValue(const void* value, CK_ULONG len)
{
  if (SetAttributeValue(CKA_VALUE, value, len) != CKR_OK) return false;
  m_valueLen = len;
  return true;
}

const void* CPkcs11ObjectSecretKey::GetKeyValue(CK_ULONG* len)
{
  if (len) *len = m_cells[10].ulValueLen;
  return m_cells[10].ulValueLen == kAllOnes ? nullptr : m_cells[10].pValue;
}
