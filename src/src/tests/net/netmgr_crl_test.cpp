// CRL retrieval of the network manager: CRLs made by `openssl ca -gencrl` and
// served by the HTTP double (which counts the requests, so that answers from
// the cache show as requests not made), the decisions on what a server
// delivers, the LDAP distribution-point URLs, and LDAP retrieval from slapd
// loaded with the PKITS directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crl.h"
#include "src/src/tests/net/netclient_double.h"
#include "src/src/net/netmgr.h"
#include "src/src/tests/net/netmgr_double.h"
#include "signcert.h"
#include "src/src/tests/tls/tls_front.h"

namespace {

using nettest::contains;
using nettest::HttpDouble;
using nettest::NetContext;
using srvtest::readBytes;
using srvtest::run;

const char* const kPkits = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data";

std::string der(const ASNobject& o)
{
  std::vector<char> v;
  o.writeToVector(v);
  return std::string(v.begin(), v.end());
}

// The subject of a DER certificate file.
DistinguishedName subjectOf(const std::string& path)
{
  const std::string bytes = readBytes(path);
  SignedCertificate cert;
  EXPECT_GT(cert.readFromBuff(bytes.data(), static_cast<long>(bytes.size()), 0), 0) << path;
  return cert.tbsCertificate.subject;
}

// A CA with a current CRL, one dated an hour ahead, a CRL of another CA and a
// truncated one; served by the HTTP double from their directory.
class NetMgrCrlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_dir = new srvtest::TempDir();
    const std::string d = s_dir->path();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    const std::string ca = " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
    srvtest::writeBytes(d + "/ca.cnf", "[ ca ]\ndefault_ca = crl_ca\n[ crl_ca ]\ndatabase = ./index.txt\n"
                                       "crlnumber = ./crlnumber\ndefault_md = sha256\ndefault_crl_days = 7\n");
    const std::string gencrl = " && openssl ca -batch -config ca.cnf -gencrl ";
    const std::string script =
        "( cd " + d + " && touch index.txt && echo 01 > crlnumber && openssl req -x509" + ec +
        "-keyout ca.key -out ca.pem -subj '/C=PL/O=Crlret/CN=CRL Test CA' -days 30" + ca +
        " && openssl x509 -in ca.pem -outform der -out ca.der && openssl req -x509" + ec +
        "-keyout other.key -out other.pem -subj '/C=PL/O=Crlret/CN=Other CA' -days 30" + ca + gencrl +
        "-keyfile ca.key -cert ca.pem -out crl.pem" + gencrl + "-keyfile other.key -cert other.pem -out other.pem.crl" +
        gencrl + "-keyfile ca.key -cert ca.pem -crl_lastupdate $(date -u -d '+1 hour' +%Y%m%d%H%M%SZ)" +
        " -crl_nextupdate $(date -u -d '+2 days' +%Y%m%d%H%M%SZ) -out future.pem" +
        " && openssl crl -in crl.pem -outform der -out crl.der" +
        " && openssl crl -in other.pem.crl -outform der -out other.der" +
        " && openssl crl -in future.pem -outform der -out future.der" +
        " && head -c 40 crl.der > trunc.der ) > /dev/null 2>&1";
    int status = -1;
    run(script, &status);
    ASSERT_EQ(status, 0) << "making the CRLs failed";
    s_double = new HttpDouble(d);
  }
  static void TearDownTestSuite()
  {
    delete s_double;
    delete s_dir;
    s_double = nullptr;
    s_dir = nullptr;
  }
  void SetUp() override
  {
    ASSERT_NE(s_double, nullptr);
    ASSERT_NE(s_double->port(), 0);
    NetworkManager::cacheMgr.cleanCache();
    m_ca = subjectOf(s_dir->file("ca.der"));
  }
  void TearDown() override { NetworkManager::cacheMgr.cleanCache(); }

  static std::string file(const std::string& name) { return s_dir->file(name); }
  static std::string url(const std::string& path) { return s_double->url(path); }
  static int count(const std::string& path) { return s_double->count(path); }

  DistinguishedName m_ca;
  static srvtest::TempDir* s_dir;
  static HttpDouble* s_double;
};

srvtest::TempDir* NetMgrCrlTest::s_dir = nullptr;
HttpDouble* NetMgrCrlTest::s_double = nullptr;

TEST_F(NetMgrCrlTest, ByUriOverHttpReadsTheCrlAndAnswersAgainFromTheCache)
{
  NetContext c;
  const std::string uri = url("/file/crl.der");
  const int before = count("/file/crl.der");
  ASNsequenceList<SignedCertRevList> crls;
  ASSERT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, &c.ctx.report, false), 0) << c.report();
  ASSERT_EQ(crls.GetCount(), 1);
  EXPECT_EQ(der(*crls.GetAt(crls.GetHeadPosition())), readBytes(file("crl.der")));
  EXPECT_TRUE(contains(c.report(), "Pobieranie listy CRL: pobrano listę CRL z serwera sieciowego")) << c.report();
  EXPECT_EQ(count("/file/crl.der"), before + 1);

  c.clearReport();
  ASSERT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, &c.ctx.report, false), 0);
  ASSERT_EQ(crls.GetCount(), 1) << "the list is emptied before the cache fills it";
  EXPECT_EQ(der(*crls.GetAt(crls.GetHeadPosition())), readBytes(file("crl.der")));
  EXPECT_TRUE(contains(c.report(), "Pobieranie listy CRL: znaleziono listę CRL")) << c.report();
  EXPECT_EQ(count("/file/crl.der"), before + 1) << "a cached CRL was fetched again";

  // A delta CRL is not in the cache, and skipCache asks the server.
  EXPECT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, true, nullptr, false), 0);
  EXPECT_EQ(count("/file/crl.der"), before + 2);
  EXPECT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, nullptr, true), 0);
  EXPECT_EQ(count("/file/crl.der"), before + 3);
}

// An https:// distribution point is read over the TLS socket, from a TLS
// front of the same double.
TEST_F(NetMgrCrlTest, ByUriOverHttps)
{
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  tlsfront::TlsFront front(s_double->port());
  ASSERT_NE(front.port(), 0);
  tlsfront::CoreClones clones;  // outlives the manager's factory
  NetContext c;
  clones.install(*c.ctx.netManager.httpsSocketFactory());
  const std::string uri = front.url("/file/crl.der");
  const int before = count("/file/crl.der");
  ASNsequenceList<SignedCertRevList> crls;
  ASSERT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, &c.ctx.report, false), 0)
      << c.report() << front.error();
  ASSERT_EQ(crls.GetCount(), 1);
  EXPECT_EQ(der(*crls.GetAt(crls.GetHeadPosition())), readBytes(file("crl.der")));
  EXPECT_EQ(count("/file/crl.der"), before + 1);
  EXPECT_EQ(front.requests(), std::vector<std::string>{"GET /file/crl.der HTTP/1.0"});
}

// The same from `openssl s_server -WWW` that asks for a client certificate:
// without a user certificate the manager's client goes on without one.
TEST_F(NetMgrCrlTest, ByUriOverHttpsFromAServerThatAsksForACertificate)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  for (const char* version : {"-tls1_2", "-tls1_3"}) {
    SCOPED_TRACE(version);
    NetworkManager::cacheMgr.cleanCache();
    tlsfront::WwwServer server(s_dir->path(), {"-verify", "1", version});
    ASSERT_NE(server.port(), 0) << server.log();
    tlsfront::CoreClones clones;  // outlives the manager's factory
    NetContext c;
    clones.install(*c.ctx.netManager.httpsSocketFactory());
    const std::string uri = server.url("/crl.der");
    ASNsequenceList<SignedCertRevList> crls;
    ASSERT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, &c.ctx.report, false), 0)
        << c.report() << server.log();
    ASSERT_EQ(crls.GetCount(), 1);
    EXPECT_EQ(der(*crls.GetAt(crls.GetHeadPosition())), readBytes(file("crl.der")));
  }
}

TEST_F(NetMgrCrlTest, ByNameFromTheCacheMakesNoRequest)
{
  NetContext c;
  c.addServer("crl1", SU_CRL, url("/file/crl.der"), nettest::storedCaText(m_ca));
  const int before = count("/file/crl.der");
  ASNsequenceList<SignedCertRevList> crls;
  ASSERT_EQ(c.ctx.netManager.queryForCRL(m_ca, crls, &c.ctx.report, true, false), 0) << c.report();
  ASSERT_EQ(crls.GetCount(), 1);
  EXPECT_TRUE(contains(c.report(), "Z serwera: CRL1 pobrano listy unieważnień w liczbie: 1")) << c.report();
  EXPECT_EQ(count("/file/crl.der"), before + 1);

  NetContext other;
  ASNsequenceList<SignedCertRevList> again;
  ASSERT_EQ(other.ctx.netManager.queryForCRL(m_ca, again, &other.ctx.report, true, false), 0);
  ASSERT_EQ(again.GetCount(), 1);
  EXPECT_EQ(der(*again.GetAt(again.GetHeadPosition())), readBytes(file("crl.der")));
  EXPECT_TRUE(contains(other.report(), "Lista CRL pobrana z cache")) << other.report();
  EXPECT_EQ(count("/file/crl.der"), before + 1) << "the cache was not used";

  // Without the cache the configured server is asked again.
  ASNsequenceList<SignedCertRevList> fresh;
  EXPECT_EQ(c.ctx.netManager.queryForCRL(m_ca, fresh, nullptr, false, false), 0);
  EXPECT_EQ(count("/file/crl.der"), before + 2);
}

TEST_F(NetMgrCrlTest, ByNameGoesOnAfterAnUnreachableServerAndBadListsIt)
{
  NetContext c;
  const int deadPort = nctest::closedPort();
  const std::string dead = "http://127.0.0.1:" + std::to_string(deadPort) + "/crl";
  c.addServer("dead", SU_CRL, dead, nettest::storedCaText(m_ca));
  c.addServer("live", SU_CRL, url("/file/crl.der"), nettest::storedCaText(m_ca));
  ASNsequenceList<SignedCertRevList> crls;
  ASSERT_EQ(c.ctx.netManager.queryForCRL(m_ca, crls, &c.ctx.report, false, false), 0) << c.report();
  EXPECT_EQ(crls.GetCount(), 1);
  const std::string report = c.report();
  EXPECT_TRUE(contains(report, "Nieudana próba pobrania z serwera: DEAD")) << report;
  EXPECT_TRUE(contains(report, "Błąd nawiązywania połączenia")) << report;
  EXPECT_TRUE(NetworkManager::cacheMgr.isInBadConnectionList(dead.c_str(), deadPort))
      << "the failing server is not bad-listed";

  // Every configured server unreachable or failing: 16.
  NetContext lone;
  lone.addServer("dead", SU_CRL, dead, nettest::storedCaText(m_ca));
  ASNsequenceList<SignedCertRevList> none;
  EXPECT_EQ(lone.ctx.netManager.queryForCRL(m_ca, none, &lone.ctx.report, true, false), 16);
  EXPECT_TRUE(contains(lone.report(), "Błąd nawiązania połączenia")) << lone.report();
  NetContext empty;
  EXPECT_EQ(empty.ctx.netManager.queryForCRL(m_ca, none, &empty.ctx.report, true, false), 31);
  EXPECT_TRUE(contains(empty.report(), "Brak skonfigurowanego serwera")) << empty.report();
}

TEST_F(NetMgrCrlTest, BadListedHostGives17EvenWhenTheCrlIsCached)
{
  NetContext c;
  const std::string uri = url("/file/crl.der");
  const int before = count("/file/crl.der");
  ASNsequenceList<SignedCertRevList> crls;
  ASSERT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, nullptr, false), 0);
  NetworkManager::cacheMgr.addToBadConnectionList(uri.c_str(), s_double->port());
  c.clearReport();
  EXPECT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, &c.ctx.report, false), 17);
  EXPECT_EQ(crls.GetCount(), 0);
  EXPECT_TRUE(contains(c.report(), "Pobieranie listy CRL: serwer na liście niedostępnych serwerów sieciowych: " +
                                       uri))
      << c.report();
  EXPECT_EQ(count("/file/crl.der"), before + 1);
}

// What one server delivers decides the result: only a whole DER CRL of the
// server's CA that was already issued counts.
TEST_F(NetMgrCrlTest, WhatAServerDeliversDecidesTheResult)
{
  struct Row {
    const char* path;
    int rc;
    int left;
  };
  const Row rows[] = {
      {"/file/crl.der", 0, 1},
      {"/file/other.der", 32, 0},          // another issuer
      {"/file/future.der", 45, 0},         // thisUpdate an hour ahead
      {"/file/crl.der?trail=1", 28, 0},    // a byte after the CRL
      {"/file/trunc.der", 28, 0},          // cut short
      {"/garbage", 28, 0},                 // no CRL
      {"/file/crl.pem", 28, 0},            // text, not DER
      {"/status/404", 26, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    NetContext c;
    SrvDsc server;
    server.usage = SU_CRL;
    server.type = ST_HTTP;
    server.address = url(r.path);
    server.port = s_double->port();
    server.setCaDn(m_ca);
    ASNsequenceList<SignedCertRevList> crls;
    EXPECT_EQ(c.ctx.netManager.queryForCRLSrv(&server, crls), r.rc) << c.report();
    EXPECT_EQ(crls.GetCount(), r.left);
  }
}

TEST_F(NetMgrCrlTest, RefusedCrlsAreNotCached)
{
  NetContext c;
  const std::string uri = url("/file/other.der");
  const int before = count("/file/other.der");
  ASNsequenceList<SignedCertRevList> crls;
  EXPECT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, &c.ctx.report, false), 32);
  EXPECT_EQ(crls.GetCount(), 0);
  EXPECT_TRUE(contains(c.report(), "CRL pobrany z sieci należy do niewłaściwego urzędu")) << c.report();
  EXPECT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), m_ca, crls, false, nullptr, false), 32);
  EXPECT_EQ(count("/file/other.der"), before + 2);
  ASNsequenceList<SignedCertRevList> cached;
  EXPECT_FALSE(NetworkManager::cacheMgr.getCrlFromCache(m_ca, cached, false));
}

TEST_F(NetMgrCrlTest, OptionsSwitchNetworkRetrievalOff)
{
  for (const int option : {18, 16}) {
    SCOPED_TRACE(option);
    NetContext c;
    c.ctx.cfgManager.setIntOpt(option, 1, true);
    const int before = count("/file/crl.der");
    SrvDsc server;
    server.usage = SU_CRL;
    server.type = ST_HTTP;
    server.address = url("/file/crl.der");
    server.setCaDn(m_ca);
    ASNsequenceList<SignedCertRevList> crls;
    EXPECT_EQ(c.ctx.netManager.queryForCRLSrv(&server, crls), 16);
    EXPECT_EQ(count("/file/crl.der"), before);
    EXPECT_TRUE(contains(c.report(), option == 18 ? "<W>Praca sieciowa jest wyłączona</W>"
                                                  : "<W>Pobieranie list CRL/odpowiedzi OSCP z sieci jest wyłączone</W>"))
        << c.report();
  }
}

TEST_F(NetMgrCrlTest, DcServerNeedsADottedAddress)
{
  NetContext c;
  SrvDsc server;
  server.usage = SU_CRL;
  server.type = ST_DC;
  server.address = "localhost";
  server.port = nctest::closedPort();
  server.setCaDn(m_ca);
  ASNsequenceList<SignedCertRevList> crls;
  EXPECT_EQ(c.ctx.netManager.queryForCRLSrv(&server, crls), 17);
}

// The distribution-point URIs that end before any request: a bad-listed host
// shows that the URI was understood (17), the others end with 33 and their line.
TEST_F(NetMgrCrlTest, DistributionPointUrisAreDecodedOrRefused)
{
  const int port = nctest::closedPort();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  struct Row {
    std::string uri;
    int rc;
    const char* line;
  };
  const Row rows[] = {
      {"ldap://" + host + "/cn=Good%20CA%2Co=Test?certificateRevocationList;binary?one?(cn=*)", 17, nullptr},
      {"ldap://" + host + "/cn=x?a, ,b?SUB", 17, nullptr},
      {"ldap://" + host, 17, nullptr},
      {"ldap://" + host + "/cn=a%2cb%4A", 17, nullptr},
      {"ldap://" + host + "/cn=a%zz", 33, "Pobieranie listy CRL: niepoprawny format URI - nierozpoznana sekwencja: zz"},
      {"ldap://" + host + "/cn=a%4", 33, "Pobieranie listy CRL: niepoprawny format URI - nierozpoznana sekwencja: 4"},
      {"ldap://" + host + "/cn=a%4z", 33, "Pobieranie listy CRL: niepoprawny format URI - nierozpoznana sekwencja: 4z"},
      {"ldap://" + host + "/cn=a%", 33, "Pobieranie listy CRL: niepoprawny format URI - nierozpoznana sekwencja: "},
      {"ldap://" + host + "/cn=a??tree?", 33, "Pobieranie listy CRL: niepoprawny format URI - nieznany scope: tree"},
      {"gopher://" + host + "/x", 33, "Pobieranie listy CRL: niepoprawny format URI - nierozpoznany schemat: gopher"},
      {"no scheme here", 33, "Pobieranie listy CRL: analiza URI nie powiodła się"},
      {"http://127.0.0.1:x/", 33, "Pobieranie listy CRL: analiza URI nie powiodła się"},
  };
  NetworkManager::cacheMgr.addToBadConnectionList("127.0.0.1", port);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.uri);
    NetContext c;
    ASNsequenceList<SignedCertRevList> crls;
    EXPECT_EQ(c.ctx.netManager.queryForCRL(r.uri.c_str(), m_ca, crls, false, &c.ctx.report, false), r.rc);
    if (r.line != nullptr) {
      EXPECT_TRUE(contains(c.report(), r.line)) << c.report();
    }
  }
}

// ---------------------------------------------------------------- LDAP

class NetMgrCrlLdapTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { s_double = new nctest::ScriptDouble("ldap_double.py", {}, 120); }
  static void TearDownTestSuite()
  {
    delete s_double;
    s_double = nullptr;
  }
  void SetUp() override
  {
    ASSERT_GT(s_double->port(), 0) << "the LDAP double did not start";
    NetworkManager::cacheMgr.cleanCache();
  }
  void TearDown() override { NetworkManager::cacheMgr.cleanCache(); }

  static std::string pkits(const std::string& name) { return std::string(kPkits) + "/" + name; }
  static std::string base() { return "ldap://127.0.0.1:" + std::to_string(s_double->port()) + "/"; }

  static nctest::ScriptDouble* s_double;
};

nctest::ScriptDouble* NetMgrCrlLdapTest::s_double = nullptr;

TEST_F(NetMgrCrlLdapTest, UrlSelectsBaseAttributeScopeAndFilter)
{
  const DistinguishedName goodCa = subjectOf(pkits("certs/GoodCACert.crt"));
  const std::string goodCrl = readBytes(pkits("crls/GoodCACRL.crl"));
  struct Row {
    std::string path;
    int rc;
  };
  const Row rows[] = {
      // The escaped comma joins the two parts of the base; scope one with the
      // filter finds exactly Good CA's entry.
      {"o=Test%20Certificates%202011%2Cc=US?certificateRevocationList;binary?one?(cn=Good%20CA)", 0},
      {"cn=Good%20CA%2Co=Test%20Certificates%202011%2Cc=US?certificateRevocationList;binary?base?", 0},
      {"cn=Good%20CA,o=Test%20Certificates%202011,c=US", 0},
      // An encoded "?" stays inside the filter (decoded after the split).
      {"o=Test%20Certificates%202011%2Cc=US?certificateRevocationList;binary?one?(%7C(cn=Good%20CA)(cn=x%3Fy))", 0},
      // Scope base at the organisation holds no CRL.
      {"o=Test%20Certificates%202011%2Cc=US?certificateRevocationList;binary?base?(cn=Good%20CA)", 16},
      // Only the attribute asked for comes back.
      {"cn=Good%20CA%2Co=Test%20Certificates%202011%2Cc=US?cACertificate;binary", 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    NetContext c;
    ASNsequenceList<SignedCertRevList> crls;
    const std::string uri = base() + r.path;
    ASSERT_EQ(c.ctx.netManager.queryForCRL(uri.c_str(), goodCa, crls, false, &c.ctx.report, false), r.rc)
        << c.report();
    if (r.rc == 0) {
      ASSERT_EQ(crls.GetCount(), 1);
      EXPECT_EQ(der(*crls.GetAt(crls.GetHeadPosition())), goodCrl);
    }
    NetworkManager::cacheMgr.cleanCache();
  }
}

TEST_F(NetMgrCrlLdapTest, ConfiguredLdapServerByCaName)
{
  const DistinguishedName goodCa = subjectOf(pkits("certs/GoodCACert.crt"));
  NetContext c;
  c.addServer("pkits", SU_CRL,
              base() + "c=US?certificateRevocationList;binary?sub?(cn=$cn)", nettest::storedCaText(goodCa));
  ASNsequenceList<SignedCertRevList> crls;
  ASSERT_EQ(c.ctx.netManager.queryForCRL(goodCa, crls, &c.ctx.report, true, false), 0) << c.report();
  // "Good CA" and "Good CA Root" both hold the CRL; "cn=Good CA" matches only
  // the first entry.
  ASSERT_EQ(crls.GetCount(), 1);
  EXPECT_EQ(der(*crls.GetAt(crls.GetHeadPosition())), readBytes(pkits("crls/GoodCACRL.crl")));

  // A CA whose entry holds another CA's CRL: 32.
  const DistinguishedName rootCa = subjectOf(pkits("certs/TrustAnchorRootCertificate.crt"));
  NetContext wrong;
  wrong.addServer("pkits", SU_CRL, base() + "cn=Good CA,o=Test Certificates 2011,c=US?"
                                            "certificateRevocationList;binary?base?(objectClass=*)",
                  nettest::storedCaText(rootCa));
  EXPECT_EQ(wrong.ctx.netManager.queryForCRL(rootCa, crls, &wrong.ctx.report, false, false), 16)
      << wrong.report();
  EXPECT_TRUE(contains(wrong.report(), "CRL pobrany z sieci należy do niewłaściwego urzędu")) << wrong.report();
}

// ---------------------------------------------------------------- FTP

class NetMgrCrlFtpTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_root = new srvtest::TempDir;
    std::filesystem::create_directory(s_root->file("pub"));
    const std::string crl = readBytes(std::string(kPkits) + "/crls/GoodCACRL.crl");
    srvtest::writeBytes(s_root->file("pub/good.crl"), crl);
    srvtest::writeBytes(s_root->file("pub/trail.crl"), crl + std::string(1, '\0'));
    srvtest::writeBytes(s_root->file("pub/text.crl"), "no CRL at all");
    srvtest::writeBytes(s_root->file("pub/empty.crl"), "");
    // An anonymous root must not be writable.
    ::chmod(s_root->path().c_str(), 0555);
    s_double = new nctest::ScriptDouble("ftp_double.py", {"vsftpd", s_root->path()});
  }
  static void TearDownTestSuite()
  {
    delete s_double;
    s_double = nullptr;
    if (s_root != nullptr)
      ::chmod(s_root->path().c_str(), 0755);
    delete s_root;
    s_root = nullptr;
  }
  void SetUp() override
  {
    ASSERT_GT(s_double->port(), 0) << "vsftpd did not start";
    NetworkManager::cacheMgr.cleanCache();
  }
  void TearDown() override { NetworkManager::cacheMgr.cleanCache(); }

  static std::string host() { return "127.0.0.1:" + std::to_string(s_double->port()); }

  static srvtest::TempDir* s_root;
  static nctest::ScriptDouble* s_double;
};

srvtest::TempDir* NetMgrCrlFtpTest::s_root = nullptr;
nctest::ScriptDouble* NetMgrCrlFtpTest::s_double = nullptr;

TEST_F(NetMgrCrlFtpTest, CrlOverFtpAndWhatEndsIt)
{
  const DistinguishedName goodCa = subjectOf(std::string(kPkits) + "/certs/GoodCACert.crt");
  struct Row {
    std::string uri;
    int rc;
  };
  const Row rows[] = {
      {"ftp://" + host() + "/pub/good.crl", 0},                 // anonymous login
      {"ftp://" + host() + "/pub/trail.crl", 28},               // a byte after the CRL
      {"ftp://" + host() + "/pub/text.crl", 28},
      {"ftp://" + host() + "/pub/empty.crl", 28},
      {"ftp://" + host() + "/pub/missing.crl", 26},
      {"ftp://someone:secret@" + host() + "/pub/good.crl", 18}, // anonymous only
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.uri);
    NetContext c;
    ASNsequenceList<SignedCertRevList> crls;
    ASSERT_EQ(c.ctx.netManager.queryForCRL(r.uri.c_str(), goodCa, crls, false, &c.ctx.report, true), r.rc)
        << c.report();
    if (r.rc == 0) {
      ASSERT_EQ(crls.GetCount(), 1);
      EXPECT_EQ(der(*crls.GetAt(crls.GetHeadPosition())), readBytes(s_root->file("pub/good.crl")));
    }
    EXPECT_FALSE(contains(c.report(), "secret")) << c.report();
  }

  // A server that cannot be reached is bad-listed by host and port.
  NetworkManager::cacheMgr.cleanCache();
  const int port = nctest::closedPort();
  NetContext c;
  ASNsequenceList<SignedCertRevList> crls;
  const std::string dead = "ftp://127.0.0.1:" + std::to_string(port) + "/pub/good.crl";
  EXPECT_EQ(c.ctx.netManager.queryForCRL(dead.c_str(), goodCa, crls, false, nullptr, false), 17);
  EXPECT_TRUE(NetworkManager::cacheMgr.isInBadConnectionList("127.0.0.1", port));
}

}  // namespace
