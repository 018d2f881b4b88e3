// The renewal's login to a remote-signing token of the suite's module while
// the phone's approval never comes (the cloud services' double holds the
// device "hold" awaiting acceptance at every poll): the login runs off the
// GUI thread, so timers fire and the phone confirmation is painted; its
// cancel ends the login within a second with the cancel's text; then a login
// to a token the double approves works. The same for the later logins with
// the PIN the renewal holds, behind their wait box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "cardservice/PleaseWaitDialog.h"
#include "cards/Pkcs11Utils.h"
#include "engine/MVWorkerThreads.h"
#include "engine/remote_fixture.h"
#include "rezede/RezedeificationManager.h"
#include "signcert.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"

namespace {

constexpr const char* kHeldToken = "KARVEN wstrzymany";
constexpr const char* kApprovedToken = "KARVEN tolvo";
const char kCancelled[] = "Anulowano operację.";

QString heldPin() { return QString::fromLatin1(remotetest::kRemotePin); }

// The shown wait box's cancel button, while it can be clicked.
QPushButton* waitBoxCancel()
{
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<PleaseWaitDialog*>(w);
    QPushButton* button = box != nullptr ? box->findChild<QPushButton*>(QStringLiteral("cancelButton")) : nullptr;
    if (button != nullptr && box->isVisible() && button->isVisible() && button->isEnabled())
      return button;
  }
  return nullptr;
}

class RezedeRemoteLogin : public guitest::GuiTest {
protected:
  // The module is pinned and its configuration named before the first
  // test's home replaces the program's.
  static void SetUpTestSuite() { remotetest::RemoteMaterial::get(); }

  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
#ifndef CLOUD_SERVICE_DOUBLE
    FAIL() << "built without the suite's module and the cloud services' double";
#else
    SUITE_NEED_PROGRAM("openssl", "openssl");
    remotetest::RemoteMaterial& m = remotetest::RemoteMaterial::get();
    ASSERT_TRUE(m.made);
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    ASSERT_TRUE(pki.ok);
    service = std::make_unique<CloudServiceDouble>(std::vector<std::string>{
        "--key", m.dir.file("user.key"), "--pin", remotetest::kRemotePin, "--polls", "1", "--count", "200"});
    ASSERT_NE(0, service->port) << "the cloud services' double did not start";
    ASSERT_EQ("", suitetest::runAll(home, {"mkdir -p .KARVEN", "cp '" + pki.file("root.pem") + "' '" +
                                                                     m.dir.file("root.pem") + "'"}));
    const std::string crt = suitetest::readFile<std::string>(m.dir.file("user.b64"));
    const auto token = [&crt](const char* devId, const char* name) {
      return std::string("[[tolvoToken]]\nDEV_ID = \"") + devId + "\"\nCRT = \"" + crt + "\"\nTOKEN_NAME = \"" +
             name + "\"\n";
    };
    suitetest::writeFile(m.dir.file("novariCloud.ini"),
                         "[KarvenCloud]\nNO_NET = 1\n[tolvo]\nURL = \"" + service->url("sign") + "\"\nTLS_CERT = \"" +
                             m.dir.file("root.pem") + "\"\n" + token("hold", kHeldToken) +
                             token("accept", kApprovedToken));
    suitetest::writeFile(home.file(".KARVEN/pkcs11.conf"), "CloudIniName = " + m.dir.file("novariCloud.ini") + "\n");
    ASSERT_EQ(Pkcs11Utils::P11R_OK, Pkcs11Utils::Instance().initLibrary(QStringLiteral(KARVENP11_PATH)));
    manager = std::make_unique<RezedeificationManager>(nullptr);
    manager->m_oldIsTolvo = true;
#endif
  }
  void TearDown() override
  {
    manager.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
#ifdef CLOUD_SERVICE_DOUBLE
    service.reset();
#endif
    guitest::GuiTest::TearDown();
  }

  // Selects the module's token labelled `label`.
  void select(const char* label)
  {
    Pkcs11Utils& p11 = Pkcs11Utils::Instance();
    QList<TokenDescription> tokens;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
    for (const TokenDescription& t : tokens)
      if (t.label == QString::fromUtf8(label)) {
        ASSERT_TRUE(p11.selectTokenByName(t.label, t.slotDescription));
        return;
      }
    FAIL() << "no token " << label;
  }
  // loginToCard's exception text, empty when it returned.
  std::string login()
  {
    try {
      manager->loginToCard(RezedeificationParameters::OLD_CARD);
    } catch (const RezedeificationException& e) {
      return QString::fromLocal8Bit(e.what()).toStdString();
    }
    return std::string();
  }
  // Types the token's PIN into the remote-signing PIN dialog; the phone
  // confirmation is left to the test.
  static void typePin(QWidget* w)
  {
    if (qobject_cast<TolvoAcceptOnDeviceDialog*>(w) != nullptr)
      return;
    auto* dialog = qobject_cast<TolvoPinDialog*>(w);
    if (dialog == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("passwordLineEdit"));
    ASSERT_NE(nullptr, edit);
    QTest::keyClicks(edit, QString::fromLatin1(remotetest::kRemotePin));
    QTest::keyClick(edit, Qt::Key_Return);
  }
  int requests(const std::string& what) const
  {
    int n = 0;
    for (const std::string& line : service->lines())
      n += line.find(what) != std::string::npos;
    return n;
  }

#ifdef CLOUD_SERVICE_DOUBLE
  std::unique_ptr<CloudServiceDouble> service;
#endif
  std::unique_ptr<RezedeificationManager> manager;
};

#ifdef CLOUD_SERVICE_DOUBLE

// The phone confirmation's cancel, by its button and by the Escape key.
TEST_F(RezedeRemoteLogin, HeldApprovalLeavesTheGuiRunningAndCancelEndsTheLoginThenALoginWorks)
{
  struct Case {
    const char* name;
    std::function<void(TolvoAcceptOnDeviceDialog*)> cancel;
  } const cases[] = {
      {"cancel button",
       [](TolvoAcceptOnDeviceDialog* d) {
         auto* button = d->findChild<QPushButton*>(QStringLiteral("cancelButton"));
         ASSERT_NE(nullptr, button);
         button->click();
       }},
      {"Escape key", [](TolvoAcceptOnDeviceDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
  };
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(nullptr, screen);
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(select(kHeldToken));
    const int pollsBefore = requests("getSignSession sessionId=int-hold");
    const QImage before = screen->grabWindow(0).toImage();

    int ticks = 0;
    int ticksAtConfirm = -1;
    int pollsAtCancel = -1;
    QImage during;
    QElapsedTimer sinceCancel;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++ticks;
      if (sinceCancel.isValid())
        return;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* confirm = qobject_cast<TolvoAcceptOnDeviceDialog*>(w);
        if (confirm == nullptr || !confirm->isVisible())
          continue;
        if (ticksAtConfirm < 0)
          ticksAtConfirm = ticks;
        if (ticks - ticksAtConfirm == 10)
          during = screen->grabWindow(0).toImage();
        // Cancelled once the service has been asked for the approval.
        if (ticks - ticksAtConfirm >= 50 && requests("getSignSession sessionId=int-hold") > pollsBefore) {
          shots.shoot(confirm, QStringLiteral("waiting-then-%1").arg(QString::fromUtf8(c.name).replace(' ', '-')));
          pollsAtCancel = requests("getSignSession sessionId=int-hold");
          sinceCancel.start();
          c.cancel(confirm);
        }
        return;
      }
    });
    std::string result;
    {
      guitest::ModalAnswerer answerer(&RezedeRemoteLogin::typePin);
      timer.start();
      result = login();
    }
    const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    timer.stop();
    ASSERT_GE(ticksAtConfirm, 0) << "no phone confirmation while the approval was held: " << result;
    ASSERT_GE(afterCancel, 0) << "the login ended before the cancel: " << result;
    EXPECT_LT(afterCancel, 1000) << "the login ended " << afterCancel << " ms after the cancel";
    EXPECT_GE(ticks - ticksAtConfirm, 50) << "the GUI thread's timer stood still";
    EXPECT_FALSE(during.isNull());
    EXPECT_NE(before, during) << "the screen did not change while the login waited";
    EXPECT_EQ(kCancelled, result);
    EXPECT_FALSE(manager->m_oldCardLoggedIn);
    EXPECT_TRUE(manager->m_oldCardPin.isEmpty()) << "the PIN outlived the cancelled login";
    // The module ended the login's wait: its worker is gone, not abandoned,
    // and the service was not asked again.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(2000)) << "the login's worker still runs";
    EXPECT_EQ(pollsAtCancel, requests("getSignSession sessionId=int-hold"));
  }

  // The program is still usable: the approved token logs in.
  ASSERT_NO_FATAL_FAILURE(select(kApprovedToken));
  std::string result;
  {
    guitest::ModalAnswerer answerer(&RezedeRemoteLogin::typePin);
    result = login();
  }
  EXPECT_EQ("", result);
  EXPECT_TRUE(manager->m_oldCardLoggedIn);
  EXPECT_EQ(QString::fromLatin1(remotetest::kRemotePin), manager->m_oldCardPin);
  EXPECT_EQ(1, requests("openSignSession devId=accept"));
  EXPECT_EQ(1, requests("getSignSession sessionId=int-accept"));
}

// The renewal's later logins with the PIN it holds already (a known PIN's
// login, the re-login before a certificate is written) while the approval
// is held: they run off the GUI thread behind the wait box, its cancel ends
// them with the cancel's text, and then the held PIN logs in to a token the
// double approves.
TEST_F(RezedeRemoteLogin, HeldPinLoginLeavesTheGuiRunningAndItsWaitBoxCancelEndsIt)
{
  struct Case {
    const char* name;
    std::function<void()> hold;  // gives the manager the PIN
    std::function<std::string()> run;
  } const cases[] = {
      {"known PIN of the login", [this] { manager->m_oldCardKnownPin = heldPin(); }, [this] { return login(); }},
      {"re-login before the write",
       [this] {
         manager->m_oldCardPin = heldPin();
         manager->m_oldCardLoggedIn = true;
       },
       [this] {
         try {
           manager->saveCertToCard(SignedCertificate(), RezedeificationParameters::OLD_CARD);
         } catch (const RezedeificationException& e) {
           return QString::fromLocal8Bit(e.what()).toStdString();
         }
         return std::string();
       }},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(select(kHeldToken));
    const int pollsBefore = requests("getSignSession sessionId=int-hold");
    c.hold();

    int ticks = 0;
    int ticksAtBox = -1;
    QElapsedTimer sinceCancel;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++ticks;
      if (sinceCancel.isValid())
        return;
      QPushButton* cancel = waitBoxCancel();
      if (cancel == nullptr)
        return;
      if (ticksAtBox < 0)
        ticksAtBox = ticks;
      // Cancelled once the service has been asked for the approval.
      if (ticks - ticksAtBox >= 50 && requests("getSignSession sessionId=int-hold") > pollsBefore) {
        shots.shoot(nullptr, QStringLiteral("waiting-%1").arg(QString::fromUtf8(c.name).replace(' ', '-')));
        sinceCancel.start();
        cancel->click();
      }
    });
    timer.start();
    const std::string result = c.run();
    const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    timer.stop();
    ASSERT_GE(ticksAtBox, 0) << "no cancellable wait box while the approval was held: " << result;
    ASSERT_GE(afterCancel, 0) << "the login ended before the cancel: " << result;
    EXPECT_LT(afterCancel, 1000) << "the login ended " << afterCancel << " ms after the cancel";
    EXPECT_GE(ticks - ticksAtBox, 50) << "the GUI thread's timer stood still";
    EXPECT_EQ(kCancelled, result);
    // The closed session ended the module's wait: the login's worker is gone.
    EXPECT_TRUE(mvworkers::endJobs(2000)) << "the login's worker still runs";
    manager->m_oldCardLoggedIn = false;
    manager->m_oldCardPin.clear();
    manager->m_oldCardKnownPin.clear();
  }

  // The held PIN logs in to the approved token, through the same worker.
  ASSERT_NO_FATAL_FAILURE(select(kApprovedToken));
  manager->m_oldCardKnownPin = heldPin();
  EXPECT_EQ("", login());
  EXPECT_TRUE(manager->m_oldCardLoggedIn);
  EXPECT_EQ(heldPin(), manager->m_oldCardPin);
  EXPECT_EQ(1, requests("getSignSession sessionId=int-accept"));
}

#endif

}  // namespace
