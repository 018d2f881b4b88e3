// OCSP requests and response checks: the request for one certificate, the
// CertID hashes, the unwrapping of a response, the single response that
// designates a certificate, its usability at a time, the response extensions
// and the test of a responder candidate.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LvException.h"
#include "ZirizException.h"
#include "algmap.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/certstore/dsainherit.h"
#include "src/src/validation/ocspcheck.h"
#include "ocspreq.h"
#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/api/core/mrvctx.h"

using namespace revmgr;

namespace {

// Hash of raw octets; a failure of the hash library becomes ZirizException.
std::string hashOctets(const ASNobject& any, LvHashAlgo hash, const char* data, long length)
{
  // The smart pointer frees the hash context on every way out, including a throw from init, step
  // or finish.
  std::unique_ptr<LvHash> h;
  try {
    h.reset(any.createHashCtx(hash));
    h->init();
    h->step(reinterpret_cast<const unsigned char*>(data), static_cast<unsigned int>(length));
    h->finish();
    // The output string gets its size from the context itself, so one routine serves digests of
    // different lengths, such as 20 octets for SHA-1 and 32 for SHA-256.
    std::string out(h->getHashOctets(), '\0');
    h->getHash(h->getHashOctets(), reinterpret_cast<unsigned char*>(&out[0]));
    return out;
  } catch (const LvException& e) {
    throw ZirizException(e.what());
  }
}

// Digest of an ASN.1 object as raw octets in a string. The buffer holds the longest digest, 64
// octets; the string keeps just the length that belongs to the algorithm, 20 for SHA-1. Callers
// pass the hash through knownHash first.
std::string digestOf(const ASNobject& o, LvHashAlgo hash)
{
  unsigned char buf[64];
  o.computeDigest(hash, buf, sizeof buf);
  int length = 0;
  digestToOidAndLen(hash, nullptr, &length);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(length));
}

// The lengths are compared first, which keeps memcmp within both buffers; for two empty values it
// isn't called at all, so the octet string's pointer doesn't matter then.
bool sameOctets(const ASNoctstr& o, const std::string& s)
{
  return o.getContentsLength() == static_cast<long>(s.size()) &&
         (s.empty() || std::memcmp(o.getMemory(), s.data(), s.size()) == 0);
}

// The hash has an identifier and a length; false otherwise.
bool knownHash(LvHashAlgo hash, ASNobjectId* oid, int* length)
{
  // An exception for an unsupported algorithm is turned into false, so callers can refuse the hash
  // with their own message or go on to the next single response.
  try {
    return digestToOidAndLen(hash, oid, length) != nullptr;
  } catch (const ZirizException&) {
    return false;
  }
}

}  // namespace

// Finds the issuerKeyHash of a CertID in one of two ways: by hashing the key of the issuer
// certificate, or, without that certificate, from the authority key identifier of the certificate
// itself. `out` is written only when the result is true.
bool RevocationManager::calculateIssuerKeyHashForCert(SignedCertificate& cert, SignedCertificate* certIssuerCert,
                                                      LvHashAlgo hash, ASNoctstr& out)
{
  int length = 0;
  if (!knownHash(hash, nullptr, &length))
    return false;
  if (certIssuerCert != nullptr) {
    const ASNbitstr& key = certIssuerCert->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
    const long n = key.getContentsLength();
    // The first content octet of a BIT STRING counts its unused bits and isn't part of the key, so
    // at least that octet must exist before it is skipped. Contents of 66 octets, as for an
    // uncompressed P-256 point, lead to a hash over 65.
    if (n < 1)
      return false;
    const std::string h = hashOctets(cert, hash, key.getMemory() + 1, n - 1);
    out.build(h.data(), h.size());
    return true;
  }
  // The key identifier can stand in for the hash only under SHA-1: the usual way to form it is the
  // SHA-1 of the same key octets. Any other algorithm needs the issuer certificate.
  if (hash != LV_HASH_DHF_ALGO_SHA1)
    return false;
  AuthorityKeyIdentifier aki;
  if (findExtension(cert.tbsCertificate.extensions.inner, ASNobjectId(kOidAki), aki) != 1)
    return false;
  // An identifier that isn't 20 octets long can't be a SHA-1 value, so it is refused and not sent
  // or compared as a key hash.
  if (aki.keyIdentifierPresent == 0 || aki.keyIdentifier.getContentsLength() != 20)
    return false;
  out.build(aki.keyIdentifier.getMemory(), 20);
  return true;
}

// Fills the request with a single entry for the certificate. Each successful call appends to
// requestList, so a request object used twice asks about two certificates. On failure an error is
// reported and the list stays as it was.
bool RevocationManager::prepareOCSPRequest(SignedCertificate& cert, SignedCertificate* certIssuerCert,
                                           OCSPRequest& request, LvHashAlgo hash)
{
  // No version, requestor name, extensions (no nonce) or signature.
  request.tbsRequest.versionPresent = false;
  request.tbsRequest.requestorNamePresent = false;
  request.tbsRequest.requestExtensionsPresent = false;
  request.optionalSignaturePresent = false;

  // The entry stays owned here until it is complete; the early returns below free it, and
  // release() hands it over only at the end.
  std::unique_ptr<Request> one(new Request());
  ASNobjectId oid;
  int length = 0;
  if (!knownHash(hash, &oid, &length) || !one->reqCert.hashAlgorithm.build(oid, nullptr)) {
    reportError("RevocationManager::prepareOCSPRequest: Niewspierany algorytm skrótu");
    return false;
  }
  one->reqCert.hashAlgorithm.setNullParameters();
  // The name hash is taken from the issuer field of the certificate asked about, so it needs no
  // issuer certificate, unlike the key hash under anything but SHA-1.
  const std::string nameHash = digestOf(cert.tbsCertificate.issuer, hash);
  one->reqCert.issuerNameHash.build(nameHash.data(), nameHash.size());
  if (!calculateIssuerKeyHashForCert(cert, certIssuerCert, hash, one->reqCert.issuerKeyHash)) {
    reportError("Nie można ustalić skrótu z klucza wystawcy certyfikatu, co jest niezbędne do stworzenia żądania "
                "OCSP.");
    return false;
  }
  one->reqCert.serialNumber = cert.tbsCertificate.serialNumber;
  one->singleRequestExtensionsPresent = false;
  request.tbsRequest.requestList.AddTail(one.release());
  return true;
}

// Goes from the outer response to the basic one inside it. Only a successful status carries a body
// to decode; every other status ends in a reported error and false.
bool RevocationManager::correctBasicResponseFromOcspResponse(OCSPResponse& response, BasicOCSPResponse& out)
{
  const unsigned long long status = response.responseStatus;
  const char* text = nullptr;
  switch (status) {
  case OCSP_SUCCESSFUL: {
    auto nestedError = [this](const char* t) {
      if (ctx != nullptr)
        ctx->report << errorTag() << errorTag() << t;
    };
    if (!response.responseBytesPresent) {
      nestedError("Błędny format odpowiedzi OCSP: nie zawierała ona bajtów odpowiedzi.");
      return false;
    }
    const ResponseBytes& bytes = response.responseBytes.inner;
    if (!(bytes.responseType == kOidOcspBasic)) {
      reportWarning("Odpowiedź OCSP jest innego typu niż obsługiwany typ podstawowy (basic).");
      return false;
    }
    // The decoder must use up the whole octet string. If it reads 498 octets of a 500 octet value,
    // the two left over make the response malformed.
    const long r = out.readFromOctStr(&bytes.response, 0);
    if (r <= 0 || r != bytes.response.getContentsLength()) {
      nestedError("Błędny format odpowiedzi OCSP.");
      return false;
    }
    return true;
  }
  case OCSP_MALFORMED_REQUEST: text = "Odpowiedź OCSP zawiera kod błędu: Niepoprawne żądanie OCSP."; break;
  case OCSP_INTERNAL_ERROR: text = "Odpowiedź OCSP zawiera kod błędu: Błąd wewnętrzny serwera OCSP."; break;
  case OCSP_TRY_LATER: text = "Odpowiedź OCSP zawiera kod błędu: Proszę spróbować później."; break;
  case OCSP_SIG_REQUIRED: text = "Odpowiedź OCSP zawiera kod błędu: Wymagane podpisane żądanie OCSP."; break;
  case OCSP_UNAUTHORIZED:
    text = "Odpowiedź OCSP zawiera kod błędu: Brak autoryzacji do otrzymania odpowiedzi OCSP.";
    break;
  default: text = "Odpowiedź OCSP zawiera nieznany kod błędu."; break;
  }
  // Each case that gets here has set the text, the default one included, so it is never null.
  reportError(text);
  return false;
}

// Compares all parts of the CertID: serial number, issuer name hash and issuer key hash. A serial
// number is unique only within one issuer, so it can't decide alone, but testing it first spares
// the hashing for entries about other certificates.
bool RevocationManager::checkIfMatchesCertificate(SignedCertificate& cert, SignedCertificate* certIssuerCert,
                                                  SingleResponse& single)
{
  const CertID& id = single.certID;
  if (!(id.serialNumber == cert.tbsCertificate.serialNumber))
    return false;
  int length = 0;
  LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA1;
  // The responder chooses the hash algorithm, so it is read from the response. The upper bound of
  // 64 matches the buffer in digestOf.
  if (digestOidToParameters(id.hashAlgorithm.algorithm, &length, &hash) == nullptr || length <= 0 || length > 64)
    return false;
  int known = 0;
  // Both algorithm lookups must agree on the digest length, since the comparisons below rely on
  // it.
  if (!knownHash(hash, nullptr, &known) || known != length)
    return false;
  if (!sameOctets(id.issuerNameHash, digestOf(cert.tbsCertificate.issuer, hash)))
    return false;
  ASNoctstr keyHash;
  if (!calculateIssuerKeyHashForCert(cert, certIssuerCert, hash, keyHash)) {
    reportError("Nie można ustalić skrótu z klucza wystawcy certyfikatu, co jest niezbędne do zweryfikowania "
                "odpowiedzi OCSP.");
    return false;
  }
  return keyHash.getContentsLength() == length && id.issuerKeyHash == keyHash;
}

// Picks the first entry whose CertID matches, with no look at its times;
// checkIfOcspValidForCertificate does that. The pointer handed out leads into the response's own
// list and lasts only as long as the response. Without a match `out` is left untouched.
bool RevocationManager::getOcspValidForCertificate(SignedCertificate& cert, SignedCertificate* certIssuerCert,
                                                   BasicOCSPResponse& response, SingleResponse** out)
{
  ASNsequenceList<SingleResponse>& list = response.tbsResponseData.responses;
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    SingleResponse* s = ASNsequenceList<SingleResponse>::GetNext(p);
    if (checkIfMatchesCertificate(cert, certIssuerCert, *s)) {
      if (out != nullptr)
        *out = s;
      return true;
    }
  }
  return false;
}

// Looks for the first matching entry that also passes the time tests. An entry that fails one is
// skipped with a warning, since a later entry may still fit. `retryLater` is only ever set to true
// here, so the caller must clear it beforehand.
bool RevocationManager::checkIfOcspValidForCertificate(const ASNgenTime& time, bool requireLaterEvidence,
                                                       SignedCertificate& cert, SignedCertificate* certIssuerCert,
                                                       BasicOCSPResponse& response, SingleResponse** out,
                                                       bool& retryLater, int tolerance)
{
  const X509time t = utcTimeOf(time);
  ASNsequenceList<SingleResponse>& list = response.tbsResponseData.responses;
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    SingleResponse* s = ASNsequenceList<SingleResponse>::GetNext(p);
    if (!checkIfMatchesCertificate(cert, certIssuerCert, *s))
      continue;
    const X509time thisUpdate = utcTimeOf(s->thisUpdate);
    if (cert.tbsCertificate.timeVerify(thisUpdate) != 0) {
      if (ctx != nullptr) {
        ctx->report << warningTag() << "Odpowiedź OCSP jest poza okresem ważności certyfikatu";
        ctx->report << infoTag() << "Początek okresu ważności OCSP (UTC): " << thisUpdate;
        if (s->nextUpdatePresent)
          ctx->report << infoTag() << "Koniec okresu ważności OCSP (UTC): " << utcTimeOf(s->nextUpdate.inner);
        else
          ctx->report << infoTag() << "Koniec okresu ważności OCSP (UTC): nieznany";
      }
      continue;
    }
    if (requireLaterEvidence && !(thisUpdate > t)) {
      if (ctx != nullptr) {
        ctx->report << warningTag() << "Odpowiedź OCSP jest wcześniejsza niż czas na który weryfikowany jest podpis";
        ctx->report << infoTag() << "Początek okresu ważności OCSP: " << thisUpdate << " (UTC)";
        if (s->nextUpdatePresent)
          ctx->report << infoTag() << "Koniec okresu ważności OCSP: " << utcTimeOf(s->nextUpdate.inner) << " (UTC)";
        else
          ctx->report << infoTag() << "Koniec okresu ważności OCSP: nieznany";
        ctx->report << infoTag() << "Data na który weryfikowany jest podpis: " << t << " (UTC)";
      }
      // An entry that is too early by less than `tolerance` seconds suggests that asking again
      // soon may help. With a tolerance of 300, a response 100 seconds before the verified time
      // sets the flag, one at the very same second does too, and one 300 seconds before doesn't.
      // TIME_ERROR is a marker, not a time, so it must stay out of the subtraction.
      const long long a = utcSecondsOf(t), b = utcSecondsOf(thisUpdate);
      if (a != X509time::TIME_ERROR && b != X509time::TIME_ERROR && a - b >= 0 && a - b < tolerance)
        retryLater = true;
      continue;
    }
    if (s->nextUpdatePresent && utcTimeOf(s->nextUpdate.inner) < t)
      reportWarning("Odpowiedź OCSP jest przeterminowana");
    if (out != nullptr)
      *out = s;
    return true;
  }
  return false;
}

// No response extension is interpreted here, so any critical one makes the response unusable,
// while non-critical ones are passed over. A response without extensions is accepted.
bool RevocationManager::hasValidExtensions(const ResponseData& data)
{
  if (!data.responseExtensionsPresent)
    return true;
  const ASNsequenceList<Extension>& list = data.responseExtensions.inner;
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    const Extension* e = ASNsequenceList<Extension>::GetNext(p);
    if (static_cast<int>(e->critical) != 0) {
      if (ctx != nullptr)
        ctx->report << errorTag() << ("Nieobsługiwane krytyczne rozszerzenie listy CRL: " + dotted(e->extnID));
      return false;
    }
  }
  return true;
}

// Tests whether the candidate's key signed the response. The result 0 covers both a good signature
// and a candidate that isn't the responder named, so callers must read `signedBy`; 1 means that
// verify answered 0, and 48 that the responderID has an unknown form.
int RevocationManager::checkSignature(SignedCertificate& candidate, BasicOCSPResponse& response, bool& signedBy,
                                      const SignedCertificate* issuer)
{
  signedBy = false;
  // A DSA key may leave out its parameters and inherit them from its issuer. They are filled into
  // a copy, which leaves the candidate unchanged, and the null issuer in the second call stops the
  // recursion after one level.
  if (issuer != nullptr && dsainherit::lacksParameters(candidate.tbsCertificate.subjectPublicKeyInfo) &&
      dsainherit::parametersOf(candidate.tbsCertificate.subjectPublicKeyInfo) == nullptr &&
      candidate.tbsCertificate.issuer == issuer->tbsCertificate.subject) {
    SignedCertificate inherited(candidate);
    if (!dsainherit::inheritFrom(inherited.tbsCertificate.subjectPublicKeyInfo,
                                 issuer->tbsCertificate.subjectPublicKeyInfo))
      return 0;
    return checkSignature(inherited, response, signedBy, nullptr);
  }
  // The responder is identified before the signature is verified, so a candidate with another name
  // or key costs no public key operation.
  const ResponderID& rid = response.tbsResponseData.responderID;
  switch (rid.getChosenIndex()) {
  case 0:
    if (!(rid.byName.inner == candidate.tbsCertificate.subject))
      return 0;
    break;
  // The responder is named by the SHA-1 of its public key, hence exactly 20 octets; the length
  // test also keeps memcmp within the value.
  case 1: {
    unsigned char keyId[20];
    if (!candidate.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(keyId))
      return 0;
    const ASNoctstr& byKey = rid.byKey.inner;
    if (byKey.getContentsLength() != 20 || std::memcmp(byKey.getMemory(), keyId, 20) != 0)
      return 0;
    break;
  }
  default:
    reportError("Odpowiedź OCSP ma niepoprawny format (responderID).");
    return 48;
  }
  // Responses met again within one verification (the responder paths of the
  // certificates above) verify once against the same key.
  std::vector<char> tbs, algorithm, value, key;
  int r = 0;
  // The check can be remembered only with a context and when all four inputs encode; otherwise the
  // signature is verified directly.
  if (ctx != nullptr && response.tbsResponseData.writeToVector(tbs) > 0 &&
      response.signatureAlgorithm.writeToVector(algorithm) > 0 &&
      response.signature.writeToVector(value) > 0 &&
      candidate.tbsCertificate.subjectPublicKeyInfo.writeToVector(key) > 0) {
    // The key holds everything the result depends on: signed data, algorithm, signature value and
    // public key. Each part is preceded by its length, so that "ab" with "c" can't give the same
    // key as "a" with "bc". The prefix sets these entries apart from keys without it.
    std::string memoKey("ocsp");
    for (const std::vector<char>* part : {&tbs, &algorithm, &value, &key}) {
      const std::size_t n = part->size();
      memoKey.append(reinterpret_cast<const char*>(&n), sizeof n);
      memoKey.append(part->begin(), part->end());
    }
    r = ctx->certManager.rememberedCheck(std::move(memoKey), [&] { return response.verify(candidate); });
  } else {
    r = response.verify(candidate);
  }
  if (r == 1) {
    signedBy = true;
    return 0;
  }
  return r == 0 ? 1 : 0;
}
