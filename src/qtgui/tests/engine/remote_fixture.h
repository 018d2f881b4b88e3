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

// Answers the workers' PIN questions as the action dialogs do: TolvoPinDialog
// for a remote token, PinDialog otherwise; the next of `answers` is typed.
class RemotePinReceiver : public QObject {
public:
  int questions = 0;
  bool sawRemote = false;
  bool event(QEvent* e) override
  {
    auto* p = dynamic_cast<ShowPinDialogEvent*>(e);
    if (p == nullptr)
      return QObject::event(e);
    ++questions;
    sawRemote = p->remoteToken;
    std::unique_ptr<QDialog> dialog;
    if (p->remoteToken)
      dialog.reset(new TolvoPinDialog(nullptr));
    else
      dialog.reset(new PinDialog(p->profileType, p->pinKinds, nullptr, false, QStringLiteral("Pytanie")));
    *p->result = dialog->exec();
    if (*p->result == QDialog::Accepted) {
      auto* remote = dynamic_cast<TolvoPinDialog*>(dialog.get());
      QString typed = remote ? remote->getPassword() : static_cast<PinDialog*>(dialog.get())->getPassword();
      mvAppendCopy(*p->pin, typed);
      mvWipe(typed);
    }
    p->setAnswered();
    return true;
  }
};

class RemoteToken : public guitest::GuiTest {
protected:
  static void SetUpTestSuite()
  {
    keys_ = new suitetest::ScratchDir;
    // The token's certificate, issued by a CA of the test (a self-signed
    // one the core would take for a trust anchor): a signing key the double
    // signs with.
    keysMade_ = suitetest::run(*keys_,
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
    // The module reads its configuration once, when it is first loaded, and
    // keeps it with its slots for the life of the process: it is loaded here,
    // once, with the program's home naming this suite's cloud-token file
    // (each test writes the file anew; the module rereads it whenever it
    // lists its slots). Held loaded, what the module holds stays reachable
    // for the leak checker when the core unloads it between tests.
    const char* processHome = std::getenv("HOME");
    if (processHome != nullptr) {
      const std::string dir = std::string(processHome) + "/.KARVEN";
      QDir().mkpath(QString::fromStdString(dir));
      suitetest::writeFile(dir + "/pkcs11.conf", "CloudIniName = " + keys_->file("novariCloud.ini") + "\n");
    }
    static void* const pinned = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
#endif
  }
  static void TearDownTestSuite()
  {
    delete keys_;
    keys_ = nullptr;
  }

  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
#ifndef CLOUD_SERVICE_DOUBLE
    FAIL() << "built without the suite's module and the cloud services' double";
#else
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_TRUE(keysMade_);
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
    if (engine) {
      engine->clearPinTimerInt();
      engine->deinit(false);
      if (engine->mainCtx != nullptr) {
        EXPECT_EQ(0, mrvDeinit(engine->mainCtx));
      }
      if (engine->userSigCert != nullptr)
        mrvDeleteObject(engine->userSigCert);
      engine->userSigCert = nullptr;
      engine.reset();
    }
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
    options.insert(options.end(), {"--key", keys_->file("user.key"), "--count", "200"});
    service.reset(new CloudServiceDouble(options));
    ASSERT_NE(0, service->port) << "the double did not start";
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    ASSERT_TRUE(pki.ok);
    const std::string h = home.path();
    std::string out;
    ASSERT_TRUE(suitetest::run(home, "mkdir -p .KARVEN && cp '" + pki.file("root.pem") + "' '" +
                                         keys_->file("root.pem") + "'",
                               out))
        << out;
    configPath = keys_->file("novariCloud.ini");
    serviceUrl = service->url("sign");
    suitetest::writeFile(configPath, "[KarvenCloud]\nNO_NET = 1\n[tolvo]\nURL = \"" + serviceUrl +
                                         "\"\nTLS_CERT = \"" + keys_->file("root.pem") + "\"\n[[tolvoToken]]\nDEV_ID = "
                                         "\"accept\"\nCRT = \"" +
                                         suitetest::readFile<std::string>(keys_->file("user.b64")) +
                                         "\"\nTOKEN_NAME = \"tolvo\"\n");
    suitetest::writeFile(home.file(".KARVEN/pkcs11.conf"), "CloudIniName = " + configPath + "\n");

    engine.reset(new MrvGuiCtx);
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_REMOTE_TOKEN");
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB, KARVENP11_PATH);
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, KARVENP11_PATH);
    setText(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, authtest::le8(0));
    setText(p, MRVPROFILE_ATTR_SKEY_TOKEN, "tolvo");
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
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
  static inline suitetest::ScratchDir* keys_ = nullptr;
  static inline bool keysMade_ = false;

private:
  static void setText(MrvProfile* p, long id, const std::string& v)
  {
    ASSERT_EQ(0, mrvSetProfileAttr(p, id, v.data(), static_cast<long>(v.size()))) << id;
  }
};

}  // namespace remotetest
