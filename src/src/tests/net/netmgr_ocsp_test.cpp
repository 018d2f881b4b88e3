// OCSP and time-stamp transport against the real responders of the openssl
// command line behind the HTTP double: requests made by openssl are sent by
// our transport, and what we read is compared with what openssl reads from
// the same answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/net/netmgr.h"
#include "src/src/tests/net/netmgr_double.h"
#include "ocspreq.h"
#include "ocspresp.h"
#include "src/src/tests/tls/tls_front.h"
#include "tsp.h"

namespace {

using nettest::contains;
using nettest::HttpDouble;
using nettest::NetContext;
using srvtest::readBytes;
using srvtest::run;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A time as openssl prints it: "Dec  9 14:40:00 2026 GMT".
std::string opensslTime(const ASNgenTime& t)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d:%02d %d GMT", kMonths[(t.month + 11) % 12], t.day, t.hour,
                t.minute, t.second, t.year);
  return buf;
}

std::string der(const ASNobject& o)
{
  std::vector<char> v;
  o.writeToVector(v);
  return std::string(v.begin(), v.end());
}

// The CA, an OCSP responder with its index of two leaves (serial 1001 good,
// 1002 revoked), a time-stamp authority, and the double that runs them.
class NetMgrOcspTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_dir = new srvtest::TempDir();
    const std::string d = s_dir->path();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    std::string script = "( cd " + d + " && openssl req -x509" + ec +
                         "-keyout ca.key -out ca.pem -subj '/CN=Net Test CA' -days 30"
                         " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
                         " && printf 'extendedKeyUsage=OCSPSigning\\n' > ocsp.ext"
                         " && printf 'extendedKeyUsage=critical,timeStamping\\n' > tsa.ext"
                         " && openssl req" +
                         ec + "-keyout ocsp.key -out ocsp.csr -subj '/CN=Net Test OCSP'" +
                         " && openssl x509 -req -in ocsp.csr -CA ca.pem -CAkey ca.key -set_serial 0x77 -days 30"
                         " -extfile ocsp.ext -out ocsp.pem" +
                         " && openssl req" + ec + "-keyout tsa.key -out tsa.csr -subj '/CN=Net Test TSA'" +
                         " && openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 0x78 -days 30"
                         " -extfile tsa.ext -out tsa.pem"
                         " && echo 01 > tsaserial && echo hello > data.txt"
                         " && openssl ocsp -issuer ca.pem -serial 0x1001 -serial 0x1002 -serial 0x1003 -no_nonce"
                         " -reqout q.der"
                         " && openssl ts -query -data data.txt -sha256 -cert -out tq.der"
                         " ) > /dev/null 2>&1";
    int status = -1;
    run(script, &status);
    ASSERT_EQ(status, 0) << "making the responder files failed";
    srvtest::writeBytes(d + "/index.txt",
                        "V\t301231235959Z\t\t1001\tunknown\t/CN=good leaf\n"
                        "R\t301231235959Z\t260101000000Z,keyCompromise\t1002\tunknown\t/CN=revoked leaf\n");
    srvtest::writeBytes(d + "/tsa.cnf",
                        "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\ndir = .\nserial = ./tsaserial\n"
                        "crypto_device = builtin\nsigner_cert = ./tsa.pem\ncerts = ./ca.pem\n"
                        "signer_key = ./tsa.key\nsigner_digest = sha256\n"
                        "default_policy = 1.3.6.1.4.1.32473.1.1\ndigests = sha256, sha384, sha512\n"
                        "accuracy = secs:1\nordering = no\ntsa_name = no\ness_cert_id_chain = no\n"
                        "ess_cert_id_alg = sha256\n");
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
    const std::string q = readBytes(file("q.der"));
    ASSERT_GT(m_request.readFromBuff(q.data(), static_cast<long>(q.size()), 0), 0);
  }

  static std::string file(const std::string& name) { return s_dir->file(name); }
  static std::string url(const std::string& path) { return s_double->url(path); }

  CommonError ocspHttp(NetContext& c, const std::string& u, OCSPResponse& response)
  {
    return c.ctx.netManager.queryForOcspHttp(u.c_str(), "", 0, "", "", "", "", m_request, response);
  }

  OCSPRequest m_request;
  static srvtest::TempDir* s_dir;
  static HttpDouble* s_double;
};

srvtest::TempDir* NetMgrOcspTest::s_dir = nullptr;
HttpDouble* NetMgrOcspTest::s_double = nullptr;

TEST_F(NetMgrOcspTest, OcspAnswerReadsAsOpensslReadsIt)
{
  NetContext c;
  OCSPResponse response;
  ASSERT_EQ(static_cast<int>(ocspHttp(c, url("/ocsp"), response)), 0) << c.report();
  const std::string report = c.report();
  EXPECT_TRUE(contains(report, "<I>Próba pobrania OCSP z serwera: " + url("/ocsp") + " </I>")) << report;
  EXPECT_TRUE(contains(report, "<I>Proxy HTTP: brak </I>")) << report;
  EXPECT_TRUE(contains(report, "<I>Uwierzytelnienie HTTP: brak </I>")) << report;
  EXPECT_TRUE(contains(report, "<I>Sukces operacji HTTP(S)</I>")) << report;
  const std::string sent = s_double->headers("/ocsp");
  EXPECT_TRUE(contains(sent, "Content-Type: application/ocsp-request")) << sent;
  EXPECT_TRUE(contains(sent, "Cache-Control: no-cache")) << sent;
  EXPECT_TRUE(contains(sent, "Pragma: no-cache")) << sent;

  // The whole answer was taken, byte for byte.
  const std::string answer = readBytes(file("last_ocsp.der"));
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(der(response), answer);

  const std::string text = run("openssl ocsp -respin " + file("last_ocsp.der") + " -resp_text -noverify 2>&1");
  EXPECT_EQ(static_cast<unsigned long long>(response.responseStatus), 0u);
  EXPECT_TRUE(contains(text, "OCSP Response Status: successful (0x0)")) << text;
  ASSERT_TRUE(response.responseBytesPresent);
  BasicOCSPResponse basic;
  const ASNoctstr& octets = response.responseBytes.inner.response;
  ASSERT_EQ(basic.readFromBuff(octets.getMemory(), octets.getContentsLength(), 0), octets.getContentsLength());
  EXPECT_TRUE(contains(text, "Produced At: " + opensslTime(basic.tbsResponseData.producedAt))) << text;

  // Serial and status of every single response, in order, against openssl's.
  std::vector<std::string> ours, theirs;
  static const char* const kStatus[] = {"good", "revoked", "unknown"};
  for (__ListPosition* p = basic.tbsResponseData.responses.GetHeadPosition(); p != nullptr;) {
    SingleResponse* s = TypedPointerList<SingleResponse>::GetNext(p);
    ours.push_back(s->certID.serialNumber.getHex(true) + " " + kStatus[s->certStatus.getChosenIndex()]);
  }
  // openssl prints "Serial Number: 1001" and, after it, "Cert Status: good".
  auto word = [&](size_t from) { return text.substr(from, text.find_first_of(" \r\n", from) - from); };
  for (size_t at = text.find("Serial Number: "); at != std::string::npos; at = text.find("Serial Number: ", at + 1)) {
    const size_t status = text.find("Cert Status: ", at);
    if (status == std::string::npos)
      break;
    theirs.push_back(word(at + 15) + " " + word(status + 13));
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"1001 good", "1002 revoked", "1003 unknown"}));
  EXPECT_EQ(ours, theirs) << text;
}

TEST_F(NetMgrOcspTest, AnswersThatAreNotOneWholeResponse)
{
  struct Row {
    const char* name;
    const char* path;
    int rc;
  };
  const Row rows[] = {
      {"one trailing byte", "/ocsp?trail=1", 28},
      {"many trailing bytes", "/ocsp?trail=100", 28},
      {"another type", "/garbage", 28},
      {"text", "/hello", 28},
      {"truncated", "/big/3", 28},
      {"refused by the server", "/status/500", 19},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NetContext c;
    OCSPResponse response;
    EXPECT_EQ(static_cast<int>(ocspHttp(c, url(r.path), response)), r.rc) << c.report();
    if (r.rc == 28) {
      EXPECT_TRUE(contains(c.report(), "<E>Niepoprawny format danych z sieci</E>")) << c.report();
    }
  }
  // An exception inside the exchange becomes the assertion exception.
  NetContext c;
  OCSPResponse response;
  EXPECT_THROW(ocspHttp(c, "no-scheme/ocsp", response), ZirizException);
  EXPECT_THROW(ocspHttp(c, "ldaps://host/ocsp", response), ZirizException);
}

TEST_F(NetMgrOcspTest, OcspByUriCredentialsAndBadList)
{
  const std::string port = std::to_string(s_double->port());
  const std::string plain = url("/ocsp");
  const std::string withCredentials = "http://huser:hpass@127.0.0.1:" + port + "/ocsp";
  const DistinguishedName ca = nettest::dnOf("CN=Net Test CA");
  const std::string caText = nettest::storedCaText(ca);
  const std::string basicOf = "Authorization: Basic ";

  // Credentials of the URI win over the configured ones and never reach the report.
  {
    NetContext c;
    c.addServer("cfg", SU_OCSP, plain, caText, "cuser", "cpass");
    DistinguishedName name = ca;
    OCSPResponse response;
    EXPECT_EQ(static_cast<int>(c.ctx.netManager.queryForOcsp(withCredentials.c_str(), name, false, m_request,
                                                             response)),
              0)
        << c.report();
    EXPECT_TRUE(contains(s_double->headers("/ocsp"), basicOf + "aHVzZXI6aHBhc3M=")) << s_double->headers("/ocsp");
    const std::string report = c.report();
    EXPECT_FALSE(contains(report, "hpass")) << report;
    EXPECT_TRUE(contains(report, "<I>Uwierzytelnienie HTTP: login: huser, hasło: ******</I>")) << report;
    EXPECT_TRUE(contains(report, "<I>Pobieranie odpowiedzi OCSP: pobrano odpowiedź z serwera sieciowego</I>"))
        << report;
  }
  // Without them, the configured server of the CA at that address gives them.
  {
    NetContext c;
    c.addServer("cfg", SU_OCSP, plain, caText, "cuser", "cpass");
    DistinguishedName name = ca;
    OCSPResponse response;
    EXPECT_EQ(static_cast<int>(c.ctx.netManager.queryForOcsp(plain.c_str(), name, false, m_request, response)), 0);
    EXPECT_TRUE(contains(s_double->headers("/ocsp"), basicOf + "Y3VzZXI6Y3Bhc3M=")) << s_double->headers("/ocsp");
    EXPECT_FALSE(contains(c.report(), "cpass"));
  }

  struct Row {
    const char* name;
    std::string uri;
    int rc;
    const char* entry;
  };
  const std::string refused = "http://127.0.0.1:1/ocsp";
  const Row rows[] = {
      {"cannot be split", "http://127.0.0.1:port/ocsp", 33, "<E>Pobieranie odpowiedzi OCSP: analiza URI nie powiodła się"},
      {"other scheme", "ftp://127.0.0.1/ocsp", 33,
       "<E>Pobieranie odpowiedzi OCSP: niepoprawny format URI - nierozpoznany schemat: ftp"},
      {"unreachable", refused, 17,
       "<E>Pobieranie odpowiedzi OCSP: pobranie odpowiedzi z serwera sieciowego (http://127.0.0.1:1/ocsp) nie "
       "powiodło się"},
      // The failure above put the URI and its port on the list.
      {"then on the bad list", refused, 17,
       "<E>Pobieranie odpowiedzi OCSP: serwer na liście niedostępnych serwerów sieciowych: http://127.0.0.1:1/ocsp"},
      // Without a port an https URI is listed under 443.
      {"https default port", "https://ocsp.example.test/x", 17,
       "<E>Pobieranie odpowiedzi OCSP: serwer na liście niedostępnych serwerów sieciowych: "},
      // Listed under 443, so its own port is asked, and the name does not resolve.
      {"https with its own port", "https://ocsp.example.test:8443/x", 17,
       "<E>Pobieranie odpowiedzi OCSP: pobranie odpowiedzi z serwera sieciowego (https://ocsp.example.test:8443/x) "
       "nie powiodło się"},
  };
  NetworkManager::cacheMgr.addToBadConnectionList("https://ocsp.example.test/x", 443);
  NetworkManager::cacheMgr.addToBadConnectionList("https://ocsp.example.test:8443/x", 443);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NetContext c;
    DistinguishedName name = ca;
    OCSPResponse response;
    EXPECT_EQ(static_cast<int>(c.ctx.netManager.queryForOcsp(r.uri.c_str(), name, false, m_request, response)),
              r.rc);
    EXPECT_TRUE(contains(c.report(), r.entry)) << c.report();
  }
  EXPECT_TRUE(NetworkManager::cacheMgr.isInBadConnectionList(refused.c_str(), 1));
  // ignoreBadList asks again.
  NetContext c;
  DistinguishedName name = ca;
  OCSPResponse response;
  EXPECT_EQ(static_cast<int>(c.ctx.netManager.queryForOcsp(refused.c_str(), name, true, m_request, response)), 17);
  EXPECT_TRUE(contains(c.report(), "Błąd nawiązania połączenia")) << c.report();
}

TEST_F(NetMgrOcspTest, OcspByCaWalksTheConfiguredServers)
{
  const DistinguishedName ca = nettest::dnOf("CN=Net Test CA");
  const std::string caText = nettest::storedCaText(ca);
  NetContext c;
  c.addServer("down", SU_OCSP, "http://127.0.0.1:1/ocsp", caText);
  c.addServer("up", SU_OCSP, url("/ocsp"), caText);
  OCSPResponse response;
  EXPECT_EQ(static_cast<int>(c.ctx.netManager.queryForOcsp(ca, false, m_request, response)), 0) << c.report();
  EXPECT_EQ(der(response), readBytes(file("last_ocsp.der")));
  EXPECT_TRUE(NetworkManager::cacheMgr.isInBadConnectionList("http://127.0.0.1:1/ocsp", 1));

  // Network work switched off: 16 with the warning, nothing sent.
  struct Row {
    int option;
    const char* warning;
  };
  const Row rows[] = {{18, "<W>Praca sieciowa jest wyłączona</W>"},
                      {16, "<W>Pobieranie list CRL/odpowiedzi OSCP z sieci jest wyłączone</W>"}};
  for (const Row& r : rows) {
    NetContext off;
    off.addServer("up", SU_OCSP, url("/ocsp"), caText);
    off.ctx.cfgManager.setIntOpt(r.option, 1, true);
    const int before = s_double->count("/ocsp");
    EXPECT_EQ(static_cast<int>(off.ctx.netManager.queryForOcsp(ca, true, m_request, response)), 16);
    EXPECT_TRUE(contains(off.report(), r.warning)) << off.report();
    EXPECT_EQ(s_double->count("/ocsp"), before);
  }
}

TEST_F(NetMgrOcspTest, OcspThroughTheProxy)
{
  NetContext c;
  c.ctx.profile->insertProxy("127.0.0.1", s_double->port(), "puser", "ppass");
  SrvDsc server;
  server.type = ST_HTTP;
  server.address = url("/ocsp");
  OCSPResponse response;
  const int before = s_double->count("proxy");
  EXPECT_EQ(static_cast<int>(c.ctx.netManager.queryForOcspSrv(&server, m_request, response)), 0) << c.report();
  EXPECT_EQ(s_double->count("proxy") - before, 1);
  const std::string report = c.report();
  EXPECT_TRUE(contains(report, "<I>Proxy HTTP: 127.0.0.1, port: " + std::to_string(s_double->port()) +
                                   ", login: puser, hasło: ******</I>"))
      << report;
  EXPECT_FALSE(contains(report, "ppass")) << report;
  server.type = ST_LDAP;
  EXPECT_THROW(c.ctx.netManager.queryForOcspSrv(&server, m_request, response), ZirizException);
}

TEST_F(NetMgrOcspTest, TimeStampReadsAsOpensslReadsIt)
{
  const std::string query = readBytes(file("tq.der"));
  NetContext c;
  SrvDsc server;
  server.type = ST_HTTP_TS;
  server.address = url("/tsa");
  TimeStampResponse response;
  ASSERT_EQ(static_cast<int>(c.ctx.netManager.queryForTimeStamp(query.data(), static_cast<int>(query.size()),
                                                                &response, server, "tsuser", "tspass")),
            0)
      << c.report();
  const std::string report = c.report();
  EXPECT_TRUE(contains(report, "<I>Próba pobrania znacznika czasu z serwera: " + url("/tsa") + " </I>")) << report;
  EXPECT_TRUE(contains(report, "<I>Proxy HTTP: brak</I>")) << report;
  EXPECT_TRUE(contains(report, "<I>Uwierzytelnienie HTTP: login: tsuser, hasło: ****** </I>")) << report;
  EXPECT_FALSE(contains(report, "tspass")) << report;
  EXPECT_TRUE(contains(s_double->headers("/tsa"), "Content-Type: application/timestamp-query"));

  const std::string answer = readBytes(file("last_tsa.der"));
  EXPECT_EQ(der(response), answer);
  const std::string text = run("openssl ts -reply -in " + file("last_tsa.der") + " -text 2>&1");
  EXPECT_EQ(static_cast<unsigned long long>(response.status.status), 0u);
  EXPECT_TRUE(contains(text, "Status: Granted.")) << text;
  ASSERT_TRUE(response.timeStampTokenPresent);
  const ASNoctstr& content = response.timeStampToken.content.inner.encapContentInfo.content.inner;
  TimeStampTokenInfo info;
  ASSERT_EQ(info.readFromBuff(content.getMemory(), content.getContentsLength(), 0), content.getContentsLength());
  EXPECT_TRUE(contains(text, "Serial number: 0x" + info.serialNumber.getHex(true))) << text;
  EXPECT_TRUE(contains(text, "Time stamp: " + opensslTime(info.genTime))) << text;
}

TEST_F(NetMgrOcspTest, TimeStampRefusalsAndBadAnswers)
{
  const std::string query = readBytes(file("tq.der"));
  struct Row {
    const char* name;
    SrvTypes type;
    const char* path;
    int noNet;
    int rc;
  };
  const Row rows[] = {
      {"plain HTTP server type", ST_HTTP, "/tsa", 0, 31},
      {"network off", ST_HTTP_TS, "/tsa", 1, 31},
      {"trailing byte", ST_HTTP_TS, "/tsa?trail=1", 0, 28},
      {"not an answer", ST_HTTP_TS, "/garbage", 0, 28},
      {"https to the plain server", ST_HTTPS, "", 0, 25},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NetContext c;
    c.ctx.cfgManager.setIntOpt(18, r.noNet, true);
    SrvDsc server;
    server.type = r.type;
    server.address = r.type == ST_HTTPS ? "https://127.0.0.1:" + std::to_string(s_double->port()) + "/tsa"
                                        : url(r.path);
    TimeStampResponse response;
    const int before = s_double->count("/tsa");
    EXPECT_EQ(static_cast<int>(c.ctx.netManager.queryForTimeStamp(query.data(), static_cast<int>(query.size()),
                                                                  &response, server, "", "")),
              r.rc)
        << c.report();
    if (r.rc == 31) {
      EXPECT_EQ(s_double->count("/tsa"), before);
    }
    if (r.noNet) {
      EXPECT_TRUE(contains(c.report(), "<W>Praca sieciowa jest wyłączona</W>")) << c.report();
    }
  }
}

// https:// requests run over the TLS socket, to a TLS front of the same
// responders: each answer is the one the responder wrote, byte for byte.
TEST_F(NetMgrOcspTest, OcspAndTimeStampOverHttps)
{
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  tlsfront::TlsFront front(s_double->port());
  ASSERT_NE(front.port(), 0);
  const std::string query = readBytes(file("tq.der"));
  struct Row {
    const char* name;
    const char* path;
    const char* answer;
  };
  const Row rows[] = {
      {"OCSP", "/ocsp", "last_ocsp.der"},
      {"time stamp", "/tsa", "last_tsa.der"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    tlsfront::CoreClones clones;  // outlives the manager's factory
    NetContext c;
    clones.install(*c.ctx.netManager.httpsSocketFactory());
    const int before = s_double->count(r.path);
    const std::string u = front.url(r.path);
    int rc = -1;
    std::string got;
    if (std::string(r.path) == "/ocsp") {
      OCSPResponse response;
      rc = static_cast<int>(ocspHttp(c, u, response));
      got = der(response);
    } else {
      SrvDsc server;
      server.type = ST_HTTPS;
      server.address = u;
      TimeStampResponse response;
      rc = static_cast<int>(c.ctx.netManager.queryForTimeStamp(query.data(), static_cast<int>(query.size()),
                                                               &response, server, "", ""));
      got = der(response);
    }
    EXPECT_EQ(rc, 0) << c.report() << front.error();
    EXPECT_EQ(got, readBytes(file(r.answer)));
    EXPECT_EQ(s_double->count(r.path), before + 1);
  }
  // The responders got origin-form POSTs, decrypted by the front.
  EXPECT_EQ(front.requests(), (std::vector<std::string>{"POST /ocsp HTTP/1.0", "POST /tsa HTTP/1.0"}));
  EXPECT_EQ(front.error(), "");
}

}  // namespace
