// The recertification program renewing a certificate end to end, in process,
// from its main window to its end: the same card from now on the IDPrime
// stand-in, a new remote-signing token (its configuration program started),
// an activated new card, and an application still being verified. After
// each run the tokens are read back with pkcs11-tool and openssl, the
// signed application with pdfsig, the requests from the double's log, and
// the program's log is searched for the secrets typed.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QThread>

#include <string>
#include <vector>

#include "rezede/MailDialog.h"
#include "rezede_renewal_fixture.h"

namespace {

using renewaltest::kCardText;
using renewaltest::kCode;
using renewaltest::kInstallCode;
using renewaltest::kPartner;
using renewaltest::Script;

using rezedetest::count;

class RezedeRenewal : public renewaltest::RenewalTest {
protected:
  // Notes whether each contact-data dialog let the phone number be empty.
  void notePhoneRule(Script& s)
  {
    s.answerFirst = [this](QWidget* w) {
      if (auto* mail = qobject_cast<MailDialog*>(w))
        phoneOptional.push_back(mail->phoneOptional);
      return false;
    };
  }
  std::vector<bool> phoneOptional;
  // The session the typed code opened, and the request that asked for it.
  void expectSessionOpened()
  {
    const std::vector<std::string> opened = requests("openRezedeSessionNew");
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(std::string("openRezedeSessionNew rezedeCode=") + kCode + " partnerName=" + kPartner, opened[0]);
    EXPECT_EQ(1, codeDialogs);
  }
  // The renewal's end: its call returned and the window was back on its
  // start page, the engine cleaned up.
  void expectBackOnStartPage()
  {
    for (const std::string& cut : cutTexts)
      ADD_FAILURE() << "text not shown whole: " << cut;
    EXPECT_TRUE(ended.reached) << answers->all();
    EXPECT_TRUE(ended.startPage) << answers->all();
    EXPECT_TRUE(contains(logText(), "RezedeificationManager::deinit(). END"));
  }
  // pdfsig's count of valid signatures in what the renewal request sent.
  std::size_t validSignaturesSent()
  {
    suitetest::writeFile(dir.file("sent.pdf"), sentApplication().toStdString());
    std::string pdfsig;
    suitetest::run(dir, "pdfsig sent.pdf", pdfsig);
    return count(pdfsig, "Signature Validation: Signature is Valid.");
  }
  // openssl's verdict on a DER certificate file against the Dalvon CA.
  bool issuedByDalvon(const std::string& derFile)
  {
    std::string out;
    return suitetest::run(dir, "openssl x509 -inform DER -in " + derFile + " -out check.pem && "
                               "openssl verify -CAfile dalvon.crt check.pem", out) &&
           contains(out, "check.pem: OK");
  }
};

// The same card from now: the application names the old key and the card's
// serial number, is signed by the old certificate, the contact data are
// sent, and the renewed certificate replaces the old one on the card.
TEST_F(RezedeRenewal, SameCardFromNow)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  material(200);
  doubles("carrier:0");
  Script s;
  s.phone = "501234567";
  notePhoneRule(s);
  ASSERT_EQ(0, runProgram(s)) << answers->all();
  expectBackOnStartPage();
  expectSessionOpened();
  EXPECT_EQ(std::vector<bool>{true}, phoneOptional) << "a card's renewal lets the phone number be empty";

  EXPECT_EQ(file("renewed.der"), onToken());
  EXPECT_EQ(1u, count(certificates(), "Certificate Object")) << certificates();
  suitetest::writeFile(dir.file("card.der"), onToken());
  EXPECT_TRUE(issuedByDalvon("card.der"));

  std::string missing;
  EXPECT_TRUE(shownInOrder({"RezedeMainWindow:start page", "RezedeificationCodeDialog",
                            "RezedeificationParametersDialog", "RezedeificationTimeDialog", "InformationDialog:",
                            "RezedeificationContractDialog", "InformationDialog:", "PinDialog",
                            "RezedeificationContractDialog", "MailDialog", "AcceptRezedeificationParametersDialog",
                            "InformationDialog:"},
                           missing))
      << missing << "\n" << answers->all();
  EXPECT_TRUE(contains(answers->trace.back(), kCardText)) << answers->all();
  EXPECT_EQ(0, answers->count("QMessageBox")) << "no error was told: " << answers->all();

  const std::vector<std::string> prepared = requests("prepareAgreement");
  ASSERT_EQ(1u, prepared.size());
  ASSERT_FALSE(ended.oldSerial.isEmpty());
  EXPECT_TRUE(contains(prepared[0], " sessionId=sess-" + std::string(kCode) + " ")) << prepared[0];
  EXPECT_TRUE(contains(prepared[0], " cardSn=" + ended.oldSerial.toStdString() + " ")) << prepared[0];
  const std::string keyId = QByteArray::fromHex(QByteArray::fromStdString(keyIdHex)).toBase64().toStdString();
  EXPECT_TRUE(contains(prepared[0], " publicKey=" + keyId + " ")) << prepared[0];
  const std::vector<std::string> sent = requests("recertify");
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(contains(sent[0], " sessionId=sess-" + std::string(kCode) +
                                    " email=jan.kowalski@example.com installTolvoCode=- phoneNumber=+48501234567 "
                                    "consents=MAIL_AGREEMENT/1/0,PHONE_AGREEMENT/1/0,"))
      << sent[0];
  EXPECT_EQ(1u, validSignaturesSent());

  const std::string log = logText();
  EXPECT_TRUE(contains(log, "RezedeificationManager::recertify(). dateChoice: NOW")) << log;
  EXPECT_TRUE(contains(log, "RezedeificationManager recertify(). phoneNumber: +48501234567"));
  expectNoSecretsLogged();
}

// A new remote-signing token: the phone and the install code are sent
// (neither logged), the token's announcement is the last dialog, and the
// configuration program found beside this one comes up with its window.
TEST_F(RezedeRenewal, NewTolvoTokenStartsTheConfiguration)
{
  SUITE_NEED_PROGRAM("xdotool", "xdotool");
  material(200);
  doubles("carrier:2");
  Script s;
  s.phone = "501234567";
  notePhoneRule(s);
  ASSERT_EQ(0, runProgram(s)) << answers->all();
  expectBackOnStartPage();
  expectSessionOpened();
  EXPECT_EQ(std::vector<bool>{false}, phoneOptional) << "a remote-signing token needs a phone number";

  EXPECT_EQ(1, answers->count("RezedeTolvoActivationDialog")) << answers->all();
  EXPECT_EQ(0, answers->count("MorvelanMessageBox")) << "no error was told: " << answers->all();
  const std::string closing = answers->trace.back();
  EXPECT_TRUE(contains(closing, "InformationDialog:")) << closing;
  EXPECT_TRUE(contains(closing, "Nowy certyfikat tolvo został wystawiony.")) << closing;
  // No-break spaces after "tolvo, " and before "Aktywacja".
  EXPECT_TRUE(contains(closing, "program MORVELAN Konfiguracja tolvo, \u00a0wybierz polecenie\u00a0Aktywacja i "))
      << closing;
  EXPECT_FALSE(contains(answers->all(), kCardText));

  const std::vector<std::string> prepared = requests("prepareAgreement");
  ASSERT_EQ(1u, prepared.size());
  EXPECT_TRUE(contains(prepared[0], " cardSn= publicKey= ")) << prepared[0];
  const std::vector<std::string> sent = requests("recertify");
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(contains(sent[0], std::string(" installTolvoCode=") + kInstallCode + " phoneNumber=+48501234567 "))
      << sent[0];
  // The old card only signed the application.
  EXPECT_EQ(file("old.der"), onToken());

  // Started in the background: its process with this test's home, and its
  // window on the display.
  std::vector<pid_t> started;
  ASSERT_TRUE(guitest::spinUntil(
      [&] {
        started = configurationPrograms();
        return !started.empty();
      },
      20000))
      << "the configuration program was not started";
  EXPECT_EQ(1u, started.size());
  std::vector<std::string> windows;
  for (int i = 0; i < 300 && windows.empty() && !configurationPrograms().empty(); ++i) {
    windows = windowsOf(started[0]);
    if (windows.empty())
      QThread::msleep(100);
  }
  ASSERT_FALSE(windows.empty()) << "the configuration program showed no window";
  QThread::msleep(500);
  shots.shoot(nullptr, QStringLiteral("configuration-program"));
  EXPECT_EQ("MORVELAN Konfiguracja tolvo\n", suitetest::runCommand("xdotool getwindowname " + windows[0]));
  stopConfigurationPrograms();
  expectNoSecretsLogged();
}

// An activated new card: the application names the new card's key, carries
// its signature and the old certificate's (pdfsig: two valid), and the
// certificate renewed for that key is written to the new card only.
TEST_F(RezedeRenewal, ActivatedNewCard)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  material(200);
  const std::string newId = newSoftHsmCard();
  ASSERT_FALSE(newId.empty());
  doubles("carrier:1", {{"recertify", "completed:" + dir.file("renewednew.pem")}});
  programFiles(modulePath, modulePath + ";" + cardtest::kSoftHsm);
  ASSERT_EQ(0, runProgram(Script())) << answers->all();
  expectBackOnStartPage();
  expectSessionOpened();

  EXPECT_EQ(1, answers->count("CardActivatedDialog")) << answers->all();
  EXPECT_TRUE(answers->told("Program podpisze teraz Wniosek o wydanie certyfikatu, używając kluczy z nowej karty. "
                            "Wciśnij klawisz Dalej."));
  EXPECT_TRUE(contains(answers->trace.back(), kCardText)) << answers->all();

  EXPECT_EQ(file("renewednew.der"), onNewCard(newId));
  EXPECT_TRUE(issuedByDalvon("new-read.der"));
  std::string onNew;
  EXPECT_TRUE(tool("--token-label Nowa --list-objects --type cert", onNew)) << onNew;
  EXPECT_EQ(1u, count(onNew, "Certificate Object")) << onNew;
  EXPECT_EQ(file("old.der"), onToken());
  EXPECT_EQ(1u, count(certificates(), "Certificate Object")) << certificates();

  const std::vector<std::string> prepared = requests("prepareAgreement");
  ASSERT_EQ(1u, prepared.size());
  ASSERT_FALSE(ended.newSerial.isEmpty());
  EXPECT_TRUE(contains(prepared[0], " cardSn=" + ended.newSerial.toStdString() + " ")) << prepared[0];
  const std::string newKey = QByteArray::fromStdString(file("new.pub")).toBase64().toStdString();
  EXPECT_TRUE(contains(prepared[0], " publicKey=" + newKey + " ")) << prepared[0];
  EXPECT_EQ(2u, validSignaturesSent());
  EXPECT_TRUE(contains(logText(), "RezedeificationManager::recertify(). newToken serial number: " +
                                      ended.newSerial.toStdString()));
  expectNoSecretsLogged();
}

// An application the service is still verifying: the information box tells
// the user to come back, the card keeps its certificate, and the window is
// back on its start page.
TEST_F(RezedeRenewal, PendingAnswerIsTold)
{
  material(200);
  doubles("carrier:0", {{"recertify", "pending"}});
  ASSERT_EQ(0, runProgram(Script())) << answers->all();
  expectBackOnStartPage();
  expectSessionOpened();
  EXPECT_EQ("MorvelanMessageBox:Wniosek jest w trakcie weryfikacji. Zostaniesz powiadomiony mailem, gdy weryfikacja "
            "się zakończy i zostanie wystawiony certyfikat. Uruchom wtedy ponownie program MORVELAN Odnowienie "
            "certyfikatu i pobierz swój certyfikat z serwera.",
            answers->trace.back())
      << answers->all();
  EXPECT_FALSE(contains(answers->all(), kCardText));
  EXPECT_EQ(1u, requests("recertify").size());
  EXPECT_EQ(file("old.der"), onToken());
  expectNoSecretsLogged();
}

}  // namespace
