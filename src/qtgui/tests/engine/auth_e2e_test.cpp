// End-to-end runs of the engine's authentication as a desktop program drives
// it: the settings and the profile file in the home directory, load and init,
// an operation's auth on the GUI thread, the worker tasks on the thread pool
// that ask their PINs through the question protocol, the signing certificate
// and deinit. Every dialog is typed into and clicked like a user does, and
// each step leaves a picture in gui-artifacts/<Suite.Test>/NN-step.png.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

#include "remote_fixture.h"
#include "tolvo/TolvoPinDialog.h"
#include "mainwindow/MorvelanMessageBox.h"

namespace authtest {
namespace {

// A signing profile of one medium and what its run must show.
struct Medium {
  const char* what;       // step names and traces
  const char* profile;    // the profile's name (the core keeps names in upper case)
  std::string token;      // SoftHSM token label; empty: the key file below
  std::string keyFile;
  const char* secret;     // the right PIN or password
  const char* wrongText;  // the message after a wrong one
  const char* signer;     // the name the engine reads from the certificate
};

const Medium kToken{"token", "PODPIS_TOKEN", "main", "", kPinMain, "Wprowadzono nieprawidłowy PIN. ", "alice"};
const Medium kKeyFile{"keyfile", "PODPIS_PLIK", "", "full", kFilePass, "Wprowadzono nieprawidłowe hasło. ",
                      "Jan Nowak"};
// The remote-signing profile (its own PIN dialog, the approval on the phone and
// the service double on loopback) has a run of its own below.

// Types into the dialogs of a run what a user would and takes their pictures:
// a PIN dialog before typing, with the typed text, then OK clicked (an empty
// answer clicks Cancel instead); a message box is pictured and closed with its
// button.
class DialogDriver {
public:
  DialogDriver(guitest::StepShots& shots, std::vector<std::string> answers)
      : shots_(shots), answers_(std::move(answers))
  {
  }
  void operator()(QWidget* w)
  {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      messages.push_back(box->text());
      shots_.shoot(box, prefix + "message");
      QAbstractButton* button = box->defaultButton();
      if (button == nullptr && !box->buttons().isEmpty())
        button = box->buttons().first();
      if (button != nullptr)
        QTest::mouseClick(button, Qt::LeftButton);
      else
        box->accept();
      return;
    }
    if (qobject_cast<TolvoAcceptOnDeviceDialog*>(w) != nullptr) {
      // The wait for the phone: pictured, and left to close when the
      // authentication behind it ends.
      // One wait dialog is seen again when a message box shown over it
      // closes: it counts once.
      if (w == lastWait_.data())
        return;
      lastWait_ = w;
      if (waits.empty())
        waitBeforeMessage = messages.empty();
      waits.push_back({w->isVisible(), w->isModal() && QApplication::activeModalWidget() == w});
      shots_.shoot(w, prefix + "wait-dialog");
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(w);
    // The remote-signing PIN dialog names its entry as its form does, and
    // leaves OK enabled (a blank PIN is ignored there).
    const bool remote = qobject_cast<TolvoPinDialog*>(w) != nullptr;
    auto* edit = w->findChild<QLineEdit*>(remote ? "passwordLineEdit" : "pinEdit");
    auto* buttons = w->findChild<QDialogButtonBox*>();
    if (dialog == nullptr || edit == nullptr || buttons == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    titles.push_back(dialog->windowTitle());
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    shots_.shoot(dialog, prefix + "pin-dialog");
    EXPECT_TRUE(edit->text().isEmpty()) << "a PIN dialog must open empty";
    if (!remote) {
      EXPECT_FALSE(ok->isEnabled()) << "an empty PIN cannot be accepted";
    }
    const std::string answer = next_ < answers_.size() ? answers_[next_] : std::string();
    ++next_;
    if (answer.empty()) {
      QTest::mouseClick(cancel, Qt::LeftButton);
      return;
    }
    QTest::keyClicks(edit, QString::fromStdString(answer));
    // Typed, but shown masked only.
    EXPECT_EQ(QLineEdit::Password, edit->echoMode());
    EXPECT_EQ(static_cast<int>(answer.size()), edit->displayText().size());
    EXPECT_FALSE(edit->displayText().contains(QString::fromStdString(answer)));
    shots_.shoot(dialog, prefix + "pin-typed");
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
  }

  struct Wait {
    bool visible;
    bool modal;
  };
  QString prefix;
  std::vector<Wait> waits;        // the wait dialogs seen
  QPointer<QWidget> lastWait_;
  // The wait dialog, which stays on top, may be seen as soon as it shows,
  // before the message box opened over it.
  bool waitBeforeMessage = false;
  std::vector<QString> titles;    // of the PIN dialogs, in order
  std::vector<QString> messages;  // of the message boxes, in order

private:
  guitest::StepShots& shots_;
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
};

struct TaskResult {
  int pins = -100;  // askAndStorePins
  int auth = -100;  // the use of the key; not run after a refusal
};

class EngineAuthE2E : public EngineAuth {
protected:
  static void SetUpTestSuite()
  {
    EngineAuth::SetUpTestSuite();
    remotetest::RemoteMaterial::get();
  }

  // A fresh engine started from the medium's profile file and settings with
  // the PIN policy given; the worker questions go to `receiver`. With `log`
  // the engine writes its log there from the start.
  void start(const Medium& m, long policy, const QString& log = QString())
  {
    closeEngine();
    QFile::remove(ConfManager::getProfileCfgFileName(PROFILE_MEDIA_USER, QString()));
    engine.reset(new MrvGuiCtx);
    if (!log.isEmpty())
      engine->initLog(log);
    writeProfileFile(m.profile, m.token, m.keyFile);
    ASSERT_FALSE(HasFatalFailure());
    writeSettingsFile(policy, 0);
    loadAndInit();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(QString::fromLatin1(m.profile), engine->profileName);
    EXPECT_EQ(static_cast<int>(m.token.empty() ? MRVPROFILE_TYPE_PKCS12 : MRVPROFILE_TYPE_PKCS11), engine->profileType);
    EXPECT_EQ(policy, engine->settings->GuiPinQueryType) << "read from the settings file";
    engine->eventReceiver = &receiver;
  }

  // One task of an action worker on the global thread pool: the PINs it lacks
  // (asked through the question protocol while the GUI thread runs its event
  // loop), then the use of the key. The token is logged out at the end, as a
  // signing leaves it, so that the next task has to log in with what it stores.
  TaskResult runTask()
  {
    struct State {
      std::atomic<bool> done{false};
      TaskResult result;
    };
    auto state = std::make_shared<State>();
    MrvGuiCtx* e = engine.get();
    QThreadPool::globalInstance()->start([e, state] {
      state->result.pins = e->askAndStorePins(false);
      if (state->result.pins == 0)
        state->result.auth = mrvAuthenticateEx(e->ctx, 0);
      mrvLogoutDevice(e->ctx);
      state->done = true;
    });
    EXPECT_TRUE(guitest::spinUntil([&] { return state->done.load(); }, 60000)) << "the worker task did not end";
    QThreadPool::globalInstance()->waitForDone(10000);
    return state->done ? state->result : TaskResult{};
  }

  // The signing certificate as the engine reads it, against the DER that the
  // independent tools wrote; shows the final state in a window of its own.
  void checkCertificateAndShowIt(const Medium& m, guitest::StepShots& shots, const QString& step)
  {
    const QByteArray want = m.token.empty() ? material_->fileBytes(m.keyFile + ".der") : material_->tokenCert(m.token);
    checkCertificateAndShowIt(want, QString::fromUtf8(m.signer), shots, step);
  }
  void checkCertificateAndShowIt(const QByteArray& want, const QString& signerWanted, guitest::StepShots& shots,
                                 const QString& step)
  {
    SignedCertificate* cert = nullptr;
    ASSERT_LE(engine->getUserCrt(&cert, 1, false, true), 10);
    ASSERT_NE(nullptr, cert);
    ASSERT_FALSE(want.isEmpty());
    EXPECT_EQ(want, derOf(cert));
    mrvDeleteObject(cert);
    const QString signer = engine->getNamefromCert(false);
    EXPECT_EQ(signerWanted, signer);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Uwierzytelnienie"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Profil: ") + engine->profileName, &window));
    layout->addWidget(new QLabel(QStringLiteral("Podpisujący: ") + signer, &window));
    layout->addWidget(new QLabel(QStringLiteral("Certyfikat podpisu: %1 B").arg(want.size()), &window));
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    shots.shoot(&window, step);
  }

  // Ends the session and checks what it leaves behind in the engine.
  void endSession(const Medium& m)
  {
    EXPECT_TRUE(engine->deinit(false));
    EXPECT_EQ(nullptr, engine->ctx);
    EXPECT_FALSE(engine->authenticated);
    EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(m.secret))) << m.what << ": kept after deinit";
  }

  // The pictures of the test are exactly `steps`, numbered in order, under
  // gui-artifacts/<Suite.Test> beside the test program, none of one colour.
  static void expectPictures(const guitest::StepShots& shots, const QStringList& steps)
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_EQ(QCoreApplication::applicationDirPath() + "/gui-artifacts/" + info->test_suite_name() + '.' +
                  info->name(),
              shots.dir());
    QStringList want;
    for (int i = 0; i < steps.size(); ++i)
      want << QStringLiteral("%1-%2.png").arg(i + 1, 2, 10, QLatin1Char('0')).arg(steps[i]);
    EXPECT_EQ(want.join(' '), QDir(shots.dir()).entryList(QDir::Files, QDir::Name).join(' '));
    for (const QString& name : want) {
      const QImage image(shots.dir() + '/' + name);
      EXPECT_FALSE(image.isNull()) << name.toStdString();
      if (!image.isNull()) {
        EXPECT_FALSE(guitest::StepShots::oneColour(image)) << name.toStdString();
      }
    }
  }

  // The run of a signing action whose dialog does not ask: auth without
  // PINs, the worker's task asks through the question protocol.
  void signerRun(const Medium& m)
  {
    guitest::StepShots shots;
    start(m, 0);
    ASSERT_FALSE(HasFatalFailure());
    DialogDriver driver(shots, {m.secret});
    guitest::ModalAnswerer answerer(std::ref(driver));

    ASSERT_TRUE(engine->auth(false, false, false, true, true, false, nullptr));
    EXPECT_TRUE(driver.titles.empty()) << "no PIN dialog on the GUI thread";
    const TaskResult task = runTask();
    EXPECT_EQ(0, task.pins) << m.what;
    EXPECT_LE(task.auth, 10) << m.what << ": the stored PIN opens the key";
    EXPECT_EQ(1, receiver.questions);
    ASSERT_EQ(1u, driver.titles.size());
    EXPECT_EQ(QStringLiteral("Pytanie"), driver.titles[0]) << "the question protocol's dialog";
    // A PIN asked by a worker is stored in the core, not kept by the engine.
    EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(m.secret)));

    checkCertificateAndShowIt(m, shots, "final");
    endSession(m);
    EXPECT_TRUE(driver.messages.empty()) << driver.messages.front().toStdString();
    expectPictures(shots, {"pin-dialog", "pin-typed", "final"});
  }

  // A wrong PIN typed first in the operation's dialog: the message, the dialog
  // again, the right PIN kept for the worker, which then asks nothing.
  void wrongThenRight(const Medium& m, guitest::StepShots& shots, const QString& log = QString())
  {
    start(m, 0, log);
    ASSERT_FALSE(HasFatalFailure());
    DialogDriver driver(shots, {kWrongPin, m.secret});
    driver.prefix = QString::fromLatin1(m.what) + '-';
    guitest::ModalAnswerer answerer(std::ref(driver));
    ASSERT_TRUE(engine->auth(true, false, false, true, true, false, nullptr)) << m.what;
    EXPECT_EQ(2u, driver.titles.size()) << m.what;
    ASSERT_EQ(1u, driver.messages.size()) << m.what;
    EXPECT_EQ(QString::fromUtf8(m.wrongText), driver.messages[0]);
    EXPECT_EQ(QLatin1String(m.secret), engine->cachedPin) << m.what;

    const TaskResult task = runTask();
    EXPECT_EQ(0, task.pins);
    EXPECT_LE(task.auth, 10) << m.what << ": the kept PIN is the right one";
    EXPECT_EQ(0, receiver.questions) << m.what;
    checkCertificateAndShowIt(m, shots, driver.prefix + "final");
    endSession(m);
  }

  PinReceiver receiver;
};

TEST_F(EngineAuthE2E, SoftHsmProfile) { signerRun(kToken); }

TEST_F(EngineAuthE2E, KeyFileProfile) { signerRun(kKeyFile); }

TEST_F(EngineAuthE2E, WrongPinFirstShowsTheMessageAndTheDialogAgain)
{
  guitest::StepShots shots;
  QStringList steps;
  for (const Medium* m : {&kToken, &kKeyFile}) {
    SCOPED_TRACE(m->what);
    wrongThenRight(*m, shots);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* s : {"pin-dialog", "pin-typed", "message", "pin-dialog", "pin-typed", "final"})
      steps << QString::fromLatin1(m->what) + '-' + s;
  }
  expectPictures(shots, steps);
}

TEST_F(EngineAuthE2E, CancelledWorkerDialogAnswersMinusOne)
{
  guitest::StepShots shots;
  start(kToken, 0);
  ASSERT_FALSE(HasFatalFailure());
  DialogDriver driver(shots, {"", kPinMain});
  guitest::ModalAnswerer answerer(std::ref(driver));
  ASSERT_TRUE(engine->auth(false, false, false, true, true, false, nullptr));

  const TaskResult cancelled = runTask();
  EXPECT_EQ(-1, cancelled.pins);
  EXPECT_EQ(-100, cancelled.auth) << "a cancelled task does not use the key";
  EXPECT_EQ(1, receiver.questions);
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(kPinMain)));

  // The next task asks again and goes on.
  const TaskResult next = runTask();
  EXPECT_EQ(0, next.pins);
  EXPECT_LE(next.auth, 10);
  EXPECT_EQ(2, receiver.questions);
  checkCertificateAndShowIt(kToken, shots, "final");
  endSession(kToken);
  EXPECT_TRUE(driver.messages.empty());
  expectPictures(shots, {"pin-dialog", "pin-dialog", "pin-typed", "final"});
}

struct PolicyRun {
  long policy;
  std::vector<int> questions;  // the worker's PIN questions after each of two tasks
};

TEST_F(EngineAuthE2E, PinPolicyDecidesWhetherTheSecondTaskAsks)
{
  // Policy 0 keeps the PIN typed for the operation for every task; policy 1
  // keeps nothing: the PIN typed for the operation serves the first task, the
  // logout after it ends it, and the next task asks through the question
  // protocol.
  const PolicyRun runs[] = {{0, {0, 0}}, {1, {0, 1}}};
  guitest::StepShots shots;
  QStringList steps;
  for (const PolicyRun& r : runs) {
    SCOPED_TRACE("policy " + std::to_string(r.policy));
    receiver.questions = 0;
    start(kToken, r.policy);
    ASSERT_FALSE(HasFatalFailure());
    DialogDriver driver(shots, {kPinMain, kPinMain, kPinMain});
    driver.prefix = QStringLiteral("policy%1-").arg(r.policy);
    guitest::ModalAnswerer answerer(std::ref(driver));
    ASSERT_TRUE(engine->auth(true, false, false, true, true, false, nullptr));
    ASSERT_EQ(1u, driver.titles.size());
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), driver.titles[0]) << "the operation's own dialog";
    steps << driver.prefix + "pin-dialog" << driver.prefix + "pin-typed";
    for (std::size_t t = 0; t < r.questions.size(); ++t) {
      const TaskResult task = runTask();
      EXPECT_EQ(0, task.pins) << "task " << t;
      EXPECT_LE(task.auth, 10) << "task " << t;
      EXPECT_EQ(r.questions[t], receiver.questions) << "task " << t;
    }
    ASSERT_EQ(static_cast<std::size_t>(1 + receiver.questions), driver.titles.size());
    for (std::size_t d = 1; d < driver.titles.size(); ++d)
      EXPECT_EQ(QStringLiteral("Pytanie"), driver.titles[d]) << "the question protocol's dialog";
    for (int q = 0; q < receiver.questions; ++q)
      steps << driver.prefix + "pin-dialog" << driver.prefix + "pin-typed";
    checkCertificateAndShowIt(kToken, shots, driver.prefix + "final");
    steps << driver.prefix + "final";
    endSession(kToken);
    EXPECT_TRUE(driver.messages.empty());
  }
  expectPictures(shots, steps);
}

#ifdef CLOUD_SERVICE_DOUBLE
// A remote-signing profile of the suite's module against the cloud services'
// double: the signing action's worker asks the PIN through the question
// protocol (the remote token's own dialog) and the module waits for the phone
// within the task; then an operation that asks on the GUI thread, where the
// approval runs under the modal wait dialog.
TEST_F(EngineAuthE2E, RemoteSigningProfile)
{
  remotetest::RemoteMaterial& remote = remotetest::RemoteMaterial::get();
  ASSERT_TRUE(remote.made);
  guitest::StepShots shots;
  // The phone approves at the second poll.
  std::unique_ptr<CloudServiceDouble> service = remote.startService({"--polls", "2"}, home);
  ASSERT_FALSE(HasFailure());
  closeEngine();
  QFile::remove(ConfManager::getProfileCfgFileName(PROFILE_MEDIA_USER, QString()));
  engine.reset(new MrvGuiCtx);
  MrvProfile* p = remotetest::RemoteMaterial::profile("PODPIS_TOLVO", "morvelan", home.path() + "/db-tolvo");
  ASSERT_NE(nullptr, p);
  const int written = mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr);
  mrvDeleteObject(p);
  ASSERT_EQ(0, written);
  writeSettingsFile(0, 0);
  loadAndInit();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(QStringLiteral("PODPIS_TOLVO"), engine->profileName);
  EXPECT_EQ(QStringLiteral(KARVENP11_PATH), engine->pkcs11LibraryPath);
  engine->eventReceiver = &receiver;
  auto opened = [&service] {
    std::vector<std::string> pins;
    for (const std::string& line : service->lines("REQUEST openSignSession"))
      pins.push_back(line);
    return pins;
  };

  DialogDriver driver(shots, {remotetest::kRemotePin, remotetest::kRemotePin});
  guitest::ModalAnswerer answerer(std::ref(driver));
  ASSERT_TRUE(engine->auth(false, false, false, true, true, false, nullptr));
  EXPECT_TRUE(driver.titles.empty()) << "no PIN dialog on the GUI thread";
  const TaskResult task = runTask();
  EXPECT_EQ(0, task.pins);
  EXPECT_LE(task.auth, 10) << "the stored PIN opens the remote key once the phone approves";
  EXPECT_EQ(1, receiver.questions);
  EXPECT_TRUE(receiver.sawRemote) << "the remote token's own PIN dialog";
  ASSERT_EQ(1u, opened().size());
  EXPECT_NE(std::string::npos, opened()[0].find(remotetest::kRemotePin));
  EXPECT_TRUE(driver.waits.empty()) << "a worker's approval has no wait dialog";

  // An operation that asks on the GUI thread: the PIN forgotten, the device
  // logged out.
  engine->authenticated = false;
  engine->clearPinInt();
  ASSERT_EQ(0, mrvLogoutDevice(engine->ctx));
  ASSERT_EQ(0, mrvCleanPIN(engine->ctx, 1));
  ASSERT_TRUE(engine->auth(true, false, false, true, true, false, nullptr));
  ASSERT_EQ(2u, driver.titles.size());
  ASSERT_EQ(1u, driver.waits.size()) << "the approval runs under the wait dialog";
  EXPECT_TRUE(driver.waits[0].visible);
  EXPECT_TRUE(driver.waits[0].modal);
  EXPECT_EQ(nullptr, engine->acceptDialog);
  ASSERT_EQ(2u, opened().size());
  EXPECT_NE(std::string::npos, opened()[1].find(remotetest::kRemotePin));
  // A remote token keeps its PIN for a time.
  EXPECT_EQ(QLatin1String(remotetest::kRemotePin), engine->cachedPin);
  EXPECT_EQ(2, engine->settings->GuiPinQueryType);

  checkCertificateAndShowIt(QByteArray::fromStdString(suitetest::readFile<std::string>(remote.dir.file("user.der"))),
                            QStringLiteral("remote-user"), shots, "final");
  engine->clearPinTimerInt();
  EXPECT_TRUE(engine->deinit(false));
  EXPECT_EQ(nullptr, engine->ctx);
  for (const QString& m : driver.messages)
    EXPECT_EQ(QStringLiteral("Rozpoczynanie podpisywania."), m);
  QStringList steps = {"pin-dialog", "pin-typed", "pin-dialog", "pin-typed"};
  if (driver.waitBeforeMessage)
    steps << "wait-dialog";
  if (!driver.messages.empty())
    steps << "message";
  if (!driver.waitBeforeMessage)
    steps << "wait-dialog";
  steps << "final";
  expectPictures(shots, steps);
}
#endif

// The runs of the file check below, in a process of its own: the token with a
// wrong PIN first and a kept PIN, the key file with a wrong password first and
// a worker that asks again under policy 1, both logged by the engine and the
// core at their most detailed level.
TEST_F(EngineAuthE2E, DISABLED_RunForTheFileCheck)
{
  guitest::StepShots shots;
  wrongThenRight(kToken, shots, QDir::currentPath() + "/engine.log");
  ASSERT_FALSE(HasFatalFailure());

  start(kKeyFile, 1, QDir::currentPath() + "/engine2.log");
  ASSERT_FALSE(HasFatalFailure());
  DialogDriver driver(shots, {kWrongPin, kFilePass, kFilePass});
  guitest::ModalAnswerer answerer(std::ref(driver));
  ASSERT_TRUE(engine->auth(true, false, false, true, true, false, nullptr));
  const TaskResult task = runTask();
  EXPECT_EQ(0, task.pins);
  EXPECT_LE(task.auth, 10) << "the password typed for the operation opens the key file";
  // The core still holds that password for the task: no second question.
  EXPECT_EQ(0, receiver.questions);
  checkCertificateAndShowIt(kKeyFile, shots, "final");
  endSession(kKeyFile);
  closeEngine();
  // Everything the fixture made is still there: home, the tokens, the key
  // files and the scratch folders, all under TMPDIR.
  expectNoSecretInFiles(QString::fromLocal8Bit(qgetenv("TMPDIR")));
}

TEST_F(EngineAuthE2E, NoPinOrPasswordLeftInFiles)
{
  // The child's own home, temporary and desktop folders, and the log files,
  // all under one root that outlives it.
  const QString root = QString::fromStdString(home.file("run"));
  for (const char* d : {"home", "tmp", "config", "cache", "data"})
    ASSERT_TRUE(QDir().mkpath(root + '/' + d));
  suitetest::writeFile((root + "/logger.conf").toStdString(),
                       "file=" + (root + "/core.log").toStdString() + "\nseverity=5\n");

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", root + "/home");
  env.insert("TMPDIR", root + "/tmp");
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_CACHE_HOME", root + "/cache");
  env.insert("XDG_DATA_HOME", root + "/data");
  env.remove("SOFTHSM2_CONF");
  child.setProcessEnvironment(env);
  child.setWorkingDirectory(root);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests", "--gtest_filter=EngineAuthE2E.DISABLED_RunForTheFileCheck"});
  ASSERT_TRUE(child.waitForStarted(10000));
  const bool ended = child.waitForFinished(600000);
  const QString out = QString::fromLocal8Bit(child.readAll());
  ASSERT_TRUE(ended) << "the run did not end";
  EXPECT_EQ(QProcess::NormalExit, child.exitStatus());
  EXPECT_EQ(0, child.exitCode()) << out.toStdString();
  // It ran, and did not skip.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
  EXPECT_FALSE(out.contains("[  SKIPPED ]")) << out.toStdString();

  // The logs were written, so that their check means something.
  for (const char* log : {"core.log", "engine.log", "engine2.log"}) {
    EXPECT_GT(QFileInfo(root + '/' + log).size(), 0) << log;
  }
  QFile core(root + "/core.log");
  ASSERT_TRUE(core.open(QIODevice::ReadOnly));
  const QByteArray coreLog = core.readAll();
  EXPECT_TRUE(coreLog.contains("mrvGetPINInfoAPI")) << "the core's log holds the PIN steps";
  expectNoSecretInFiles(root);
}

}  // namespace
}  // namespace authtest
