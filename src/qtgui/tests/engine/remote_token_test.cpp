// A remote-signing token of the suite's module: its PIN dialog, the approval
// on the phone under a modal wait, the keep time of its PIN from the token's
// validity and the worker's PIN request.
#include "remote_fixture.h"

#ifdef CLOUD_SERVICE_DOUBLE

namespace remotetest {
namespace {

using authtest::PinTyper;

TEST_F(RemoteToken, PhoneApprovalRunsWhileTheWaitDialogIsModal)
{
  // The service awaits the approval for one poll (five seconds).
  start({"--polls", "2"});
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kRemotePin}};
  bool sawWait = false, visible = false, modal = false;
  int pollsWhenSeen = -1, acceptedWhenSeen = -1;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (qobject_cast<TolvoAcceptOnDeviceDialog*>(w) != nullptr) {
      // Left open: it closes when the authentication ends.
      sawWait = true;
      visible = w->isVisible();
      modal = w->isModal() && QApplication::activeModalWidget() == w;
      pollsWhenSeen = requests("getSignSession");
      acceptedWhenSeen = static_cast<int>(engine->authenticated);
      return;
    }
    typer(w);
  });
  ASSERT_TRUE(authSign());
  EXPECT_EQ(1, typer.pinDialogs);
  ASSERT_TRUE(sawWait) << "no wait dialog";
  EXPECT_TRUE(visible);
  EXPECT_TRUE(modal);
  // Seen while the service still awaited the approval.
  EXPECT_LE(pollsWhenSeen, 1);
  EXPECT_EQ(0, acceptedWhenSeen);
  EXPECT_EQ(2, requests("getSignSession"));
  EXPECT_EQ(1, requests("openSignSession"));
  EXPECT_NE(std::string::npos, service->lines("REQUEST openSignSession")[0].find(kRemotePin));
  EXPECT_TRUE(engine->authenticated);
  EXPECT_EQ(nullptr, engine->acceptDialog);
  EXPECT_FALSE(engine->remotePending);
  // A remote token keeps its PIN for a time: a minute while its validity
  // has not begun to run.
  EXPECT_EQ(QLatin1String(kRemotePin), engine->cachedPin);
  EXPECT_EQ(2, engine->settings->GuiPinQueryType);
  EXPECT_EQ(60, engine->settings->GuiKeepPinMinutes);
  ASSERT_NE(nullptr, engine->pinTimer);
  EXPECT_TRUE(engine->pinTimer->isActive());
  for (const guitest::SeenBox& b : answerer.boxes)
    EXPECT_EQ(QStringLiteral("Rozpoczynanie podpisywania."), b.text);
}

TEST_F(RemoteToken, RefusedPinIsNeverStored)
{
  start({"--polls", "1"});
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{"274905"}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  EXPECT_FALSE(authSign());
  EXPECT_EQ(1, typer.pinDialogs);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Błędny Pin!"), answerer.boxes[0].text);
  EXPECT_FALSE(engine->authenticated);
  EXPECT_FALSE(engine->remotePending);
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String("274905")));
  // Not even the service heard of it.
  EXPECT_EQ(0, requests("openSignSession"));
  EXPECT_EQ(0, requests(""));
}

TEST_F(RemoteToken, WrongRemotePinIsReportedAndAskedAgain)
{
  start({"--polls", "1", "--pin", kRemotePin});
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{"118822", ""}};
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    // The wait dialog closes when the authentication ends.
    if (qobject_cast<TolvoAcceptOnDeviceDialog*>(w) == nullptr)
      typer(w);
  });
  EXPECT_FALSE(authSign());
  EXPECT_EQ(2, typer.pinDialogs);
  std::vector<QString> texts;
  for (const guitest::SeenBox& b : answerer.boxes)
    if (b.text != QStringLiteral("Rozpoczynanie podpisywania."))
      texts.push_back(b.text);
  ASSERT_EQ(1u, texts.size());
  // The service named its refusal: the box says the service failed too.
  EXPECT_EQ(QStringLiteral("Wprowadzono nieprawidłowy aktywny PIN podpisu z aplikacji mobilnej. "
                           "Błąd usługi podpisującej tolvo."),
            texts[0]);
  EXPECT_EQ(1, requests("openSignSession"));
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String("118822")));
  EXPECT_FALSE(engine->authenticated);
}

// Authenticates with the remote PIN (the phone approves at once).
#define AUTH_REMOTE()                                                                                               \
  do {                                                                                                              \
    PinTyper typer{{kRemotePin}};                                                                                   \
    guitest::ModalAnswerer answerer([&](QWidget* w) {                                                               \
      if (qobject_cast<TolvoAcceptOnDeviceDialog*>(w) == nullptr)                                                   \
        typer(w);                                                                                                   \
    });                                                                                                             \
    ASSERT_TRUE(authSign());                                                                                        \
  } while (0)

struct DeinitCase {
  const char* what;
  bool sign;          // sign once: the validity then ends ttl after it
  int left;           // seconds from "now + 10 s" to the validity end at deinit
  long policyBefore;  // the PIN policy when deinit runs
  long wantPolicy;
  long wantKeep;
  bool pinKept;
};

void PrintTo(const DeinitCase& c, std::ostream* os) { *os << c.what; }

class RemoteDeinit : public RemoteToken, public ::testing::WithParamInterface<DeinitCase> {};

// deinit(true) sets the keep time from the token's validity; what survives
// follows the policy it leaves.
TEST_P(RemoteDeinit, KeepTimeFromTheTokensValidity)
{
  const DeinitCase& c = GetParam();
  // The validity lasts a few seconds longer than the case wants left.
  const int ttl = c.left + 13;
  start({"--polls", "1", "--ttl", std::to_string(ttl)});
  ASSERT_FALSE(HasFatalFailure());
  AUTH_REMOTE();
  if (c.sign) {
    signOnce();
    ASSERT_FALSE(HasFatalFailure());
    const QDateTime end = tokenValidity();
    ASSERT_TRUE(end.isValid());
    // Deinit at a moment where the seconds left are exactly `left`: 0.1 s
    // into the second that ends left + 11 seconds before the validity.
    const QDateTime at = end.addSecs(-(c.left + 11)).addMSecs(100);
    const qint64 wait = QDateTime::currentDateTimeUtc().msecsTo(at);
    ASSERT_GT(wait, 0) << "the signature took too long for the case";
    QThread::msleep(static_cast<unsigned long>(wait));
  }
  ASSERT_NE(nullptr, engine->pinTimer);
  engine->pinTimer->elapsedSeconds = 30;
  engine->settings->GuiPinQueryType = c.policyBefore;
  engine->settings->GuiKeepPinMinutes = 45;
  ASSERT_TRUE(engine->deinit(true)) << c.what;
  EXPECT_EQ(c.wantPolicy, engine->settings->GuiPinQueryType) << c.what;
  EXPECT_EQ(c.wantKeep, engine->settings->GuiKeepPinMinutes) << c.what;
  EXPECT_EQ(c.pinKept, engine->cachedPin == QLatin1String(kRemotePin)) << c.what;
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(kRemotePin)) && !c.pinKept);
  if (c.sign) {
    EXPECT_EQ(0, engine->pinTimer->elapsedSeconds);
    EXPECT_EQ(c.wantKeep, engine->pinTimer->secondsInterval);
  } else {
    EXPECT_EQ(30, engine->pinTimer->elapsedSeconds);
  }
  EXPECT_EQ(nullptr, engine->ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Validity, RemoteDeinit,
    ::testing::Values(DeinitCase{"30 s left: a minute", true, 30, 0, 2, 60, true},
                      DeinitCase{"61 s left", true, 61, 1, 2, 61, true},
                      // The token reports the present time: nothing is ahead,
                      // the policy stays and decides.
                      DeinitCase{"not ahead, keep for a time", false, 0, 2, 2, 45, true},
                      DeinitCase{"not ahead, keep for the documents", false, 0, 0, 0, 45, false}),
    [](const ::testing::TestParamInfo<DeinitCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(RemoteToken, ClearPinIntKeepsThePinWhileTheValidityIsAhead)
{
  start({"--polls", "1", "--ttl", "300"});
  ASSERT_FALSE(HasFatalFailure());
  AUTH_REMOTE();
  // Before any signature the token's validity is the present time.
  engine->clearPinInt();
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(kRemotePin)));

  mvAppendCopy(engine->cachedPin, QLatin1String(kRemotePin));
  signOnce();
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->GuiPinQueryType = 0;
  engine->clearPinInt();
  EXPECT_EQ(QLatin1String(kRemotePin), engine->cachedPin);
  EXPECT_EQ(2, engine->settings->GuiPinQueryType);
  // The seconds left from now + 5 s.
  EXPECT_LE(engine->settings->GuiKeepPinMinutes, 295);
  EXPECT_GE(engine->settings->GuiKeepPinMinutes, 280);
}

struct WorkerCase {
  const char* what;
  bool sign;          // signed once: the token's validity then runs
  const char* ttl;    // the service's session time after a signature
  bool timerRunning;  // the PIN timer runs
  bool cached;        // a PIN is cached
  int questions;      // PIN questions to the GUI thread
};

void PrintTo(const WorkerCase& c, std::ostream* os) { *os << c.what; }

class RemoteWorker : public RemoteToken, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(RemoteWorker, CachedPinOrQuestion)
{
  const WorkerCase& c = GetParam();
  // The service's sessions end at once (validUntil passed): the next
  // authentication opens a new one, so the PIN it holds reaches the service.
  start({"--polls", "1", "--ttl", c.ttl, "--valid", "-1"});
  ASSERT_FALSE(HasFatalFailure());
  AUTH_REMOTE();
  if (c.sign) {
    signOnce();
    ASSERT_FALSE(HasFatalFailure());
  }
  if (std::string(c.ttl) == "1") {
    // Wait until the validity the token reports has passed.
    EXPECT_TRUE(guitest::spinUntil([] { return tokenValidity() < QDateTime::currentDateTimeUtc(); }));
    ASSERT_TRUE(tokenValidity().isValid());
  }
  if (!c.timerRunning)
    engine->clearPinTimerInt();
  if (!c.cached)
    mvWipeInPlace(engine->cachedPin);
  engine->settings->GuiKeepPinMinutes = 45;
  // The core has used its PIN up.
  ASSERT_EQ(0, mrvLogoutDevice(engine->ctx));
  ASSERT_EQ(0, mrvCleanPIN(engine->ctx, 1));

  authtest::PinReceiver receiver;
  engine->eventReceiver = &receiver;
  PinTyper typer{{kRemotePin}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  std::atomic<bool> done{false};
  int rc = -100;
  MrvGuiCtx* e = engine.get();
  std::thread worker([&] {
    rc = e->askAndStorePins(false);
    done = true;
  });
  EXPECT_TRUE(guitest::spinUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(0, rc) << c.what;
  EXPECT_EQ(c.questions, receiver.questions) << c.what;
  EXPECT_EQ(c.questions, typer.pinDialogs) << c.what;
  if (c.questions > 0) {
    EXPECT_TRUE(receiver.sawRemote);
  }
  // A PIN from the cache under a validity ahead: the policy keeps it for the
  // seconds left.
  if (c.sign && c.questions == 0) {
    EXPECT_EQ(2, engine->settings->GuiPinQueryType);
    EXPECT_GE(engine->settings->GuiKeepPinMinutes, 280) << c.what;
    EXPECT_LE(engine->settings->GuiKeepPinMinutes, 290) << c.what;
  }
  // Whatever was stored reaches the service with the next authentication.
  const int before = requests("openSignSession");
  EXPECT_LE(mrvAuthenticateEx(engine->ctx, 0), 10) << c.what;
  const std::vector<std::string> opens = service->lines("REQUEST openSignSession");
  ASSERT_EQ(static_cast<std::size_t>(before + 1), opens.size()) << c.what;
  EXPECT_NE(std::string::npos, opens.back().find(kRemotePin)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteWorker,
    ::testing::Values(WorkerCase{"timer stopped: the cache", false, "300", false, true, 0},
                      WorkerCase{"timer runs, validity ahead: the cache", true, "300", true, true, 0},
                      WorkerCase{"timer runs, validity passed: asked", true, "1", true, true, 1},
                      // Before the first signature the token has no session
                      // and tells no validity: the running timer decides.
                      WorkerCase{"timer runs, no validity yet: the cache", false, "300", true, true, 0},
                      WorkerCase{"nothing cached: asked", true, "300", false, false, 1}),
    [](const ::testing::TestParamInfo<WorkerCase>& i) { return "case" + std::to_string(i.index); });

}  // namespace
}  // namespace remotetest

#endif
