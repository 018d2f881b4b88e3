// The verified-path cache of a context: the certification paths of signer
// certificates that were verified, kept until a certificate of the path
// expires or the CRL behind it is no longer current. Used by the thread that
// works on the context; no lock.
#ifndef SRC_PATHCACHE_H
#define SRC_PATHCACHE_H

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "src/src/validation/certpath.h"
#include "crl.h"
#include "dname.h"
#include "issuerserial.h"
#include "x509time.h"

struct MRVctx;

class CachedCertificate {
public:
  // A deep copy of the path; `validUntil` is the earliest notAfter of its certificates.
  CachedCertificate(CertificatePath* path, long signatureType);
  CachedCertificate(const CachedCertificate&) = delete;
  CachedCertificate& operator=(const CachedCertificate&) = delete;

  SignedCertificate* certificate = nullptr;
  CertificatePath path;
  X509time validUntil;
  long signatureType = 0;
};

class CrtCache {
public:
  explicit CrtCache(MRVctx* owner = nullptr) : ctx(owner) {}
  CrtCache(const CrtCache&) = delete;
  CrtCache& operator=(const CrtCache&) = delete;
  ~CrtCache() = default;

  // These answer negatively and store nothing while option 23 is 0.
  bool addCrtToCache(CertificatePath* path, long signatureType);
  bool isCrtInCache(const IssuerAndSerialNumber* ias);
  CachedCertificate* getCachedCrt(const IssuerAndSerialNumber* ias);
  bool isCrlActual(const DistinguishedName* issuer);
  void addActualCRL(SignedCertRevList& crl);

  void clearCrts();
  void clearCrls();
  void clearAll();

  std::map<std::vector<char>, std::list<std::unique_ptr<CachedCertificate>>> cachedPaths;
  std::map<std::vector<char>, std::unique_ptr<X509time>> crlExpiry;
  MRVctx* ctx;

private:
  bool enabled() const;
};

#endif
