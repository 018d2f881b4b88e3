// Authentication and PIN entry over SoftHSM tokens and key files: the dialogs
// of each PIN policy, wrong PINs, the token a cached PIN belongs to, the
// workers' PIN requests and the keep-time timer.
#include "auth_fixture.h"
#include "cards/Pkcs11Utils.h"
#include "engine/PinTimer.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/detachedapi.h"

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

// A key file whose keys the core dropped with its password (the logout at a
// task's end): the worker stores the password the engine kept and opens the
// file with it, so that the task signs without a question; before the worker
// the context does not sign (22).
TEST_F(EngineAuth, WorkerOpensTheKeyFileAgainWithTheKeptPassword)
{
  openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kFilePass}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_TRUE(authSign());
  ASSERT_EQ(QLatin1String(kFilePass), engine->cachedPin);
  static const char data[] = "signed by the task";
  auto sign = [&]() {
    void* sig = nullptr;
    long length = 0;
    const int rc = mrvDetachedSignMessageMem(engine->ctx, data, sizeof data - 1, &sig, &length, 0);
    if (sig != nullptr)
      EXPECT_EQ(0, mrvDeleteBuffer(sig, length));
    return rc;
  };
  ASSERT_LE(sign(), 10);
  ASSERT_EQ(0, mrvLogoutDevice(engine->ctx));
  EXPECT_EQ(22, sign());

  PinReceiver receiver;
  engine->eventReceiver = &receiver;
  std::atomic<bool> done{false};
  int pinsRc = -100;
  MrvGuiCtx* e = engine.get();
  std::thread worker([&] {
    pinsRc = e->askAndStorePins(false);
    done = true;
  });
  EXPECT_TRUE(guitest::spinUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(0, pinsRc);
  EXPECT_EQ(0, receiver.questions);
  EXPECT_LE(sign(), 10);
  EXPECT_EQ(1, typer.pinDialogs);
}

// A token without the PIN question: the working context is authenticated all
// the same (the user's certificate is there for the operation), nothing is
// asked, and the worker asks for the PIN and stores it in the core.
TEST_F(EngineAuth, WithoutAskPinATokenIsAuthenticatedAndTheWorkerAsks)
{
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinMain}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  ASSERT_EQ(0, engine->ctx->authDone) << "authenticated before auth";
  ASSERT_TRUE(engine->auth(false, false, false, true, true, false, nullptr));
  EXPECT_EQ(0, typer.pinDialogs);
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(1, engine->ctx->authDone);
  EXPECT_FALSE(engine->ctx->pins[MRVctx::pinSlot(1)].stored);

  PinReceiver receiver;
  engine->eventReceiver = &receiver;
  int pinsRc = 0, authRc = 0;
  runWorker(pinsRc, authRc);
  EXPECT_EQ(0, pinsRc);
  EXPECT_LE(authRc, 10);
  EXPECT_EQ(1, receiver.questions);
  long needed = -1, aux = -1;
  EXPECT_EQ(0, mrvGetPINInfo(engine->ctx, 2, &needed, &aux));
  EXPECT_EQ(0, needed);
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
  // Off (the store's default is on): true, without a session to ask.
  engine->settings->GuiCheckSgnCert = false;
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

// Key files of a CA run with `openssl ca`: one certificate valid now, one
// revoked on the CA's CRL, one whose validity ended years ago, which the
// log-in refuses.
struct StatusCase {
  const char* name;
  const char* opensslSays;  // what `openssl verify -crl_check` reports
  const char* boxText;      // nullptr: the check passes without a box
  bool refusedAtLogIn;      // the key file is refused before any check, with boxText
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class SigningCertStatus : public EngineAuth, public ::testing::WithParamInterface<StatusCase> {
protected:
  static void SetUpTestSuite()
  {
    EngineAuth::SetUpTestSuite();
    pki_ = new suitetest::ScratchDir;
    const std::string ca = " -config ca.cnf -cert ca.crt -keyfile ca.key";
    std::vector<std::string> commands = {
        ": > index.txt && echo 1000 > serial && echo 01 > crlnumber",
        "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=index.txt\\nserial=serial\\ncrlnumber=crlnumber\\n"
        "new_certs_dir=.\\ndefault_md=sha256\\npolicy=p\\ndefault_crl_days=7\\nunique_subject=no\\n"
        "[p]\\ncommonName=supplied\\n[ee]\\nkeyUsage=digitalSignature,nonRepudiation\\n"
        "basicConstraints=CA:FALSE\\n' > ca.cnf",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=status-ca "
        "-days 30 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign "
        "-out ca.crt",
        "openssl x509 -in ca.crt -outform DER -out ca.der",
    };
    for (const char* n : {"valid", "revoked", "expired"}) {
      const std::string name = n;
      const std::string days = name == "expired" ? " -startdate 20200101000000Z -enddate 20200201000000Z" : " -days 30";
      commands.push_back("openssl req -new -newkey rsa:2048 -nodes -keyout " + name + ".key -subj /CN=" + name +
                         " -out " + name + ".csr");
      commands.push_back("openssl ca -batch" + ca + " -extensions ee -in " + name + ".csr -out " + name + ".pem" +
                         days);
      commands.push_back("openssl pkcs12 -export -legacy -in " + name + ".pem -inkey " + name +
                         ".key -certfile ca.crt -passout pass:" + kFilePass + " -out " + name + ".p12");
    }
    commands.push_back("openssl ca" + ca + " -revoke revoked.pem");
    commands.push_back("openssl ca" + ca + " -gencrl -out crl.pem");
    pkiFailed_ = suitetest::runAll(*pki_, commands);
  }
  static void TearDownTestSuite()
  {
    delete pki_;
    pki_ = nullptr;
    EngineAuth::TearDownTestSuite();
  }

  // The session trusts the CA, knows its CRL and stays off the network.
  void trustCaAndCrl()
  {
    const QByteArray der = readAll(pki_->file("ca.der"));
    SignedCertificate* root = nullptr;
    ASSERT_EQ(0, mrvAllocateCertFromMem(der.constData(), der.size(), &root));
    const int rc = mrvInstallRootAPI(engine->ctx, root, KM_LOCATION_CONTEXT, 0);
    mrvDeleteObject(root);
    ASSERT_EQ(0, rc);
    ASSERT_EQ(0, mrvInstallFileCrl(engine->ctx, pki_->file("crl.pem").c_str(), 1));
    ASSERT_LE(mrvSetOption(engine->ctx, 18, 1), 10);
  }
  static QByteArray readAll(const std::string& path)
  {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  static inline suitetest::ScratchDir* pki_ = nullptr;
  static inline std::string pkiFailed_;
};

TEST_P(SigningCertStatus, StatusOfTheUsersCertificateDecides)
{
  const StatusCase& c = GetParam();
  ASSERT_TRUE(pkiFailed_.empty()) << pkiFailed_;
  // The material is what the case says, by an independent verifier.
  std::string said;
  suitetest::run(*pki_, std::string("openssl verify -crl_check -CAfile ca.crt -CRLfile crl.pem ") + c.name + ".pem",
                 said);
  ASSERT_NE(std::string::npos, said.find(c.opensslSays)) << said;

  openFileAt(pki_->file(std::string(c.name) + ".p12"), 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kFilePass}};
  std::vector<QMessageBox::Icon> icons;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w))
      icons.push_back(box->icon());
    typer(w);
  });
  if (c.refusedAtLogIn) {
    // The engine leaves the message to its caller, as for any refusal of the
    // core; the core's code and text say why.
    EXPECT_FALSE(authSign());
    EXPECT_FALSE(engine->authenticated);
    EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes[0].text.toStdString();
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, kFilePass));
    const int rc = mrvAuthenticateEx(engine->ctx, 0);
    EXPECT_EQ(64, rc);
    EXPECT_STREQ(c.boxText, mrvErrorText(engine->ctx, rc));
    return;
  }
  ASSERT_TRUE(authSign());
  ASSERT_EQ(1, typer.pinDialogs);
  ASSERT_TRUE(answerer.boxes.empty()) << answerer.boxes[0].text.toStdString();
  trustCaAndCrl();
  ASSERT_FALSE(HasFatalFailure());

  engine->settings->GuiCheckSgnCert = true;
  const bool passed = engine->checkSigningCertificate();
  if (c.boxText == nullptr) {
    EXPECT_TRUE(passed);
    EXPECT_TRUE(engine->authenticated);
    EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes[0].text.toStdString();
    return;
  }
  EXPECT_FALSE(passed);
  EXPECT_FALSE(engine->authenticated);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QString::fromUtf8(c.boxText) + QStringLiteral("\nNie można kontynuować operacji składania podpisu."),
            answerer.boxes[0].text);
  ASSERT_EQ(1u, icons.size());
  EXPECT_EQ(QMessageBox::Critical, icons[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, SigningCertStatus,
    ::testing::Values(StatusCase{"valid", "valid.pem: OK", nullptr, false},
                      StatusCase{"revoked", "certificate revoked", "Certyfikat użytkownika został unieważniony.", false},
                      // A key file past its validity period is refused by the log-in itself.
                      StatusCase{"expired", "certificate has expired", "Przeterminowany certyfikat !!!", true}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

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

  // The remote-signing session's end is looked up by slot description: no
  // SoftHSM slot is the cloud slot, and a token label names no slot.
  QString validTo = QStringLiteral("x");
  EXPECT_EQ(Pkcs11Utils::P11R_NO_CARD, p11.getTokenValidityTime(validTo, QStringLiteral("tolvo")));
  EXPECT_TRUE(validTo.isEmpty());
  EXPECT_EQ(Pkcs11Utils::P11R_NO_CARD, p11.getTokenValidityTime(validTo, QStringLiteral("main")));
  EXPECT_TRUE(validTo.isEmpty());

  for (const auto& k : {std::pair<const char*, bool>{"/opt/morvelan_signer/lib/libkarvenp11.so", true},
                        {"/X/LIBKARVENP11.SO", true},
                        {kModule, false},
                        {"", false}}) {
    EXPECT_EQ(k.second, Pkcs11Utils::isKarvenLib(QString::fromLatin1(k.first))) << k.first;
  }
}

}  // namespace
}  // namespace authtest
