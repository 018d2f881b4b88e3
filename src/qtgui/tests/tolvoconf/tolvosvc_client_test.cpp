// The remote-signing account's activation and keys clients against their
// doubles over the suite's TLS: the registration and its polling, the
// certificate of a key, answers without their result, the services' faults as
// they arrive on the wire, every request checked by the services' schema, a
// foreign CA, a silent service and the way through an authenticating proxy.
#include "cardservice/cardsvc_fixture.h"

#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

#include "ActivatorManager.h"
#include "KeyIdManager.h"

namespace svctest {
namespace {

bool contains(const std::string& text, const std::string& sought)
{
  return text.find(sought) != std::string::npos;
}

// Only the named operation gets an entry in the script map. The mode string is read by the double,
// so "awaiting:2:generated" has meaning there and not in this file.
DoubleOptions scripted(const std::string& operation, const std::string& mode)
{
  DoubleOptions o;
  o.script[operation] = mode;
  return o;
}

// Builds clients on the fixture's shared context, core->ctx. The managers take a plain pointer to
// it, so a client must not outlive the test that made it.
class TolvoSvcClients : public ServiceClientTest {
protected:
  // Every request the double saved is valid against `schema`.
  void checkRequests(const ServiceDouble& d, const char* schema)
  {
    // An empty list would let the loop below pass without checking anything. The ASSERT leaves
    // only this helper, so the calling test goes on after the failure is recorded.
    const std::vector<std::string> files = d.requestFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files)
      EXPECT_EQ("", schemaErrors(d.dir, schema, f)) << f;
  }
  // The default proxy argument is a value-initialised CtxProxyParam. Of the tests here, only
  // ThroughAnAuthenticatingProxy passes a filled one.
  std::unique_ptr<ActivatorManager> activator(const ServiceDouble& d, const CtxProxyParam& proxy = {})
  {
    return std::make_unique<ActivatorManager>(&core->ctx, d.url("web-service/activation").c_str(), proxy);
  }
  std::unique_ptr<KeyIdManager> keys(const ServiceDouble& d, const CtxProxyParam& proxy = {})
  {
    return std::make_unique<KeyIdManager>(&core->ctx, d.url("web-service/keys").c_str(), proxy);
  }
};

TEST_F(TolvoSvcClients, RegistrationAndPolling)
{
  // The script's number is how many polls still see "awaiting" before the decision.
  // "awaiting:2:generated" gives 0, 0 and then 3, while "awaiting:0:timedout" settles on the first
  // poll with 2. A device id is expected only for the generated case.
  struct Case {
    const char* script;
    std::vector<int> statuses;  // as the polls see them, until one is not awaiting
    const char* deviceId;
  } cases[] = {
      {"awaiting:2:generated", {0, 0, 3}, "DEV-int-KEY-1"},
      {"awaiting:1:rejected", {0, 1}, "untouched"},
      {"awaiting:0:timedout", {2}, "untouched"},
      {"awaiting:0:inactive", {4}, "untouched"},
  };
  for (const Case& c : cases) {
    // A fresh double for each case starts its script and its request records anew, which the
    // front() and back() checks below rely on.
    ServiceDouble d(ACTIVATION_SERVICE_DOUBLE, scripted("getDeviceIdByInternalId", c.script));
    ASSERT_NE(0, d.port);
    auto m = activator(d);
    // The Polish letters in the description must reach the service unchanged, so this also covers
    // the character encoding of the request.
    const std::string key = "KEY-1", name = "desk", description = "Zażółć";
    std::string internalId, text;
    ASSERT_EQ(0, m->activate(internalId, &key, &name, &description, text)) << text;
    EXPECT_EQ("int-KEY-1", internalId);
    EXPECT_EQ("createNewDeviceId keyId=KEY-1 deviceName=desk description=Zażółć", d.lastRequest());
    std::vector<int> seen;
    // A marker value, so that a write by a poll that brings no id shows up, even the write of an
    // empty string.
    std::string deviceId = "untouched";
    DevIDStatus status = AWAITING_ACCEPTANCE;
    // The cap of ten keeps a client that never leaves the awaiting state from looping forever; the
    // longest case needs three polls. The status starts as awaiting so that the first poll runs.
    for (int i = 0; i < 10 && status == AWAITING_ACCEPTANCE; ++i) {
      // A rejection or a timeout on the phone is still a successful call returning 0; the decision
      // is carried by status alone.
      ASSERT_EQ(0, m->getDeviceIdByInternalId(status, deviceId, internalId, text)) << text;
      // Each answer's memory goes once it has been read, so polling does not
      // grow the context.
      EXPECT_EQ(nullptr, m->context()->alist);
      // gSOAP tracks raw allocations and C++ objects in separate lists, so both have to be empty.
      EXPECT_EQ(nullptr, m->context()->clist);
      seen.push_back(status);
      if (status == AWAITING_ACCEPTANCE) {
        EXPECT_EQ("untouched", deviceId);
      }
    }
    // Comparing the whole sequence checks the number of polls as well as their values: one poll
    // too many or too few changes its length.
    EXPECT_EQ(c.statuses, seen) << c.script;
    EXPECT_EQ(c.deviceId, deviceId) << c.script;
    EXPECT_EQ("", text);
    EXPECT_EQ("getDeviceIdByInternalId deviceInternalId=int-KEY-1", d.lastRequest());
    const std::vector<std::string> http = d.lines("HTTP ");
    ASSERT_FALSE(http.empty());
    // Both operations share one path, so the action is what tells the registration, sent first,
    // from the last poll.
    EXPECT_EQ("path=/web-service/activation action=urn:createNewDeviceId", http.front());
    EXPECT_EQ("path=/web-service/activation action=urn:getDeviceIdByInternalId", http.back());
    checkRequests(d, "activation_service.xsd");
  }
}

TEST_F(TolvoSvcClients, RegistrationWithoutOptionalElements)
{
  ServiceDouble d(ACTIVATION_SERVICE_DOUBLE);
  ASSERT_NE(0, d.port);
  auto m = activator(d);
  std::string internalId, text;
  // Null pointers leave the optional elements out of the request, which the double records as "-".
  ASSERT_EQ(0, m->activate(internalId, nullptr, nullptr, nullptr, text)) << text;
  EXPECT_EQ("int-none", internalId);
  EXPECT_EQ("createNewDeviceId keyId=- deviceName=- description=-", d.lastRequest());
  // The request element stays, empty.
  EXPECT_TRUE(contains(d.lastRequestXml(), "<request")) << d.lastRequestXml();
  checkRequests(d, "activation_service.xsd");
}

TEST_F(TolvoSvcClients, AnswersWithoutTheirResult)
{
  struct Case {
    const char* operation;
    const char* mode;
  } cases[] = {
      {"createNewDeviceId", "empty"},
      {"getDeviceIdByInternalId", "empty"},
      {"getDeviceIdByInternalId", "awaiting:0:generated-nodevid"},
  };
  for (const Case& c : cases) {
    ServiceDouble d(ACTIVATION_SERVICE_DOUBLE, scripted(c.operation, c.mode));
    ASSERT_NE(0, d.port);
    auto m = activator(d);
    std::string internalId = "kept", text;
    // The starting value is one that no case here scripts as an answer, so a status stored before
    // the failure is noticed would be seen at the end.
    DevIDStatus status = TRANSACTION_REJECTED;
    std::string deviceId = "kept";
    // Each case makes one of the two calls, chosen by operation name. The shared checks below then
    // cover all outputs, and those not passed to the call keep their starting value trivially.
    const int rc = std::string(c.operation) == "createNewDeviceId"
                       ? m->activate(internalId, nullptr, nullptr, nullptr, text)
                       : m->getDeviceIdByInternalId(status, deviceId, "int-1", text);
    EXPECT_EQ(2, rc) << c.operation << " " << c.mode;
    EXPECT_FALSE(text.empty()) << c.mode;
    // Nothing half-read reaches the caller: no empty identifier.
    EXPECT_EQ("kept", internalId);
    EXPECT_EQ("kept", deviceId);
    EXPECT_EQ(TRANSACTION_REJECTED, status);
  }
  ServiceDouble d(KEYS_SERVICE_DOUBLE, scripted("getCertificateByKeyId", "empty"));
  ASSERT_NE(0, d.port);
  std::string certificate = "kept", text;
  // The client is a temporary that is gone after this statement; the certificate and the text are
  // the test's own strings.
  EXPECT_EQ(2, keys(d)->getCertificateById("K", certificate, text));
  EXPECT_EQ("kept", certificate);
  EXPECT_FALSE(text.empty());
}

TEST_F(TolvoSvcClients, ActivationFaultsFromTheWire)
{
  // In a fault script, e=NAME/message gives one errors entry: "e=SMS_LIMIT_REACHED/limit" makes
  // the log hold "limit" as the message. Whatever the detail holds, the caller's text must be the
  // fault string alone, with the error code left to the log.
  struct Case {
    const char* mode;
    const char* text;
    const char* logged;  // a line the log must hold, or null
  } cases[] = {
      // The error-code name is appended, then the fault string replaces it.
      {"fault:e=DEVICE_ID_ALREADY_GENERATED/already", "refused by the service double",
       "ActivatorManager::processFault error code: DEVICE_ID_ALREADY_GENERATED"},
      {"fault:e=SMS_LIMIT_REACHED/limit;v=phone/bad", "refused by the service double",
       "ActivatorManager::processFault error message: limit"},
      {"fault:d=no errors", "refused by the service double", nullptr},
      {"fault:nodetail", "refused by the service double", nullptr},
  };
  for (const Case& c : cases) {
    ServiceDouble d(ACTIVATION_SERVICE_DOUBLE, scripted("createNewDeviceId", c.mode));
    ASSERT_NE(0, d.port);
    auto m = activator(d);
    const std::string key = "K";
    std::string internalId = "kept", text;
    EXPECT_EQ(2, m->activate(internalId, &key, nullptr, nullptr, text)) << c.mode;
    EXPECT_EQ(c.text, text) << c.mode;
    EXPECT_EQ("kept", internalId);
    // The cases without an errors entry have no line to look for, and building a std::string from
    // a null pointer is undefined.
    if (c.logged != nullptr) {
      EXPECT_TRUE(contains(logText(), c.logged)) << c.mode;
    }
    EXPECT_TRUE(contains(logText(), "ActivatorManager::activate. createNewDeviceId  Error ret: 2")) << c.mode;
  }
}

TEST_F(TolvoSvcClients, KeysCertificateAndFaults)
{
  {
    ServiceDouble d(KEYS_SERVICE_DOUBLE);
    ASSERT_NE(0, d.port);
    auto m = keys(d);
    std::string certificate, text;
    ASSERT_EQ(0, m->getCertificateById("KEY-7", certificate, text)) << text;
    // Handed on exactly as received, armour and line ends included.
    EXPECT_EQ("-----BEGIN CERTIFICATE-----\nQUNDT1VOVA==\n-----END CERTIFICATE-----\n", certificate);
    EXPECT_EQ("getCertificateByKeyId keyId=KEY-7", d.lastRequest());
    EXPECT_EQ("path=/web-service/keys action=urn:getCertificateByKeyId", d.lines("HTTP ").back());
    // A second call on the same client.
    ASSERT_EQ(0, m->getCertificateById("KEY-8", certificate, text)) << text;
    EXPECT_EQ("getCertificateByKeyId keyId=KEY-8", d.lastRequest());
    checkRequests(d, "keys_service.xsd");
  }
  // Unlike the activation client, this one returns an errors entry's name in place of the fault
  // string, and the first entry wins when there are two. Without such an entry the fault string is
  // what the caller gets.
  struct Case {
    const char* mode;
    const char* text;
  } cases[] = {
      {"bare", "QUNDT1VOVA=="},
      // The first errors entry's name stays for the caller to translate.
      {"fault:e=CERTIFICATE_NOT_FOUND/none;e=SECOND/x", "CERTIFICATE_NOT_FOUND"},
      {"fault:v=keyId/empty;d=bad key", "refused by the service double"},
      {"fault:nodetail", "refused by the service double"},
      {"fault:noproblem", "refused by the service double"},
  };
  for (const Case& c : cases) {
    ServiceDouble d(KEYS_SERVICE_DOUBLE, scripted("getCertificateByKeyId", c.mode));
    ASSERT_NE(0, d.port);
    std::string certificate, text;
    const int rc = keys(d)->getCertificateById("K", certificate, text);
    // For "bare" the call succeeds, and the case's text is the expected certificate instead of an
    // error: a body without PEM armour is passed on as it came.
    if (std::string(c.mode) == "bare") {
      EXPECT_EQ(0, rc);
      EXPECT_EQ(c.text, certificate);
    } else {
      EXPECT_EQ(2, rc) << c.mode;
      EXPECT_EQ(c.text, text) << c.mode;
      EXPECT_EQ("", certificate);
      EXPECT_TRUE(contains(logText(), "KeyIdManager::getCertificateById. error ret:2")) << c.mode;
    }
  }
}

// Key and certificate (PEM) for localhost under a CA of its own, which the
// clients' trust context does not hold.
std::string foreignCaLeaf(const suitetest::ScratchDir& dir)
{
  // The name matches the host the clients connect to and the usage fits a server, so the unknown
  // issuer is the one thing left to refuse.
  suitetest::writeFile(dir.file("ext.cnf"), "subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n");
  // Makes a self-signed CA, then a leaf request, then the leaf signed by that CA. The && chain
  // stops at the first failing step, so ok means that leaf.pem was written.
  const bool ok = suitetest::run(
      dir,
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj /CN=Foreign-CA -days 2 "
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign"
      " && openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj /CN=localhost"
      " && openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -sha256"
      " -extfile ext.cnf -out leaf.pem");
  // An empty path reports the failure; the caller asserts on it before starting a double.
  if (!ok)
    return std::string();
  suitetest::writeFile(dir.file("all.pem"), suitetest::readFile<std::string>(dir.file("leaf.key")) +
                                                suitetest::readFile<std::string>(dir.file("leaf.pem")));
  return dir.file("all.pem");
}

TEST_F(TolvoSvcClients, ForeignCaIsRefused)
{
  // Declared at test scope because o.pem names a file in this directory and both doubles below
  // start from it.
  suitetest::ScratchDir dir;
  DoubleOptions o;
  o.pem = foreignCaLeaf(dir);
  ASSERT_FALSE(o.pem.empty());
  {
    ServiceDouble d(KEYS_SERVICE_DOUBLE, o);
    ASSERT_NE(0, d.port);
    std::string certificate, text;
    // The transport fails the handshake without a fault: the return-code
    // text with the transport's own cause.
    EXPECT_EQ(2, keys(d)->getCertificateById("K", certificate, text));
    // Comparing the position with 0 anchors the text at its start, while the rest of the message
    // is left open apart from the cause checked next.
    EXPECT_EQ(0u, text.find("[TOLVO_KEYS SERVER RETURN CODE:30]\nLast soapCryptCtx error : ")) << text;
    EXPECT_TRUE(contains(text, "Niezaufany certyfikat")) << text;
    EXPECT_EQ("", certificate);
    // The double has recorded nothing at all, so the client gave up before sending the key id.
    EXPECT_TRUE(d.lines().empty()) << "a request passed the refused handshake";
  }
  ServiceDouble d(ACTIVATION_SERVICE_DOUBLE, o);
  ASSERT_NE(0, d.port);
  std::string internalId = "kept", text;
  EXPECT_EQ(2, activator(d)->activate(internalId, nullptr, nullptr, nullptr, text));
  EXPECT_EQ(0u, text.find("[TOLVO_ACTIVATION SERVER RETURN CODE:30]\nLast soapCryptCtx error : ")) << text;
  EXPECT_EQ("kept", internalId);
  EXPECT_TRUE(d.lines().empty());
}

TEST_F(TolvoSvcClients, SilentServiceEndsWithinTheTimeout)
{
  // Shortens the wait to two seconds, and has to be set before the call it is meant to limit.
  settings().GuiServiceTimeout = 2;
  ServiceDouble d(ACTIVATION_SERVICE_DOUBLE, scripted("getDeviceIdByInternalId", "silent"));
  ASSERT_NE(0, d.port);
  auto m = activator(d);
  DevIDStatus status = AWAITING_ACCEPTANCE;
  std::string deviceId, text;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(2, m->getDeviceIdByInternalId(status, deviceId, "int-1", text));
  // The lower bound shows that the call really waited and did not fail at once; it sits 200 ms
  // under the two seconds to allow for timer slack. The upper bound leaves room for a slow
  // machine.
  EXPECT_GE(t.elapsed(), 1800);
  EXPECT_LT(t.elapsed(), 10000);
  EXPECT_FALSE(text.empty());
}

// tinyproxy on a free loopback port that asks for Basic authentication and
// tunnels only to `target`.
struct AuthProxy {
  AuthProxy(int target, const std::string& user, const std::string& password)
  {
    {
      // Listening once finds a free port and stores it in port. The extra scope closes the socket
      // again, as tinyproxy could not bind the port while it is held.
      tlspeer::Socket probe = tlspeer::Socket::listenLoopback(port);
    }
    const std::string conf = dir.file("tinyproxy.conf");
    log = dir.file("tinyproxy.log");
    // ConnectPort restricts CONNECT to the double's port, and BasicAuth makes the proxy demand the
    // credentials.
    suitetest::writeFile(conf, "Port " + std::to_string(port) +
                                   "\nListen 127.0.0.1\nTimeout 20\nMaxClients 4\nAllow 127.0.0.1\n"
                                   "BasicAuth " + user + " " + password + "\nConnectPort " +
                                   std::to_string(target) + "\nLogLevel Connect\nLogFile \"" + log + "\"\n");
    // The -d switch keeps tinyproxy in the foreground, so that proc is the proxy itself and
    // stopping it ends the proxy.
    proc = std::make_unique<tlspeer::Process>(std::vector<std::string>{"tinyproxy", "-d", "-c", conf},
                                              dir.file("tinyproxy.out"));
    // Tries to connect up to 100 times with 50 ms between tries, about five seconds in all. If the
    // proxy never answers, ready stays false and the test has to check it.
    for (int i = 0; i < 100 && !ready; ++i) {
      tlspeer::Socket s = tlspeer::Socket::connectLoopback(port);
      ready = s.ok();
      if (!ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~AuthProxy() { proc->stop(); }
  // Members are destroyed in reverse order, so the directory with the configuration and the log
  // outlasts proc, which is declared last.
  suitetest::ScratchDir dir;
  std::string log;
  uint16_t port = 0;
  bool ready = false;
  std::unique_ptr<tlspeer::Process> proc;
};

TEST_F(TolvoSvcClients, ThroughAnAuthenticatingProxy)
{
  SUITE_NEED_PROGRAM("tinyproxy", "tinyproxy");
  ServiceDouble d(KEYS_SERVICE_DOUBLE);
  ASSERT_NE(0, d.port);
  const std::string password = "Pr0xy-Secret-9";
  AuthProxy proxy(d.port, "alice", password);
  ASSERT_TRUE(proxy.ready) << "tinyproxy did not start";
  CtxProxyParam p;
  p.host = "127.0.0.1";
  p.port = proxy.port;
  p.user = "alice";
  p.password = password;
  {
    auto m = keys(d, p);
    std::string certificate, text;
    ASSERT_EQ(0, m->getCertificateById("KEY-P", certificate, text)) << text;
    EXPECT_FALSE(certificate.empty());
  }
  EXPECT_EQ("getCertificateByKeyId keyId=KEY-P", d.lastRequest());
  // Through the tunnel the service sees an origin-form request without the
  // proxy's headers.
  ASSERT_FALSE(d.lines("HTTP ").empty());
  EXPECT_EQ("path=/web-service/keys action=urn:getCertificateByKeyId", d.lines("HTTP ").back());
  EXPECT_TRUE(d.lines("PROXYHEADER ").empty());
  // The proxy's own log is what proves the route: a client that ignored its proxy settings and
  // connected directly would pass the checks on the service's side too.
  const std::string plog = suitetest::readFile<std::string>(proxy.log);
  EXPECT_TRUE(contains(plog, "CONNECT")) << plog;
  const std::string log = logText();
  EXPECT_TRUE(contains(log, "ServiceManager:: Proxy port: " + std::to_string(proxy.port))) << log;
  EXPECT_TRUE(contains(log, "ServiceManager:: Proxy host: 127.0.0.1")) << log;
  // The host and port may be logged, the password may not. It is distinctive enough not to turn up
  // in the log by chance.
  EXPECT_FALSE(contains(log, password)) << log;

  // A wrong password: the proxy refuses the tunnel, the service sees nothing.
  p.password = "wrong";
  std::string certificate, text;
  EXPECT_EQ(2, keys(d, p)->getCertificateById("KEY-W", certificate, text));
  EXPECT_FALSE(text.empty());
  // The last request is still the one from the successful call, so KEY-W never reached the
  // service.
  EXPECT_EQ("getCertificateByKeyId keyId=KEY-P", d.lastRequest());
  // This searches the whole log for a plain word, so a log message that happened to contain
  // "wrong" would fail here as well.
  EXPECT_FALSE(contains(logText(), "wrong"));
}

}  // namespace
}  // namespace svctest
