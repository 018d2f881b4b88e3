// The ClassIC applet driver against scripted card answers: recognition by ATR
// rows, masks, historical-byte markers, the life-cycle byte and the applet
// probe; re-selection after another application took the channel; identity,
// CPLC serial number, free space and the masking of object values in the log.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "sc_card_classic.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::Step;
using scripted::toHex;

const char* const kAppletSelect = "00 A4 04 00 10 A0 00 00 00 77 01 03 00 06 10 00 00 00 00 00 02";

// Row 0 with life-cycle byte 1: taken without a probe.
const char* const kRow0Selected = "3B 7B 18 00 00 00 31 E8 54 27 E6 01 00 01 90 00";
const char* const kRow0 = "3B 7B 18 00 00 00 31 E8 54 27 E6 01 00 07 90 00";
const char* const kRow3 = "3B 7B 18 00 00 00 31 C0 64 77 E9 10 00 01 90 00";

class ClassIC : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    script().atr = hex(kRow0Selected);
    connect(SC_RF_PROTO_T1, false);
  }
  void TearDown() override
  {
    card.reset();
    ReaderFixture::TearDown();
  }
  // A driver made by the recognizer for this ATR and attached to the reader.
  void make(const char* atr, std::vector<Step> probe = {})
  {
    script().atr = hex(atr);
    expect(std::move(probe));
    SCCard* made = nullptr;
    ASSERT_EQ(SCCard_ClassIC::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
    card.reset(dynamic_cast<SCCard_ClassIC*>(made));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
    allUsed();
  }
  // The log in upper case, as toHex writes bytes.
  std::string log() const
  {
    std::string all;
    for (const std::string& l : logLines())
      all += l + "\n";
    for (char& ch : all)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return all;
  }
  std::unique_ptr<SCCard_ClassIC> card;
};

TEST_F(ClassIC, RecognitionTable)
{
  struct Case {
    const char* what;
    const char* atr;
    const char* probe;  // answer to the applet SELECT; null: no SELECT sent
    long result;
    int row;
    int lifeCycle;
    bool selected;
  } cases[] = {
      {"row 0, life cycle 1: no probe", kRow0Selected, nullptr, SC_OK, 0, 1, true},
      {"row 0, life cycle 7: probe answers", kRow0, "90 00", SC_OK, 0, 1, true},
      {"row 0, probe fails: accepted from the table", kRow0, "6A 82", SC_OK, 0, 7, false},
      {"row 0, masked-out bytes differ", "3B 7B 18 00 00 00 31 E8 54 27 E6 01 00 01 12 34", nullptr, SC_OK, 0, 1, true},
      {"row 1, life cycle 1", "3B FB 96 00 00 81 31 FE 45 00 31 E8 54 27 E6 01 00 01 90 00 8F", nullptr, SC_OK, 1, 1,
       true},
      {"row 2, life cycle 0F", "3B FB 18 00 00 81 31 FE 45 00 31 E8 54 27 E6 01 00 0F 90 00 32", "61 10", SC_OK, 2, 1,
       true},
      {"row 3 always probes", kRow3, "90 00", SC_OK, 3, 1, true},
      {"row 4, probe fails", "3B FB 96 00 00 81 31 FE 45 00 31 C0 64 77 E9 10 00 0F 90 00 E2", "6D 00", SC_OK, 4, 0x0F,
       false},
      // Outside the table: the historical bytes name the row.
      {"issuer marker, life cycle 1", "3B 09 00 54 27 E6 01 00 01 90 00", nullptr, SC_OK, 0, 1, true},
      {"issuer marker, life cycle 7, probe fails", "3B 09 00 54 27 E6 01 00 07 90 00", "6A 82", SC_E_CARD_UNSUPPORTED,
       -1, 0, false},
      {"masked nibble differs: marker row, probe fails", "3B 7B 18 00 00 00 31 E8 54 27 E6 01 00 17 90 00", "6A 82",
       SC_E_CARD_UNSUPPORTED, -1, 0, false},
      {"pre-issuing marker", "3B 09 00 64 77 E9 10 00 01 90 00", "90 00", SC_OK, 3, 1, true},
      {"other pre-issuing data", "3B 09 00 64 77 E9 10 01 01 90 00", "90 00", SC_OK, 5, 1, true},
      {"unknown card, applet present", "3B 02 11 22", "90 00", SC_OK, 5, 1, true},
      {"unknown card, no applet", "3B 02 11 22", "6A 82", SC_E_CARD_UNSUPPORTED, -1, 0, false},
      {"no historical bytes", "3B 00", "6A 82", SC_E_CARD_UNSUPPORTED, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script().atr = hex(c.atr);
    if (c.probe != nullptr)
      expect({{kAppletSelect, c.probe}});
    else
      expect({});
    SCCard* made = nullptr;
    EXPECT_EQ(SCCard_ClassIC::CreateClassIfRecognizedCard(m_reader, &made), c.result);
    allUsed();
    std::unique_ptr<SCCard_ClassIC> got(dynamic_cast<SCCard_ClassIC*>(made));
    if (c.result != SC_OK) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetReader(), nullptr);
    EXPECT_EQ(got->GetCardRow(), c.row);
    EXPECT_EQ(got->GetLifeCycleByte(), c.lifeCycle);
    EXPECT_EQ(got->GetCardName(), std::string(SCCard_ClassIC::cardInfo[c.row].name));
    EXPECT_EQ(got->GetSelectedAppletAIDLen(), c.selected ? 16 : 0);
    if (c.selected) {
      EXPECT_EQ(toHex(got->GetSelectedAppletAID(), 16), toHex(SCCard_ClassIC::appletId, 16));
    }
  }
}

TEST_F(ClassIC, ProbeTransportErrorIsReturned)
{
  script().atr = hex("3B 02 11 22");
  expect({{kAppletSelect, "", SC_E_NO_SMARTCARD}});
  SCCard* made = nullptr;
  EXPECT_EQ(SCCard_ClassIC::CreateClassIfRecognizedCard(m_reader, &made), SC_E_NO_SMARTCARD);
  EXPECT_EQ(made, nullptr);
}

TEST_F(ClassIC, FactoryMakesTheDriver)
{
  ReaderFixture::TearDown();
  m_reader = nullptr;
  ReaderFixture::SetUp();
  script().atr = hex(kRow0Selected);
  script().protocol = SC_RF_PROTO_T1;
  // Recognizers tried before this one may probe for their own applets.
  script().fallback = [](const Bytes&) { return hex("6A 82"); };
  SCReader::SetCardFactory(SCCard::CreateCard);
  ASSERT_EQ(SCReader::CreateReaderContext("Scripted Reader 0", &m_reader, 1), SC_OK);
  ASSERT_EQ(m_reader->Init(0), SC_OK);
  ASSERT_EQ(m_reader->Connect(SC_RF_SHARED), SC_OK);
  SCCard_ClassIC* made = dynamic_cast<SCCard_ClassIC*>(m_reader->GetCard());
  ASSERT_NE(made, nullptr);
  int model = 0;
  EXPECT_EQ(made->GetCardType(&model), 4);
  EXPECT_EQ(model, 0);
}

TEST_F(ClassIC, Identity)
{
  struct Case {
    const char* atr;
    const char* probe;
    long version;
    int model;
  } cases[] = {
      {kRow0Selected, nullptr, 0x05040000, 0},
      {kRow3, "90 00", 0x05040300, 50},
      {"3B 02 11 22", "90 00", 0x05040500, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atr);
    std::vector<Step> probe;
    if (c.probe != nullptr)
      probe.push_back({kAppletSelect, c.probe});
    make(c.atr, probe);
    EXPECT_EQ(card->GetCardVersion(), c.version);
    EXPECT_EQ(card->GetChipVersion(), 0x050E1100);
    int model = 0;
    EXPECT_EQ(card->GetCardType(&model), 4);
    EXPECT_EQ(model, c.model);
    SCCardInfo_t info;
    ASSERT_EQ(card->GetCardInfo(&info), SC_OK);
    EXPECT_EQ(info.cardType, 4);
    EXPECT_EQ(info.model, c.model);
    EXPECT_EQ(toHex(info.capabilities, 16), "04 7F FF 00 00 00 01 00 11 01 07 03 5F 00 03 08");
    EXPECT_EQ(toHex(info.capabilities + 56, 8), "32 00 00 08 00 00 00 00");
    EXPECT_NE(info.capabilities[12] & 0x04, 0);  // private-key import
    card.reset();
  }
}

TEST_F(ClassIC, LifeStatusFollowsAppletSelection)
{
  struct Case {
    const char* atr;
    const char* probe;
    const char* answer;  // to the applet selection
    long status;
  } cases[] = {
      {kRow0Selected, nullptr, "90 00", 3},
      {kRow0Selected, nullptr, "6A 82", 2},       // applet missing on a type-0 card
      {kRow3, "90 00", "6A 82", 1},               // and on another type
      {kRow0Selected, nullptr, "69 85", 3},       // other failure: unknown, read from the ATR again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<Step> probe;
    if (c.probe != nullptr)
      probe.push_back({kAppletSelect, c.probe});
    make(c.atr, probe);
    expect({{std::string(kAppletSelect) + " 00", c.answer}});
    card->SelectClassICApplet(nullptr);
    allUsed();
    EXPECT_EQ(card->GetCardLifeStatus(), c.status);
    card.reset();
  }
}

TEST_F(ClassIC, ReselectsAfterLostChannel)
{
  make(kRow0Selected);
  const std::string applet = std::string(kAppletSelect) + " 00";
  // Another file: the applet comes back, but the current directory is lost.
  expect({{"00 A4 00 00 02 50 15 00", "6A 86"}, {applet, "90 00"}});
  EXPECT_EQ(card->SelectById(0x5015, nullptr), SC_E_CARD_NEEDED_REINIT);
  allUsed();
  // The MF: selected again after the applet.
  expect({{"00 A4 00 00 02 3F 00 00", "6A 86"}, {"00 A4 00 00 00", "6A 86"}, {applet, "90 00"},
          {"00 A4 00 00 02 3F 00 00", "90 00"}});
  EXPECT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  allUsed();
  // The applet itself is gone: its result.
  expect({{"00 A4 00 00 02 50 15 00", "6A 86"}, {applet, "6A 82"}});
  EXPECT_EQ(card->SelectById(0x5015, nullptr), SC_E_FILE_NOT_FOUND);
  allUsed();
  EXPECT_EQ(card->GetLifeCycleByte(), 7);
  // An absolute path is repeated; a missing applet keeps the first result.
  const unsigned short path[2] = {0x3F00, 0x5015};
  expect({{"00 A4 08 00 02 50 15 00", "6A 86"}, {applet, "90 00"}, {"00 A4 08 00 02 50 15 00", "90 00"}});
  EXPECT_EQ(card->SelectByPath(path, 2, nullptr), SC_OK);
  allUsed();
  expect({{"00 A4 08 00 02 50 15 00", "6A 86"}, {applet, "6A 82"}});
  EXPECT_EQ(card->SelectByPath(path, 2, nullptr), SC_CardStatus(0x6A86));
  allUsed();
  const unsigned short relative[2] = {0x5015, 0x4401};
  expect({{"00 A4 09 00 04 50 15 44 01 00", "6A 86"}, {applet, "90 00"}});
  EXPECT_EQ(card->SelectByPath(relative, 2, nullptr), SC_E_CARD_NEEDED_REINIT);
  allUsed();
  // Other failures are not taken for a lost channel.
  expect({{"00 A4 00 00 02 50 15 00", "6A 82"}});
  EXPECT_EQ(card->SelectById(0x5015, nullptr), SC_E_FILE_NOT_FOUND);
  allUsed();
  // The current file cannot be selected on this card.
  expect({});
  EXPECT_EQ(card->SelectById(0xFFFF, nullptr), SC_E_UNSUPPORTED_FEATURE);
  EXPECT_TRUE(script().sent.empty());
}

TEST_F(ClassIC, SelectParsesTheHeaderAndKeepsTheMf)
{
  make(kRow0Selected);
  expect({{"00 A4 00 00 02 3F 00 00", "62 08 83 02 3F 00 82 02 38 00 90 00"}});
  SCFileHeader* h = nullptr;
  const unsigned short mf = 0x3F00;
  ASSERT_EQ(card->Select(2, &mf, 1, &h), SC_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetFid(), 0x3F00);
  EXPECT_TRUE(card->WasMFHeaderRead());
  SCFileHeader::Destroy(h);
  allUsed();
}

TEST_F(ClassIC, SerialNumberFromCplc)
{
  const std::string cplc = "*42";  // bytes 00 .. 29
  const std::string applet = std::string(kAppletSelect) + " 00";
  const char* const cmSelect = "00 A4 04 00 00";
  struct Case {
    const char* what;
    std::string fci;       // the card manager's answer to SELECT
    std::string getData;   // null string: no GET DATA
    long idResult;
    long serialResult;
  } cases[] = {
      {"GET DATA", "6F 04 84 02 A0 00 90 00", "9F 7F 2A " + cplc + " 90 00", 42, 8},
      {"in the proprietary template", "6F 33 84 02 A0 00 A5 2D 9F 7F 2A " + cplc + " 90 00", "", 42, 8},
      {"wrong tag", "6F 04 84 02 A0 00 90 00", "9F 6F 2A " + cplc + " 90 00", SC_E_NO_REFERENCED_DATA,
       SC_E_NO_REFERENCED_DATA},
      {"short CPLC", "6F 04 84 02 A0 00 90 00", "9F 7F 29 *41 90 00", 41, SC_E_NO_REFERENCED_DATA},
      {"refused", "6F 04 84 02 A0 00 90 00", "6A 88", SC_CardStatus(0x6A88), SC_CardStatus(0x6A88)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(kRow0Selected);
    std::vector<Step> steps = {{cmSelect, c.fci}, {applet, "90 00"}};
    if (!c.getData.empty())
      steps.insert(steps.end(), {{cmSelect, c.fci}, {"80 CA 9F 7F 00", c.getData}, {applet, "90 00"}});
    expect(steps);
    unsigned char serial[8] = {};
    EXPECT_EQ(card->GetCardSerialNumber(serial, sizeof serial), c.serialResult);
    allUsed();
    if (c.serialResult == 8) {
      EXPECT_EQ(toHex(serial, 8), "0A 0B 10 11 0C 0D 0E 0F");
    }
    // The header is kept: a second read needs no card-manager visit for the
    // template, only the GET DATA round.
    steps.erase(steps.begin(), steps.begin() + 2);
    expect(steps);
    unsigned char id[128];
    EXPECT_EQ(card->ReadCardIdData(id, sizeof id), c.idResult);
    allUsed();
    card.reset();
  }
}

TEST_F(ClassIC, FreeSpace)
{
  struct Case {
    const char* what;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"two bytes", {{"80 CA DF 64 05", "DF 64 02 12 34 90 00"}}, 0x1234},
      {"shorter answer", {{"80 CA DF 64 05", "6C 03"}, {"80 CA DF 64 03", "81 01 64 90 00"}}, 100},
      {"longer answer", {{"80 CA DF 64 05", "6C 06"}, {"80 CA DF 64 06", "81 04 00 01 00 00 90 00"}}, 0x10000},
      {"a second shorter correction is not followed",
       {{"80 CA DF 64 05", "6C 03"}, {"80 CA DF 64 03", "6C 04"}}, SC_E_UNSUPPORTED_FEATURE},
      {"a second longer correction is not followed",
       {{"80 CA DF 64 05", "6C 06"}, {"80 CA DF 64 06", "6C 07"}}, SC_E_UNSUPPORTED_FEATURE},
      {"five-byte value",
       {{"80 CA DF 64 05", "6C 07"}, {"80 CA DF 64 07", "81 05 01 02 03 04 05 90 00"}}, SC_E_UNSUPPORTED_FEATURE},
      {"empty value", {{"80 CA DF 64 05", "81 00 90 00"}}, SC_E_UNSUPPORTED_FEATURE},
      {"truncated element", {{"80 CA DF 64 05", "81 04 01 02 90 00"}}, SC_E_UNSUPPORTED_FEATURE},
      {"refused", {{"80 CA DF 64 05", "6A 88"}}, SC_E_UNSUPPORTED_FEATURE},
  };
  make(kRow0Selected);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    EXPECT_EQ(card->ReadFreeCardSpace(), c.result);
    allUsed();
  }
  // Asked once, then cached until an update or an invalidation.
  expect({{"80 CA DF 64 05", "81 02 01 00 90 00"}});
  EXPECT_EQ(card->GetCardFreeSpace(), 256);
  EXPECT_EQ(card->GetCardFreeSpace(), 256);
  allUsed();
  expect({{"80 CA DF 64 05", "81 02 01 01 90 00"}});
  EXPECT_EQ(card->UpdateFreeCardSpace(), 257);
  EXPECT_EQ(card->GetCardFreeSpace(), 257);
  allUsed();
  card->InvalidateFreeSpace();
  expect({{"80 CA DF 64 05", "6A 88"}, {"80 CA DF 64 05", "81 01 07 90 00"}});
  EXPECT_EQ(card->GetCardFreeSpace(), SC_E_UNSUPPORTED_FEATURE);  // an error is not cached
  EXPECT_EQ(card->GetCardFreeSpace(), 7);
  allUsed();
}

// A security-object PUT DATA: class, identifier, options, type, then the value.
std::string bso(const char* cls, const char* options, const char* type, const std::string& value, bool sm = false)
{
  std::string s = std::string("83 02 ") + cls + " 01 85 08 " + options + " 03 " + type +
                  " 03 FF FF 00 04 86 07 00 00 00 FF FF 00 FF";
  if (sm)
    s += " CB 10 *16:00";
  Bytes v = hex(value);
  char len[4];
  std::snprintf(len, sizeof len, "%02X", static_cast<unsigned>(v.size()));
  return s + " 8F " + len + " " + value;
}

TEST_F(ClassIC, BsoValuesHiddenInTheLog)
{
  struct Case {
    const char* what;
    std::string data;
    bool visible;
  } cases[] = {
      {"PIN", bso("00", "02", "87", "31 32 33 34 35 36"), false},
      {"PIN with secure-messaging conditions", bso("00", "02", "87", "31 32 33 34 35 36", true), false},
      {"combination object", bso("00", "02", "7F", "01 02 FF"), true},
      {"authentication key", bso("00", "83", "87", "*16@200"), false},
      {"key object with options 01", bso("01", "01", "87", "*16@200"), false},
      {"other key object", bso("05", "00", "87", "*16@200"), false},
      {"RSA modulus", bso("20", "22", "87", "81 01 00 *64@150"), true},
      {"RSA private exponent", bso("21", "22", "87", "81 01 00 *64@150"), false},
      {"further RSA component", bso("35", "22", "87", "09 00 *8@200"), false},
      {"all-zero key of another class", bso("36", "22", "87", "*8:00"), false},
      {"not the object layout", "84 02 00 01 *40@180", false},
  };
  make(kRow0Selected);
  card->SetLogFlags(SCCard::LOG_APDU);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startLog();
    Bytes data = hex(c.data);
    expect({{"00 DA 01 6E " + toHex(Bytes{static_cast<unsigned char>(data.size())}) + " " + toHex(data), "90 00"}});
    ASSERT_EQ(card->PutData(static_cast<unsigned char>(0x01), static_cast<unsigned char>(0x6E), data.data(),
                            static_cast<unsigned short>(data.size())),
              SC_OK);
    allUsed();
    const std::string all = log();
    const size_t at = data.size() > 25 && data[23] == 0x8F ? 25 : (data.size() > 43 && data[41] == 0x8F ? 43 : 0);
    const std::string value = toHex(data.data() + at, data.size() - at);
    EXPECT_EQ(all.find(value) != std::string::npos, c.visible) << all;
    if (at != 0) {
      EXPECT_NE(all.find(toHex(data.data(), at)), std::string::npos) << "the object header stays readable";
    }
    logDelFileLog();
    std::FILE* f = std::fopen(m_logPath.c_str(), "w");
    if (f != nullptr)
      std::fclose(f);
  }
}

TEST_F(ClassIC, ChainedObjectHiddenInEveryPart)
{
  make(kRow0Selected);
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  Bytes first = hex(bso("21", "22", "87", "81 01 00 *40@100"));
  Bytes second = hex("*40@140");
  expect({{"10 DA 01 6E " + toHex(Bytes{static_cast<unsigned char>(first.size())}) + " " + toHex(first), "90 00"},
          {"00 DA 01 6E 28 " + toHex(second), "90 00"}});
  ASSERT_EQ(card->SendCommand(0x10, 0xDA, 0x01, 0x6E, first.data(), static_cast<unsigned short>(first.size()),
                              nullptr, nullptr),
            SC_OK);
  ASSERT_EQ(card->SendCommand(0x00, 0xDA, 0x01, 0x6E, second.data(), 40, nullptr, nullptr), SC_OK);
  allUsed();
  const std::string all = log();
  EXPECT_EQ(all.find(toHex(first.data() + 28, 20)), std::string::npos) << all;
  EXPECT_EQ(all.find(toHex(second.data(), 20)), std::string::npos) << all;
}

TEST_F(ClassIC, SensitiveCommands)
{
  make(kRow0Selected);
  struct Case {
    const char* header;
    bool sensitive;
  } cases[] = {
      {"80 DA 01 00", true},   // PUT DATA of a key value
      {"80 DA 02 00", false},
      {"80 24 00 01", true},   // key change
      {"80 E6 0C 00", true},   // INSTALL with the initial key
      {"00 20 00 01", true},   // VERIFY, as every card
      {"00 B0 00 00", false},
      {"80 CA DF 64", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Bytes h = hex(c.header);
    EXPECT_EQ(card->IsCommandSensitive(h.data(), 4), c.sensitive);
  }
}

}  // namespace

namespace {

TEST_F(ClassIC, BinaryFileSpace)
{
  struct Case {
    int size;
    const char* free;  // answer to the free-space query
    long result;
    const char* sizeObject;  // expected in the CREATE FILE header; null: nothing created
  } cases[] = {
      {100, "81 02 00 C0 90 00", SC_OK, "80 02 00 64"},
      {100, "81 02 00 BF 90 00", SC_E_NO_SPACE_ON_CARD, nullptr},
      {0, "81 02 00 80 90 00", SC_OK, "80 02 00 01"},
      {0, "81 02 00 7F 90 00", SC_E_NO_SPACE_ON_CARD, nullptr},
      {300, "6A 88", SC_OK, "80 02 01 2C"},  // unknown free space: not checked
  };
  make(kRow0Selected);
  const SCSecurityObjectInfo info(0x01, 0x02, 0xFF);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    card->InvalidateFreeSpace();
    std::vector<Step> steps = {{"80 CA DF 64 05", c.free}};
    expect(steps);
    script().fallback = [](const Bytes&) { return hex("90 00"); };
    SCFileHeader* h = nullptr;
    EXPECT_EQ(card->CreateBinaryFile(c.size, 0x5001, SC_FLS_DEFAULT, 0x12, info, &h), c.result);
    SCFileHeader::Destroy(h);
    if (c.sizeObject == nullptr) {
      EXPECT_EQ(script().sent.size(), 1u);
      continue;
    }
    ASSERT_EQ(script().sent.size(), 2u);
    const std::string create = toHex(script().sent[1]);
    EXPECT_EQ(create.substr(0, 12), "00 E0 00 00 ");
    EXPECT_EQ(create.substr(15, 2), "62");
    EXPECT_NE(create.find(c.sizeObject), std::string::npos) << create;
    EXPECT_NE(create.find("83 02 50 01"), std::string::npos) << create;
    EXPECT_NE(create.find("85 01 01"), std::string::npos) << create;
  }
  EXPECT_EQ(SCCard_ClassIC::BinaryFileSpace(0x7F81), 0x8000u);
  script().fallback = nullptr;
  expect({});
  EXPECT_EQ(card->CreateBinaryFile(0x7F81, 0x5001, SC_FLS_DEFAULT, 0x12, info, nullptr), SC_E_NO_SPACE_ON_CARD);
  // A directory with contents is not deleted; a deletion forgets the free space.
  expect({{"00 E4 00 00 02 50 01", "69 85"}, {"00 E4 00 00 02 50 01", "90 00"}, {"80 CA DF 64 05", "81 01 10 90 00"}});
  EXPECT_EQ(card->DeleteFileById(0x5001), SC_E_DIR_NOT_EMPTY);
  EXPECT_EQ(card->DeleteFileById(0x5001), SC_OK);
  EXPECT_EQ(card->GetCardFreeSpace(), 16);
  allUsed();
  EXPECT_EQ(card->DeleteFileById(0xFFFF), SC_E_UNSUPPORTED_FEATURE);
}

TEST_F(ClassIC, ResizeRecreatesTheFile)
{
  make(kRow0Selected);
  const char* const select = "00 A4 00 00 02 50 01 00";
  const char* const fcp = "62 10 80 02 00 64 82 03 01 00 00 83 02 50 01 85 01 01 90 00";
  struct Case {
    const char* what;
    int size;
    const char* free;
    std::vector<Step> then;  // after the free-space query and the selection
    long result;
  } cases[] = {
      {"grows by exactly the free space", 200, "81 01 80 90 00",
       {{"00 E4 00 00 02 50 01", "90 00"}, {"00 E0 00 00 12 62 10 80 02 00 C8 82 03 01 00 00 83 02 50 01 85 01 01", "90 00"}},
       SC_OK},
      {"grows beyond it", 300, "81 01 40 90 00", {}, SC_E_NO_SPACE_ON_CARD},
      {"same size", 100, "81 01 40 90 00", {}, SC_OK},
      {"memory runs out on re-creation", 50, "81 01 40 90 00",
       {{"00 E4 00 00 02 50 01", "90 00"}, {"00 E0 00 00 12 62 10 80 02 00 32 82 03 01 00 00 83 02 50 01 85 01 01", "6A 84"}},
       sc_detail::code(0xE000000000000027ULL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    card->InvalidateFreeSpace();
    std::vector<Step> steps = {{"80 CA DF 64 05", c.free}, {select, fcp}};
    steps.insert(steps.end(), c.then.begin(), c.then.end());
    expect(steps);
    EXPECT_EQ(card->ResizeBinaryFile(0x5001, c.size, nullptr), c.result);
    allUsed();
  }
  // Only binary files.
  card->InvalidateFreeSpace();
  expect({{"80 CA DF 64 05", "6A 88"}, {select, "62 0C 82 03 38 00 00 83 02 50 01 85 01 01 90 00"}});
  EXPECT_EQ(card->ResizeBinaryFile(0x5001, 10, nullptr), SC_E_INVALID_FILE_TYPE);
  allUsed();
}

// A file made beside another one takes its header, access conditions
// included, with the new identifier and size; the old file is not touched.
TEST_F(ClassIC, FileMadeBesideTakesTheOldHeader)
{
  make(kRow0Selected);
  const char* const select = "00 A4 00 00 02 50 01 00";
  const char* const fcp = "62 1B 80 02 00 64 82 03 01 00 00 83 02 50 01 85 01 01 86 09 00 03 FF FF FF 04 FF FF FF 90 00";
  const char* const create =
      "00 E0 00 00 1D 62 1B 80 02 00 C8 82 03 01 00 00 83 02 50 81 85 01 01 86 09 00 03 FF FF FF 04 FF FF FF";
  struct Case {
    const char* what;
    int size;
    const char* free;
    std::vector<Step> then;  // after the free-space query
    long result;
  } cases[] = {
      {"made with the old conditions", 200, "81 02 01 40 90 00", {{select, fcp}, {create, "90 00"}}, SC_OK},
      {"the new identifier is taken", 200, "81 02 01 40 90 00", {{select, fcp}, {create, "6A 89"}},
       SC_E_ALREADY_EXISTS},
      {"memory runs out", 200, "81 02 01 40 90 00", {{select, fcp}, {create, "6A 84"}}, SC_E_NO_SPACE_ON_CARD},
      {"no room for it", 200, "81 02 01 3F 90 00", {}, SC_E_NO_SPACE_ON_CARD},
      {"no old file", 200, "81 02 01 40 90 00", {{select, "6A 82"}}, SC_E_FILE_NOT_FOUND},
      {"the old file is a directory", 200, "81 02 01 40 90 00",
       {{select, "62 0C 82 03 38 00 00 83 02 50 01 85 01 01 90 00"}}, SC_E_INVALID_FILE_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    card->InvalidateFreeSpace();
    std::vector<Step> steps = {{"80 CA DF 64 05", c.free}};
    steps.insert(steps.end(), c.then.begin(), c.then.end());
    expect(steps);
    EXPECT_EQ(card->CreateBinaryFileLike(0x5001, 0x5081, c.size), c.result);
    allUsed();
  }
  expect({});
  EXPECT_EQ(card->CreateBinaryFileLike(0x5001, 0x5001, 10), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->CreateBinaryFileLike(0x5001, 0x5081, -1), SC_E_BAD_PARAMS);
  allUsed();
}

}  // namespace
