// The new card's activation and the card logins of a renewal over the
// suite's real module: pcscd with the virtual reader, the card simulator's
// IAS-ECC cards (in transport state, whose transport code is the
// personalisation agent's key in Base64, and personalised), the card's own
// try counter as the judge of how many PINs were sent, and pkcs11-tool on
// the same module as the independent client of the PIN the activation set.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "activation/ActivateCardDialog.h"
#include "cards/Pkcs11Utils.h"
#include "gui_support.h"
#include "personalised_cards.h"
#include "rezede/RezedeificationManager.h"
#include "rezede_login_support.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11dev.h"
#include "cards/pcscd/module_tool.h"

namespace {

using rezedetest::no;
using rezedetest::ScriptedAnswers;
using rezedetest::typed;
using rezedetest::yes;

constexpr const char* kUserPin = "1234";  // the personalised card's first values
constexpr const char* kAgentKey = "QEFCQ0RFRkdISUpLTE1OTw==";
constexpr const char* kIasSmCardKey = "AES:00112233445566778899AABBCCDDEEFF";
constexpr const char* kIasSmKeySet =
    "AES 211 00112233445566778899AABBCCDDEEFF 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

class RezedeCard : public smoke::PcscdSuite<RezedeCard> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("qtgui_rezede_pcscd", {"/usr/bin/pkcs11-tool"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    static void* const pinned = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    const std::string sets = h.dir + "/smkeys";
    std::ofstream(sets) << kIasSmKeySet << "\n";
    ::chmod(sets.c_str(), 0600);
    std::ofstream(h.dir + "/.KARVEN/pkcs11.conf") << "EnableLogging = yes\nLogFileName = " << h.dir
                                                  << "/module.log\nPKCS15Flags = 0x10000010\nSmKeySetFile = " << sets << "\n";
  }
  void SetUp() override
  {
    smoke::PcscdSuite<RezedeCard>::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    setenv("HOME", h.dir.c_str(), 1);
  }
  void TearDown() override
  {
    // A failure shows the module's failed calls.
    if (HasFailure()) {
      std::istringstream log(smoke::readFile(h.dir + "/module.log"));
      for (std::string line; std::getline(log, line);)
        if (line.find("CKR_") != std::string::npos && line.find("CKR_OK") == std::string::npos)
          std::fprintf(stderr, "%s\n", line.substr(0, 300).c_str());
    }
    p11.deinitLibrary();
    PKCS11Device::unloadHandles();
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
  }
  // A fresh `ias 3` or `ias 4` card in the reader, the module loaded anew
  // and its slot selected; `token` describes it.
  void insert(const std::string& kind)
  {
    std::string error = "not tried";
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      p11.deinitLibrary();
      PKCS11Device::unloadHandles();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      setenv("CARDSIM_IAS_SM_KEY", kIasSmCardKey, 1);
      const bool started = h.StartVicc(vicc, smoke::kViccPort, {"ias", kind}, "vicc.log");
      unsetenv("CARDSIM_IAS_SM_KEY");
      ASSERT_TRUE(started);
      error = personalised::personaliseIas(smoke::kReader, true);
      if (error.compare(0, 6, "cannot") != 0 && error != "no card in the reader")
        break;
    }
    ASSERT_EQ("", error) << vicc.Output();
    // Another card: nothing of the last one's token is looked for.
    token = TokenDescription();
    ASSERT_NO_FATAL_FAILURE(reload(40));
  }
  void reload(int rounds = 1)
  {
    Pkcs11Ret rc = Pkcs11Utils::P11R_NO_CARD;
    for (int i = 0; i < rounds && rc != Pkcs11Utils::P11R_OK; ++i) {
      p11.deinitLibrary();
      PKCS11Device::unloadHandles();
      ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QStringLiteral(KARVENP11_PATH)));
      rc = p11.getTokenInfo(0, token.label, token.serialNumber, token.slotDescription, token.model,
                            token.manufacturerId);
      if (rc != Pkcs11Utils::P11R_OK)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(Pkcs11Utils::P11R_OK, rc) << vicc.Output();
    token.libraryPath = QStringLiteral(KARVENP11_PATH);
  }
  static bool toolLogsIn(const std::string& pin, std::string& out)
  {
    return pcscdtest::moduleTool(h.dir, h.dir, "--login --pin " + pin + " -O", out);
  }
  int triesLeft()
  {
    int minLength = 0, maxLength = 0, tries = -1;
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    bool cannotUnblock = false;
    EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.getPinInfo(minLength, maxLength, state, tries, cannotUnblock));
    return tries;
  }
  // newCardIsActivated for the card in the reader: its answer or its text.
  std::string newCardState()
  {
    RezedeificationManager m(nullptr);
    m.m_newToken = token;
    try {
      return m.newCardIsActivated() ? "activated" : "to activate";
    } catch (const RezedeificationException& e) {
      return QString::fromLocal8Bit(e.what()).toStdString();
    }
  }

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  TokenDescription token;
};

// The card in transport state: a renewal code whose transport code is the
// personalisation agent's key activates it in this process (the agent's
// login, the administrator PIN and the activation, then the administrator's
// login and the user PIN), the module reloaded shows it activated and
// pkcs11-tool logs in with the new PIN; another key is refused with its
// message and leaves the card to activate.
TEST_F(RezedeCard, TransportStateCardActivatedWithTheCode)
{
  const std::string iv = QByteArray(16, '\x11').toBase64().toStdString();
  for (const char* key : {kAgentKey, "QUFBQUFBQUFBQUFBQUFBQQ=="}) {
    const bool right = std::string(key) == kAgentKey;
    SCOPED_TRACE(right ? "the agent's key" : "another key");
    ASSERT_NO_FATAL_FAILURE(insert("4"));
    EXPECT_EQ("to activate", newCardState());
    ActivateCardDialog activation;
    QString code = QString::fromStdString(";V1;" + token.serialNumber.toStdString() + ";" + key + ";" + iv + ";x;y;z");
    bool twoPins = true;
    ASSERT_TRUE(activation.checkActivationCode(code, &twoPins, true));
    EXPECT_FALSE(twoPins);
    activation.withoutView = true;
    guitest::ModalAnswerer boxes;
    EXPECT_EQ(right, activation.activateKarven({QStringLiteral("5678")}, QStringLiteral("24681357")));
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(right ? "Karta aktywowana." : "Nieprawidłowy kod aktywacyjny!", boxes.boxes[0].text.toStdString());
    // The module's calls reset the card: pcscd shows it again a moment later.
    // The activated card's token carries its application's serial number
    // (from its token information), no longer the chip's: the reload looks
    // for the slot's token by the other fields.
    const QString chipSerial = token.serialNumber;
    if (right)
      token.serialNumber.clear();
    ASSERT_NO_FATAL_FAILURE(reload(20));
    EXPECT_EQ(right, token.serialNumber != chipSerial) << token.serialNumber.toStdString();
    EXPECT_EQ(right ? "activated" : "to activate", newCardState());
    std::string out;
    EXPECT_EQ(right, toolLogsIn("5678", out)) << out;
  }
}

// On the personalised card the try counter shows what the logins sent: a
// wrong known PIN is one attempt, each wrong typed PIN one more, never
// repeated; the last try blocks the PIN, which ends the renewal and which
// the new-card check reports.
TEST_F(RezedeCard, LoginAttemptsOnTheCard)
{
  ASSERT_NO_FATAL_FAILURE(insert("3"));
  // The card's counter reads after a first verification, as in the utility
  // tests (pkcs11-tool's process resets the card).
  std::string out;
  ASSERT_TRUE(toolLogsIn(kUserPin, out)) << out;
  ASSERT_NO_FATAL_FAILURE(reload(20));
  ASSERT_EQ(3, triesLeft());
  {
    RezedeificationManager m(nullptr);
    m.m_newCardKnownPin = QStringLiteral("0000");
    ScriptedAnswers answers({typed("0001"), no()});
    try {
      m.loginToCard(RezedeificationParameters::NEW_CARD);
      ADD_FAILURE() << "logged in with wrong PINs";
    } catch (const RezedeificationException& e) {
      EXPECT_EQ("Anulowano operację.", QString::fromLocal8Bit(e.what()).toStdString());
    }
    EXPECT_EQ(0u, answers.left());
  }
  EXPECT_EQ(1, triesLeft()) << "two PINs were sent";
  {
    RezedeificationManager m(nullptr);
    ScriptedAnswers answers({typed("0002"), yes(), typed(kUserPin)});
    try {
      m.loginToCard(RezedeificationParameters::OLD_CARD);
      ADD_FAILURE() << "logged in on a blocked PIN";
    } catch (const RezedeificationException& e) {
      EXPECT_EQ("PIN użytkownika jest zablokowany. Odblokuj PIN w programie MORVELAN Signature, a następnie "
                "ponownie uruchom proces recertyfikacji.",
                QString::fromLocal8Bit(e.what()).toStdString());
    }
    EXPECT_EQ(0u, answers.left());
    EXPECT_FALSE(m.m_oldCardLoggedIn);
  }
  EXPECT_EQ("PIN zablokowany!", newCardState());
  EXPECT_FALSE(toolLogsIn(kUserPin, out));
}

}  // namespace
