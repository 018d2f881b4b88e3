// Certificate objects of any type, and X.509 certificates.
#ifndef LIBPKCS11OBJ_P11CERT_H
#define LIBPKCS11OBJ_P11CERT_H

#include "p11objectstorage.h"

// The certificate type that skips the type check of the generic rules.
constexpr CK_CERTIFICATE_TYPE P11_CERTIFICATE_TYPE_CHECKED = static_cast<CK_CERTIFICATE_TYPE>(-2L);

class CPkcs11ObjectCertificate : public CPkcs11ObjectStorage {
public:
  explicit CPkcs11ObjectCertificate(CK_CERTIFICATE_TYPE certificateType);
  ~CPkcs11ObjectCertificate() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;
  CK_RV UpdateAttribute(CK_ATTRIBUTE_TYPE type, const void* pValue, CK_ULONG len) override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_CERTIFICATE_TYPE certificateType,
                             CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);

  const void* GetCheckValue(CK_ULONG* len);
  CK_ULONG GetCheckValueLen() const { return m_checkValue.ulValueLen; }
  CK_CERTIFICATE_TYPE GetCertificateType() const { return m_certificateType; }

protected:
  static const void* cellValue(const CK_ATTRIBUTE_EX& cell, CK_ULONG* len);

  CK_CERTIFICATE_TYPE m_certificateType;
  CK_ULONG m_category;
  CK_BBOOL m_trusted;
  CK_ATTRIBUTE_EX m_typeCell, m_trustedCell, m_categoryCell, m_checkValue, m_startDate, m_endDate;
  CK_ATTRIBUTE_EX* m_cellTable[6];
};

class CPkcs11ObjectX509Certificate : public CPkcs11ObjectCertificate {
public:
  CPkcs11ObjectX509Certificate();
  ~CPkcs11ObjectX509Certificate() override = default;

  void SetDefaultObjectAttributeValues() override;
  CK_RV CheckObjectTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op) override;
  bool IsAttributeTypeValid(CK_ATTRIBUTE_TYPE type) override { return IsAttributeTypeValidNoObject(type, m_version); }
  CK_ATTRIBUTE_EX* GetAttributePointer(unsigned index) override;
  unsigned GetAttributeCount() override;

  static bool IsAttributeTypeValidNoObject(CK_ATTRIBUTE_TYPE type, CK_ULONG version);
  static CK_RV CheckTemplate(const CK_ATTRIBUTE* t, CK_ULONG n, int op, CK_ULONG version);
  static CK_RV Create(const CK_ATTRIBUTE* t, CK_ULONG n, CPkcs11Object** out, CK_ULONG version);

  const void* GetId(CK_ULONG* len) { return cellValue(m_id, len); }
  CK_ULONG GetIdLen() const { return m_id.ulValueLen; }
  const void* GetValue(CK_ULONG* len) { return cellValue(m_value, len); }
  CK_ULONG GetValueLen() const { return m_value.ulValueLen; }
  const void* GetUrl(CK_ULONG* len) { return cellValue(m_url, len); }
  CK_ULONG GetUrlLen() const { return m_url.ulValueLen; }

private:
  CK_ULONG m_securityDomain;
  CK_MECHANISM_TYPE m_nameHash;
  CK_ATTRIBUTE_EX m_subject, m_id, m_issuer, m_serial, m_value, m_url, m_subjectKeyHash, m_issuerKeyHash,
      m_domainCell, m_nameHashCell;
  CK_ATTRIBUTE_EX* m_x509Table[10];
};

#endif
