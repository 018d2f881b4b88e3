// The renewal of a certificate held by a remote-signing token of the suite's
// module, run by RezedeificationManager::recertify against the services'
// doubles and the cloud services' double: from now, the token's certificate
// is replaced in the cloud-token configuration file and nowhere else (both
// files parsed by tomllib); from the old end, the certificate is offered as a
// file and the configuration stays as it was, as it does when the service
// issues a certificate for another key; the file edited is the setting's or,
// without it, the one in the home folder. The signed application is checked
// with pdfsig, the requests in the doubles' logs. A refused remote-signing
// PIN is asked again, or ends the renewal.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QByteArray>
#include <QMessageBox>

#include <string>
#include <vector>

#include "rezede_flow_fixture.h"
#include "rezede_tolvo_fixture.h"

namespace {

using flowtest::kCode;
using flowtest::Script;

const char kCloudText[] = "Nowy certyfikat został poprawnie wystawiony i zainstalowany w chmurze (tolvo).";
const char kRetryQuestion[] = "Wystąpił błąd podczas logowania do karty.\nCzy chcesz spróbować ponownie?";
const char kCardText[] = "Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.";

class RezedeFlowType1 : public tolvoflowtest::CloudFlowTest {
protected:
#ifdef CLOUD_SERVICE_DOUBLE
  // The carrier with an old certificate ending in `daysLeft` days, and a
  // session of carrier type 0 whose renewal issues `issued`; the context
  // lists the card module (no card in it) and the suite's module.
  void begin(int daysLeft, const std::string& issued)
  {
    carrier.setUp(dir, home, daysLeft);
    ASSERT_FALSE(HasFatalFailure());
    flowtest::writeApplicationPdf(dir);
    start(true, {{"recertify", "completed:" + issued}}, {},
          modulePath + ";" + tolvoflowtest::TolvoCarrier::modulePath());
    ASSERT_FALSE(HasFatalFailure());
    tolvoflowtest::TolvoCarrier::pointSettings(*gui->confManager());
  }
  // A new carrier for the next row of a table: the last row's manager and
  // module go before its double.
  void freshCarrier()
  {
    manager.reset();
    gui.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    carrier = tolvoflowtest::TolvoCarrier();
  }
  Script script(RezedeificationParameters::DateChoice date = RezedeificationParameters::NOW)
  {
    Script s;
    s.date = date;
    s.phone = "501234567";
    s.answerFirst = [this](QWidget* w) { return carrier.answer(w); };
    return s;
  }
  // The configuration's certificate of the token, as DER.
  std::string tokenCertificate()
  {
    suitetest::writeFile(dir.file("crt.py"), "import sys, tomllib, base64\n"
                                             "doc = tomllib.load(open(sys.argv[1], 'rb'))\n"
                                             "t = [t for t in doc['tolvoToken'] if t['DEV_ID'] == 'accept'][0]\n"
                                             "open('crt.der', 'wb').write(base64.b64decode(t['CRT']))\n");
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "rm -f crt.der && python3 crt.py '" + carrier.configPath() + "'", out)) << out;
    return file("crt.der");
  }
  void expectNoSecretsLogged()
  {
    const std::string log = logText();
    EXPECT_FALSE(contains(log, tolvoflowtest::TolvoCarrier::pin())) << "the remote-signing PIN in the log";
    EXPECT_FALSE(contains(log, kCode)) << "the recertification code in the log";
  }

  tolvoflowtest::TolvoCarrier carrier;
#endif
};

#ifdef CLOUD_SERVICE_DOUBLE

// From now: the application names the token's key, is signed at the cloud
// service after the PIN and the phone's approval, the contact data need a
// phone, and the renewed certificate replaces the token's certificate in
// the configuration file: no other key or value changes.
TEST_F(RezedeFlowType1, FromNowReplacesTheCertificateInTheCloudFile)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  ASSERT_NO_FATAL_FAILURE(begin(200, dir.file("renewed.pem")));
  EXPECT_EQ("", run(script())) << answers->all();

  // The steps in their order: the token's PIN and the phone's approval
  // when the application is signed.
  const std::vector<std::string> order = {
      "RezedeificationParametersDialog", "RezedeificationTimeDialog",
      "InformationDialog:",              "RezedeificationContractDialog",
      "InformationDialog:",              "TolvoPinDialog",
      "TolvoAcceptOnDeviceDialog",       "RezedeificationContractDialog",
      "MailDialog",                      "AcceptRezedeificationParametersDialog",
      "InformationDialog:"};
  std::size_t at = 0;
  for (const std::string& step : order) {
    while (at < answers->trace.size() && answers->trace[at].compare(0, step.size(), step) != 0)
      ++at;
    ASSERT_LT(at, answers->trace.size()) << step << "\n" << answers->all();
    ++at;
  }
  EXPECT_TRUE(answers->told("lub kliknij Dalej w przypadku odnowienia certyfikatu tolvo.")) << answers->all();
  EXPECT_EQ(1, manager->m_recertificationType);
  EXPECT_TRUE(manager->m_oldIsTolvo);
  EXPECT_EQ(QString::fromLatin1(tolvoflowtest::kTokenName), manager->m_oldToken.label);
  ASSERT_FALSE(answers->trace.empty());
  EXPECT_TRUE(contains(answers->trace.back(), kCloudText)) << answers->all();
  EXPECT_FALSE(answers->told(kCardText));
  // No card PIN dialog: the remote-signing PIN, once, and the wait for the
  // phone.
  EXPECT_EQ(0, answers->count("PinDialog")) << answers->all();
  EXPECT_EQ(1, carrier.pinDialogs);
  EXPECT_EQ(1, carrier.confirmations);
  ASSERT_EQ(1u, carrier.mailPhoneOptional.size());
  EXPECT_FALSE(carrier.mailPhoneOptional[0]) << "a remote-signing token needs a phone number";
  // Nothing waiting on the server is looked for on a remote-signing token.
  EXPECT_TRUE(certificate->lines("REQUEST ").empty()) << certificate->lines("REQUEST ")[0];

  // The configuration: only the token's certificate changed, to the renewed one.
  const std::string renewedB64 = QByteArray::fromStdString(file("renewed.der")).toBase64().toStdString();
  EXPECT_EQ("tolvoToken.0.CRT=" + renewedB64, carrier.configChanges());
  EXPECT_EQ(file("renewed.der"), tokenCertificate());

  // The requests: the application for the token's key (a cloud token has no
  // serial number), the contact data with the phone.
  const std::vector<std::string> prepared = requests("prepareAgreement");
  ASSERT_EQ(1u, prepared.size());
  const std::string keyId =
      QByteArray::fromHex(QByteArray::fromStdString(carrier.keyIdHex())).toBase64().toStdString();
  EXPECT_TRUE(contains(prepared[0], " cardSn= publicKey=" + keyId + " ")) << prepared[0];
  const std::vector<std::string> sent = requests("recertify");
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(contains(sent[0], " sessionId=sess-flow email=jan.kowalski@example.com installTolvoCode=- "
                                "phoneNumber=+48501234567 consents=MAIL_AGREEMENT/1/0,PHONE_AGREEMENT/1/0,"))
      << sent[0];
  ASSERT_EQ(1u, requests("getNewCertificateData").size());

  // The application was signed by the token's key at the cloud service.
  EXPECT_FALSE(carrier.requests("openSignSession").empty());
  EXPECT_FALSE(carrier.requests("signNoVerify").empty());
  suitetest::writeFile(dir.file("sent.pdf"), sentApplication().toStdString());
  std::string pdfsig;
  suitetest::run(dir, "pdfsig sent.pdf", pdfsig);
  EXPECT_TRUE(contains(pdfsig, "Signature Validation: Signature is Valid.")) << pdfsig;
  EXPECT_TRUE(contains(pdfsig, "Jan_Kowalski")) << pdfsig;

  const std::string log = logText();
  EXPECT_TRUE(contains(log, "RezedeificationManager::findCertificate(). Selected cert is tolvo")) << log;
  EXPECT_TRUE(contains(log, "RezedeificationManager::replaceCertificate(). oldIsTolvo")) << log;
  EXPECT_FALSE(contains(log, "GuiTolvoConfigurationPath is empty")) << log;
  expectNoSecretsLogged();
}

// Ends that leave the configuration file as it was, byte for byte: the new
// certificate starting at the old one's end (offered as a file instead), and
// a certificate the service issued for another key (refused).
TEST_F(RezedeFlowType1, EndsThatLeaveTheCloudFileAlone)
{
  const struct {
    const char* what;
    int daysLeft;
    RezedeificationParameters::DateChoice date;
    const char* issued;
    std::string thrown;
    int saveOffered;
  } rows[] = {
      {"from the old end", 20, RezedeificationParameters::AFTER_END_PREVIOUS, "renewed.pem", "", 1},
      {"another key", 200, RezedeificationParameters::NOW, "wrongkey.pem",
       "Otrzymano błędny format odpowiedzi od serwera.", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    freshCarrier();
    ASSERT_NO_FATAL_FAILURE(begin(r.daysLeft, dir.file(r.issued)));
    EXPECT_EQ(r.thrown, run(script(r.date))) << answers->all();
    EXPECT_EQ(1, manager->m_recertificationType);
    EXPECT_EQ(r.saveOffered, answers->count("RezedeificationSaveCertificateDialog")) << answers->all();
    EXPECT_FALSE(answers->told(kCloudText)) << answers->all();
    EXPECT_EQ(carrier.configBefore(), carrier.config());
    EXPECT_EQ(1u, requests("recertify").size());
    EXPECT_FALSE(contains(logText(), "RezedeificationManager::replaceCertificate()."));
    if (r.saveOffered != 0) {
      EXPECT_EQ(file("renewed.pem"), manager->m_newCertBytes.toStdString());
    } else {
      EXPECT_TRUE(manager->m_newCertBytes.isEmpty());
    }
    expectNoSecretsLogged();
  }
}

// The file the renewal edits: with the setting empty, the one in the home
// folder (the module's stays as it was); a file without the token's entry is
// refused with its own text and left as it was.
TEST_F(RezedeFlowType1, TheFileTheRenewalEdits)
{
  const struct {
    const char* what;
    bool setting;        // the setting names the edited file
    bool withToken;      // the edited file holds the token's entry
    std::string thrown;
  } rows[] = {
      {"the setting empty", false, true, ""},
      {"no entry for the key", true, false, "Nie udało się zapisać nowego certyfikatu."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    freshCarrier();
    ASSERT_NO_FATAL_FAILURE(begin(200, dir.file("renewed.pem")));
    const std::string before = carrier.configBefore();
    std::string edited = before;
    if (!r.withToken) {
      const std::size_t first = edited.find("[[tolvoToken]]");
      const std::size_t second = edited.find("[[tolvoToken]]", first + 1);
      ASSERT_NE(std::string::npos, second);
      edited.erase(first, second - first);
    }
    const std::string path = r.setting ? dir.file("edited.ini") : home.file(".novariCloud.ini");
    suitetest::writeFile(path, edited);
    gui->confManager()->GuiTolvoConfigurationPath = r.setting ? path : std::string();
    const std::size_t logFrom = logText().size();

    EXPECT_EQ(r.thrown, run(script())) << answers->all();
    EXPECT_EQ(before, carrier.config()) << "the module's file";
    const std::string log = logText().substr(logFrom);
    EXPECT_TRUE(contains(log, "RezedeificationManager::replaceCertificate(). oldIsTolvo")) << log;
    EXPECT_EQ(!r.setting, contains(log, "RezedeificationManager::replaceCertificate(). GuiTolvoConfigurationPath "
                                        "is empty"))
        << log;
    if (r.thrown.empty()) {
      EXPECT_TRUE(answers->told(kCloudText)) << answers->all();
      const std::string renewedB64 = QByteArray::fromStdString(file("renewed.der")).toBase64().toStdString();
      EXPECT_EQ("tolvoToken.0.CRT=" + renewedB64, carrier.configChanges(path));
    } else {
      EXPECT_FALSE(answers->told(kCloudText)) << answers->all();
      EXPECT_EQ(edited, suitetest::readFile<std::string>(path));
    }
    expectNoSecretsLogged();
  }
}

// A remote-signing PIN the service refuses is sent once: Yes to the retry
// question asks for the PIN again and the renewal goes on; No cancels it and
// the configuration stays as it was.
TEST_F(RezedeFlowType1, RefusedRemotePin)
{
  const char* const wrong = "118822";
  const struct {
    const char* what;
    bool retry;
    std::string thrown;
  } rows[] = {
      {"retried", true, ""},
      {"not retried", false, "Anulowano operację."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    freshCarrier();
    ASSERT_NO_FATAL_FAILURE(begin(200, dir.file("renewed.pem")));
    carrier.pins = {wrong};
    Script s = script();
    int retryQuestions = 0;
    s.answerFirst = [this, &r, &retryQuestions](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr)
        return carrier.answer(w);
      if (box->text() != QString::fromUtf8(kRetryQuestion))
        return false;
      ++retryQuestions;
      box->button(r.retry ? QMessageBox::Yes : QMessageBox::No)->click();
      return true;
    };
    EXPECT_EQ(r.thrown, run(s)) << answers->all();
    EXPECT_EQ(1, retryQuestions) << answers->all();
    EXPECT_EQ(r.retry ? 2 : 1, carrier.pinDialogs);
    int wrongSent = 0;
    for (const std::string& line : carrier.requests("openSignSession"))
      wrongSent += contains(line, wrong) ? 1 : 0;
    EXPECT_EQ(1, wrongSent) << "the refused PIN is never sent again";
    if (r.retry) {
      EXPECT_TRUE(answers->told(kCloudText)) << answers->all();
      EXPECT_EQ(file("renewed.der"), tokenCertificate());
    } else {
      EXPECT_TRUE(requests("recertify").empty());
      EXPECT_EQ(carrier.configBefore(), carrier.config());
    }
    EXPECT_FALSE(contains(logText(), wrong));
    expectNoSecretsLogged();
  }
}

#endif

}  // namespace
