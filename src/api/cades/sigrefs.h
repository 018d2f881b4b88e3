#pragma once
// The revocation references of a signature (complete revocation references of
// the long-term forms): per entry an optional CRL reference and an optional
// OCSP reference. Header-only, so that src/src can use them without linking
// the API.
#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "LvHash.h"
#include "algmap.h"
#include "asngent.h"
#include "asnint.h"
#include "asnoids.h"
#include "crl.h"
#include "dname.h"
#include "ocspresp.h"
#include "src/api/cades/sigvalues.h"

// A reference to one CRL: its identifier (issuer, thisUpdate, optional cRLNumber)
// when recorded, and the digest of the CRL's DER with the recorded hash.
class SignatureCrlRef {
public:
  bool hasIdentifier = false;
  DistinguishedName issuer;
  X509time issuedTime;
  bool hasNumber = false;
  ASNinteger number;
  LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA256;
  std::vector<unsigned char> digest;

  bool isReferenceOf(const SignedCertRevList* crl) const
  {
    if (crl == nullptr)
      return false;
    if (hasIdentifier) {
      const TBSCertRevList& t = crl->tbsCertList;
      if (!(t.issuer == issuer) || !(t.thisUpdate == issuedTime))
        return false;
      if (hasNumber) {
        ASNinteger n;
        const Extension* e = t.crlExtensions.inner.findExtension("2.5.29.20");
        if (e == nullptr || n.readFromOctStr(&e->extnValue, 0) != e->extnValue.lenOfBody() || !(n == number))
          return false;
      }
    }
    return digestMatches(*crl, hash, digest);
  }

  // The digest test shared by the references (referenceDigestMatches).
  static bool digestMatches(const ASNobject& o, LvHashAlgo hash, const std::vector<unsigned char>& digest)
  {
    return referenceDigestMatches(o, hash, digest);
  }
};

// A reference to one OCSP response: producedAt and the responder (by name or
// by key, as recorded), and optionally the digest of the response: over the
// basic response in the basic form, over the complete response in the
// complete form (which some XML signatures reference).
class SignatureOcspRef {
public:
  ASNgenTime producedAt;
  bool byName = true;
  DistinguishedName responderName;
  std::vector<unsigned char> responderKey;
  bool hasDigest = false;
  LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA256;
  std::vector<unsigned char> digest;

  bool isReferenceOf(const BasicOCSPResponse* r) const
  {
    if (r == nullptr)
      return false;
    const ResponseData& d = r->tbsResponseData;
    if (!(d.producedAt == producedAt))
      return false;
    const int chosen = d.responderID.getChosenIndex();
    if (byName) {
      if (chosen != 0 || !(d.responderID.byName.inner == responderName))
        return false;
    } else {
      const ASNoctstr& k = d.responderID.byKey.inner;
      if (chosen != 1 || k.getContentsLength() != static_cast<long>(responderKey.size()) ||
          !std::equal(responderKey.begin(), responderKey.end(), reinterpret_cast<const unsigned char*>(k.getMemory())))
        return false;
    }
    return !hasDigest || SignatureCrlRef::digestMatches(*r, hash, digest);
  }

  // The complete response carries a basic response that matches producedAt
  // and responder; the digest, when recorded, is over the complete response.
  bool isReferenceOf(const OCSPResponse* r) const
  {
    if (r == nullptr || !r->responseBytesPresent || r->responseBytes.inner.responseType != OID_PKIX_OCSP_BASIC)
      return false;
    const ASNoctstr& octets = r->responseBytes.inner.response;
    // The response bytes must hold exactly one basic response.
    BasicOCSPResponse basic;
    const long read = basic.readFromOctStr(&octets, 0);
    if (read <= 0 || read != octets.lenOfBody())
      return false;
    SignatureOcspRef withoutDigest(*this);
    withoutDigest.hasDigest = false;
    if (!withoutDigest.isReferenceOf(&basic))
      return false;
    return !hasDigest || SignatureCrlRef::digestMatches(*r, hash, digest);
  }
};

// The complete revocation references of a signature.
class SignatureCrlOrOcspRefs {
public:
  struct Entry {
    std::shared_ptr<SignatureCrlRef> crl;
    std::shared_ptr<SignatureOcspRef> ocsp;
  };
  std::list<Entry> entries;

  std::size_t count() const { return entries.size(); }
};
