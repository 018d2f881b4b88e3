// The recertification program renewing, end to end in its own windows, a
// certificate held by a remote-signing token of the suite's module: the
// code opens a session without a change of carrier, the application is
// signed at the cloud services' double after its PIN and the phone's
// approval, and the renewed certificate replaces the token's certificate in
// the cloud-token configuration file and nowhere else (both files parsed by
// tomllib).
#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

#include "rezede_renewal_fixture.h"
#include "rezede_tolvo_fixture.h"

namespace {

using renewaltest::kCode;
using renewaltest::kPartner;
using renewaltest::Script;

const char kCloudText[] = "Nowy certyfikat został poprawnie wystawiony i zainstalowany w chmurze (tolvo).";

class RezedeRenewalTolvo : public renewaltest::RenewalTest {
protected:
  static void SetUpTestSuite() { tolvoflowtest::TolvoCarrier::prepareModule(); }
  void TearDown() override
  {
    Pkcs11Utils::Instance().deinitLibrary();
    renewaltest::RenewalTest::TearDown();
  }
  tolvoflowtest::TolvoCarrier carrier;
};

#ifdef CLOUD_SERVICE_DOUBLE

TEST_F(RezedeRenewalTolvo, SameTokenFromNow)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  ASSERT_NO_FATAL_FAILURE(carrier.setUp(dir, home));
  flowtest::writeApplicationPdf(dir);
  doubles("carrier:0");
  // The card's module (no card in it) and the suite's module, as a profile
  // of both kinds of carrier lists them.
  tolvoConfigurationPath = tolvoflowtest::TolvoCarrier::configPath();
  programFiles(modulePath, modulePath + ";" + tolvoflowtest::TolvoCarrier::modulePath());
  Script s;
  s.phone = "501234567";
  s.answerFirst = [this](QWidget* w) { return carrier.answer(w); };
  ASSERT_EQ(0, runProgram(s)) << answers->all();

  for (const std::string& cut : cutTexts)
    ADD_FAILURE() << "text not shown whole: " << cut;
  EXPECT_TRUE(ended.reached) << answers->all();
  EXPECT_TRUE(ended.startPage) << answers->all();
  const std::vector<std::string> opened = requests("openRezedeSessionNew");
  ASSERT_EQ(1u, opened.size());
  EXPECT_EQ(std::string("openRezedeSessionNew rezedeCode=") + kCode + " partnerName=" + kPartner, opened[0]);

  std::string missing;
  EXPECT_TRUE(shownInOrder({"RezedeMainWindow:start page", "RezedeificationCodeDialog",
                            "RezedeificationParametersDialog", "RezedeificationTimeDialog", "InformationDialog:",
                            "RezedeificationContractDialog", "InformationDialog:", "TolvoPinDialog",
                            "TolvoAcceptOnDeviceDialog", "RezedeificationContractDialog", "MailDialog",
                            "AcceptRezedeificationParametersDialog", "InformationDialog:"},
                           missing))
      << missing << "\n" << answers->all();
  ASSERT_FALSE(answers->trace.empty());
  EXPECT_TRUE(contains(answers->trace.back(), kCloudText)) << answers->all();
  EXPECT_EQ(0, answers->count("QMessageBox")) << "no error was told: " << answers->all();
  EXPECT_EQ(0, answers->count("PinDialog")) << "no card PIN: " << answers->all();
  ASSERT_EQ(1u, carrier.mailPhoneOptional.size());
  EXPECT_FALSE(carrier.mailPhoneOptional[0]) << "a remote-signing token needs a phone number";

  // Only the token's certificate changed, to the renewed one.
  const std::string renewedB64 = QByteArray::fromStdString(file("renewed.der")).toBase64().toStdString();
  EXPECT_EQ("tolvoToken.0.CRT=" + renewedB64, carrier.configChanges());

  const std::vector<std::string> prepared = requests("prepareAgreement");
  ASSERT_EQ(1u, prepared.size());
  const std::string keyId =
      QByteArray::fromHex(QByteArray::fromStdString(carrier.keyIdHex())).toBase64().toStdString();
  EXPECT_TRUE(contains(prepared[0], " cardSn= publicKey=" + keyId + " ")) << prepared[0];
  const std::vector<std::string> sent = requests("recertify");
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(contains(sent[0], " sessionId=sess-" + std::string(kCode) +
                                    " email=jan.kowalski@example.com installTolvoCode=- phoneNumber=+48501234567 "))
      << sent[0];
  EXPECT_FALSE(carrier.requests("signNoVerify").empty());
  suitetest::writeFile(dir.file("sent.pdf"), sentApplication().toStdString());
  std::string pdfsig;
  suitetest::run(dir, "pdfsig sent.pdf", pdfsig);
  EXPECT_TRUE(contains(pdfsig, "Signature Validation: Signature is Valid.")) << pdfsig;

  const std::string log = logText();
  EXPECT_TRUE(contains(log, "RezedeificationManager::replaceCertificate(). oldIsTolvo")) << log;
  EXPECT_FALSE(contains(log, tolvoflowtest::TolvoCarrier::pin())) << "the remote-signing PIN in the log";
  expectNoSecretsLogged();
}

#else

TEST_F(RezedeRenewalTolvo, SameTokenFromNow) { FAIL() << "built without the suite's module and the cloud double"; }

#endif

}  // namespace
