#pragma once
// The process-wide network cache: CRLs downloaded from distribution points, the
// answers of certificate searches and the servers that could not be reached, so
// that the same question does not go to the network twice within a few minutes.
// Every entry expires `timeout` seconds after it was made; expired entries are
// removed by whichever operation walks over them. Each list has its own recursive
// mutex; only cleanCache() holds more than one, in the order bad connections,
// CRLs, certificate queries, and any other code that needs several must take them
// in that order.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "PtrList.h"
#include "asnbase.h"
#include "asnseql.h"
#include "commonerror.h"
#include "crl.h"
#include "dname.h"
#include "libut/zudavaruvo/Abs_Sync.h"
#include "signcert.h"

class CacheManager {
public:
  // A server that could not be reached.
  struct Connection {
    std::string host; // the server descriptor's address: a host name or a whole URL
    std::int32_t port = 0;
    time_t added = 0;
  };

  // A downloaded CRL; `freshest` marks one fetched from a freshest-CRL (delta)
  // distribution point.
  struct CrlCacheItem {
    SignedCertRevList crl;
    time_t added = 0;
    bool freshest = false;
  };

  // Kinds of certificate search, naming the class of the query object.
  enum QueryType : int {
    QUERY_BY_SUBJECT = 0, // DistinguishedName
    QUERY_BY_TEXT = 1,    // ASNoctstr
    QUERY_BY_CERT_ID = 2, // ASNCertificateID
  };

  // The answer to one certificate search.
  struct CrtQuery {
    std::int32_t type = 0;
    DistinguishedName dn; // the CA whose servers were asked
    std::unique_ptr<ASNobject> queryObject;
    ASNsequenceList<SignedCertificate> certificates;
    CommonError error = CE_OK;
    time_t added = 0;
  };

  // The clock the cache reads once at the start of each operation.
  using TimeSource = time_t (*)();

  CacheManager();
  ~CacheManager();
  CacheManager(const CacheManager&) = delete;
  CacheManager& operator=(const CacheManager&) = delete;

  // Records that a server could not be reached. A live entry for the same host
  // text and port is kept as it is, so the lifetime runs from the first failure.
  void addToBadConnectionList(const char* host, int port);
  // True while a live entry for exactly this host text (case-sensitive) and port exists.
  bool isInBadConnectionList(const char* host, int port);

  // On a hit appends a copy of the newest live CRL of `issuer` to `out` (which is
  // not emptied) and returns true: a delta CRL when `onlyFreshest` is set, a full
  // CRL otherwise.
  bool getCrlFromCache(const DistinguishedName& issuer, ASNsequenceList<SignedCertRevList>& out,
                       bool onlyFreshest);
  // Caches a copy of a downloaded CRL unless a live item of the same kind, issuer
  // and signature value is already there.
  void addToCrlCache(SignedCertRevList& crl, bool freshest);
  // Removes every delta CRL.
  void clearFreshestCRLs();

  // On a hit replaces the contents of `out` with copies of the cached
  // certificates, stores the cached code in `*error` and returns true. Always
  // false while maxLen is 0 or less. `type` must be a QueryType and `queryObject`
  // of the class it names; `error` may be null. Throws std::bad_alloc, leaving
  // `out` empty, when a copy cannot be appended.
  bool getCrtQueryFromCache(int type, const DistinguishedName& dn, const ASNobject* queryObject,
                            ASNsequenceList<SignedCertificate>& out, CommonError* error);
  // Caches the answer to a search; nothing while maxLen is 0 or less. A full list
  // first loses its oldest entry.
  void addCrtQueryToCache(int type, const DistinguishedName& dn, const ASNobject* queryObject,
                          ASNsequenceList<SignedCertificate>& certificates, CommonError error);

  // Deletes every entry of the three lists.
  void cleanCache();

  // Replaces the clock (null: time(nullptr)); operations that already started
  // keep the time they read.
  void setTimeSource(TimeSource source);

private:
  time_t now() const;

  TypedPointerList<Connection> badConnections;
  TypedPointerList<CrlCacheItem> crlCache;
  TypedPointerList<CrtQuery> crtQueries;
  ZUDAVARUVO::Abs_Mutex badConnectionsMutex;
  ZUDAVARUVO::Abs_Mutex crlCacheMutex;
  ZUDAVARUVO::Abs_Mutex crtQueriesMutex;

public:
  // Lifetime of every entry in seconds; an entry made exactly `timeout` seconds
  // ago still counts. Read and written directly by the interface's accessors.
  std::atomic<std::int32_t> timeout;
  // Maximum number of certificate queries; 0 or less switches that cache off.
  std::atomic<std::int32_t> maxLen;

private:
  std::atomic<TimeSource> timeSource;
};
