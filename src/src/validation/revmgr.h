// The revocation manager of a context: the CRLs the context has met (verified
// and not yet verified), the CRLs and OCSP responses carried by the signature
// under verification, the verified OCSP responses, CRL verification, the OCSP
// request and response checks, the choice of a responder and the status of a
// certificate from CRL and OCSP evidence.
#ifndef SRC_REVMGR_H
#define SRC_REVMGR_H

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LvHash.h"
#include "asngent.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "src/src/validation/certitem.h"
#include "src/src/validation/certpath.h"
#include "crl.h"
#include "distpoint.h"
#include "dname.h"
#include "x509ext.h"
#include "x509time.h"

class BasicOCSPResponse;
class CertificatePath;
class InfoFile;
class ItemsToArchive;
class OCSPRequest;
class OCSPResponse;
class ResponseData;
class SignatureCrlOrOcspRefs;
class SingleResponse;
class SignedCertificate;
struct MRVctx;

// The candidate CRLs of one issuer and the choice among them.
class CrlContener {
public:
  // Newest suitable CRL of the verified list (not owned), or null.
  SignedCertRevList* verifiedCrl = nullptr;
  // Newest suitable CRL of the non-verified list (not owned), or null.
  SignedCertRevList* nonVerifiedCrl = nullptr;
  // The CRL read from the database, or null (owned by whoever filled it).
  SignedCertRevList* dbCrl = nullptr;
  SignedCertRevList* latest = nullptr;
  bool latestIsVerified = false;

  // The newest of the three; a tie keeps the earlier one (verified first).
  void chooseLatest();
  bool isCrlVerified();
  SignedCertRevList* getLastCrl();
};

// The evidence one status check used, for the caller to archive.
struct CRLOrOCSPwithChosenSingleResponse {
  std::shared_ptr<SignedCertRevList> crl;
  std::shared_ptr<BasicOCSPResponse> ocspResponse;
  // Inside the response the caller passed in; not owned.
  SingleResponse* singleResponse = nullptr;
  // The other CRLs the status rests on with `crl`: the CRLs of the other
  // reasons and the delta CRLs applied.
  std::vector<std::shared_ptr<SignedCertRevList>> moreCrls;

  void clear();
};

class RevocationManager {
public:
  RevocationManager();
  virtual ~RevocationManager();
  RevocationManager(const RevocationManager&) = delete;
  // Deep copies of both CRL lists and of the verified OCSP responses.
  RevocationManager& operator=(const RevocationManager& other);

  // Binds the manager to its context (done when the context builds its managers).
  void init(MRVctx* context) { ctx = context; }
  // Deletes the CRLs of both lists and empties the temporary lists.
  void clean();

  // ---- temporary lists (the values carried by one signature)
  void insertToTmp(std::shared_ptr<SignedCertRevList> crl);
  void insertToTmp(std::shared_ptr<BasicOCSPResponse> response);
  void emptyTmp();
  bool isInTmp(const SignedCertRevList* crl) const;

  // ---- CRL lists
  // Takes ownership and returns 1 unless a CRL with the same signature value is
  // listed already (0: the caller keeps it).
  int insertNonVer(SignedCertRevList* crl);
  SignedCertRevList* isInVer(SignedCertRevList* crl);
  SignedCertRevList* isInNonVer(SignedCertRevList* crl);
  void moveToVerified(const SignedCertRevList* crl);
  void moveAllVerifiedToNonVerified();
  static bool compareCRL(const SignedCertRevList* a, const SignedCertRevList* b);
  // Stores the CRL in the database; the lists are not touched.
  int insert(SignedCertRevList& crl);
  // There is no delta-CRL list: both throw ZirizException.
  void insertToDelta(SignedCertRevList& crl);
  SignedCertRevList* findOnDelta(SignedCertRevList& crl, DistinguishedName& issuer);

  const std::list<SignedCertRevList*>& getVerifiedCrls() const { return verifiedCrls; }
  const std::list<SignedCertRevList*>& getNonVerifiedCrls() const { return nonVerifiedCrls; }

  // ---- CRL verification
  // 0 accepted (the CRL moves to the verified list when it is there), 4 bad
  // format or refused extension, 7 bad signature, 10 no signer, 1 out of memory,
  // or a result of path building and verification.
  int verifyCrl(const SignedCertRevList* crl, const ASNgenTime* timemark, const ASNgenTime* currentTime,
                bool* expired, std::set<const SignedCertRevList*>* crlsInProgress,
                std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly, ItemsToArchive* archive);
  int verifyCrlInt(const SignedCertRevList* crl, const ASNgenTime* timemark, const ASNgenTime* currentTime,
                   bool* expired, std::set<const SignedCertRevList*>* crlsInProgress,
                   std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly, ItemsToArchive* archive);
  bool hasValidExtensions(const SignedCertRevList& crl);
  bool hasValidCRLentryExtensions(const ASNsequenceList<Extension>& extensions);
  // 1 verified by the anchor, 0 not this anchor, -1 the anchor's signature check
  // failed (also for a signature value that cannot be read).
  static int isCrlVerifiedByRootCrt(const SignedCertRevList& crl, const AuthorityKeyIdentifier* aki,
                                    SignedCertificate& anchor, InfoFile* report);
  static int isCrlVerifiedByRoot(const SignedCertRevList& crl, const AuthorityKeyIdentifier* aki,
                                 const std::vector<SignedCertificateWithDesc>& anchors, InfoFile* report);
  static bool checkIfInReferences(const SignedCertRevList* crl, const SignatureCrlOrOcspRefs* refs);
  static bool checkIfInReferences(const BasicOCSPResponse* response, const SignatureCrlOrOcspRefs* refs);
  // The newest verified CRL of the issuer in DER, in a buffer the caller frees
  // with delete[]: 0, 2 database error, 16 none, 4 encoding failure, or the
  // verification's result.
  int getVerifiedCrl(const DistinguishedName& issuer, bool forCa, char** out, int* outLen);

  // ---- OCSP requests and checks
  bool prepareOCSPRequest(SignedCertificate& cert, SignedCertificate* certIssuerCert, OCSPRequest& request,
                          LvHashAlgo hash);
  bool calculateIssuerKeyHashForCert(SignedCertificate& cert, SignedCertificate* certIssuerCert, LvHashAlgo hash,
                                     ASNoctstr& out);
  bool correctBasicResponseFromOcspResponse(OCSPResponse& response, BasicOCSPResponse& out);
  bool checkIfMatchesCertificate(SignedCertificate& cert, SignedCertificate* certIssuerCert, SingleResponse& single);
  bool getOcspValidForCertificate(SignedCertificate& cert, SignedCertificate* certIssuerCert,
                                  BasicOCSPResponse& response, SingleResponse** out);
  bool checkIfOcspValidForCertificate(const ASNgenTime& time, bool requireLaterEvidence, SignedCertificate& cert,
                                      SignedCertificate* certIssuerCert, BasicOCSPResponse& response,
                                      SingleResponse** out, bool& retryLater, int tolerance);
  bool hasValidExtensions(const ResponseData& data);
  // 0 (signedBy tells whether the candidate signed), 1 the candidate named by
  // the ResponderID does not verify the signature, 48 bad ResponderID.
  // `issuer`, when given, is the CA that may have issued `candidate`: a DSA
  // key of the candidate without parameters takes that CA's.
  int checkSignature(SignedCertificate& candidate, BasicOCSPResponse& response, bool& signedBy,
                     const SignedCertificate* issuer = nullptr);

  // ---- OCSP responders, retrieval and the verified-response cache
  // A new response owned by the caller, or null.
  BasicOCSPResponse* getValidAndVerifiedOcspResponse(SignedCertificate& cert, SignedCertificate* certIssuerCert,
                                                     bool ignoreBadList, bool requireLaterEvidence,
                                                     const ASNgenTime* verificationTime,
                                                     std::set<const SignedCertRevList*>* crlsInProgress,
                                                     std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly,
                                                     const SignatureCrlOrOcspRefs* revRefs, ItemsToArchive* archive);
  // The same, shared: a response the signature carries is handed out itself
  // (the caller only reads it), any other is new.
  std::shared_ptr<BasicOCSPResponse> validAndVerifiedOcspResponse(
      SignedCertificate& cert, SignedCertificate* certIssuerCert, bool ignoreBadList, bool requireLaterEvidence,
      const ASNgenTime* verificationTime, std::set<const SignedCertRevList*>* crlsInProgress,
      std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly, const SignatureCrlOrOcspRefs* revRefs,
      ItemsToArchive* archive);
  bool postDownloadOcspVerification(BasicOCSPResponse& response, SignedCertificate& cert,
                                    SignedCertificate* certIssuerCert, const ASNgenTime* verificationTime,
                                    bool requireLaterEvidence, std::set<const SignedCertRevList*>* crlsInProgress,
                                    std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly, bool& retryLater,
                                    int tolerance, ItemsToArchive* archive);
  int verifyOcspResponse(SignedCertificate& cert, SignedCertificate* certIssuerCert, BasicOCSPResponse& response,
                         const ASNgenTime* verificationTime, std::set<const SignedCertRevList*>* crlsInProgress,
                         std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly, ItemsToArchive* archive);
  void insertToVerifiedOCSPResponsesCache(SignedCertificate& cert, BasicOCSPResponse& response);
  bool checkIfInVerifiedOCSPResponsesCache(SignedCertificate& cert, BasicOCSPResponse** out);
  void eraseVerifiedOCSPResponsesCache();

  // The waits between answers that ask to retry later (milliseconds); the
  // default sleeps the calling thread.
  void setSleeper(std::function<void(long)> sleeper);

  // ---- certificate status
  // Fills the item's status fields; 0, or the CRL database's failure result
  // other than 2. The CRL evidence is one complete CRL, or several when each
  // answers for some reasons only (together they must cover every reason),
  // each with the newest delta CRL that builds on it. A delta CRL alone is no
  // evidence. `unverifiedCrlUsed` receives the first CRL when it is not
  // verified yet, `moreUnverifiedCrlsUsed` the other ones not verified yet.
  int getCrtStatus(CertificateItem& item, const ASNgenTime* timemark = nullptr, const ASNgenTime* currentTime = nullptr,
                   bool requireLaterEvidence = false, BasicOCSPResponse* ocspResponse = nullptr,
                   SignedCertificate* certIssuerCert = nullptr, SignedCertRevList** unverifiedCrlUsed = nullptr,
                   bool embeddedOnly = false, CRLOrOCSPwithChosenSingleResponse* chosenEvidence = nullptr,
                   SignedCertRevList* givenCrl = nullptr, const SignatureCrlOrOcspRefs* revRefs = nullptr,
                   std::vector<SignedCertRevList*>* moreUnverifiedCrlsUsed = nullptr);

  // Runs at the start of every status check. When it returns true the check
  // ends there with `result` and the item as the hook left it; false lets the
  // check go on. Lets a caller count, pace or answer the checks (an empty
  // function runs nothing).
  using StatusHook = std::function<bool(CertificateItem& item, int& result)>;
  void setStatusHook(StatusHook hook);

  // Counts a decision taken on the assumption that a CRL or OCSP response
  // whose verification is under way higher up the call chain succeeds. A
  // verification that took no such decision stands on its own.
  void noteAssumption() { ++m_assumptions; }

  MRVctx* ctx = nullptr;

private:
  void report(const char* text);
  void reportError(const char* text);
  void reportWarning(const char* text);

  std::list<SignedCertRevList*> verifiedCrls;
  std::list<SignedCertRevList*> nonVerifiedCrls;
  // Verified responses by the certificate's encoding; an entry taken from the
  // temporary list is shared with it.
  std::map<std::vector<char>, std::shared_ptr<BasicOCSPResponse>> verifiedOcspCache;
  std::shared_ptr<BasicOCSPResponse> verifiedCacheEntry(SignedCertificate& cert) const;
  // OCSP responses verified for a certificate since the verified-response
  // cache was last emptied, by everything the verification reads (the whole
  // response, the certificate and its issuer, the time, the offline switch);
  // only verifications that stood on their own.
  std::set<std::string> verifiedResponses;
  static constexpr std::size_t kMaxVerifiedResponses = 256;
  long m_assumptions = 0;
  // The key of `verifiedResponses`; false when a part does not encode.
  static bool verifiedResponseKey(BasicOCSPResponse& response, SignedCertificate& cert,
                                  SignedCertificate* certIssuerCert, const ASNgenTime& time, bool embeddedOnly,
                                  std::string& key);
  std::list<std::shared_ptr<SignedCertRevList>> tmpCrls;
  std::list<std::shared_ptr<BasicOCSPResponse>> tmpOcspResponses;
  std::function<void(long)> m_sleeper;
  StatusHook m_statusHook;
};

// Whether the CRL may stand as evidence for the certificate: the issuers'
// names are equal, its issuingDistributionPoint admits the kind of
// certificate, and when it names a distribution point, one of the
// certificate's cRLDistributionPoints carries one of those names (a relative
// name taken under the CRL issuer's name). A CRL whose extension does not
// read answers for nothing.
bool isCrlForCertificate(const SignedCertificate& cert, const SignedCertRevList& crl);
// ReasonFlags as a mask, bit n for ReasonFlags bit n; every reason from
// keyCompromise to aACompromise (the reasons a status must cover).
constexpr unsigned kAllCrlReasons = 0x1FE;
// The reasons the CRL answers for the certificate (0: it does not answer for
// it). Per distribution point of the certificate (or the issuer's default
// point when it has none): the point's CRL issuer is the certificate's issuer,
// or the point's cRLIssuer when the CRL is indirect; the point names match the
// CRL's issuingDistributionPoint names when it has any; the point's reasons
// are cut to the CRL's onlySomeReasons.
unsigned crlReasonsForCertificate(const SignedCertificate& cert, const SignedCertRevList& crl);
// The same question for many CRLs: the certificate's points decoded once. The
// certificate must outlive the object.
class CrlPointsOf {
public:
  explicit CrlPointsOf(const SignedCertificate& cert);
  unsigned reasonsOf(const SignedCertRevList& crl) const;
  bool answers(const SignedCertRevList& crl) const { return reasonsOf(crl) != 0; }
  // The CRL issuers other than the certificate's issuer that its points name.
  std::vector<DistinguishedName> otherCrlIssuers() const;

private:
  const SignedCertificate& m_cert;
  bool m_isCa;
  ASNsequenceList<DistributionPoint> m_points;
};
// The CRL's issuingDistributionPoint reads and asserts indirectCRL.
bool isIndirectCrl(const SignedCertRevList& crl);
// The certificate's validity period holds `t` (timeVerify gives 0).
bool isInCrtValidityTime(X509time& t, SignedCertificate& c);
// Whether one crlExtension is acceptable; writes the refusal to the context's report.
bool isCrlExtensionAccepted(MRVctx* ctx, const Extension* ext);

#endif
