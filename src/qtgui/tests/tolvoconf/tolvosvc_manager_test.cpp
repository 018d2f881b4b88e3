// The remote-signing configuration manager over the activation and keys
// doubles: init's refusals and what it builds (trust contexts from the
// configured files, the clients, once), the registration and its wait with
// every way it ends, the certificate of a key, the trust context refusing a
// foreign CA, the way through a proxy, and the configuration edits on a TOML
// fixture read back by the model.
#include "cardservice/cardsvc_fixture.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "TolvoException.h"
#include "TolvoManager.h"
#include "src/src/tsl/tslmanager.h"
#include "tolvo/tolvo_config_fixture.h"

namespace svctest {
namespace {

const char kConfigFailed[] = "Konfiguracja nie powiodła się!";
const char kInitFailed[] = "Wystąpił problem z inicjowaniem połączenia z serwerem";
const char kRejected[] = "Transakcja została odrzucona!";
const char kTimedOut[] = "Upłynął limit czasu oczekiwania na odpowiedź!";
const char kNotSaved[] = "Nie udało się zapisać certyfikatu w systemie";

bool contains(const std::string& text, const std::string& sought)
{
  return text.find(sought) != std::string::npos;
}

std::size_t count(const std::string& text, const std::string& sought)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at + 1))
    ++n;
  return n;
}

// The text thrown by `call`, with "<none>" when nothing was thrown and a
// mark when it was a TolvoException.
template <class F>
std::string thrown(F call)
{
  try {
    call();
  } catch (const TolvoException& e) {
    return std::string("TolvoException:") + e.what();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<none>";
}

// One service's table of the configuration file.
struct Service {
  std::string url;
  std::string tlsCert;  // TLS_CERT; left out when empty
  std::string tlsSub;   // TLS_SUB; left out when empty
};

class TolvoMgr : public ServiceClientTest {
protected:
  void SetUp() override
  {
    ServiceClientTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    settings().GuiHelpLine = kHelpLine;
    root = tlspeer::sessionPki().file("root.pem");
  }

  std::string configPath() const { return dir.file("novariCloud.ini"); }
  // The services' tables; TLS_SUB2 names a file that does not exist, so that
  // no installed default is read.
  void writeConfig(const Service& activation, const Service& keys, const std::string& more = "")
  {
    auto table = [&](const char* name, const Service& s) {
      std::string t = std::string("[") + name + "]\nURL = \"" + s.url + "\"\n";
      if (!s.tlsCert.empty())
        t += "TLS_CERT = \"" + s.tlsCert + "\"\n";
      if (!s.tlsSub.empty())
        t += "TLS_SUB = \"" + s.tlsSub + "\"\n";
      return t + "TLS_SUB2 = \"" + dir.file("absent2.cer") + "\"\n";
    };
    suitetest::writeFile(configPath(), more + table("tolvoActivation", activation) + table("tolvoKeys", keys) +
                                           "[tolvo]\nURL = \"https://s.test/\"\n"
                                           "[KarvenCloud]\nURL = \"https://c.test/\"\n");
  }
  // Both services on their doubles, trusting the session root.
  void writeConfig(const ServiceDouble& activation, const ServiceDouble& keys, const std::string& more = "")
  {
    writeConfig({activation.url("web-service/activation"), root, ""}, {keys.url("web-service/keys"), root, ""},
                more);
  }
  bool load(TolvoManager& m) { return m.reloadConfig(configPath(), "", "", ""); }

  suitetest::ScratchDir dir;
  std::string root;
};

TEST_F(TolvoMgr, InitRefusesEveryBadConfiguration)
{
  ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE);
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  const std::string au = a.url("web-service/activation"), ku = k.url("web-service/keys");
  suitetest::writeFile(dir.file("garbage.cer"), "not a certificate");
  struct Case {
    const char* name;
    Service activation, keys;
    bool load;                 // reloadConfig before init
    bool activationReady;      // after the failed init
    std::string logged;        // a line of the log, or empty
  } cases[] = {
      {"never loaded", {au, root, ""}, {ku, root, ""}, false, false, ""},
      {"activation without a TLS root", {au, "", ""}, {ku, root, ""}, true, false,
       "Configruation error no TLS root for " + au},
      {"keys without a TLS root", {au, root, ""}, {ku, "", ""}, true, false, "Configruation error no TLS root"},
      {"missing root file", {au, root, ""}, {ku, dir.file("none.cer"), ""}, true, false,
       "Configruation error Błędny certyfikat TLS: " + dir.file("none.cer")},
      {"root file not a certificate", {au, dir.file("garbage.cer"), ""}, {ku, root, ""}, true, false,
       "Configruation error Błędny certyfikat TLS: " + dir.file("garbage.cer")},
      {"plain http", {"http://localhost:" + std::to_string(a.port) + "/x", root, ""}, {ku, root, ""}, true, false,
       "Configruation error invalid address"},
      {"keys address upper-case scheme", {au, root, ""}, {"HTTPS://localhost:1/keys", root, ""}, true, true,
       "Configruation error invalid address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeConfig(c.activation, c.keys);
    TolvoManager m;
    if (c.load) {
      ASSERT_TRUE(load(m));
    }
    const std::size_t before = logText().size();
    EXPECT_EQ(kConfigFailed, thrown([&] { m.init(); }));
    EXPECT_EQ(c.activationReady, m.activatorServerInited());
    EXPECT_FALSE(m.keyIdServerInited());
    if (!c.logged.empty()) {
      EXPECT_TRUE(contains(logText().substr(before), c.logged)) << logText().substr(before);
    }
    // Nothing half-built answers: no request reached a double.
    bool failed = false;
    std::string text, deviceId;
    m.activate(failed, text, deviceId, nullptr, nullptr, nullptr);
    EXPECT_EQ(c.activationReady, !failed || text != kInitFailed);
    std::string certificate;
    EXPECT_EQ("", thrown([&] { m.getCertificateById("K", certificate); }));
  }
  EXPECT_TRUE(k.lines().empty());

  // A file that does not parse: the load fails and so does init.
  suitetest::writeFile(configPath(), "[[[ not toml");
  TolvoManager m;
  EXPECT_FALSE(load(m));
  EXPECT_EQ(kConfigFailed, thrown([&] { m.init(); }));
}

TEST_F(TolvoMgr, InitBuildsContextsAndClientsOnce)
{
  ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE);
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  // The activation service names no sub-CA (the default name is looked for
  // and, absent, skipped); the keys service names a readable one.
  const std::string sub = tlspeer::sessionPki().file("srv-rsa.pem");
  writeConfig({a.url("web-service/activation"), root, ""}, {k.url("web-service/keys"), root, sub});
  TolvoManager m;
  ASSERT_TRUE(load(m));
  EXPECT_FALSE(m.activatorServerInited());
  ASSERT_EQ("<none>", thrown([&] { m.init(); }));
  EXPECT_TRUE(m.activatorServerInited());
  EXPECT_TRUE(m.keyIdServerInited());
  std::string log = logText();
  EXPECT_EQ(2u, count(log, "root path = " + root)) << log;
  EXPECT_TRUE(contains(log, "sub path subCa.cer")) << log;
  EXPECT_TRUE(contains(log, "sub path " + sub)) << log;
  EXPECT_EQ(1u, count(log, "subPath wczytano =1")) << log;
  EXPECT_EQ(0u, count(log, "sub2Path wczytano =")) << log;
  EXPECT_TRUE(contains(log, "Reload sign URL = " + a.url("web-service/activation"))) << log;
  EXPECT_TRUE(contains(log, "reload sign URL = " + k.url("web-service/keys"))) << log;

  // A second init, after a load of other addresses, builds nothing new: the
  // clients keep talking to the first services.
  ServiceDouble other(KEYS_SERVICE_DOUBLE);
  ASSERT_NE(0, other.port);
  writeConfig({a.url("web-service/activation"), root, ""}, {other.url("web-service/keys"), root, ""});
  ASSERT_TRUE(load(m));
  ASSERT_EQ("<none>", thrown([&] { m.init(); }));
  log = logText();
  EXPECT_EQ(2u, count(log, "root path = ")) << log;
  EXPECT_EQ(2u, count(log, "Reload sign URL = ")) << log;
  EXPECT_EQ(1u, count(log, "KeyIdManager. init")) << log;
  std::string certificate;
  ASSERT_EQ("<none>", thrown([&] { m.getCertificateById("KEY-2", certificate); }));
  EXPECT_EQ("getCertificateByKeyId keyId=KEY-2", k.lastRequest());
  EXPECT_TRUE(other.lines().empty());
}

TEST_F(TolvoMgr, RegistrationEndsWithTheServiceDecision)
{
  struct Case {
    const char* create;  // createNewDeviceId's script, or null
    const char* poll;    // getDeviceIdByInternalId's script
    bool failed;
    std::string text;
    const char* deviceId;
    std::size_t polls;
  } cases[] = {
      {nullptr, "awaiting:2:generated", false, "", "DEV-int-KEY-1", 3},
      {nullptr, "awaiting:0:rejected", true, kRejected, "kept", 1},
      {nullptr, "awaiting:1:timedout", true, kTimedOut, "kept", 2},
      // A poll that fails ends the wait with its cause; a registration the
      // service refuses is never polled.
      {nullptr, "fault:e=TRANSACTION_NOT_FOUND/gone", true, helpDesk(), "kept", 1},
      {nullptr, "awaiting:1:generated-nodevid", true, helpDesk(), "kept", 2},
      {"fault:e=DEVICE_ID_ALREADY_GENERATED/again", "ok", true, helpDesk(), "kept", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poll);
    DoubleOptions o;
    o.script["getDeviceIdByInternalId"] = c.poll;
    if (c.create != nullptr)
      o.script["createNewDeviceId"] = c.create;
    ServiceDouble a(ACTIVATION_SERVICE_DOUBLE, o), k(KEYS_SERVICE_DOUBLE);
    ASSERT_NE(0, a.port);
    ASSERT_NE(0, k.port);
    writeConfig(a, k);
    TolvoManager m;
    ASSERT_TRUE(load(m));
    ASSERT_EQ("<none>", thrown([&] { m.init(); }));
    bool failed = !c.failed;
    std::string text = "stale", deviceId = "kept";
    const std::string key = "KEY-1", name = "desk", description = "opis";
    m.activate(failed, text, deviceId, &key, &name, &description);
    EXPECT_EQ(c.failed, failed);
    if (c.failed) {
      EXPECT_EQ(c.text, text);
    }
    EXPECT_EQ(c.deviceId, deviceId);
    const std::vector<std::string> requests = a.lines();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("createNewDeviceId keyId=KEY-1 deviceName=desk description=opis", requests.front());
    EXPECT_EQ(c.polls, requests.size() - 1);
  }
}

TEST_F(TolvoMgr, RegistrationBeforeInitAsksNothing)
{
  ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE);
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  writeConfig(a, k);
  TolvoManager m;
  ASSERT_TRUE(load(m));
  bool failed = false;
  std::string text, deviceId = "kept";
  const std::string key = "K";
  m.activate(failed, text, deviceId, &key, nullptr, nullptr);
  EXPECT_TRUE(failed);
  EXPECT_EQ(kInitFailed, text);
  EXPECT_EQ("kept", deviceId);
  EXPECT_TRUE(a.lines().empty());
}

TEST_F(TolvoMgr, RegistrationWaitIsBounded)
{
  {
    SCOPED_TRACE("a silent service: the poll's time-out ends the wait");
    settings().GuiServiceTimeout = 2;
    DoubleOptions o;
    o.script["getDeviceIdByInternalId"] = "silent";
    ServiceDouble a(ACTIVATION_SERVICE_DOUBLE, o), k(KEYS_SERVICE_DOUBLE);
    ASSERT_NE(0, a.port);
    writeConfig(a, k);
    TolvoManager m;
    ASSERT_TRUE(load(m));
    ASSERT_EQ("<none>", thrown([&] { m.init(); }));
    bool failed = false;
    std::string text, deviceId = "kept";
    m.activate(failed, text, deviceId, nullptr, nullptr, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(helpDesk(), text);
    EXPECT_EQ("kept", deviceId);
    EXPECT_EQ(2u, a.lines().size());
    settings().GuiServiceTimeout = 30;
  }
  SCOPED_TRACE("a service that never decides, with a time-out of its own out of range");
  DoubleOptions o;
  o.script["createNewDeviceId"] = "timeout:-100000";
  o.script["getDeviceIdByInternalId"] = "awaiting:0:never";
  ServiceDouble a(ACTIVATION_SERVICE_DOUBLE, o), k(KEYS_SERVICE_DOUBLE);
  ASSERT_NE(0, a.port);
  writeConfig(a, k);
  TolvoManager m;
  ASSERT_TRUE(load(m));
  ASSERT_EQ("<none>", thrown([&] { m.init(); }));
  bool failed = false;
  std::string text, deviceId = "kept";
  m.activate(failed, text, deviceId, nullptr, nullptr, nullptr);
  EXPECT_TRUE(failed);
  EXPECT_EQ(kTimedOut, text);
  EXPECT_EQ("kept", deviceId);
  // One poll a second for the margin the service's time-out (taken as 0)
  // leaves: more than one, never more than the margin allows.
  const std::size_t polls = a.lines().size() - 1;
  EXPECT_GT(polls, 1u);
  EXPECT_LE(polls, 31u);
  EXPECT_TRUE(contains(logText(), "TolvoManager::activate. no decision within the time-out"));
}

TEST_F(TolvoMgr, CertificateOfAKey)
{
  {
    TolvoManager m;
    std::string certificate = "kept";
    // Before init: an empty text, not a TolvoException.
    EXPECT_EQ("", thrown([&] { m.getCertificateById("K", certificate); }));
    EXPECT_EQ("kept", certificate);
    EXPECT_TRUE(contains(logText(), "TolvoManager::getCertificateById.END Server error! keyIdServerInited = false"));
  }
  struct Case {
    const char* mode;
    std::string thrown;
    const char* certificate;
  } cases[] = {
      {"ok", "<none>", "-----BEGIN CERTIFICATE-----\nQUNDT1VOVA==\n-----END CERTIFICATE-----\n"},
      {"fault:e=CERTIFICATE_NOT_FOUND/none", "Nie znaleziono certyfikatu dla konta!", "kept"},
      {"fault:nodetail", helpDesk(), "kept"},
      {"empty", helpDesk(), "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DoubleOptions o;
    o.script["getCertificateByKeyId"] = c.mode;
    ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE, o);
    ASSERT_NE(0, k.port);
    writeConfig(a, k);
    TolvoManager m;
    ASSERT_TRUE(load(m));
    ASSERT_EQ("<none>", thrown([&] { m.init(); }));
    std::string certificate = "kept";
    EXPECT_EQ(c.thrown, thrown([&] { m.getCertificateById("KEY-9", certificate); }));
    EXPECT_EQ(c.certificate, certificate);
    EXPECT_EQ("getCertificateByKeyId keyId=KEY-9", k.lastRequest());
    if (c.thrown != "<none>") {
      EXPECT_TRUE(contains(logText(), "TolvoManager::getCertificateById. END Wystąpił błąd podczas pobierania "
                                      "certyfikatu! "));
    }
  }
}

TEST_F(TolvoMgr, TrustIsTheConfiguredRootOnly)
{
  // The doubles serve the session root's leaf; the configuration trusts
  // another CA for the keys service, so its handshake fails while the
  // activation service, configured with the session root, answers.
  ASSERT_TRUE(tolvocfgtest::Certs::get().ok);
  const std::string foreign = tolvocfgtest::Certs::get().dir.file("ca1.pem");
  ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE);
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  writeConfig({a.url("web-service/activation"), root, ""}, {k.url("web-service/keys"), foreign, ""});
  TolvoManager m;
  ASSERT_TRUE(load(m));
  ASSERT_EQ("<none>", thrown([&] { m.init(); }));
  std::string certificate = "kept";
  EXPECT_EQ(helpDesk(), thrown([&] { m.getCertificateById("K", certificate); }));
  EXPECT_EQ("kept", certificate);
  EXPECT_TRUE(k.lines().empty()) << "a request passed the refused handshake";
  EXPECT_TRUE(contains(logText(), "Niezaufany certyfikat")) << logText();
  bool failed = true;
  std::string text, deviceId;
  m.activate(failed, text, deviceId, nullptr, nullptr, nullptr);
  EXPECT_FALSE(failed) << text;
  EXPECT_EQ("DEV-int-none", deviceId);
}

TEST_F(TolvoMgr, ThroughTheConfiguredProxy)
{
  SUITE_NEED_PROGRAM("tinyproxy", "tinyproxy");
  ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE);
  ASSERT_NE(0, k.port);
  Tinyproxy proxy(k.port);
  ASSERT_TRUE(proxy.ready) << "tinyproxy did not start";
  const std::string password = "Mgr-Proxy-Secret-4";
  TSLManager* tsl = TSLManager::getInstance();
  std::string host, user, saved;
  int port = 0;
  tsl->getProxy(host, port, user, saved);
  tsl->setProxy("127.0.0.1", proxy.port, "alice", password.c_str());
  writeConfig(a, k);
  TolvoManager m;
  const bool loaded = load(m);
  tsl->setProxy(host.c_str(), port, user.c_str(), saved.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ("127.0.0.1", m.config().getProxyHost());
  ASSERT_EQ("<none>", thrown([&] { m.init(); }));
  std::string certificate;
  ASSERT_EQ("<none>", thrown([&] { m.getCertificateById("KEY-P", certificate); }));
  EXPECT_FALSE(certificate.empty());
  // Through the tunnel the service sees an origin-form request without the
  // proxy's headers.
  ASSERT_FALSE(k.lines("HTTP ").empty());
  EXPECT_EQ("path=/web-service/keys action=urn:getCertificateByKeyId", k.lines("HTTP ").back());
  EXPECT_TRUE(k.lines("PROXYHEADER ").empty());
  EXPECT_TRUE(contains(suitetest::readFile<std::string>(proxy.log), "CONNECT"));
  const std::string log = logText();
  EXPECT_TRUE(contains(log, "ServiceManager:: Proxy port: " + std::to_string(proxy.port))) << log;
  EXPECT_FALSE(contains(log, password)) << log;
}

TEST_F(TolvoMgr, ConfigurationEditsOnATomlFile)
{
  SUITE_NEED_PATH("/usr/bin/python3", "python3");
  const tolvocfgtest::Certs& certs = tolvocfgtest::Certs::get();
  ASSERT_TRUE(certs.ok);
  writeConfig({"https://a.test/ws", root, ""}, {"https://k.test/ws", root, ""},
              tolvocfgtest::tokenEntry("DEV-A", certs.b64("A1")));
  TolvoManager m;
  ASSERT_TRUE(load(m));

  struct Check {
    const char* cert;
    bool present;
  } checks[] = {{"A1", true}, {"A2", false}, {"B1", false}};
  for (const Check& c : checks)
    EXPECT_EQ(c.present, m.checkCertificateIsInConfiguration(certs.pem(c.cert))) << c.cert;
  EXPECT_EQ("Wystąpił błąd odczytu certyfikatu!",
            thrown([&] { m.checkCertificateIsInConfiguration("-----BEGIN CERTIFICATE-----\nAAAA\n"); }));
  EXPECT_EQ("Wystąpił błąd odczytu certyfikatu!", thrown([&] { m.checkCertificateIsInConfiguration(""); }));

  // The renewed certificate of key A replaces A1 in the token of that key.
  ASSERT_EQ("<none>", thrown([&] { m.updateCertificateInConfiguration(certs.pem("A2")); }));
  EXPECT_TRUE(m.checkCertificateIsInConfiguration(certs.pem("A2")));
  EXPECT_FALSE(m.checkCertificateIsInConfiguration(certs.pem("A1")));
  EXPECT_NE("<none>", thrown([&] { m.updateCertificateInConfiguration(certs.pem("B1")); }));

  // A PEM certificate is stored with the new device; tomllib reads it back.
  const std::string before = suitetest::readFile<std::string>(configPath());
  ASSERT_EQ("<none>", thrown([&] { m.saveConfig("DEV-B", certs.pem("B1")); }));
  EXPECT_TRUE(m.checkCertificateIsInConfiguration(certs.pem("B1")));
  suitetest::writeFile(dir.file("check.py"),
                       "import sys, tomllib\nd = tomllib.load(open(sys.argv[1], 'rb'))\n"
                       "print(' '.join(t['DEV_ID'] + '=' + t['CRT'] for t in d['tolvoToken']))\n");
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "python3 check.py novariCloud.ini", out)) << out;
  EXPECT_TRUE(contains(out, "DEV-B=" + certs.b64("B1") + " ")) << out;
  EXPECT_TRUE(contains(out, "DEV-A=" + certs.b64("A2") + "\n")) << out;

  // A bare Base64 certificate is refused by the model, which writes nothing:
  // the read-back tells, and the file stays as it was.
  const std::string saved = suitetest::readFile<std::string>(configPath());
  EXPECT_NE(before, saved);
  EXPECT_EQ(std::string("TolvoException:") + kNotSaved, thrown([&] { m.saveConfig("DEV-C", certs.b64("C1")); }));
  EXPECT_EQ(saved, suitetest::readFile<std::string>(configPath()));
  // Nor does an existing device id pass for a stored one.
  EXPECT_EQ(std::string("TolvoException:") + kNotSaved, thrown([&] { m.saveConfig("DEV-B", "no armour"); }));
  EXPECT_EQ(std::string("TolvoException:") + kNotSaved, thrown([&] { m.registerCert(certs.pem("A1")); }));
}

}  // namespace
}  // namespace svctest
