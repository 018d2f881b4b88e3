// One trusted list (the EU list of lists or a national list) as the rest of the
// core uses it: scheme information, pointers to other lists with the
// certificates allowed to sign them, trust service providers with their
// services, digital identities, supply points and qualifications, and per
// service type the lists of usable services that the trust decisions search.
#ifndef SRC_TSL_H
#define SRC_TSL_H

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LvHash.h"
#include "signcert.h"

struct _xmlDoc;
struct _xmlNode;
struct MRVctx;

class TSL {
public:
  // Service types searched by the trust decisions.
  static const char* const tslQSrvType_CA;
  static const char* const tslNQSrvType_CA;
  static const char* const tslQSrvType_TSA;
  static const char* const tslNQSrvType_TSA_TSS_QC;
  static const char* const tslNQSrvType_TSA_TSS_AdESQCandQES;
  static const char* const tslNQSrvType_TSA;
  static const char* const tslQSrvType_OCSP;
  static const char* const tslNQSrvType_OCSP;
  static const char* const euTerritoryCode;
  static const char* const plTerritoryCode;

  // The criteria a qualification applies to. Key-usage entries: 1 bit set, 0
  // bit clear, -1 not constrained.
  struct CriteriaList {
    std::int32_t assertion = 0;  // 0 all, 1 atLeastOne, 2 none
    std::vector<std::vector<std::int32_t>> keyUsages;
    std::vector<std::set<std::string>> policySets;
    std::set<std::string> extendedKeyUsages;
    std::set<std::string> subjectAttributes;
    std::vector<CriteriaList> nestedLists;
  };

  // Qualifier flags: 0 QSCD, 1 no QSCD, 2 not qualified, 3 QC statement,
  // 4 legal person / e-seal, 5 e-signature, 6 web-site authentication.
  static constexpr std::size_t kQualifierFlags = 7;

  struct QualificationElement {
    std::vector<std::string> qualifierUris;
    std::vector<bool> qualifierFlags = std::vector<bool>(kQualifierFlags, false);
    CriteriaList criteria;
    // Whether the certificate meets the list (nested lists included).
    static bool isCriteriaMet(const CriteriaList& list, const SignedCertificate& certificate);
  };

  class TSProvider;

  class TSPService {
  public:
    TSPService() = default;
    TSPService(const TSPService&) = delete;
    TSPService& operator=(const TSPService&) = delete;

    // ORs into `flags` (seven entries) the flags of every qualification whose
    // criteria the certificate meets; flags are never cleared.
    void getQualifiers(std::vector<bool>& flags, const SignedCertificate& certificate) const;

    std::int32_t status = 0;  // 1 granted / recognised, 2 withdrawn / deprecated
    std::string serviceType;
    std::string statusStartingTime;
    std::vector<std::string> supplyPoints;
    std::vector<QualificationElement> qualifications;
    // Keyed by the SHA-1 digest of the DER encoding. A certificate named by
    // several services of one list is read once and shared between them.
    std::map<std::string, std::shared_ptr<SignedCertificate>> certificates;
    std::string subjectName;
    TSProvider* provider = nullptr;
  };

  class TSProvider {
  public:
    TSProvider() = default;
    TSProvider(const TSProvider&) = delete;
    TSProvider& operator=(const TSProvider&) = delete;

    std::map<std::string, std::string> names;
    // A list, so that the service pointers of the type lists stay valid.
    std::list<TSPService> services;
  };

  struct OtherTlsPointer {
    std::string location;
    std::vector<std::shared_ptr<SignedCertificate>> certificates;
  };

  TSL() = default;
  TSL(const TSL&) = delete;
  // Reads the other list's stored file into this freshly built list and takes
  // its load time and file name; the signer is not taken over.
  TSL& operator=(const TSL& other);

  // Parses a whole list; MrvApiException 170 on any format fault.
  void read(const std::vector<char>& bytes);

  // The whole file: 56 when it cannot be opened, 59 when empty or short.
  static void readDataFromFile(const std::string& path, std::vector<char>& out);
  // Reads the list and checks its one signature with `ctx` (signature value
  // only); sets loadTime, signerCertificate and fileName.
  void readAndVerify(MRVctx* ctx, const std::vector<char>& bytes);
  void readAndVerify(MRVctx* ctx, const std::string& path);
  // Checks the one enveloped signature over the whole document: the signer.
  static std::unique_ptr<SignedCertificate> verifySignature(MRVctx* ctx, const std::vector<char>& bytes);
  // The signer's certificate is among the certificates the EU list names for
  // this list's territory.
  bool isVerifiedByCertificateFromEUTSL(const TSL& eu) const;

  // The parts of read(); each throws MrvApiException 170.
  void readSchemeInformation(_xmlNode* node);
  void readPointersToOtherTSL(_xmlNode* node);
  void readOtherTSLPointer(_xmlNode* node);
  void readServiceDigitalIdentities(_xmlNode* node, std::vector<std::shared_ptr<SignedCertificate>>& out);
  void readDigitalIdentity(_xmlNode* node, std::vector<std::shared_ptr<SignedCertificate>>& out);
  bool readAdditionalInformation(std::string& territory, _xmlNode* node);
  void readTrustServiceProviderList(_xmlNode* node);
  void readTrustServiceProvider(_xmlNode* node, TSProvider& provider);
  void readServiceInformation(_xmlNode* node, TSPService& service);
  void readServiceInformationExtensions(_xmlNode* node, TSPService& service);
  void readExtension(_xmlNode* node, TSPService& service);
  static void readCertificateFromDigitalId(_xmlNode* node, SignedCertificate& certificate);
  // The certificate of an X509Certificate element with its SHA-1 digest; the
  // same DER met again during read() gets the certificate read the first time.
  struct ListedCertificate {
    std::shared_ptr<SignedCertificate> certificate;
    std::string digest;
  };
  ListedCertificate listedCertificate(_xmlNode* node);
  static bool readSubjectNameFromDigitalId(_xmlNode* node, std::string& out);
  static std::string getServiceStartingTime(_xmlNode* node);

  // Qualifications.
  void readQualifications(_xmlNode* node, TSPService& service);
  void readQualificationElement(_xmlNode* node, QualificationElement& element);
  void readQualifiers(_xmlNode* node, QualificationElement& element);
  void readCriteriaList(_xmlNode* node, CriteriaList& list);
  void readKeyUsage(_xmlNode* node, std::vector<std::int32_t>& pattern);
  void readOidSet(_xmlNode* node, const char* name, std::set<std::string>& set);
  void readOtherCriteria(_xmlNode* node, CriteriaList& list);

  std::string tslType;
  std::string listIssueDateTime;
  std::string nextUpdate;
  std::string schemeTerritory;
  std::list<TSProvider> providers;
  std::map<std::string, std::unique_ptr<OtherTlsPointer>> otherTslPointers;
  std::vector<TSPService*> caQcServices;
  std::vector<TSPService*> caPkcServices;
  std::vector<TSPService*> qualifiedTsaServices;
  std::vector<TSPService*> tsaServices;
  std::vector<TSPService*> ocspQcServices;
  std::vector<TSPService*> ocspServices;
  std::time_t loadTime = 0;
  std::string fileName;
  std::unique_ptr<SignedCertificate> signerCertificate;

private:
  // Reads a parsed list (the tree read() parses, or the one the verification
  // of readAndVerify() uses, so the list is parsed once).
  void readDocument(_xmlDoc* doc);

  // The certificates read so far by the running read(), by element text and
  // by DER encoding; null outside read().
  std::map<std::string, ListedCertificate>* m_readCertificates = nullptr;
};

// A list of `bytes` octets is read at all: not empty and within the limit.
bool tslWithinReadLimit(std::size_t bytes);

// The SHA-1 digest of a certificate's DER encoding, as 20 bytes.
std::string tslCertificateDigest(const SignedCertificate& certificate, LvHashAlgo algo = LV_HASH_DHF_ALGO_SHA1);

// A territory code that may become a store key or a file name: "EU" or two
// capital letters.
bool isValidTslTerritory(const std::string& code);

#endif
