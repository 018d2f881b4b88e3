#include "p11object.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "StrUtils.h"
#include "p11attr.h"
#include "p11cert.h"
#include "p11data.h"
#include "p11domain.h"
#include "p11hwfeature.h"
#include "p11privkey.h"
#include "p11pubkey.h"
#include "p11seckey.h"

CK_ULONG CPkcs11Object::m_ulDefaultPkcs11Version = P11_VERSION_DEFAULT;

namespace {

constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kCopyable = 0x171;
constexpr CK_ULONG kExtraBlock = 8;
constexpr CK_OBJECT_CLASS kClassCount = 8;

struct ClassEntry {
  CPkcs11Object::ClassChecker checker = nullptr;
  CPkcs11Object::ClassCreator creator = nullptr;
};
ClassEntry g_classes[kClassCount];

CK_RV checkData(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG, CK_ULONG version)
{
  return CPkcs11ObjectData::CheckTemplate(t, n, op, version);
}
CK_RV checkDomain(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG subType, CK_ULONG version)
{
  return CPkcs11ObjectDomainParameters::CheckTemplate(t, n, op, subType, version);
}
CK_RV checkPrivateKey(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG subType, CK_ULONG version)
{
  return CPkcs11ObjectPrivateKey::CheckTemplate(t, n, op, subType, version);
}
CK_RV checkPublicKey(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG subType, CK_ULONG version)
{
  return CPkcs11ObjectPublicKey::CheckTemplate(t, n, op, subType, version);
}
CK_RV checkSecretKey(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG subType, CK_ULONG version)
{
  return CPkcs11ObjectSecretKey::CheckTemplate(t, n, op, subType, version);
}
CK_RV checkCertificate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG subType, CK_ULONG version)
{
  return CPkcs11ObjectCertificate::CheckTemplate(t, n, op, subType, version);
}
CK_RV checkHwFeature(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG subType, CK_ULONG version)
{
  return CPkcs11ObjectHwFeature::CheckTemplate(t, n, op, subType, version);
}
CK_RV checkMechanism(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG subType, CK_ULONG version)
{
  return CPkcs11ObjectMechanism::CheckTemplate(t, n, op, subType, version);
}
CK_RV createHwFeature(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  CPkcs11ObjectHwFeature* object = nullptr;
  const CK_RV rv = CPkcs11ObjectHwFeature::Create(t, n, out ? &object : nullptr, version);
  if (out) *out = object;
  return rv;
}
CK_RV createMechanism(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  CPkcs11ObjectMechanism* object = nullptr;
  const CK_RV rv = CPkcs11ObjectMechanism::Create(t, n, out ? &object : nullptr, version);
  if (out) *out = object;
  return rv;
}

// Every class of the tree; an unregistered class would be refused.
const ClassEntry& classEntry(CK_OBJECT_CLASS c)
{
  static const bool filled = [] {
    g_classes[CKO_DATA] = {checkData, CPkcs11ObjectData::Create};
    g_classes[CKO_CERTIFICATE] = {checkCertificate, CPkcs11ObjectCertificate::Create};
    g_classes[CKO_DOMAIN_PARAMETERS] = {checkDomain, CPkcs11ObjectDomainParameters::Create};
    g_classes[CKO_PRIVATE_KEY] = {checkPrivateKey, CPkcs11ObjectPrivateKey::Create};
    g_classes[CKO_PUBLIC_KEY] = {checkPublicKey, CPkcs11ObjectPublicKey::Create};
    g_classes[CKO_SECRET_KEY] = {checkSecretKey, CPkcs11ObjectSecretKey::Create};
    g_classes[CKO_HW_FEATURE] = {checkHwFeature, createHwFeature};
    g_classes[CKO_MECHANISM] = {checkMechanism, createMechanism};
    return true;
  }();
  (void)filled;
  return g_classes[c];
}

bool realValue(const void* p, CK_ULONG len) { return p && len != 0 && len != kAllOnes; }

}  // namespace

// ---- the cell ---------------------------------------------------------------------

void CK_ATTRIBUTE_EX::Init(CK_ATTRIBUTE_TYPE t, void* p, CK_ULONG len, bool own, std::uint32_t kind)
{
  type = t;
  pValue = p;
  ulValueLen = len;
  owned = own;
  valueType = kind;
}

void CK_ATTRIBUTE_EX::FreeValueMemory()
{
  if (!owned) return;
  if (pValue && ulValueLen != kAllOnes) ZeroizeMemory(pValue, ulValueLen);
  std::free(pValue);
  pValue = nullptr;
  ulValueLen = 0;
  owned = 0;
}

bool CK_ATTRIBUTE_EX::AllocateValueMemory(CK_ULONG n, bool keepOld)
{
  if (n == ulValueLen) return true;
  if (n == 0 || n == kAllOnes) {
    FreeValueMemory();
    pValue = nullptr;
    ulValueLen = n;
    return true;
  }
  void* fresh = std::calloc(1, n);
  if (!fresh) return false;
  if (keepOld && realValue(pValue, ulValueLen)) std::memcpy(fresh, pValue, ulValueLen < n ? ulValueLen : n);
  FreeValueMemory();
  pValue = fresh;
  ulValueLen = n;
  owned = 1;
  return true;
}

bool CK_ATTRIBUTE_EX::BuildValue(const void* src, CK_ULONG n)
{
  if (!AllocateValueMemory(n, false)) return false;
  if (n != 0 && n != kAllOnes && src && pValue) std::memmove(pValue, src, n);
  return true;
}

void CK_ATTRIBUTE_EX::ClearAndSetValue(void* p, CK_ULONG n, bool own)
{
  FreeValueMemory();
  pValue = p;
  ulValueLen = n;
  owned = own;
}

void CK_ATTRIBUTE_EX::SwapAttributes(CK_ATTRIBUTE_EX& a, CK_ATTRIBUTE_EX& b)
{
  if (&a == &b) return;
  std::swap(a.type, b.type);
  std::swap(a.pValue, b.pValue);
  std::swap(a.ulValueLen, b.ulValueLen);
  std::swap(a.owned, b.owned);
  std::swap(a.valueType, b.valueType);
}

// ---- the root object ------------------------------------------------------------------

CPkcs11Object::CPkcs11Object(CK_OBJECT_CLASS objectClass)
    : m_hObject(reinterpret_cast<CK_OBJECT_HANDLE>(this)),
      m_class(objectClass),
      m_version(GetDefaultPkcs11Version()),
      m_classCell(CKA_CLASS, &m_class, sizeof m_class)
{
}

CPkcs11Object::~CPkcs11Object()
{
  FreeAllObjectAttributesTable(true);
  CleanExtraAttributes();
}

bool CPkcs11Object::IsTokenObject()
{
  CK_BBOOL b = 0;
  return GetObjectAttributeBool(CKA_TOKEN, &b) && b;
}

bool CPkcs11Object::IsPrivateObject()
{
  CK_BBOOL b = 0;
  return GetObjectAttributeBool(CKA_PRIVATE, &b) && b;
}

bool CPkcs11Object::IsReadOnlyObject()
{
  CK_BBOOL b = 0;
  return GetObjectAttributeBool(CKA_MODIFIABLE, &b) && !b;
}

bool CPkcs11Object::IsModifiableObject()
{
  CK_BBOOL b = 0;
  return GetObjectAttributeBool(CKA_MODIFIABLE, &b) && b;
}

bool CPkcs11Object::IsCopyableObject()
{
  CK_BBOOL b = 0;
  return GetObjectAttributeBool(kCopyable, &b) && b;
}

const void* CPkcs11Object::GetObjectLabel(CK_ULONG* len)
{
  if (len) *len = 0;
  CK_ATTRIBUTE_EX* cell = nullptr;
  if (GetAttribute(CKA_LABEL, &cell) != CKR_OK) return nullptr;
  if (len) *len = cell->ulValueLen;
  return cell->ulValueLen == kAllOnes ? nullptr : cell->pValue;
}

CK_ULONG CPkcs11Object::GetObjectLabelLen()
{
  CK_ATTRIBUTE_EX* cell = nullptr;
  return GetAttribute(CKA_LABEL, &cell) == CKR_OK ? cell->ulValueLen : 0;
}

CK_ULONG CPkcs11Object::GetObjectLabel(unsigned char* buf, CK_ULONG size)
{
  CK_ULONG len = 0;
  const void* label = GetObjectLabel(&len);
  if (!label || len == kAllOnes) return 0;
  if (buf) std::memcpy(buf, label, size < len ? size : len);
  return len;
}

void CPkcs11Object::SetDefaultObjectAttributeValues()
{
  m_class = kAllOnes;
  m_classCell.ClearAndSetValue(&m_class, sizeof m_class, false);
}

CK_RV CPkcs11Object::SetObjectAttributes(const CK_ATTRIBUTE* t, CK_ULONG n)
{
  for (CK_ULONG i = 0; t && i < n; ++i) {
    const CK_RV rv = SetAttributeValue(t[i].type, t[i].pValue, t[i].ulValueLen);
    if (rv != CKR_OK) return rv;
  }
  return CKR_OK;
}

CK_RV CPkcs11Object::GetObjectAttributes(CK_ATTRIBUTE* t, CK_ULONG n)
{
  CK_RV result = CKR_OK;
  for (CK_ULONG i = 0; t && i < n; ++i) {
    CK_ATTRIBUTE& a = t[i];
    const CK_ULONG given = a.ulValueLen;
    if (!IsAttributeExtractable(a.type)) {
      a.ulValueLen = kAllOnes;
      if (result == CKR_OK) result = CKR_ATTRIBUTE_SENSITIVE;
      continue;
    }
    CK_ATTRIBUTE_EX* cell = nullptr;
    const CK_RV rv = GetAttribute(a.type, &cell);
    if (rv != CKR_OK) {
      a.ulValueLen = kAllOnes;
      if (result == CKR_OK) result = rv;
      continue;
    }
    a.ulValueLen = cell->ulValueLen;
    if (!a.pValue) continue;
    if (cell->ulValueLen > given) {
      a.ulValueLen = kAllOnes;
      result = CKR_BUFFER_TOO_SMALL;
    } else if (cell->pValue && cell->ulValueLen) {
      std::memcpy(a.pValue, cell->pValue, cell->ulValueLen);
    }
  }
  return result;
}

CK_RV CPkcs11Object::CompareObject(const CK_ATTRIBUTE* t, CK_ULONG n)
{
  for (CK_ULONG i = 0; t && i < n; ++i) {
    CK_ATTRIBUTE_EX* cell = nullptr;
    const CK_RV rv = GetAttribute(t[i].type, &cell);
    if (rv != CKR_OK) return rv;
    if (cell->ulValueLen != t[i].ulValueLen) return CKR_ATTRIBUTE_DIFFERENT;
    if (cell->ulValueLen == 0) continue;
    if (cell->ulValueLen == kAllOnes) continue;
    if (!t[i].pValue) return CKR_ATTRIBUTE_VALUE_INVALID;
    if (!cell->pValue) return CKR_ATTRIBUTE_DIFFERENT;
    if (std::memcmp(cell->pValue, t[i].pValue, cell->ulValueLen) != 0) return CKR_ATTRIBUTE_DIFFERENT;
  }
  return CKR_OK;
}

CK_RV CPkcs11Object::CopyObject(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  *out = nullptr;
  CK_ATTRIBUTE* table = nullptr;
  CK_ULONG count = 0;
  CK_RV rv = GetAllObjectAttributesTable(&table, &count, false, true);
  if (rv != CKR_OK) return rv;
  CPkcs11Object* copy = nullptr;
  rv = Create(table, count, &copy, m_version);
  if (rv != CKR_OK) return rv;
  rv = copy->SetObjectAttributes(t, n);
  if (rv != CKR_OK) {
    delete copy;
    return rv;
  }
  *out = copy;
  return CKR_OK;
}

CK_ULONG CPkcs11Object::templateSubType(bool withHwFeature)
{
  CK_ULONG sub = kAllOnes;
  if (m_class == CKO_CERTIFICATE)
    GetObjectAttributeUlong(CKA_CERTIFICATE_TYPE, &sub);
  else if (m_class == CKO_PUBLIC_KEY || m_class == CKO_PRIVATE_KEY || m_class == CKO_SECRET_KEY ||
           m_class == CKO_DOMAIN_PARAMETERS)
    GetObjectAttributeUlong(CKA_KEY_TYPE, &sub);
  else if (withHwFeature && m_class == CKO_HW_FEATURE)
    GetObjectAttributeUlong(0x300, &sub);
  return sub;
}

CK_RV CPkcs11Object::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_class, templateSubType(true), m_version);
}

bool CPkcs11Object::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  version = ResolveVersion(version);
  return type == CKA_CLASS || type == CKA_TOKEN || type == CKA_PRIVATE || type == CKA_LABEL ||
         type == CKA_MODIFIABLE || (type == kCopyable && P11VersionHas(version, 0x21E));
}

bool CPkcs11Object::IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) { return IsAttributeTypeValidNoObject(type, m_version); }

CK_ATTRIBUTE_EX* CPkcs11Object::GetAttributePointer(unsigned index) { return index == 0 ? &m_classCell : nullptr; }

unsigned CPkcs11Object::GetAttributeCount() { return 1; }

bool CPkcs11Object::IsAttributeExtractable(CK_ATTRIBUTE_TYPE) { return true; }

CK_RV CPkcs11Object::GetAttribute(CK_ATTRIBUTE_TYPE type, CK_ATTRIBUTE_EX** out)
{
  const unsigned count = GetAttributeCount();
  for (unsigned i = 0; i < count; ++i) {
    CK_ATTRIBUTE_EX* cell = GetAttributePointer(i);
    if (!cell) return CKR_GENERAL_ERROR;
    if (cell->type == type) {
      if (out) *out = cell;
      return CKR_OK;
    }
  }
  if (CK_ATTRIBUTE_EX* cell = GetExtraAttribute(type)) {
    if (out) *out = cell;
    return CKR_OK;
  }
  return CKR_ATTRIBUTE_TYPE_INVALID;
}

CK_RV CPkcs11Object::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (type != CKA_CLASS) return CKR_OK;
  if (!pValue || len != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
  std::memcpy(&m_class, pValue, sizeof m_class);
  return CKR_OK;
}

CK_RV CPkcs11Object::SetAttributeValue(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  if (len != 0 && len != kAllOnes && !pValue) return CKR_ATTRIBUTE_VALUE_INVALID;
  CK_ATTRIBUTE_EX* cell = nullptr;
  const CK_RV rv = GetAttribute(type, &cell);
  if (rv != CKR_OK) return rv;
  if (!cell->BuildValue(pValue, len)) return CKR_HOST_MEMORY;
  return UpdateAttribute(type, pValue, len);
}

bool CPkcs11Object::IsTrueValue(const void* p, CK_ULONG len)
{
  if (!p || len == 0 || len == kAllOnes) return false;
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (CK_ULONG i = 0; i < len; ++i)
    if (b[i]) return true;
  return false;
}

CK_ULONG CPkcs11Object::GetUlongValue(const void* p, CK_ULONG len)
{
  if (!p || len == kAllOnes) return p ? kAllOnes : 0;
  std::size_t rest = 0;
  const unsigned char* digits = NormalizeInt(static_cast<const unsigned char*>(p), len, &rest);
  if (rest > sizeof(CK_ULONG)) return kAllOnes;
  return rest ? Bytes2Dword(digits, static_cast<int>(rest)) : 0;
}

bool CPkcs11Object::GetObjectAttributeValue(CK_ATTRIBUTE_TYPE type, void** pValue, CK_ULONG* len)
{
  CK_ATTRIBUTE_EX* cell = nullptr;
  if (GetAttribute(type, &cell) != CKR_OK) return false;
  if (pValue) *pValue = cell->pValue;
  if (len) *len = cell->ulValueLen;
  return true;
}

bool CPkcs11Object::GetObjectAttributeBool(CK_ATTRIBUTE_TYPE type, CK_BBOOL* out)
{
  CK_ATTRIBUTE_EX* cell = nullptr;
  if (GetAttribute(type, &cell) != CKR_OK || cell->ulValueLen == kAllOnes) return false;
  CK_BBOOL value = 0;
  if (cell->ulValueLen == 1 && cell->pValue)
    value = *static_cast<const CK_BBOOL*>(cell->pValue);
  else
    value = IsTrueValue(cell->pValue, cell->ulValueLen) ? 1 : 0;
  if (out) *out = value;
  return true;
}

bool CPkcs11Object::GetObjectAttributeUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG* out)
{
  CK_ATTRIBUTE_EX* cell = nullptr;
  if (GetAttribute(type, &cell) != CKR_OK || cell->ulValueLen != sizeof(CK_ULONG) || !cell->pValue) return false;
  if (out) std::memcpy(out, cell->pValue, sizeof(CK_ULONG));
  return true;
}

// ---- extra attributes -------------------------------------------------------------------

CK_ATTRIBUTE_EX* CPkcs11Object::GetExtraAttributePointer(CK_ULONG i)
{
  return m_extra && i < m_extraCount ? &m_extra[i] : nullptr;
}

CK_ATTRIBUTE_EX* CPkcs11Object::GetExtraAttribute(CK_ATTRIBUTE_TYPE type)
{
  for (CK_ULONG i = 0; m_extra && i < m_extraCount; ++i)
    if (m_extra[i].type == type) return &m_extra[i];
  return nullptr;
}

bool CPkcs11Object::AddExtraAttribute(CK_ATTRIBUTE_TYPE type, std::uint32_t valueType, const void* pValue,
                                      CK_ULONG len)
{
  if (GetAttribute(type, nullptr) == CKR_OK) return false;
  if (m_extraCount == m_extraCapacity) {
    const CK_ULONG capacity = m_extraCapacity + kExtraBlock;
    CK_ATTRIBUTE_EX* grown = new (std::nothrow) CK_ATTRIBUTE_EX[capacity];
    if (!grown) return false;
    for (CK_ULONG i = 0; i < m_extraCount; ++i) CK_ATTRIBUTE_EX::SwapAttributes(grown[i], m_extra[i]);
    delete[] m_extra;
    m_extra = grown;
    m_extraCapacity = capacity;
  }
  CK_ATTRIBUTE_EX& cell = m_extra[m_extraCount];
  cell.Init(type, nullptr, 0, false, valueType);
  if (pValue && !cell.BuildValue(pValue, len)) {
    cell.Init(kAllOnes, nullptr, 0, false, 0);
    return false;
  }
  if (!pValue && len == kAllOnes) cell.ulValueLen = kAllOnes;
  ++m_extraCount;
  return true;
}

CK_ULONG CPkcs11Object::AddExtraAttributes(const CK_ATTRIBUTE_TYPE* types, CK_ULONG n, const std::uint32_t* valueTypes)
{
  CK_ULONG added = 0;
  for (CK_ULONG i = 0; types && i < n; ++i)
    if (AddExtraAttribute(types[i], valueTypes ? valueTypes[i] : 0, nullptr, 0)) ++added;
  return added;
}

bool CPkcs11Object::RemoveExtraAttribute(CK_ATTRIBUTE_TYPE type)
{
  for (CK_ULONG i = 0; m_extra && i < m_extraCount; ++i) {
    if (m_extra[i].type != type) continue;
    m_extra[i].FreeValueMemory();
    for (CK_ULONG j = i; j + 1 < m_extraCount; ++j) CK_ATTRIBUTE_EX::SwapAttributes(m_extra[j], m_extra[j + 1]);
    CK_ATTRIBUTE_EX& last = m_extra[m_extraCount - 1];
    last.FreeValueMemory();
    last.Init(kAllOnes, nullptr, 0, false, 0);
    --m_extraCount;
    return true;
  }
  return false;
}

bool CPkcs11Object::RemoveExtraAttributes(const CK_ATTRIBUTE_TYPE* types, CK_ULONG n)
{
  bool any = false;
  for (CK_ULONG i = 0; types && i < n; ++i)
    if (RemoveExtraAttribute(types[i])) any = true;
  return any;
}

bool CPkcs11Object::SwapExtraAttributes(CK_ULONG i, CK_ULONG j)
{
  if (!m_extra || (i > j ? i : j) >= m_extraCount) return false;
  CK_ATTRIBUTE_EX::SwapAttributes(m_extra[i], m_extra[j]);
  return true;
}

void CPkcs11Object::CleanExtraAttributes()
{
  delete[] m_extra;  // each cell wipes and frees its value
  m_extra = nullptr;
  m_extraCount = 0;
  m_extraCapacity = 0;
}

// ---- the all-attributes table -------------------------------------------------------------

void CPkcs11Object::freeTableValues()
{
  for (CK_ULONG i = 0; m_table && i < m_tableCount; ++i) {
    if (m_table[i].pValue) {
      if (m_table[i].ulValueLen != kAllOnes) ZeroizeMemory(m_table[i].pValue, m_table[i].ulValueLen);
      std::free(m_table[i].pValue);
    }
    m_table[i].pValue = nullptr;
    m_table[i].ulValueLen = 0;
  }
}

void CPkcs11Object::FreeAllObjectAttributesTable(bool freeArray)
{
  freeTableValues();
  if (!freeArray) return;
  std::free(m_table);
  m_table = nullptr;
  m_tableCount = 0;
}

CK_RV CPkcs11Object::GetAllObjectAttributesTable(CK_ATTRIBUTE** out, CK_ULONG* count, bool lengthsOnly,
                                                 bool withExtra)
{
  if (out) *out = nullptr;
  if (count) *count = 0;
  if (!out || !count) return CKR_ARGUMENTS_BAD;
  const CK_ULONG fixed = GetAttributeCount();
  const CK_ULONG total = fixed + (withExtra ? m_extraCount : 0);
  if (!m_table || m_tableCount != total) {
    FreeAllObjectAttributesTable(true);
    m_table = static_cast<CK_ATTRIBUTE*>(std::calloc(total ? total : 1, sizeof(CK_ATTRIBUTE)));
    if (!m_table) return CKR_HOST_MEMORY;
    m_tableCount = total;
  }
  for (CK_ULONG j = 0; j < total; ++j) {
    const CK_ATTRIBUTE_EX* src = j < fixed ? GetAttributePointer(static_cast<unsigned>(j)) : &m_extra[j - fixed];
    CK_ATTRIBUTE& e = m_table[j];
    if (!src) {
      e.type = 0;
      continue;
    }
    const CK_ULONG len = src->ulValueLen;
    const bool copyBytes = realValue(src->pValue, len) && !(src->owned && lengthsOnly);
    if (!(copyBytes && e.pValue && e.ulValueLen == len && !src->owned)) {
      if (e.pValue) {
        if (e.ulValueLen != kAllOnes) ZeroizeMemory(e.pValue, e.ulValueLen);
        std::free(e.pValue);
      }
      e.pValue = nullptr;
      if (copyBytes) {
        e.pValue = std::malloc(len);
        if (!e.pValue) return CKR_HOST_MEMORY;
      }
    }
    if (copyBytes) std::memcpy(e.pValue, src->pValue, len);
    e.ulValueLen = len;
    e.type = src->type;
  }
  *out = m_table;
  *count = fixed;
  return CKR_OK;
}

CK_RV CPkcs11Object::AllocateAllObjectAttributesTableValues()
{
  if (!m_table) return CKR_FUNCTION_FAILED;
  for (CK_ULONG i = 0; i < m_tableCount; ++i) {
    CK_ATTRIBUTE& e = m_table[i];
    if (e.pValue || e.ulValueLen == 0 || e.ulValueLen == kAllOnes) continue;
    e.pValue = std::calloc(1, e.ulValueLen);
    if (!e.pValue) {
      freeTableValues();
      return CKR_HOST_MEMORY;
    }
  }
  return CKR_OK;
}

CK_RV CPkcs11Object::UpdateObjectAttributes(const CK_ATTRIBUTE* t, CK_ULONG n)
{
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  for (CK_ULONG i = 0; i < n; ++i) {
    if (!IsAttributeTypeValid(t[i].type)) continue;
    if (SetAttributeValue(t[i].type, t[i].pValue, t[i].ulValueLen) == CKR_HOST_MEMORY) return CKR_HOST_MEMORY;
  }
  return CKR_OK;
}

CK_RV CPkcs11Object::UpdateAllObjectAttributes()
{
  if (!m_table) return CKR_FUNCTION_FAILED;
  return UpdateObjectAttributes(m_table, m_tableCount);
}

CK_RV CPkcs11Object::ExtractObjectAttributes(CK_ATTRIBUTE* t, CK_ULONG n)
{
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  for (CK_ULONG i = 0; i < n; ++i) {
    CK_ATTRIBUTE_EX* cell = nullptr;
    t[i].pValue = nullptr;
    t[i].ulValueLen = 0;
    if (GetAttribute(t[i].type, &cell) != CKR_OK) continue;
    t[i].ulValueLen = cell->ulValueLen;
    if (!realValue(cell->pValue, cell->ulValueLen)) continue;
    t[i].pValue = std::malloc(cell->ulValueLen);
    if (!t[i].pValue) return CKR_HOST_MEMORY;
    std::memcpy(t[i].pValue, cell->pValue, cell->ulValueLen);
  }
  return CKR_OK;
}

// ---- template checks and creation -------------------------------------------------------------

void CPkcs11Object::RegisterClass(CK_OBJECT_CLASS objectClass, ClassChecker checker, ClassCreator creator)
{
  if (objectClass >= kClassCount) return;
  classEntry(objectClass);
  g_classes[objectClass].checker = checker;
  g_classes[objectClass].creator = creator;
}

CK_RV CPkcs11Object::CheckClassTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_OBJECT_CLASS objectClass,
                                        CK_ULONG subType, CK_ULONG version)
{
  if (objectClass >= kClassCount || !classEntry(objectClass).checker) return CKR_TEMPLATE_INCONSISTENT;
  return classEntry(objectClass).checker(t, n, op, subType, version);
}

CK_RV CPkcs11Object::CreateOfClass(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out,
                                   CK_OBJECT_CLASS objectClass, CK_ULONG version)
{
  if (objectClass >= kClassCount || !classEntry(objectClass).creator) return CKR_TEMPLATE_INCONSISTENT;
  return classEntry(objectClass).creator(t, n, out, version);
}

CK_RV CPkcs11Object::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_OBJECT_CLASS objectClass,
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
  if (objectClass < kClassCount) return CheckClassTemplate(t, n, op, objectClass, subType, version);
  if (objectClass == CKO_ANY) {
    if (op == P11_TEMPLATE_CHECK_SET && n > 0 && P11IsTemplateAttributePresent(t, n, CKA_CLASS))
      return CKR_ATTRIBUTE_READ_ONLY;
    return CKR_OK;
  }
  if (objectClass == CKO_UNKNOWN) {
    if (!t && n > 0) return CKR_ARGUMENTS_BAD;
    for (CK_ULONG i = 0; i < n; ++i)
      if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
    if (op == P11_TEMPLATE_CHECK_SET && P11IsTemplateAttributePresent(t, n, CKA_CLASS)) return CKR_ATTRIBUTE_READ_ONLY;
    return CKR_OK;
  }
  return CKR_ATTRIBUTE_TYPE_INVALID;
}

CK_RV CPkcs11Object::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  if (!out) return CKR_FUNCTION_FAILED;
  *out = nullptr;  // a refused template never leaves a stale pointer behind
  CK_ULONG objectClass = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &objectClass);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) return CKR_TEMPLATE_INCOMPLETE;
  if (rv != CKR_OK) return rv;
  rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, objectClass, CKK_UNKNOWN, version);
  if (rv != CKR_OK) return rv;
  if (objectClass >= kClassCount) return CKR_TEMPLATE_INCONSISTENT;
  return CreateOfClass(t, n, out, objectClass, version);
}
