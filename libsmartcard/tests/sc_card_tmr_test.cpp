// The TMR 4.0 driver against scripted card answers: recognition by ATR, block
// writes after 6Cxx, GET RESPONSE reads, the host-side file list, PIN blocks,
// the date message and the log masking of PIN commands.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <memory>
#include <string>

#include "sc_card_tmr.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

class Tmr : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    script().atr = hex("3B 75 11 00 FF 14 02 04 2D 01");
    script().fallback = [](const Bytes&) { return hex("90 00"); };
    connect(SC_RF_PROTO_T0, false);
    SCCard* made = nullptr;
    ASSERT_EQ(SCCard_TMR::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
    card.reset(dynamic_cast<SCCard_TMR*>(made));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
    script().fallback = nullptr;
  }
  void TearDown() override
  {
    card.reset();
    ReaderFixture::TearDown();
  }
  std::unique_ptr<SCCard_TMR> card;
};

TEST_F(Tmr, RecognitionByAtr)
{
  struct Case {
    const char* atr;
    long result;
    int variant;
    long lifeStatus;  // -1: read from the card
  } cases[] = {
      {"3B 75 11 00 FF 14 02 04 2D 01", SC_OK, 1, 3},
      {"3B 75 11 00 FF 14 00 04 A5 00", SC_OK, 0, -1},
      {"3B 75 11 00 FF 14 04 04 A5 00", SC_E_CARD_UNSUPPORTED, -1, 0},
      {"3B 75 11 00 FF 14 02 04 2E 01", SC_E_CARD_UNSUPPORTED, -1, 0},
      {"3B 75 11 00 FF 14 02 04 2D 02", SC_E_CARD_UNSUPPORTED, -1, 0},
      {"3B 75 11 00 FF 14 02 04 2D 01 00", SC_E_CARD_UNSUPPORTED, -1, 0},  // longer ATR
      {"3B 75 11 00 FF 14 02 04 2D", SC_E_CARD_UNSUPPORTED, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atr);
    script().atr = hex(c.atr);
    script().fallback = [](const Bytes& cmd) { return cmd[1] == 0x42 ? hex("02 90 00") : hex("90 00"); };
    script().sent.clear();
    SCCard* made = nullptr;
    EXPECT_EQ(SCCard_TMR::CreateClassIfRecognizedCard(m_reader, &made), c.result);
    if (c.result != SC_OK) {
      EXPECT_EQ(made, nullptr);
      EXPECT_TRUE(script().sent.empty());
      continue;
    }
    std::unique_ptr<SCCard_TMR> tmr(dynamic_cast<SCCard_TMR*>(made));
    ASSERT_NE(tmr, nullptr);
    EXPECT_EQ(tmr->GetReader(), nullptr);  // handed out detached
    ASSERT_EQ(script().sent.size(), 1u);
    EXPECT_EQ(toHex(Bytes(script().sent[0].begin(), script().sent[0].begin() + 5)), "A0 40 00 00 08");
    EXPECT_EQ(tmr->GetVariant(), c.variant);
    EXPECT_EQ(tmr->GetBlockSize(), 20);
    ASSERT_EQ(tmr->AttachToReader(m_reader, false), SC_OK);
    EXPECT_EQ(tmr->GetCardLifeStatus(), c.lifeStatus == -1 ? 2 : c.lifeStatus);
    tmr.reset();
  }
  // A card that went away ends recognition with that error.
  script().atr = hex("3B 75 11 00 FF 14 02 04 2D 01");
  expect({{"*13:00", "", SC_E_NO_SMARTCARD}});
  script().checkCommands = false;
  SCCard* made = nullptr;
  EXPECT_EQ(SCCard_TMR::CreateClassIfRecognizedCard(m_reader, &made), SC_E_NO_SMARTCARD);
  EXPECT_EQ(made, nullptr);
}

TEST_F(Tmr, DateAndIdentifier)
{
  unsigned long t = 0x12345678;
  const unsigned char id[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  expect({{"A0 40 00 00 08 12 34 56 78 DE AD BE EF", "90 00"}});
  EXPECT_EQ(card->TmrSendDateAndSerial(id, &t), SC_OK);
  allUsed();
  // The current time counts from 1999-01-01.
  script().fallback = [](const Bytes&) { return hex("90 00"); };
  script().sent.clear();
  const unsigned long before = static_cast<unsigned long>(std::time(nullptr)) - 915148800UL;
  EXPECT_EQ(card->TmrSendDateAndSerial(nullptr, nullptr), SC_OK);
  const unsigned long after = static_cast<unsigned long>(std::time(nullptr)) - 915148800UL;
  ASSERT_EQ(script().sent.size(), 1u);
  const Bytes& c = script().sent[0];
  ASSERT_EQ(c.size(), 13u);
  unsigned long sentTime = static_cast<unsigned long>(c[5]) << 24 | c[6] << 16 | c[7] << 8 | c[8];
  EXPECT_GE(sentTime, before);
  EXPECT_LE(sentTime, after);
}

TEST_F(Tmr, WriteResendsInBlocksAfter6Cxx)
{
  Bytes data = hex("*300");
  std::vector<scripted::Step> steps = {{toHex(scripted::hex("A0 78 01 2C FF")) + " " + toHex(hex("*255")), "6C 40"}};
  for (int i = 0; i < 4; ++i)
    steps.push_back({"A0 78 01 2C 40 " + toHex(hex("*64@" + std::to_string(64 * i))), "6C 40"});
  steps.push_back({"A0 78 01 2C 2C " + toHex(hex("*44@256")), "90 00"});
  expect(steps);
  EXPECT_EQ(card->TmrWriteDataToCard(0x78, data.data(), 300, 0xFF, 0xFF), SC_OK);
  EXPECT_EQ(card->GetBlockSize(), 0x40);
  allUsed();
  // 6C00 names no block size: the card's refusal, nothing resent.
  expect({{"A0 4A 00 98 05 01 02 03 04 05", "6C 00"}});
  EXPECT_EQ(card->TmrWriteDataToCard(0x4A, hex("01 02 03 04 05").data(), 5, 0x00, 0x98), SC_CardStatus(0x6C00));
  allUsed();
  // A block refused ends the write.
  expect({{"A0 4A 00 98 05 01 02 03 04 05", "6C 02"}, {"A0 4A 00 98 02 01 02", "6B 0B"}});
  EXPECT_EQ(card->TmrWriteDataToCard(0x4A, hex("01 02 03 04 05").data(), 5, 0x00, 0x98), SC_CardStatus(0x6B0B));
  allUsed();
}

TEST_F(Tmr, ReadsCollectGetResponseRounds)
{
  // More bytes than the buffer: the first ones, and the buffer length as success.
  expect({{"A0 7A 05 00 10", "61 20"}, {"00 C0 00 00 20", toHex(hex("*32")) + " 90 00"}});
  unsigned char buf[16];
  EXPECT_EQ(card->ReadBinaryFile(5, buf, sizeof buf, nullptr), 16);
  EXPECT_EQ(toHex(buf, 16), toHex(hex("*16")));
  EXPECT_EQ(card->GetCurrentFile(), 5);
  allUsed();
  EXPECT_TRUE(m_reader->GetAutoGetResponse());
  // A round without data ends the read.
  expect({{"A0 7A 06 00 10", "61 10"}, {"00 C0 00 00 10", "61 10"}});
  EXPECT_EQ(card->ReadBinaryFile(6, buf, sizeof buf, nullptr), 0);
  allUsed();
  // Proprietary refusals.
  expect({{"A0 7A 07 00 10", "6B 15"}});
  EXPECT_EQ(card->ReadBinaryFile(7, buf, sizeof buf, nullptr), SC_E_FILE_NOT_FOUND);
  expect({{"A0 7A 07 00 10", "61 10"}, {"00 C0 00 00 10", "6B 10"}});
  EXPECT_EQ(card->ReadBinaryFile(7, buf, sizeof buf, nullptr), SC_E_ACCESS_DENIED);
  EXPECT_EQ(card->ReadBinaryFile(0x100, buf, sizeof buf, nullptr), SC_E_FILE_NOT_FOUND);
  // One answer longer than asked for is malformed, never a filled buffer.
  expect({{"A0 7A 08 00 10", toHex(hex("*20")) + " 90 00"}});
  EXPECT_EQ(card->ReadBinaryFile(8, buf, sizeof buf, nullptr), SC_E_INVALID_DATA_FORMAT);
  allUsed();
}

TEST_F(Tmr, HostFileList)
{
  expect({{"A0 10 00 00", "61 04"},
          {"00 C0 00 00 04", "01 0C 00 10 61 04"},
          {"00 C0 00 00 04", "02 FF 00 00 61 04"},
          {"00 C0 00 00 04", "03 00 01 00 90 00"}});
  unsigned short ids[8] = {};
  EXPECT_EQ(card->ListFiles(ids, 8), 2);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 3);
  allUsed();
  SCFileHeader* h = nullptr;
  ASSERT_EQ(card->SelectFileById(3, &h), SC_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetSize(), 0x100);
  SCFileHeader::Destroy(h);
  // Deleting a file drops it from the list and makes the root current.
  expect({{"A0 7E 03 00", "90 00"}});
  EXPECT_EQ(card->DeleteFileById(0xFFFF), SC_OK);
  EXPECT_EQ(card->GetCurrentFile(), 0x3F00);
  EXPECT_EQ(card->GetFileList().GetCount(), 1);
  allUsed();
  // The root is no file: nothing sent.
  expect({});
  EXPECT_EQ(card->DeleteFileById(0xFFFF), SC_E_FILE_NOT_FOUND);
  const unsigned short path[2] = {0x3F00, 0x0105};
  EXPECT_EQ(card->SelectByPath(path, 2, nullptr), SC_E_FILE_NOT_FOUND);
  // A card that lists for ever stops at 255 files.
  size_t rounds = 0;
  script().fallback = [&rounds](const Bytes& c) {
    if (c[1] == 0x10)
      return hex("61 04");
    ++rounds;
    return hex("01 0C 00 10 61 04");
  };
  EXPECT_GE(card->ListFiles(ids, 8), 0);
  EXPECT_EQ(rounds, 255u);
}

TEST_F(Tmr, CreateAndWriteKeepTheList)
{
  expect({{"A0 78 00 05 05 07 0C 41 42 43", "90 00"}});
  static const SCSecurityObjectInfo info(0, 1, 255);
  EXPECT_EQ(card->CreateAndWriteBinaryFile(hex("41 42 43").data(), 3, 7, SC_FLS_DEFAULT, 0x0001, info, nullptr), SC_OK);
  allUsed();
  ASSERT_NE(card->GetFileList().FindById(7), nullptr);
  EXPECT_EQ(card->GetFileList().FindById(7)->length, 3u);
  expect({{"A0 78 00 03 03 07 0C 5A", "6B 12"}});
  EXPECT_EQ(card->CreateAndWriteBinaryFile(hex("5A").data(), 1, 7, SC_FLS_DEFAULT, 0x0001, info, nullptr),
            SC_E_ALREADY_EXISTS);
  EXPECT_EQ(card->CreateAndWriteBinaryFile(hex("5A").data(), 1, 0x100, SC_FLS_DEFAULT, 0x0001, info, nullptr),
            SC_CardStatus(0x6A80));
  allUsed();
  struct Row {
    unsigned long long permissions;
    unsigned char access;
  } rows[] = {{0x0001, 0x0C}, {0x0021, 0x00}, {0x0010, 0x0D}, {0x2010, 0x05},
              {0x1000, 0x0E}, {0x1002, 0x0A}, {0x0000, 0x0F}, {0x0020, 0x0B}};
  for (const Row& r : rows)
    EXPECT_EQ(SCCard_TMR::TmrBuildFileAaccessConditions(r.permissions), r.access) << r.permissions;
}

TEST_F(Tmr, PinBlocksAndMasking)
{
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  expect({{"A0 74 00 00 08 34 37 31 39 00 00 00 00", "90 00"},
          {"A0 74 00 00 08 34 37 31 39 35 35 35 35", "6B 04"},
          {"A0 58 00 00 10 34 37 31 39 00 00 00 00 38 38 38 38 38 38 00 00", "6B 03"},
          {"A0 24 00 00 01", "03 90 00"},
          {"A0 24 00 00 01", "00 90 00"}});
  EXPECT_EQ(card->VerifyPin(0, "4719", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0, "4719555512", -1), SC_E_VERIFY_FAILED);
  EXPECT_EQ(card->ChangePin(0, "4719", "888888", -1, -1), SC_E_PIN_BLOCKED);
  EXPECT_EQ(card->VerifyPin(0, nullptr, 0), 3);
  EXPECT_EQ(card->VerifyPin(0, nullptr, 0), SC_E_PIN_BLOCKED);
  allUsed();
  bool sawVerify = false;
  for (std::string line : logLines()) {
    for (char& ch : line)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(line.find("34 37 31 39"), std::string::npos) << line;
    EXPECT_EQ(line.find("38 38 38"), std::string::npos) << line;
    sawVerify = sawVerify || line.find("a0 74") != std::string::npos;
  }
  EXPECT_TRUE(sawVerify);
}

TEST_F(Tmr, DeletingTheCardEmptiesTheListAndSendsTheDate)
{
  expect({{"A0 10 00 00", "61 04"}, {"00 C0 00 00 04", "01 0C 00 10 90 00"}});
  unsigned short ids[4];
  ASSERT_EQ(card->ListFiles(ids, 4), 1);
  expect({{"A0 80 00 00", "90 00"}, {"*13:00", "90 00"}});
  script().checkCommands = false;
  EXPECT_EQ(card->DeleteCard(), SC_OK);
  EXPECT_EQ(toHex(Bytes(script().sent[1].begin(), script().sent[1].begin() + 5)), "A0 40 00 00 08");
  EXPECT_EQ(card->GetFileList().GetCount(), 0);
  EXPECT_EQ(card->GetCardLifeStatus(), 2);
  allUsed();
  script().checkCommands = true;
  expect({{"A0 80 00 00", "69 85"}});
  EXPECT_EQ(card->DeleteCard(), SC_E_ALREADY_INITIALIZED);
  EXPECT_EQ(card->DeleteDir(0x5000), SC_E_FILE_NOT_FOUND);
  // Initialisation: 17 bytes, refusals mapped.
  Bytes init(17, 0x42);
  expect({{"A0 3E 00 11 11 " + toHex(init), "6B 0B"}, {"A0 3E 00 11 11 " + toHex(init), "90 00"}});
  EXPECT_EQ(card->InitializeCard(init.data(), 17), SC_E_INVALID_DATA_VALUE);
  EXPECT_EQ(card->InitializeCard(init.data(), 17), SC_OK);
  EXPECT_EQ(card->GetCardLifeStatus(), 3);
  allUsed();
}

TEST_F(Tmr, IdentitySerialAndCardData)
{
  expect({{"A0 26 00 00 08", "01 02 03 04 05 06 07 08 90 00"}, {"A0 28 00 00 08", "69 85"}});
  unsigned char serial[16];
  EXPECT_EQ(card->GetCardSerialNumber(serial, sizeof serial), 8);
  expect({{"A0 26 00 00 08", "01 02 03 04 05 06 07 08 90 00"}, {"A0 28 00 00 08", "11 12 13 14 15 16 17 18 90 00"}});
  EXPECT_EQ(card->GetCardSerialNumber(serial, sizeof serial), 16);
  EXPECT_EQ(serial[8], 0x11);
  allUsed();
  Bytes data(152, 0x01);
  EXPECT_EQ(card->WriteCardIdData(data.data(), 151), SC_E_INVALID_DATA_LENGTH);
  EXPECT_EQ(card->WriteCardIdData(data.data(), 152), SC_E_INVALID_DATA_VALUE);
  EXPECT_EQ(card->InitializeCard(data.data(), 16), SC_E_INVALID_DATA_LENGTH);
  SCCardInfo_t info;
  ASSERT_EQ(card->GetCardInfo(&info), SC_OK);
  EXPECT_EQ(toHex(info.capabilities, 12), "08 08 00 FF 00 10 00 00 01 30 02 00");
  EXPECT_EQ(info.capabilities[60], 1);
  EXPECT_EQ(card->GetCardType(nullptr), 5);
  EXPECT_EQ(card->GetChipVersion(), 0x8916160AL);
}

}  // namespace
