// OCSP responders: the search for a valid and verified response (the
// signature's responses, the cache of verified responses, the CA's configured
// responders, the responders the certificate names), the check of one response
// and the verification of its responder and the responder's path.
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "ZirizException.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/certstore/certstore.h"
#include "distpoint.h"
#include "src/src/net/netmgr.h"
#include "src/src/validation/ocspcheck.h"
#include "ocspreq.h"
#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/sigrefs.h"

using namespace revmgr;

namespace {

constexpr int kAttempts = 3;
constexpr long kFirstWaitMs = 1000;
// Passed to the validity check for fresh downloads only; responses from the signature and from the
// cache are checked with 0.
constexpr int kDownloadTolerance = 7;

// Removes a temporary store from the certificate manager on every return.
class TmpStoreGuard {
public:
  TmpStoreGuard(CertificateManager& cm, CertificateStore* store) : m_cm(cm), m_store(store) { cm.addTmpStore(store); }
  ~TmpStoreGuard() { m_cm.removeTmpStore(m_store); }
  // A copied guard would remove the same store twice.
  TmpStoreGuard(const TmpStoreGuard&) = delete;
  TmpStoreGuard& operator=(const TmpStoreGuard&) = delete;

private:
  CertificateManager& m_cm;
  CertificateStore* m_store;
};

// Takes the octets an object's digest would hash, without hashing them.
class EncodingCollector : public LvHash {
public:
  // The string is borrowed and must outlive the collector.
  explicit EncodingCollector(std::string* out) : m_out(out) {}
  // A copy appends to the same string, so octets taken through it are not lost.
  LvHash* copyObject() const override { return new EncodingCollector(*this); }
  void step(const unsigned char* data, unsigned int length) override
  {
    m_out->append(reinterpret_cast<const char*>(data), length);
  }
  // Nothing is computed at the end: the octets gathered by step are the whole result, which is why
  // getHashOctets gives 0.
  void finish() override {}
  void process(const unsigned char* data, unsigned int length) override { step(data, length); }
  int getHashScheme() const override { return LV_HASH_SCHEME_DHF; }
  LvHashAlgo getHashAlgo() const override { return LV_HASH_DHF_ALGO_SHA256; }
  unsigned int getHashOctets() const override { return 0; }

private:
  std::string* m_out;
};

// Compares the signature, the time of production and the responder, and not the whole encoding:
// verification may add certificates to a response, and these must not make it look like another
// one.
bool sameResponse(const BasicOCSPResponse& a, const BasicOCSPResponse& b)
{
  if (&a == &b)
    return true;
  if (!(a.signature == b.signature) || !(a.tbsResponseData.producedAt == b.tbsResponseData.producedAt))
    return false;
  const ResponderID& x = a.tbsResponseData.responderID;
  const ResponderID& y = b.tbsResponseData.responderID;
  // The choice is compared first, because only the member belonging to the chosen index means
  // anything.
  if (x.getChosenIndex() != y.getChosenIndex())
    return false;
  if (x.getChosenIndex() == 0)
    return x.byName.inner == y.byName.inner;
  return x.byKey.inner == y.byKey.inner;
}

// The certificate's own CA key verifies both the certificate and the
// candidate: the candidate was issued directly by the certificate's CA.
bool issuedByCertificatesCa(CertificateManager& cm, const SignedCertificate& cert, SignedCertificate* caCert,
                            const SignedCertificate& candidate, bool embeddedOnly)
{
  // A plain comparison of names comes before the costly signature checks.
  if (!(candidate.tbsCertificate.issuer == cert.tbsCertificate.issuer))
    return false;
  // When the issuer is known its key alone decides, and no store is searched.
  if (caCert != nullptr)
    return CertificateManager::isCertVerifiedBy(*caCert, candidate);
  ASNsequenceList<SignedCertificate> cas;
  const int r = cm.find(cas, cert.tbsCertificate.issuer, nullptr, 0, embeddedOnly);
  if (r != 0)
    return false;
  for (__ListPosition* p = cas.GetHeadPosition(); p != nullptr;) {
    const SignedCertificate* ca = ASNsequenceList<SignedCertificate>::GetNext(p);
    // One key has to verify both. CAs may share a name and differ in key, so a responder signed by
    // a namesake of the certificate's CA does not pass.
    if (CertificateManager::isCertVerifiedBy(*ca, cert) && CertificateManager::isCertVerifiedBy(*ca, candidate))
      return true;
  }
  return false;
}

// The candidate is the certificate's CA itself: its name is the certificate's
// issuer and it holds the known issuer's key, or (without a known issuer) its
// key verifies the certificate.
bool isCertificatesCa(const SignedCertificate& cert, const SignedCertificate* caCert,
                      const SignedCertificate& candidate)
{
  if (!(candidate.tbsCertificate.subject == cert.tbsCertificate.issuer))
    return false;
  // Keys are compared, not whole certificates, so another certificate issued for the same CA key
  // is accepted as the CA.
  if (caCert != nullptr)
    return candidate.tbsCertificate.subjectPublicKeyInfo.subjectPublicKey ==
           caCert->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
  return CertificateManager::isCertVerifiedBy(candidate, cert);
}

bool hasNoCheck(const SignedCertificate& cert)
{
  const Extension* e = cert.tbsCertificate.extensions.inner.findExtension(kOidOcspNoCheck);
  if (e == nullptr)
    return false;
  ASNnull value;
  const long r = value.readFromOctStr(&e->extnValue, 0);
  // The value has to be a NULL that fills the extension: 05 00 gives two octets read of two. A
  // malformed extension counts as absent, which sends the responder through the full path check.
  return r > 0 && r == e->extnValue.getContentsLength();
}

}  // namespace

// Finds the certificate whose key signed the response, then checks that certificate. Each search
// step runs only while no responder is known, so the first match settles which later checks apply.
// A responder from the key manager needs no path; others need one, and it is verified unless a
// delegated responder carries the no-check extension. Returns 0 or an error code. On success the
// response is put into the cache and may have gained the certificates of the path.
int RevocationManager::verifyOcspResponse(SignedCertificate& cert, SignedCertificate* certIssuerCert,
                                          BasicOCSPResponse& response, const ASNgenTime* verificationTime,
                                          std::set<const SignedCertRevList*>* crlsInProgress,
                                          std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly,
                                          ItemsToArchive* archive)
{
  if (ctx == nullptr)
    throw ZirizException("Assertion ctx != NULL failed in ocspcache");
  if (certIssuerCert != nullptr && !(certIssuerCert->tbsCertificate.subject == cert.tbsCertificate.issuer))
    throw ZirizException("Assertion certIssuerCert is the issuer failed in ocspcache");
  CertificateManager& cm = ctx->certManager;

  // Certificates carried by the response: the last that verified the signature
  // is the candidate.
  // The store and the candidate point into the response, which outlives them.
  LCertificateStore carried;
  SignedCertificate* candidate = nullptr;
  if (response.certsPresent) {
    ASNsequenceList<SignedCertificate>& certs = response.certs.inner;
    for (__ListPosition* p = certs.GetHeadPosition(); p != nullptr;) {
      SignedCertificate* c = ASNsequenceList<SignedCertificate>::GetNext(p);
      ctx->report << InfoFile::Tag("Certyfikat dostarczony w odpowiedzi OCSP") << *c;
      // The empty owner makes this pointer delete nothing: the certificate belongs to the
      // response.
      carried.addIfNotPresent(std::shared_ptr<SignedCertificate>(std::shared_ptr<SignedCertificate>(), c));
      addCertToNetStore(ctx, *c);
      bool signedBy = false;
      const int r = checkSignature(*c, response, signedBy, certIssuerCert);
      if (r != 0)
        return r;
      if (signedBy)
        candidate = c;
    }
  }
  // Declared after `carried`, so it is destroyed first and the manager does not keep a pointer to
  // a dead store on any return.
  TmpStoreGuard guard(cm, &carried);

  SignedCertificate* responder = nullptr;
  ASNsequenceList<SignedCertificate> same, found;
  bool trustedDirectly = false;
  bool delegated = false;
  // Steps that may name the CA itself as the responder.
  if (candidate != nullptr && isCertificatesCa(cert, certIssuerCert, *candidate)) {
    // The CA signing for itself needs no OCSP signing usage, and `delegated` stays false, so a
    // no-check extension has no effect on it.
    responder = candidate;
  } else if (candidate != nullptr && candidate->tbsCertificate.issuer == cert.tbsCertificate.issuer) {
    // A responder delegated by the certificate's CA: issued by that CA directly
    // and authorised for OCSP signing.
    if (!hasExtKeyUsage(*candidate, kOidKpOcspSigning) ||
        !issuedByCertificatesCa(cm, cert, certIssuerCert, *candidate, embeddedOnly)) {
      // A candidate that names the CA as its issuer but lacks the authorisation ends the
      // verification here; the later steps are not tried. A candidate with some other issuer is
      // left to them.
      reportError("Nie znaleziono certyfikatu wystawcy odpowiedzi OCSP, bądź znaleziony certyfikat nie należy do "
                  "serwera OCSP autoryzowanego dla tego wystawcy certyfikatów.");
      return 10;
    }
    responder = candidate;
    delegated = true;
  }

  if (responder == nullptr) {
    for (const SignedCertificateWithDesc& a : ctx->keyManager.certsWithDesc) {
      if (!a.cert)
        continue;
      bool signedBy = false;
      const int r = checkSignature(*a.cert, response, signedBy);
      if (r != 0)
        return r;
      if (signedBy) {
        responder = a.cert.get();
        // Being in this list replaces the tests of issuer and key usage, and the whole path check
        // below is skipped.
        trustedDirectly = true;
        break;
      }
    }
  }

  if (responder == nullptr && certIssuerCert != nullptr) {
    bool signedBy = false;
    // The known issuer's own certificate is tried first; only if its key does not fit are others
    // with the same subject and issuer looked up.
    const int r = checkSignature(*certIssuerCert, response, signedBy);
    if (r != 0)
      return r;
    if (signedBy)
      responder = certIssuerCert;
    if (responder == nullptr) {
      const int f = cm.find(same, certIssuerCert->tbsCertificate.subject, nullptr, 0, embeddedOnly);
      // 14 does not stop the verification: the loop runs over whatever `same` holds, and the
      // search by responder ID may still follow.
      if (f != 0 && f != 14)
        return f;
      for (__ListPosition* p = same.GetHeadPosition(); p != nullptr && responder == nullptr;) {
        SignedCertificate* c = ASNsequenceList<SignedCertificate>::GetNext(p);
        // Sharing the subject is not enough; the certificate must also come from the same issuer
        // as the known one.
        if (!(c->tbsCertificate.issuer == certIssuerCert->tbsCertificate.issuer))
          continue;
        const int s = checkSignature(*c, response, signedBy, certIssuerCert);
        if (s != 0)
          return s;
        if (signedBy)
          responder = c;
      }
    }
  }

  if (responder == nullptr) {
    const ResponderID& rid = response.tbsResponseData.responderID;
    int f = 14;
    // By name, the lookup uses the name the response gives. By key there is no name in the
    // response, so the certificate's issuer name goes with the key value. An index other than 0 or
    // 1 cannot be searched and gives 48.
    if (rid.getChosenIndex() == 0)
      f = cm.find(found, rid.byName.inner, nullptr, 0, embeddedOnly);
    else if (rid.getChosenIndex() == 1)
      f = cm.find(found, cert.tbsCertificate.issuer, rid.byKey.inner, 0, embeddedOnly);
    else
      return 48;
    if (f != 0 && f != 14)
      return f;
    for (__ListPosition* p = found.GetHeadPosition(); p != nullptr && responder == nullptr;) {
      SignedCertificate* c = ASNsequenceList<SignedCertificate>::GetNext(p);
      // The CA itself, or a responder it issued directly for OCSP signing.
      const bool isCa = isCertificatesCa(cert, certIssuerCert, *c);
      // The right to answer for this CA is settled before the signature, so a key that fits is no
      // use to a certificate without that right.
      if (!isCa && (!hasExtKeyUsage(*c, kOidKpOcspSigning) ||
                    !issuedByCertificatesCa(cm, cert, certIssuerCert, *c, embeddedOnly)))
        continue;
      bool signedBy = false;
      const int s = checkSignature(*c, response, signedBy, certIssuerCert);
      if (s != 0)
        return s;
      if (signedBy) {
        responder = c;
        // Set here as well as in the candidate step, because it decides whether the no-check
        // extension is honoured.
        delegated = !isCa;
      }
    }
    if (responder == nullptr) {
      reportError("Nie znaleziono certyfikatu wystawcy odpowiedzi OCSP, bądź znaleziony certyfikat nie należy do "
                  "serwera OCSP autoryzowanego dla tego wystawcy certyfikatów.");
      return 10;
    }
  }

  const bool noCheck = delegated && hasNoCheck(*responder);
  // Compares addresses: true only when the responder is the very object inside the response, which
  // the sharing below relies on.
  const bool carriedByResponse = responder == candidate;

  if (!trustedDirectly) {
    // A responder with the subject's own name would be vouching for itself, so the response is
    // refused even though its signature fits.
    if (responder->tbsCertificate.subject == cert.tbsCertificate.subject) {
      ctx->report << InfoFile::Tag("Próba weryfikacji odpowiedzi OCSP wystawionej dla samego siebie przez podmiot")
                  << cert.tbsCertificate.subject;
      reportWarning("Zakłada się, że odpowiedź została negatywnie zweryfikowana");
      return 10;
    }
    // A responder carried by a response of the temporary list is shared with
    // the path, the response keeping it alive; any other is copied into it.
    std::shared_ptr<SignedCertificate> shared;
    if (carriedByResponse)
      for (const auto& member : tmpOcspResponses)
        if (member.get() == &response) {
          // Points at the responder but shares ownership of the response, so the path keeps the
          // whole response alive.
          shared = std::shared_ptr<SignedCertificate>(member, responder);
          break;
        }
    CertificatePath path;
    const bool useSystem = ctx->cfgManager.getIntOpt(kOptUseSystemCerts) != 0;
    int r = shared ? cm.findPath(path, shared, PATH_TYPE_OCSP, embeddedOnly, nullptr, useSystem)
                   : cm.findPath(path, *responder, PATH_TYPE_OCSP, embeddedOnly, nullptr, useSystem);
    if (r != 0)
      return r;
    // A path without items is a failure even though the search reported success.
    if (path.empty())
      return 10;
    // With no-check the path has to exist, but verifyPath is not called: only the responder's own
    // validity period is tested at the verification time.
    if (noCheck) {
      const X509time t = utcTimeOf(verificationTime);
      if (responder->tbsCertificate.timeVerify(t) != 0)
        return 11;
      // verifyPath receives the archive in the other branch; here the certificates of the path
      // have to be added by hand.
      if (archive != nullptr)
        for (const auto& it : path.items)
          archive->add(std::make_shared<SignedCertificate>(it->certificate));
    } else {
      // A copy of the caller's set, so this response is marked as in progress for the nested
      // checks only and the caller's set stays as it was. postDownloadOcspVerification looks in
      // the set to stop a cycle.
      std::set<BasicOCSPResponse*> inProgress;
      if (ocspInProgress != nullptr)
        inProgress = *ocspInProgress;
      inProgress.insert(&response);
      r = cm.verifyPath(path, nullptr, verificationTime, false, PATH_TYPE_OCSP, crlsInProgress, &inProgress,
                        embeddedOnly, nullptr, nullptr, archive);
      if (r != 0)
        return r;
    }
    // The response itself is changed: it takes on the path certificates it lacked, and its
    // encoding changes with them. The flag has to follow, or the list would be filled while marked
    // absent.
    ASNsequenceList<SignedCertificate>& certs = response.certs.inner;
    if (path.copyToIfNotExisting(certs) > 0)
      response.certsPresent = true;
  }
  insertToVerifiedOCSPResponsesCache(cert, response);
  return 0;
}

// Builds the memo key: one part each for the response, the certificate and the issuer if known,
// then the time in seconds and two marks. A part of 300 octets takes 1 + 8 + 300 = 309 octets of
// the key, one of 5000 takes 1 + 32 = 33. When the result is false the key may be half built and
// must not be used.
bool RevocationManager::verifiedResponseKey(BasicOCSPResponse& response, SignedCertificate& cert,
                                            SignedCertificate* certIssuerCert, const ASNgenTime& time,
                                            bool embeddedOnly, std::string& key)
{
  // Each encoding stands in the key by its octets, after their count: taking
  // them costs a copy where hashing them cost more than the rest of a check.
  // An encoding of more than kInline octets stands by its SHA-256 instead,
  // after another mark, so that the memo stays small; which form a part takes
  // depends on its octets alone, so equal parts always give equal keys.
  constexpr std::size_t kDigest = 32;
  constexpr std::size_t kInline = 4096;
  key.clear();
  key.reserve(4096);
  const auto part = [&](const ASNobject& o) {
    try {
      const std::size_t start = key.size();
      key += 'o';
      // Room for the count, which is known only once the octets have been appended. Without it,
      // octets could shift from one part to the next and different inputs could give equal keys.
      key.append(sizeof(std::uint64_t), '\0');
      EncodingCollector collector(&key);
      o.computeDigest(&collector);
      const std::uint64_t n = key.size() - start - 1 - sizeof(std::uint64_t);
      if (n <= kInline) {
        std::memcpy(&key[start + 1], &n, sizeof n);
        return true;
      }
      // Rolls the key back to where this part began, dropping mark, count and octets before the
      // digest form is written.
      key.resize(start);
      key += 'h';
      key.append(kDigest, '\0');
      return o.computeDigest(LV_HASH_DHF_ALGO_SHA256, reinterpret_cast<unsigned char*>(&key[start + 1]),
                             static_cast<long>(kDigest)) == 1;
    } catch (const std::exception&) {
      // An object that cannot be encoded costs only the memo: the caller then verifies without it.
      return false;
    }
  };
  if (!part(response) || !part(cert) || (certIssuerCert != nullptr && !part(*certIssuerCert)))
    return false;
  const long long seconds = utcSecondsOf(utcTimeOf(time));
  // The raw octets of the number follow the machine's byte order, so the key has a meaning only
  // inside the running process.
  key.append(reinterpret_cast<const char*>(&seconds), sizeof seconds);
  // Tells a check with a known issuer from one without, as the two search for the responder
  // differently.
  key += certIssuerCert != nullptr ? 'i' : '-';
  key += embeddedOnly ? 'e' : 'n';
  return true;
}

// Judges one response for one certificate, the cheap checks first: does it answer for this
// certificate at this time, are its extensions valid, and only then who signed it. The responder's
// path can lead back here for other responses, which is what the in-progress sets and the memo are
// for. `retryLater` is set by the first check alone and tells the download loop whether asking
// again makes sense.
bool RevocationManager::postDownloadOcspVerification(BasicOCSPResponse& response, SignedCertificate& cert,
                                                     SignedCertificate* certIssuerCert,
                                                     const ASNgenTime* verificationTime, bool requireLaterEvidence,
                                                     std::set<const SignedCertRevList*>* crlsInProgress,
                                                     std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly,
                                                     bool& retryLater, int tolerance, ItemsToArchive* archive)
{
  if (verificationTime == nullptr)
    throw ZirizException("Assertion verificationTime != NULL failed in ocspcache");
  // Cleared first, so that a value left by an earlier response is not read as the answer for this
  // one.
  retryLater = false;
  if (!checkIfOcspValidForCertificate(*verificationTime, requireLaterEvidence, cert, certIssuerCert, response,
                                      nullptr, retryLater, tolerance))
    return false;
  const ResponseData& data = response.tbsResponseData;
  if (ctx != nullptr) {
    if (data.responderID.getChosenIndex() == 0)
      ctx->report << InfoFile::Tag("Wystawca OCSP") << data.responderID.byName.inner;
    ctx->report << infoTag() << "Data utworzenia OCSP (UTC): " << data.producedAt;
  }
  report("Odpowiedź OCSP odpowiada zadanemu certyfikatowi");
  if (!hasValidExtensions(data)) {
    reportError("Odpowiedź OCSP posiada niepoprawne rozszerzenia.");
    return false;
  }
  if (ocspInProgress != nullptr)
    for (BasicOCSPResponse* r : *ocspInProgress)
      if (r != nullptr && sameResponse(*r, response)) {
        // This response is already being verified further up, and verifying it again would never
        // end. It is accepted for now, and the assumption is noted so that results resting on it
        // are not remembered.
        noteAssumption();
        return true;
      }
  // A response verified already in this verification, for the same
  // certificate and time, is not verified again (the responder path above the
  // certificate meets the responses of the certificates above it). Only
  // without archiving: the archive collects what a verification used.
  std::string memoKey;
  // The archive is tested first, so no key is built when the memo cannot be used anyway.
  const bool memoable = archive == nullptr && verifiedResponseKey(response, cert, certIssuerCert, *verificationTime,
                                                                   embeddedOnly, memoKey);
  int r = 0;
  // On a hit r stays 0 and the response is reported as verified. Only successes are stored, so a
  // failed response is verified anew each time.
  if (!memoable || verifiedResponses.count(memoKey) == 0) {
    const long assumptions = m_assumptions;
    {
      InfoFile::Level level(ctx->report, "Weryfikacja odpowiedzi OCSP");
      r = verifyOcspResponse(cert, certIssuerCert, response, verificationTime, crlsInProgress, ocspInProgress,
                             embeddedOnly, archive);
    }
    // If the count moved, the success leans on a response whose own verification has not finished
    // and may still fail, so it is good for this call only.
    if (r == 0 && memoable && m_assumptions == assumptions) {
      // A full memo is emptied as a whole, which costs only repeated work. The test comes before
      // two inserts, so the size can reach kMaxVerifiedResponses + 1.
      if (verifiedResponses.size() >= kMaxVerifiedResponses)
        verifiedResponses.clear();
      // The verification may have added the responder's path to the
      // response's certificates: both forms are remembered.
      std::string grown;
      if (verifiedResponseKey(response, cert, certIssuerCert, *verificationTime, embeddedOnly, grown))
        verifiedResponses.insert(std::move(grown));
      // This key was built before the verification, so it matches the response as it first
      // arrived, for instance when it is met again in its original form.
      verifiedResponses.insert(std::move(memoKey));
    }
  }
  if (r != 0) {
    reportError("Weryfikacja odpowiedzi OCSP nie powiodła się");
    return false;
  }
  ctx->report << InfoFile::Tag("Odpowiedź OCSP dla certyfikatu podmiotu") << cert.tbsCertificate.subject;
  ctx->report << InfoFile::Tag("Numer seryjny") << cert.tbsCertificate.serialNumber
              << " została pozytywnie zweryfikowana";
  return true;
}

// Gives the caller a copy to own and delete, because the shared result may be the object held by
// the cache or by the signature's list. Null when nothing was found.
BasicOCSPResponse* RevocationManager::getValidAndVerifiedOcspResponse(
    SignedCertificate& cert, SignedCertificate* certIssuerCert, bool ignoreBadList, bool requireLaterEvidence,
    const ASNgenTime* verificationTime, std::set<const SignedCertRevList*>* crlsInProgress,
    std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly, const SignatureCrlOrOcspRefs* revRefs,
    ItemsToArchive* archive)
{
  const std::shared_ptr<BasicOCSPResponse> r =
      validAndVerifiedOcspResponse(cert, certIssuerCert, ignoreBadList, requireLaterEvidence, verificationTime,
                                   crlsInProgress, ocspInProgress, embeddedOnly, revRefs, archive);
  return r ? new BasicOCSPResponse(*r) : nullptr;
}

// Tries the sources in turn and ends at the first response that passes. Null says only that none
// did; the reasons go to the report. The result may be shared with the signature's list or the
// cache, so changing it would change it for them too.
std::shared_ptr<BasicOCSPResponse> RevocationManager::validAndVerifiedOcspResponse(
    SignedCertificate& cert, SignedCertificate* certIssuerCert, bool ignoreBadList, bool requireLaterEvidence,
    const ASNgenTime* verificationTime, std::set<const SignedCertRevList*>* crlsInProgress,
    std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly, const SignatureCrlOrOcspRefs* revRefs,
    ItemsToArchive* archive)
{
  if (ctx == nullptr)
    throw ZirizException("Assertion ctx != NULL failed in ocspcache");
  // The time is fixed once, so every response in this search is judged at the same moment even if
  // downloads and waits take long.
  ASNgenTime t;
  if (verificationTime != nullptr)
    t = *verificationTime;
  else
    t = utcTimeOf(nullptr);
  bool retryLater = false;

  // Responses carried by the signature.
  const bool refsGiven = revRefs != nullptr && !revRefs->entries.empty();
  for (const std::shared_ptr<BasicOCSPResponse>& member : tmpOcspResponses) {
    if (!member)
      continue;
    // With references given, a response they do not name is passed over even if it would verify.
    if (refsGiven && !checkIfInReferences(member.get(), revRefs))
      continue;
    if (postDownloadOcspVerification(*member, cert, certIssuerCert, &t, requireLaterEvidence, crlsInProgress,
                                     ocspInProgress, embeddedOnly, retryLater, 0, archive)) {
      report("Znaleziono odpowiedź OCSP w podpisie archiwalnym.");
      return member;
    }
  }
  // From here on responses come from outside the signature, so this mode ends before the cache as
  // well as before the network.
  if (embeddedOnly)
    return nullptr;

  // The cached response is handed out shared: the caller only reads it.
  if (const std::shared_ptr<BasicOCSPResponse> cached = verifiedCacheEntry(cert)) {
    bool unused = false;
    // Entries are put in by verifyOcspResponse after the responder was verified, so only the fit
    // to this certificate and time is tested again. An entry that fails is passed over and the
    // search goes on.
    if (checkIfOcspValidForCertificate(t, requireLaterEvidence, cert, certIssuerCert, *cached, nullptr, unused, 0)) {
      report("Znaleziono ważną odpowiedź OCSP w cache zweryfikowanych odpowiedzi");
      return cached;
    }
  }

  if (ctx->cfgManager.getIntOpt(kOptUseOcsp) == 0)
    return nullptr;

  // One responder: up to three requests; an answer that asks for a later try
  // waits 1 s, 2 s, 4 s. Returns the response, or null with `stop` set when
  // the answer did not unwrap (nothing else is tried then).
  auto ask = [&](const std::function<int(OCSPResponse&)>& send, bool& stop) -> BasicOCSPResponse* {
    long wait = kFirstWaitMs;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      OCSPResponse answer;
      // A failed request uses up one of the attempts but does not wait or lengthen the next wait.
      if (send(answer) != 0)
        continue;
      std::unique_ptr<BasicOCSPResponse> basic(new BasicOCSPResponse());
      if (!correctBasicResponseFromOcspResponse(answer, *basic)) {
        // Both failures return null, so `stop` is what tells an answer that did not unwrap from a
        // responder that merely gave nothing usable.
        stop = true;
        return nullptr;
      }
      bool later = false;
      if (postDownloadOcspVerification(*basic, cert, certIssuerCert, &t, requireLaterEvidence, crlsInProgress,
                                       ocspInProgress, false, later, kDownloadTolerance, archive))
        return basic.release();
      // A response refused for a reason that time does not mend is not asked for again; the caller
      // moves on to the next responder.
      if (!later)
        return nullptr;
      // Without a sleeper the attempts follow each other at once.
      if (m_sleeper)
        m_sleeper(wait);
      wait *= 2;
    }
    return nullptr;
  };

  const DistinguishedName& caName = cert.tbsCertificate.issuer;
  std::unique_ptr<OCSPRequest> request;
  if (ctx->netManager.isAvailable(SU_OCSP, &caName)) {
    request.reset(new OCSPRequest());
    // For configured responders the hash comes from the configuration. If no request can be
    // prepared the search ends, and the addresses in the certificate are not tried.
    if (!prepareOCSPRequest(cert, certIssuerCert, *request, ctx->cfgManager.getHashAlgo(false, true, false)))
      return nullptr;
    bool stop = false;
    BasicOCSPResponse* got = ask(
        [&](OCSPResponse& answer) { return static_cast<int>(ctx->netManager.queryForOcsp(caName, ignoreBadList, *request, answer)); },
        stop);
    // With `stop` set `got` is null, so this returns an empty pointer and ends the search.
    if (got != nullptr || stop)
      return std::shared_ptr<BasicOCSPResponse>(got);
  }

  const Extension* aiaExt = cert.tbsCertificate.extensions.inner.findExtension(kOidAia);
  if (aiaExt == nullptr)
    return nullptr;
  ASNsequenceList<AccessDescription> aia;
  const long read = aia.readFromOctStr(&aiaExt->extnValue, 0);
  // The extension must decode and be used up exactly; with octets left over none of its addresses
  // is used.
  if (read <= 0 || read != aiaExt->extnValue.getContentsLength())
    return nullptr;
  std::list<std::string> urls;
  if (!CertificateManager::readURLFromAuthorityInformationAccess(aia, urls, ASNobjectId(kOidAdOcsp)) || urls.empty())
    return nullptr;
  // A request made for the configured responders is used again with the hash it has. Only a new
  // one takes SHA-1, which OCSP responders widely accept.
  if (!request) {
    request.reset(new OCSPRequest());
    if (!prepareOCSPRequest(cert, certIssuerCert, *request, LV_HASH_DHF_ALGO_SHA1))
      return nullptr;
  }
  DistinguishedName issuerName;
  issuerName = caName;
  for (const std::string& url : urls) {
    bool stop = false;
    // The addresses are asked in the order of the certificate, each with its own attempts and with
    // waits starting again at 1 s. Null without `stop` leads to the next one.
    BasicOCSPResponse* got = ask(
        [&](OCSPResponse& answer) {
          return static_cast<int>(
              ctx->netManager.queryForOcsp(url.c_str(), issuerName, ignoreBadList, *request, answer));
        },
        stop);
    if (got != nullptr || stop)
      return std::shared_ptr<BasicOCSPResponse>(got);
  }
  return nullptr;
}
