// The renewal run whole on the suite's own module over pcscd, the virtual
// reader and the card simulator's IAS-ECC cards, against the services'
// doubles: the old card's renewed certificate written before the old one is
// deleted (from now), or offered as a file with the card unchanged (from the
// old end); a new card, activated already or in transport state, that signs
// the application and takes the renewed certificate. The card is read with
// pkcs11-tool on the same module, the application sent with pdfsig.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <QByteArray>
#include <QDialog>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "cardsim_ias.h"
#include "personalised_cards.h"
#include "rezede_flow_fixture.h"
#include "smoke_harness.h"
#include "cards/pcscd/module_tool.h"

namespace {

using flowtest::kPin;
using flowtest::Script;

constexpr const char* kCardPin = "1234";  // the personalised card's first PIN
constexpr const char* kIasSmCardKey = "AES:00112233445566778899AABBCCDDEEFF";
constexpr const char* kIasSmKeySet =
    "AES 211 00112233445566778899AABBCCDDEEFF 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
const char kCardText[] = "Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.";

using rezedetest::count;

// pcscd and the virtual reader, one per suite; the suite's verdict.
class CardStand : public smoke::PcscdSuite<CardStand> {
public:
  static void setUp()
  {
    if (!SetupOrLack("qtgui_rezede_flow_pcscd", {"/usr/bin/pkcs11-tool"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    static void* const pinned = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
    std::ofstream(h.dir + "/smkeys") << kIasSmKeySet << "\n";
    ::chmod((h.dir + "/smkeys").c_str(), 0600);
  }
  static void tearDown() { TearDownTestSuite(); }
  static const suitetest::NeedVerdict& need() { return verdict; }
  static const std::string& dir() { return h.dir; }
  // The card's commands, one a line: CLA INS P1 P2 (hexadecimal) and the
  // data length.
  static std::string commandLog() { return h.dir + "/commands.log"; }
  // A fresh card of `kind` (`ias 3` personalised, `ias 4` in transport
  // state) with the application's directory files written.
  static std::string insert(const std::string& kind)
  {
    std::string error = "not tried";
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      setenv("CARDSIM_IAS_SM_KEY", kIasSmCardKey, 1);
      std::remove(commandLog().c_str());
      const bool started = h.StartVicc(vicc, smoke::kViccPort, {"ias", kind, "cmdlog=" + commandLog()}, "vicc.log");
      unsetenv("CARDSIM_IAS_SM_KEY");
      if (!started)
        return "the card did not start";
      error = personalised::personaliseIas(smoke::kReader, true);
      if (error.compare(0, 6, "cannot") != 0 && error != "no card in the reader")
        break;
    }
    return error.empty() ? error : error + "\n" + vicc.Output();
  }
};

class RezedeFlowCard : public flowtest::FlowTest {
protected:
  static void SetUpTestSuite() { CardStand::setUp(); }
  static void TearDownTestSuite() { CardStand::tearDown(); }
  void SetUp() override
  {
    flowtest::FlowTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_APPLY_NEED(CardStand::need());
    // The module reads its settings from the home the test runs in.
    ::mkdir(home.file(".KARVEN").c_str(), 0700);
    std::ofstream(home.file(".KARVEN/pkcs11.conf"))
        << "EnableLogging = yes\nLogFileName = " << home.file("module.log")
        << "\nPKCS15Flags = 0x10000010\nSmKeySetFile = " << CardStand::dir() << "/smkeys\n";
    modulePath = KARVENP11_PATH;
    oldToken = "KARVEN Karta";
  }
  void TearDown() override
  {
    if (HasFailure()) {
      std::istringstream log(suitetest::readFile<std::string>(home.file("module.log")));
      for (std::string line; std::getline(log, line);)
        if (line.find("CKR_") != std::string::npos && line.find("CKR_OK") == std::string::npos)
          std::fprintf(stderr, "%s\n", line.substr(0, 300).c_str());
    }
    flowtest::FlowTest::TearDown();
  }

  // The old certificate on the card (cardOld), else on a plain SoftHSM token.
  ::testing::AssertionResult makeOldToken() override { return makeToken(oldToken, kPin); }
  void putOnOldToken() override
  {
    if (!cardOld) {
      flowtest::FlowTest::putOnOldToken();
      return;
    }
    // The self-signed certificate of the personalisation gives way to the
    // Dalvon one of the same key; the card's PIN becomes the run's.
    std::string out;
    const std::string login = std::string("--login --pin ") + kCardPin + " ";
    ASSERT_TRUE(card(login + "--delete-object --type cert --id 45", out)) << out;
    ASSERT_TRUE(card(login + "--write-object old.der --type cert --id 45 --label Dalvon", out)) << out;
    ASSERT_TRUE(card(login + "--change-pin --new-pin " + kPin, out)) << out;
  }

  // pkcs11-tool on the suite's module; its output in `out`.
  bool card(const std::string& arguments, std::string& out)
  {
    return pcscdtest::moduleTool(dir.path(), home.path(), arguments, out);
  }
  // The card's objects as pkcs11-tool lists them.
  std::string cardObjects()
  {
    std::string out;
    EXPECT_TRUE(card("-O", out)) << out;
    return out;
  }
  // The DER of every certificate on the card, by pkcs11-tool.
  std::vector<std::string> cardCertificates()
  {
    std::vector<std::string> out;
    std::string listed;
    EXPECT_TRUE(card("--list-objects --type cert", listed)) << listed;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find("ID:");
      if (at == std::string::npos)
        continue;
      std::string id = line.substr(at + 3);
      id.erase(0, id.find_first_not_of(' '));
      id.erase(id.find_last_not_of(" \r") + 1);
      std::string read;
      suitetest::run(dir, "rm -f card-read.der");
      if (card("--read-object --type cert --id " + id + " --output-file card-read.der", read))
        out.push_back(file("card-read.der"));
    }
    return out;
  }
  // The card's token as the module describes it, once the card shows.
  TokenDescription cardToken()
  {
    Pkcs11Utils& p11 = Pkcs11Utils::Instance();
    TokenDescription t;
    Pkcs11Ret rc = Pkcs11Utils::P11R_NO_CARD;
    for (int i = 0; i < 40 && rc != Pkcs11Utils::P11R_OK; ++i) {
      p11.deinitLibrary();
      PKCS11Device::unloadHandles();
      if (p11.initLibrary(QStringLiteral(KARVENP11_PATH)) == Pkcs11Utils::P11R_OK)
        rc = p11.getTokenInfo(0, t.label, t.serialNumber, t.slotDescription, t.model, t.manufacturerId);
      if (rc != Pkcs11Utils::P11R_OK)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(Pkcs11Utils::P11R_OK, rc);
    p11.deinitLibrary();
    PKCS11Device::unloadHandles();
    return t;
  }
  // The simulator's key `reference` as the old key (PEM) or as a public key
  // (DER), in the test's folder.
  void keyFile(unsigned char reference, const std::string& name, bool privatePart)
  {
    EVP_PKEY* key = cardsim::IasCard::Key(reference);
    ASSERT_NE(nullptr, key);
    if (privatePart) {
      FILE* f = std::fopen(dir.file(name).c_str(), "w");
      ASSERT_NE(nullptr, f);
      const int written = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
      std::fclose(f);
      ASSERT_EQ(1, written);
    } else {
      const std::vector<unsigned char> der = cardsim::IasCard::PublicKeyDer(reference);
      suitetest::writeFile(dir.file(name), std::string(der.begin(), der.end()));
    }
  }
  std::size_t validSignatures()
  {
    suitetest::writeFile(dir.file("sent.pdf"), sentApplication().toStdString());
    std::string pdfsig;
    suitetest::run(dir, "pdfsig sent.pdf", pdfsig);
    return count(pdfsig, "Signature Validation: Signature is Valid.");
  }
  // The instructions the card received after the first `from` bytes of its
  // command log, in their order.
  static std::vector<std::string> instructions(std::size_t from)
  {
    std::vector<std::string> out;
    const std::string all = suitetest::readFile<std::string>(CardStand::commandLog());
    std::istringstream log(from < all.size() ? all.substr(from) : std::string());
    for (std::string line; std::getline(log, line);)
      if (line.size() > 5)
        out.push_back(line.substr(3, 2));
    return out;
  }
  static std::size_t commandLogSize() { return suitetest::readFile<std::string>(CardStand::commandLog()).size(); }

  void expectNoPinLogged()
  {
    const std::string log = logText();
    EXPECT_FALSE(contains(log, kPin));
    EXPECT_FALSE(contains(log, flowtest::kCode));
  }

  void renewOntoNewCard(const std::string& kind, const std::string& refusal = std::string());

  bool cardOld = true;
};

// Type 0 on the card: from now the renewed certificate is on the card and
// the old one gone, written before the old one was deleted; from the old end
// the file is offered and the card is as it was.
TEST_F(RezedeFlowCard, SameCard)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  const struct {
    const char* what;
    RezedeificationParameters::DateChoice date;
  } rows[] = {{"from now", RezedeificationParameters::NOW},
              {"from the old end", RezedeificationParameters::AFTER_END_PREVIOUS}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ("", CardStand::insert("3"));
    ASSERT_NO_FATAL_FAILURE(keyFile(cardsim::IasCard::kRsa2048, "old.key", true));
    ASSERT_NO_FATAL_FAILURE(material(r.date == RezedeificationParameters::NOW ? 200 : 20));
    const std::string model = cardToken().model.toStdString();
    const std::string before = cardObjects();
    start(true, {{"getSupportedCardsV2", "models:" + model}});
    const std::size_t commandsFrom = commandLogSize();
    Script s;
    s.date = r.date;
    EXPECT_EQ("", run(s)) << answers->all();
    const std::vector<std::string> certs = cardCertificates();
    if (r.date == RezedeificationParameters::NOW) {
      EXPECT_TRUE(answers->told(kCardText)) << answers->all();
      EXPECT_EQ(1, std::count(certs.begin(), certs.end(), file("renewed.der")));
      EXPECT_EQ(0, std::count(certs.begin(), certs.end(), file("old.der")));
      EXPECT_TRUE(contains(logText(), "RezedeificationManager::replaceCertificate(). KARVEN")) << logText();
      const std::vector<std::string> ins = instructions(commandsFrom);
      std::string seen;
      for (const std::string& i : ins)
        seen += i + " ";
      const auto created = std::find(ins.begin(), ins.end(), "E0");
      const auto deleted = std::find(ins.begin(), ins.end(), "E4");
      EXPECT_TRUE(created != ins.end() && deleted != ins.end() && created < deleted) << seen;
      EXPECT_EQ(1u, validSignatures());
    } else {
      EXPECT_EQ(1, answers->count("RezedeificationSaveCertificateDialog")) << answers->all();
      EXPECT_FALSE(answers->told(kCardText));
      EXPECT_EQ(before, cardObjects());
      EXPECT_EQ(1, std::count(certs.begin(), certs.end(), file("old.der")));
    }
    manager.reset();
    gui.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
  }
}

// Type 2 onto a new card of the simulator, the old certificate on a plain
// SoftHSM token: the application sent carries the new card's signature and
// the old certificate's, and the renewed certificate for the card's key is
// on the card, the old token unchanged; or the run ends with `refusal`.
// `kind`: `ias 3`, a card activated already (its PIN typed as the card PIN,
// the signature PIN left empty), or `ias 4`, a card in transport state,
// activated with the session's transport code.
void RezedeFlowCard::renewOntoNewCard(const std::string& kind, const std::string& refusal)
{
  cardOld = false;
  const std::string iv = QByteArray(16, '\x11').toBase64().toStdString();
  ASSERT_TRUE(suitetest::run(dir, "rm -rf tokens old.key && mkdir tokens"));
  ASSERT_EQ("", CardStand::insert(kind));
  const bool activated = kind == "3";
  std::string out;
  ASSERT_NO_FATAL_FAILURE(keyFile(cardsim::IasCard::kRsa2048, "new.pub", false));
  if (activated) {
    // A card with a key and its public key, no certificate, its PIN the
    // run's: the card's other two keys (the consent key and the EC key, whose
    // public keys the module lists too) go, so that the key to sign with is
    // the card's only one.
    const std::string login = std::string("--login --pin ") + kCardPin + " ";
    ASSERT_TRUE(card(login + "--delete-object --type cert --id 45", out)) << out;
    ASSERT_TRUE(card(login + "--delete-object --type cert --id 47", out)) << out;
    ASSERT_TRUE(card(login + "--delete-object --type privkey --id 46", out)) << out;
    ASSERT_TRUE(card(login + "--delete-object --type privkey --id 47", out)) << out;
    ASSERT_TRUE(card(login + "--write-object new.pub --type pubkey --id 45", out)) << out;
    ASSERT_TRUE(card(login + "--change-pin --new-pin " + kPin, out)) << out;
  }
  ASSERT_NO_FATAL_FAILURE(material(200));
  const TokenDescription t = cardToken();
  std::map<std::string, std::string> script = {
      {"getSupportedCardsV2", "models:SoftHSM v2," + t.model.toStdString()},
      {"recertify", "completed:" + dir.file("renewednew.pem")}};
  if (!activated)
    script["getTransportCode"] =
        "code:;V1;" + t.serialNumber.toStdString() + ";QEFCQ0RFRkdISUpLTE1OTw==;" + iv + ";x;y;z";
  start(true, script, {}, std::string(cardtest::kSoftHsm) + ";" + KARVENP11_PATH);
  manager->m_carrierType = RezedeificationServiceConnector::NEW_CARD;
  Script s;
  // A card the flow does not take, or one it keeps asking for, ends the
  // run instead of a loop.
  s.rejectTexts = {"Nie znaleziono karty przygotowanej"};
  s.cancelYes = true;
  int informed = 0;
  s.answerFirst = [&informed, &s](QWidget* w) {
    auto* d = qobject_cast<QDialog*>(w);
    const std::string name = w->metaObject()->className();
    if (d == nullptr || rezedetest::labelTexts(w).find(s.rejectTexts[0]) != std::string::npos)
      return false;
    if (name == "InformationDialog") {
      if (++informed > 12)
        d->reject();
      else
        d->accept();
      return true;
    }
    if (name != "ActivateKarvenPinDialog")
      return false;
    for (const char* e : {"pinLineEdit", "pinConfirmLineEdit"})
      d->findChild<QLineEdit*>(QString::fromLatin1(e))->setText(QString::fromLatin1(kPin));
    for (const char* e : {"pukLineEdit", "pukConfirmLineEdit"})
      d->findChild<QLineEdit*>(QString::fromLatin1(e))->setText(QStringLiteral("24681357"));
    d->accept();
    return true;
  };
  EXPECT_EQ(refusal, run(s)) << answers->all();
  EXPECT_EQ(activated ? 1 : 0, answers->count("CardActivatedDialog")) << answers->all();
  EXPECT_EQ(activated ? 0 : 1, answers->count("ActivateKarvenPinDialog")) << answers->all();
  EXPECT_EQ(activated ? 0u : 1u, requests("getTransportCode").size());
  if (!refusal.empty()) {
    // Found again after its activation, told, and nothing sent.
    EXPECT_TRUE(answers->told(refusal)) << answers->all();
    EXPECT_TRUE(requests("recertify").empty());
    EXPECT_EQ(file("old.der"), onToken());
    EXPECT_TRUE(card(std::string("--login --pin ") + kPin + " -O", out)) << out;
    expectNoPinLogged();
    return;
  }
  EXPECT_TRUE(answers->told(kCardText)) << answers->all();
  EXPECT_EQ(2u, validSignatures());
  const std::vector<std::string> certs = cardCertificates();
  EXPECT_EQ(1, std::count(certs.begin(), certs.end(), file("renewednew.der")));
  EXPECT_EQ(file("old.der"), onToken());
  EXPECT_EQ(1u, count(certificates(), "Certificate Object"));
  expectNoPinLogged();
}

TEST_F(RezedeFlowCard, NewActivatedCard)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  renewOntoNewCard("3");
}

// The card in transport state is activated with the session's transport
// code and found again under the serial number it shows once activated (the
// new PIN logs in); it holds its three keys, two of them RSA keys the module
// lists with their public keys, so the key to sign with is not the card's
// only one and the run ends with that refusal.
TEST_F(RezedeFlowCard, NewCardInTransportState)
{
  renewOntoNewCard("4", "Nie udało się podpisać Wniosku. Za dużo kluczy na karcie");
}

}  // namespace
