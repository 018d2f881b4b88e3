// Path and certificate verification of the certificate manager: the extension
// check used while a path is built, the walk over a built path with the
// revocation status of each certificate, the CRL-pointer extensions and the
// policy processing over the whole path.
#include <memory>

#include "Logger.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/certstore/crldb.h"
#include "src/src/net/netcache.h"
#include "ocspresp.h"
#include "pathpol.h"
#include "qcstmt.h"
#include "src/api/core/mrvctx.h"
#include "src/src/validation/nameconstr.h"

namespace {

// Streamed into the report ahead of the text of a failure message. Messages that only tell of
// progress go without it.
InfoFile::Tag errorTag()
{
  InfoFile::Tag t("E");
  t.msgClass = 2;
  return t;
}

// Gives the text of an identifier for a report line. One that does not convert gives an empty
// string, so the message is still written. The text comes from the certificate and has no fixed
// length, so 2000 characters, say, are cut to 512.
std::string dotted(const ASNobjectId& oid)
{
  std::string s;
  if (!oid.convToString(s))
    return std::string();
  if (s.size() > 512)
    s.resize(512);
  return s;
}

// Restores the verification depth on every way out.
struct VerifyDepthGuard {
  // Keeps the value from before the increment: a counter of 0 reads 1 while the guard lives and 0
  // again afterwards, also when an exception leaves the scope. The counter is held by reference
  // and must outlive the guard.
  explicit VerifyDepthGuard(int& d) : depth(d), saved(d) { ++depth; }
  ~VerifyDepthGuard() { depth = saved; }
  int& depth;
  int saved;
};

// Chooses between two message texts: the ARL wording for a CA certificate, the CRL wording for
// others.
const char* kind(bool ca, const char* arl, const char* crl) { return ca ? arl : crl; }

// The policy processing with the name constraints of the path: each CA
// certificate's constraints bind the certificates below it, whose names are
// checked as they come (a self-issued certificate only when it is the last).
class NameConstrainedVerifier : public X509PathVerifier {
public:
  // The code the run ends with when a name is refused.
  static constexpr int kNameRefused = 11;

  // Checks the names of one certificate against the constraints gathered so far. The position is
  // counted from the calls, so the base class has to call this once for each certificate, in list
  // order. With certCount 3, a self-issued certificate at position 0 or 1 is skipped, but one at
  // position 2 is checked.
  int sprawdz_dane_certyfikatu(SignedCertificate& cert) override
  {
    // Counted before the early return, so that a skipped self-issued certificate still takes up a
    // position.
    const int i = m_position++;
    const bool selfIssued = cert.tbsCertificate.subject.matches(cert.tbsCertificate.issuer);
    if (selfIssued && i < certCount - 1)
      return 0;
    return m_names.allows(cert, why) ? 0 : kNameRefused;
  }
  // Adds the constraints of this certificate to those that bind the certificates after it. An
  // extension that does not read ends the run with the same code as a refused name; only the text
  // in why tells them apart.
  int obsluga_Name_Constraints(SignedCertificate& cert) override
  {
    if (m_names.take(cert))
      return 0;
    why = "nameConstraints does not read";
    return kNameRefused;
  }

  // Reason for a kNameRefused result, set by either override and read by x509Verify once the run
  // has ended.
  std::string why;

private:
  PathNameConstraints m_names;
  // Not reset anywhere, so one verifier object serves one run; x509Verify makes a new one for each
  // path.
  int m_position = 0;
};

}  // namespace

// ------------------------------------------------------------------ extensions

bool CertificateManager::hasValidExtensions(const SignedCertificate& cert, PATH_TYPE type) const
{
  // Extensions on this list pass whether critical or not, and their contents are not looked at in
  // this method. An extension missing from it needs a branch of its own below, or it is refused
  // when critical.
  const ASNobjectId* const accepted[] = {
      &OID_AUTHORITY_KEY_IDENTIFIER, &OID_SUBJECT_KEY_IDENTIFIER,   &OID_KEY_USAGE,
      &OID_PRIVATE_KEY_USAGE_PERIOD, &OID_CERTIFICATE_POLICIES,     &OID_POLICY_MAPPINGS,
      &OID_ISSUER_ALT_NAME,          &OID_SUBJECT_DIRECTORY_ATTRIBUTES, &OID_BASIC_CONSTRAINTS,
      &OID_POLICY_CONSTRAINTS,       &OID_INHIBIT_ANY_POLICY,       &OID_SUBJECT_ALT_NAME};
  const ASNsequenceList<Extension>& list = cert.tbsCertificate.extensions.inner;
  // GetNext moves p on before the body runs, so a continue anywhere below goes to the next
  // extension.
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    const Extension* e = list.GetNext(p);
    const bool critical = static_cast<int>(e->critical) != 0;
    bool known = false;
    for (const ASNobjectId* oid : accepted)
      known = known || e->extnID == *oid;
    if (known)
      continue;
    if (e->extnID == OID_QC_STATEMENTS) {
      QcStatements st;
      if (st.readFromOctStr(&e->extnValue, 0) <= 0)
        continue;
      for (__ListPosition* q = st.GetHeadPosition(); q != nullptr;) {
        const QcStatement* s = st.GetNext(q);
        const ASNobjectId& id = s->statementId;
        // These statements pass whether or not the extension is critical.
        if (id == "0.4.0.1862.1.1" || id == "0.4.0.1862.1.2" || id == "0.4.0.1862.1.3" ||
            id == "0.4.0.1862.1.4" || id == "1.2.616.1.101.3.1.1.2")
          continue;
        if (id == "1.3.6.1.5.5.7.11.2") {
          // Semantics information that does not read, or names natural persons, is accepted.
          SemanticsInformation si;
          std::vector<char> der;
          // Stays true unless every step below succeeds and the identifier read is a different
          // one. Only then does the statement go on to the criticality test.
          bool natural = true;
          if (s->statementInfoPresent && s->statementInfo.writeToVector(der) > 0 && si.readFromVector(der, 0) > 0 &&
              si.semanticsIdentifierPresent)
            natural = si.semanticsIdentifier == "0.4.0.194121.1.1";
          if (natural)
            continue;
        }
        std::string text;
        // Runs before the criticality test, so an unlisted statement whose identifier cannot be
        // turned into text refuses the certificate even when the extension is not critical.
        if (!id.convToString(text)) {
          m_ctx->report << errorTag() << "Błąd odczytu identyfikatora QcStatement! ";
          return false;
        }
        if (critical) {
          m_ctx->report << errorTag() << "Nierozpoznana wartość rozszerzenia QCStatement" << " : " << text;
          return false;
        }
      }
      continue;
    }
    if (e->extnID == OID_EXT_KEY_USAGE) {
      ASNsequenceList<ASNobjectId> purposes;
      // Decoded before the criticality is looked at, so a malformed list of purposes refuses the
      // certificate in either case. The result -2 refuses it as well, but without a report line.
      const long r = purposes.readFromOctStr(&e->extnValue, 0);
      if (r <= 0) {
        if (r != -2) {
          m_ctx->report << cert;
          m_ctx->report << errorTag() << "Błędny format rozszerzenia certyfikatu: " << dotted(e->extnID);
        }
        return false;
      }
      if (!critical)
        continue;
      // Each purpose in a critical extension has to be accepted, not just one of them. On a
      // PATH_TYPE_TSA path, a certificate with both time stamping and OCSP signing fails on the
      // second, unless the profile lists that purpose.
      for (__ListPosition* q = purposes.GetHeadPosition(); q != nullptr;) {
        const ASNobjectId* u = purposes.GetNext(q);
        bool ok = (type == PATH_TYPE_TSA && *u == OID_KP_TIME_STAMPING) ||
                  (type == PATH_TYPE_OCSP && *u == OID_KP_OCSPSigning);
        if (!ok && m_ctx->profile != nullptr)
          for (const auto& kv : m_ctx->profile->getAcceptedExtKeyUsages())
            ok = ok || kv.second == *u;
        if (!ok) {
          m_ctx->report << cert;
          m_ctx->report << errorTag() << "Nieobsługiwana wartość krytycznego rozszerzenia certyfikatu ExtendedKeyUsage: "
                        << dotted(*u);
          return false;
        }
      }
      continue;
    }
    if (e->extnID == OID_CRL_DISTRIBUTION_POINT || e->extnID == OID_FRESHEST_CRL) {
      // A non-critical pointer extension is not even decoded here. Its contents are judged later
      // by readAndAnalyseCRLDistributionPointsInCert, which treats an unusable one as absent.
      if (!critical)
        continue;
      ASNsequenceList<DistributionPoint> points;
      const long r = points.readFromOctStr(&e->extnValue, 0);
      if (r <= 0) {
        if (r != -2) {
          m_ctx->report << cert;
          m_ctx->report << errorTag() << "Błędny format rozszerzenia certyfikatu: " << dotted(e->extnID);
        }
        return false;
      }
      // Called without a URL list: only the shape of the points matters here, and the addresses
      // are collected when the revocation status is checked.
      if (!readAndCheckIfIsSupportedCRLDistributionPoints(points, cert.tbsCertificate.issuer, nullptr)) {
        m_ctx->report << cert;
        m_ctx->report << errorTag()
                      << "Wymaga sie aby punkt dystrybucji list CRL zdefiniowany był dla wszystkich powodów "
                         "unieważnień,miał zdefiniowany przynajmiej jeden URI oraz aby (jeżeli obecny) identyfikator "
                         "wyróżniajacy był zgodny z wystawcą certyfikatu.";
        return false;
      }
      continue;
    }
    if (e->extnID == OID_NAME_CONSTRAINTS) {
      PathNameConstraints::Subtrees subtrees;
      // Decoded for non-critical extensions too, so constraints that do not read refuse the
      // certificate in either case.
      if (!PathNameConstraints::decode(*e, subtrees)) {
        m_ctx->report << cert;
        m_ctx->report << errorTag() << "Błędny format rozszerzenia certyfikatu: " << dotted(e->extnID);
        return false;
      }
      // Constraints on a form no check here covers bind nothing when they
      // are not critical; critical ones cannot be honoured.
      const char* form = PathNameConstraints::uncheckedForm(subtrees);
      if (critical && form != nullptr) {
        m_ctx->report << cert;
        m_ctx->report << errorTag()
                      << std::string("Nieobsługiwana forma nazwy w krytycznym rozszerzeniu NameConstraints: ") + form;
        return false;
      }
      continue;
    }
    if (e->extnID == OID_AUTHORITY_INFO_ACCESS) {
      if (critical) {
        m_ctx->report << errorTag()
                      << "Rozszerzenie 'Authority Information Access' jest krytyczne, co jest zabronione (RFC 3280).";
        return false;
      }
      continue;
    }
    // Reached only by extensions that no branch above handles. A non-critical one is passed over
    // without a report line.
    if (critical) {
      m_ctx->report << cert;
      m_ctx->report << errorTag() << "Nieobsługiwane krytyczne rozszerzenie certyfikatu: " << dotted(e->extnID);
      return false;
    }
  }
  return true;
}

// ------------------------------------------------------------------ CRL pointers

bool CertificateManager::readAndCheckIfIsSupportedCRLDistributionPoints(
    const ASNsequenceList<DistributionPoint>& points, const DistinguishedName& issuer, std::list<std::string>* urls)
{
  // Every point has to qualify; the first one that does not ends the check, while an empty list
  // passes. Addresses of earlier points may already be in urls when false comes back, so a caller
  // must not use the list after a failure.
  for (__ListPosition* p = points.GetHeadPosition(); p != nullptr;) {
    const DistributionPoint* dp = points.GetNext(p);
    if (dp->reasonsPresent) {
      // A point that names reasons has to cover all of them: bits 1 to 8 must be set, and bit 0 is
      // not looked at. A bit string may end early, and the missing bits count as zero: with 7
      // bits, numbered 0 to 6, the check fails at bit 7.
      for (long bit = 1; bit <= 8; ++bit)
        if (dp->reasons.getBitCount() <= bit || dp->reasons[bit] == 0)
          return false;
    }
    // Only a point that gives full names is usable, since the addresses are read from fullName
    // below.
    if (!dp->distributionPointPresent || dp->distributionPoint.getChosenIndex() != 0)
      return false;
    bool uri = false;
    const ASNsequenceList<GeneralName>& names = dp->distributionPoint.fullName;
    for (__ListPosition* q = names.GetHeadPosition(); q != nullptr;) {
      const GeneralName* g = names.GetNext(q);
      // Other name forms beside a URI do no harm, but a point without at least one URI is refused
      // after the loop.
      if (g->getChosenType() != GeneralName::uniformResourceIdentifier)
        continue;
      uri = true;
      if (urls != nullptr)
        urls->push_back(g->toSimpleString());
    }
    if (!uri)
      return false;
    if (dp->cRLIssuerPresent) {
      // A named CRL issuer has to be the issuer of the certificate itself, so CRLs signed by
      // another authority are not supported. One name that is not a matching directory name
      // refuses the point, even next to one that matches.
      for (__ListPosition* q = dp->cRLIssuer.GetHeadPosition(); q != nullptr;) {
        const GeneralName* g = dp->cRLIssuer.GetNext(q);
        if (g->getChosenType() != GeneralName::directoryName || !g->directory.inner.dn.matches(issuer))
          return false;
      }
    }
  }
  return true;
}

// Reads both CRL-pointer extensions and sorts their addresses into the two lists. False comes back
// only when a critical extension cannot be used. The lists are added to, not cleared, so the
// caller passes empty ones.
bool CertificateManager::readAndAnalyseCRLDistributionPointsInCert(SignedCertificate& cert,
                                                                   EXTENSION_PRESENCE& freshest,
                                                                   EXTENSION_PRESENCE& cdp,
                                                                   std::list<std::string>& freshestUrls,
                                                                   std::list<std::string>& cdpUrls)
{
  // Ties each identifier to the caller's own output variables, so that one loop body serves both
  // extensions and writes straight into the results.
  struct One {
    const ASNobjectId& oid;
    EXTENSION_PRESENCE& presence;
    std::list<std::string>& urls;
  };
  const One both[] = {{OID_FRESHEST_CRL, freshest, freshestUrls}, {OID_CRL_DISTRIBUTION_POINT, cdp, cdpUrls}};
  for (const One& o : both) {
    o.presence = EXT_ABSENT;
    const Extension* e = cert.tbsCertificate.extensions.inner.findExtension(o.oid);
    if (e == nullptr)
      continue;
    const bool critical = static_cast<int>(e->critical) != 0;
    o.presence = critical ? EXT_CRITICAL : EXT_NONCRITICAL;
    ASNsequenceList<DistributionPoint> points;
    if (points.readFromOctStr(&e->extnValue, 0) <= 0 ||
        !readAndCheckIfIsSupportedCRLDistributionPoints(points, cert.tbsCertificate.issuer, &o.urls)) {
      if (critical)
        return false;
      // A non-critical extension that cannot be used counts as missing. Addresses it left in the
      // list are then ignored, because the callers look at the presence before they use the
      // addresses.
      o.presence = EXT_ABSENT;
    }
  }
  return true;
}

// Uses up the list: CRLs that do not fit the certificate and the older ones are deleted, and the
// list is empty afterwards. The caller owns the CRL returned, or gets nullptr when none fits.
SignedCertRevList* getLatestCrlVerifyingCrt(const SignedCertificate& cert, ASNsequenceList<SignedCertRevList>& crls)
{
  for (__ListPosition* p = crls.GetHeadPosition(); p != nullptr;) {
    // The position is kept because GetNext has already moved p on, and RemoveAt needs the place of
    // the CRL just read.
    __ListPosition* here = p;
    SignedCertRevList* c = crls.GetNext(p);
    if (!isCrlForCertificate(cert, *c)) {
      crls.RemoveAt(here);
      delete c;
    }
  }
  if (crls.GetCount() == 0)
    return nullptr;
  // Compares the two ends and deletes the older one until a single CRL is left. With thisUpdate
  // values 1, 3, 2 the head (1) goes first, then the tail (2), and 3 remains. On equal times the
  // head is deleted.
  while (crls.GetCount() > 1) {
    SignedCertRevList* first = crls.GetAt(crls.GetHeadPosition());
    SignedCertRevList* last = crls.GetAt(crls.GetTailPosition());
    if (last->tbsCertList.thisUpdate < first->tbsCertList.thisUpdate)
      delete static_cast<SignedCertRevList*>(crls.RemoveTail());
    else
      delete static_cast<SignedCertRevList*>(crls.RemoveHead());
  }
  return static_cast<SignedCertRevList*>(crls.RemoveHead());
}

// Tries HTTP and HTTPS addresses first, then LDAP ones, each group in its given order; addresses
// of other protocols are dropped. The first address that yields at least one CRL ends the search,
// and after a failure the output list is empty.
bool CertificateManager::queryForCrlsFromList(std::list<std::string>& urls, ASNsequenceList<SignedCertRevList>& out,
                                              DistinguishedName& issuer, bool freshest)
{
  out.Clean();
  std::vector<std::string> ordered;
  for (const std::string& u : urls) {
    const ProtocolType t = NetworkManager::GetProtocolTypeFromUrl(u.c_str());
    if (t == PROTOCOL_HTTP || t == PROTOCOL_HTTPS)
      ordered.push_back(u);
  }
  for (const std::string& u : urls)
    if (NetworkManager::GetProtocolTypeFromUrl(u.c_str()) == PROTOCOL_LDAP)
      ordered.push_back(u);
  for (const std::string& u : ordered) {
    if (m_ctx->netManager.queryForCRL(u.c_str(), issuer, out, freshest, &m_ctx->report, false) == 0 &&
        out.GetCount() > 0)
      return true;
    // Whatever a failed query left behind is thrown away, so the result comes from one address
    // only.
    out.Clean();
  }
  return false;
}

// Fetches only what critical extensions demand. When both are critical, both downloads have to
// succeed, and the latest CRL that fits the certificate is chosen from the two sets together. The
// caller owns the result; nullptr means the demand was not met.
SignedCertRevList* CertificateManager::getFreshestCriticalCRL(SignedCertificate& cert, EXTENSION_PRESENCE freshest,
                                                              EXTENSION_PRESENCE cdp,
                                                              std::list<std::string>& freshestUrls,
                                                              std::list<std::string>& cdpUrls)
{
  ASNsequenceList<SignedCertRevList> candidates;
  DistinguishedName& issuer = cert.tbsCertificate.issuer;
  if (freshest == EXT_CRITICAL) {
    ASNsequenceList<SignedCertRevList> tmp;
    if (!queryForCrlsFromList(freshestUrls, tmp, issuer, true) || tmp.GetCount() == 0)
      return nullptr;
    while (tmp.GetCount() > 0)
      candidates.AddHead(tmp.RemoveHead());
  }
  if (cdp == EXT_CRITICAL) {
    ASNsequenceList<SignedCertRevList> tmp;
    // Stricter than the freshest-CRL branch above: the distribution points have to yield exactly
    // one CRL.
    if (!queryForCrlsFromList(cdpUrls, tmp, issuer, false) || tmp.GetCount() != 1)
      return nullptr;
    while (tmp.GetCount() > 0)
      candidates.AddHead(tmp.RemoveHead());
  }
  return getLatestCrlVerifyingCrt(cert, candidates);
}

// With CM_OK, crlOut is the CRL a critical extension calls for, or nullptr when none is critical.
// The caller does not own it: it belongs to the revocation lists or comes from usedCrls.
// CM_NOT_VALID means a critical demand could not be met, and the item is marked accordingly.
int CertificateManager::processCRLRelatedExtensions(CertificateItem* item, const ASNgenTime* timemark,
                                                    const ASNgenTime* curTime,
                                                    std::set<const SignedCertRevList*>* usedCrls,
                                                    std::set<BasicOCSPResponse*>* usedOcsp,
                                                    std::list<std::string>& cdpUrls, EXTENSION_PRESENCE& cdpPresence,
                                                    ItemsToArchive* archive, const SignedCertRevList*& crlOut)
{
  cdpPresence = EXT_ABSENT;
  crlOut = nullptr;
  SignedCertificate& cert = item->certificate;
  const bool ca = cert.isCaCrt();
  InfoFile& report = m_ctx->report;
  RevocationManager& rev = m_ctx->revManager;
  EXTENSION_PRESENCE freshest = EXT_ABSENT;
  std::list<std::string> freshestUrls;
  // The verdict travels in the item: verifyOneCertificate turns this result into CM_OK, and
  // verifyPath then refuses the path because the status is not valid.
  const auto fail = [&] {
    item->certStatus = CRT_STATUS_UNKNOWN;
    item->revocationCheck = REV_CRL_FAILED;
    return CM_NOT_VALID;
  };
  if (!readAndAnalyseCRLDistributionPointsInCert(cert, freshest, cdpPresence, freshestUrls, cdpUrls)) {
    report << errorTag() << "Nie powiodło się odczytanie krytycznego rozszerzenia dotyczącego punktów dystrybucji list CRL";
    return fail();
  }
  if (freshest != EXT_CRITICAL && cdpPresence != EXT_CRITICAL) {
    if (freshest == EXT_NONCRITICAL) {
      report << kind(ca, "Wykryto potrzebę pobrania świeżej listy ARL (niekrytyczne)",
                     "Wykryto potrzebę pobrania świeżej listy CRL (niekrytyczne)");
      ASNsequenceList<SignedCertRevList> list;
      // Best effort: a failed download for a non-critical pointer is reported but does not change
      // the result.
      if (!queryForCrlsFromList(freshestUrls, list, cert.tbsCertificate.issuer, true)) {
        report << kind(ca, "Pobranie listy ARL nie powiodło się", "Pobranie listy CRL nie powiodło się");
      } else {
        report << kind(ca, "Pobrano świeżą liste ARL", "Pobrano świeżą liste CRL");
        if (SignedCertRevList* c = getLatestCrlVerifyingCrt(cert, list)) {
          // The new CRL joins the unverified list before verifyOneCertificate asks for the status.
          // One already held, or refused by insertNonVer with 0, still belongs to this method and
          // is deleted.
          if (rev.isInVer(c) != nullptr || rev.isInNonVer(c) != nullptr || rev.insertNonVer(c) == 0)
            delete c;
        }
      }
    }
    return CM_OK;
  }
  report << kind(ca, "Wykryto potrzebę pobrania świeżej listy ARL (krytyczne)",
                 "Wykryto potrzebę pobrania świeżej listy CRL (krytyczne)");
  const char* failText = kind(ca, "Nie powiodło się pobranie lub zweryfikowanie listy ARL niezbędnej do weryfikacji certyfikatu.",
                              "Nie powiodło się pobranie lub zweryfikowanie listy CRL niezbędnej do weryfikacji certyfikatu.");
  // Held by a smart pointer because several returns follow. It is released only when the CRL is
  // handed to the revocation manager.
  std::unique_ptr<SignedCertRevList> crl(getFreshestCriticalCRL(cert, freshest, cdpPresence, freshestUrls, cdpUrls));
  if (crl == nullptr) {
    report << failText;
    return fail();
  }
  report << kind(ca, "Pobrano świeżą liste ARL", "Pobrano świeżą liste CRL");
  if (SignedCertRevList* held = rev.isInVer(crl.get())) {
    crlOut = held;
    report << kind(ca, "Pobrana lista ARL jest już zweryfikowana", "Pobrana lista CRL jest już zweryfikowana");
    return CM_OK;
  }
  // usedCrls carries the CRLs whose verification is already under way. Taking an equal one as it
  // stands keeps the check from running in a circle, and noteAssumption records that the result
  // rests on it.
  if (usedCrls != nullptr)
    for (const SignedCertRevList* u : *usedCrls)
      if (RevocationManager::compareCRL(u, crl.get())) {
        rev.noteAssumption();
        crlOut = u;
        return CM_OK;
      }
  report << "Weryfikacja listy CRL";
  // Evidence is gathered apart and moved over only on success, so a failed verification leaves
  // nothing in the archive.
  ItemsToArchive privateItems;
  const int v = rev.verifyCrl(crl.get(), timemark, curTime, nullptr, usedCrls, usedOcsp, false,
                              archive != nullptr ? &privateItems : nullptr);
  if (v != 0) {
    report << errorTag() << "Błąd weryfikacji listy CRL";
    report << errorTag() << failText;
    return fail();
  }
  if (archive != nullptr)
    archive->additional.moveFrom(privateItems);
  SignedCertRevList* owned = crl.release();
  if (rev.insertNonVer(owned) == 0) {
    // An equal CRL is listed already: use that one.
    SignedCertRevList* held = rev.isInNonVer(owned);
    // Both lists are searched, since the verification above can itself verify CRLs and move them
    // between the lists.
    if (held == nullptr)
      held = rev.isInVer(owned);
    // Deleted only after the lookups, which compare against it. If neither list holds an equal
    // CRL, owned becomes nullptr and the check fails below.
    delete owned;
    owned = held;
  }
  if (owned == nullptr)
    return fail();
  m_ctx->addCRLToNetStore(owned);
  rev.moveToVerified(owned);
  report << "Lista CRL zweryfikowana";
  crlOut = owned;
  return CM_OK;
}

// ------------------------------------------------------------------ one certificate

int CertificateManager::verifyOneCertificate(CertificateItem* item, CertificateItem* issuerItem,
                                             const ASNgenTime* timemark, const ASNgenTime* curTime, bool strictTime,
                                             PATH_TYPE type, std::set<const SignedCertRevList*>* usedCrls,
                                             std::set<BasicOCSPResponse*>* usedOcsp, bool offline,
                                             const SignatureCrlOrOcspRefs* refs, InfoFile* netReport,
                                             ASNgenTime** evidenceTimeOut, ItemsToArchive* archive)
{
  // Finds the revocation status of one certificate from an OCSP response or CRLs, downloading if
  // needed, then verifies the CRLs the answer rests on. A return of 0 means only that the check
  // ran through; the verdict is in certStatus and revocationCheck of the item, which the caller
  // has to read.
  SignedCertificate& cert = item->certificate;
  SignedCertificate* issuer = issuerItem != nullptr ? &issuerItem->certificate : nullptr;
  RevocationManager& rev = m_ctx->revManager;
  InfoFile& report = m_ctx->report;
  const bool ca = cert.isCaCrt();
  item->certStatus = CRT_STATUS_VALID;
  item->revocationCheck = REV_OK;
  if (evidenceTimeOut != nullptr)
    *evidenceTimeOut = nullptr;

  // Read only here: a response the signature carries is not copied.
  std::shared_ptr<BasicOCSPResponse> ocsp;
  // On an OCSP path the end certificate gets no OCSP check, so checking a responder does not start
  // another OCSP check of that same responder. CA certificates on such a path still get one.
  if (ca || type != PATH_TYPE_OCSP) {
    ItemsToArchive privateItems;
    ocsp = rev.validAndVerifiedOcspResponse(cert, issuer, false, strictTime, timemark != nullptr ? timemark : curTime,
                                            usedCrls, usedOcsp, offline, refs,
                                            archive != nullptr ? &privateItems : nullptr);
    if (ocsp != nullptr && archive != nullptr)
      archive->additional.moveFrom(privateItems);
  }

  std::list<std::string> cdpUrls;
  EXTENSION_PRESENCE cdpPresence = EXT_ABSENT;
  const SignedCertRevList* required = nullptr;
  if (!offline &&
      processCRLRelatedExtensions(item, timemark, curTime, usedCrls, usedOcsp, cdpUrls, cdpPresence, archive,
                                  required) == CM_NOT_VALID)
    return CM_OK;

  // CRL the status was drawn from but which is not verified yet. Until verifyCrl accepts it below,
  // the verdict in the item is provisional.
  SignedCertRevList* pending = nullptr;
  CRLOrOCSPwithChosenSingleResponse chosen;
  // The chosen evidence (a copy of the CRL or response) is only asked for when
  // its time or the evidence itself goes back to the caller.
  CRLOrOCSPwithChosenSingleResponse* chosenOut =
      evidenceTimeOut != nullptr || archive != nullptr ? &chosen : nullptr;
  // The other CRLs of the evidence (other reasons, delta CRLs) not verified yet.
  std::vector<SignedCertRevList*> morePending;
  int r = rev.getCrtStatus(*item, timemark, curTime, strictTime, ocsp.get(), issuer, &pending, offline, chosenOut,
                           const_cast<SignedCertRevList*>(required), refs, &morePending);
  if (r != 0)
    return r;

  bool downloaded = false;
  if (!offline && item->fetchNewerCrl) {
    downloaded = true;
    bool fetched = false;
    // The certificate's own non-critical addresses come first. The general query by issuer name
    // follows only if they bring nothing new.
    if (cdpPresence == EXT_NONCRITICAL) {
      InfoFile::Level level(report, "Brak aktualnej listy CRL, pobieram z sieci");
      ASNsequenceList<SignedCertRevList> list;
      if (!queryForCrlsFromList(cdpUrls, list, cert.tbsCertificate.issuer, false)) {
        report << errorTag() << kind(ca, "Pobranie listy ARL nie powiodło się", "Pobranie listy CRL nie powiodło się");
      } else {
        report << "Lista poprawnie pobrana";
        SignedCertRevList* c = getLatestCrlVerifyingCrt(cert, list);
        // A CRL that is held already cannot change the answer, so it is dropped; fetched stays
        // false and the query by issuer is tried next.
        if (c != nullptr && (rev.isInVer(c) != nullptr || rev.isInNonVer(c) != nullptr)) {
          delete c;
          c = nullptr;
        }
        if (c != nullptr) {
          if (rev.insertNonVer(c) == 0) {
            delete c;
          } else {
            pending = c;
            fetched = true;
          }
        }
      }
    }
    if (!fetched) {
      if (m_ctx->netManager.isAvailable(SU_CRL, &cert.tbsCertificate.issuer)) {
        report << "Brak aktualnej listy CRL, pobieram z sieci";
        ASNsequenceList<SignedCertRevList> list;
        const int q = m_ctx->netManager.queryForCRL(cert.tbsCertificate.issuer, list, netReport, true, false);
        if (q == 0 && list.GetCount() > 0) {
          while (list.GetCount() > 0) {
            auto* c = static_cast<SignedCertRevList*>(list.RemoveHead());
            report << "Lista poprawnie pobrana";
            if (rev.isInVer(c) != nullptr || rev.isInNonVer(c) != nullptr || rev.insertNonVer(c) == 0) {
              delete c;
              continue;
            }
            pending = c;
            fetched = true;
          }
        } else {
          report << kind(ca, "Pobranie listy ARL nie powiodło się", "Pobranie listy CRL nie powiodło się");
          // Code 16 counts as a plain failed download and gets no separate error line.
          if (q != 0 && q != 16)
            report << errorTag() << "Błąd CommonError: " << static_cast<long>(q);
        }
      }
      // Reset because pending may still be the CRL from the first status query, and only a
      // downloaded CRL goes to the net store below.
      if (!fetched)
        downloaded = false;
    }
    if (fetched) {
      // The status is worked out again now that the lists hold new CRLs. Evidence from the first
      // query is cleared so that it does not mix with the second.
      chosen.clear();
      r = rev.getCrtStatus(*item, timemark, curTime, strictTime, ocsp.get(), issuer, nullptr, offline, chosenOut,
                           nullptr, refs, &morePending);
      if (r != 0)
        return r;
    }
  }

  if (pending != nullptr) {
    bool inProgress = false;
    if (usedCrls != nullptr)
      for (const SignedCertRevList* u : *usedCrls)
        inProgress = inProgress || RevocationManager::compareCRL(u, pending);
    // The CRL is already being verified further up the chain of calls. The verdict stands for now,
    // and the assumption is recorded.
    if (inProgress)
      rev.noteAssumption();
    if (!inProgress) {
      report << "Weryfikacja listy CRL";
      ItemsToArchive privateItems;
      const int v = rev.verifyCrl(pending, timemark, curTime, nullptr, usedCrls, usedOcsp, offline,
                                  archive != nullptr ? &privateItems : nullptr);
      if (v == 0) {
        if (archive != nullptr)
          archive->additional.moveFrom(privateItems);
        rev.moveToVerified(pending);
        report << "Lista CRL zweryfikowana";
        if (downloaded)
          m_ctx->addCRLToNetStore(pending);
      } else {
        // The verdict rested on this CRL, so revoked or suspended no longer holds once it fails.
        // REV_NO_EVIDENCE records that, and clearing chosen keeps the CRL out of the archive.
        report << errorTag() << "Błąd weryfikacji listy CRL";
        item->revocationCheck = REV_NO_EVIDENCE;
        item->evidenceKind = 0;
        if (item->certStatus == CRT_STATUS_REVOKED || item->certStatus == CRT_STATUS_SUSPENDED)
          item->certStatus = CRT_STATUS_VALID;
        chosen.clear();
      }
    }
  }

  // The other CRLs go through the same verification; the nested verifications
  // may have moved or replaced one, so each is looked up in the lists again.
  for (SignedCertRevList* c : morePending) {
    // Once one CRL has failed the evidence is incomplete, and verifying the rest could not restore
    // it.
    if (item->revocationCheck == REV_NO_EVIDENCE)
      break;
    bool verifiedNow = false;
    bool listed = false;
    // Only addresses are compared here, because c may have been deleted in the meantime. It is not
    // read through until it has been found in the unverified list.
    for (const SignedCertRevList* v : rev.getVerifiedCrls())
      verifiedNow = verifiedNow || v == c;
    for (const SignedCertRevList* n : rev.getNonVerifiedCrls())
      listed = listed || n == c;
    if (verifiedNow)
      continue;
    bool inProgress = false;
    if (listed && usedCrls != nullptr)
      for (const SignedCertRevList* u : *usedCrls)
        inProgress = inProgress || RevocationManager::compareCRL(u, c);
    if (inProgress) {
      rev.noteAssumption();
      continue;
    }
    // Starts as a failure, so a CRL found in neither list is treated like one whose verification
    // failed.
    int v = 10;
    ItemsToArchive privateItems;
    if (listed) {
      report << "Weryfikacja listy CRL";
      v = rev.verifyCrl(c, timemark, curTime, nullptr, usedCrls, usedOcsp, offline,
                        archive != nullptr ? &privateItems : nullptr);
    }
    if (v == 0) {
      if (archive != nullptr)
        archive->additional.moveFrom(privateItems);
      rev.moveToVerified(c);
      report << "Lista CRL zweryfikowana";
      continue;
    }
    report << errorTag() << "Błąd weryfikacji listy CRL";
    item->revocationCheck = REV_NO_EVIDENCE;
    item->evidenceKind = 0;
    if (item->certStatus == CRT_STATUS_REVOKED || item->certStatus == CRT_STATUS_SUSPENDED)
      item->certStatus = CRT_STATUS_VALID;
    chosen.clear();
  }

  // Evidence is handed out only if the check still has a result after all the verifications above.
  if (item->revocationCheck != REV_NOT_CHECKED && item->revocationCheck != REV_NO_EVIDENCE) {
    if (chosen.crl != nullptr) {
      if (evidenceTimeOut != nullptr) {
        *evidenceTimeOut = new ASNgenTime(chosen.crl->tbsCertList.thisUpdate);
      }
      if (archive != nullptr) {
        archive->add(chosen.crl);
        for (const std::shared_ptr<SignedCertRevList>& more : chosen.moreCrls)
          archive->add(more);
      }
    } else if (chosen.ocspResponse != nullptr) {
      // The time is a new object that passes to the caller, as in the CRL branch. For a response
      // it is the thisUpdate of the single answer chosen, not a time of the whole response.
      if (evidenceTimeOut != nullptr && chosen.singleResponse != nullptr)
        *evidenceTimeOut = new ASNgenTime(chosen.singleResponse->thisUpdate);
      if (archive != nullptr)
        archive->add(chosen.ocspResponse);
    }
  }
  return CM_OK;
}

// ------------------------------------------------------------------ whole path

int CertificateManager::verifyPath(CertificatePath& path, const ASNgenTime* timemark, const ASNgenTime* curTime,
                                   bool strictTime, PATH_TYPE type, std::set<const SignedCertRevList*>* usedCrls,
                                   std::set<BasicOCSPResponse*>* usedOcsp, bool offline,
                                   const SignatureCrlOrOcspRefs* refs, InfoFile* netReport, ItemsToArchive* archive)
{
  // Has to be read before the guard raises the depth. Verifying a CRL can lead back into this
  // method, and only the outermost run may reset counters and caches.
  const bool outer = verifyDepth == 0;
  // The signature checks remembered by the search that built the path stay:
  // the searches for CRL and responder issuers meet the same pairs again.
  if (outer && m_findDepth == 0)
    m_aiaDownloads = 0;
  VerifyDepthGuard depth(verifyDepth);
  if (outer) {
    // A lone certificate with hasTslInfo set needs no revocation or policy check; only repeated
    // extensions can still refuse it.
    if (path.GetCount() == 1 && path.hasTslInfo) {
      path.first()->certStatus = CRT_STATUS_VALID;
      path.first()->revocationCheck = REV_OK;
      return refuseRepeatedExtensions(path);
    }
    // Done by the outermost run alone: a nested run would otherwise discard responses and CRLs
    // that the run above it is still working with.
    NetworkManager::cacheMgr.clearFreshestCRLs();
    m_ctx->revManager.eraseVerifiedOCSPResponsesCache();
    // When evidence is collected, CRLs verified earlier have to be verified again, because only a
    // verification that runs now can add its items to the archive.
    if (archive != nullptr)
      m_ctx->revManager.moveAllVerifiedToNonVerified();
  }
  bool suspended = false;
  const int n = path.GetCount();
  for (int i = 0; i < n; ++i) {
    CertificateItem* item = path.at(i);
    // Index 0 is the certificate the path was built for. It is left out of the archive for the TSA
    // and CERTIFICATE types, while the other certificates, the anchor included, are added.
    if (archive != nullptr && !(i == 0 && (type == PATH_TYPE_TSA || type == PATH_TYPE_CERTIFICATE)))
      archive->add(std::make_shared<SignedCertificate>(item->certificate));
    // The last certificate is the trust anchor: it is taken as valid without a revocation check.
    // Stopping here also keeps path.at(i + 1) within the path.
    if (i == n - 1) {
      item->certStatus = CRT_STATUS_VALID;
      item->revocationCheck = REV_OK;
      break;
    }
    const int r = verifyOneCertificate(item, path.at(i + 1), timemark, curTime, strictTime, type, usedCrls,
                                       usedOcsp, offline, refs, netReport, nullptr, archive);
    if (r != 0)
      return r;
    // A suspension is only remembered, so the walk goes on and the policy processing still runs.
    // Any other status than valid ends the walk at once.
    if (item->certStatus == CRT_STATUS_SUSPENDED)
      suspended = true;
    else if (item->certStatus != CRT_STATUS_VALID)
      return CM_NOT_VALID;
  }
  if (archive != nullptr)
    archive->eliminateDuplicates();
  const int r = x509Verify(path);
  // A suspended certificate turns only a successful result into CM_NOT_VALID; another code, such
  // as CM_NO_MEMORY, is passed on unchanged.
  return r == 0 && suspended ? CM_NOT_VALID : r;
}

// Stops at the first certificate with a repeated extension, names that extension in the report and
// sets policyStatus to 2. Without one, policyStatus is left untouched.
int CertificateManager::refuseRepeatedExtensions(CertificatePath& path)
{
  // Every certificate, the anchor too: RFC 5280 (4.2) forbids a second
  // instance of an extension, and which of two differing instances holds
  // (two basicConstraints, two keyUsage) is not decided.
  for (int i = 0; i < path.GetCount(); ++i) {
    const SignedCertificate& cert = path.at(i)->certificate;
    const Extension* e = Extension::findRepeated(cert.tbsCertificate.extensions.inner);
    if (e == nullptr)
      continue;
    m_ctx->report << cert;
    m_ctx->report << errorTag() << "Weryfikacja ścieżki X.509: powtórzone rozszerzenie certyfikatu: " << dotted(e->extnID);
    path.policyStatus = 2;
    return CM_NOT_VALID;
  }
  return CM_OK;
}

// Runs the policy and name constraint processing over the path and translates its code into a
// result, a report line and policyStatus. Repeated extensions are refused first, because the
// processing could not tell which instance applies.
int CertificateManager::x509Verify(CertificatePath& path)
{
  const int repeated = refuseRepeatedExtensions(path);
  if (repeated != CM_OK)
    return repeated;
  if (path.GetCount() <= 1)
    return CM_OK;
  // The trust anchor is an input of the policy processing, not a certificate
  // of the path (its own policies and constraints do not bind the path).
  // A view of the path's own certificates: the list does not own them.
  ASNsequenceList<SignedCertificate> list;
  // Without this the list would delete the certificates on its way out, although they are members
  // of the path items.
  list.owns = false;
  // The path runs from the end certificate to the anchor, while the processing starts next to the
  // anchor. For a path of 4 certificates this adds indexes 2, 1 and 0, leaving out the anchor at
  // 3.
  for (int i = path.GetCount() - 2; i >= 0; --i)
    list.AddTail(&path.at(i)->certificate);
  CertificatePolicies policies;
  const bool noSetConfigured = m_ctx->cfgManager.getUserPolicies(policies);
  NameConstrainedVerifier verifier;
  // A configured policy set must be met explicitly; without one any policy is
  // acceptable.
  const int r = verifier.VerifyPath(&list, !noSetConfigured, false, policies);
  // In policyStatus, 1 stands for a failure of the policies themselves and 2 for the other
  // refusals. Codes passed without a text add no line of their own here.
  const auto fail = [&](const char* text, int status) {
    if (text != nullptr)
      m_ctx->report << errorTag() << text;
    path.policyStatus = status;
    return CM_NOT_VALID;
  };
  switch (r) {
  case 0: return CM_OK;
  case 1:
  case 4:
  case 8:
  case 9: return fail(nullptr, 2);
  case 2: return fail("Weryfikacja ścieżki X.509: certyfikat nie jest certyfikatem CCK", 2);
  case 3: return fail("Weryfikacja ścieżki X.509: zbyt długa ścieżka certyfikacji", 2);
  case 6: return fail("Weryfikacja ścieżki X.509: brak akceptowanych polityk", 1);
  case 10: return fail("Weryfikacja ścieżki X.509: polityki nie zgodne ze zbiorem polityk użytkownika", 1);
  case NameConstrainedVerifier::kNameRefused: {
    // Kept in a local string so that the pointer given to fail stays valid during the call.
    const std::string text = "Weryfikacja ścieżki X.509: ograniczenia nazw: " + verifier.why;
    return fail(text.c_str(), 2);
  }
  // Running out of memory says nothing about the path, so policyStatus is left as it was.
  case 13: return CM_NO_MEMORY;
  // A code not listed above, such as 5, is neither success nor a known refusal, so it raises an
  // exception instead of a verdict.
  default: throw ZirizException("Assertion 0 failed in certmgr", __LINE__);
  }
}
