// The renewal run whole on plain SoftHSM tokens, reached through SoftHSM's
// own module (neither the maker's module nor IDPrime): the old "KARVEN…"
// token is its own main token, so the replacement logs in to it once, with
// the signature PIN, and asks for no card PIN. From now the certificate is
// replaced (the old one deleted first, then the renewed one written); from
// the old end it is offered as a file; onto a new token that holds only a
// key it lands there alone. The tokens are read back with pkcs11-tool, the
// signed application with pdfsig.
#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

#include "rezede_flow_fixture.h"

namespace {

using flowtest::kPin;
using flowtest::Script;

const char kCardText[] = "Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.";
const char kCardPinQuestion[] = "Podaj PIN#1";

using rezedetest::count;

class RezedeFlowSoftHsm : public flowtest::FlowTest {
protected:
  void SetUp() override
  {
    flowtest::FlowTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // The context's module and the module list: SoftHSM itself.
    modulePath = cardtest::kSoftHsm;
    oldToken = "KARVEN Karta";
  }
  ::testing::AssertionResult makeOldToken() override { return makeToken(oldToken, kPin); }

  // The certificates of the token `label`, by pkcs11-tool.
  std::string certificatesOf(const std::string& label)
  {
    std::string out;
    EXPECT_TRUE(tool("--token-label '" + label + "' --list-objects --type cert", out)) << out;
    return out;
  }
  void expectNoSecretsLogged()
  {
    const std::string log = logText();
    EXPECT_FALSE(contains(log, kPin));
    EXPECT_FALSE(contains(log, flowtest::kCode));
  }
};

// From now: the renewed certificate replaces the old one under the key's
// id, the old one is gone, and the only PIN asked for is the signature PIN
// (once, for the application): the write needs no second login.
TEST_F(RezedeFlowSoftHsm, FromNowReplacesTheCertificate)
{
  material(200);
  start();
  EXPECT_EQ("", run(Script())) << answers->all();
  EXPECT_TRUE(contains(answers->trace.back(), kCardText)) << answers->all();
  EXPECT_EQ(file("renewed.der"), onToken());
  const std::string objects = certificates();
  EXPECT_EQ(1u, count(objects, "Certificate Object")) << objects;
  EXPECT_EQ(1, answers->count("PinDialog")) << answers->all();
  EXPECT_FALSE(answers->told(kCardPinQuestion)) << answers->all();
  const std::string log = logText();
  EXPECT_TRUE(contains(log, "RezedeificationManager::replaceCertificate(). IDPRIME")) << log;
  EXPECT_TRUE(contains(log, "RezedeificationManager::replaceCertificate(). the selected token is its own main token"))
      << log;
  EXPECT_TRUE(contains(log, "RezedeificationManager::replaceCertificate(). END")) << log;
  EXPECT_FALSE(contains(log, "login Error")) << log;
  expectNoSecretsLogged();
}

// From the old certificate's end: the renewed certificate is offered as a
// file; the token keeps the old certificate, alone.
TEST_F(RezedeFlowSoftHsm, FromTheOldEndOffersTheFile)
{
  material(20);
  start();
  Script s;
  s.date = RezedeificationParameters::AFTER_END_PREVIOUS;
  EXPECT_EQ("", run(s)) << answers->all();
  EXPECT_EQ(1, answers->count("RezedeificationSaveCertificateDialog")) << answers->all();
  EXPECT_FALSE(answers->told(kCardText));
  EXPECT_EQ(file("old.der"), onToken());
  EXPECT_EQ(1u, count(certificates(), "Certificate Object"));
  EXPECT_EQ(file("renewed.pem"), manager->m_newCertBytes.toStdString());
  expectNoSecretsLogged();
}

// A new token that holds only a key (activated: its PIN is the card PIN
// typed in the activation dialog): the application, signed by the new key
// and the old certificate, names the new key, and the renewed certificate is
// written to the new token only.
TEST_F(RezedeFlowSoftHsm, NewTokenWithOnlyAKey)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  material(200);
  ASSERT_TRUE(makeToken("Nowa", kPin));
  ASSERT_EQ("", suitetest::runAll(dir, {"openssl genrsa -out new.key 2048",
                                        "openssl rsa -in new.key -pubout -outform DER -out new.pub",
                                        "python3 renew.py"}));
  const std::string newId = file("new.id");
  ASSERT_EQ(40u, newId.size());
  const std::string login = std::string("--login --pin ") + kPin + " --token-label Nowa --id " + newId + " ";
  ASSERT_TRUE(tool(login + "--write-object new.key --type privkey"));
  ASSERT_TRUE(tool(login + "--write-object new.pub --type pubkey"));
  PKCS11Device::unloadHandles();

  start(true, {{"recertify", "completed:" + dir.file("renewednew.pem")}});
  manager->m_carrierType = RezedeificationServiceConnector::NEW_CARD;
  EXPECT_EQ("", run(Script())) << answers->all();
  EXPECT_EQ(1, answers->count("CardActivatedDialog")) << answers->all();
  EXPECT_TRUE(answers->told(kCardText)) << answers->all();

  std::string out;
  ASSERT_TRUE(tool("--token-label Nowa --read-object --type cert --id " + newId + " --output-file new-read.der", out))
      << out;
  EXPECT_EQ(file("renewednew.der"), file("new-read.der"));
  EXPECT_EQ(1u, count(certificatesOf("Nowa"), "Certificate Object"));
  EXPECT_EQ(file("old.der"), onToken());
  EXPECT_EQ(1u, count(certificates(), "Certificate Object")) << certificates();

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

}  // namespace
