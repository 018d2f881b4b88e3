#pragma once
// The result of a certificate verification: status, reason, the signature type
// the trusted lists give the certificate, and the certification path that was
// verified. A handle of the interface (released with mrvDeleteObject); it does
// not refer to the context that made it. Header-only, so that the TLS code
// under the API can fill one.
#include "src/api/core/mrvobject_int.h"
#include "src/src/validation/certpath.h"

class CertInfo : public MRVObject {
public:
  // Statuses: 1 verification not possible, 2 negative, 3 incomplete, 4 positive.
  enum : int {
    STATUS_NOT_POSSIBLE = 1,
    STATUS_NEGATIVE = 2,
    STATUS_INCOMPLETE = 3,
    STATUS_POSITIVE = 4,
  };
  // The reasons callers tell apart.
  enum : int {
    REASON_NONE = 0,
    REASON_OTHER = 1,
    REASON_NO_PATH = 2,
    REASON_REVOKED = 6,
    REASON_VALIDITY = 7,
    REASON_NO_CRL = 9,
    REASON_CRL_OUTDATED = 10,
    REASON_CRL_TOO_OLD = 11,
    REASON_SUSPENDED = 15,
    REASON_EXPIRED_NO_CRL = 22,
  };

  CertInfo() = default;
  CertInfo(const CertInfo&) = delete;
  CertInfo& operator=(const CertInfo&) = delete;
  ~CertInfo() override = default;

  // 0 before verification.
  int status = 0;
  int reason = REASON_NONE;
  // CertificatePath::getSignatureTypeForFirstCertificate of the path.
  long signatureType = 0;
  CertificatePath path;
};
