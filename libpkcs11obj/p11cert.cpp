#include "p11cert.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "p11attr.h"
#include "pkcs11karven.h"

namespace {
constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kCategory = 0x87, kCheckValue = 0x90;
}  // namespace

CPkcs11ObjectCertificate::CPkcs11ObjectCertificate(CK_CERTIFICATE_TYPE certificateType)
    : CPkcs11ObjectStorage(CKO_CERTIFICATE)
{
  m_typeCell.type = CKA_CERTIFICATE_TYPE;
  m_trustedCell.type = CKA_TRUSTED;
  m_categoryCell.type = kCategory;
  m_checkValue.type = kCheckValue;
  m_startDate.type = CKA_START_DATE;
  m_endDate.type = CKA_END_DATE;
  m_cellTable[0] = &m_typeCell;
  m_cellTable[1] = &m_trustedCell;
  m_cellTable[2] = &m_categoryCell;
  m_cellTable[3] = &m_checkValue;
  m_cellTable[4] = &m_startDate;
  m_cellTable[5] = &m_endDate;
  SetDefaultObjectAttributeValues();
  m_certificateType = certificateType;
}

void CPkcs11ObjectCertificate::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectStorage::SetDefaultObjectAttributeValues();
  m_class = CKO_CERTIFICATE;
  m_certificateType = kAllOnes;
  m_trusted = 0;
  m_category = 0;
  m_typeCell.ClearAndSetValue(&m_certificateType, sizeof m_certificateType, false);
  m_trustedCell.ClearAndSetValue(&m_trusted, 1, false);
  m_categoryCell.ClearAndSetValue(&m_category, sizeof m_category, false);
  m_checkValue.ClearAndSetValue(nullptr, 0, false);
  m_startDate.ClearAndSetValue(nullptr, 0, false);
  m_endDate.ClearAndSetValue(nullptr, 0, false);
}

CK_RV CPkcs11ObjectCertificate::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_certificateType, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectCertificate::GetAttributePointer(unsigned index)
{
  static const CK_ULONG mins[] = {0, 0x20B, 0x214, 0x214, 0x214, 0x214};
  const unsigned base = CPkcs11ObjectStorage::GetAttributeCount();
  if (index < base) return CPkcs11ObjectStorage::GetAttributePointer(index);
  return P11CellList{m_cellTable, mins, 6}.At(m_version, index - base);
}

unsigned CPkcs11ObjectCertificate::GetAttributeCount()
{
  static const CK_ULONG mins[] = {0, 0x20B, 0x214, 0x214, 0x214, 0x214};
  return CPkcs11ObjectStorage::GetAttributeCount() + P11CellList{m_cellTable, mins, 6}.Visible(m_version);
}

CK_RV CPkcs11ObjectCertificate::UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len)
{
  switch (type) {
  case CKA_CERTIFICATE_TYPE:
  case kCategory:
    if (!pValue || len != sizeof(CK_ULONG)) return CKR_TEMPLATE_INCONSISTENT;
    std::memcpy(type == CKA_CERTIFICATE_TYPE ? &m_certificateType : &m_category, pValue, sizeof(CK_ULONG));
    return CKR_OK;
  case CKA_TRUSTED: m_trusted = IsTrueValue(pValue, len); return CKR_OK;
  case kCheckValue:
  case CKA_START_DATE:
  case CKA_END_DATE:
    return CKR_OK;
  default:
    return CPkcs11ObjectStorage::UpdateAttribute(type, pValue, len);
  }
}

const void* CPkcs11ObjectCertificate::cellValue(const CK_ATTRIBUTE_EX& cell, CK_ULONG* len)
{
  if (len) *len = cell.ulValueLen;
  return cell.ulValueLen == kAllOnes ? nullptr : cell.pValue;
}

const void* CPkcs11ObjectCertificate::GetCheckValue(CK_ULONG* len) { return cellValue(m_checkValue, len); }

bool CPkcs11ObjectCertificate::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (CPkcs11ObjectStorage::IsAttributeTypeValidNoObject(type, version)) return true;
  switch (type) {
  case CKA_CERTIFICATE_TYPE: return true;
  case CKA_TRUSTED: return P11VersionHas(version, 0x20B);
  case CKA_KARVEN_QUALIFIED_OBJECT: return P11VersionHas(version, 0x20C);
  case kCategory:
  case kCheckValue:
  case CKA_START_DATE:
  case CKA_END_DATE:
    return P11VersionHas(version, 0x214);
  default: return false;
  }
}

CK_RV CPkcs11ObjectCertificate::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op,
                                              CK_CERTIFICATE_TYPE certificateType, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  CK_CERTIFICATE_TYPE type = certificateType;
  if (op == P11_TEMPLATE_CHECK_CREATE && certificateType != P11_CERTIFICATE_TYPE_CHECKED) {
    CK_ULONG templateType = kAllOnes;
    const CK_RV rv = P11GetTemplateAttributeCertificateType(t, n, &templateType);
    if (rv == CKR_ATTRIBUTE_NOT_FOUND)
      templateType = CKC_X_509;
    else if (rv != CKR_OK)
      return rv;
    if (certificateType == kAllOnes)
      type = templateType;
    else if (certificateType != templateType)
      return CKR_TEMPLATE_INCONSISTENT;
  }
  if (type == CKC_X_509) return CPkcs11ObjectX509Certificate::CheckTemplate(t, n, op, version);
  if (type != kAllOnes && type != P11_CERTIFICATE_TYPE_CHECKED) return CKR_TEMPLATE_INCONSISTENT;

  if (type == kAllOnes)
    for (CK_ULONG i = 0; i < n; ++i)
      if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  CK_ULONG cls = kAllOnes;
  CK_RV rv = P11GetTemplateAttributeClass(t, n, &cls);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (op == P11_TEMPLATE_CHECK_CREATE) return CKR_TEMPLATE_INCOMPLETE;
  } else if (rv != CKR_OK) {
    return rv;
  } else if (cls != CKO_CERTIFICATE) {
    return CKR_TEMPLATE_INCONSISTENT;
  }
  rv = CPkcs11ObjectStorage::CheckTemplate(t, n, op, CKO_ANY, CKK_UNKNOWN, version);
  if (rv != CKR_OK) return rv;
  if (op == P11_TEMPLATE_CHECK_SET)
    for (CK_ATTRIBUTE_TYPE readOnly : {CKA_CERTIFICATE_TYPE, CKA_TRUSTED, kCategory})
      if (P11IsTemplateAttributePresent(t, n, readOnly)) return CKR_ATTRIBUTE_READ_ONLY;
  return CKR_OK;
}

CK_RV CPkcs11ObjectCertificate::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  CK_ULONG type = kAllOnes;
  const CK_RV rv = P11GetTemplateAttributeCertificateType(t, n, &type);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND || (rv == CKR_OK && type == CKC_X_509))
    return CPkcs11ObjectX509Certificate::Create(t, n, out, version);
  if (rv != CKR_OK || type == kAllOnes) return CKR_TEMPLATE_INCONSISTENT;
  CPkcs11ObjectCertificate* object = new (std::nothrow) CPkcs11ObjectCertificate(type);
  if (!object) return CKR_HOST_MEMORY;
  object->SetVersion(version);
  const CK_RV applied = object->SetObjectAttributes(t, n);
  if (applied != CKR_OK) {
    delete object;
    return applied;
  }
  *out = object;
  return CKR_OK;
}
