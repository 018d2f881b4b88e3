// The card manager over a real pcscd with the virtual reader driver and the
// card simulator behind it: the reader becomes a record, and a card put in,
// left alone, reset by another application, pulled out, put back, cut off in
// the middle of a command, and the reader service stopped and started, are
// seen at the next check. Also the simulator's reset and end-of-connection
// switches on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/card/scardslotmgr.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11impl/tests/module/card_images.h"

namespace {

class CardManagerPcscd : public smoke::PcscdSuite<CardManagerPcscd> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("cardmgr_pcscd", {}, "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own")) return;
    // The other applications' scripts speak PC/SC through pyscard.
    if (std::system("/usr/bin/python3 -c 'import smartcard.scard' >/dev/null 2>&1") != 0)
      Lacks("the python3 module smartcard (pyscard)", "python3-pyscard");
  }
  // Runs a pyscard script with the reader's name; true when it printed OK.
  static bool runPyscard(const std::string& name, const std::string& body)
  {
    const std::string script = h.dir + "/" + name + ".py";
    std::ofstream(script) << "import sys, time\nfrom smartcard.scard import *\n"
                             "rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)\n"
                          << body << "SCardReleaseContext(ctx)\n";
    smoke::Proc client;
    if (!client.Start({"/usr/bin/python3", script, smoke::kReader}, h.pyEnv, h.dir + "/" + name + ".log"))
      return false;
    return client.Wait(20000) && client.Output().find("OK") != std::string::npos;
  }
};

// Checks the card every 100 ms for at most `ms` until `done` holds.
template <class F>
long checkUntil(SCReaderInfo* info, F done, int ms)
{
  long r = SCardManager::GetInstance().CheckCardStateAndReconnectIfNeeded(info);
  for (int waited = 0; !done(r) && waited < ms; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r = SCardManager::GetInstance().CheckCardStateAndReconnectIfNeeded(info);
  }
  return r;
}

TEST_F(CardManagerPcscd, CardInsertedKeptRemovedAndBack)
{
  SCardManager& m = SCardManager::GetInstance();
  // Cards no driver knows are connected with the generic card object.
  m.SetAllPkcs15ConfigFlags(0x10000000u | SCardManager::CF_CONNECT_UNKNOWN_CARDS);
  ASSERT_EQ(m.Initialize(), 0);
  ASSERT_EQ(m.RefreshReaderList(), 0);
  SCReaderInfo* info = m.FindReaderInfoByName(smoke::kReader);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetFlags(READER_FLAG_DISABLED | READER_FLAG_IGNORED), 0u);

  EXPECT_EQ(m.CheckCardStateAndReconnectIfNeeded(info), SC_E_NO_SMARTCARD);

  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {}, "vicc.log"));
  EXPECT_EQ(checkUntil(info, [](long r) { return r != SC_E_NO_SMARTCARD; }, 15000), 1);
  ASSERT_NE(info->GetReader()->GetCard(), nullptr);
  EXPECT_EQ(m.CheckCardStateAndReconnectIfNeeded(info), 0);

  // Another application resets the card: the next check reconnects, drops
  // the card state and connects again.
  info->SetSerialNumber(SCSerialNumber::NotPresent());
  {
    const std::string script = h.dir + "/reset_card.py";
    std::ofstream(script) << "import sys\n"
                             "from smartcard.scard import *\n"
                             "rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)\n"
                             "rv, card, proto = SCardConnect(ctx, sys.argv[1], SCARD_SHARE_SHARED,"
                             " SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)\n"
                             "print('ERR' if rv else 'OK', flush=True)\n"
                             "if not rv: SCardDisconnect(card, SCARD_RESET_CARD)\n"
                             "SCardReleaseContext(ctx)\n";
    smoke::Proc client;
    ASSERT_TRUE(client.Start({"/usr/bin/python3", script, smoke::kReader}, h.pyEnv, h.dir + "/reset.log"));
    ASSERT_TRUE(client.Wait(15000));
    ASSERT_NE(client.Output().find("OK"), std::string::npos) << client.Output();
  }
  EXPECT_EQ(m.CheckCardStateAndReconnectIfNeeded(info), 2);
  EXPECT_FALSE(SCSerialNumber::IsNotPresent(info->GetSerialNumber()));
  EXPECT_NE(info->GetReader()->GetCard(), nullptr);
  EXPECT_EQ(m.CheckCardStateAndReconnectIfNeeded(info), 0);

  vicc.Stop();
  const long gone = checkUntil(info, [](long r) { return r < 0; }, 15000);
  EXPECT_TRUE(gone == SC_E_NO_SMARTCARD || gone == SC_E_CARD_REMOVED) << std::hex << gone;
  const CK_RV rv = SCardManager::MapToPkcs11Error(gone, false);
  EXPECT_TRUE(rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT) << rv;
  EXPECT_EQ(checkUntil(info, [](long r) { return r == SC_E_NO_SMARTCARD; }, 5000), SC_E_NO_SMARTCARD);

  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {}, "vicc2.log"));
  const long back = checkUntil(info, [](long r) { return r >= 0; }, 15000);
  EXPECT_TRUE(back == 1 || back == 2) << back;
  EXPECT_NE(info->GetReader()->GetCard(), nullptr);

  // The reader subsystem goes down and comes back: the check reports the
  // failure, then initialises the reader again and connects the card.
  vicc.Stop();
  h.pcscd.Stop();
  const long down = m.CheckCardStateAndReconnectIfNeeded(info);
  EXPECT_LT(down, 0);
  EXPECT_NE(SCardManager::MapToPkcs11Error(down, false), static_cast<CK_RV>(CKR_TOKEN_NOT_RECOGNIZED)) << std::hex << down;
  ASSERT_TRUE(h.StartPcscd());
  ASSERT_TRUE(h.WaitForReader(smoke::kReader));
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {}, "vicc3.log"));
  const long up = checkUntil(info, [](long r) { return r >= 0; }, 20000);
  EXPECT_TRUE(up == 1 || up == 2) << std::hex << up;
  EXPECT_NE(info->GetReader()->GetCard(), nullptr);
  m.Release();
}

// The number of lines in `path` (0 when there is no file).
size_t lineCount(const std::string& path)
{
  std::ifstream in(path);
  size_t n = 0;
  for (std::string l; std::getline(in, l);)
    ++n;
  return n;
}

TEST_F(CardManagerPcscd, ConnectionEndedMidCommand)
{
  SCardManager& m = SCardManager::GetInstance();
  m.SetAllPkcs15ConfigFlags(0x10000000u | SCardManager::CF_CONNECT_UNKNOWN_CARDS);
  vicc.Stop();
  ASSERT_EQ(m.Initialize(), 0);
  ASSERT_EQ(m.RefreshReaderList(), 0);
  SCReaderInfo* info = m.FindReaderInfoByName(smoke::kReader);
  ASSERT_NE(info, nullptr);
  checkUntil(info, [](long r) { return r == SC_E_NO_SMARTCARD; }, 15000);

  // How many commands the connection itself sends to this card.
  const std::string countLog = h.dir + "/connect_apdus.log";
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"apdulog=" + countLog}, "vicc_count.log"));
  ASSERT_EQ(checkUntil(info, [](long r) { return r != SC_E_NO_SMARTCARD; }, 15000), 1);
  const size_t connectCommands = lineCount(countLog);
  vicc.Stop();
  checkUntil(info, [](long r) { return r == SC_E_NO_SMARTCARD; }, 15000);

  // The same card again, whose connection ends at the first command after
  // the connection's own.
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"endat=" + std::to_string(connectCommands + 1)}, "vicc_end.log"));
  ASSERT_EQ(checkUntil(info, [](long r) { return r != SC_E_NO_SMARTCARD; }, 15000), 1);
  SCCard* card = dynamic_cast<SCCard*>(info->GetReader()->GetCard());
  ASSERT_NE(card, nullptr);
  const unsigned char mf[] = {0x3F, 0x00};
  unsigned char resp[258];
  unsigned short respLen = sizeof resp;
  const long sent = card->SendCommand(0x00, 0xA4, 0x00, 0x0C, mf, sizeof mf, resp, &respLen);
  EXPECT_NE(sent, 0) << "a command without an answer was reported as done";
  EXPECT_TRUE(smoke::waitUntil([] { return !vicc.Running(); }, 10000)) << "the card did not end its connection";

  // The card is gone for the card manager, never an unrecognised token.
  const long gone = checkUntil(info, [](long r) { return r == SC_E_NO_SMARTCARD || r == SC_E_CARD_REMOVED; }, 15000);
  EXPECT_TRUE(gone == SC_E_NO_SMARTCARD || gone == SC_E_CARD_REMOVED) << std::hex << gone;
  const CK_RV rv = SCardManager::MapToPkcs11Error(gone, false);
  EXPECT_TRUE(rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT) << rv;

  // A card put back is connected again.
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {}, "vicc_back.log"));
  const long back = checkUntil(info, [](long r) { return r >= 0; }, 15000);
  EXPECT_TRUE(back == 1 || back == 2) << std::hex << back;
  EXPECT_NE(info->GetReader()->GetCard(), nullptr);
  m.Release();
}

// Waits (at most 15 s) until pcscd shows a card in the reader.
const char* const kWaitPresent =
    "rs = [(sys.argv[1], SCARD_STATE_UNAWARE)]\n"
    "ok = False\n"
    "for i in range(150):\n"
    "    rv, rs = SCardGetStatusChange(ctx, 100, rs)\n"
    "    if rs and rs[0][1] & SCARD_STATE_PRESENT and not rs[0][1] & SCARD_STATE_MUTE:\n"
    "        ok = True\n"
    "        break\n"
    "    rs = [(sys.argv[1], rs[0][1] if rs else SCARD_STATE_UNAWARE)]\n"
    "print('OK' if ok else 'ERR', flush=True)\n";

// Waits (at most 15 s) until pcscd shows the reader without a card.
const char* const kWaitAbsent =
    "rs = [(sys.argv[1], SCARD_STATE_UNAWARE)]\n"
    "ok = False\n"
    "for i in range(150):\n"
    "    rv, rs = SCardGetStatusChange(ctx, 100, rs)\n"
    "    if rs and rs[0][1] & SCARD_STATE_EMPTY:\n"
    "        ok = True\n"
    "        break\n"
    "    rs = [(sys.argv[1], rs[0][1] if rs else SCARD_STATE_UNAWARE)]\n"
    "print('OK' if ok else 'ERR', flush=True)\n";

const char* const kResetCard =
    "rv, card, proto = SCardConnect(ctx, sys.argv[1], SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)\n"
    "print('ERR' if rv else 'OK', flush=True)\n"
    "if not rv: SCardDisconnect(card, SCARD_RESET_CARD)\n";

std::string serialOf(const CK_TOKEN_INFO& ti) { return std::string(reinterpret_cast<const char*>(ti.serialNumber), 16); }

// The card states in turn, each seen by the card manager's check and by the
// token of the reader's first slot.
TEST_F(CardManagerPcscd, CardStatesAsTheTokenSeesThem)
{
  SCardManager& m = SCardManager::GetInstance();
  m.SetAllPkcs15ConfigFlags(0x10000000u | SCardManager::CF_CONNECT_UNKNOWN_CARDS);
  m.SetSmConfigFlags(0x200, 0xF00);
  vicc.Stop();
  ASSERT_EQ(m.Initialize(), 0);
  ASSERT_EQ(m.RefreshReaderList(), 0);
  SCReaderInfo* info = m.FindReaderInfoByName(smoke::kReader);
  ASSERT_NE(info, nullptr);
  checkUntil(info, [](long r) { return r == SC_E_NO_SMARTCARD; }, 15000);
  const std::string first = h.dir + "/first.img", second = h.dir + "/second.img";
  ASSERT_TRUE(cardimages::writeImage(first, cardimages::makerCard()));
  std::string other = cardimages::makerCard();
  other.replace(other.find("0102030405060708"), 16, "1112131415161718");
  ASSERT_TRUE(cardimages::writeImage(second, other.c_str()));
  CPkcs15Token token;
  token.Setup(smoke::kReader, 0);

  struct Step {
    const char* what;
    std::function<bool()> act;  // false: the step could not be done
    std::vector<long> check;    // what the next check may answer
    CK_RV tokenInfo;
    const char* serial;         // the token's, when present
    bool replaced;
  };
  auto startCard = [](const std::string& image, const std::string& log) {
    return h.StartVicc(vicc, smoke::kViccPort, {"image=" + image}, log) && runPyscard("present", kWaitPresent);
  };
  const Step steps[] = {
      {"inserted", [&] { return startCard(first, "vicc_first.log"); }, {1}, CKR_OK, "0102030405060708", true},
      {"unchanged", [] { return true; }, {0}, CKR_OK, "0102030405060708", false},
      {"reset by another application", [] { return runPyscard("reset", kResetCard); }, {2}, CKR_OK,
       "0102030405060708", true},
      {"swapped for another card",
       [&] {
         vicc.Stop();
         return runPyscard("absent", kWaitAbsent) && startCard(second, "vicc_second.log");
       },
       {2}, CKR_OK, "1112131415161718", true},
      {"removed",
       [] {
         vicc.Stop();
         return true;
       },
       {SC_E_NO_SMARTCARD, SC_E_CARD_REMOVED}, CKR_TOKEN_NOT_PRESENT, nullptr, false},
  };
  // Once as the card manager's check sees each state, once as the token
  // does (its own refresh makes the check then).
  for (const bool viaToken : {false, true}) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(viaToken ? "token: " : "check: ") + step.what);
      token.ClearReplacedMark();
      ASSERT_TRUE(step.act());
      if (!viaToken) {
        long r = m.CheckCardStateAndReconnectIfNeeded(info);
        // A removal reaches pcscd a moment later.
        for (int i = 0; i < 50 && step.check.front() < 0 && r >= 0; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          r = m.CheckCardStateAndReconnectIfNeeded(info);
        }
        EXPECT_NE(std::find(step.check.begin(), step.check.end(), r), step.check.end()) << std::hex << r;
        if (r < 0) {
          const CK_RV rv = SCardManager::MapToPkcs11Error(r, false);
          EXPECT_TRUE(rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT) << rv;
        }
        continue;
      }
      CK_TOKEN_INFO ti;
      std::memset(&ti, 0, sizeof ti);
      CK_RV rv = token.GetTokenInfo(&ti);
      for (int i = 0; i < 50 && step.tokenInfo != CKR_OK && rv == CKR_OK; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rv = token.GetTokenInfo(&ti);
      }
      EXPECT_EQ(rv, step.tokenInfo);
      EXPECT_NE(rv, static_cast<CK_RV>(CKR_TOKEN_NOT_RECOGNIZED));
      if (step.serial) {
        EXPECT_EQ(serialOf(ti), step.serial);
      }
      EXPECT_EQ(token.WasTokenReplaced(), step.replaced);
    }
  }
  m.Release();
}

// The reader leaves pcscd's configuration: its record and its slots stay,
// the token is absent (never unrecognised), and the reader with its card is
// back after pcscd starts again with it.
TEST_F(CardManagerPcscd, ReaderRemovedAndBack)
{
  SCardManager& m = SCardManager::GetInstance();
  m.SetAllPkcs15ConfigFlags(0x10000000u | SCardManager::CF_CONNECT_UNKNOWN_CARDS);
  m.SetSmConfigFlags(0x200, 0xF00);
  vicc.Stop();
  ASSERT_EQ(m.Initialize(), 0);
  const std::string image = h.dir + "/reader.img";
  ASSERT_TRUE(cardimages::writeImage(image, cardimages::makerCard()));
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"image=" + image}, "vicc_reader.log"));
  ASSERT_TRUE(runPyscard("present_reader", kWaitPresent));
  SCardSlotManager slots(false);
  const CK_BBOOL removal = CK_FALSE;
  const CK_ULONG minSlots = 3, maxSlots = 0;
  ASSERT_EQ(slots.SetOption(CPkcs11SlotManager::OptionFullHotplug, &removal, 1), CKR_OK);
  ASSERT_EQ(slots.SetOption(CPkcs11SlotManager::OptionSlotsPerReader, &maxSlots, 8), CKR_OK);
  ASSERT_EQ(slots.SetOption(CPkcs11SlotManager::OptionVirtualSlots, &minSlots, 8), CKR_OK);
  ASSERT_EQ(slots.InitSlots(nullptr), CKR_OK);
  const int before = slots.GetSlotCountForReader(smoke::kReader);
  EXPECT_EQ(before, 3);
  CPkcs15Token token;
  token.Setup(smoke::kReader, 0);
  CK_TOKEN_INFO ti;
  ASSERT_EQ(token.GetTokenInfo(&ti), CKR_OK);

  // pcscd again, with a configuration that lacks the virtual reader.
  vicc.Stop();
  h.pcscd.Stop();
  const std::string conf = h.dir + "/conf/vpcd", aside = h.dir + "/vpcd.aside";
  ASSERT_EQ(std::rename(conf.c_str(), aside.c_str()), 0);
  ASSERT_TRUE(h.StartPcscd());
  ASSERT_TRUE(smoke::waitUntil([] { return smoke::serviceAnswers(smoke::PcscdHarness::SocketPath().c_str()); }, 15000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(slots.RefreshSlots(), CKR_OK);
  EXPECT_EQ(slots.GetSlotCountForReader(smoke::kReader), before);
  EXPECT_NE(m.FindReaderInfoByName(smoke::kReader), nullptr);
  const CK_RV absent = token.GetTokenInfo(&ti);
  EXPECT_TRUE(absent == CKR_TOKEN_NOT_PRESENT || absent == CKR_DEVICE_REMOVED) << absent;
  EXPECT_EQ(token.IsTokenPresent(), CKR_TOKEN_NOT_PRESENT);

  // And back.
  h.pcscd.Stop();
  ASSERT_EQ(std::rename(aside.c_str(), conf.c_str()), 0);
  ASSERT_TRUE(h.StartPcscd());
  ASSERT_TRUE(h.WaitForReader(smoke::kReader));
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"image=" + image}, "vicc_reader2.log"));
  ASSERT_TRUE(runPyscard("present_back", kWaitPresent));
  EXPECT_EQ(slots.RefreshSlots(), CKR_OK);
  EXPECT_EQ(slots.GetSlotCountForReader(smoke::kReader), before);
  CK_RV back = token.GetTokenInfo(&ti);
  for (int i = 0; i < 40 && back != CKR_OK; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    back = token.GetTokenInfo(&ti);
  }
  EXPECT_EQ(back, CKR_OK);
  EXPECT_EQ(serialOf(ti), "0102030405060708");
  slots.FreeSlots();
  vicc.Stop();
  m.Release();
}

// The simulator's own switches, without a reader: requests in, answer lines out.
struct SimRun {
  std::vector<std::string> answers;
  int status = -1;
};

SimRun runCardsim(const std::string& switches, const std::vector<std::string>& requests)
{
  std::string cmd = "printf '";
  for (const std::string& r : requests)
    cmd += r + "\\n";
  cmd += "' | " CARDSIM_PATH " iso7816 " + switches + " 2>/dev/null";
  SimRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return run;
  char line[1024];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
      l.pop_back();
    run.answers.push_back(l);
  }
  const int st = pclose(p);
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return run;
}

TEST(CardsimSwitches, ResetAndEndOfConnection)
{
  // Select the application, then its transparent file, then read 4 bytes
  // (byte i of the file is i * 7 + 3).
  const std::vector<std::string> reqs = {"APDU 00A4000C025015", "APDU 00A4020C025032", "APDU 00B0000004"};
  struct Row {
    const char* switches;
    int status;
    size_t answers;
    const char* lastAnswer;  // nullptr: anything but success
  } rows[] = {
      {"", 0, 3, "030A11189000"},
      {"resetat=3", 0, 3, nullptr},     // the reset drops the selected file
      {"resetat=1", 0, 3, "030A11189000"},  // a reset before the first command changes nothing
      {"endat=2", 0, 1, "9000"},        // no answer to the second command, and the end
      {"endat=1", 0, 0, ""},
      {"endat=4", 0, 3, "030A11189000"},  // never reached
      {"endat=0", 2, 0, ""},
      {"endat=x", 2, 0, ""},
      {"resetat=", 2, 0, ""},
      {"resetat=-1", 2, 0, ""},
      {"t0 bogus", 2, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.switches);
    const SimRun run = runCardsim(row.switches, reqs);
    EXPECT_EQ(run.status, row.status);
    ASSERT_EQ(run.answers.size(), row.answers);
    if (row.answers == 0)
      continue;
    if (row.lastAnswer != nullptr)
      EXPECT_EQ(run.answers.back(), row.lastAnswer);
    else
      EXPECT_NE(run.answers.back().substr(run.answers.back().size() - 4), "9000") << run.answers.back();
  }
  // A switch keeps working after the card's option, and the command log
  // leaves out the command that got no answer.
  const std::string log = "/tmp/cardsim_switch_" + std::to_string(getpid()) + ".log";
  std::remove(log.c_str());
  const SimRun t0 = runCardsim("t0 apdulog=" + log + " endat=3", reqs);
  EXPECT_EQ(t0.status, 0);
  EXPECT_EQ(t0.answers.size(), 2u);
  EXPECT_EQ(lineCount(log), 2u);
  std::remove(log.c_str());
}

}  // namespace
