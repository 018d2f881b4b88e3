#pragma once
// The material and fixture of the engine's PIN and certificate tests: SoftHSM
// tokens "main" (with a CA certificate beside the user's), "second" and
// "spare", each with its own PIN, and key files whose subjects name the user
// in three ways; an engine with an open session over a profile made here, or
// started as a program starts it, from a profile and settings file on disk.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cards/PinDialog.h"
#include "documents/QuestionEvents.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/tsl/tslmanager.h"
#include "tolvo/TolvoPinDialog.h"

namespace authtest {

inline constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr const char* kPinMain = "735194";
inline constexpr const char* kPinSecond = "482615";
inline constexpr const char* kPinSpare = "551903";
inline constexpr const char* kFilePass = "kf-915372";
inline constexpr const char* kWrongPin = "999111";

inline std::string le8(std::int64_t v)
{
  std::string s(8, '\0');
  std::memcpy(&s[0], &v, 8);
  return s;
}

// The DER of a certificate object; empty when it cannot be had.
inline QByteArray derOf(const SignedCertificate* c)
{
  void* mem = nullptr;
  long len = 0;
  if (c == nullptr || mrvGetCrtMem(c, &mem, &len) > 10 || mem == nullptr)
    return QByteArray();
  QByteArray out(static_cast<const char*>(mem), static_cast<int>(len));
  mrvDeleteBuffer(mem, len);
  return out;
}

class Material {
public:
  Material()
  {
    suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
    std::vector<std::string> commands = {
        "mkdir -p tokens",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca "
        "-days 30 -out ca.crt",
        "openssl x509 -in ca.crt -outform DER -out ca.der",
        "printf 'keyUsage=digitalSignature,nonRepudiation\\nbasicConstraints=CA:FALSE\\n' > ext.cnf",
    };
    struct Token {
      const char* label;
      const char* pin;
      const char* subject;
    };
    for (const Token& t : {Token{"main", kPinMain, "/CN=alice"}, Token{"second", kPinSecond, "/CN=carol"},
                           Token{"spare", kPinSpare, "/CN=dave"}}) {
      const std::string l = t.label;
      const std::string tool = std::string("pkcs11-tool --module ") + kModule + " --login --pin " + t.pin +
                               " --token-label " + l + " ";
      commands.push_back(std::string("softhsm2-util --init-token --free --label ") + l +
                         " --so-pin 12345678 --pin " + t.pin);
      commands.push_back(tool + "--keypairgen --key-type EC:prime256v1 --id 01 --label k01");
      commands.push_back(tool + "--read-object --type pubkey --id 01 -o " + l + "-pub.der");
      commands.push_back("openssl pkey -pubin -inform DER -in " + l + "-pub.der -out " + l + "-pub.pem");
      commands.push_back("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + l +
                         "-t.key -subj /CN=x -out " + l + ".csr");
      commands.push_back("openssl x509 -req -in " + l + ".csr -CA ca.crt -CAkey ca.key -days 30 -force_pubkey " + l +
                         "-pub.pem -subj " + t.subject + " -extfile ext.cnf -outform DER -out " + l + "-cert.der");
      commands.push_back(tool + "--write-object " + l + "-cert.der --type cert --id 01 --label c01");
    }
    // The CA's certificate on "main" too, under a key identifier of its own.
    commands.push_back(std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPinMain +
                       " --token-label main --write-object ca.der --type cert --id 02 --label ca");
    // Key files, the CA certificate packed with each.
    for (const auto& f : {std::pair<const char*, const char*>{"full", "/CN=Jan Nowak/GN=Jan/SN=Nowak"},
                          {"given", "/GN=Anna/SN=Wrona"},
                          {"surname", "/SN=Kowalski"}}) {
      const std::string n = f.first;
      commands.push_back("openssl req -new -newkey rsa:2048 -nodes -keyout " + n + ".key -subj '" + f.second +
                         "' -out " + n + ".csr");
      commands.push_back("openssl x509 -req -in " + n + ".csr -CA ca.crt -CAkey ca.key -days 30 -extfile ext.cnf "
                         "-out " + n + ".pem");
      commands.push_back("openssl pkcs12 -export -legacy -in " + n + ".pem -inkey " + n +
                         ".key -certfile ca.crt -passout pass:" + kFilePass + " -out " + n + ".p12");
      commands.push_back("openssl x509 -in " + n + ".pem -outform DER -out " + n + ".der");
    }
    failed = suitetest::runAll(dir, commands);
    PKCS11Device::unloadHandles();
  }
  ~Material() { PKCS11Device::unloadHandles(); }

  // The DER of the certificate with id 01 on a token, as pkcs11-tool reads it.
  QByteArray tokenCert(const std::string& label) const
  {
    const std::string file = dir.file(label + "-read.der");
    std::string out;
    suitetest::run(dir,
                   std::string("pkcs11-tool --module ") + kModule + " --token-label " + label +
                       " --read-object --type cert --id 01 -o " + file,
                   out);
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QByteArray fileBytes(const std::string& name) const
  {
    QFile f(QString::fromStdString(dir.file(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  suitetest::ScratchDir dir;
  std::string failed;

private:
  std::unique_ptr<suitetest::EnvScope> conf_;
};

// Answers the workers' PIN questions with a real PinDialog (TolvoPinDialog
// for a remote token), as the action dialogs do.
class PinReceiver : public QObject {
public:
  int questions = 0;
  bool sawRemote = false;
  bool event(QEvent* e) override
  {
    auto* p = dynamic_cast<ShowPinDialogEvent*>(e);
    if (p == nullptr)
      return QObject::event(e);
    ++questions;
    sawRemote = sawRemote || p->remoteToken;
    // The typed text is copied out before its dialog, which wipes it, ends.
    auto take = [p](const QString& shown) {
      QString typed = shown;
      mvAppendCopy(*p->pin, typed);
      mvWipe(typed);
    };
    if (p->remoteToken) {
      TolvoPinDialog dialog(nullptr);
      *p->result = dialog.exec();
      if (*p->result == QDialog::Accepted)
        take(dialog.getPassword());
    } else {
      PinDialog dialog(p->profileType, p->pinKinds, nullptr, false, QStringLiteral("Pytanie"));
      *p->result = dialog.exec();
      if (*p->result == QDialog::Accepted)
        take(dialog.getPassword());
    }
    p->setAnswered();
    return true;
  }
};

// Types the next of `answers` into each PIN dialog (an empty answer cancels);
// records the prompts' kinds through the dialogs' count.
struct PinTyper {
  std::vector<std::string> answers;
  std::size_t next = 0;
  int pinDialogs = 0;
  void operator()(QWidget* w)
  {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->accept();
      return;
    }
    auto* edit = w->findChild<QLineEdit*>("pinEdit");
    if (edit == nullptr && qobject_cast<TolvoPinDialog*>(w) != nullptr)
      edit = w->findChild<QLineEdit*>("passwordLineEdit");
    auto* dialog = qobject_cast<QDialog*>(w);
    if (edit == nullptr || dialog == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    ++pinDialogs;
    if (next >= answers.size() || answers[next].empty()) {
      ++next;
      dialog->reject();
      return;
    }
    QTest::keyClicks(edit, QString::fromStdString(answers[next++]));
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

// Ends an engine's session and the engine itself, with the main context and
// the kept certificate.
inline void endEngine(std::unique_ptr<MrvGuiCtx>& engine)
{
  if (!engine)
    return;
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

class EngineAuth : public guitest::GuiTest {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PATH(kModule, "softhsm2");
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    ASSERT_TRUE(material_->failed.empty()) << material_->failed;
    TSLManager::getInstance()->setEuListUrl(std::string());
    engine.reset(new MrvGuiCtx);
  }
  void TearDown() override
  {
    closeEngine();
    expectNoSecretInFiles(QString::fromStdString(home.path()));
    if (material_ != nullptr)
      expectNoSecretInFiles(QString::fromStdString(material_->dir.path()));
    guitest::GuiTest::TearDown();
  }

  // No test PIN or password in any file under `root`, in UTF-8 or UTF-16.
  static void expectNoSecretInFiles(const QString& root)
  {
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly))
        continue;
      QByteArray data = f.readAll();
      // SoftHSM writes the token's serial number, 16 hex digits taken from
      // the token directory's UUID, into "token.object"; a PIN of digits can
      // appear in it by chance (one token in some hundred thousand).
      const QFileInfo info(path);
      const QString uuid = info.dir().dirName();
      if (info.fileName() == QLatin1String("token.object") && uuid.size() == 36)
        data.replace((uuid.mid(19, 4) + uuid.mid(24)).toLatin1(), QByteArray());
      for (const char* secret : {kPinMain, kPinSecond, kPinSpare, kFilePass, kWrongPin}) {
        const QString s = QString::fromLatin1(secret);
        const QByteArray utf16(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        EXPECT_FALSE(data.contains(secret) || data.contains(utf16)) << path.toStdString() << " holds a secret";
      }
    }
  }

  // Ends the engine's session and the engine itself, with the main context
  // and the kept certificate; the token modules are unloaded.
  void closeEngine()
  {
    endEngine(engine);
    // The profile went with the main context, which took it over.
    profile_ = nullptr;
    PKCS11Device::unloadHandles();
  }

  // The user's profile file on disk with one signing profile `name`: the key
  // of a SoftHSM token (`token` set) or of a key file `keyFile`.p12, and a
  // database of the suite's own under the home directory.
  void writeProfileFile(const std::string& name, const std::string& token, const std::string& keyFile)
  {
    MrvProfile* p = mrvCreateProfile(token.empty() ? MRVPROFILE_TYPE_PKCS12 : MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, name);
    if (token.empty()) {
      setText(p, MRVPROFILE_ATTR_PKCS12_FILE, material_->dir.file(keyFile + ".p12"));
    } else {
      setText(p, MRVPROFILE_ATTR_PKCS11_LIB, kModule);
      setText(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(0));
      setText(p, MRVPROFILE_ATTR_SKEY_TOKEN, token);
      setText(p, MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01'));
    }
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "morvelan");
    setText(p, MRVPROFILE_ATTR_DB, home.path() + "/db-" + name);
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr);
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
  }
  // The user's settings file on disk: the PIN policy and its keep time.
  static void writeSettingsFile(long policy, long keepSeconds)
  {
    UniversalConfMgr store;
    store.setData("\\Settings\\NoDefaultProfile", 0L);
    store.setData("\\GuiSigProfile", "");
    store.setData("\\Settings\\GuiPinQueryType", policy);
    store.setData("\\Settings\\GuiKeepPinMinutes", keepSeconds / 60);  // stored in minutes
    store.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
  }
  // Starts the engine as a program does: load (settings, profile choice,
  // database) and init; no message box may come up.
  void loadAndInit()
  {
    guitest::ModalAnswerer boxes;
    ASSERT_TRUE(engine->load()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    ASSERT_TRUE(engine->init()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    engine->opType = static_cast<MrvOpType>(0);
  }

  // Opens the engine's session over a profile of a SoftHSM token; with
  // `keepSession` the core keeps its token session (and login) between
  // operations.
  void openToken(const std::string& label, long policy, long keepSeconds, bool keepSession = false)
  {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_AUTH_TOKEN");
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB, kModule);
    setText(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, le8(keepSession ? 1 : 0));
    setText(p, MRVPROFILE_ATTR_SKEY_TOKEN, label);
    setText(p, MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01'));
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    open(p, MRVPROFILE_TYPE_PKCS11, policy, keepSeconds);
    engine->pkcs11LibraryPath = QString::fromLatin1(kModule);
  }
  // Opens the engine's session over a profile of the material's key file.
  void openFile(const std::string& name, long policy, long keepSeconds)
  {
    openFileAt(material_->dir.file(name + ".p12"), policy, keepSeconds);
  }
  // Opens the engine's session over a profile of the key file at `path`.
  void openFileAt(const std::string& path, long policy, long keepSeconds)
  {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_AUTH_FILE");
    setText(p, MRVPROFILE_ATTR_PKCS12_FILE, path);
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    open(p, MRVPROFILE_TYPE_PKCS12, policy, keepSeconds);
  }
  // Moves both profiles to another token (attribute 5).
  void relabel(const std::string& label)
  {
    setText(engine->profile, MRVPROFILE_ATTR_SKEY_TOKEN, label);
    setText(mrvGetProfileFromCtx(engine->ctx), MRVPROFILE_ATTR_SKEY_TOKEN, label);
  }
  // Runs a worker's PIN request on a thread of its own while the GUI thread
  // answers; then the worker authenticates with what was stored.
  void runWorker(int& pinsRc, int& authRc)
  {
    std::atomic<bool> done{false};
    pinsRc = authRc = -100;
    MrvGuiCtx* e = engine.get();
    std::thread worker([&] {
      pinsRc = e->askAndStorePins(false);
      if (pinsRc == 0)
        authRc = mrvAuthenticateEx(e->ctx, 0);
      done = true;
    });
    EXPECT_TRUE(guitest::spinUntil([&] { return done.load(); }));
    worker.join();
  }
  bool authSign() { return engine->auth(true, false, false, true, true, false, nullptr); }

  static bool allNul(const QString& s)
  {
    for (QChar c : s)
      if (c != QChar(0))
        return false;
    return true;
  }

  std::unique_ptr<MrvGuiCtx> engine;
  MrvProfile* profile_ = nullptr;
  static inline Material* material_ = nullptr;

  static void setText(MrvProfile* p, long id, const std::string& v)
  {
    ASSERT_EQ(0, mrvSetProfileAttr(p, id, v.data(), static_cast<long>(v.size()))) << id;
  }
  void open(MrvProfile* p, int type, long policy, long keepSeconds)
  {
    profile_ = p;
    engine->profile = p;
    engine->profileType = type;
    engine->profileName = QStringLiteral("GUI_AUTH");
    engine->profileCfgFileName = QString::fromStdString(home.path() + "/profiles.cfg");
    engine->settings->GuiPinQueryType = policy;
    engine->settings->GuiKeepPinMinutes = keepSeconds;
    guitest::ModalAnswerer boxes;
    ASSERT_TRUE(engine->init()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    engine->opType = static_cast<MrvOpType>(0);
  }
};

}  // namespace authtest
