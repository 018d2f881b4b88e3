// The simulated reader back end against our test libnolbex.so (prefix Sim,
// only the names with "A" for the four that allow it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "ZirizException.h"
#include "cardsim_card.h"
#include "fakepcsc.h"
#include "logapi.h"
#include "sc_pcsc.h"
#include "sc_sim.h"

namespace {

std::vector<std::string> callsOf(FakePcsc& fake, const std::string& prefix)
{
  std::vector<std::string> out;
  std::istringstream in(fake.calls());
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0)
      out.push_back(line);
  return out;
}

class NolbexTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    SCReaderNolbex::UnloadNolbexFunctions();
    fake.reset(new FakePcsc(NOLBEX_PATH));
    ASSERT_EQ(SCReaderNolbex::LoadNolbexFunctions(NOLBEX_PATH, "Sim"), SC_OK)
      << SCReaderNolbex::GetLoadErrorDescription();
  }
  void TearDown() override
  {
    SCReader::SetDriverSubsystemList(nullptr);
    SCReaderNolbex::UnloadNolbexFunctions();
  }
  std::unique_ptr<SCReaderNolbex> connected(unsigned long flags)
  {
    std::unique_ptr<SCReaderNolbex> r(new SCReaderNolbex("Fake Reader 0"));
    EXPECT_EQ(r->Init(0), SC_OK);
    r->GetParams().flags |= static_cast<std::uint32_t>((flags & SC_RF_PROTO_MASK) >> 12);
    fake->clearCalls();
    EXPECT_EQ(r->Connect(flags | SC_RF_NO_CARD_OBJECT), SC_OK);
    return r;
  }
  std::unique_ptr<FakePcsc> fake;
};

TEST(NolbexLoad, PrefixAndSymbols)
{
  // The default library name is looked up on the loader's path only. Checked
  // first: once the test library has been loaded by its path it stays mapped
  // (C++ libraries with unique symbols are never unloaded) and its name
  // would then match it.
  SCReaderNolbex::UnloadNolbexFunctions();
  if (dlopen("libnolbex.so", RTLD_LAZY | RTLD_NOLOAD) == nullptr) {
    EXPECT_EQ(SCReaderNolbex::LoadNolbexFunctions(nullptr, "Sim"), SC_E_NO_READER_SUBSYSTEM);
    EXPECT_NE(std::string(SCReaderNolbex::GetLoadErrorDescription()).find("libnolbex.so"), std::string::npos);
  }
  const std::string prefix60(60, 'P');
  const std::string prefix61(61, 'P');
  struct Case {
    const char* what;
    const char* prefix;
    long result;
    std::string textStart;
  } cases[] = {
    {"prefix Sim, A names only", "Sim", SC_OK, ""},
    {"no prefix: no such symbols", nullptr, SC_E_NO_READER_SUBSYSTEM, ""},
    // 60 characters are accepted: the library opens and the lookup of the
    // prefixed names is what fails.
    {"prefix of 60 characters", prefix60.c_str(), SC_E_NO_READER_SUBSYSTEM, ""},
    {"prefix of 61 characters", prefix61.c_str(), SC_E_NO_READER_SUBSYSTEM, "Function prefix too long: " + prefix61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCReaderNolbex::UnloadNolbexFunctions();
    EXPECT_EQ(SCReaderNolbex::LoadNolbexFunctions(NOLBEX_PATH, c.prefix), c.result);
    const std::string text = SCReaderNolbex::GetLoadErrorDescription();
    EXPECT_EQ(text.compare(0, c.textStart.size(), c.textStart), 0) << text;
    if (c.result != SC_OK && c.prefix == nullptr) {
      EXPECT_NE(text.find("SCardEstablishContext"), std::string::npos) << text;
    }
    if (c.prefix == prefix60.c_str()) {
      EXPECT_NE(text.find(prefix60 + "SCardEstablishContext"), std::string::npos) << text;
      EXPECT_STREQ(SCReaderNolbex::GetFunctionPrefix(), prefix60.c_str());
    }
  }
  SCReaderNolbex::UnloadNolbexFunctions();
}

TEST(NolbexErrors, TablesAndTranslation)
{
  EXPECT_STREQ(SCReaderNolbex::GetSymbolicErrorCode(-1), "ERR_NO_NOLBEX_LIBRARY");
  EXPECT_STREQ(SCReaderNolbex::GetErrorDescription(-1), "Błąd ładowania biblioteki Nolbex");
  EXPECT_STREQ(SCReaderNolbex::GetErrorDescription(0x8010001FL), "Feature not supporte");
  // The system rows of the PC/SC table are not here; keys are 64-bit.
  EXPECT_STREQ(SCReaderNolbex::GetSymbolicErrorCode(0x458), "00000458");
  EXPECT_STREQ(SCReaderNolbex::GetSymbolicErrorCode(0xFFFFFFFFL), "ffffffff");
  struct Case {
    long code;
    long result;
  } cases[] = {
    {0x8010000FL, SC_E_COMM_FAILED},  // protocol mismatch never starts negotiation
    {50, SC_E_COMM_FAILED},
    {6, SC_E_COMM_FAILED},
    {1112, SC_E_COMM_FAILED},
    {1785, SC_E_COMM_FAILED},
    {0x80100069L, SC_E_CARD_REMOVED},
    {0x8010000BL, SC_E_CARD_IS_USED},
    {0x80100003L, SC_E_READER_SUBSYSTEM_RESTARTED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SCReaderNolbex::TranslateNolbexError(c.code), c.result) << std::hex << c.code;
}

TEST_F(NolbexTest, ReachedThroughTheRegistry)
{
  ASSERT_TRUE(SCReader::SetDriverSubsystemList("VORTA-SECK"));
  SCReader* reader = nullptr;
  ASSERT_EQ(SCReader::CreateReaderContext("Fake Reader 0", &reader, 0), SC_OK);
  std::unique_ptr<SCReader> owned(reader);
  ASSERT_NE(dynamic_cast<SCReaderNolbex*>(reader), nullptr);
  EXPECT_EQ(reader->Init(0), SC_OK);
  // No probe: nothing connects at initialisation, no vendor name.
  EXPECT_TRUE(callsOf(*fake, "SCardConnect").empty());
  EXPECT_EQ(reader->GetVendorName(), nullptr);
}

TEST_F(NolbexTest, BothBackEndsListTogether)
{
  SCReaderPcsc::UnloadPcscFunctions();
  FakePcsc pcsc(FAKEPCSC_PATH);
  ASSERT_EQ(SCReaderPcsc::LoadPcscFunctions(FAKEPCSC_PATH), SC_OK);
  const char* pcscNames[] = {"PC/SC Reader"};
  pcsc.setReaders(pcscNames, 1);
  const char* simNames[] = {"Sim Reader A", "Sim Reader B"};
  fake->setReaders(simNames, 2);
  ASSERT_TRUE(SCReader::SetDriverSubsystemList(" PC/SC , VORTA-SECK "));
  char* list = nullptr;
  ASSERT_EQ(SCReader::GetReaderList(&list, 0), SC_OK);
  std::vector<std::string> got;
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1)
    got.emplace_back(p);
  SCReader::FreeReaderList(list);
  EXPECT_EQ(got, (std::vector<std::string>{"PC/SC Reader", "Sim Reader A", "Sim Reader B"}));
  SCReader* reader = nullptr;
  ASSERT_EQ(SCReader::CreateReaderContext("Sim Reader B", &reader, 0), SC_OK);
  EXPECT_NE(dynamic_cast<SCReaderNolbex*>(reader), nullptr);
  delete reader;
  ASSERT_EQ(SCReader::CreateReaderContext("PC/SC Reader", &reader, 0), SC_OK);
  EXPECT_NE(dynamic_cast<SCReaderPcsc*>(reader), nullptr);
  delete reader;
  ASSERT_TRUE(SCReader::SetDriverSubsystemList("PC/SC"));  // unloads the simulated library
  EXPECT_FALSE(SCReaderNolbex::IsLibraryLoaded());
  SCReaderPcsc::UnloadPcscFunctions();
}

TEST_F(NolbexTest, TraceLinesCarryThePrefix)
{
  char path[] = "/tmp/sc_sim_logXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(logAddFileLog(path), 0);
  SCReaderNolbex::EnableLogging(true);
  {
    SCReaderNolbex reader("Fake Reader 0");
    EXPECT_EQ(reader.Init(0), SC_OK);
    fake->force("SCardConnect", 0x8010000FL, 1);
    EXPECT_EQ(reader.Connect(SC_RF_NO_CARD_OBJECT), SC_E_COMM_FAILED);
  }
  SCReaderNolbex::EnableLogging(false);
  logDelFileLog();
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    lines.push_back(l.substr(l.find("]: ") + 3));
  std::remove(path);
  const std::vector<std::string> wanted = {
    "VORTA-SECK: SimSCardEstablishContext() [start   ]: _Init (Fake Reader 0): dwScope: SCARD_SCOPE_USER",
    "VORTA-SECK: SimSCardConnect() [error   ]: SCARD_E_PROTO_MISMATCH (Żądany protokół nie jest zgodny z protokołem "
    "aktualnym): _Connect(Fake Reader 0), hCard: 00000000, Active proto: 00000000",
  };
  for (const std::string& w : wanted) {
    bool found = false;
    for (const std::string& l : lines)
      found = found || l == w;
    EXPECT_TRUE(found) << w;
  }
}

TEST_F(NolbexTest, ConnectProtocols)
{
  struct Case {
    unsigned long request;
    const char* asked;
    unsigned long active;
  } cases[] = {
    {0, "protocols=3", SC_RF_PROTO_T1},
    {SC_RF_PROTO_T0, "protocols=1", SC_RF_PROTO_T0},
    {SC_RF_PROTO_T1, "protocols=2", SC_RF_PROTO_T1},
    {SC_RF_PROTO_T0 | SC_RF_PROTO_T1, "protocols=3", SC_RF_PROTO_T1},
    {SC_RF_PROTO_RAW, "protocols=2", SC_RF_PROTO_T1},  // raw and T=15 are asked for as T=1
    {SC_RF_PROTO_T15, "protocols=2", SC_RF_PROTO_T1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    auto reader = connected(c.request);
    auto connects = callsOf(*fake, "SCardConnect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_NE(connects[0].find(c.asked), std::string::npos) << connects[0];
    EXPECT_EQ(reader->GetFlags() & SC_RF_PROTO_MASK, c.active);
  }
}

TEST_F(NolbexTest, ConnectFailuresAreNotRetried)
{
  struct Case {
    long forced;
    long result;
  } cases[] = {
    {0x8010000FL, SC_E_COMM_FAILED},
    {0x80100066L, SC_E_CARD_UNSUPPORTED},
    {0x80100069L, SC_E_CARD_REMOVED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forced);
    fake->reset();
    SCReaderNolbex reader("Fake Reader 0");
    ASSERT_EQ(reader.Init(0), SC_OK);
    reader.GetParams().flags |= SCReader::PF_RECONNECT_ON_PROTO_FAIL | SCReader::PF_FALLBACK_ANY_PROTOCOL;
    fake->force("SCardConnect", c.forced, 1);
    EXPECT_EQ(reader.Connect(SC_RF_NO_CARD_OBJECT), c.result);
    EXPECT_EQ(callsOf(*fake, "SCardConnect").size(), 1u);
    EXPECT_TRUE(callsOf(*fake, "SCardReconnect").empty());
  }
}

TEST_F(NolbexTest, DisconnectDispositions)
{
  struct Case {
    unsigned long flags;
    const char* disposition;
  } cases[] = {
    {0, "disposition=0"},
    {SC_RF_EXCLUSIVE | SC_RF_LEAVE_CARD, "disposition=1"},  // exclusive always resets
    {SC_RF_RESET_CARD, "disposition=1"},
    {SC_RF_UNPOWER_CARD, "disposition=2"},
    {SC_RF_LEAVE_CARD, "disposition=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    auto reader = connected(0);
    fake->clearCalls();
    EXPECT_EQ(reader->Disconnect(c.flags), SC_OK);
    auto dis = callsOf(*fake, "SCardDisconnect");
    ASSERT_EQ(dis.size(), 1u);
    EXPECT_NE(dis[0].find(c.disposition), std::string::npos) << dis[0];
  }
}

TEST_F(NolbexTest, TransmitBuildsItsOwnProtocolRecord)
{
  for (unsigned long proto : {SC_RF_PROTO_T0, SC_RF_PROTO_T1}) {
    auto reader = connected(proto);
    fake->clearCalls();
    const unsigned char select[] = {0x00, 0xA4, 0x04, 0x0C, 0x0C, 0xA0, 0x00, 0x00, 0x00, 0x63, 0x50,
                                    0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};
    unsigned char resp[8];
    unsigned int n = sizeof resp;
    ASSERT_EQ(reader->TransmitAPDU(select, sizeof select, resp, &n), SC_OK);
    EXPECT_EQ(reader->GetLastSw(), 0x9000);
    auto tx = callsOf(*fake, "SCardTransmit");
    ASSERT_EQ(tx.size(), 1u);
    const std::string record = proto == SC_RF_PROTO_T0 ? "protocol=1 pcilen=8" : "protocol=2 pcilen=8";
    EXPECT_NE(tx[0].find(record), std::string::npos) << tx[0];
  }
}

TEST_F(NolbexTest, ResetDataWithTheLogOff)
{
  ASSERT_FALSE(SCReaderNolbex::IsLoggingEnabled());
  auto reader = connected(0);
  unsigned char atr[40];
  unsigned int n = sizeof atr;
  ASSERT_EQ(reader->GetCardResetData(atr, &n), SC_OK);
  EXPECT_EQ(cardsim::Bytes(atr, atr + n), cardsim::Card().Atr());
}

TEST_F(NolbexTest, WaitingPollsTheLibrary)
{
  SCReaderNolbex reader("Fake Reader 0");
  ASSERT_EQ(reader.Init(0), SC_OK);
  fake->setCard(0, 0, 0);
  EXPECT_EQ(reader.WaitForCardInsert(0), SC_E_TIMEOUT);
  EXPECT_EQ(reader.WaitForCardInsert(20), SC_E_TIMEOUT);
  fake->insertAfter(4);
  fake->clearCalls();
  EXPECT_EQ(reader.WaitForCardInsert(10000), SC_OK);
  // Every look is a poll that does not block in the library.
  auto waits = callsOf(*fake, "SCardGetStatusChange");
  ASSERT_GE(waits.size(), 4u);
  for (const std::string& w : waits)
    EXPECT_NE(w.find("timeout=0 "), std::string::npos) << w;
}

}  // namespace
