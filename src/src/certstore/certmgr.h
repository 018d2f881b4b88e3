// The certificate manager of a context: owns the context's certificate database
// front, keeps the in-memory stores searched besides it, builds certification
// paths up to a trust anchor and verifies them (signatures, validity,
// extensions, revocation through the revocation manager, policies).
#ifndef SRC_CERTMGR_H
#define SRC_CERTMGR_H

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "PtrList.h"
#include "asngent.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "src/src/validation/certpath.h"
#include "src/src/certstore/certstore.h"
#include "crl.h"
#include "src/src/certstore/crtdb.h"
#include "distpoint.h"
#include "dname.h"
#include "src/src/validation/ltvitems.h"
#include "signcert.h"
#include "x509ext.h"

struct MRVctx;
class InfoFile;
class BasicOCSPResponse;
class SignatureCrtRefs;
class SignatureCrlOrOcspRefs;

// Reads the value of the extension with this identifier: -1 absent, 1 read,
// 0 unreadable (the reader answered -2), -2 other reader error.
template <class T>
int findExtension(const ASNsequenceList<Extension>& extensions, const ASNobjectId& oid, T& out);

// Takes out of `crls` the latest CRL (by thisUpdate) that covers the
// certificate and hands it to the caller; the others are deleted. Null when
// none covers it.
SignedCertRevList* getLatestCrlVerifyingCrt(const SignedCertificate& cert, ASNsequenceList<SignedCertRevList>& crls);

class CertificateManager {
public:
  // Result codes of path building.
  enum {
    CM_OK = 0,
    CM_NO_MEMORY = 1,
    CM_DB_ERROR = 2,
    CM_NO_PATH = 10,
    CM_NOT_VALID = 11,
    CM_ALREADY_STORED = 13,
    CM_NOT_FOUND = 14
  };
  // Most items a built path may hold, and most authorityInfoAccess downloads
  // in one outermost path search or verification.
  static constexpr int kMaxPathItems = 20;
  static constexpr int kMaxAiaDownloads = 10;
  static constexpr int kMaxStores = 256;

  CertificateManager() = default;
  CertificateManager(const CertificateManager&) = delete;
  CertificateManager& operator=(const CertificateManager&) = delete;

  // Binds the front to the context (when the context is built).
  void init(MRVctx* ctx);
  // Binds the front to a cloned context's own database manager.
  void clone(MRVctx* ctx);

  CrtDb& crtDb() { return m_crtDb; }

  // ---- stores
  // Temporary stores emptied; the extra stores become exactly the net store.
  void clean();
  void addTmpStore(CertificateStore* store);
  // Removes the last entry holding the pointer; an absent pointer changes nothing.
  void removeTmpStore(CertificateStore* store);
  // Lists one more store searched after the database (the key manager's user
  // certificates); a store already listed, or a full list, changes nothing.
  void addExtraStore(CertificateStore* store);
  bool rebuild(long unused, int* removed, int* kept);
  // 0 stored, 13 already there, 2 database failure.
  int insert(SignedCertificate& cert);

  // ---- lookups: 0 something found (appended), 14 nothing, 2 database error
  int find(ASNsequenceList<SignedCertificate>& out, const char* email, int usage, bool tmpOnly);
  int find(ASNsequenceList<SignedCertificate>& out, const DistinguishedName& subject, DistinguishedName* issuer,
           int usage, bool tmpOnly);
  int find(ASNsequenceList<SignedCertificate>& out, const DistinguishedName& subject, const ASNoctstr& keyId,
           int usage, bool tmpOnly);
  int find(SignedCertificate& out, const DistinguishedName& issuer, const ASNinteger& serial, bool tmpOnly);
  // The subject find as handles, in the same order: certificates of a sharing
  // store come without a copy.
  int findShared(std::vector<std::shared_ptr<SignedCertificate>>& out, const DistinguishedName& subject,
                 bool tmpOnly);
  int findCaCerts(ASNsequenceList<SignedCertificate>& out);

  // ---- issuer tests
  static bool isPointedBy(const SignedCertificate* ca, const AuthorityKeyIdentifier* aki);
  // True when `crt` was issued by `ca` (candidate issuer first).
  static bool isCertVerifiedBy(const SignedCertificate& ca, const SignedCertificate& crt);
  static const SignedCertificate* findIssuerInList(const SignedCertificate& crt,
                                                   const std::vector<SignedCertificateWithDesc>& list);
  static const SignedCertificate* findIssuerInList(const SignedCertificate& crt,
                                                   const ASNsequenceList<SignedCertificate>& list);
  // 0 found (copied to `out`), 14 not found.
  int findIssuer(const SignedCertificate& crt, SignedCertificate& out);
  // 1 verified by `root`; 0 out of memory; negative: signature failure; -3
  // names or identifier do not designate `root`.
  static int isVerifiedByRootCrt(const SignedCertificate& root, const SignedCertificate& crt,
                                 AuthorityKeyIdentifier* aki);
  int isVerifiedByRootCrt(CertificatePath& path, const SignedCertificate& root, const SignedCertificate& crt,
                          AuthorityKeyIdentifier* aki);
  // The anchor shared with the path instead of copied into it.
  int isVerifiedByRootCrt(CertificatePath& path, const std::shared_ptr<SignedCertificate>& root,
                          const SignedCertificate& crt, AuthorityKeyIdentifier* aki);
  int isVerifiedByRoot(CertificatePath& path, const std::vector<SignedCertificateWithDesc>& roots,
                       const SignedCertificate& crt, AuthorityKeyIdentifier* aki);
  void addRootCertificateToPath(CertificatePath& path, const SignedCertificate& root);
  void addRootCertificateToPath(CertificatePath& path, const std::shared_ptr<SignedCertificate>& root);

  // ---- paths: 0 built, 10 no path, 1 out of memory, 2 database error, 14 not found
  int findPath(CertificatePath& path, SignedCertificate& crt, PATH_TYPE type, bool tmpOnly,
               const SignatureCrtRefs* refs, bool includeSystemCertificates);
  // The same, the path's first item sharing `crt` instead of copying it; a
  // null handle gives 10.
  int findPath(CertificatePath& path, const std::shared_ptr<SignedCertificate>& crt, PATH_TYPE type, bool tmpOnly,
               const SignatureCrtRefs* refs, bool includeSystemCertificates);
  int findPath(CertificatePath& path, const DistinguishedName& issuer, const ASNinteger& serial, PATH_TYPE type,
               bool tmpOnly, const SignatureCrtRefs* refs, bool& found);
  int findPath(CertificatePath& path, const DistinguishedName& issuer, AuthorityKeyIdentifier& aki, PATH_TYPE type,
               bool tmpOnly, bool& found);
  // The path takes ownership of `item`.
  int buildPath(CertificatePath& path, CertificateItem* item, TypedPointerList<SignedCertificate>& onBranch,
                ASNsequenceList<SignedCertificate>& rejected, PATH_TYPE type, bool tmpOnly,
                const SignatureCrtRefs* refs, bool includeSystemCertificates);
  int buildPath(CertificatePath& path, ASNsequenceList<SignedCertificate>& candidates, AuthorityKeyIdentifier* aki,
                bool fromNetwork, TypedPointerList<SignedCertificate>& onBranch,
                ASNsequenceList<SignedCertificate>& rejected, PATH_TYPE type, bool tmpOnly,
                const SignatureCrtRefs* refs, bool includeSystemCertificates);
  // The candidates are shared with the items made from them.
  int buildPath(CertificatePath& path, std::vector<std::shared_ptr<SignedCertificate>>& candidates,
                AuthorityKeyIdentifier* aki, bool fromNetwork, TypedPointerList<SignedCertificate>& onBranch,
                ASNsequenceList<SignedCertificate>& rejected, PATH_TYPE type, bool tmpOnly,
                const SignatureCrtRefs* refs, bool includeSystemCertificates);
  static void addCertificatesToPath(CertificatePath& to, CertificatePath& from);
  // A copy of `crt` whose DSA key took the domain parameters of its issuer
  // (found by name and key identifier, itself inheriting them in turn, and
  // checked by its signature on `crt`), for the verification of the
  // signature's mathematics only; null when no issuer gives them. `tried`
  // holds the issuers searched above already (at most kMaxPathItems).
  std::shared_ptr<SignedCertificate> withInheritedDsaParameters(const SignedCertificate& crt, bool tmpOnly,
                                                                std::vector<std::shared_ptr<SignedCertificate>>& tried);
  // Checks a built path on the Vorta device within its sequence `seqId`,
  // from the anchor (as a self-certified CA) down to the first certificate
  // (each against the CA key the device holds from the step before): 0, 1
  // out of memory, 9 the device failed, 44 a key longer than the device
  // takes. Another device kind, an empty path or no sequence are internal
  // errors.
  int vortaBuildPath(unsigned seqId, CertificatePath& path);

  // ---- network
  bool netGetCerts(const ASNsequenceList<AccessDescription>& aia, ASNsequenceList<SignedCertificate>& out);
  bool getCaCertificatesForCertificateFromNet(ASNsequenceList<SignedCertificate>& out, SignedCertificate& crt);
  static bool readURLFromAuthorityInformationAccess(const ASNsequenceList<AccessDescription>& aia,
                                                    std::list<std::string>& urls, const ASNobjectId& method);

  // ---- verification: 0 acceptable, 11 not, 1 out of memory, others passed on
  int verifyPath(CertificatePath& path, const ASNgenTime* timemark, const ASNgenTime* curTime, bool strictTime,
                 PATH_TYPE type, std::set<const SignedCertRevList*>* usedCrls,
                 std::set<BasicOCSPResponse*>* usedOcsp, bool offline, const SignatureCrlOrOcspRefs* refs,
                 InfoFile* netReport, ItemsToArchive* archive);
  int verifyOneCertificate(CertificateItem* item, CertificateItem* issuerItem, const ASNgenTime* timemark,
                           const ASNgenTime* curTime, bool strictTime, PATH_TYPE type,
                           std::set<const SignedCertRevList*>* usedCrls, std::set<BasicOCSPResponse*>* usedOcsp,
                           bool offline, const SignatureCrlOrOcspRefs* refs, InfoFile* netReport,
                           ASNgenTime** evidenceTimeOut, ItemsToArchive* archive);
  bool hasValidExtensions(const SignedCertificate& cert, PATH_TYPE type) const;
  int x509Verify(CertificatePath& path);
  // CM_NOT_VALID (structural, with its report entry) when a certificate of
  // the path carries one extension twice, else CM_OK.
  int refuseRepeatedExtensions(CertificatePath& path);
  int processCRLRelatedExtensions(CertificateItem* item, const ASNgenTime* timemark, const ASNgenTime* curTime,
                                  std::set<const SignedCertRevList*>* usedCrls,
                                  std::set<BasicOCSPResponse*>* usedOcsp, std::list<std::string>& cdpUrls,
                                  EXTENSION_PRESENCE& cdpPresence, ItemsToArchive* archive,
                                  const SignedCertRevList*& crlOut);
  SignedCertRevList* getFreshestCriticalCRL(SignedCertificate& cert, EXTENSION_PRESENCE freshest,
                                            EXTENSION_PRESENCE cdp, std::list<std::string>& freshestUrls,
                                            std::list<std::string>& cdpUrls);
  static bool readAndAnalyseCRLDistributionPointsInCert(SignedCertificate& cert, EXTENSION_PRESENCE& freshest,
                                                        EXTENSION_PRESENCE& cdp,
                                                        std::list<std::string>& freshestUrls,
                                                        std::list<std::string>& cdpUrls);
  static bool readAndCheckIfIsSupportedCRLDistributionPoints(const ASNsequenceList<DistributionPoint>& points,
                                                             const DistinguishedName& issuer,
                                                             std::list<std::string>* urls);
  bool queryForCrlsFromList(std::list<std::string>& urls, ASNsequenceList<SignedCertRevList>& out,
                            DistinguishedName& issuer, bool freshest);

  // The operating system's root certificates, read once per process.
  static const std::vector<SignedCertificateWithDesc>& systemCertificates();

  // Counters of the costly steps (read by tests and the report's debug lines):
  // signature checks of candidate issuers and anchors, and fills of the
  // system roots list.
  static long signatureChecks() { return s_signatureChecks.load(); }
  static long systemCertLoads() { return s_systemCertLoads.load(); }

  // A signature check remembered from the start of the last outermost path
  // search (the verification of the path found reuses it): `key` holds
  // everything the check reads (signed octets, algorithm, signature value,
  // public key). Outside a search or verification it just runs.
  int rememberedCheck(std::string key, const std::function<int()>& check);

  int verifyDepth = 0;

  static std::vector<SignedCertificateWithDesc> staticSystemCertList;
  static std::mutex systemCertsMutex;
  static bool systemCertsDownloaded;

private:
  int findInStores(CertificateStore* const* stores, int count, ASNsequenceList<SignedCertificate>& out,
                   int (*ask)(CertificateStore&, ASNsequenceList<SignedCertificate>&, const void*), const void* arg);
  bool optionSet(int id) const;
  // Level 0 debug, 1 information, 2 warning, 3 error.
  static bool logs(int level);
  void log(int level, const char* text) const;
  void log(int level, const std::string& text) const;
  // Signature check of `crt` with the key of `issuer`, counted.
  static int checkSignature(const SignedCertificate& issuer, const SignedCertificate& crt);
  // The same, remembered for the outermost search or verification: nested
  // searches for CRL and responder issuers meet the same pairs again.
  int checkSignatureOnce(const SignedCertificate& issuer, const SignedCertificate& crt);
  bool outermost() const { return verifyDepth == 0 && m_findDepth == 0; }

  CrtDb m_crtDb;
  MRVctx* m_ctx = nullptr;
  int m_tmpCount = 0;
  CertificateStore* m_tmpStores[kMaxStores] = {};
  int m_extraCount = 0;
  CertificateStore* m_extraStores[kMaxStores] = {};
  // Nesting of findPath calls, and the authorityInfoAccess downloads of the
  // outermost search or verification.
  int m_findDepth = 0;
  int m_aiaDownloads = 0;
  // Results of signature checks: the signed certificate's encoding followed
  // by the issuer's public key. Emptied by every outermost path search, and
  // when it reaches kMaxRemembered entries.
  std::map<std::string, int> m_signatureMemo;
  static constexpr std::size_t kMaxRemembered = 512;
  void remember(std::string key, int result);

  static std::atomic<long> s_signatureChecks;
  static std::atomic<long> s_systemCertLoads;
};

#endif
