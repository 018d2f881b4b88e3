#include "src/src/net/netcache.h"

#include <new>

#include "ZirizException.h"
#include "asnocstr.h"
#include "src/src/net/dcproto.h"

namespace {

// Holds a list mutex for a scope. An unlock that fails leaves the mutex in a
// state nothing can recover from; the destructor being noexcept ends the process.
class ListLock {
public:
  explicit ListLock(ZUDAVARUVO::Abs_Mutex& m) : mutex(m) { mutex.lock(); }
  ~ListLock() { mutex.unlock(); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

private:
  ZUDAVARUVO::Abs_Mutex& mutex;
};

// An entry made exactly `lifetime` seconds ago still counts.
bool isExpired(time_t added, long long lifetime, time_t now)
{
  return static_cast<long long>(added) + lifetime < static_cast<long long>(now);
}

// Walks `list` from the newest entry, deleting every expired entry met, until
// `match` accepts a live one; returns that entry or null.
template <class T, class Match>
T* findLive(TypedPointerList<T>& list, long long lifetime, time_t now, Match match)
{
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    __ListPosition* at = p;
    T* entry = TypedPointerList<T>::GetNext(p);
    if (isExpired(entry->added, lifetime, now)) {
      list.RemoveAt(at);
      delete entry;
      continue;
    }
    if (match(*entry))
      return entry;
  }
  return nullptr;
}

// Adds an owned element at the head; the element is deleted when the list
// cannot take it.
template <class T>
void addHeadOwned(TypedPointerList<T>& list, std::unique_ptr<T> element)
{
  list.AddHead(element.get());
  element.release();
}

// Appends a copy of `src` to `out`; the copy is deleted when the list cannot
// take it (std::bad_alloc).
template <class T>
void appendCopy(ASNsequenceList<T>& out, const T& src)
{
  std::unique_ptr<T> copy(new T());
  *copy = src;
  out.AddTail(copy.get());
  copy.release();
}

bool isQueryType(int type)
{
  return type == CacheManager::QUERY_BY_SUBJECT || type == CacheManager::QUERY_BY_TEXT ||
         type == CacheManager::QUERY_BY_CERT_ID;
}

// Whether `b` is a question equal to the cached `a`, both of the class `type`
// names; an object of another class never matches.
bool sameQueryObject(int type, const ASNobject& a, const ASNobject& b)
{
  switch (type) {
  case CacheManager::QUERY_BY_SUBJECT: {
    const auto* x = dynamic_cast<const DistinguishedName*>(&a);
    const auto* y = dynamic_cast<const DistinguishedName*>(&b);
    return x != nullptr && y != nullptr && *x == *y;
  }
  case CacheManager::QUERY_BY_TEXT: {
    const auto* x = dynamic_cast<const ASNoctstr*>(&a);
    const auto* y = dynamic_cast<const ASNoctstr*>(&b);
    return x != nullptr && y != nullptr && *x == *y;
  }
  case CacheManager::QUERY_BY_CERT_ID: {
    const auto* x = dynamic_cast<const ASNCertificateID*>(&a);
    const auto* y = dynamic_cast<const ASNCertificateID*>(&b);
    return x != nullptr && y != nullptr && *x == *y;
  }
  default:
    return false;
  }
}

// A copy of the question in the class `type` names.
std::unique_ptr<ASNobject> copyQueryObject(int type, const ASNobject& src)
{
  switch (type) {
  case CacheManager::QUERY_BY_SUBJECT: {
    const auto* name = dynamic_cast<const DistinguishedName*>(&src);
    ZIRIZ_ASSERT(name != nullptr);
    return std::make_unique<DistinguishedName>(*name);
  }
  case CacheManager::QUERY_BY_TEXT: {
    const auto* text = dynamic_cast<const ASNoctstr*>(&src);
    ZIRIZ_ASSERT(text != nullptr);
    auto copy = std::make_unique<ASNoctstr>();
    *copy = *text;
    return copy;
  }
  case CacheManager::QUERY_BY_CERT_ID: {
    const auto* id = dynamic_cast<const ASNCertificateID*>(&src);
    ZIRIZ_ASSERT(id != nullptr);
    return std::make_unique<ASNCertificateID>(*id);
  }
  default:
    ZIRIZ_ASSERT(isQueryType(type));
    return nullptr;
  }
}

} // namespace

CacheManager::CacheManager()
    : badConnections(true), crlCache(true), crtQueries(true), badConnectionsMutex(true),
      crlCacheMutex(true), crtQueriesMutex(true), timeout(300), maxLen(100), timeSource(nullptr)
{
}

CacheManager::~CacheManager()
{
  badConnections.Clean();
  crlCache.Clean();
  crtQueries.Clean();
}

void CacheManager::setTimeSource(TimeSource source) { timeSource.store(source); }

time_t CacheManager::now() const
{
  const TimeSource source = timeSource.load();
  return source != nullptr ? source() : time(nullptr);
}

void CacheManager::addToBadConnectionList(const char* host, int port)
{
  ZIRIZ_ASSERT(host != nullptr);
  const time_t t = now();
  const long long lifetime = timeout.load();
  ListLock lock(badConnectionsMutex);
  if (findLive(badConnections, lifetime, t,
               [&](const Connection& c) { return c.port == port && c.host == host; }) != nullptr)
    return;
  auto entry = std::make_unique<Connection>();
  entry->host = host;
  entry->port = port;
  entry->added = t;
  addHeadOwned(badConnections, std::move(entry));
}

bool CacheManager::isInBadConnectionList(const char* host, int port)
{
  ZIRIZ_ASSERT(host != nullptr);
  const time_t t = now();
  const long long lifetime = timeout.load();
  ListLock lock(badConnectionsMutex);
  return findLive(badConnections, lifetime, t,
                  [&](const Connection& c) { return c.port == port && c.host == host; }) != nullptr;
}

bool CacheManager::getCrlFromCache(const DistinguishedName& issuer, ASNsequenceList<SignedCertRevList>& out,
                                   bool onlyFreshest)
{
  const time_t t = now();
  const long long lifetime = timeout.load();
  ListLock lock(crlCacheMutex);
  // A full-CRL question never takes a delta, so a newer delta cannot hide the
  // issuer's full CRL.
  const CrlCacheItem* hit = findLive(crlCache, lifetime, t, [&](const CrlCacheItem& item) {
    return item.freshest == onlyFreshest && item.crl.tbsCertList.issuer == issuer;
  });
  if (hit == nullptr)
    return false;
  appendCopy(out, hit->crl);
  return true;
}

void CacheManager::addToCrlCache(SignedCertRevList& crl, bool freshest)
{
  const time_t t = now();
  const long long lifetime = timeout.load();
  ListLock lock(crlCacheMutex);
  if (findLive(crlCache, lifetime, t, [&](const CrlCacheItem& item) {
        return item.freshest == freshest && item.crl.tbsCertList.issuer == crl.tbsCertList.issuer &&
               item.crl.signatureValue == crl.signatureValue;
      }) != nullptr)
    return;
  auto item = std::make_unique<CrlCacheItem>();
  item->crl = crl;
  item->added = t;
  item->freshest = freshest;
  addHeadOwned(crlCache, std::move(item));
}

void CacheManager::clearFreshestCRLs()
{
  ListLock lock(crlCacheMutex);
  for (__ListPosition* p = crlCache.GetHeadPosition(); p != nullptr;) {
    __ListPosition* at = p;
    CrlCacheItem* item = TypedPointerList<CrlCacheItem>::GetNext(p);
    if (item->freshest) {
      crlCache.RemoveAt(at);
      delete item;
    }
  }
}

bool CacheManager::getCrtQueryFromCache(int type, const DistinguishedName& dn, const ASNobject* queryObject,
                                        ASNsequenceList<SignedCertificate>& out, CommonError* error)
{
  ZIRIZ_ASSERT(queryObject != nullptr);
  if (maxLen.load() <= 0)
    return false;
  const time_t t = now();
  const long long lifetime = timeout.load();
  ListLock lock(crtQueriesMutex);
  const CrtQuery* hit = findLive(crtQueries, lifetime, t, [&](const CrtQuery& q) {
    return q.type == type && q.dn == dn && sameQueryObject(type, *q.queryObject, *queryObject);
  });
  if (hit == nullptr)
    return false;
  out.Clean();
  try {
    for (__ListPosition* p = hit->certificates.GetHeadPosition(); p != nullptr;)
      appendCopy(out, *ASNsequenceList<SignedCertificate>::GetNext(p));
  } catch (...) {
    out.Clean();
    throw;
  }
  if (error != nullptr)
    *error = hit->error;
  return true;
}

void CacheManager::addCrtQueryToCache(int type, const DistinguishedName& dn, const ASNobject* queryObject,
                                      ASNsequenceList<SignedCertificate>& certificates, CommonError error)
{
  ZIRIZ_ASSERT(queryObject != nullptr);
  const long long limit = maxLen.load();
  if (limit <= 0)
    return;
  ZIRIZ_ASSERT(isQueryType(type));
  const time_t t = now();
  const long long lifetime = timeout.load();

  // The entry is built before the list changes, so a failed copy leaves the
  // cache as it was.
  auto entry = std::make_unique<CrtQuery>();
  entry->type = type;
  entry->dn = dn;
  entry->queryObject = copyQueryObject(type, *queryObject);
  entry->certificates = certificates;
  entry->error = error;
  entry->added = t;

  ListLock lock(crtQueriesMutex);
  if (findLive(crtQueries, lifetime, t, [&](const CrtQuery& q) {
        return q.type == type && q.dn == dn && sameQueryObject(type, *q.queryObject, *queryObject);
      }) != nullptr)
    return;
  // One eviction per insertion: a lowered limit thins the list only through expiry.
  if (crtQueries.GetCount() >= limit)
    crtQueries.DeleteTail();
  addHeadOwned(crtQueries, std::move(entry));
}

void CacheManager::cleanCache()
{
  ListLock connections(badConnectionsMutex);
  badConnections.Clean();
  ListLock crls(crlCacheMutex);
  crlCache.Clean();
  ListLock queries(crtQueriesMutex);
  crtQueries.Clean();
}
