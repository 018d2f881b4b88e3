#include "p11cert.h"

#include <initializer_list>
#include <new>

#include "p11attr.h"

namespace {
constexpr CK_ULONG kAllOnes = ~0UL;
constexpr CK_ATTRIBUTE_TYPE kUrl = 0x89, kSubjectKeyHash = 0x8A, kIssuerKeyHash = 0x8B, kSecurityDomain = 0x88,
                            kNameHash = 0x8C;
constexpr CK_MECHANISM_TYPE kSha1 = 0x220;
const CK_ULONG kMins[] = {0, 0, 0, 0, 0, 0x214, 0x214, 0x214, 0x214, 0x21E};

// Present with a value of nonzero length.
bool hasValue(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type)
{
  void* p = nullptr;
  CK_ULONG len = 0;
  return P11GetTemplateValue(t, n, type, &p, &len) && p && len != 0 && len != kAllOnes;
}
}  // namespace

CPkcs11ObjectX509Certificate::CPkcs11ObjectX509Certificate() : CPkcs11ObjectCertificate(CKC_X_509)
{
  CK_ATTRIBUTE_EX* cells[] = {&m_subject, &m_id,          &m_issuer,        &m_serial,     &m_value,
                              &m_url,     &m_subjectKeyHash, &m_issuerKeyHash, &m_domainCell, &m_nameHashCell};
  const CK_ATTRIBUTE_TYPE types[] = {CKA_SUBJECT, CKA_ID,         CKA_ISSUER,     CKA_SERIAL_NUMBER, CKA_VALUE,
                                     kUrl,        kSubjectKeyHash, kIssuerKeyHash, kSecurityDomain,   kNameHash};
  for (int i = 0; i < 10; ++i) {
    m_x509Table[i] = cells[i];
    cells[i]->type = types[i];
  }
  SetDefaultObjectAttributeValues();
}

void CPkcs11ObjectX509Certificate::SetDefaultObjectAttributeValues()
{
  CPkcs11ObjectCertificate::SetDefaultObjectAttributeValues();
  m_certificateType = CKC_X_509;
  m_securityDomain = 0;
  m_nameHash = kSha1;
  for (int i = 0; i < 8; ++i) m_x509Table[i]->ClearAndSetValue(nullptr, 0, false);
  m_domainCell.ClearAndSetValue(&m_securityDomain, sizeof m_securityDomain, false);
  m_nameHashCell.ClearAndSetValue(&m_nameHash, sizeof m_nameHash, false);
}

CK_RV CPkcs11ObjectX509Certificate::CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op)
{
  return CheckTemplate(t, n, op, m_version);
}

CK_ATTRIBUTE_EX* CPkcs11ObjectX509Certificate::GetAttributePointer(unsigned index)
{
  const unsigned base = CPkcs11ObjectCertificate::GetAttributeCount();
  if (index < base) return CPkcs11ObjectCertificate::GetAttributePointer(index);
  return P11CellList{m_x509Table, kMins, 10}.At(m_version, index - base);
}

unsigned CPkcs11ObjectX509Certificate::GetAttributeCount()
{
  return CPkcs11ObjectCertificate::GetAttributeCount() + P11CellList{m_x509Table, kMins, 10}.Visible(m_version);
}

bool CPkcs11ObjectX509Certificate::IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (CPkcs11ObjectCertificate::IsAttributeTypeValidNoObject(type, version)) return true;
  switch (type) {
  case CKA_VALUE:
  case CKA_ISSUER:
  case CKA_SERIAL_NUMBER:
  case CKA_SUBJECT:
  case CKA_ID:
    return true;
  case kSecurityDomain:
  case kUrl:
  case kSubjectKeyHash:
  case kIssuerKeyHash:
    return P11VersionHas(version, 0x214);
  case kNameHash: return P11VersionHas(version, 0x21E);
  default: return false;
  }
}

CK_RV CPkcs11ObjectX509Certificate::CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version)
{
  version = ResolveVersion(version);
  if (!t && n > 0) return CKR_ARGUMENTS_BAD;
  for (CK_ULONG i = 0; i < n; ++i)
    if (!IsAttributeTypeValidNoObject(t[i].type, version)) return CKR_ATTRIBUTE_TYPE_INVALID;
  const bool create = op == P11_TEMPLATE_CHECK_CREATE;
  CK_ULONG cls = kAllOnes, type = kAllOnes;
  CK_RV classRv = P11GetTemplateAttributeClass(t, n, &cls);
  CK_RV typeRv = P11GetTemplateAttributeCertificateType(t, n, &type);
  if (classRv != CKR_OK && classRv != CKR_ATTRIBUTE_NOT_FOUND) return classRv;
  if (typeRv != CKR_OK && typeRv != CKR_ATTRIBUTE_NOT_FOUND) return typeRv;
  if (classRv == CKR_ATTRIBUTE_NOT_FOUND) {
    if (create) return CKR_TEMPLATE_INCOMPLETE;
    if (typeRv == CKR_OK && type != CKC_X_509) return CKR_TEMPLATE_INCONSISTENT;
  } else {
    if (cls != CKO_CERTIFICATE) return CKR_TEMPLATE_INCONSISTENT;
    if (typeRv == CKR_ATTRIBUTE_NOT_FOUND) {
      if (create) return CKR_TEMPLATE_INCOMPLETE;
    } else if (type != CKC_X_509) {
      return CKR_TEMPLATE_INCONSISTENT;
    }
  }
  CK_RV rv = CPkcs11ObjectCertificate::CheckTemplate(t, n, op, P11_CERTIFICATE_TYPE_CHECKED, version);
  if (rv != CKR_OK) return rv;
  if (op == P11_TEMPLATE_CHECK_SET) {
    for (CK_ATTRIBUTE_TYPE readOnly :
         {CKA_VALUE, CKA_SUBJECT, kSecurityDomain, kUrl, kSubjectKeyHash, kIssuerKeyHash, kNameHash})
      if (P11IsTemplateAttributePresent(t, n, readOnly)) return CKR_ATTRIBUTE_READ_ONLY;
  } else if (create) {
    if (!P11IsTemplateAttributePresent(t, n, CKA_SUBJECT) || !P11IsTemplateAttributePresent(t, n, CKA_VALUE))
      return CKR_TEMPLATE_INCOMPLETE;
    if (P11VersionHas(version, 0x214)) {
      if (hasValue(t, n, kUrl)) {
        if (!hasValue(t, n, kSubjectKeyHash) || !hasValue(t, n, kIssuerKeyHash)) return CKR_TEMPLATE_INCOMPLETE;
      } else {
        CK_ULONG len = 0;
        P11GetTemplateValue(t, n, CKA_VALUE, nullptr, &len);
        if (len == 0) return CKR_TEMPLATE_INCOMPLETE;
      }
    }
  }
  return CKR_OK;
}

CK_RV CPkcs11ObjectX509Certificate::Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  version = ResolveVersion(version);
  CK_RV rv = CheckTemplate(t, n, P11_TEMPLATE_CHECK_CREATE, version);
  if (rv != CKR_OK) return rv;
  CK_ULONG type = kAllOnes;
  rv = P11GetTemplateAttributeCertificateType(t, n, &type);
  if (rv == CKR_OK && type != CKC_X_509) return CKR_TEMPLATE_INCONSISTENT;
  if (rv != CKR_OK && rv != CKR_ATTRIBUTE_NOT_FOUND) return rv;
  CPkcs11ObjectX509Certificate* object = new (std::nothrow) CPkcs11ObjectX509Certificate();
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
