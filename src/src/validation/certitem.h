// A certificate under examination in a path and what the revocation check
// stores about it. The item holds its certificate through a shared handle: an
// item made from a certificate (or copied from another item) holds its own
// copy, while an item made from a handle shares that certificate with its other
// holders (a shared store, the anchor list) without parsing it again. A shared
// certificate is only read along the path.
#ifndef SRC_CERTITEM_H
#define SRC_CERTITEM_H

#include <cstdint>
#include <memory>

#include "signcert.h"
#include "x509time.h"

enum CRT_STATUS : int {
  CRT_STATUS_UNKNOWN = 0,
  CRT_STATUS_VALID = 1,
  CRT_STATUS_REVOKED = 2,
  CRT_STATUS_EXPIRED = 3,
  CRT_STATUS_NOT_YET_VALID = 4,
  CRT_STATUS_SUSPENDED = 5
};

enum REV_CHECK : int {
  REV_NOT_CHECKED = 0,
  REV_OK = 1,
  REV_NO_EVIDENCE = 2,
  REV_EVIDENCE_EXPIRED = 3,
  REV_EVIDENCE_TOO_OLD = 4,
  REV_CRL_FAILED = 5,
  REV_EVIDENCE_TOO_OLD_AND_EXPIRED = 6
};

class CertificateItem {
public:
  CertificateItem() : m_certificate(std::make_shared<SignedCertificate>()), certificate(*m_certificate) {}
  explicit CertificateItem(const SignedCertificate& cert)
      : m_certificate(std::make_shared<SignedCertificate>(cert)), certificate(*m_certificate)
  {
  }
  // Shares `cert`; a null handle gives an empty certificate of the item's own.
  explicit CertificateItem(std::shared_ptr<SignedCertificate> cert)
      : m_certificate(cert != nullptr ? std::move(cert) : std::make_shared<SignedCertificate>()),
        certificate(*m_certificate)
  {
  }
  // A copy holds a certificate of its own.
  CertificateItem(const CertificateItem& other)
      : m_certificate(std::make_shared<SignedCertificate>(other.certificate)), certificate(*m_certificate)
  {
    copyStatus(other);
  }
  // The certificate is bound for the item's life: status fields are copied
  // one by one where needed.
  CertificateItem& operator=(const CertificateItem&) = delete;

  // The handle of the certificate, for holders that share it further.
  const std::shared_ptr<SignedCertificate>& shared() const { return m_certificate; }

private:
  void copyStatus(const CertificateItem& other)
  {
    certStatus = other.certStatus;
    revocationCheck = other.revocationCheck;
    evidenceKind = other.evidenceKind;
    fetchNewerCrl = other.fetchNewerCrl;
    revocationReason = other.revocationReason;
    revocationDate = other.revocationDate;
    evidenceTime = other.evidenceTime;
  }

  // Declared before the reference bound to it.
  std::shared_ptr<SignedCertificate> m_certificate;

public:
  SignedCertificate& certificate;
  // CRT_STATUS_* value.
  std::uint32_t certStatus = 0;
  // REV_* value.
  int revocationCheck = 0;
  // 0 none, 1 CRL, 2 OCSP response.
  std::int64_t evidenceKind = 0;
  bool fetchNewerCrl = false;
  // CRLReason of the entry found.
  std::uint32_t revocationReason = 0;
  X509time revocationDate;
  // thisUpdate of the CRL or OCSP single response used.
  X509time evidenceTime;
};

#endif
