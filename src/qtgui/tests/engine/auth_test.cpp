// Authentication and PIN entry over SoftHSM tokens and key files: the dialogs
// of each PIN policy, wrong PINs, the token a cached PIN belongs to, the
// workers' PIN requests and the keep-time timer.
#include "auth_fixture.h"
#include "cards/Pkcs11Utils.h"
#include "engine/PinTimer.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/pinapi.h"

namespace authtest {
namespace {

struct PolicyCase {
  const char* what;
  long policy;
  long keepSeconds;
  int secondRunDialogs;  // PIN dialogs of a second auth in the same session
  int workerQuestions;   // PIN questions of a worker after the first auth
  bool cached;           // the typed PIN is kept by the engine
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.what; }

class AuthPolicy : public EngineAuth, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(AuthPolicy, DialogsPerRunAndWorkerRequests)
{
  const PolicyCase& c = GetParam();
  openToken("main", c.policy, c.keepSeconds);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinMain, kPinMain, kPinMain}};
  guitest::ModalAnswerer answerer(std::ref(typer));

  ASSERT_TRUE(authSign()) << c.what;
  EXPECT_EQ(1, typer.pinDialogs) << c.what;
  EXPECT_TRUE(engine->authenticated);
  EXPECT_TRUE(engine->askPinFlag);
  EXPECT_EQ(QStringLiteral("main"), engine->pinTokenLabel.trimmed());
  EXPECT_EQ(c.cached, engine->cachedPin == QLatin1String(kPinMain)) << c.what;
  if (!c.cached) {
    EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(kPinMain)));
  }
  EXPECT_EQ(c.policy == 2, engine->pinTimer != nullptr && engine->pinTimer->isActive()) << c.what;

  // Already authenticated: nothing is asked.
  EXPECT_TRUE(authSign());
  EXPECT_EQ(1, typer.pinDialogs);

  // The next operation of the session.
  engine->authenticated = false;
  ASSERT_TRUE(authSign()) << c.what;
  EXPECT_EQ(1 + c.secondRunDialogs, typer.pinDialogs) << c.what;

  // A worker of the operation: the core has used its PIN up.
  PinReceiver receiver;
  engine->eventReceiver = &receiver;
  ASSERT_EQ(0, mrvLogoutDevice(engine->ctx));
  int pinsRc = 0, authRc = 0;
  runWorker(pinsRc, authRc);
  EXPECT_EQ(0, pinsRc) << c.what;
  EXPECT_LE(authRc, 10) << c.what;
  EXPECT_EQ(c.workerQuestions, receiver.questions) << c.what;
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Policies, AuthPolicy,
    ::testing::Values(PolicyCase{"keep for the documents", 0, 0, 1, 0, true},
                      PolicyCase{"ask every time", 1, 0, 1, 1, false},
                      // 30 seconds: the core itself keeps nothing (0 minutes).
                      PolicyCase{"keep for a time", 2, 30, 0, 0, true}),
    [](const ::testing::TestParamInfo<PolicyCase>& i) { return "policy" + std::to_string(i.param.policy); });

struct WrongCase {
  const char* what;
  bool token;
  const char* right;
  const char* message;
};

void PrintTo(const WrongCase& c, std::ostream* os) { *os << c.what; }

class AuthWrongPin : public EngineAuth, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(AuthWrongPin, WipesTheCachesAndAsksAgain)
{
  const WrongCase& c = GetParam();
  if (c.token)
    openToken("main", 0, 0);
  else
    openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  engine->pin2 = QStringLiteral("x").repeated(6);
  mvAppendCopy(engine->sealPin, QStringLiteral("pieczec"));
  PinTyper typer{{kWrongPin, c.right}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_TRUE(authSign()) << c.what;
  EXPECT_EQ(2, typer.pinDialogs) << c.what;
  ASSERT_EQ(1u, answerer.boxes.size()) << c.what;
  EXPECT_EQ(QString::fromUtf8(c.message), answerer.boxes[0].text) << c.what;
  // The wrong PIN went, the right one is kept; the other caches are wiped.
  EXPECT_EQ(QLatin1String(c.right), engine->cachedPin);
  EXPECT_TRUE(engine->sealPin.isEmpty());
  EXPECT_TRUE(allNul(engine->pin2));
}

TEST_P(AuthWrongPin, CancelAfterAWrongPinEndsAuth)
{
  const WrongCase& c = GetParam();
  if (c.token)
    openToken("main", 0, 0);
  else
    openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kWrongPin, ""}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  EXPECT_FALSE(authSign());
  EXPECT_EQ(2, typer.pinDialogs);
  EXPECT_FALSE(engine->authenticated);
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(kWrongPin)));
}

INSTANTIATE_TEST_SUITE_P(
    Media, AuthWrongPin,
    ::testing::Values(WrongCase{"token", true, kPinMain, "Wprowadzono nieprawidłowy PIN. "},
                      WrongCase{"key file", false, kFilePass, "Wprowadzono nieprawidłowe hasło. "}),
    [](const ::testing::TestParamInfo<WrongCase>& i) { return i.param.token ? "token" : "keyFile"; });

TEST_F(EngineAuth, WithoutAskPinNoDialogAndTheWorkerAsks)
{
  openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kFilePass}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_TRUE(engine->auth(false, false, false, true, true, false, nullptr));
  EXPECT_EQ(0, typer.pinDialogs);
  EXPECT_FALSE(engine->askPinFlag);

  PinReceiver receiver;
  engine->eventReceiver = &receiver;
  int pinsRc = 0, authRc = 0;
  runWorker(pinsRc, authRc);
  EXPECT_EQ(0, pinsRc);
  EXPECT_LE(authRc, 10);
  EXPECT_EQ(1, receiver.questions);
  // The worker's answer is stored in the core, not cached by the engine.
  EXPECT_TRUE(engine->cachedPin.isEmpty());
}

TEST_F(EngineAuth, WorkerAfterAWrongPinAsksAgainAndCancelIsMinusOne)
{
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinMain, kPinMain, ""}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_TRUE(authSign());
  PinReceiver receiver;
  engine->eventReceiver = &receiver;
  ASSERT_EQ(0, mrvLogoutDevice(engine->ctx));

  // The task reported a wrong PIN: the worker loop forgets the PINs.
  engine->clearPinInt();
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(kPinMain)));
  int pinsRc = 0, authRc = 0;
  runWorker(pinsRc, authRc);
  EXPECT_EQ(0, pinsRc);
  EXPECT_LE(authRc, 10);
  EXPECT_EQ(1, receiver.questions);

  engine->clearPinInt();
  ASSERT_EQ(0, mrvLogoutDevice(engine->ctx));
  runWorker(pinsRc, authRc);
  EXPECT_EQ(-1, pinsRc);
  EXPECT_EQ(2, receiver.questions);
}

TEST_F(EngineAuth, PinOfAnotherTokenIsNotUsed)
{
  // Policy 2: the cached PIN of "main" is not offered to "second".
  openToken("main", 2, 30);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinMain, kPinSecond}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_TRUE(authSign());
  EXPECT_EQ(1, typer.pinDialogs);

  relabel("second");
  engine->authenticated = false;
  ASSERT_TRUE(authSign()) << (answerer.boxes.empty() ? "" : answerer.boxes[0].text.toStdString());
  EXPECT_EQ(2, typer.pinDialogs);
  EXPECT_EQ(QStringLiteral("second"), engine->pinTokenLabel.trimmed());
  EXPECT_EQ(QLatin1String(kPinSecond), engine->cachedPin);
  EXPECT_TRUE(answerer.boxes.empty());
}

TEST_F(EngineAuth, WorkerDoesNotOfferTheCachedPinToAnotherToken)
{
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinMain, kPinSecond}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_TRUE(authSign());
  PinReceiver receiver;
  engine->eventReceiver = &receiver;

  relabel("second");
  ASSERT_EQ(0, mrvLogoutDevice(engine->ctx));
  int pinsRc = 0, authRc = 0;
  runWorker(pinsRc, authRc);
  EXPECT_EQ(0, pinsRc);
  EXPECT_LE(authRc, 10);
  EXPECT_EQ(1, receiver.questions);
}

TEST_F(EngineAuth, KeepTimerForgetsAtTheSeventhTick)
{
  openToken("main", 2, 60);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinMain}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_TRUE(authSign());
  PinTimer* timer = engine->pinTimer;
  ASSERT_NE(nullptr, timer);
  ASSERT_TRUE(timer->isActive());
  EXPECT_EQ(10000, timer->interval());
  EXPECT_FALSE(timer->isSingleShot());
  EXPECT_EQ(60, timer->secondsInterval);
  for (int tick = 1; tick <= 6; ++tick) {
    timer->pinTimerTimeout();
    EXPECT_EQ(QLatin1String(kPinMain), engine->cachedPin) << "tick " << tick;
    EXPECT_TRUE(timer->isActive()) << "tick " << tick;
  }
  timer->pinTimerTimeout();
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String(kPinMain)));
  EXPECT_FALSE(timer->isActive());

  // A later authentication that asks starts it again (the core keeps the
  // PIN for a minute of its own: it is cleaned first); a policy change stops
  // it.
  engine->authenticated = false;
  ASSERT_EQ(0, mrvCleanPIN(engine->ctx, 1));
  typer.answers.push_back(kPinMain);
  ASSERT_TRUE(authSign());
  EXPECT_EQ(2, typer.pinDialogs);
  ASSERT_TRUE(timer->isActive());
  EXPECT_EQ(0, timer->elapsedSeconds);
  engine->clearPinTimerInt();
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(1, timer->secondsInterval);
}

TEST_F(EngineAuth, VerifyTimeIsClearedOnlyWithAContext)
{
  EXPECT_FALSE(engine->updateVerifyTime());
  openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(engine->updateVerifyTime());
}

TEST_F(EngineAuth, SigningCertificateCheck)
{
  // Off: true, without a session to ask.
  EXPECT_TRUE(engine->checkSigningCertificate());
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinMain}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_TRUE(authSign());
  // On: the certificate's CA is trusted nowhere, so the check stops signing.
  engine->settings->GuiCheckSgnCert = true;
  EXPECT_FALSE(engine->checkSigningCertificate());
  EXPECT_FALSE(engine->authenticated);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_TRUE(answerer.boxes[0].text.endsWith(QStringLiteral("\nNie można kontynuować operacji składania podpisu.")))
      << answerer.boxes[0].text.toStdString();
  EXPECT_TRUE(answerer.boxes[0].text.startsWith(QStringLiteral("Nie można zweryfikować certyfikatu użytkownika.")) ||
              answerer.boxes[0].text.startsWith(QStringLiteral("Nie można pobrać ścieżki")))
      << answerer.boxes[0].text.toStdString();
}

TEST_F(EngineAuth, Pkcs11UtilsOverSoftHsm)
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  EXPECT_NE(0, p11.initLibrary(QStringLiteral("/nonexistent/libnone.so")));
  int count = -1;
  EXPECT_NE(0, p11.initSlots(count)) << "nothing loaded";
  EXPECT_EQ(0, count);

  ASSERT_EQ(0, p11.initLibrary(QString::fromLatin1(kModule)));
  ASSERT_EQ(0, p11.initSlots(count));
  EXPECT_GE(count, 3) << "main, second, spare";

  // The certificate of "main" is found on a token, a key file's is not.
  struct Row {
    const char* what;
    QByteArray der;
    bool found;
  } rows[] = {{"token certificate", material_->tokenCert("main"), true},
              {"key file certificate", material_->fileBytes("given.der"), false}};
  for (const Row& r : rows) {
    SignedCertificate* c = nullptr;
    ASSERT_EQ(0, mrvAllocateCertFromMem(r.der.constData(), r.der.size(), &c)) << r.what;
    bool found = !r.found;
    EXPECT_EQ(0, p11.findUserQualCert(c, found)) << r.what;
    EXPECT_EQ(r.found, found) << r.what;
    mrvDeleteObject(c);
  }

  // A token's time is the token's UTC clock text or nothing; a label no
  // token has gives nothing.
  QString validTo = QStringLiteral("x");
  EXPECT_EQ(0, p11.getTokenValidityTime(validTo, QStringLiteral("tolvo")));
  EXPECT_TRUE(validTo.isEmpty());
  EXPECT_EQ(0, p11.getTokenValidityTime(validTo, QStringLiteral("main")));
  EXPECT_TRUE(validTo.isEmpty() || validTo.size() == 16) << validTo.toStdString();

  for (const auto& k : {std::pair<const char*, bool>{"/opt/morvelan_signer/lib/libkarvenp11.so", true},
                        {"/X/LIBKARVENP11.SO", true},
                        {kModule, false},
                        {"", false}}) {
    EXPECT_EQ(k.second, Pkcs11Utils::isKarvenLib(QString::fromLatin1(k.first))) << k.first;
  }
}

}  // namespace
}  // namespace authtest
