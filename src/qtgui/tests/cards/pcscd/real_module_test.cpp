// The utility service over the suite's real module: pcscd with the virtual
// reader, the relay to the card simulator's IAS-ECC cards (personalised, and
// in transport state), and pkcs11-tool on the same module as the independent
// client of the PINs the service sets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "cards/Pkcs11Utils.h"
#include "gui_support.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "personalised_cards.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11dev.h"
#include "cards/pcscd/module_tool.h"

namespace {

constexpr const char* kUserPin = "1234";  // the simulated card's first values
constexpr const char* kPuk = "12345678";
// The personalisation agent's key of the simulated card, as the agent logs in: Base64.
constexpr const char* kAgentKey = "QEFCQ0RFRkdISUpLTE1OTw==";
// The secure-messaging key of the simulated IAS-ECC card and the module's key
// set that opens the channel with it.
constexpr const char* kIasSmCardKey = "AES:00112233445566778899AABBCCDDEEFF";
constexpr const char* kIasSmKeySet =
    "AES 211 00112233445566778899AABBCCDDEEFF 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

class RealModule : public smoke::PcscdSuite<RealModule> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("qtgui_cards_pcscd", {"/usr/bin/pkcs11-tool"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    // Held loaded for the process: what the module keeps stays reachable for
    // the leak checker when the service unloads it between cards.
    static void* const pinned = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    const std::string sets = h.dir + "/smkeys";
    std::ofstream(sets) << kIasSmKeySet << "\n";
    ::chmod(sets.c_str(), 0600);
    std::ofstream(h.dir + "/.KARVEN/pkcs11.conf") << "EnableLogging = yes\nLogFileName = " << h.dir
                                                  << "/module.log\nPKCS15Flags = 0x10000010\nSmKeySetFile = " << sets
                                                  << "\n";
  }
  void SetUp() override
  {
    smoke::PcscdSuite<RealModule>::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // The module reads its configuration under the home folder.
    setenv("HOME", h.dir.c_str(), 1);
  }
  void TearDown() override
  {
    p11.deinitLibrary();
    PKCS11Device::unloadHandles();
    // A failure shows the module's PIN calls.
    if (HasFailure()) {
      std::istringstream log(smoke::readFile(h.dir + "/module.log"));
      for (std::string line; std::getline(log, line);)
        if (line.find("Pin") != std::string::npos || line.find("PIN") != std::string::npos)
          std::fprintf(stderr, "%s\n", line.substr(0, 300).c_str());
    }
  }

  // A fresh card of the simulator (`ias 3`, or `ias 4` in transport state),
  // given the directory files of its keys and PINs as an issuer writes them
  // (the user PIN, the PUK that unblocks it and serves as the administrator
  // PIN), in the reader; the module loaded anew and its slot selected.
  void insert(const std::vector<std::string>& card)
  {
    const bool personalise = card.size() == 2 && (card[1] == "3" || card[1] == "4");
    std::string error = "not tried";
    // pcscd may still show the last card for a moment after cardsim ends.
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      p11.deinitLibrary();
      PKCS11Device::unloadHandles();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      setenv("CARDSIM_IAS_SM_KEY", kIasSmCardKey, 1);
      const bool started = h.StartVicc(vicc, smoke::kViccPort, card, "vicc.log");
      unsetenv("CARDSIM_IAS_SM_KEY");
      ASSERT_TRUE(started);
      error = personalise ? personalised::personaliseIas(smoke::kReader, true) : std::string();
      if (error.compare(0, 6, "cannot") != 0 && error != "no card in the reader")
        break;
    }
    ASSERT_EQ("", error) << vicc.Output();
    // pcscd shows the card a moment after it is put in.
    Pkcs11Ret rc = Pkcs11Utils::P11R_NO_CARD;
    for (int i = 0; i < 40 && rc != Pkcs11Utils::P11R_OK; ++i) {
      p11.deinitLibrary();
      PKCS11Device::unloadHandles();
      ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QStringLiteral(KARVENP11_PATH)));
      QString label, serial, slot, model, maker;
      rc = p11.getTokenInfo(0, label, serial, slot, model, maker);
      if (rc != Pkcs11Utils::P11R_OK)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(Pkcs11Utils::P11R_OK, rc) << vicc.Output();
    ASSERT_TRUE(p11.isKarvenModule());
  }
  // The module loaded anew on the card in the reader, its slot selected.
  void reload()
  {
    p11.deinitLibrary();
    PKCS11Device::unloadHandles();
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QStringLiteral(KARVENP11_PATH)));
    QString label, serial, slot, model, maker;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenInfo(0, label, serial, slot, model, maker));
  }
  // pkcs11-tool on the module; its output, and whether it succeeded.
  static bool tool(const std::string& args, std::string& out)
  {
    return pcscdtest::moduleTool(h.dir, h.dir, args, out);
  }
  // The module's own PIN check through pkcs11-tool (in a process of its own).
  static bool toolLogsIn(const std::string& pin, std::string& out)
  {
    return tool("--login --pin " + pin + " -O", out);
  }
  // The PIN state and limits the service reads.
  struct PinInfo {
    Pkcs11Ret rc = Pkcs11Utils::P11R_GENERAL_ERROR;
    int minLen = -1, maxLen = -1, triesLeft = -1;
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    bool cannotUnblock = true;
  };
  PinInfo pinInfo()
  {
    PinInfo i;
    i.rc = p11.getPinInfo(i.minLen, i.maxLen, i.state, i.triesLeft, i.cannotUnblock);
    return i;
  }

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
};

// The personalised card: the user PIN's limits and state, its tries counting
// down with wrong PINs until it blocks, as the service reads them and as
// pkcs11-tool (a process of its own) meets them; the PUK unblocks it with a
// new PIN. A PIN that is not blocked is left alone, with the tries told.
TEST_F(RealModule, PersonalisedCardPinStateThroughTheService)
{
  ASSERT_NO_FATAL_FAILURE(insert({"ias", "3"}));
  std::string out;
  ASSERT_TRUE(toolLogsIn(kUserPin, out)) << out;

  const PinInfo fresh = pinInfo();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, fresh.rc);
  EXPECT_EQ(PKCS11Device::PINSTATE_OK, fresh.state);
  EXPECT_EQ(3, fresh.triesLeft);
  // The card takes its four-digit PIN.
  EXPECT_LE(fresh.minLen, 4);
  EXPECT_GE(fresh.maxLen, 4);
  EXPECT_FALSE(fresh.cannotUnblock) << "the PUK unblocks the user PIN";
  {
    guitest::ModalAnswerer boxes;
    EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.unlockPin(QString::fromLatin1(kPuk), QStringLiteral("5678")));
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(QStringLiteral("PIN użytkownika nie jest zablokowany.\nLiczba pozostałych prób : 3"),
              boxes.boxes[0].text);
  }

  // Each wrong PIN costs a try; the last one blocks the PIN.
  for (int tries = 2; tries >= 0; --tries) {
    SCOPED_TRACE(tries);
    EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.login(QStringLiteral("0000"), CKU_USER));
    const PinInfo now = pinInfo();
    ASSERT_EQ(Pkcs11Utils::P11R_OK, now.rc);
    EXPECT_EQ(tries > 0 ? PKCS11Device::PINSTATE_OK : PKCS11Device::PINSTATE_BLOCKED, now.state);
    EXPECT_EQ(tries, now.triesLeft);
  }
  EXPECT_EQ(Pkcs11Utils::P11R_PIN_BLOCKED, p11.login(QString::fromLatin1(kUserPin), CKU_USER));
  EXPECT_FALSE(toolLogsIn(kUserPin, out));
  EXPECT_NE(std::string::npos, out.find("CKR_PIN_LOCKED")) << out;

  // A wrong PUK: refused, no box, the PIN still blocked.
  {
    guitest::ModalAnswerer boxes;
    EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.unlockPin(QStringLiteral("87654321"), QStringLiteral("5678")));
    EXPECT_TRUE(boxes.boxes.empty());
  }
  EXPECT_EQ(PKCS11Device::PINSTATE_BLOCKED, pinInfo().state);
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.unlockPin(QString::fromLatin1(kPuk), QStringLiteral("5678")));
  const PinInfo unblocked = pinInfo();
  EXPECT_EQ(PKCS11Device::PINSTATE_OK, unblocked.state);
  EXPECT_EQ(3, unblocked.triesLeft);
  EXPECT_TRUE(toolLogsIn("5678", out)) << out;
  EXPECT_FALSE(toolLogsIn(kUserPin, out));
}

// The administrator PIN (the card's PUK) sets a new user PIN; a wrong one is
// refused and changes nothing. pkcs11-tool logs in with the new PIN.
TEST_F(RealModule, AdministratorSetsTheUserPin)
{
  ASSERT_NO_FATAL_FAILURE(insert({"ias", "3"}));
  EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.initPin(QStringLiteral("87654321"), QStringLiteral("4321")));
  std::string out;
  EXPECT_TRUE(toolLogsIn(kUserPin, out)) << out;
  // pkcs11-tool's process reset the card: the module is loaded anew.
  ASSERT_NO_FATAL_FAILURE(reload());
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initPin(QString::fromLatin1(kPuk), QStringLiteral("4321")));
  EXPECT_TRUE(toolLogsIn("4321", out)) << out;
  EXPECT_FALSE(toolLogsIn(kUserPin, out));
}

// The card in transport state: its user PIN not yet set up (pkcs11-tool
// lists no "PIN initialized" either), the card not activated and counted as
// the maker's own; activation needs the session of a login, the
// personalisation agent's login is seen in the token data, and on the
// agent's session the card is activated.
TEST_F(RealModule, TransportStateCard)
{
  ASSERT_NO_FATAL_FAILURE(insert({"ias", "4"}));
  // Without the session of a login nothing is written.
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.activateCard(QString::fromLatin1(kPuk)));

  std::string out;
  ASSERT_TRUE(tool("-L", out)) << out;
  EXPECT_EQ(std::string::npos, out.find("PIN initialized")) << out;
  const PinInfo transport = pinInfo();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, transport.rc);
  EXPECT_EQ(PKCS11Device::PINSTATE_NOT_INITIALIZED, transport.state);
  EXPECT_EQ(0, transport.triesLeft);

  bool notActivated = false, agent = false, cloud = false;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenData(notActivated, agent, cloud));
  EXPECT_TRUE(notActivated);
  EXPECT_FALSE(agent);
  // The module counts a card not yet activated as the maker's own.
  EXPECT_TRUE(cloud);

  // A wrong agent key is refused.
  EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.login(QStringLiteral("QUFBQUFBQUFBQUFBQUFBQQ=="),
                                                   CKU_KARVEN_PERSONALIZATION_AGENT));
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.login(QString::fromLatin1(kAgentKey), CKU_KARVEN_PERSONALIZATION_AGENT));
  notActivated = agent = cloud = false;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenData(notActivated, agent, cloud));
  EXPECT_TRUE(agent);
  EXPECT_TRUE(notActivated);

  // The agent's session activates the card: the administrator PIN gets its
  // first value, and the card counts as activated from then on.
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.activateCard(QStringLiteral("24681357")));
  notActivated = agent = cloud = false;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenData(notActivated, agent, cloud));
  EXPECT_FALSE(notActivated);
  ASSERT_TRUE(tool("-L", out)) << out;
  EXPECT_NE(std::string::npos, out.find("PIN initialized")) << out;
}

}  // namespace
