// A certificate under examination: a copy of it and the status a revocation
// check stores (1 valid, 2 revoked, 3 expired, 4 not yet valid, 5 on hold; 0
// before any check).
#ifndef SRC_CERTITEM_H
#define SRC_CERTITEM_H

#include <cstdint>

#include "signcert.h"

class CertificateItem {
public:
  CertificateItem() = default;
  explicit CertificateItem(const SignedCertificate& cert) { certificate = cert; }

  SignedCertificate certificate;
  uint32_t status = 0;
};

#endif
