// Command APDUs through the reader: the bytes of every ISO 7816-4 case under T=0
// and T=1, the reader's limits, T=0 response chaining, and cards that answer
// with too little, too much or the same thing forever.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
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

// Commands are driven through a reader whose card side is a script, and the bytes sent, the result
// code, the reported length and the last status word are compared with expectations. Tests share
// one pattern: obtain m_reader from the fixture, adjust its parameters, queue the expected
// exchanges, send, and finish with allUsed. Table rows cover single commands and response chains,
// while separate tests cover endless chains, size limits and the unconnected reader. The remaining
// tests look at what a command leaves behind: the contents of the send buffer and the card epoch.
struct TransmitCase {
  const char* name;
  unsigned long protocol;
  // These are written into the reader's parameters before the command is sent; the T=1 rows carry
  // them too, but their 300-byte commands show that they do not bind there.
  std::int16_t maxT0Send, maxT0Recv;
  unsigned char ins;
  int dataLength;        // -1: no data pointer; -2: a data pointer with length 0
  int capacity;          // -1: no response buffer
  // Each step is the command expected, the answer given and, where present, a transport error
  // code. A *n stands for n bytes counting up from 00, so *3 is 00 01 02. No steps means the
  // command must be refused before anything is sent.
  std::vector<Step> steps;
  long result;
  int received;          // data length reported, -1: not checked
  // Zero where the exchange ended without a usable status word, even if an earlier part of the
  // chain had delivered 61 xx.
  std::uint16_t lastSw;
};

// Some values worked out: 300 data bytes are 012C hex, hence the extended length 00 01 2C. With a
// receive limit of 128, 61 00 announces 256 bytes but GET RESPONSE asks for 80 hex, and a 9000
// after those 128 is an error. A 6C 20 is obeyed exactly, even over a limit of 16. Under T=1 a 61
// 10 is handed to the caller as the status.
const TransmitCase kCases[] = {
  {"T0 case 1: header alone", SC_RF_PROTO_T0, 255, 256, 0xA4, -1, -1, {{"00 A4 01 02", "90 00"}}, SC_OK, -1, 0x9000},
  {"T0 case 2: one Le byte", SC_RF_PROTO_T0, 255, 256, 0xB0, -1, 10, {{"00 B0 01 02 0A", "*10 90 00"}}, SC_OK, 10,
   0x9000},
  {"T0 empty data pointer sends no Le", SC_RF_PROTO_T0, 255, 256, 0xB0, -2, 10, {{"00 B0 01 02", "90 00"}}, SC_OK, 0,
   0x9000},
  {"T0 case 3", SC_RF_PROTO_T0, 255, 256, 0xD6, 3, -1, {{"00 D6 01 02 03 00 01 02", "90 00"}}, SC_OK, -1, 0x9000},
  {"T0 case 4 carries no Le; 61 10 fetched by GET RESPONSE", SC_RF_PROTO_T0, 255, 256, 0xA4, 2, 256,
   {{"00 A4 01 02 02 00 01", "61 10"}, {"00 C0 00 00 10", "*16 90 00"}}, SC_OK, 16, 0x9000},
  {"T0 9F xx chains like 61 xx", SC_RF_PROTO_T0, 255, 256, 0xA4, 2, 256,
   {{"00 A4 01 02 02 00 01", "9F 04"}, {"00 C0 00 00 04", "*4 90 00"}}, SC_OK, 4, 0x9000},
  {"T0 61 00 asks for 256", SC_RF_PROTO_T0, 255, 256, 0xCA, -1, 256,
   {{"00 CA 01 02 00", "61 00"}, {"00 C0 00 00 00", "*256 90 00"}}, SC_OK, 256, 0x9000},
  {"T0 61 00 limited by the receive parameter, then 9000: too much", SC_RF_PROTO_T0, 255, 128, 0xA4, 1, 256,
   {{"00 A4 01 02 01 00", "61 00"}, {"00 C0 00 00 80", "*128 90 00"}}, SC_E_TOO_MUCH_DATA, -1, 0x9000},
  {"T0 GET RESPONSE answered 6C xx repeated with exactly xx", SC_RF_PROTO_T0, 255, 16, 0xA4, 1, 256,
   {{"00 A4 01 02 01 00", "61 20"}, {"00 C0 00 00 10", "6C 20"}, {"00 C0 00 00 20", "*32 90 00"}}, SC_OK, 32,
   0x9000},
  {"T0 data then 61 xx appends after the data", SC_RF_PROTO_T0, 255, 256, 0xB0, -1, 8,
   {{"00 B0 01 02 08", "*3 61 05"}, {"00 C0 00 00 05", "*5:AA 90 00"}}, SC_OK, 8, 0x9000},
  {"T0 chain longer than the capacity", SC_RF_PROTO_T0, 255, 256, 0xA4, 1, 20,
   {{"00 A4 01 02 01 00", "61 10"}, {"00 C0 00 00 10", "*16 61 10"}, {"00 C0 00 00 10", "*16 90 00"}},
   SC_E_INSUFFICIENT_BUFFER, -1, 0x9000},
  {"T0 chain ended by another status", SC_RF_PROTO_T0, 255, 256, 0xA4, 1, 64,
   {{"00 A4 01 02 01 00", "61 10"}, {"00 C0 00 00 10", "6A 82"}}, SC_OK, 0, 0x6A82},
  {"T0 GET RESPONSE transmission failure", SC_RF_PROTO_T0, 255, 256, 0xA4, 1, 64,
   {{"00 A4 01 02 01 00", "61 10"}, {"00 C0 00 00 10", "", SC_E_COMM_FAILED}}, SC_E_COMM_FAILED, -1, 0},
  {"T0 300 data bytes refused unsent", SC_RF_PROTO_T0, 255, 256, 0xD6, 300, -1, {}, SC_E_TOO_MUCH_DATA, -1, 0},
  {"T0 data over the send parameter", SC_RF_PROTO_T0, 16, 256, 0xD6, 17, -1, {}, SC_E_TOO_MUCH_DATA, -1, 0},
  {"T0 Le over the receive parameter", SC_RF_PROTO_T0, 255, 16, 0xB0, -1, 20, {}, SC_E_TOO_MUCH_DATA, -1, 0},
  {"T0 Le over 255 is 00", SC_RF_PROTO_T0, 255, 256, 0xB0, -1, 300, {{"00 B0 01 02 00", "*256 90 00"}}, SC_OK, 256,
   0x9000},
  {"T1 300 data bytes extended", SC_RF_PROTO_T1, 255, 256, 0xD6, 300, -1, {{"00 D6 01 02 00 01 2C *300", "90 00"}},
   SC_OK, -1, 0x9000},
  {"T1 extended with a two-byte Le", SC_RF_PROTO_T1, 255, 256, 0xD6, 300, 256,
   {{"00 D6 01 02 00 01 2C *300 01 00", "*2 90 00"}}, SC_OK, 2, 0x9000},
  {"T1 no data, no buffer: header and 00", SC_RF_PROTO_T1, 255, 256, 0x84, -1, -1, {{"00 84 01 02 00", "90 00"}},
   SC_OK, -1, 0x9000},
  {"T1 short data with Le", SC_RF_PROTO_T1, 255, 256, 0x88, 5, 20, {{"00 88 01 02 05 *5 14", "*20 90 00"}}, SC_OK, 20,
   0x9000},
  {"T1 Le 256 and above written 00", SC_RF_PROTO_T1, 255, 256, 0xB0, -1, 1000, {{"00 B0 01 02 00", "*300 90 00"}},
   SC_OK, 300, 0x9000},
  {"T1 61 xx is not chained", SC_RF_PROTO_T1, 255, 256, 0xA4, 1, 64, {{"00 A4 01 02 01 00 40", "61 10"}}, SC_OK, 0,
   0x6110},
  {"more data than the capacity", SC_RF_PROTO_T1, 255, 256, 0xB0, -1, 10, {{"00 B0 01 02 0A", "*20 90 00"}},
   SC_E_INSUFFICIENT_BUFFER, 20, 0x9000},
  {"back-end failure comes back unchanged", SC_RF_PROTO_T1, 255, 256, 0xB0, -1, 10,
   {{"00 B0 01 02 0A", "", SC_E_COMM_FAILED}}, SC_E_COMM_FAILED, -1, 0},
  {"one-byte answer is a failed transmission", SC_RF_PROTO_T0, 255, 256, 0xB0, -1, 10, {{"00 B0 01 02 0A", "90"}},
   SC_E_TRANSMISSION_FAILED, -1, 0},
  {"empty answer is a failed transmission", SC_RF_PROTO_T1, 255, 256, 0xA4, -1, -1, {{"00 A4 01 02 00", ""}},
   SC_E_TRANSMISSION_FAILED, -1, 0},
};

class TransmitTable : public scripted::ReaderFixture, public ::testing::WithParamInterface<TransmitCase> {};

TEST_P(TransmitTable, BytesAndResults)
{
  const TransmitCase& c = GetParam();
  connect(c.protocol, false);
  // The limits are set after connecting because m_reader is null until the fixture has created the
  // reader.
  m_reader->GetParams().maxT0Send = c.maxT0Send;
  m_reader->GetParams().maxT0Recv = c.maxT0Recv;
  expect(c.steps);
  Bytes data = hex("*" + std::to_string(c.dataLength > 0 ? c.dataLength : 0));
  const unsigned char empty = 0;
  // Length 0 with a valid pointer is kept apart from a null pointer, since under T=0 the first
  // sends the bare header and the second adds Le.
  const unsigned char* d = c.dataLength == -1 ? nullptr : (c.dataLength == -2 ? &empty : data.data());
  // At least one byte is allocated, so data() is usable for the rows without a capacity as well.
  std::vector<unsigned char> resp(c.capacity > 0 ? static_cast<size_t>(c.capacity) : 1, 0xEE);
  // The length goes in as the capacity and comes back as the number of data bytes, without the
  // status word.
  unsigned short length = static_cast<unsigned short>(c.capacity > 0 ? c.capacity : 0);
  long r = m_reader->SendCommand(0x00, c.ins, 0x01, 0x02, d, static_cast<unsigned short>(c.dataLength > 0 ? c.dataLength : 0),
                                 c.capacity >= 0 ? resp.data() : nullptr, c.capacity >= 0 ? &length : nullptr);
  EXPECT_EQ(r, c.result) << SC_GetSymbolicErrorCode(r, nullptr, 0);
  EXPECT_EQ(m_reader->GetLastSw(), c.lastSw);
  // This is checked on failures too: an answer of 20 bytes into a capacity of 10 reports 20 along
  // with SC_E_INSUFFICIENT_BUFFER. The contents are compared in
  // ChainedPartsLandBehindTheFirstData.
  if (c.received >= 0) {
    EXPECT_EQ(length, c.received);
  }
  allUsed();
}

INSTANTIATE_TEST_SUITE_P(Cases, TransmitTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TransmitCase>& info) {
                           std::string n;
                           // GoogleTest accepts just letters, digits and underscores here, so "T0
                           // case 3" becomes T0_case_3. Row names must still differ after this
                           // replacement, or the registration fails.
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

using Transmit = scripted::ReaderFixture;

TEST_F(Transmit, ChainedPartsLandBehindTheFirstData)
{
  connect(SC_RF_PROTO_T0, false);
  // The parts are 2, 3 and 2 bytes, and each status announces the size of the next request.
  // Together they make 7 bytes in a buffer of 8, with the intermediate 61 xx words left out of the
  // data.
  expect({{"00 B0 00 00 08", "11 22 61 03"}, {"00 C0 00 00 03", "33 44 55 61 02"}, {"00 C0 00 00 02", "66 77 90 00"}});
  unsigned char resp[8] = {0};
  unsigned short length = sizeof resp;
  ASSERT_EQ(m_reader->SendCommand(0x00, 0xB0, 0, 0, nullptr, 0, resp, &length), SC_OK);
  EXPECT_EQ(toHex(resp, length), "11 22 33 44 55 66 77");
  allUsed();
}

// Cards that never finish: every repetition they drive ends within bounds.
TEST_F(Transmit, HostileChainsEnd)
{
  struct Hostile {
    const char* name;
    // Receives the command just sent, so that an answer can depend on its instruction byte, as the
    // 6C 10 row does for GET RESPONSE.
    std::function<Bytes(const Bytes&)> answer;
    long result;
    unsigned short received;
    // With one byte per answer the chain stops when the 256-byte buffer is full, which takes about
    // 256 commands. A GET RESPONSE that brings no data ends the chain at once, giving 2 commands,
    // and a 6C is followed by one repetition, giving 3.
    size_t maxCommands;
  } cases[] = {
    {"endless 61 01 with a byte each", [](const Bytes&) { return hex("5A 61 01"); }, SC_OK, 256, 260},
    {"endless 61 10 without data", [](const Bytes&) { return hex("61 10"); }, SC_OK, 0, 2},
    {"endless 6C 10", [](const Bytes& c) { return c[1] == 0xC0 ? hex("6C 10") : hex("61 10"); }, SC_OK, 0, 3},
    {"endless 9F 00", [](const Bytes&) { return hex("9F 00"); }, SC_OK, 0, 2},
  };
  for (const Hostile& h : cases) {
    SCOPED_TRACE(h.name);
    // One connected reader serves all the rows, so each row also shows that the chain before it
    // left the reader usable.
    if (m_reader == nullptr)
      connect(SC_RF_PROTO_T0, false);
    // With no steps queued the fallback answers every command. The list of sent commands has to
    // start empty here as well, because the first row's commands would exceed the later limits of
    // 2 and 3.
    expect({});
    script().fallback = h.answer;
    unsigned char resp[256];
    unsigned short length = sizeof resp;
    EXPECT_EQ(m_reader->SendCommand(0x00, 0xA4, 0, 0, hex("3F 00").data(), 2, resp, &length), h.result);
    EXPECT_EQ(length, h.received);
    EXPECT_LE(script().sent.size(), h.maxCommands);
  }
}

TEST_F(Transmit, LimitsByProtocolAndParameters)
{
  // The reader is created without connecting, so no protocol has been chosen yet and the limits
  // cannot depend on one.
  ASSERT_EQ(SCReader::CreateReaderContext("Scripted Reader 0", &m_reader, 1), SC_OK);
  EXPECT_EQ(m_reader->GetMaxApduSendBytes(), 255);
  EXPECT_EQ(m_reader->GetMaxApduRecvBytes(), 256);
  m_reader->GetParams().maxT0Send = 0;  // outside 1..255: the default
  // The T=0 receive limit is still 256, so the smaller of 256 and 100 is reported below.
  m_reader->GetParams().maxT1Recv = 100;
  EXPECT_EQ(m_reader->GetMaxApduSendBytes(), 255);
  EXPECT_EQ(m_reader->GetMaxApduRecvBytes(), 100);  // not connected: the smaller
  delete m_reader;
  m_reader = nullptr;

  // A new reader starts from default parameters, so the 100 set above does not carry over and T=1
  // reports 0xFFFF both ways.
  connect(SC_RF_PROTO_T1, false);
  EXPECT_EQ(m_reader->GetMaxApduSendBytes(), 0xFFFF);
  EXPECT_EQ(m_reader->GetMaxApduRecvBytes(), 0xFFFF);
  m_reader->Release();
  delete m_reader;
  m_reader = nullptr;

  connect(SC_RF_PROTO_T0, false);
  // A value above what one T=0 Le byte can request is not used: 300 gives 256. The send limit of
  // 100 lies within range and is kept.
  m_reader->GetParams().maxT0Recv = 300;
  m_reader->GetParams().maxT0Send = 100;
  EXPECT_EQ(m_reader->GetMaxApduRecvBytes(), 256);
  EXPECT_EQ(m_reader->GetMaxApduSendBytes(), 100);
}

TEST_F(Transmit, NotConnectedThrowsThePreconditionText)
{
  ASSERT_EQ(SCReader::CreateReaderContext("Scripted Reader 0", &m_reader, 1), SC_OK);
  unsigned char resp[4];
  unsigned short length = sizeof resp;
  try {
    m_reader->SendCommand(0x00, 0xB0, 0, 0, nullptr, 0, resp, &length);
    ADD_FAILURE() << "no exception";
  } catch (const ZirizException& e) {
    // The text is compared exactly, including its trailing space, so changing the message in the
    // library breaks this test. It says that the card must be connected beforehand.
    EXPECT_STREQ(e.what(), "Karta musi być wcześniej podłączona!!! ");
  }
}

// A VERIFY's PIN is overwritten in the reader's own command buffer once the
// exchange ends: answered, refused by the back end, or thrown out of because
// no card is connected.
struct PinWipeCase {
  // Used directly as the GoogleTest name, without replacing characters, so it may hold just
  // letters, digits and underscores.
  const char* name;
  bool connected;
  std::vector<Step> steps;
};

// The bytes 39 33 31 37 35 38 32 34 are the ASCII digits 93175824, the same PIN that the test
// sends and then searches for.
const PinWipeCase kPinWipeCases[] = {
  {"answered", true, {{"00 20 00 01 08 39 33 31 37 35 38 32 34", "90 00"}}},
  {"refused_by_the_back_end", true, {{"00 20 00 01 08 39 33 31 37 35 38 32 34", "", SC_E_COMM_FAILED}}},
  {"no_card_connected", false, {}},
};

class PinWipe : public scripted::ReaderFixture, public ::testing::WithParamInterface<PinWipeCase> {};

TEST_P(PinWipe, PinIsOverwrittenInTheCommandBufferWhereTheExchangeEnds)
{
  const PinWipeCase& c = GetParam();
  const unsigned char pin[8] = {'9', '3', '1', '7', '5', '8', '2', '4'};
  if (c.connected)
    connect(SC_RF_PROTO_T0, false);
  else
    ASSERT_EQ(SCReader::CreateReaderContext("Scripted Reader 0", &m_reader, 1), SC_OK);
  expect(c.steps);
  bool threw = false;
  try {
    // The exception is caught instead of ending the test, because the buffer has to be inspected
    // after every outcome.
    m_reader->SendCommand(0x00, 0x20, 0x00, 0x01, pin, sizeof pin, nullptr, nullptr);
  } catch (const ZirizException&) {
    threw = true;
  }
  // An exception is required without a card and forbidden with one, so the back-end refusal must
  // come back as a return value.
  EXPECT_EQ(!c.connected, threw);
  allUsed();
  // The cast reaches the buffer accessors of the scripted reader; it is valid only while m_reader
  // really is a ScriptedReader.
  const auto* reader = static_cast<const scripted::ScriptedReader*>(m_reader);
  // Required in the unconnected case too, so the search below has a buffer to look at there as
  // well.
  ASSERT_NE(nullptr, reader->sendBuffer());
  // Built with an explicit size, so zero bytes do not cut the string short and the whole buffer is
  // searched, not just the place where the PIN was written.
  const std::string held(reinterpret_cast<const char*>(reader->sendBuffer()), reader->sendBufferSize());
  EXPECT_EQ(std::string::npos, held.find("93175824"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PinWipe, ::testing::ValuesIn(kPinWipeCases),
                         [](const ::testing::TestParamInfo<PinWipeCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The card epoch moves at every command that may change what is on the card
// (also one that fails on the way) and at every connection change; reads,
// selections, verifications and security operations leave it.
TEST_F(Transmit, CardEpochMovesAtWritesAndConnectionChanges)
{
  connect(SC_RF_PROTO_T1, false);
  struct Row {
    const char* name;
    const char* command;
    const char* answer;
    // The instruction byte decides, not the outcome: UPDATE BINARY moves the epoch even when
    // answered 69 82. An instruction not known to be harmless, such as 80 E8, counts as a write,
    // and 0C B0 is still a read despite its secure messaging class.
    bool moves;
  };
  const Row rows[] = {
      {"SELECT", "00 A4 00 0C 02 3F 00", "90 00", false},
      {"READ BINARY", "00 B0 00 00 10", "*16 90 00", false},
      {"READ RECORD", "00 B2 01 04 00", "*8 90 00", false},
      {"GET DATA", "00 CA 01 02 00", "*4 90 00", false},
      {"VERIFY", "00 20 00 01 04 31 32 33 34", "90 00", false},
      {"MANAGE SECURITY ENVIRONMENT", "00 22 41 B6 03 84 01 90", "90 00", false},
      {"PERFORM SECURITY OPERATION", "00 2A 9E 9A 02 01 02 00", "*8 90 00", false},
      {"GET CHALLENGE", "00 84 00 00 08", "*8 90 00", false},
      {"UPDATE BINARY", "00 D6 00 00 02 01 02", "90 00", true},
      {"UPDATE BINARY refused", "00 D6 00 00 02 01 02", "69 82", true},
      {"CREATE FILE", "00 E0 00 00 02 62 00", "90 00", true},
      {"DELETE FILE", "00 E4 00 00 02 50 31", "90 00", true},
      {"PUT DATA", "00 DA 01 02 02 01 02", "90 00", true},
      {"GENERATE ASYMMETRIC KEY PAIR", "00 47 00 00 02 01 02", "90 00", true},
      {"CHANGE REFERENCE DATA", "00 24 00 01 02 01 02", "90 00", true},
      {"RESET RETRY COUNTER", "00 2C 03 01", "90 00", true},
      {"a proprietary instruction", "80 E8 00 00 02 01 02", "90 00", true},
      {"secure messaging keeps the instruction", "0C B0 00 00 03 97 01 00", "*8 90 00", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes cmd = hex(row.command);
    expect({{row.command, row.answer}});
    unsigned char resp[64];
    unsigned int respLen = sizeof resp;
    // Read again for each row, so a row is judged by its own command and not by earlier movements.
    const std::uint64_t before = m_reader->GetCardEpoch();
    // The raw call takes the complete command as bytes, which lets the rows use class bytes and
    // lengths of their own; just the effect on the epoch is asserted.
    m_reader->TransmitAPDU(cmd.data(), static_cast<unsigned int>(cmd.size()), resp, &respLen);
    EXPECT_EQ(m_reader->GetCardEpoch() != before, row.moves);
    allUsed();
  }

  // The order matters: reconnecting and disconnecting need the connection still open from the
  // rows, and the final connect needs it closed. The value is read anew before each step, so that
  // every change must move the epoch by itself.
  std::uint64_t before = m_reader->GetCardEpoch();
  ASSERT_EQ(m_reader->Reconnect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  EXPECT_NE(m_reader->GetCardEpoch(), before) << "reconnect";
  before = m_reader->GetCardEpoch();
  ASSERT_EQ(m_reader->Disconnect(0), SC_OK);
  EXPECT_NE(m_reader->GetCardEpoch(), before) << "disconnect";
  before = m_reader->GetCardEpoch();
  ASSERT_EQ(m_reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  EXPECT_NE(m_reader->GetCardEpoch(), before) << "connect";
}

}  // namespace
