// HTTP GET and POST of the network manager against the HTTP double: bodies,
// redirection chains, the result mapping, the proxy and its credentials, the
// HTTPS refusals, peers that stall or flood, and HTTPS to servers that ask
// for a client certificate.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Logger.h"
#include "ZirizException.h"
#include "src/src/net/netmgr.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/tests/tls/tls_front.h"

namespace {

using nettest::contains;
using nettest::HttpDouble;
using nettest::NetContext;

std::string text(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// A loopback port on which nothing listens.
int closedPort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class NetMgrHttpTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { s_double = new HttpDouble(); }
  static void TearDownTestSuite()
  {
    delete s_double;
    s_double = nullptr;
  }
  void SetUp() override
  {
    ASSERT_NE(s_double->port(), 0) << "the HTTP double did not start";
    NetworkManager::cacheMgr.cleanCache();
  }

  static std::string url(const std::string& path) { return s_double->url(path); }
  static HttpDouble& peer() { return *s_double; }

  static HttpDouble* s_double;
};

HttpDouble* NetMgrHttpTest::s_double = nullptr;

TEST_F(NetMgrHttpTest, GetReturnsTheBodyAndReportsOnlyTheRequest)
{
  NetContext c;
  std::vector<char> body{'o', 'l', 'd'};
  EXPECT_EQ(static_cast<int>(c.ctx.netManager.httpGet(url("/hello").c_str(), body)), 0);
  EXPECT_EQ(text(body), "hello world");
  const std::string report = c.report();
  EXPECT_TRUE(contains(report, "<I>HTTP(GET): " + url("/hello") + "</I>")) << report;
  EXPECT_TRUE(contains(report, "<ProxyHTTP>brak</ProxyHTTP>")) << report;
  EXPECT_FALSE(contains(report, "<E>")) << report;
  EXPECT_FALSE(contains(report, "Sukces operacji")) << report;
  EXPECT_TRUE(contains(peer().headers("/hello"), "User-Agent: Morvelan/3.9")) << peer().headers("/hello");
}

TEST_F(NetMgrHttpTest, RedirectionChains)
{
  const std::string base = url("");
  struct Row {
    const char* name;
    std::string path;
    int rc;
    const char* body;          // on 0
    std::string cyclicTarget;  // the address the cyclic entry names
    std::string onceOnly;      // a path the chain must request exactly once
  };
  const Row rows[] = {
      {"short chain", "/chain/3", 0, "end of chain", "", "/chain/0"},
      {"ten redirections are followed", "/chain/10", 0, "end of chain", "", "/chain/0"},
      {"the eleventh is refused", "/chain/11", 17, nullptr, base + "/chain/0", "/chain/11"},
      {"A to B to A", "/cyc/a", 17, nullptr, base + "/cyc/a", "/cyc/a"},
      {"relative to itself", "/self", 17, nullptr, base + "/self", "/self"},
      {"relative target keeps scheme, host and port", "/redirect/301?to=/hello", 0, "hello world", "", ""},
      {"303 to an absolute URL", "/redirect/303?to=" + base + "/hello", 0, "hello world", "", ""},
      // The client's own result of a redirection without a target stands.
      {"302 without Location", "/redirect/302?to=", 0, "", "", ""},
      {"Location of another scheme", "/redirect/302?to=ftp://127.0.0.1/x.crl", 33, nullptr, "", ""},
      {"Location without a scheme", "/redirect/302?to=no-scheme", 33, nullptr, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NetContext c;
    const int before = r.onceOnly.empty() ? 0 : peer().count(r.onceOnly);
    const int endBefore = peer().count("/chain/0");
    std::vector<char> body{'x'};
    EXPECT_EQ(static_cast<int>(c.ctx.netManager.httpGet(url(r.path).c_str(), body)), r.rc);
    const std::string report = c.report();
    if (r.rc == 0) {
      EXPECT_EQ(text(body), r.body);
    } else {
      EXPECT_EQ(text(body), "x");  // untouched on failure
    }
    if (!r.cyclicTarget.empty()) {
      EXPECT_TRUE(contains(report, "<E>Wykryto cykliczne przekierowanie HTTP dla adresu: " + r.cyclicTarget + "</E>"))
          << report;
    }
    if (r.rc == 33) {
      EXPECT_TRUE(contains(report, "<E>Niepoprawny URL w operacji HTTP(S)</E>")) << report;
    }
    if (r.path == "/chain/11") {
      EXPECT_EQ(peer().count("/chain/0"), endBefore) << "the refused target was fetched";
    }
    if (!r.onceOnly.empty()) {
      EXPECT_EQ(peer().count(r.onceOnly) - before, 1);
    }
  }
}

TEST_F(NetMgrHttpTest, ClientResultsAgainstThePeer)
{
  struct Row {
    std::string url;
    int rc;
    const char* entry;
    int clientResult;
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x";
  const Row rows[] = {
      {url("/status/400"), 27, "Serwer zwrócił błąd 400 (Niepoprawne żądanie)", 5},
      {url("/status/401"), 27, "Serwer zwrócił błąd 401 (Brak autoryzacji)", 5},
      {url("/status/403"), 26, "Serwer zwrócił błąd 403 (Dostęp zabroniony)", 5},
      {url("/status/404"), 26, "Serwer zwrócił błąd 404 (Plik nie znaleziony)", 5},
      {url("/status/500"), 19, "Serwer zwrócił błąd 500", 5},
      {url("/status/503"), 19, "Serwer zwrócił błąd 503", 5},
      {url("/malformed"), 25, "Niepoprawna odpowiedź serwera", 3},
      {url("/close"), 19, "Połączenie sieciowe zostało zamknięte", 10},
      {url("/tlsalert"), 20, "Błąd operacji sieciowej", 14},
      {refused, 17, "Błąd nawiązania połączenia", 13},
      {"http://127.0.0.1:99999/x", 33, "Niepoprawny URL w operacji HTTP(S)", 1},
      {url("/stall"), 21, "Wystąpił timeout", 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    NetContext c;
    c.ctx.netManager.timeoutMs = 1000;
    std::vector<char> body;
    EXPECT_EQ(static_cast<int>(c.ctx.netManager.httpGet(r.url.c_str(), body)), r.rc);
    const std::string report = c.report();
    EXPECT_TRUE(contains(report, std::string("<E>") + r.entry)) << report;
    EXPECT_TRUE(contains(report, "<E>Błąd klienta HTTP: " + std::to_string(r.clientResult) + "</E>")) << report;
    EXPECT_TRUE(contains(report, "<E>Błąd gniazda: ")) << report;
  }
}

TEST(NetMgrHttpMapping, EveryRowOfTheTable)
{
  struct Row {
    ZUDAVARUVO::httpClientRet result;
    int status;
    const char* proxyUser;
    const char* description;
    int code;
    const char* entry;  // "I:" plain line, "E:" error entry
  };
  const Row rows[] = {
      {ZUDAVARUVO::HTTP_CLIENT_OK, 200, nullptr, "", 0, "I:Sukces operacji HTTP(S)"},
      {ZUDAVARUVO::HTTP_CLIENT_BAD_URL, 0, nullptr, "", 33, "E:Niepoprawny URL w operacji HTTP(S)"},
      {ZUDAVARUVO::HTTP_CLIENT_TOO_LARGE, 0, nullptr, "", 22, "E:Za duży rozmiar odpowiedzi HTTP(s)"},
      {ZUDAVARUVO::HTTP_CLIENT_MALFORMED, 0, nullptr, "", 25, "E:Niepoprawna odpowiedź serwera"},
      {ZUDAVARUVO::HTTP_CLIENT_TIMEOUT, 0, nullptr, "", 21, "E:Wystąpił timeout"},
      {ZUDAVARUVO::HTTP_CLIENT_STATUS, 407, "puser", "", 50,
       "E:Serwer zwrócił błąd 407 (Wymagane uwierzytelnienie proxy)"},
      {ZUDAVARUVO::HTTP_CLIENT_STATUS, 407, "", "", 51, "E:Serwer zwrócił błąd 407 (Błąd uwierzytelnienia proxy)"},
      {ZUDAVARUVO::HTTP_CLIENT_STATUS, 407, nullptr, "", 51,
       "E:Serwer zwrócił błąd 407 (Błąd uwierzytelnienia proxy)"},
      {ZUDAVARUVO::HTTP_CLIENT_STATUS, 302, nullptr, "", 19, "E:Serwer zwrócił błąd 302"},
      {ZUDAVARUVO::HTTP_CLIENT_CLOSED, 0, nullptr, "", 19, "E:Połączenie sieciowe zostało zamknięte"},
      {ZUDAVARUVO::HTTP_CLIENT_CONNECTED, 0, nullptr, "", 17, "E:CE_NET_CONN"},
      {ZUDAVARUVO::HTTP_CLIENT_CONNECT_FAILED, 0, nullptr, "", 17, "E:Błąd nawiązania połączenia"},
      {ZUDAVARUVO::HTTP_CLIENT_ERROR, 0, nullptr, "reset by peer", 20, "E:Błąd operacji sieciowej reset by peer"},
      {ZUDAVARUVO::HTTP_CLIENT_ERROR, 0, nullptr, "", 20, "E:Błąd operacji sieciowej"},
      {ZUDAVARUVO::HTTP_CLIENT_TLS, 0, nullptr, "", 25, "E:Błąd protokołu TLS: "},
      {ZUDAVARUVO::HTTP_CLIENT_TLS_EXPECTED, 0, nullptr, "", 25, "E:Błąd protokołu TLS: "},
      {ZUDAVARUVO::HTTP_CLIENT_CYCLIC_REDIRECT, 0, nullptr, "", 17, "E:Wykryto cykliczne przekierowanie (HTTP 301)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    NetContext c;
    ZUDAVARUVO::Http_Client client;
    client.connection.statusCode = r.status;
    client.lastError = r.description;
    EXPECT_EQ(static_cast<int>(mapHttpErrorCodesAndWriteInfoFile(&c.ctx, client, r.result, r.proxyUser)), r.code);
    const std::string entry = r.entry + 2;
    const std::string report = c.report();
    EXPECT_TRUE(contains(report, (r.entry[0] == 'I' ? "<I>" : "<E>") + entry)) << report;
    if (r.entry[0] == 'E' && r.description[0] == '\0' && r.result == ZUDAVARUVO::HTTP_CLIENT_ERROR) {
      EXPECT_TRUE(contains(report, "<E>Błąd operacji sieciowej</E>")) << report;
    }
  }
  // A TLS failure names its alert by the alert's text; without an alert
  // (level 0) by its numbers.
  const struct {
    int level;
    int description;
    const char* entry;
  } alerts[] = {
      {2, 48, "<E>Błąd protokołu TLS: Level: FATAL, Description: UNKNOWN CA</E>"},
      {1, 0, "<E>Błąd protokołu TLS: Level: WARNING, Description: CLOSE NOTIFY</E>"},
      {0, 0, "<E>Błąd protokołu TLS: alert 0/0</E>"},
  };
  for (const auto& a : alerts) {
    SCOPED_TRACE(a.entry);
    NetContext c;
    ZUDAVARUVO::Http_Client client;
    client.tlsAlertLevel = a.level;
    client.tlsAlertDescription = a.description;
    EXPECT_EQ(static_cast<int>(mapHttpErrorCodesAndWriteInfoFile(&c.ctx, client, ZUDAVARUVO::HTTP_CLIENT_TLS,
                                                                 nullptr)),
              25);
    EXPECT_TRUE(contains(c.report(), a.entry)) << c.report();
  }
  NetContext c;
  ZUDAVARUVO::Http_Client client;
  EXPECT_THROW(mapHttpErrorCodesAndWriteInfoFile(&c.ctx, client, ZUDAVARUVO::httpClientRet(99), nullptr),
               ZirizException);
}

TEST_F(NetMgrHttpTest, ProxyCredentialsReachOnlyTheProxy)
{
  struct Row {
    const char* name;
    const char* user;
    const char* password;
    int rc;
    const char* description;
  };
  const std::string port = std::to_string(peer().port());
  const Row rows[] = {
      {"right credentials", "puser", "ppass", 0, ", login: puser, hasło: ******"},
      {"wrong password", "puser", "wrong-secret", 50, ", login: puser, hasło: ******"},
      {"user without password", "puser", "", 50, ", login: puser, hasło: NULL"},
      {"no user", "", "", 51, ", uwierzytelnienie: brak"},
  };
  Logger& log = Logger::get();
  const bool wasEnabled = log.enabled, wasConsole = log.console;
  const int wasLevel = log.level;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NetContext c;
    c.ctx.profile->insertProxy("127.0.0.1", peer().port(), r.user, r.password);
    const int before = peer().count("proxy");
    log.enabled = true;
    log.console = true;
    log.level = 5;
    testing::internal::CaptureStderr();
    std::vector<char> body;
    const int rc = c.ctx.netManager.httpGet(url("/hello").c_str(), body);
    const std::string logged = testing::internal::GetCapturedStderr();
    log.enabled = wasEnabled;
    log.console = wasConsole;
    log.level = wasLevel;
    EXPECT_EQ(rc, r.rc);
    EXPECT_EQ(peer().count("proxy") - before, 1);
    const std::string report = c.report();
    EXPECT_TRUE(contains(report, "<ProxyHTTP>127.0.0.1, port: " + port + r.description + "</ProxyHTTP>")) << report;
    if (*r.password != '\0') {
      EXPECT_FALSE(contains(report, r.password)) << report;
      EXPECT_FALSE(contains(logged, r.password)) << logged;
    }
    EXPECT_TRUE(contains(logged, "127.0.0.1, port: " + port)) << logged;
    if (rc == 0) {
      EXPECT_EQ(text(body), "hello world");
    }
  }
}

TEST_F(NetMgrHttpTest, PostEchoesAndReportsSuccess)
{
  NetContext c;
  const std::string data = std::string("binary\0data\r\n", 13);
  std::vector<char> body;
  EXPECT_EQ(static_cast<int>(c.ctx.netManager.httpPost(url("/echo").c_str(), data.data(),
                                                        static_cast<int>(data.size()), body, true)),
            0);
  EXPECT_EQ(text(body), data);
  const std::string report = c.report();
  EXPECT_TRUE(contains(report, "<I>Próba połączenia z serwerem HTTP(POST): " + url("/echo") + "</I>")) << report;
  EXPECT_TRUE(contains(report, "<I>Proxy HTTP: brak</I>")) << report;
  EXPECT_TRUE(contains(report, "<I>Sukces operacji HTTP(S)</I>")) << report;
  const std::string sent = peer().headers("/echo");
  EXPECT_TRUE(contains(sent, "Connection: close")) << sent;
  EXPECT_FALSE(contains(sent, "User-Agent")) << sent;

  // A POST is not redirected, and a TLS answer to it is a protocol error.
  NetContext d;
  std::vector<char> untouched{'u'};
  EXPECT_EQ(static_cast<int>(d.ctx.netManager.httpPost(url("/redirect/302?to=/hello").c_str(), "x", 1, untouched,
                                                        false)),
            19);
  EXPECT_EQ(static_cast<int>(d.ctx.netManager.httpPost(url("/tlsalert").c_str(), "x", 1, untouched, false)), 25);
  EXPECT_EQ(text(untouched), "u");
}

TEST_F(NetMgrHttpTest, HttpsToAPlainServerIsATlsFailure)
{
  NetContext c;
  std::vector<char> body;
  const std::string https = "https://127.0.0.1:" + std::to_string(peer().port()) + "/hello";
  // The plain peer cannot answer the TLS socket: the client's result 15, kept
  // with its alert.
  EXPECT_EQ(static_cast<int>(c.ctx.netManager.httpGet(https.c_str(), body)), 25);
  EXPECT_TRUE(contains(c.report(), "<E>Błąd klienta HTTP: 15</E>")) << c.report();
  EXPECT_TRUE(contains(c.report(), "<E>Błąd protokołu TLS: Level: FATAL, Description: ")) << c.report();

  // Inside the check of a TLS peer no HTTPS request starts; HTTP still does.
  {
    TlsPeerCheckGuard guard;
    NetContext d;
    EXPECT_EQ(static_cast<int>(d.ctx.netManager.httpGet(https.c_str(), body)), 52);
    EXPECT_EQ(static_cast<int>(d.ctx.netManager.httpPost(https.c_str(), "x", 1, body, false)), 52);
    EXPECT_TRUE(contains(d.report(), std::string("<E>") + getErrDesc(CommonError(52)))) << d.report();
    EXPECT_EQ(static_cast<int>(d.ctx.netManager.httpGet(url("/hello").c_str(), body)), 0);
    // A redirection to HTTPS is refused the same way.
    EXPECT_EQ(static_cast<int>(d.ctx.netManager.httpGet(url("/redirect/302?to=" + https).c_str(), body)), 52);
  }
  EXPECT_FALSE(TlsPeerCheckGuard::active());
}

TEST_F(NetMgrHttpTest, HostilePeersEndWithinTheBounds)
{
  struct Row {
    const char* name;
    const char* path;
    uint32_t maxBody;
    int rc;
    double maxSeconds;
  };
  // Read time-out 1 s, so the whole call has 2 s.
  const Row rows[] = {
      {"stalls", "/stall", 0, 21, 2.0},
      {"trickles its header", "/trickle", 0, 21, 2.0},
      {"floods a body", "/flood", 1u << 20, 22, 2.5},
      {"floods chunks", "/floodchunked", 1u << 20, 22, 2.5},
      {"floods header fields", "/floodheaders", 0, 22, 2.5},
      {"redirects slowly", "/slowchain/10?delay=0.4", 0, 21, 2.8},
      {"body at the limit", "/big/1000", 1000, 0, 2.0},
      {"body one past the limit", "/big/1001", 1000, 22, 2.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NetContext c;
    c.ctx.netManager.timeoutMs = 1000;
    if (r.maxBody != 0)
      c.ctx.netManager.maxBodySize = r.maxBody;
    std::vector<char> body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(static_cast<int>(c.ctx.netManager.httpGet(url(r.path).c_str(), body)), r.rc) << c.report();
    EXPECT_LT(secondsSince(start), r.maxSeconds);
    if (r.rc == 0) {
      EXPECT_EQ(body.size(), static_cast<size_t>(r.maxBody));
    }
  }
  // The default limit holds without a setting.
  EXPECT_EQ(NetworkManager().maxBodySize, 64u * 1024u * 1024u);
}

// HTTPS to `openssl s_server -WWW` that asks for a client certificate
// (-verify) or requires one (-Verify). Without a user certificate the
// manager's client answers a request with an empty Certificate and goes on;
// with one it presents it, so that a server that requires it is served.
TEST(NetMgrHttps, ServersThatAskForAClientCertificate)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  ASSERT_TRUE(tlsfront::clientLeaf());
  suitetest::ScratchDir dir;
  const std::string served = "served over HTTPS\n";
  suitetest::writeFile(dir.file("served.txt"), served);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool userCertificate;
    bool served;
  } cases[] = {
      {"asks, TLS 1.2, no user certificate", {"-verify", "1", "-tls1_2"}, false, true},
      {"asks, TLS 1.3, no user certificate", {"-verify", "1", "-tls1_3"}, false, true},
      {"requires, TLS 1.2, no user certificate", {"-Verify", "1", "-tls1_2"}, false, false},
      {"requires, TLS 1.3, no user certificate", {"-Verify", "1", "-tls1_3"}, false, false},
      {"requires, TLS 1.2, user certificate", {"-Verify", "1", "-tls1_2"}, true, true},
      {"requires, TLS 1.3, user certificate", {"-Verify", "1", "-tls1_3"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tlsfront::WwwServer server(dir.file(""), c.options);
    ASSERT_NE(server.port(), 0) << server.log();
    tlsfront::CoreClones clones(c.userCertificate ? "cli-net" : "");  // outlives the manager's factory
    NetContext n;
    if (c.userCertificate)
      n.ctx.keyManager.signCert = tlspeer::sessionCert(tlspeer::sessionPki().der("cli-net"));
    clones.install(*n.ctx.netManager.httpsSocketFactory());
    std::vector<char> body;
    const int rc = static_cast<int>(n.ctx.netManager.httpGet(server.url("/served.txt").c_str(), body));
    if (c.served) {
      EXPECT_EQ(rc, 0) << n.report() << server.log();
      EXPECT_EQ(text(body), served);
    } else {
      EXPECT_NE(rc, 0) << server.log();
      EXPECT_TRUE(body.empty());
    }
    // The server saw our certificate exactly when we had one.
    EXPECT_EQ(contains(server.log(), "CN = net-client"), c.userCertificate) << server.log();
  }
}

}  // namespace
