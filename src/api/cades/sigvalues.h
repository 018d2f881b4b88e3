#pragma once
// Value types of the signature verification that the certificate and
// revocation code under it uses: the signature's certificate references, the
// certificate and revocation values of the long-term forms and one revocation
// value (a CRL or an OCSP response). Header-only, so that src/src can use them
// without linking the API.
#include <algorithm>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "LvHash.h"
#include "algmap.h"
#include "asnint.h"
#include "crl.h"
#include "dname.h"
#include "signcert.h"

class BasicOCSPResponse;

// One revocation value: exactly one of the two is set in values made by the core.
struct CrlOrOcspValue {
  CrlOrOcspValue() = default;
  explicit CrlOrOcspValue(std::shared_ptr<SignedCertRevList> crl) : m_crl(std::move(crl)) {}
  explicit CrlOrOcspValue(std::shared_ptr<BasicOCSPResponse> ocsp) : m_ocsp(std::move(ocsp)) {}

  std::shared_ptr<SignedCertRevList> m_crl;
  std::shared_ptr<BasicOCSPResponse> m_ocsp;
};

// The digest test of the references: the digest of the object's DER (its
// kept encoding when it has one) with `hash` equals the first digest-length
// octets of `digest`. An algorithm this build cannot compute, or a recorded
// value shorter than the algorithm's digest, matches nothing: a short value
// would match by chance, and an unknown algorithm proves nothing.
inline bool referenceDigestMatches(const ASNobject& o, LvHashAlgo hash, const std::vector<unsigned char>& digest)
{
  if (digestToOidAndLen(hash, nullptr, nullptr) == nullptr)
    return false;
  unsigned char buf[64];
  try {
    int n = 0;
    digestToOidAndLen(hash, nullptr, &n);
    if (n <= 0 || n > static_cast<int>(sizeof buf) || digest.size() < static_cast<std::size_t>(n))
      return false;
    if (o.computeDigest(hash, buf, sizeof buf) != 1)
      return false;
    return std::equal(digest.begin(), digest.begin() + n, buf);
  } catch (...) {
    // The object cannot be encoded or the hash is not available: no match.
    return false;
  }
}

// The certificate values of a signature: an ordered list of shared certificates.
class SignatureCrtValues {
public:
  virtual ~SignatureCrtValues() = default;
  std::list<std::shared_ptr<SignedCertificate>> certificates;
};

// The revocation values of a signature: an ordered list of shared values.
class SignatureRevValues {
public:
  virtual ~SignatureRevValues() = default;
  std::list<std::shared_ptr<CrlOrOcspValue>> values;
};

// A reference of a signature to a certificate: the digest of the
// certificate's DER and, when recorded, the issuer name and serial number of
// the certificate it designates.
class SignatureCrtRef {
public:
  LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA256;
  std::vector<unsigned char> digest;
  bool hasIssuerSerial = false;
  DistinguishedName issuer;
  ASNinteger serial;

  // The reference designates the certificate: the same issuer name and serial
  // number when recorded, then the digest decides. A recorded value shorter
  // than the algorithm's digest matches nothing.
  bool isReferenceOf(const SignedCertificate* cert) const
  {
    if (cert == nullptr)
      return false;
    if (hasIssuerSerial && !(cert->tbsCertificate.issuer == issuer && cert->tbsCertificate.serialNumber == serial))
      return false;
    return referenceDigestMatches(*cert, hash, digest);
  }
};

// The certificate references of a signature.
class SignatureCrtRefs {
public:
  std::list<SignatureCrtRef> refs;

  // Some reference designates the certificate.
  bool designates(const SignedCertificate* cert) const
  {
    for (const SignatureCrtRef& r : refs)
      if (r.isReferenceOf(cert))
        return true;
    return false;
  }
};
