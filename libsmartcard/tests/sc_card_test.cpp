// The card object's exchange over the scripted reader: binding and ownership,
// the transaction around every command, Le correction, and the APDU log line by
// line with PINs and deciphered data masked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::Step;
using scripted::toHex;

std::string thrown(const std::function<void()>& f)
{
  try {
    f();
  } catch (const ZirizException& e) {
    return e.what();
  }
  return "";
}

class CardExchange : public scripted::ReaderFixture {};

TEST_F(CardExchange, ReaderMakesAGenericCardAndBindsIt)
{
  connect(SC_RF_PROTO_T1, true);
  ASSERT_NE(m_card, nullptr);
  EXPECT_EQ(m_card->GetAttachedReader(), m_reader);
  EXPECT_STREQ(m_card->GetCardName(), "Generic Card");
  EXPECT_EQ(m_card->GetSelectSupport(), 0xA888u);
  EXPECT_EQ(m_card->GetLastSW(), 0);
  int model = 0;
  EXPECT_EQ(m_card->GetCardType(&model), 0);
  EXPECT_EQ(model, -1);

  // A card attached by hand replaces (and, owned by the reader, deletes) it.
  SCCard* mine = new SCCard(m_reader, false);
  ASSERT_EQ(mine->AttachToReader(m_reader, false), SC_OK);
  EXPECT_EQ(m_reader->GetCard(), mine);
  EXPECT_NE(m_reader->GetFlags() & SC_RF_CARD_NOT_OWNED, 0u);
  m_reader->Disconnect(0);  // the reader does not delete a card it does not own
  EXPECT_EQ(mine->GetAttachedReader(), nullptr);
  EXPECT_EQ(m_reader->GetFlags() & SC_RF_CARD_NOT_OWNED, 0u);
  delete mine;

  SCCard loose;
  EXPECT_NE(thrown([&] { loose.AttachToReader(nullptr, true); }).find("Assertion reader failed in libsmartcard/sc_card"),
            std::string::npos);
}

TEST_F(CardExchange, DetachedCardRefusesToSend)
{
  SCCard card;
  EXPECT_EQ(thrown([&] { card.SendCommand(0, 0xA4, 0, 0, nullptr, 0, nullptr, nullptr); }),
            "Karta powinna być podłączona z czytnikiem!!!");
  EXPECT_EQ(card.SendCommand_noSM(0, 0xA4, 0, 0, nullptr, 0, nullptr, nullptr), SC_E_CARD_NOT_CONNECTED);
  EXPECT_EQ(card.IsCardPresent(), SC_E_CARD_NOT_CONNECTED);
  EXPECT_EQ(card.ResetCard(), SC_E_CARD_NOT_CONNECTED);
  EXPECT_EQ(card.ReadBinaryFilePart(0, nullptr, 4), SC_E_CARD_NOT_CONNECTED);
}

TEST_F(CardExchange, EveryCommandInItsOwnTransaction)
{
  connect(SC_RF_PROTO_T1, true);
  expect({{"00 84 00 00 08", "*8 90 00"}, {"00 84 00 00 08", "*8 90 00"}});
  unsigned char out[16];
  EXPECT_EQ(m_card->GetChallenge(out, 8), 8);
  EXPECT_EQ(script().locks, 1);
  EXPECT_EQ(script().unlocks, 1);
  EXPECT_TRUE(m_card->CheckCardWasUnlockedAndClearMark());
  EXPECT_FALSE(m_card->CheckCardWasUnlockedAndClearMark());
  {
    SCTransactionGuard outer(*m_card, true);
    EXPECT_TRUE(outer.IsHeld());
    EXPECT_EQ(m_card->GetChallenge(out, 8), 8);
    EXPECT_EQ(script().locks, 2);
    EXPECT_EQ(script().unlocks, 1);
  }
  EXPECT_EQ(script().unlocks, 2);
  allUsed();
}

TEST_F(CardExchange, GuardsNestAndAFailedLockHoldsNothing)
{
  connect(SC_RF_PROTO_T1, true);
  {
    SCTransactionGuard outer(*m_reader, true);
    SCTransactionGuard inner(*m_card, true);
    EXPECT_TRUE(outer.IsHeld());
    EXPECT_TRUE(inner.IsHeld());
    EXPECT_EQ(m_reader->GetLockCount(), 2u);
    inner.EndTransaction();
    EXPECT_FALSE(inner.IsHeld());
    EXPECT_EQ(script().unlocks, 0);
  }
  EXPECT_EQ(script().locks, 1);
  EXPECT_EQ(script().unlocks, 1);
  script().lockResult = SC_E_CARD_REMOVED;
  {
    SCTransactionGuard guard(*m_card, true);
    EXPECT_FALSE(guard.IsHeld());
    EXPECT_EQ(m_reader->GetLockCount(), 0u);
  }
  EXPECT_EQ(script().unlocks, 1);  // nothing given back that was not taken
  script().lockResult = SC_OK;
  {
    SCTransactionGuard guard(*m_card, true);
    guard.Detach();
  }
  EXPECT_EQ(script().unlocks, 1);  // a detached guard leaves the reader alone
  EXPECT_EQ(m_reader->GetLockCount(), 1u);
  m_reader->Unlock(true);
}

struct LeCase {
  const char* name;
  std::uint16_t maxRecv;  // the receive parameter of either protocol
  unsigned long protocol;
  unsigned short capacity;
  std::vector<Step> steps;
  long result;
  unsigned short received;
  std::uint16_t lastSw;
};

const LeCase kLeCases[] = {
  {"6C10 with room is repeated with Le 16", 256, SC_RF_PROTO_T1, 256,
   {{"00 CA 01 02 00", "6C 10"}, {"00 CA 01 02 10", "*16 90 00"}}, SC_OK, 16, 0x9000},
  {"6C10 without room stays", 256, SC_RF_PROTO_T1, 8, {{"00 CA 01 02 08", "6C 10"}}, SC_OK, 0, 0x6C10},
  {"6C beyond the reader's maximum", 16, SC_RF_PROTO_T1, 255, {{"00 CA 01 02 FF", "6C 20"}}, SC_E_TOO_MUCH_DATA, 0x20,
   0x6C20},
  {"6C00 repeats with no expected length", 256, SC_RF_PROTO_T1, 256,
   {{"00 CA 01 02 00", "6C 00"}, {"00 CA 01 02 00", "90 00"}}, SC_OK, 0, 0x9000},
  {"a card asking again is corrected once", 256, SC_RF_PROTO_T1, 256,
   {{"00 CA 01 02 00", "6C 10"}, {"00 CA 01 02 10", "6C 10"}}, SC_OK, 0, 0x6C10},
  {"repeated command fails", 256, SC_RF_PROTO_T1, 256,
   {{"00 CA 01 02 00", "6C 10"}, {"00 CA 01 02 10", "", SC_E_COMM_FAILED}}, SC_E_COMM_FAILED, 16, 0},
};

class LeCorrection : public scripted::ReaderFixture, public ::testing::WithParamInterface<LeCase> {};

TEST_P(LeCorrection, Table)
{
  const LeCase& c = GetParam();
  connect(c.protocol, true);
  m_reader->GetParams().maxT0Recv = static_cast<std::int16_t>(c.maxRecv);
  m_reader->GetParams().maxT1Recv = c.maxRecv == 256 ? 0xFFFF : c.maxRecv;
  expect(c.steps);
  unsigned char resp[256];
  unsigned short length = c.capacity;
  EXPECT_EQ(m_card->SendCommand(0x00, 0xCA, 0x01, 0x02, nullptr, 0, resp, &length), c.result);
  EXPECT_EQ(length, c.received);
  EXPECT_EQ(m_card->GetLastSW(), c.lastSw);
  allUsed();
}

INSTANTIATE_TEST_SUITE_P(Cases, LeCorrection, ::testing::ValuesIn(kLeCases),
                         [](const ::testing::TestParamInfo<LeCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// ---- the APDU log ------------------------------------------------------------------

class CardApduLog : public scripted::ReaderFixture {};

TEST_F(CardApduLog, VerifyShowsHeaderAndMasksThePin)
{
  for (unsigned long protocol : {SC_RF_PROTO_T0, SC_RF_PROTO_T1}) {
    SCOPED_TRACE(protocol == SC_RF_PROTO_T0 ? "T=0" : "T=1");
    if (m_reader != nullptr) {
      m_reader->Release();
      delete m_reader;
      m_reader = nullptr;
    }
    logDelFileLog();
    std::remove(m_logPath.c_str());
    connect(protocol, true, SCCard::LOG_APDU);
    startLog();
    expect({{"00 20 00 81 08 31 32 33 34 35 36 37 38", "90 00"}});
    EXPECT_EQ(m_card->VerifyPin(0x81, "12345678", -1), SC_OK);
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Card[Scripted Reader 0]--> COMMAND SENT: [len= 13], max expected=<null>]: 00 20 00 81 08 "
                        "XX XX XX XX XX XX XX XX");
    EXPECT_EQ(lines[1], "Card[Scripted Reader 0]<-- COMMAND RESPONSE: [SW=9000,len=  2]:<null> 90 00");
  }
}

TEST_F(CardApduLog, ResponsesErrorsAndLeCorrection)
{
  connect(SC_RF_PROTO_T1, true, SCCard::LOG_APDU);
  startLog();
  expect({{"00 CA 9F 7F 00", "6C 02"}, {"00 CA 9F 7F 02", "01 02 90 00"}, {"00 B0 00 00 04", "", SC_E_COMM_FAILED}});
  unsigned char resp[256];
  unsigned short length = sizeof resp;
  EXPECT_EQ(m_card->SendCommand(0x00, 0xCA, 0x9F, 0x7F, nullptr, 0, resp, &length), SC_OK);
  length = 4;
  EXPECT_EQ(m_card->SendCommand(0x00, 0xB0, 0x00, 0x00, nullptr, 0, resp, &length), SC_E_COMM_FAILED);
  const std::vector<std::string> expected = {
    "Card[Scripted Reader 0]--> COMMAND SENT: [len=  5], max expected=256]: 00 ca 9f 7f 00",
    "Card[Scripted Reader 0]<-- COMMAND RESPONSE: [SW=6c02,len=  2]: 6c 02",
    "Card[Scripted Reader 0]--> COMMAND SENT (LE corrected): [len=  5], max expected=  2]: 00 ca 9f 7f 02",
    "Card[Scripted Reader 0]<-- COMMAND RESPONSE (LE corrected): [SW=9000,len=  4]: 01 02 90 00",
    "Card[Scripted Reader 0]--> COMMAND SENT: [len=  5], max expected=  4]: 00 b0 00 00 04",
    "Card[Scripted Reader 0]<-- COMMAND RESPONSE: <Error: SC_E_COMM_FAILED, e00000000000012e(-2305843009213693650)>",
  };
  EXPECT_EQ(logLines(), expected);
}

TEST_F(CardApduLog, DecipheredDataMaskedInEveryPart)
{
  connect(SC_RF_PROTO_T0, true, SCCard::LOG_APDU);
  startLog();
  expect({{"00 2A 80 86 04 C1 C2 C3 C4", "61 04"},
          {"00 C0 00 00 04", "4B 45 61 02"},
          {"00 C0 00 00 02", "59 53 90 00"}});
  unsigned char resp[256];
  unsigned short length = sizeof resp;
  ASSERT_EQ(m_card->SendCommand(0x00, 0x2A, 0x80, 0x86, hex("C1 C2 C3 C4").data(), 4, resp, &length), SC_OK);
  EXPECT_EQ(toHex(resp, length), "4B 45 59 53");
  const std::vector<std::string> expected = {
    "Card[Scripted Reader 0]--> COMMAND SENT: [len= 10], max expected=256]: 00 2a 80 86 04 c1 c2 c3 c4 00",
    "Card[Scripted Reader 0]<-- COMMAND RESPONSE (auto get response): [SW=6104,len=  2]: 61 04",
    "Card[Scripted Reader 0]--> COMMAND SENT (auto get response, GOT RESPONSE: 6104): [len=  5], max expected=  4]: "
    "00 c0 00 00 04",
    "Card[Scripted Reader 0]<-- COMMAND RESPONSE (auto get response): [SW=6102,len=  4]: XX XX 61 02",
    "Card[Scripted Reader 0]--> COMMAND SENT (auto get response, GOT RESPONSE: 6102): [len=  5], max expected=  2]: "
    "00 c0 00 00 02",
    "Card[Scripted Reader 0]<-- COMMAND RESPONSE: [SW=9000,len=  6]: XX XX XX XX 90 00",
  };
  EXPECT_EQ(logLines(), expected);
  // Other answers are shown again once the deciphering is over.
  expect({{"00 CA 01 01 00", "*1:4B 90 00"}});
  length = sizeof resp;
  ASSERT_EQ(m_card->SendCommand(0x00, 0xCA, 0x01, 0x01, nullptr, 0, resp, &length), SC_OK);
  EXPECT_EQ(logLines().back(), "Card[Scripted Reader 0]<-- COMMAND RESPONSE: [SW=9000,len=  3]: 4b 90 00");
}

TEST_F(CardApduLog, FlagsDecideWhatIsWritten)
{
  struct Case {
    std::uint32_t flags;
    bool sm;
    size_t lines;
  } cases[] = {
    {0, false, 0},
    {SCCard::LOG_APDU_PLAIN, false, 4},
    {SCCard::LOG_APDU_PLAIN, true, 1},  // with a session only the failure
    {SCCard::LOG_APDU, false, 4},
  };
  connect(SC_RF_PROTO_T1, true);
  startLog();
  for (const Case& c : cases) {
    std::remove(m_logPath.c_str());
    m_card->SetLogFlags(c.flags);
    if (c.sm) {
      ASSERT_TRUE(m_card->CreateSMContext(SCSmCtx::mode_iso7816, SCSmCtx::impl_default));
      m_card->GetSMContext()->SetInitiated(true);
      m_card->GetSMContext()->SetActive(true);
      m_card->GetSMContext()->SetSecurityLevel(0x01);  // a session needs a level
    } else {
      m_card->DestroySMContext();
    }
    expect({{"00 A4 00 0C 00", "90 00"}, {"00 A4 00 0C 00", "", SC_E_COMM_FAILED}});
    // With a session the plain exchange is still reachable directly.
    m_card->SendCommand_noSM(0x00, 0xA4, 0x00, 0x0C, nullptr, 0, nullptr, nullptr);
    m_card->SendCommand_noSM(0x00, 0xA4, 0x00, 0x0C, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(logLines().size(), c.lines) << c.flags << (c.sm ? " with SM" : "");
  }
  // A context at level 0 is no session: the command passes unchanged.
  m_card->DestroySMContext();
  ASSERT_TRUE(m_card->CreateSMContext(SCSmCtx::mode_iso7816, SCSmCtx::impl_default));
  m_card->GetSMContext()->SetInitiated(true);
  m_card->GetSMContext()->SetActive(true);
  EXPECT_FALSE(m_card->IsSmActive());
  expect({{"00 A4 00 0C 00", "90 00"}});
  EXPECT_EQ(m_card->SendCommand(0x00, 0xA4, 0x00, 0x0C, nullptr, 0, nullptr, nullptr), SC_OK);
  allUsed();
}

TEST_F(CardApduLog, ConnectDisconnectAndTransactionLines)
{
  startLog();
  connect(SC_RF_PROTO_T1, true, SCCard::LOG_CONNECT | SCCard::LOG_TRANSACTION);
  char first[200];
  std::snprintf(first, sizeof first,
                "Card[Scripted Reader 0]:   Card connected: (connect flags: 0x%08lx), protocol: T=1, Card ATR: 3B 8F 80 "
                "01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A",
                m_reader->GetFlags());
  expect({{"00 84 00 00 08", "*8 90 00"}});
  unsigned char out[8];
  m_card->GetChallenge(out, 8);
  m_reader->Disconnect(SC_RF_RESET_CARD);
  const std::vector<std::string> expected = {
    first,
    "Card[Scripted Reader 0]:   Transaction START",
    "Card[Scripted Reader 0]:   Transaction END",
    "Card[Scripted Reader 0]:   Card reset and disconnected: (disconnect flags 0x00002000)",
  };
  EXPECT_EQ(logLines(), expected);
}

TEST_F(CardApduLog, StaticWriters)
{
  startLog();
  const unsigned char bytes[18] = {0x41, 0x42, 0x01, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
                                   0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x0A};
  SCCard::writeLogBuffer(nullptr, bytes, 3, "dump: ", false);
  SCCard::writeLogBuffer("R", bytes, sizeof bytes, "T", true);
  SCCard::writeLogData("50%", "%d items", 3);
  SCCard::writeLogData("", "no format here", 7);
  SCCard::writeLogData("R", "plain");
  unsigned short two = 2;
  SCCard::writeLogResponseData("R", 0x9000, bytes, &two, nullptr);
  SCCard::writeLogResponseData("R", 0x6A82, nullptr, nullptr, "P ");
  std::vector<unsigned char> big(300, 0xAB);
  unsigned short le = 0x102;
  SCCard::writeLogCommandData("R", 0x00, 0xD6, 0x00, 0x00, big.data(), 300, &le, "X ", -1);
  SCCard::writeLogError("R", SC_E_FILE_NOT_FOUND, nullptr);
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Card[<unknown reader>]:   dump: 41 42 01");
  EXPECT_EQ(lines[1], "Card[R]:   T");
  EXPECT_EQ(lines[2], "       0:  41 42 01 43 44 45 46 47  48 49 4A 4B 4C 4D 4E 4F | AB.CDEFG HIJKLMNO");
  EXPECT_EQ(lines[3], "      16:  50 0A                                            | P.");
  EXPECT_EQ(lines[4], "Card[50%]:   3 items");
  EXPECT_EQ(lines[5], "Card[<unknown reader>]:   no format here");
  EXPECT_EQ(lines[6], "Card[R]:   plain");
  EXPECT_EQ(lines[7], "Card[R]<-- [SW=9000,len=  4]: 41 42 90 00");
  EXPECT_EQ(lines[8], "Card[R]<-- P [SW=6a82,len=  2]:<null> 6a 82");
  EXPECT_EQ(lines[9].substr(0, 70), "Card[R]--> X [len= 309], max expected=258]: 00 d6 00 00 00 01 2c ab ab");
  EXPECT_EQ(lines[9].substr(lines[9].size() - 9), " ab 01 02");
  EXPECT_EQ(lines[10].substr(0, 34), "Card[R]<-- <Error: SC_E_FILE_NOT_F");
}

TEST_F(CardApduLog, LongDataIsCutWithinTheLine)
{
  startLog();
  std::vector<unsigned char> big(2000, 0x11);
  unsigned short n = 2000;
  SCCard::writeLogResponseData("R", 0x9000, big.data(), &n, nullptr);
  SCCard::writeLogCommandData("R", 0x00, 0xD6, 0x00, 0x00, big.data(), 2000, nullptr, nullptr, 0);
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& l : lines) {
    EXPECT_LE(l.size(), 4092u + 3u + 6u);
    EXPECT_NE(l.find("..."), std::string::npos);
  }
  EXPECT_EQ(lines[0].substr(lines[0].size() - 12), " 11... 90 00");
  EXPECT_EQ(lines[1].find("11"), std::string::npos);  // masked to the last byte
}

TEST(CardSensitivity, CommandsAndAnswers)
{
  SCCard card;
  struct Case {
    const char* header;
    bool command, answer;
  } cases[] = {
    {"00 20 00 81", true, false}, {"0C 24 01 81", true, false}, {"00 2C 02 81", true, false},
    {"10 20 00 81", false, false}, {"80 20 00 81", false, false}, {"00 2A 80 86", false, true},
    {"00 2A 86 80", false, true}, {"00 2A 9E 9A", false, false}, {"00 B0 00 00", false, false},
  };
  for (const Case& c : cases) {
    Bytes h = hex(c.header);
    EXPECT_EQ(card.IsCommandSensitive(h.data(), 4), c.command) << c.header;
    EXPECT_EQ(card.IsResponseSensitive(h.data(), 4), c.answer) << c.header;
  }
  EXPECT_FALSE(card.IsCommandSensitive(hex("00").data(), 1));
}

}  // namespace
