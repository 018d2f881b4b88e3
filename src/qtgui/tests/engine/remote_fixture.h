#pragma once
// An engine over the suite's own PKCS#11 module whose one token is a
// remote-signing token ("tolvo") of the cloud services' double, started by
// each test on 127.0.0.1: the module finds the cloud-token configuration
// through the pkcs11.conf of the test's home.
#include <QDateTime>
#include <QThread>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "auth_fixture.h"
#include "cards/Pkcs11Utils.h"
#include "engine/PinTimer.h"
#include "src/api/core/rawkeyapi.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"

#ifdef CLOUD_SERVICE_DOUBLE
#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/cloud_double_launcher.h"
#endif

namespace remotetest {

inline constexpr const char* kRemotePin = "420731";

// The material of the remote-signing token: the token's certificate, issued
// by a CA of the test (a self-signed one the core would take for a trust
// anchor), its key the double signs with, and the suite's module loaded once
// with the program's home naming the cloud-token file. The module reads its
// configuration once, when it is first loaded, and keeps it with its slots for
// the life of the process; each test writes the cloud-token file anew (the
// module rereads it whenever it lists its slots). Held loaded, what the module
// holds stays reachable for the leak checker when the core unloads it between
// tests.
class RemoteMaterial {
public:
  static RemoteMaterial& get()
  {
    static RemoteMaterial m;
    return m;
  }
  suitetest::ScratchDir dir;
  bool made = false;

#ifdef CLOUD_SERVICE_DOUBLE
  // Starts the double with `options` (besides the signing key) and writes the
  // cloud-token file naming it; `home` gets the pkcs11.conf that names the
  // file, for the readers of the configuration that run in the test's home.
  std::unique_ptr<CloudServiceDouble> startService(std::vector<std::string> options, const suitetest::ScratchDir& home,
                                                   std::string* url = nullptr)
  {
    options.insert(options.end(), {"--key", dir.file("user.key"), "--count", "200"});
    std::unique_ptr<CloudServiceDouble> service(new CloudServiceDouble(options));
    EXPECT_NE(0, service->port) << "the double did not start";
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    EXPECT_TRUE(pki.ok);
    std::string out;
    EXPECT_TRUE(suitetest::run(home, "mkdir -p .KARVEN && cp '" + pki.file("root.pem") + "' '" + dir.file("root.pem") + "'",
                               out))
        << out;
    const std::string serviceUrl = service->url("sign");
    if (url != nullptr)
      *url = serviceUrl;
    suitetest::writeFile(dir.file("novariCloud.ini"),
                         "[KarvenCloud]\nNO_NET = 1\n[tolvo]\nURL = \"" + serviceUrl + "\"\nTLS_CERT = \"" +
                             dir.file("root.pem") + "\"\n[[tolvoToken]]\nDEV_ID = \"accept\"\nCRT = \"" +
                             suitetest::readFile<std::string>(dir.file("user.b64")) + "\"\nTOKEN_NAME = \"tolvo\"\n");
    suitetest::writeFile(home.file(".KARVEN/pkcs11.conf"), "CloudIniName = " + dir.file("novariCloud.ini") + "\n");
    return service;
  }
#endif

  // A profile of the module's remote token (the caller owns it).
  static MrvProfile* profile(const std::string& name, const std::string& dbType, const std::string& db = std::string())
  {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    if (p == nullptr)
      return nullptr;
#ifdef KARVENP11_PATH
    set(p, MRVPROFILE_ATTR_PKCS11_LIB, KARVENP11_PATH);
    set(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, KARVENP11_PATH);
#endif
    set(p, MRVPROFILE_ATTR_NAME, name);
    set(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, authtest::le8(0));
    set(p, MRVPROFILE_ATTR_SKEY_TOKEN, "tolvo");
    set(p, MRVPROFILE_ATTR_DB_TYPE, dbType);
    if (!db.empty())
      set(p, MRVPROFILE_ATTR_DB, db);
    return p;
  }

private:
  RemoteMaterial()
  {
    made = suitetest::run(dir,
                          "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
                          "-subj /CN=remote-ca -days 30 -out ca.pem && "
                          "openssl req -new -newkey rsa:2048 -nodes -keyout user.key -subj /CN=remote-user "
                          "-out user.csr && "
                          "printf 'keyUsage=critical,digitalSignature,nonRepudiation\\nbasicConstraints=CA:FALSE\\n' "
                          "> user.ext && "
                          "openssl x509 -req -in user.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 "
                          "-extfile user.ext -outform DER -out user.der && "
                          "openssl base64 -A -in user.der -out user.b64");
#ifdef KARVENP11_PATH
    if (const char* processHome = std::getenv("HOME")) {
      const std::string karven = std::string(processHome) + "/.KARVEN";
      QDir().mkpath(QString::fromStdString(karven));
      suitetest::writeFile(karven + "/pkcs11.conf", "CloudIniName = " + dir.file("novariCloud.ini") + "\n");
    }
    static void* const pinned = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
#endif
  }
  static void set(MrvProfile* p, long id, const std::string& v)
  {
    EXPECT_EQ(0, mrvSetProfileAttr(p, id, v.data(), static_cast<long>(v.size()))) << id;
  }
};

class RemoteToken : public guitest::GuiTest {
protected:
  // Made before the first test's home replaces the program's.
  static void SetUpTestSuite() { RemoteMaterial::get(); }

  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
#ifndef CLOUD_SERVICE_DOUBLE
    FAIL() << "built without the suite's module and the cloud services' double";
#else
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_TRUE(RemoteMaterial::get().made);
    TSLManager::getInstance()->setEuListUrl(std::string());
#endif
  }

  void TearDown() override
  {
    stop();
    guitest::GuiTest::TearDown();
  }

  // Closes the engine and stops the double.
  void stop()
  {
    authtest::endEngine(engine);
    PKCS11Device::unloadHandles();
#ifdef CLOUD_SERVICE_DOUBLE
    service.reset();
#endif
  }

#ifdef CLOUD_SERVICE_DOUBLE
  // Starts the double with `options` (besides the signing key), writes the
  // cloud-token configuration and opens the engine's session over a profile
  // of the module's remote token. The PIN policy starts at 0.
  void start(std::vector<std::string> options)
  {
    service = RemoteMaterial::get().startService(std::move(options), home, &serviceUrl);
    ASSERT_FALSE(HasFailure());
    configPath = RemoteMaterial::get().dir.file("novariCloud.ini");
    const std::string h = home.path();

    engine.reset(new MrvGuiCtx);
    MrvProfile* p = RemoteMaterial::profile("GUI_REMOTE_TOKEN", "w pamieci");
    ASSERT_NE(nullptr, p);
    engine->profile = p;
    engine->profileType = MRVPROFILE_TYPE_PKCS11;
    engine->profileName = QStringLiteral("GUI_REMOTE");
    engine->profileCfgFileName = QString::fromStdString(h + "/profiles.cfg");
    engine->settings->GuiPinQueryType = 0;
    engine->settings->GuiKeepPinMinutes = 0;
    engine->pkcs11LibraryPath = QStringLiteral(KARVENP11_PATH);
    {
      guitest::ModalAnswerer boxes;
      ASSERT_TRUE(engine->init()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    }
    engine->opType = static_cast<MrvOpType>(0);
  }

  // Request lines of the double that contain `what`.
  int requests(const std::string& what) const
  {
    int n = 0;
    for (const std::string& line : service->lines())
      n += line.find(what) != std::string::npos;
    return n;
  }

  bool authSign() { return engine->auth(true, false, false, true, true, false, nullptr); }

  // One signature at the service: the token's validity then ends the
  // double's time to live after it.
  void signOnce()
  {
    void* sig = nullptr;
    long len = 0;
    ASSERT_LE(mrvSignRawMem(engine->ctx, RAW_SIG_DATA, HASH_ALGO_SHA256, "abc", 3, &sig, &len), 10);
    mrvDeleteBuffer(sig, len);
  }

  // The validity end the token reports, as UTC.
  static QDateTime tokenValidity()
  {
    QString text;
    Pkcs11Utils::Instance().getTokenValidityTime(text, QStringLiteral("tolvo"));
    QDateTime end = QDateTime::fromString(text.left(14), QStringLiteral("yyyyMMddHHmmss"));
    end.setTimeSpec(Qt::UTC);
    return end;
  }

  std::unique_ptr<CloudServiceDouble> service;
#endif

  std::unique_ptr<MrvGuiCtx> engine;
  std::string configPath;
  std::string serviceUrl;
};

}  // namespace remotetest
