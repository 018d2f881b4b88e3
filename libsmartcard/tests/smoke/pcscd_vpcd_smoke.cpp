// The PC/SC back end against a real pcscd with the virtual reader driver:
// pcscd runs in the foreground on a copy of the virtual reader's reader.conf
// entry, a VirtualICC (cardsim_vicc.py) connects to it on 127.0.0.1 and relays
// ATR, resets and APDUs to cardsim; pcsc_scan and pyscard are the other PC/SC
// applications. Every process is started here, stopped by its pid, and every
// wait is bounded. pcscd and its companions are needs of their Debian
// packages: missing, they skip the tests on a developer's machine and fail them
// under CI.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cardsim_card.h"
#include "sc_atr.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;
using smoke::ourReaders;
using smoke::Proc;
using smoke::waitUntil;

// The second reader holds a card that speaks T=0 only.
const char* const kReaderT0 = "Virtual PCD 00 01";
const int kViccPortT0 = kViccPort + 1;  // the driver's second reader

// Where the socket is the system's (no mount namespace of our own), a
// process still takes a port pair of its own for the virtual reader, held by
// its lock file: neither the driver's usual pair nor the pair of another
// process (or of this process's own place), and its pcscd's reader.conf
// entry names it.
TEST(PcscdPlaceShared, TakesAPortPairOfItsOwn)
{
  const char* before = std::getenv("SUITE_PCSCD_SHARED");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("SUITE_PCSCD_SHARED", "1", 1);
  const smoke::PcscdPlace a, b;
  if (before != nullptr)
    ::setenv("SUITE_PCSCD_SHARED", saved.c_str(), 1);
  else
    ::unsetenv("SUITE_PCSCD_SHARED");
  for (const smoke::PcscdPlace* p : {&a, &b}) {
    EXPECT_FALSE(p->isPrivate);
    EXPECT_EQ("/run/pcscd/pcscd.comm", p->socket);
    EXPECT_NE(35963, p->port) << "the driver's usual port, which every tree would share";
    EXPECT_NE(kViccPort, p->port);
    const std::string conf = smoke::readerConf(p->port);
    EXPECT_NE(std::string::npos, conf.find("CHANNELID    " + std::to_string(p->port) + "\n")) << conf;
    EXPECT_NE(std::string::npos, conf.find("DEVICENAME   /dev/null:" + std::to_string(p->port) + "\n")) << conf;
  }
  EXPECT_NE(a.port, b.port);
}

class PcscdSmoke : public smoke::PcscdSuite<PcscdSmoke> {
protected:
  static Proc viccT0;

  static void SetUpTestSuite()
  {
    SetupOrLack("pcscd_smoke", {"/usr/bin/pcsc_scan", "/usr/bin/scriptor"},
                "another pcscd holds /run/pcscd/pcscd.comm; the smoke test needs its own");
    // The other PC/SC application of the tests.
    if (Ready() && std::system("/usr/bin/python3 -c 'import smartcard.scard' 2>/dev/null") != 0)
      Lacks("no Python module smartcard for /usr/bin/python3", "python3-pyscard");
  }

  static void TearDownTestSuite()
  {
    vicc.Stop();
    viccT0.Stop();
    h.Finish();
  }

  void SetUp() override
  {
    PcscdSuite::SetUp();
    if (Ended())
      return;
    if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) != "PcscdStopped")
      NeedPcscdRunning();
  }

  static bool InsertCard()
  {
    if (vicc.Running())
      return true;
    return h.StartVicc(vicc, kViccPort, {}, "vicc.log");
  }
  static void RemoveCard() { vicc.Stop(); }
  static bool InsertT0Card()
  {
    if (viccT0.Running())
      return true;
    return h.StartVicc(viccT0, kViccPortT0, {"t0"}, "vicc_t0.log");
  }

  // Runs pyscard_client.py and returns its output; empty when it did not end
  // within `ms`.
  static std::string Client(const std::string& mode, int ms, Proc* keep = nullptr)
  {
    Proc local;
    Proc& p = keep != nullptr ? *keep : local;
    const std::string out = h.dir + "/client_" + mode + ".log";
    if (!p.Start({"/usr/bin/python3", SMOKE_DIR "/pyscard_client.py", mode, kReader}, h.pyEnv, out))
      return "";
    if (keep != nullptr)
      return "";
    if (!p.Wait(ms))
      return "";
    return p.Output();
  }

  static std::unique_ptr<SCReaderPcsc> Reader()
  {
    std::unique_ptr<SCReaderPcsc> r(new SCReaderPcsc(kReader));
    EXPECT_EQ(r->Init(0), SC_OK);
    return r;
  }
};

Proc PcscdSmoke::viccT0;

cardsim::Bytes hex(const std::string& s)
{
  std::string clean;
  for (char c : s)
    if (c != ' ')
      clean += c;
  cardsim::Bytes b;
  EXPECT_TRUE(cardsim::fromHex(clean, &b)) << s;
  return b;
}

std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// The ports among `ports` that a TCP socket listens on, from a /proc/.../net
// table (tcp or tcp6) of some process's network namespace.
std::vector<int> listening(const std::string& table, const std::vector<int>& ports)
{
  std::vector<int> found;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (!(fields >> slot >> local >> remote >> state) || state != "0A")  // 0A: LISTEN
      continue;
    const int port = static_cast<int>(std::strtol(local.substr(local.rfind(':') + 1).c_str(), nullptr, 16));
    for (int p : ports)
      if (p == port)
        found.push_back(p);
  }
  return found;
}

// ---- the cases, in order -----------------------------------------------------------------------

// The virtual reader driver listens on every address of its ports: a
// private pcscd keeps them in a network namespace of its own (only loopback
// up there), so no socket of this process's namespace listens on them, and
// the cards still reach them there. Where pcscd must share the system's
// socket there is no namespace of its own, and nothing to check.
TEST_F(PcscdSmoke, ReaderPortsListenOnlyInPcscdsOwnNetwork)
{
  if (!smoke::pcscdPlace().isPrivate) {
    std::printf("pcscd shares the system's socket and network here: nothing to check\n");
    return;
  }
  const std::vector<int> ports = {kViccPort, kViccPortT0};
  const std::string inside = "/proc/" + std::to_string(h.pcscd.pid) + "/net/";
  EXPECT_EQ(std::vector<int>{}, listening("/proc/self/net/tcp", ports));
  EXPECT_EQ(std::vector<int>{}, listening("/proc/self/net/tcp6", ports));
  std::vector<int> there = listening(inside + "tcp", ports);
  for (int p : listening(inside + "tcp6", ports))
    there.push_back(p);
  EXPECT_FALSE(there.empty()) << "pcscd's own namespace has no listener on the reader ports";
}

TEST_F(PcscdSmoke, ReadersAsPcscScanListsThem)
{
  Proc scan;
  ASSERT_TRUE(scan.Start({"/usr/bin/pcsc_scan", "-r"}, {}, h.dir + "/pcsc_scan.log"));
  ASSERT_TRUE(scan.Wait(10000)) << "pcsc_scan -r did not end";
  std::vector<std::string> listed;
  std::istringstream in(scan.Output());
  for (std::string line; std::getline(in, line);) {
    // "<index>: <reader name>"
    std::size_t colon = line.find(": ");
    if (colon != std::string::npos && colon > 0 && line.find_first_not_of("0123456789") == colon)
      listed.push_back(line.substr(colon + 2));
  }
  EXPECT_EQ(ourReaders(), listed) << scan.Output();
  EXPECT_FALSE(listed.empty());
}

TEST_F(PcscdSmoke, WaitForCardInsert)
{
  RemoveCard();
  auto reader = Reader();  // no card: initialised by the direct probe
  EXPECT_EQ(reader->WaitForCardInsert(0), SC_E_TIMEOUT);
  EXPECT_EQ(reader->WaitForCardInsert(300), SC_E_TIMEOUT);
  ASSERT_TRUE(InsertCard());
  EXPECT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
  EXPECT_TRUE(reader->IsCardPresent());
}

TEST_F(PcscdSmoke, SharedConnectAndTheAtrPyscardReads)
{
  ASSERT_TRUE(InsertCard());
  auto reader = Reader();
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  EXPECT_EQ(reader->GetFlags() & (SC_RF_SHARED | SC_RF_EXCLUSIVE), SC_RF_SHARED);
  EXPECT_EQ(reader->GetFlags() & SC_RF_PROTO_MASK, SC_RF_PROTO_T1);  // the ATR offers T=1 only
  unsigned char atr[40];
  unsigned int n = sizeof atr;
  ASSERT_EQ(reader->GetCardResetData(atr, &n), SC_OK);
  const cardsim::Bytes ours(atr, atr + n);
  EXPECT_EQ(ours, cardsim::Card().Atr());
  // Another application reads the same ATR while we hold the card shared.
  const std::string py = Client("atr", 15000);
  EXPECT_EQ(firstLine(py), cardsim::toHex(ours)) << py;
  unsigned long protocols = 0;
  EXPECT_TRUE(SCAnalyzeAtr(atr, n, nullptr, nullptr, &protocols, nullptr, nullptr));
  EXPECT_EQ(protocols, SC_ATR_PROTO_T1);
  EXPECT_EQ(reader->Disconnect(0), SC_OK);
}

TEST_F(PcscdSmoke, ApduCasesShortAndExtended)
{
  ASSERT_TRUE(InsertCard());
  auto reader = Reader();
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  ASSERT_EQ(reader->Reconnect(SC_RF_RESET_CARD), SC_OK);  // a known card state
  std::string data300;
  for (int i = 0; i < 300; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", (i * 13 + 1) & 0xFF);
    data300 += b;
  }
  struct Case {
    const char* what;
    std::string apdu;
    std::uint16_t sw;
    std::size_t dataLength;  // of the response, status excluded
  } cases[] = {
    {"case 1: select MF", "00A4000C", 0x9000, 0},
    {"case 4: select the application, FCP back", "00A404040CA000000063504B43532D313500", 0x9000, 26},
    {"case 3: select the EF", "00A4020C025032", 0x9000, 0},
    {"case 2: read 16 bytes", "00B0000010", 0x9000, 16},
    {"case 3: update without the PIN", "00D600000401020304", 0x6982, 0},
    {"case 3: wrong PIN", "002000810831323335FFFFFFFF", 0x63C2, 0},
    {"case 3: right PIN", "002000810831323334FFFFFFFF", 0x9000, 0},
    {"case 3E: update 300 bytes at 100", "00D60064" "00012C" + data300, 0x9000, 0},
    {"case 2E: read them back", "00B00064" "00012C", 0x9000, 300},
    {"case 2E: the whole file, Le maximal", "00B00000" "000000", 0x9000, cardsim::kBinarySize},
    {"case 4E: select the application", "00A40404" "00000C" "A000000063504B43532D3135" "0000", 0x9000, 26},
    {"case 2: data longer than Le: 61xx", "00CA9F7F10", 0x611A, 16},
    {"GET RESPONSE for the rest", "00C000001A", 0x9000, 26},
    {"READ RECORD with a wrong Le: 6Cxx", "00B2020C05", 0x6C14, 0},
    {"READ RECORD again with it", "00B2020C14", 0x9000, 20},
    {"GET CHALLENGE", "0084000008", 0x9000, 8},
    {"unknown instruction", "00FF0000", 0x6D00, 0},
  };
  // The same commands on a card of our own: what arrives must be what it
  // answers, byte for byte (the challenge comes from the same generator).
  cardsim::Card oracle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const cardsim::Bytes cmd = hex(c.apdu);
    const cardsim::Bytes expected = oracle.Process(cmd);
    std::vector<unsigned char> resp(70000);
    unsigned int n = static_cast<unsigned int>(resp.size());
    ASSERT_EQ(reader->TransmitAPDU(cmd.data(), static_cast<unsigned int>(cmd.size()), resp.data(), &n), SC_OK);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(reader->GetLastSw(), c.sw);
    EXPECT_EQ(n - 2, c.dataLength);
    EXPECT_EQ(cardsim::Bytes(resp.begin(), resp.begin() + n), expected);
  }
  // The 300 bytes written are in the file (read through its short identifier).
  cardsim::Bytes written = hex(data300);
  written.push_back(0x90);
  written.push_back(0x00);
  EXPECT_EQ(oracle.Process(hex("00B08264" "00012C")), written);
  EXPECT_EQ(reader->Disconnect(SC_RF_RESET_CARD), SC_OK);
}

TEST_F(PcscdSmoke, ScriptorSharesTheCardWithUs)
{
  ASSERT_TRUE(InsertCard());
  auto reader = Reader();
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  {
    std::ofstream cmds(h.dir + "/scriptor.txt");
    cmds << "00 A4 04 0C 0C A0 00 00 00 63 50 4B 43 53 2D 31 35\n00 CA 9F 7F 2A\n";
  }
  Proc scriptor;
  ASSERT_TRUE(
    scriptor.Start({"/usr/bin/scriptor", "-r", kReader, h.dir + "/scriptor.txt"}, {}, h.dir + "/scriptor.log"));
  ASSERT_TRUE(scriptor.Wait(15000)) << "scriptor did not end";
  // Its GET DATA answer: the 42 bytes and 90 00, as scriptor prints them.
  std::string expected;
  for (unsigned char b : cardsim::cplc()) {
    char h[4];
    std::snprintf(h, sizeof h, "%02X ", b);
    expected += h;
  }
  std::string out = scriptor.Output();
  std::string flat;
  for (char c : out)
    if (c != '\n')
      flat += c;
  EXPECT_NE(flat.find(expected + "90 00"), std::string::npos) << out;
  // And our connection still works.
  const cardsim::Bytes select = hex("00A4000C");
  unsigned char resp[8];
  unsigned int n = sizeof resp;
  EXPECT_EQ(reader->TransmitAPDU(select.data(), static_cast<unsigned int>(select.size()), resp, &n), SC_OK);
  EXPECT_EQ(reader->GetLastSw(), 0x9000);
  EXPECT_EQ(reader->Disconnect(0), SC_OK);
}

TEST_F(PcscdSmoke, ExclusiveConnect)
{
  ASSERT_TRUE(InsertCard());
  auto holder = Reader();
  ASSERT_EQ(holder->WaitForCardInsert(20000), SC_OK);
  ASSERT_EQ(holder->Connect(SC_RF_EXCLUSIVE | SC_RF_NO_CARD_OBJECT), SC_OK);
  EXPECT_EQ(holder->GetFlags() & (SC_RF_SHARED | SC_RF_EXCLUSIVE), SC_RF_EXCLUSIVE);
  EXPECT_EQ(holder->GetState(false) & SC_RS_EXCLUSIVE, SC_RS_EXCLUSIVE);
  auto other = Reader();
  EXPECT_EQ(other->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_E_CARD_IS_USED);
  const std::string refused = Client("shared", 15000);
  EXPECT_EQ(refused.compare(0, 3, "ERR"), 0) << refused;
  // A lock in exclusive mode never reaches the service.
  EXPECT_EQ(holder->Lock(), SC_OK);
  EXPECT_FALSE(holder->IsLocked());
  EXPECT_EQ(holder->Disconnect(SC_RF_LEAVE_CARD), SC_OK);
  EXPECT_EQ(firstLine(Client("shared", 15000)), "OK");
}

TEST_F(PcscdSmoke, NestedLockHoldsAnotherApplication)
{
  ASSERT_TRUE(InsertCard());
  auto reader = Reader();
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  ASSERT_EQ(reader->Lock(), SC_OK);
  ASSERT_EQ(reader->Lock(), SC_OK);
  EXPECT_EQ(reader->GetLockCount(), 2u);
  Proc client;
  Client("transaction", 0, &client);
  auto says = [&client](const char* word) { return client.Output().find(word) != std::string::npos; };
  ASSERT_TRUE(waitUntil([&] { return says("WAITING"); }, 15000)) << client.Output();
  // The other application must still be waiting: it gets the transaction only
  // when the outer level is released. (A wait that happens to be short could
  // only hide a fault, never invent one.)
  usleep(700 * 1000);
  EXPECT_FALSE(says("LOCKED"));
  ASSERT_EQ(reader->Unlock(false), SC_OK);
  EXPECT_TRUE(reader->IsLocked());
  usleep(700 * 1000);
  EXPECT_FALSE(says("LOCKED"));
  ASSERT_EQ(reader->Unlock(false), SC_OK);
  EXPECT_FALSE(reader->IsLocked());
  EXPECT_TRUE(waitUntil([&] { return says("DONE"); }, 15000)) << client.Output();
  EXPECT_NE(client.Output().find("DONE 9000"), std::string::npos) << client.Output();
  client.Wait(5000);
  EXPECT_EQ(reader->Disconnect(0), SC_OK);
}

TEST_F(PcscdSmoke, T0CardAnswersThroughGetResponse)
{
  ASSERT_TRUE(InsertT0Card());
  std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReaderT0));
  ASSERT_EQ(reader->Init(0), SC_OK);
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << viccT0.Output();
  ASSERT_EQ(reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  EXPECT_EQ(reader->GetFlags() & SC_RF_PROTO_MASK, SC_RF_PROTO_T0);
  // Under T=0 a case-4 command goes without Le; the card says how much it
  // holds (61xx) and GET RESPONSE fetches it, here by hand.
  const cardsim::Bytes select = hex("00A404040CA000000063504B43532D3135");
  unsigned char resp[300];
  unsigned int n = sizeof resp;
  ASSERT_EQ(reader->TransmitAPDU(select.data(), static_cast<unsigned int>(select.size()), resp, &n), SC_OK);
  EXPECT_EQ(reader->GetLastSw(), 0x611A);
  const cardsim::Bytes get = hex("00C000001A");
  n = sizeof resp;
  ASSERT_EQ(reader->TransmitAPDU(get.data(), static_cast<unsigned int>(get.size()), resp, &n), SC_OK);
  EXPECT_EQ(reader->GetLastSw(), 0x9000);
  const cardsim::Bytes fcp(resp, resp + n - 2);
  ASSERT_EQ(fcp.size(), 26u);
  EXPECT_EQ(fcp[0], 0x62);
  // The reader's own command path does the same by itself.
  unsigned char data[256];
  unsigned short length = sizeof data;
  ASSERT_EQ(reader->SendCommand(0x00, 0xA4, 0x04, 0x04, cardsim::dfName().data(),
                                static_cast<unsigned short>(cardsim::dfName().size()), data, &length),
            SC_OK);
  EXPECT_EQ(reader->GetLastSw(), 0x9000);
  EXPECT_EQ(cardsim::Bytes(data, data + length), fcp);
  EXPECT_EQ(reader->Disconnect(0), SC_OK);
  viccT0.Stop();
}

TEST_F(PcscdSmoke, CardRemoval)
{
  ASSERT_TRUE(InsertCard());
  auto reader = Reader();
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  RemoveCard();
  EXPECT_EQ(reader->WaitForCardRemove(20000), SC_OK);
  EXPECT_FALSE(reader->IsCardPresent());
  EXPECT_EQ(reader->CheckCardState(), SC_E_CARD_REMOVED);
  const unsigned char select[] = {0x00, 0xA4, 0x00, 0x0C};
  unsigned char resp[8];
  unsigned int n = sizeof resp;
  EXPECT_LT(reader->TransmitAPDU(select, sizeof select, resp, &n), 0);
  EXPECT_EQ(reader->GetLastSw(), 0);
  reader->Disconnect(0);
  // And back: a new card is found and answers.
  ASSERT_TRUE(InsertCard());
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  n = sizeof resp;
  EXPECT_EQ(reader->TransmitAPDU(select, sizeof select, resp, &n), SC_OK);
  EXPECT_EQ(reader->GetLastSw(), 0x9000);
  reader->Disconnect(0);
}

TEST_F(PcscdSmoke, PcscdStopped)
{
  auto reader = Reader();
  ASSERT_TRUE(reader->IsInited());
  RemoveCard();
  viccT0.Stop();
  h.pcscd.Stop();
  // The reader's context died with the service.
  EXPECT_LT(reader->GetState(false), 0);
  SCReaderPcsc fresh(kReader);
  EXPECT_EQ(fresh.Init(0), SC_E_READER_SUBSYSTEM_NOT_RUNNING);
  EXPECT_FALSE(fresh.IsInited());
  EXPECT_EQ(fresh.GetContextHandle(), 0);
  char buf[512];
  unsigned int size = sizeof buf;
  EXPECT_EQ(SCReaderPcsc::GetReaderList(buf, &size, 0), SC_E_READER_SUBSYSTEM_NOT_RUNNING);
  EXPECT_TRUE(ourReaders().empty());  // the registry lists nothing, successfully
  // Releasing a context of a stopped service reports it, and forgets it.
  const long released = reader->Release();
  EXPECT_TRUE(released == SC_OK || released == SC_E_READER_SUBSYSTEM_NOT_RUNNING) << std::hex << released;
  EXPECT_EQ(reader->GetContextHandle(), 0);
  EXPECT_EQ(reader->Init(0), SC_E_READER_SUBSYSTEM_NOT_RUNNING);
}

}  // namespace
