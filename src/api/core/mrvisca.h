#pragma once
// Whether a certificate is a self-signed CA certificate: basicConstraints with
// cA TRUE, issuer equal to subject, and a signature that verifies with its own
// key. Header-only, so that src/src can call it without linking the API.
#include "signcert.h"

// 0 with *isCaAutoCert 1 (a self-signed CA certificate) or 0; 20 for a null
// argument, 4 when the signature check cannot be made.
inline int mrvIsCAAutoCert(const SignedCertificate* cert, long* isCaAutoCert)
{
  if (cert == nullptr || isCaAutoCert == nullptr)
    return 20;
  *isCaAutoCert = 0;
  if (!cert->isCaCrt() || !(cert->tbsCertificate.issuer == cert->tbsCertificate.subject))
    return 0;
  SignedCertificate self(*cert);
  const int r = cert->verify(self);
  if (r == 1) {
    *isCaAutoCert = 1;
    return 0;
  }
  // A signature that does not match is an answer; a key or algorithm that
  // cannot be used is not.
  return r == -3 ? 0 : 4;
}
