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
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "scardmgr.h"
#include "smoke_harness.h"

namespace {

class CardManagerPcscd : public smoke::PcscdSuite<CardManagerPcscd> {
protected:
  static void SetUpTestSuite()
  {
    skipReason = h.Setup("cardmgr_pcscd", {}, "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own",
                         smoke::kReader);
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
