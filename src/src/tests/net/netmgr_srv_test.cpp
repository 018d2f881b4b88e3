// The network manager's server choice with the bad-connection list, the walk
// of enumerateCaServers, availability, protocol recognition, credentials of a
// URL and the HTTPS suite table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/net/netmgr.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/tests/tls/tls_front.h"

namespace {

using nettest::contains;
using nettest::NetContext;

const char* const kCaText = "CN=Net Test CA,O=Test";

// The bad-connection list is reached through the static NetworkManager::cacheMgr, so entries
// outlive any one NetContext and would leak from test to test. Cleaning before and after each test
// keeps results independent of test order.
class NetMgrSrvTest : public ::testing::Test {
protected:
  void SetUp() override { NetworkManager::cacheMgr.cleanCache(); }
  void TearDown() override { NetworkManager::cacheMgr.cleanCache(); }

  // Three OCSP servers of one CA.
  void addThree(NetContext& c)
  {
    // Registration order matters: the walks are expected to return A, B, C in just this order.
    c.addServer("A", SU_OCSP, "http://a.test:8001/ocsp", m_ca);
    c.addServer("B", SU_OCSP, "http://b.test:8002/ocsp", m_ca);
    c.addServer("C", SU_OCSP, "http://c.test:8003/ocsp", m_ca);
  }
  static void markBad(const std::string& name)
  {
    const std::string host = "http://" + name + ".test:800" + std::to_string(name[0] - 'a' + 1) + "/ocsp";
    NetworkManager::cacheMgr.addToBadConnectionList(host.c_str(), 8001 + (name[0] - 'a'));
  }

  // Must stay declared before m_ca, whose initialiser reads it; members are initialised in
  // declaration order. Servers are registered under the stored text and looked up by the name, so
  // both have to come from the same value.
  DistinguishedName m_caDn = nettest::dnOf(kCaText);
  std::string m_ca = nettest::storedCaText(m_caDn);
};

TEST_F(NetMgrSrvTest, WalkSkipsBadServersOnlyWhenAsked)
{
  // The end field is the code that stops the walk. A skipped server changes it only when no good
  // server follows: with A bad the walk still ends in 31 after C, with C bad it ends in 17 after
  // B.
  struct Row {
    const char* name;
    std::vector<std::string> bad;
    bool skip;
    std::vector<std::string> walked;
    int end;
  };
  const Row rows[] = {
      {"nothing bad", {}, true, {"A", "B", "C"}, 31},
      {"first bad, skipped", {"a"}, true, {"B", "C"}, 31},
      {"middle bad, skipped", {"b"}, true, {"A", "C"}, 31},
      // Running out while skipping is a connection failure, not "no server".
      {"last bad, skipped", {"c"}, true, {"A", "B"}, 17},
      {"all bad, skipped", {"a", "b", "c"}, true, {}, 17},
      {"all bad, not skipped", {"a", "b", "c"}, false, {"A", "B", "C"}, 31},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The fixture cleans once per test, not per row. Without this, "a" from the second row would
    // still be skipped in the third.
    NetworkManager::cacheMgr.cleanCache();
    for (const std::string& b : r.bad)
      markBad(b);
    NetContext c;
    addThree(c);
    NetMgrSrvSeekCtx seek;
    SrvDsc s;
    std::vector<std::string> walked;
    // The first call fills s and sets the position in seek, which getNextSrv then advances. Its
    // code feeds the loop directly, so when all servers are skipped the loop body never runs and
    // 17 reaches the final check with an empty list.
    CommonError rc = c.ctx.netManager.getFirstSrv(&seek, SU_OCSP, &m_caDn, r.skip, s);
    while (rc == CE_OK) {
      walked.push_back(s.name);
      rc = c.ctx.netManager.getNextSrv(&seek, s);
    }
    EXPECT_EQ(walked, r.walked);
    EXPECT_EQ(static_cast<int>(rc), r.end);
  }
}

TEST_F(NetMgrSrvTest, WalkWithoutServersOrContext)
{
  NetContext c;
  NetMgrSrvSeekCtx seek;
  SrvDsc s;
  // Skipping is on, yet the result is 31 and not 17, because no server was there to be skipped.
  EXPECT_EQ(static_cast<int>(c.ctx.netManager.getFirstSrv(&seek, SU_OCSP, &m_caDn, true, s)), 31);
  EXPECT_THROW(c.ctx.netManager.getFirstSrv(nullptr, SU_OCSP, nullptr, false, s), ZirizException);
  // A manager built on its own has no MRVctx behind it. A valid seek is passed, so the exceptions
  // come from the missing context and not from a null argument.
  NetworkManager unbound;
  EXPECT_THROW(unbound.getFirstSrv(&seek, SU_OCSP, nullptr, false, s), ZirizException);
  EXPECT_THROW(unbound.getNextSrv(&seek, s), ZirizException);
}

TEST_F(NetMgrSrvTest, EnumerationWithoutServersDoesNotQuery)
{
  NetContext c;
  int calls = 0;
  const CommonError rc = enumerateCaServers(&c.ctx, m_caDn, SU_OCSP, false, [&](MRVctx*, SrvDsc&) {
    ++calls;
    return CE_OK;
  });
  EXPECT_EQ(static_cast<int>(rc), 31);
  EXPECT_EQ(calls, 0);
  // Report texts are matched literally as substrings, so a change of wording or of the <W> tags
  // breaks these checks.
  const std::string report = c.report();
  EXPECT_TRUE(contains(report, "Wyszukiwanie serwerów o zastosowaniu: OCSP")) << report;
  EXPECT_TRUE(contains(report, "<W>Nie znaleziono żadnego serwera</W>")) << report;
}

TEST_F(NetMgrSrvTest, FailedServersGoOnTheBadListAndAreSkippedByLaterWalks)
{
  NetContext first;
  addThree(first);
  std::vector<std::string> asked;
  // A times out, B refuses with a non-network error, C answers.
  auto query = [&](MRVctx*, SrvDsc& s) {
    asked.push_back(s.name);
    if (s.name == "A")
      return CommonError(21);
    if (s.name == "B")
      return CommonError(26);
    return CE_OK;
  };
  // The walk goes on after the failures 21 and 26 and returns the success of C; the earlier errors
  // show up only in the report.
  EXPECT_EQ(static_cast<int>(enumerateCaServers(&first.ctx, m_caDn, SU_OCSP, false, query)), 0);
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B", "C"}));
  const std::string report = first.report();
  EXPECT_TRUE(contains(report, "Wykonanie zapytania do serwera A(http://a.test:8001/ocsp)")) << report;
  EXPECT_TRUE(contains(report, "Pobranie odpowiedzi z serwera sieciowego A(http://a.test:8001/ocsp) zakończyło "
                               "się niepowodzeniem."))
      << report;
  EXPECT_TRUE(contains(report, "Serwer C(http://c.test:8003/ocsp) zwrócił sukces")) << report;
  // Code 21 put A on the list under its URL and port, while 26 left B off it. The next walk
  // depends on this difference.
  EXPECT_TRUE(NetworkManager::cacheMgr.isInBadConnectionList("http://a.test:8001/ocsp", 8001));
  EXPECT_FALSE(NetworkManager::cacheMgr.isInBadConnectionList("http://b.test:8002/ocsp", 8002));

  // Another context skips A as 17; the walk's result is the last server's.
  NetContext second;
  addThree(second);
  // Both query lambdas hold this vector by reference, so it is emptied before each walk whose
  // calls are checked on their own.
  asked.clear();
  auto failing = [&](MRVctx*, SrvDsc& s) {
    asked.push_back(s.name);
    return CommonError(26);
  };
  EXPECT_EQ(static_cast<int>(enumerateCaServers(&second.ctx, m_caDn, SU_OCSP, false, failing)), 26);
  EXPECT_EQ(asked, (std::vector<std::string>{"B", "C"}));
  EXPECT_TRUE(contains(second.report(),
                       "Serwer A(http://a.test:8001/ocsp) jest na liscie niedostępnych serwerów sieciowych"));

  // Only A left to ask, and it is on the list: 17 without a query.
  NetContext third;
  third.addServer("A", SU_OCSP, "http://a.test:8001/ocsp", m_ca);
  asked.clear();
  EXPECT_EQ(static_cast<int>(enumerateCaServers(&third.ctx, m_caDn, SU_OCSP, false, failing)), 17);
  EXPECT_TRUE(asked.empty());
  // ignoreBadList asks it anyway.
  EXPECT_EQ(static_cast<int>(enumerateCaServers(&third.ctx, m_caDn, SU_OCSP, true, failing)), 26);
  EXPECT_EQ(asked, (std::vector<std::string>{"A"}));
}

TEST_F(NetMgrSrvTest, Availability)
{
  // A null warning means the report must hold no warning at all. The rows without a server are
  // such cases: unavailable, but with no warning, unlike the rows where an option switches the
  // network off.
  struct Row {
    const char* name;
    int noNet, noCrl;
    ServerUsage usage;
    bool server, withCa;
    bool available;
    const char* warning;
  };
  const Row rows[] = {
      {"server of the usage", 0, 0, SU_CRL, true, true, true, nullptr},
      {"no server, with CA: trusted lists know none yet", 0, 0, SU_CRL, false, true, false, nullptr},
      {"no server, no CA", 0, 0, SU_CRL, false, false, false, nullptr},
      {"network off", 1, 0, SU_CRT, true, true, false, "<W>Praca sieciowa jest wyłączona</W>"},
      {"revocation data off, CRL", 0, 1, SU_CRL, true, true, false,
       "<W>Pobieranie list CRL/odpowiedzi OSCP z sieci jest wyłączone</W>"},
      {"revocation data off, OCSP", 0, 1, SU_OCSP, true, false, false,
       "<W>Pobieranie list CRL/odpowiedzi OSCP z sieci jest wyłączone</W>"},
      {"revocation data off does not touch certificates", 0, 1, SU_CRT, true, true, true, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NetContext c;
    if (r.server)
      c.addServer("S", r.usage, "http://s.test/x", m_ca);
    // Both options are set in every row, zeros included, so no row relies on defaults. Option 18
    // blocks even certificates; option 16 blocks CRL and OCSP but leaves SU_CRT available.
    c.ctx.cfgManager.setIntOpt(18, r.noNet, true);
    c.ctx.cfgManager.setIntOpt(16, r.noCrl, true);
    EXPECT_EQ(c.ctx.netManager.isAvailable(r.usage, r.withCa ? &m_caDn : nullptr), r.available);
    const std::string report = c.report();
    if (r.warning != nullptr) {
      EXPECT_TRUE(contains(report, r.warning)) << report;
    } else {
      EXPECT_FALSE(contains(report, "<W>")) << report;
    }
  }
}

TEST(NetMgrProtocol, TypeFromUrl)
{
  // Zero can mark a throwing row only while no PROTOCOL_ constant used here is 0; such a row would
  // take the exception branch and fail.
  struct Row {
    const char* url;
    int type;  // 0: throws
    const char* text;
  };
  const Row rows[] = {
      {"dc://host:7123", PROTOCOL_DC, nullptr},
      {"ldap://host/o=x", PROTOCOL_LDAP, nullptr},
      {"ftp://host/file.crl", PROTOCOL_FTP, nullptr},
      {"http://host/a", PROTOCOL_HTTP, nullptr},
      {"https://host/a", PROTOCOL_HTTPS, nullptr},
      {"HTTPS://HOST/A", PROTOCOL_HTTPS, nullptr},
      {"Ldap://host", PROTOCOL_LDAP, nullptr},
      // The scheme is the text before the first "://".
      {"http://host/redirect?to=ftp://x", PROTOCOL_HTTP, nullptr},
      {"ldaps://host/o=x", 0, "nieznany typ protokołu: ldaps (ldaps://host/o=x)"},
      {"LDAPS://h", 0, "nieznany typ protokołu: ldaps (LDAPS://h)"},
      {"host/path", 0, "Brak sekwencji :// w url-u (host/path)"},
      {"", 0, "Brak sekwencji :// w url-u ()"},
      {"://host", 0, "nieznany typ protokołu:  (://host)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    if (r.type != 0) {
      EXPECT_EQ(static_cast<int>(NetworkManager::GetProtocolTypeFromUrl(r.url)), r.type);
      continue;
    }
    try {
      NetworkManager::GetProtocolTypeFromUrl(r.url);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), r.text);
    }
  }
}

TEST(NetMgrProtocol, SocketsByType)
{
  NetworkManager m;
  // The caller owns the returned raw pointer, hence the unique_ptr. A plain socket already has a
  // descriptor when it is handed over.
  std::unique_ptr<ZUDAVARUVO::Abs_Socket> plain(m.getSocketForUrl(PROTOCOL_HTTP));
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain->fd, -1);
  // Without a core context to clone no TLS socket is made; with one, the
  // manager's factory makes it.
  EXPECT_THROW(delete m.getSocketForUrl(PROTOCOL_HTTPS), ZUDAVARUVO::abs_tls_exception);
  // Declared before withCore and tls, so it is destroyed after both: first the socket goes, then
  // its manager, then the clones.
  tlsfront::CoreClones clones;
  NetworkManager withCore;
  clones.install(*withCore.httpsSocketFactory());
  std::unique_ptr<ZUDAVARUVO::Abs_Socket> tls(withCore.getSocketForUrl(PROTOCOL_HTTPS));
  ASSERT_NE(dynamic_cast<ZUDAVARUVO::Tls_Socket*>(tls.get()), nullptr);
  // The accessor returns the same factory on each call, which is why the install above affects the
  // later getSocketForUrl.
  EXPECT_EQ(withCore.httpsSocketFactory(), withCore.httpsSocketFactory());
  // FTP and LDAP are recognised as URL types, but asking for their sockets throws.
  EXPECT_THROW(m.getSocketForUrl(PROTOCOL_FTP), ZirizException);
  EXPECT_THROW(m.getSocketForUrl(PROTOCOL_LDAP), ZirizException);
}

TEST(NetMgrProtocol, HttpsSuitesStrongestFirst)
{
  // The suites the HTTPS client has always offered, by IANA number.
  const std::set<uint16_t> offered = {0x000A, 0x0016, 0x002F, 0x0035, 0xFF33, 0xC014, 0xC013,
                                      0xC023, 0xC024, 0xC027, 0xC028, 0x003C, 0x003D, 0x0067,
                                      0x006B, 0xC02B, 0xC02C, 0xC030, 0xC02F, 0x1301, 0x1302};
  const std::vector<uint16_t> table(kHttpsCipherSuites, kHttpsCipherSuites + kHttpsCipherSuiteCount);
  EXPECT_EQ(std::set<uint16_t>(table.begin(), table.end()), offered);
  // The set comparison hides duplicates; the size check exposes them. A suite listed twice would
  // give 22 entries against 21.
  EXPECT_EQ(table.size(), offered.size());
  // Rank: TLS 1.3, ECDHE-GCM, ECDHE-CBC, DHE, RSA key exchange, 3DES.
  auto rank = [](uint16_t s) {
    if (s == 0x000A || s == 0x0016)
      return 5;
    if (s == 0x1301 || s == 0x1302)
      return 0;
    // Has to come before the range test below, since the GCM suites lie inside 0xC000 to 0xC0FF:
    // 0xC02F ranks 1 here, while 0xC027 falls through to 2.
    if (s == 0xC02B || s == 0xC02C || s == 0xC02F || s == 0xC030)
      return 1;
    if (s >= 0xC000 && s < 0xC100)
      return 2;
    if (s == 0x0067 || s == 0x006B || s == 0xFF33)
      return 3;
    return 4;
  };
  // Equal ranks may stand in any order; only a stronger group after a weaker one fails.
  for (size_t i = 1; i < table.size(); ++i)
    EXPECT_LE(rank(table[i - 1]), rank(table[i])) << "suite " << i;
  // TLS 1.2 and 1.3 only.
  EXPECT_FALSE(kHttpsProtocolVersions.tls10 || kHttpsProtocolVersions.tls11);
  EXPECT_TRUE(kHttpsProtocolVersions.tls12 && kHttpsProtocolVersions.tls13);
}

TEST_F(NetMgrSrvTest, HttpCredentialsOfAUrl)
{
  NetContext c;
  // The first entry has another URL, so picking simply the first OCSP server would fail. The next
  // two share a URL and show that the earlier one wins, giving u1 and not u2.
  c.addServer("other", SU_OCSP, "http://other.test/ocsp", m_ca, "ou", "op");
  c.addServer("first", SU_OCSP, "http://ocsp.example.test/Path", m_ca, "u1", "p1");
  c.addServer("second", SU_OCSP, "http://ocsp.example.test/Path", m_ca, "u2", "p2");
  c.addServer("crl", SU_CRL, "http://crl.example.test/x", m_ca, "cu", "cp");
  struct Row {
    const char* url;
    ServerUsage usage;
    const char* user;
    const char* password;
  };
  // Surrounding blanks and letter case are ignored, even in the path, but a trailing slash makes a
  // different URL. The crl.example.test address matches only under SU_CRL.
  const Row rows[] = {
      {"  HTTP://OCSP.EXAMPLE.TEST/path \t", SU_OCSP, "u1", "p1"},
      {"http://ocsp.example.test/Path", SU_OCSP, "u1", "p1"},
      {"http://ocsp.example.test/Path/", SU_OCSP, "keep", "keep"},
      {"http://crl.example.test/x", SU_OCSP, "keep", "keep"},
      {"http://crl.example.test/x", SU_CRL, "cu", "cp"},
      {nullptr, SU_OCSP, "keep", "keep"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url ? r.url : "(null)");
    // Starting from "keep" shows that without a match, or with a null URL, both strings stay
    // untouched.
    std::string user = "keep", password = "keep";
    getHttpAuth(&c.ctx, r.url, m_caDn, r.usage, user, password);
    EXPECT_EQ(user, r.user);
    EXPECT_EQ(password, r.password);
  }
}

TEST(NetMgrProfile, ValuesWithoutProfile)
{
  NetworkManager m;
  // A non-zero start value reveals any write: both failed lookups must leave it at 7.
  long id = 7;
  EXPECT_EQ(m.getCaName(), "");
  EXPECT_FALSE(m.getUserIdFromProfile(id));
  EXPECT_FALSE(m.getDomainIdFromProfile(id));
  EXPECT_EQ(id, 7);
  MRVctx ctx;
  // MRVctx binds its own manager to itself, which a NetworkManager created alone does not get.
  EXPECT_EQ(ctx.netManager.ctx, &ctx);
  EXPECT_EQ(ctx.netManager.timeoutMs, 45000);
  EXPECT_EQ(ctx.netManager.getCaName(), "");
}

}  // namespace
