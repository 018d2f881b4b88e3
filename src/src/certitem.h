// A certificate under examination in a path: a copy of it and what the
// revocation check stores about it.
#ifndef SRC_CERTITEM_H
#define SRC_CERTITEM_H

#include <cstdint>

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
  CertificateItem() = default;
  explicit CertificateItem(const SignedCertificate& cert) { certificate = cert; }

  SignedCertificate certificate;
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
