// The renewal run whole, on the IDPrime stand-in against the services' doubles: the
// certificate replaced on the card from now, offered as a file from the old
// end, the days carried over, the non-qualified renewal that sends the old
// certificate, a certificate already waiting, the refusals of the services,
// a certificate for another key, the guarded dialogs and the hints for
// modules that cannot be loaded. The token is read back with pkcs11-tool,
// the signed application with pdfsig, the requests from the double's log.
#include <gtest/gtest.h>

#include <QByteArray>

#include <map>
#include <string>
#include <vector>

#include "rezede_flow_fixture.h"

namespace {

using flowtest::kCode;
using flowtest::kPin;
using flowtest::Script;

const char kCardText[] = "Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.";
const char kCancelled[] = "Anulowano operację.";

using rezedetest::count;

class FlowCase : public flowtest::FlowTest {
protected:
  // A fresh token and material (tokens of an earlier row removed).
  void fresh(int daysLeft)
  {
    manager.reset();
    gui.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    ASSERT_TRUE(suitetest::run(dir, "rm -rf tokens && mkdir tokens"));
    material(daysLeft);
  }
  // Neither the PIN nor the recertification code reaches the log.
  void expectNoSecretsLogged()
  {
    const std::string log = logText();
    EXPECT_FALSE(contains(log, kPin));
    EXPECT_FALSE(contains(log, kCode));
  }
};

class RezedeFlowType0 : public FlowCase {};
class RezedeFlowType2 : public FlowCase {};
class RezedeFlowNonQualified : public FlowCase {};
class RezedeFlowFinish : public FlowCase {};
class RezedeFlowRefusals : public FlowCase {};
class RezedeFlowParams : public FlowCase {};

// From now: the application is prepared for the old key, signed with it
// (pdfsig), the contact data sent, and the certificate on the token replaced
// by the renewed one.
TEST_F(RezedeFlowType0, FromNowReplacesTheCertificate)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  material(200);
  start();
  Script s;
  s.phone = "501234567";
  EXPECT_EQ("", run(s)) << answers->all();
  // The renewal's PINs and code go when it ends, not only at deinit.
  for (const QString* secret : {&manager->m_oldCardPin, &manager->m_oldCardKnownPin, &manager->m_newCardPin,
                                &manager->m_newCardKnownPin, &manager->m_recertificationCode})
    EXPECT_TRUE(secret->isEmpty());

  EXPECT_EQ(file("renewed.der"), onToken());
  EXPECT_EQ(1u, count(certificates(), "Certificate Object")) << certificates();

  // The steps in their order.
  const std::vector<std::string> order = {
      "RezedeificationParametersDialog", "RezedeificationTimeDialog",   "InformationDialog:",
      "RezedeificationContractDialog",   "InformationDialog:",          "PinDialog",
      "RezedeificationContractDialog",   "MailDialog",                  "AcceptRezedeificationParametersDialog",
      "InformationDialog:"};
  std::size_t at = 0;
  for (const std::string& step : order) {
    while (at < answers->trace.size() && answers->trace[at].compare(0, step.size(), step) != 0)
      ++at;
    ASSERT_LT(at, answers->trace.size()) << step << "\n" << answers->all();
    ++at;
  }
  EXPECT_TRUE(contains(answers->trace.back(), kCardText)) << answers->trace.back();
  EXPECT_TRUE(answers->told("Program podpisze teraz Wniosek o wydanie certyfikatu, używając Twojego dotychczasowego "
                            "certyfikatu. Wciśnij klawisz Dalej."));

  const std::vector<std::string> prepared = requests("prepareAgreement");
  ASSERT_EQ(1u, prepared.size());
  EXPECT_TRUE(contains(prepared[0], " cardSn=" + manager->m_oldToken.serialNumber.toStdString() + " "))
      << prepared[0];
  EXPECT_TRUE(contains(prepared[0], " publicKey=" + QByteArray::fromHex(QByteArray::fromStdString(keyIdHex))
                                                        .toBase64()
                                                        .toStdString() +
                                        " "))
      << prepared[0];
  const std::vector<std::string> sent = requests("recertify");
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(contains(sent[0], " sessionId=sess-flow email=jan.kowalski@example.com installTolvoCode=- "
                                "phoneNumber=+48501234567 consents=MAIL_AGREEMENT/1/0,PHONE_AGREEMENT/1/0,"))
      << sent[0];
  ASSERT_EQ(1u, requests("getNewCertificateData").size());

  // What was sent is the application with one valid signature.
  suitetest::writeFile(dir.file("sent.pdf"), sentApplication().toStdString());
  std::string pdfsig;
  suitetest::run(dir, "pdfsig sent.pdf", pdfsig);
  EXPECT_EQ(1u, count(pdfsig, "Signature Validation: Signature is Valid.")) << pdfsig;

  const std::string log = logText();
  std::string idText;
  for (std::size_t i = 0; i < keyIdHex.size(); i += 2)
    idText += QString::fromStdString(keyIdHex.substr(i, 2)).toUpper().toStdString() + " ";
  EXPECT_TRUE(contains(log, "RezedeificationManager::recertify(). publicKeyId: " + idText)) << log;
  EXPECT_TRUE(contains(log, "RezedeificationManager::recertify(). dateChoice: NOW"));
  EXPECT_TRUE(contains(log, "RezedeificationManager recertify(). mail: jan.kowalski@example.com"));
  EXPECT_TRUE(contains(log, "RezedeificationManager recertify(). phoneNumber: +48501234567"));
  expectNoSecretsLogged();
}

// From the old certificate's end: the renewed certificate is offered as a
// file and the token keeps its old certificate.
TEST_F(RezedeFlowType0, FromTheOldEndOffersTheFile)
{
  material(20);
  start();
  Script s;
  s.date = RezedeificationParameters::AFTER_END_PREVIOUS;
  EXPECT_EQ("", run(s)) << answers->all();
  EXPECT_EQ(1, answers->count("RezedeificationSaveCertificateDialog")) << answers->all();
  EXPECT_FALSE(answers->told(kCardText));
  EXPECT_EQ(file("old.der"), onToken());
  EXPECT_EQ(file("renewed.pem"), manager->m_newCertBytes.toStdString());
  EXPECT_TRUE(contains(logText(), "RezedeificationManager::recertify(). dateChoice: AFTER_END_PREVIOUS"));
  expectNoSecretsLogged();
}

// Days carried over with 90 additional days: the explanation shows when the
// old certificate ends after them, and no date is asked for.
TEST_F(RezedeFlowType0, CarryOverDialogAfterTheAdditionalPeriod)
{
  const struct {
    int daysLeft;
    bool shown;
  } rows[] = {{100, true}, {80, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.daysLeft);
    fresh(r.daysLeft);
    start();
    manager->m_plusRemainingDays = true;
    ASSERT_EQ(90, manager->m_maxAdditionalPeriod);
    EXPECT_EQ("", run(Script())) << answers->all();
    EXPECT_EQ(r.shown, answers->told("Pozostałe dni dochodzą")) << answers->all();
    EXPECT_EQ(0, answers->count("RezedeificationTimeDialog"));
    EXPECT_EQ(file("renewed.der"), onToken());
  }
}

// A new card that cannot take the certificate ends the run quietly when the
// user gives up: none prepared (no card with a key and no certificate), or
// a model the service does not support.
TEST_F(RezedeFlowType2, NewCardRefusedEndsQuietly)
{
  material(200);
  const struct {
    const char* what;
    bool newCard;
    const char* models;
    const char* told;
  } rows[] = {
      {"no card prepared", false, "models:SoftHSM v2",
       "Nie znaleziono karty przygotowanej do nagrania nowego certyfikatu. Włóż odpowiednią kartę!"},
      {"unsupported model", true, "models:IDPrime 940", "Ten model karty nie jest obsługiwany."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.newCard) {
      ASSERT_TRUE(makeCard("Nowa", kPin, kPin));
      ASSERT_EQ("", suitetest::runAll(dir, {"openssl genrsa -out new.key 2048",
                                            "openssl rsa -in new.key -pubout -outform DER -out new.pub"}));
      const std::string login = std::string("--login --pin ") + kPin + " --token-label Nowa-sig --id 0b ";
      ASSERT_TRUE(tool(login + "--write-object new.key --type privkey"));
      ASSERT_TRUE(tool(login + "--write-object new.pub --type pubkey"));
      PKCS11Device::unloadHandles();
    }
    start(true, {{"getSupportedCardsV2", r.models}});
    manager->m_carrierType = RezedeificationServiceConnector::NEW_CARD;
    Script s;
    s.rejectTexts = {r.told};
    const std::size_t before = logText().size();
    EXPECT_EQ("", run(s)) << answers->all();
    EXPECT_TRUE(answers->told(r.told)) << answers->all();
    EXPECT_TRUE(requests("prepareAgreement").empty());
    const std::string log = logText().substr(before);
    const std::size_t cancelled = log.find("RezedeificationManager::recertify(). Rezedeification cancelled");
    ASSERT_NE(std::string::npos, cancelled) << log;
    EXPECT_NE(std::string::npos, log.find("RezedeificationManager::recertify(). END", cancelled)) << log;
    if (r.newCard) {
      EXPECT_TRUE(contains(log, "RezedeificationManager::recertify(). cardModel: SoftHSM v2")) << log;
    }
    EXPECT_EQ(file("old.der"), onToken());
  }
}

// A new card already activated: the application names its key, is signed by
// it and by the old certificate (two valid signatures), and the renewed
// certificate is written to the new card only when it is for that key.
TEST_F(RezedeFlowType2, NewCardFromNow)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  material(200);
  const std::string newId = newSoftHsmCard();
  ASSERT_FALSE(newId.empty());
  const struct {
    const char* what;
    std::string issued;
    std::string thrown;
    std::string onCard;
  } rows[] = {
      {"the old card's key", "renewed.pem", "Otrzymano błędny format odpowiedzi od serwera.", ""},
      {"the new card's key", "renewednew.pem", "", file("renewednew.der")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    start(true, {{"recertify", "completed:" + dir.file(r.issued)}}, {}, modulePath + ";" + cardtest::kSoftHsm);
    manager->m_carrierType = RezedeificationServiceConnector::NEW_CARD;
    EXPECT_EQ(r.thrown, run(Script())) << answers->all();
    EXPECT_EQ(1, answers->count("CardActivatedDialog")) << answers->all();
    EXPECT_EQ(r.onCard, onNewCard(newId));
    EXPECT_EQ(file("old.der"), onToken());
  }
  EXPECT_TRUE(answers->told(kCardText)) << answers->all();
  EXPECT_TRUE(answers->told("Program podpisze teraz Wniosek o wydanie certyfikatu, używając kluczy z nowej karty. "
                            "Wciśnij klawisz Dalej."));
  const std::vector<std::string> prepared = requests("prepareAgreement");
  ASSERT_EQ(1u, prepared.size());
  const std::string newKey = QByteArray::fromStdString(file("new.pub")).toBase64().toStdString();
  EXPECT_TRUE(contains(prepared[0], " publicKey=" + newKey + " ")) << prepared[0];
  suitetest::writeFile(dir.file("sent.pdf"), sentApplication().toStdString());
  std::string pdfsig;
  suitetest::run(dir, "pdfsig sent.pdf", pdfsig);
  EXPECT_EQ(2u, count(pdfsig, "Signature Validation: Signature is Valid.")) << pdfsig;
  expectNoSecretsLogged();
}

// A non-qualified renewal sends the old certificate as one-line PEM, with
// the placeholder address, no phone and no consents; nothing is signed and
// no contact data are asked for, the summary is still shown.
TEST_F(RezedeFlowNonQualified, OldCertificateAsOneLinePem)
{
  material(200);
  start(false);
  gui->confManager()->GuiRezedePlaceholderMail = "odnowienie@flow.invalid";
  EXPECT_EQ("", run(Script())) << answers->all();
  EXPECT_EQ(0, answers->count("RezedeificationContractDialog")) << answers->all();
  EXPECT_EQ(0, answers->count("MailDialog"));
  EXPECT_EQ(1, answers->count("AcceptRezedeificationParametersDialog"));
  EXPECT_FALSE(answers->told("Program podpisze teraz"));
  EXPECT_TRUE(requests("prepareAgreement").empty());
  EXPECT_TRUE(requests("getSupportedCardsV2").empty());
  EXPECT_TRUE(requests("getNewCertificateData").empty());
  const std::vector<std::string> sent = requests("recertify");
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(contains(sent[0], " email=odnowienie@flow.invalid installTolvoCode=- phoneNumber=- consents="))
      << sent[0];
  EXPECT_EQ('=', sent[0].back()) << "no consents: " << sent[0];
  // The parameters read again and the request sent on the non-qualified set.
  std::size_t nonQualified = 0;
  for (const std::string& h : rezede->lines("HTTP "))
    nonQualified += contains(h, "path=/ws/rezede-nq ") ? 1 : 0;
  EXPECT_EQ(2u, nonQualified);
  ASSERT_EQ(2u, requests("getRezedeificationParameters").size());
  std::string base64;
  ASSERT_TRUE(suitetest::run(dir, "openssl base64 -A -in old.der", base64));
  while (!base64.empty() && (base64.back() == '\n' || base64.back() == '\r'))
    base64.pop_back();
  EXPECT_EQ("-----BEGIN CERTIFICATE-----\n" + base64 + "\n-----END CERTIFICATE-----",
            sentApplication().toStdString());
  EXPECT_EQ(file("renewed.der"), onToken());
  expectNoSecretsLogged();
}

// A renewed certificate waiting for the old key is installed and ends the
// run before any application; a lookup that cannot reach the service is
// passed over and the renewal goes on.
TEST_F(RezedeFlowFinish, WaitingCertificateOnTheServer)
{
  material(200);
  // Installed from the server.
  start();
  const std::string oldText = QByteArray::fromStdString(file("old.der")).toBase64().toStdString();
  suitetest::writeFile(dir.file("waiting.txt"), oldText + " " + dir.file("renewed.pem") + "\n");
  EXPECT_EQ("", run(Script())) << answers->all();
  EXPECT_TRUE(answers->told("Certyfikat został nagrany. Procedura odnowienia certyfikatu zakończyła się sukcesem."))
      << answers->all();
  EXPECT_TRUE(requests("prepareAgreement").empty());
  EXPECT_TRUE(requests("recertify").empty());
  EXPECT_EQ(file("renewed.der"), onToken());

  // The service unreachable: the renewal runs to its end.
  fresh(200);
  start();
  gui->confManager()->GuiRezedeificationHostCertificateService = "https://127.0.0.1:1/ws/certificate";
  manager->setQualSession();
  EXPECT_EQ("", run(Script())) << answers->all();
  EXPECT_TRUE(contains(logText(), "RezedeificationManager recertify() nie znaleziono certyfikatu . END"));
  EXPECT_EQ(1u, requests("recertify").size());
  EXPECT_TRUE(answers->told(kCardText)) << answers->all();
  EXPECT_EQ(file("renewed.der"), onToken());
}

// The answers of the renewal request that write nothing: still being
// verified (the user is told to come back), and a certificate for a key the
// application did not name (refused).
TEST_F(RezedeFlowFinish, AnswersThatWriteNothing)
{
  material(200);
  const struct {
    const char* what;
    std::string mode;
    std::string thrown;
    std::string told;
  } rows[] = {
      {"pending", "pending", "",
       "Wniosek jest w trakcie weryfikacji. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy i zostanie "
       "wystawiony certyfikat. Uruchom wtedy ponownie program MORVELAN Odnowienie certyfikatu i pobierz swój "
       "certyfikat z serwera."},
      {"another key", "completed:" + dir.file("wrongkey.pem"), "Otrzymano błędny format odpowiedzi od serwera.", ""},
      {"not a certificate", "completed", "Otrzymano błędny format odpowiedzi od serwera.", ""},
      {"no certificate", "completed-nocert", "Otrzymano błędny format odpowiedzi od serwera.", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    start(true, {{"recertify", r.mode}});
    EXPECT_EQ(r.thrown, run(Script())) << answers->all();
    if (!r.told.empty()) {
      EXPECT_TRUE(answers->told(r.told)) << answers->all();
    }
    EXPECT_FALSE(answers->told(kCardText));
    EXPECT_EQ(file("old.der"), onToken());
    EXPECT_TRUE(manager->m_newCertBytes.isEmpty());
  }
}

// A new remote-signing token: the application prepared without a key, signed
// with the old certificate, the install code and the phone sent (neither
// logged); a pending verification names the configuration program.
TEST_F(RezedeFlowFinish, NewTolvoTokenPending)
{
  material(200);
  start(true, {{"recertify", "pending"}});
  manager->m_carrierType = RezedeificationServiceConnector::NEW_TOLVO;
  Script s;
  s.phone = "501234567";
  EXPECT_EQ("", run(s)) << answers->all();
  EXPECT_EQ(1, answers->count("RezedeTolvoActivationDialog")) << answers->all();
  EXPECT_EQ(1, answers->count("PinDialog"));
  EXPECT_TRUE(answers->told("Uruchom wtedy program MORVELAN Konfiguracja tolvo i skonfiguruj swój podpis."))
      << answers->all();
  const std::vector<std::string> prepared = requests("prepareAgreement");
  ASSERT_EQ(1u, prepared.size());
  EXPECT_TRUE(contains(prepared[0], " cardSn= publicKey= ")) << prepared[0];
  const std::vector<std::string> sent = requests("recertify");
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(contains(sent[0], std::string(" installTolvoCode=") + flowtest::kInstallCode +
                                    " phoneNumber=+48501234567 "))
      << sent[0];
  EXPECT_EQ(3, manager->m_recertificationType);
  EXPECT_EQ(file("old.der"), onToken());
  EXPECT_FALSE(contains(logText(), flowtest::kInstallCode));
  expectNoSecretsLogged();
}

// Every refusal of the services during a run ends it with the refusal's
// text; the token keeps its certificate.
TEST_F(RezedeFlowRefusals, ServiceRefusalsEndTheRun)
{
  material(200);
  const struct {
    const char* operation;
    const char* mode;
    const char* text;
  } rows[] = {
      {"getSupportedCardsV2", "empty", "Otrzymano pustą odpowiedź od serwera."},
      {"getSupportedCardsV2", "fault:e=SESSION_NOT_FOUND/x", "Nie znaleziono sesji"},
      {"prepareAgreement", "empty", "Otrzymano pustą odpowiedź od serwera."},
      {"prepareAgreement", "fault:e=EXPIRED_CODE/m", "Kod wygasł"},
      {"getNewCertificateData", "fault:e=EXPIRED_CODE/m", "Kod wygasł"},
      {"getNewCertificateData", "empty", "Otrzymano pustą odpowiedź od serwera."},
      {"recertify", "rejected", "Recertyfikacja została zakończona niepowodzeniem. Dane się nie zgadzają."},
      {"recertify", "empty", "Otrzymano pustą odpowiedź od serwera."},
      {"recertify", "fault:e=SESSION_NOT_FOUND/x", "Nie znaleziono sesji"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.operation) + " " + r.mode);
    start(true, {{r.operation, r.mode}});
    EXPECT_EQ(r.text, run(Script())) << answers->all();
    EXPECT_EQ(1u, requests(r.operation).size());
    EXPECT_FALSE(answers->told(kCardText));
    EXPECT_EQ(file("old.der"), onToken());
  }
  expectNoSecretsLogged();
}

// Each guarded step: Yes to the cancel question ends the run with the
// cancel text and its log lines; the card is untouched.
TEST_F(RezedeFlowRefusals, GuardedDialogsCancelOnYes)
{
  material(200);
  // The date dialog and the card insertion write their own lines.
  const struct {
    const char* dialog;
    const char* cancelledLine;
  } rows[] = {
      {"RezedeificationParametersDialog", "RezedeificationManager::recertify(). Rezedeification cancelled"},
      {"RezedeificationTimeDialog", "RezedeificationManager getRezedeificationDateChoice(). END"},
      {"InformationDialog", "RezedeificationManager::showInsertCard(). Rezedeification cancelled"},
      {"RezedeificationContractDialog", "RezedeificationManager::recertify(). Rezedeification cancelled"},
      {"MailDialog", "RezedeificationManager::recertify(). Rezedeification cancelled"},
      {"AcceptRezedeificationParametersDialog", "RezedeificationManager::recertify(). Rezedeification cancelled"},
  };
  for (const auto& r : rows) {
    const char* d = r.dialog;
    SCOPED_TRACE(d);
    start();
    Script s;
    s.rejectFirst[d] = 1;
    s.cancelYes = true;
    const std::size_t before = logText().size();
    EXPECT_EQ(kCancelled, run(s)) << answers->all();
    EXPECT_EQ(1, answers->count(d)) << answers->all();
    EXPECT_TRUE(answers->told("Czy chcesz anulować recertyfikację?"));
    EXPECT_TRUE(requests("recertify").empty());
    const std::string log = logText().substr(before);
    EXPECT_TRUE(contains(log, r.cancelledLine)) << log;
    EXPECT_EQ(file("old.der"), onToken());
  }
}

// No to the cancel question shows a guarded dialog again; the contact-data
// dialog is not shown again but its values are taken.
TEST_F(RezedeFlowRefusals, GuardedDialogsShownAgainOnNo)
{
  material(200);
  start();
  Script s;
  for (const char* d : {"RezedeificationParametersDialog", "RezedeificationTimeDialog",
                        "RezedeificationContractDialog", "AcceptRezedeificationParametersDialog", "MailDialog"})
    s.rejectFirst[d] = 1;
  s.mail = "anna@example.com";
  EXPECT_EQ("", run(s)) << answers->all();
  EXPECT_EQ(2, answers->count("RezedeificationParametersDialog")) << answers->all();
  EXPECT_EQ(2, answers->count("RezedeificationTimeDialog"));
  // The application once rejected, then the signed one.
  EXPECT_EQ(3, answers->count("RezedeificationContractDialog"));
  EXPECT_EQ(2, answers->count("AcceptRezedeificationParametersDialog"));
  EXPECT_EQ(1, answers->count("MailDialog"));
  const std::vector<std::string> sent = requests("recertify");
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(contains(sent[0], " email=anna@example.com ")) << sent[0];
  EXPECT_EQ(file("renewed.der"), onToken());
}

// The supported models replace the manager's list; each module that cannot
// be loaded is told with the software its name points to (the case of the
// name does not matter) and the download page of the update host.
TEST_F(RezedeFlowParams, SupportedCardsAndModuleHints)
{
  material(200);
  const std::string link = "<a href='https://upd.flow.invalid/pobierz/oprogramowanie/'>Dalvon</a>";
  const struct {
    std::string path;
    std::string hint;
  } rows[] = {
      {dir.file("missing/IDPrimePKCS11.so"), "Proszę zainstalować oprogramowanie SAC ze strony Dalvon " + link},
      {dir.file("missing/LIBKARVENP11.so"), "Proszę zainstalować oprogramowanie KARVEN ze strony " + link},
      {dir.file("missing/libother.so"), ""},
  };
  std::string modules;
  for (const auto& r : rows)
    modules += r.path + ";";
  // The service's own list, one model with a validity limit.
  start(true, {{"getSupportedCardsV2", "ok"}}, {}, modules + modulePath);
  gui->confManager()->GuiUpdateHost = "upd.flow.invalid:8080";
  manager->m_supportedCards = {{"stale", false, 0}};
  Script s;
  s.rejectFirst["RezedeificationTimeDialog"] = 1;
  s.cancelYes = true;
  EXPECT_EQ(kCancelled, run(s)) << answers->all();

  ASSERT_EQ(2, manager->m_supportedCards.size());
  EXPECT_EQ(QByteArray("IDPrime 940"), manager->m_supportedCards[0].model);
  EXPECT_TRUE(manager->m_supportedCards[0].hasMaxCertificateValidityDate);
  EXPECT_EQ(1893456000, manager->m_supportedCards[0].maxCertificateValidityDate);
  EXPECT_EQ(QByteArray("Karven 2"), manager->m_supportedCards[1].model);
  EXPECT_FALSE(manager->m_supportedCards[1].hasMaxCertificateValidityDate);

  std::vector<std::string> warnings;
  for (const std::string& t : answers->trace)
    if (contains(t, "Brak instalacji"))
      warnings.push_back(t);
  ASSERT_EQ(3u, warnings.size()) << answers->all();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].path);
    Pkcs11Utils& p11 = Pkcs11Utils::Instance();
    const int rc = p11.initLibrary(QString::fromStdString(rows[i].path));
    ASSERT_NE(0, rc);
    EXPECT_EQ("MorvelanMessageBox:" + Pkcs11Utils::getErrorText(rc).toStdString() + "<br>" + rows[i].hint +
                  " i uruchomić ponownie MORVELAN Odnowienie certyfikatu.<br>Brak instalacji tego oprogramowania "
                  "może spowodować, że karta nie będzie widoczna.",
              warnings[i]);
  }
}

}  // namespace
