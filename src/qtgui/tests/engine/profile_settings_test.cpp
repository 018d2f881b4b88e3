// The profile settings of the engine and the card service's TLS context:
// proxy and remote-seal changes read back from the profile file through the
// core (the proxy password in no file, log or report), the remote-seal
// configuration, the connection test's texts against the e-seal REST double,
// and the TLS context's trust anchors proven by handshakes with
// `openssl s_server` on 127.0.0.1.
#include "auth_fixture.h"
#include "card_tls_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "src/api/core/logwriter.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/seals/sealapi.h"
#include "src/src/tests/net/rest_double.h"
#include "src/src/tls/tls_socket.h"

namespace authtest {
namespace {

using tlstest::CardPki;
using tlstest::CardServer;
using tlstest::requestOver;

constexpr const char* kProxyPass = "px-word-52817";
constexpr const char* kSealPass = "seal-word-77139";
constexpr const char* kProfile = "GUI_AUTH_FILE";

// A text output of the core, released when it goes.
struct Out {
  char* p = nullptr;
  ~Out()
  {
    if (p != nullptr)
      mrvDeleteBuffer(p, static_cast<long>(std::strlen(p)) + 1);
  }
  std::string str() const { return p != nullptr ? p : ""; }
};

// The proxy of a profile as the core reads it.
struct Proxy {
  int rc = -1;
  std::string host, user, password;
  int port = -1;
  bool useSystem = false;
};
Proxy proxyOf(MrvProfile* p)
{
  Proxy r;
  Out h, u, w;
  r.rc = mrvGetProxy(p, &h.p, &r.port, &u.p, &w.p, &r.useSystem);
  r.host = h.str();
  r.user = u.str();
  r.password = w.str();
  return r;
}

// Keeps the process-wide proxy of the trusted-list manager, which a profile's
// proxy change also sets, for the tests after this one.
class TslProxyScope {
public:
  TslProxyScope() { TSLManager::getInstance()->getProxy(address_, port_, user_, password_); }
  ~TslProxyScope() { TSLManager::getInstance()->setProxy(address_.c_str(), port_, user_.c_str(), password_.c_str()); }

private:
  std::string address_, user_, password_;
  int port_ = 0;
};

class ProfileSettings : public EngineAuth {
protected:
  void SetUp() override
  {
    // The core's call log goes to the working directory, once the first
    // entry point of the process has switched it on: into the home
    // directory, where every file is searched for the passwords.
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr)
      savedCwd_ = cwd;
    callLog_.reset(new suitetest::EnvScope("MORVELAN_CALL_LOG", "file"));
    ASSERT_EQ(0, ::chdir(home.path().c_str()));
    EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    openFile("full", 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    // The file named by the engine, so that what is written can be read back.
    engine->profileMedia = PROFILE_MEDIA_PATH;
    file = home.file("profiles.cfg");
    engine->profileCfgFileName = QString::fromStdString(file);
    engine->initLog(QString::fromStdString(home.file("engine.log")));
  }
  void TearDown() override
  {
    if (engine && engine->tlsCtx != nullptr) {
      EXPECT_EQ(0, mrvDeinit(engine->tlsCtx));
      engine->tlsCtx = nullptr;
    }
    if (engine)
      engine->deinitLog();
    expectNoOwnSecret();
    EngineAuth::TearDown();
    if (!savedCwd_.empty()) {
      EXPECT_EQ(0, ::chdir(savedCwd_.c_str()));
    }
    callLog_.reset();
  }
  // True when this process writes the core's call log into the home
  // directory (not when an earlier test of the process started the log).
  bool callLogHere() const
  {
    return LogWriter::Get().mode() == 2 && QFileInfo::exists(QString::fromStdString(home.file("morvelan.log")));
  }

  // The profile as the file holds it now, owned by the caller.
  MrvProfile* readBack() const { return mrvReadProfile(PROFILE_MEDIA_PATH, file.c_str(), kProfile); }

  // Neither password of these tests in a file under the home directory (the
  // profile file and the engine's log among them) or in the core's report.
  void expectNoOwnSecret()
  {
    QDirIterator it(QString::fromStdString(home.path()), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    std::vector<std::string> texts;
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      if (f.open(QIODevice::ReadOnly))
        texts.push_back(f.readAll().toStdString());
    }
    if (engine) {
      engine->setReportText(QString());
      texts.push_back(engine->getMrvReportText().toStdString());
      if (engine->ctx != nullptr && mrvReportText(engine->ctx) != nullptr)
        texts.push_back(mrvReportText(engine->ctx));
    }
    for (const std::string& t : texts)
      for (const char* secret : {kProxyPass, kSealPass}) {
        const QString s = QString::fromLatin1(secret);
        const std::string utf16(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        EXPECT_EQ(std::string::npos, t.find(secret)) << "a password in the files or the report";
        EXPECT_EQ(std::string::npos, t.find(utf16)) << "a password in the files or the report";
      }
  }

  std::string file;
  TslProxyScope tslProxy;

private:
  std::string savedCwd_;
  std::unique_ptr<suitetest::EnvScope> callLog_;
};

TEST_F(ProfileSettings, ChangesReachTheProfileFile)
{
  // Each change is read back from the file before the next one. The core
  // reads a stored proxy as not using the system settings, whatever the
  // file's flag says, so the flag is read from the file too.
  struct Step {
    const char* what;
    std::function<int(MrvGuiCtx&)> change;
    Proxy proxy;       // as the core reads it (rc 0)
    long systemFlag;   // the file's USESYSTEMSETTINGS
    std::string sealAddress;  // empty: no seal configuration (214)
  } steps[] = {
      {"proxy added",
       [](MrvGuiCtx& e) { return e.addProxyInt("proxy.example", 3128, "pxuser", kProxyPass); },
       {0, "proxy.example", "pxuser", kProxyPass, 3128, false}, 0, ""},
      {"system settings used", [](MrvGuiCtx& e) { return e.setUseSystemProxySettingsInt(true); },
       {0, "proxy.example", "pxuser", kProxyPass, 3128, false}, 1, ""},
      {"seal service added",
       [](MrvGuiCtx& e) { return e.addVardoConfigurationInt("https://seal.example/api", "seal-7", "sealer"); },
       {0, "proxy.example", "pxuser", kProxyPass, 3128, false}, 1, "https://seal.example/api"},
      {"proxy deleted", [](MrvGuiCtx& e) { return e.deleteProxyInt(); }, {0, "", "", "", 0, false}, 0,
       "https://seal.example/api"},
      {"system settings without a proxy", [](MrvGuiCtx& e) { return e.setUseSystemProxySettingsInt(true); },
       {0, "", "", "", 0, true}, 1, "https://seal.example/api"},
      {"seal service deleted", [](MrvGuiCtx& e) { return e.deleteVardoConfigurationInt(); },
       {0, "", "", "", 0, true}, 1, ""},
      {"system settings off", [](MrvGuiCtx& e) { return e.setUseSystemProxySettingsInt(false); },
       {0, "", "", "", 0, false}, 0, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(0, s.change(*engine));
    std::unique_ptr<MrvProfile, int (*)(void*)> stored(readBack(), [](void* p) { return mrvDeleteObject(p); });
    ASSERT_NE(nullptr, stored.get());
    const Proxy got = proxyOf(stored.get());
    EXPECT_EQ(0, got.rc);
    EXPECT_EQ(s.proxy.host, got.host);
    EXPECT_EQ(s.proxy.port, got.port);
    EXPECT_EQ(s.proxy.user, got.user);
    EXPECT_EQ(s.proxy.password, got.password);
    EXPECT_EQ(s.proxy.useSystem, got.useSystem);
    UniversalConfMgr store;
    store.loadFromFile(file.c_str());
    long flag = -1;
    EXPECT_TRUE(store.getData((std::string("\\") + kProfile + "\\PROXY\\HTTP\\USESYSTEMSETTINGS").c_str(), flag,
                              false));
    EXPECT_EQ(s.systemFlag, flag);
    Out a, i, u;
    const int rc = mrvGetVardoConfiguration(stored.get(), &a.p, &i.p, &u.p);
    if (s.sealAddress.empty()) {
      EXPECT_EQ(214, rc);
    } else {
      EXPECT_EQ(0, rc);
      EXPECT_EQ(s.sealAddress, a.str());
      EXPECT_EQ("seal-7", i.str());
      EXPECT_EQ("sealer", u.str());
    }
    // The core keeps the password in the file encrypted.
    EXPECT_EQ(std::string::npos, srvtest::readBytes(file).find(kProxyPass));
  }
  // The call log that the end of the test searches holds the calls.
  if (callLogHere()) {
    EXPECT_NE(std::string::npos, srvtest::readBytes(home.file("morvelan.log")).find("mrvAddProxy"));
  } else {
    RecordProperty("callLog", "started earlier in this process; not searched");
  }
}

TEST_F(ProfileSettings, RefusedOrUnwritableChange)
{
  ASSERT_EQ(0, engine->addProxyInt("proxy.example", 8080, "pxuser", kProxyPass));
  const std::string before = srvtest::readBytes(file);
  ASSERT_FALSE(before.empty());

  const std::function<int(MrvGuiCtx&)> changes[] = {
      [](MrvGuiCtx& e) { return e.addProxyInt("other.example", 3128, "u", kProxyPass); },
      [](MrvGuiCtx& e) { return e.deleteProxyInt(); },
      [](MrvGuiCtx& e) { return e.setUseSystemProxySettingsInt(true); },
      [](MrvGuiCtx& e) { return e.addVardoConfigurationInt("https://seal.example/", "k", "u"); },
      [](MrvGuiCtx& e) { return e.deleteVardoConfigurationInt(); },
  };
  // A handle the core does not know: refused with its code, nothing written.
  MrvProfile* kept = engine->profile;
  char foreign[64] = "no profile";
  for (MrvProfile* bad : {static_cast<MrvProfile*>(nullptr), reinterpret_cast<MrvProfile*>(foreign)}) {
    engine->profile = bad;
    for (const auto& change : changes)
      EXPECT_EQ(20, change(*engine));
  }
  engine->profile = kept;
  EXPECT_EQ(before, srvtest::readBytes(file));

  // An accepted change whose file cannot be written returns the writer's code.
  engine->profileCfgFileName = QString::fromStdString(home.file("no-such-dir/profiles.cfg"));
  for (const auto& change : changes)
    EXPECT_GT(change(*engine), 10);
  EXPECT_EQ(before, srvtest::readBytes(file));
}

TEST_F(ProfileSettings, GetVardoConfiguration)
{
  QString address = "a0", sealId = "s0", user = "u0";
  // No configuration: the core's code, the outputs unchanged.
  EXPECT_EQ(214, engine->getVardoConfigurationInt(&address, &sealId, &user));
  EXPECT_EQ(QStringList({"a0", "s0", "u0"}), QStringList({address, sealId, user}));
  MrvProfile* kept = engine->profile;
  engine->profile = nullptr;
  EXPECT_EQ(20, engine->getVardoConfigurationInt(&address, &sealId, &user));
  engine->profile = kept;
  EXPECT_EQ(QStringList({"a0", "s0", "u0"}), QStringList({address, sealId, user}));

  // The outputs in the order address, seal id, user; UTF-8 texts of the core.
  ASSERT_EQ(0, mrvSetVardoConfiguration(engine->profile, "https://seal.example/api", "pieczęć-7", "użytkownik"));
  EXPECT_EQ(0, engine->getVardoConfigurationInt(&address, &sealId, &user));
  EXPECT_EQ(QStringList({"https://seal.example/api", QString::fromUtf8("pieczęć-7"), QString::fromUtf8("użytkownik")}),
            QStringList({address, sealId, user}));
  // What the engine writes comes back the same.
  ASSERT_EQ(0, engine->addVardoConfigurationInt("https://127.0.0.1:8443/seal", "seal 7&x", "u-1"));
  EXPECT_EQ(0, engine->getVardoConfigurationInt(&address, &sealId, &user));
  EXPECT_EQ(QStringList({"https://127.0.0.1:8443/seal", "seal 7&x", "u-1"}), QStringList({address, sealId, user}));
}

// ---------------------------------------------------------------- the connection test

class VardoConnection : public ProfileSettings {
protected:
  static void SetUpTestSuite()
  {
    ProfileSettings::SetUpTestSuite();
    service_ = new resttest::RestDouble();
  }
  static void TearDownTestSuite()
  {
    delete service_;
    service_ = nullptr;
    ProfileSettings::TearDownTestSuite();
  }
  // The seal service and password of the session's context.
  void configure(const std::string& url, bool password)
  {
    ASSERT_EQ(0, mrvSetVardoConfiguration(mrvGetProfileFromCtx(engine->ctx), url.c_str(), "seal-7", "sealer"));
    if (password) {
      ASSERT_EQ(0, mrvStorePINUtf8(engine->ctx, 64, kSealPass));
    }
  }
  static inline resttest::RestDouble* service_ = nullptr;
};

TEST_F(VardoConnection, TextsOfTheService)
{
  ASSERT_GT(service_->port(), 0);
  service_->scenario("alias", R"({"login/check-login-credentials": {"status": 400}})");
  service_->scenario("login", R"({"login/check-login-credentials": {"status": 401}})");
  service_->scenario("perm", R"({"login/check-login-credentials": {"status": 403}})");
  service_->scenario("down", R"({"login/check-login-credentials": {"status": 500, "body": "later"}})");
  resttest::TestPki pki;
  SUITE_NEED(pki.ok(), "openssl could not make the test PKI", "openssl");
  // The service over HTTPS with a certificate of a CA the system does not trust.
  resttest::RestDouble untrusted(pki.file("srv.pem"), pki.file("srv.key"));
  ASSERT_GT(untrusted.port(), 0);
  const std::string plain = "127.0.0.1:" + std::to_string(service_->port());

  struct Case {
    const char* what;
    std::string url;  // empty: no service configured
    bool password;
    const char* text;
  } cases[] = {
      {"the service answers", service_->base("ok"), true, ""},
      {"unknown key", service_->base("alias"), true, "Błędny identyfikator klucza"},
      {"wrong login", service_->base("login"), true, "Błędny login lub hasło"},
      {"no right to the key", service_->base("perm"), true, "Brak uprawnień do klucza"},
      {"service failure", service_->base("down"), true, "Wystąpił błąd podczas połączenia"},
      {"no password", service_->base("nopass"), false, "Brak hasła do pieczęci"},
      {"no service", "", true, "Brak skonfigurowanego serwera do składania pieczęci"},
      {"closed port", "http://127.0.0.1:" + std::to_string(resttest::closedPort()) + "/x", true,
       "Nie udało się rozpoznać adresu serwera."},
      {"port out of range", "http://127.0.0.1:99999/x", true, "Błędny format URL."},
      {"untrusted certificate", untrusted.base("tls"), true, "Błędny certyfikat SSL"},
      {"TLS to a plain HTTP peer", "https://" + plain + "/x", true, "Błąd połączenia przy pomocy SSL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.url.empty())
      ASSERT_EQ(0, mrvDeleteVardoConfiguration(mrvGetProfileFromCtx(engine->ctx)));
    else
      configure(c.url, c.password);
    EXPECT_EQ(QString::fromUtf8(c.text), engine->testVardoConnection());
  }
  // The key and the credentials reached the service; no request went out
  // without a password.
  const auto seen = service_->seen("ok", "login/check-login-credentials");
  EXPECT_EQ(resttest::quoted("seal-7"), seen.at("query.alias"));
  EXPECT_EQ(std::string("[\"sealer\", \"") + kSealPass + "\"]", seen.at("auth"));
  EXPECT_EQ(0, service_->count("nopass", "login/check-login-credentials"));
  // The password serves one test only.
  EXPECT_EQ(QString::fromUtf8("Brak hasła do pieczęci"), engine->testVardoConnection());
}

// The child half of VardoConnection.WorksOverTrustedHttps, in a namespace
// whose system bundle trusts the test CA; disabled so that it never runs on
// its own.
TEST_F(VardoConnection, DISABLED_TrustedHttpsChild)
{
  const char* url = std::getenv("PROFILE_SEAL_URL");
  ASSERT_NE(nullptr, url) << "VardoConnection.WorksOverTrustedHttps starts this one";
  configure(url, true);
  EXPECT_EQ(QString(), engine->testVardoConnection());
}

TEST_F(VardoConnection, WorksOverTrustedHttps)
{
  SUITE_SKIP_UNLESS(resttest::canUnshareMounts(), "no private mount namespace here");
  resttest::TestPki pki;
  SUITE_NEED(pki.ok(), "openssl could not make the test PKI", "openssl");
  resttest::RestDouble service(pki.file("srv.pem"), pki.file("srv.key"));
  ASSERT_GT(service.port(), 0);
  const int status = resttest::runTrustingCa("VardoConnection.DISABLED_TrustedHttpsChild", pki.file("ca.pem"),
                                             pki.file("bundle.pem"),
                                             "PROFILE_SEAL_URL='" + service.base("tls") + "'");
  EXPECT_EQ(0, status) << srvtest::readBytes(pki.file("bundle.pem.log"));
  ASSERT_EQ(1, service.count("tls", "login/check-login-credentials"));
  EXPECT_EQ(std::string("[\"sealer\", \"") + kSealPass + "\"]",
            service.seen("tls", "login/check-login-credentials").at("auth"));
}

// ---------------------------------------------------------------- the card service's TLS context

class CardServiceTls : public ProfileSettings {
protected:
  static void SetUpTestSuite()
  {
    ProfileSettings::SetUpTestSuite();
    pki_ = new CardPki;
  }
  static void TearDownTestSuite()
  {
    delete pki_;
    pki_ = nullptr;
    ProfileSettings::TearDownTestSuite();
  }
  void SetUp() override
  {
    ProfileSettings::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_TRUE(pki_->failed.empty()) << pki_->failed;
  }
  std::string paths(std::initializer_list<const char*> names) const
  {
    std::string out;
    for (const char* n : names)
      out += (*n != '\0' ? pki_->file(n) : std::string()) + "|";
    return out;
  }
  static inline CardPki* pki_ = nullptr;
};

TEST_F(CardServiceTls, AnchorsDecideTheHandshake)
{
  CardServer server(*pki_);
  ASSERT_NE(0, server.port());
  struct Case {
    const char* what;
    std::string certPath;
    bool handshake;
  } cases[] = {
      // The contexts of a process share one database in memory: the cases
      // that must not find the intermediate there come first.
      {"no anchors", "", false},
      {"another root", paths({"other.pem"}), false},
      {"the root alone: the path stays open", paths({"root.pem"}), false},
      {"the intermediate alone", paths({"int.pem"}), false},
      // Empty pieces are dropped; the intermediate goes into the database,
      // the root becomes a trust point, and the path is complete.
      {"intermediate and root", "|" + paths({"int.pem", "", "root.pem"}), true},
      {"root and intermediate", paths({"root.pem", "int.pem"}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<MrvGuiCtx> e(new MrvGuiCtx);
    e->profile = engine->profile;
    e->settings->GuiCardServiceCertPath = c.certPath;
    guitest::ModalAnswerer boxes;
    ASSERT_TRUE(e->initMrvCtxTLS());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    ASSERT_NE(nullptr, e->tlsCtx);
    EXPECT_TRUE(e->tlsCtxReady);
    bool handshook = false;
    const std::string answer = requestOver(e->tlsCtx, server.port(), handshook);
    EXPECT_EQ(c.handshake, handshook) << answer;
    if (c.handshake) {
      EXPECT_EQ("HTTP/1.0 200 ok", answer);
    }
    // Made once: a second call keeps the context.
    MRVctx* made = e->tlsCtx;
    EXPECT_TRUE(e->initMrvCtxTLS());
    EXPECT_EQ(made, e->tlsCtx);
    EXPECT_EQ(0, mrvDeinit(e->tlsCtx));
    e->tlsCtx = nullptr;
    e->profile = nullptr;
  }
}

TEST_F(CardServiceTls, FailedAnchorEndsTheContext)
{
  const std::string garbage = home.file("garbage.pem");
  srvtest::writeBytes(garbage, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  struct Case {
    const char* what;
    std::string certPath;
    const char* text;
  } cases[] = {
      {"missing file", paths({"int.pem"}) + pki_->file("missing.pem"),
       "Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: "},
      {"no certificate", paths({"root.pem"}) + garbage, "Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine->settings->GuiCardServiceCertPath = c.certPath;
    // The context the failing attempt had made, seen while its box is up.
    MRVctx* made = nullptr;
    {
      MrvGuiCtx* e = engine.get();
      guitest::ModalAnswerer boxes([&made, e](QWidget* w) {
        made = e->tlsCtx;
        qobject_cast<QMessageBox*>(w)->accept();
      });
      EXPECT_FALSE(engine->initMrvCtxTLS());
      ASSERT_EQ(1u, boxes.boxes.size());
      EXPECT_EQ(QString::fromUtf8("Błąd!"), boxes.boxes[0].title);
      const QString text = QString::fromUtf8(c.text);
      EXPECT_TRUE(boxes.boxes[0].text.startsWith(text)) << boxes.boxes[0].text.toStdString();
      bool number = false;
      EXPECT_GT(boxes.boxes[0].text.mid(text.size()).toInt(&number), 10);
      EXPECT_TRUE(number) << boxes.boxes[0].text.toStdString();
    }
    // No half-made context is kept, and the one made was ended: the handle
    // registry no longer knows it.
    EXPECT_EQ(nullptr, engine->tlsCtx);
    EXPECT_FALSE(engine->tlsCtxReady);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(21, mrvDeinit(made));
  }
  // The next call starts again and succeeds once the setting is mended.
  engine->settings->GuiCardServiceCertPath = paths({"int.pem", "root.pem"});
  guitest::ModalAnswerer boxes;
  EXPECT_TRUE(engine->initMrvCtxTLS());
  EXPECT_TRUE(boxes.boxes.empty());
  CardServer server(*pki_);
  ASSERT_NE(0, server.port());
  bool handshook = false;
  EXPECT_EQ("HTTP/1.0 200 ok", requestOver(engine->tlsCtx, server.port(), handshook));
}

TEST_F(CardServiceTls, ProxyOfTheProfileIsCopied)
{
  struct Case {
    const char* what;
    std::function<void(MrvProfile*)> set;
    Proxy want;
  } cases[] = {
      {"a proxy",
       [](MrvProfile* p) { ASSERT_EQ(0, mrvAddProxy(p, "proxy.example", 3128, "pxuser", kProxyPass)); },
       {0, "proxy.example", "pxuser", kProxyPass, 3128, false}},
      {"system settings, no proxy",
       [](MrvProfile* p) {
         ASSERT_EQ(0, mrvDeleteProxy(p));
         ASSERT_EQ(0, mrvSetUseSystemProxySettings(p, true));
       },
       {0, "", "", "", 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(engine->profile);
    std::unique_ptr<MrvGuiCtx> e(new MrvGuiCtx);
    e->profile = engine->profile;
    guitest::ModalAnswerer boxes;
    ASSERT_TRUE(e->initMrvCtxTLS());
    EXPECT_TRUE(boxes.boxes.empty());
    const Proxy got = proxyOf(mrvGetProfileFromCtx(e->tlsCtx));
    EXPECT_EQ(0, got.rc);
    EXPECT_EQ(c.want.host, got.host);
    EXPECT_EQ(c.want.port, got.port);
    EXPECT_EQ(c.want.user, got.user);
    EXPECT_EQ(c.want.password, got.password);
    EXPECT_EQ(c.want.useSystem, got.useSystem);
    EXPECT_EQ(0, mrvDeinit(e->tlsCtx));
    e->tlsCtx = nullptr;
    e->profile = nullptr;
  }
  // Without a profile to copy from: the core's code in the box, no context.
  MrvGuiCtx e;
  guitest::ModalAnswerer boxes;
  EXPECT_FALSE(e.initMrvCtxTLS());
  ASSERT_EQ(1u, boxes.boxes.size());
  EXPECT_EQ(QString::fromUtf8("initMrvTls() Błąd funkcji mrvGetProxy(): 20"), boxes.boxes[0].text);
  EXPECT_EQ(nullptr, e.tlsCtx);
}

}  // namespace
}  // namespace authtest

