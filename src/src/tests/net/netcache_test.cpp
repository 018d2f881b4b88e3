// The process-wide network cache: expiry at the lifetime's edge with a settable
// clock, the one-entry eviction of the certificate-query list and its switch,
// the full/delta separation of the CRL cache, copies in and out, and the three
// lists used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZirizException.h"
#include "asnocstr.h"
#include "src/src/net/dcproto.h"
#include "src/src/net/netcache.h"

namespace {

constexpr time_t T0 = 1700000000;
std::atomic<time_t> fakeNow{T0};
time_t fakeClock() { return fakeNow.load(); }

DistinguishedName nameOf(const std::string& text)
{
  DistinguishedName dn;
  EXPECT_TRUE(dn.buildRfc2253(text.c_str(), -1, false)) << text;
  return dn;
}

std::unique_ptr<SignedCertRevList> crlOf(const std::string& issuer, const std::string& signature)
{
  auto crl = std::make_unique<SignedCertRevList>();
  EXPECT_TRUE(crl->tbsCertList.issuer.buildRfc2253(issuer.c_str(), -1, false));
  crl->tbsCertList.thisUpdate.build(static_cast<long>(T0), true);
  EXPECT_EQ(crl->signatureValue.build(signature.data(), static_cast<long>(signature.size()), 0), 1);
  return crl;
}

std::string signatureOf(const SignedCertRevList& crl)
{
  const ASNbitstr& s = crl.signatureValue;
  return s.getContentsLength() > 1 ? std::string(s.getMemory() + 1, s.getContentsLength() - 1) : std::string();
}

// Certificates told apart by their serial numbers.
void addCert(ASNsequenceList<SignedCertificate>& list, unsigned long long serial)
{
  auto* c = new SignedCertificate();
  list.AddTail(c);
  c->tbsCertificate.serialNumber = serial;
  EXPECT_TRUE(c->tbsCertificate.subject.buildRfc2253(("CN=S" + std::to_string(serial)).c_str(), -1, false));
}

std::vector<unsigned long long> serialsOf(const ASNsequenceList<SignedCertificate>& list)
{
  std::vector<unsigned long long> v;
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
    v.push_back(static_cast<unsigned long long>(ASNsequenceList<SignedCertificate>::GetNext(p)->tbsCertificate.serialNumber));
  return v;
}

// An OCTET STRING question.
struct Text : ASNoctstr {
  explicit Text(const std::string& s) { build(s.data(), s.size()); }
};

ASNCertificateID certIdOf(const std::string& issuer, unsigned long long serial)
{
  ASNCertificateID id;
  EXPECT_TRUE(id.issuer.buildRfc2253(issuer.c_str(), -1, false));
  id.serialNumber = serial;
  return id;
}

class NetCache : public ::testing::Test {
protected:
  void SetUp() override
  {
    fakeNow = T0;
    cache.setTimeSource(&fakeClock);
  }
  void at(time_t offset) { fakeNow = T0 + offset; }

  // A query by subject name under CA "CN=CA"; true on a hit.
  bool lookup(const std::string& subject, std::vector<unsigned long long>* serials = nullptr,
              CommonError* error = nullptr)
  {
    ASNsequenceList<SignedCertificate> out;
    CommonError e = static_cast<CommonError>(-1);
    const DistinguishedName q = nameOf(subject);
    const bool hit = cache.getCrtQueryFromCache(CacheManager::QUERY_BY_SUBJECT, ca, &q, out, &e);
    if (serials != nullptr)
      *serials = serialsOf(out);
    if (error != nullptr)
      *error = e;
    return hit;
  }
  void store(const std::string& subject, std::vector<unsigned long long> serials, CommonError error = CE_OK)
  {
    ASNsequenceList<SignedCertificate> certs;
    for (auto s : serials)
      addCert(certs, s);
    const DistinguishedName q = nameOf(subject);
    cache.addCrtQueryToCache(CacheManager::QUERY_BY_SUBJECT, ca, &q, certs, error);
  }

  CacheManager cache;
  DistinguishedName ca = nameOf("CN=CA");
};

// ---- bad connections ----

TEST_F(NetCache, BadConnectionLivesFromFirstFailureToTheLifetimeEdge)
{
  cache.addToBadConnectionList("srv.example", 389);
  at(200);
  cache.addToBadConnectionList("srv.example", 389);  // does not extend the entry
  at(300);
  EXPECT_TRUE(cache.isInBadConnectionList("srv.example", 389));
  at(301);
  EXPECT_FALSE(cache.isInBadConnectionList("srv.example", 389));
  // The walk at T+301 deleted the entry: going back in time does not revive it.
  at(100);
  EXPECT_FALSE(cache.isInBadConnectionList("srv.example", 389));
}

TEST_F(NetCache, BadConnectionMatchesExactHostAndPort)
{
  const std::string longUrl = "http://" + std::string(400, 'h') + "/ocsp";
  cache.addToBadConnectionList("srv.example", 389);
  cache.addToBadConnectionList(longUrl.c_str(), 80);
  struct Case {
    std::string host;
    int port;
    bool listed;
  } cases[] = {
      {"srv.example", 389, true},
      {"srv.example", 636, false},          // another port is another entry
      {"SRV.example", 389, false},          // case-sensitive
      {"srv.example.", 389, false},
      {"srv", 389, false},                  // no prefix match
      {longUrl, 80, true},                  // long addresses keep their whole text
      {longUrl.substr(0, 256), 80, false},  // ... and do not collide with their first 256 bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(cache.isInBadConnectionList(c.host.c_str(), c.port), c.listed) << c.host.substr(0, 40) << ":" << c.port;
}

TEST_F(NetCache, TimeoutChangeAppliesToExistingEntries)
{
  cache.addToBadConnectionList("a", 1);
  at(50);
  cache.timeout = 49;
  EXPECT_FALSE(cache.isInBadConnectionList("a", 1));
  cache.timeout = 300;
  EXPECT_FALSE(cache.isInBadConnectionList("a", 1));  // already removed by the walk
}

TEST_F(NetCache, NullHostIsAnAssertion)
{
  EXPECT_THROW(cache.addToBadConnectionList(nullptr, 1), ZirizException);
  EXPECT_THROW(cache.isInBadConnectionList(nullptr, 1), ZirizException);
}

// ---- CRLs ----

TEST_F(NetCache, FullLookupSkipsNewerDelta)
{
  auto full = crlOf("CN=Issuer", "full");
  auto delta = crlOf("CN=Issuer", "delta");
  const DistinguishedName issuer = nameOf("CN=Issuer");
  ASNsequenceList<SignedCertRevList> out;
  EXPECT_FALSE(cache.getCrlFromCache(issuer, out, true));

  cache.addToCrlCache(*full, false);
  at(10);
  cache.addToCrlCache(*delta, true);

  ASSERT_TRUE(cache.getCrlFromCache(issuer, out, false));
  ASSERT_TRUE(cache.getCrlFromCache(issuer, out, true));
  ASSERT_EQ(out.GetCount(), 2);
  EXPECT_EQ(signatureOf(*out.GetAt(out.GetHeadPosition())), "full");
  EXPECT_EQ(signatureOf(*out.GetAt(out.GetTailPosition())), "delta");

  // Without deltas a freshest question misses; the full CRL stays.
  cache.clearFreshestCRLs();
  out.Clean();
  EXPECT_FALSE(cache.getCrlFromCache(issuer, out, true));
  EXPECT_TRUE(cache.getCrlFromCache(issuer, out, false));
  EXPECT_FALSE(cache.getCrlFromCache(nameOf("CN=Other"), out, false));
  EXPECT_EQ(out.GetCount(), 1);
}

TEST_F(NetCache, NewestCrlOfKindWinsAndOutIsAppendedTo)
{
  auto older = crlOf("CN=Issuer", "one");
  auto newer = crlOf("CN=Issuer", "two");
  cache.addToCrlCache(*older, false);
  cache.addToCrlCache(*newer, false);
  ASNsequenceList<SignedCertRevList> out;
  auto kept = crlOf("CN=Kept", "kept");
  out.AddTail(kept.release());
  ASSERT_TRUE(cache.getCrlFromCache(nameOf("CN=Issuer"), out, false));
  ASSERT_EQ(out.GetCount(), 2);
  EXPECT_EQ(signatureOf(*out.GetAt(out.GetHeadPosition())), "kept");
  EXPECT_EQ(signatureOf(*out.GetAt(out.GetTailPosition())), "two");
}

TEST_F(NetCache, SameCrlTwiceKeepsFirstItemButDeltaAndFullAreTwo)
{
  auto crl = crlOf("CN=Issuer", "sig");
  const DistinguishedName issuer = nameOf("CN=Issuer");
  cache.addToCrlCache(*crl, false);
  at(200);
  cache.addToCrlCache(*crl, false);  // already cached: no second item made at T+200
  cache.addToCrlCache(*crl, true);   // the same CRL as a delta is another item
  ASNsequenceList<SignedCertRevList> out;
  at(300);
  EXPECT_TRUE(cache.getCrlFromCache(issuer, out, false));
  at(301);
  EXPECT_FALSE(cache.getCrlFromCache(issuer, out, false));
  EXPECT_TRUE(cache.getCrlFromCache(issuer, out, true));  // made at T+200
}

TEST_F(NetCache, CachedCrlIsACopy)
{
  auto crl = crlOf("CN=Issuer", "original");
  cache.addToCrlCache(*crl, false);
  crl->signatureValue.build("changed", 7, 0);
  crl.reset();
  ASNsequenceList<SignedCertRevList> out;
  ASSERT_TRUE(cache.getCrlFromCache(nameOf("CN=Issuer"), out, false));
  EXPECT_EQ(signatureOf(*out.GetAt(out.GetHeadPosition())), "original");
}

// ---- certificate queries ----

TEST_F(NetCache, QueryLivesToTheLifetimeEdgeAndIsNotRefreshed)
{
  store("CN=Alice", {1, 2});
  at(200);
  store("CN=Alice", {3});  // a live equal question: unchanged
  std::vector<unsigned long long> got;
  at(300);
  ASSERT_TRUE(lookup("CN=Alice", &got));
  EXPECT_EQ(got, (std::vector<unsigned long long>{1, 2}));
  at(301);
  EXPECT_FALSE(lookup("CN=Alice"));
}

TEST_F(NetCache, HitReplacesOutWithCopiesAndGivesStoredCode)
{
  store("CN=Alice", {7, 8}, static_cast<CommonError>(14));
  ASNsequenceList<SignedCertificate> out;
  addCert(out, 99);
  CommonError e = CE_OK;
  const DistinguishedName q = nameOf("CN=Alice");
  ASSERT_TRUE(cache.getCrtQueryFromCache(CacheManager::QUERY_BY_SUBJECT, ca, &q, out, &e));
  EXPECT_EQ(serialsOf(out), (std::vector<unsigned long long>{7, 8}));
  EXPECT_EQ(e, 14);
  // The caller's copies are its own: changing them leaves the cache alone.
  out.GetAt(out.GetHeadPosition())->tbsCertificate.serialNumber = 70ULL;
  std::vector<unsigned long long> again;
  ASSERT_TRUE(lookup("CN=Alice", &again));
  EXPECT_EQ(again, (std::vector<unsigned long long>{7, 8}));
}

TEST_F(NetCache, EmptyAnswerIsAHitThatEmptiesOut)
{
  store("CN=Nobody", {});
  ASNsequenceList<SignedCertificate> out;
  addCert(out, 5);
  CommonError e = static_cast<CommonError>(40);
  const DistinguishedName q = nameOf("CN=Nobody");
  EXPECT_TRUE(cache.getCrtQueryFromCache(CacheManager::QUERY_BY_SUBJECT, ca, &q, out, &e));
  EXPECT_EQ(out.GetCount(), 0);
  EXPECT_EQ(e, CE_OK);
}

TEST_F(NetCache, QueriesMatchByTypeCaAndObject)
{
  const DistinguishedName subject = nameOf("CN=Alice");
  const Text text("alice@example.com");
  const ASNCertificateID id = certIdOf("CN=CA", 0x1001);
  ASNsequenceList<SignedCertificate> one;
  addCert(one, 1);
  cache.addCrtQueryToCache(CacheManager::QUERY_BY_SUBJECT, ca, &subject, one, CE_OK);
  cache.addCrtQueryToCache(CacheManager::QUERY_BY_TEXT, ca, &text, one, CE_OK);
  cache.addCrtQueryToCache(CacheManager::QUERY_BY_CERT_ID, ca, &id, one, CE_OK);

  const DistinguishedName otherSubject = nameOf("CN=Bob");
  const Text otherText("alice@example.co");
  const ASNCertificateID otherSerial = certIdOf("CN=CA", 0x1002);
  const ASNCertificateID otherIssuer = certIdOf("CN=CA2", 0x1001);
  const DistinguishedName otherCa = nameOf("CN=CA2");
  struct Case {
    const char* what;
    int type;
    const DistinguishedName* caName;
    const ASNobject* object;
    bool hit;
  } cases[] = {
      {"subject", 0, &ca, &subject, true},
      {"text", 1, &ca, &text, true},
      {"certificate id", 2, &ca, &id, true},
      {"other subject", 0, &ca, &otherSubject, false},
      {"other text", 1, &ca, &otherText, false},
      {"other serial", 2, &ca, &otherSerial, false},
      {"other issuer", 2, &ca, &otherIssuer, false},
      {"other CA", 0, &otherCa, &subject, false},
      {"text asked as subject", 0, &ca, &text, false},
      {"unknown type", 3, &ca, &subject, false},
  };
  for (const Case& c : cases) {
    ASNsequenceList<SignedCertificate> out;
    EXPECT_EQ(cache.getCrtQueryFromCache(c.type, *c.caName, c.object, out, nullptr), c.hit) << c.what;
  }
}

TEST_F(NetCache, StoredQuestionIsACopy)
{
  Text text("first");
  ASNsequenceList<SignedCertificate> none;
  cache.addCrtQueryToCache(CacheManager::QUERY_BY_TEXT, ca, &text, none, CE_OK);
  text.build("other", 5);
  ASNsequenceList<SignedCertificate> out;
  EXPECT_FALSE(cache.getCrtQueryFromCache(CacheManager::QUERY_BY_TEXT, ca, &text, out, nullptr));
  const Text first("first");
  EXPECT_TRUE(cache.getCrtQueryFromCache(CacheManager::QUERY_BY_TEXT, ca, &first, out, nullptr));
}

TEST_F(NetCache, BadQueryTypeOrObjectIsAnAssertion)
{
  const DistinguishedName subject = nameOf("CN=Alice");
  const Text text("x");
  ASNsequenceList<SignedCertificate> none;
  EXPECT_THROW(cache.addCrtQueryToCache(3, ca, &subject, none, CE_OK), ZirizException);
  EXPECT_THROW(cache.addCrtQueryToCache(-1, ca, &subject, none, CE_OK), ZirizException);
  EXPECT_THROW(cache.addCrtQueryToCache(CacheManager::QUERY_BY_CERT_ID, ca, &text, none, CE_OK), ZirizException);
  EXPECT_THROW(cache.addCrtQueryToCache(CacheManager::QUERY_BY_SUBJECT, ca, nullptr, none, CE_OK), ZirizException);
  EXPECT_THROW(cache.getCrtQueryFromCache(CacheManager::QUERY_BY_SUBJECT, ca, nullptr, none, nullptr),
               ZirizException);
  EXPECT_FALSE(lookup("CN=Alice"));  // nothing half-made was left behind
}

TEST_F(NetCache, FullQueryListEvictsOldest)
{
  cache.maxLen = 2;
  store("CN=A", {1});
  store("CN=B", {2});
  store("CN=C", {3});
  EXPECT_FALSE(lookup("CN=A"));
  EXPECT_TRUE(lookup("CN=B"));
  EXPECT_TRUE(lookup("CN=C"));
}

TEST_F(NetCache, LoweredMaxLenEvictsOneEntryPerInsertion)
{
  store("CN=A", {1});
  store("CN=B", {2});
  store("CN=C", {3});
  cache.maxLen = 1;
  store("CN=D", {4});
  EXPECT_FALSE(lookup("CN=A"));
  EXPECT_TRUE(lookup("CN=B"));
  EXPECT_TRUE(lookup("CN=C"));
  EXPECT_TRUE(lookup("CN=D"));
}

TEST_F(NetCache, MaxLenZeroSwitchesQueryCacheOff)
{
  store("CN=Before", {1});
  for (int off : {0, -1}) {
    cache.maxLen = off;
    store("CN=During", {2});
    EXPECT_FALSE(lookup("CN=Before")) << off;
    EXPECT_FALSE(lookup("CN=During")) << off;
  }
  // Nothing was purged while the cache was off, and nothing was stored.
  cache.maxLen = 100;
  EXPECT_TRUE(lookup("CN=Before"));
  EXPECT_FALSE(lookup("CN=During"));
}

// ---- the whole cache ----

TEST_F(NetCache, CleanCacheEmptiesAllThreeLists)
{
  cache.cleanCache();  // empty: nothing to do
  auto crl = crlOf("CN=Issuer", "sig");
  cache.addToBadConnectionList("h", 1);
  cache.addToCrlCache(*crl, false);
  cache.addToCrlCache(*crl, true);
  store("CN=Alice", {1});
  cache.cleanCache();
  ASNsequenceList<SignedCertRevList> out;
  EXPECT_FALSE(cache.isInBadConnectionList("h", 1));
  EXPECT_FALSE(cache.getCrlFromCache(nameOf("CN=Issuer"), out, false));
  EXPECT_FALSE(cache.getCrlFromCache(nameOf("CN=Issuer"), out, true));
  EXPECT_FALSE(lookup("CN=Alice"));
  EXPECT_EQ(cache.timeout.load(), 300);
  EXPECT_EQ(cache.maxLen.load(), 100);
}

TEST_F(NetCache, DefaultClockIsTheSystemTime)
{
  CacheManager fresh;
  const time_t made = time(nullptr);
  fresh.addToBadConnectionList("h", 1);
  EXPECT_TRUE(fresh.isInBadConnectionList("h", 1));
  // The entry carries the system time: it expires 300 s after that, not after T0.
  fresh.setTimeSource(&fakeClock);
  fakeNow = made + 299;
  EXPECT_TRUE(fresh.isInBadConnectionList("h", 1));
  fakeNow = made + 302;
  EXPECT_FALSE(fresh.isInBadConnectionList("h", 1));
}

// Several threads add and look up on the three lists at once. Each thread's own
// entries must answer while no one clears or evicts; then cleaners, expiry and a
// small maxLen run beside the workers (run under the sanitizers).
TEST_F(NetCache, ThreadsShareTheThreeLists)
{
  constexpr int kThreads = 8;
  constexpr int kRounds = 60;
  cache.maxLen = kThreads * kRounds + 1;
  std::atomic<int> failures{0};
  auto worker = [&](int t, bool checkOwn) {
    const std::string issuer = "CN=Issuer" + std::to_string(t);
    const DistinguishedName issuerName = nameOf(issuer);
    for (int i = 0; i < kRounds; ++i) {
      const std::string host = "h" + std::to_string(t) + "-" + std::to_string(i);
      cache.addToBadConnectionList(host.c_str(), i);
      auto crl = crlOf(issuer, "s" + std::to_string(i));
      cache.addToCrlCache(*crl, (i & 1) != 0);
      ASNsequenceList<SignedCertificate> certs;
      addCert(certs, static_cast<unsigned long long>(t * 1000 + i));
      const Text q(host);
      cache.addCrtQueryToCache(CacheManager::QUERY_BY_TEXT, ca, &q, certs, CE_OK);

      ASNsequenceList<SignedCertRevList> crls;
      ASNsequenceList<SignedCertificate> out;
      const bool conn = cache.isInBadConnectionList(host.c_str(), i);
      const bool gotCrl = cache.getCrlFromCache(issuerName, crls, (i & 1) != 0);
      const bool gotCrt = cache.getCrtQueryFromCache(CacheManager::QUERY_BY_TEXT, ca, &q, out, nullptr);
      if (checkOwn) {
        if (!conn || !gotCrl || !gotCrt || serialsOf(out) != std::vector<unsigned long long>{
                                                                static_cast<unsigned long long>(t * 1000 + i)})
          ++failures;
        if (gotCrl && signatureOf(*crls.GetAt(crls.GetHeadPosition())) != "s" + std::to_string(i))
          ++failures;
      }
    }
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(worker, t, true);
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(failures.load(), 0);

  threads.clear();
  cache.maxLen = 5;
  cache.timeout = 2;
  std::atomic<bool> stop{false};
  std::thread cleaner([&] {
    while (!stop) {
      cache.clearFreshestCRLs();
      cache.cleanCache();
      fakeNow += 1;
      std::this_thread::yield();
    }
  });
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(worker, t, false);
  for (auto& th : threads)
    th.join();
  stop = true;
  cleaner.join();
}

} // namespace
