// The ClassIC security-object commands byte for byte, their chaining, the
// deletion by kind and the PIN commands' answers.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "sc_card_classic.h"
#include "sc_fileheader_classic.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::Step;
using scripted::toHex;

class ClassICBso : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    script().atr = hex("3B 7B 18 00 00 00 31 E8 54 27 E6 01 00 01 90 00");
    connect(SC_RF_PROTO_T1, false);
    SCCard* made = nullptr;
    ASSERT_EQ(SCCard_ClassIC::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
    card.reset(dynamic_cast<SCCard_ClassIC*>(made));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
  }
  void TearDown() override
  {
    card.reset();
    ReaderFixture::TearDown();
  }
  std::unique_ptr<SCCard_ClassIC> card;
};

const unsigned char kAc[7] = {0x00, 0x01, 0x02, 0xFF, 0xFF, 0x03, 0xFF};

TEST_F(ClassICBso, ObjectCommandPerKind)
{
  struct Case {
    const char* what;
    unsigned int component;
    const char* value;
    unsigned char type, tries, minimum, usage;
    const char* command;  // expected data after the header 00 DA 01 6E Lc; empty: refused
    long result;
  } cases[] = {
      {"PIN, defaults", 0x0000, "31 32 33 34", 0xFF, 0xFF, 0xFF, 0xFE,
       "83 02 00 01 85 08 02 03 87 03 FF FF FE 04 86 07 00 01 02 FF FF 03 FF 8F 04 31 32 33 34", SC_OK},
      {"PIN, given limits", 0x0005, "31 32", 0xFF, 0x05, 0x02, 0x00,
       "83 02 05 01 85 08 02 05 87 05 FF FF 00 02 86 07 00 01 02 FF FF 03 FF 8F 02 31 32", SC_OK},
      {"combination", 0x1000, "01 02 FF", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 00 01 85 08 02 00 7F 0F FF FF 00 00 86 07 00 01 02 FF FF 03 FF 8F 03 01 02 FF", SC_OK},
      {"combination of two bytes", 0x1000, "01 02", 0xFF, 0xFF, 0xFF, 0xFF, "", SC_E_BAD_PARAMS},
      {"system key", 0x2000, "*16", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 00 01 85 08 83 00 87 00 FF FF FF 08 86 07 00 01 02 FF FF 03 FF 8F 10 *16", SC_OK},
      {"key of class 01", 0x2001, "*8", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 01 01 85 08 02 00 87 00 FF FF FF 08 86 07 00 01 02 FF FF 03 FF 8F 08 *8", SC_OK},
      {"key with options 01", 0x12001, "*8", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 01 01 85 08 01 00 87 00 FF FF FF 08 86 07 00 01 02 FF FF 03 FF 8F 08 *8", SC_OK},
      {"secure-messaging key", 0x3010, "*16", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 10 01 85 08 83 0F 03 0F FF FF 00 08 86 07 00 01 02 FF FF 03 FF 8F 10 *16", SC_OK},
      {"modulus", 0x4020, "*4@200", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 20 01 85 08 22 00 0C FF FF FF FF 00 86 07 00 01 02 FF FF 03 FF 8F 06 05 00 *4@200", SC_OK},
      {"private exponent", 0x4021, "*4", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 21 01 85 08 02 00 0C FF FF FF FF 00 86 07 00 01 02 FF FF 03 FF 8F 06 05 00 *4", SC_OK},
      {"CRT prime", 0x4031, "*4", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 31 01 85 08 22 00 0D FF FF FF FF 00 86 07 00 01 02 FF FF 03 FF 8F 06 05 00 *4", SC_OK},
      {"component 35", 0x4035, "*2", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 35 01 85 08 21 00 0D FF FF FF FF 00 86 07 00 01 02 FF FF 03 FF 8F 04 03 00 *2", SC_OK},
      {"component 36", 0x4036, "*2", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 36 01 85 08 01 00 0D FF FF FF FF 00 86 07 00 01 02 FF FF 03 FF 8F 04 03 00 *2", SC_OK},
      {"symmetric key", 0x5020, "*16", 0xFF, 0xFF, 0xFF, 0xFF,
       "83 02 20 01 85 08 83 00 03 FF FF FF FF 00 86 07 00 01 02 FF FF 03 FF 8F 10 *16", SC_OK},
      {"other 50xx with its type", 0x5021, "*2", 0x44, 0xFF, 0xFF, 0xFF,
       "83 02 21 01 85 08 00 00 44 FF FF FF FF 00 86 07 00 01 02 FF FF 03 FF 8F 02 *2", SC_OK},
      {"unknown kind", 0x6000, "*2", 0xFF, 0xFF, 0xFF, 0xFF, "", SC_E_BAD_PARAMS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes value = hex(c.value);
    Bytes data = hex(c.command);
    if (data.empty())
      expect({});
    else
      expect({{"00 DA 01 6E " + toHex(Bytes{static_cast<unsigned char>(data.size())}) + " " + toHex(data), "90 00"}});
    EXPECT_EQ(card->PutBsoComponent(0x01, c.component, value.data(), static_cast<unsigned int>(value.size()), kAc,
                                    c.type, c.tries, c.minimum, c.usage, nullptr, SCCard_ClassIC::SM_MODE_DEFAULT),
              c.result);
    allUsed();
  }
}

TEST_F(ClassICBso, SecureMessagingConditionsAndAnswers)
{
  const unsigned char sm[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::string data =
      "83 02 00 02 85 08 02 03 87 03 FF FF 00 04 86 07 00 00 00 00 00 00 00 CB 10 *16@1 8F 04 31 32 33 34";
  const Bytes d = hex(data);
  const std::string cmd = "00 DA 01 6E " + toHex(Bytes{static_cast<unsigned char>(d.size())}) + " " + toHex(d);
  struct Case {
    const char* answer;
    long result;
  } cases[] = {{"90 00", SC_OK}, {"6F 00", SC_E_NO_SPACE_ON_CARD}, {"69 82", SC_CardStatus(0x6982)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    expect({{cmd, c.answer}});
    EXPECT_EQ(card->PutBsoComponent(0x02, 0x0000, reinterpret_cast<const unsigned char*>("1234"), 4, nullptr, 0xFF,
                                    0xFF, 0xFF, 0x00, sm, SCCard_ClassIC::SM_MODE_PLAIN),
              c.result);
    allUsed();
  }
}

TEST_F(ClassICBso, LongModulusIsChained)
{
  Bytes modulus = hex("*256@7");
  const std::string head = "83 02 20 03 85 08 22 00 0C FF FF FF FF 00 86 07 00 01 02 FF FF 03 FF";
  const Bytes first = hex(head + " 8F 82 81 00 " + toHex(Bytes(modulus.begin(), modulus.begin() + 128)));
  struct Case {
    const char* lastAnswer;
    long result;
  } cases[] = {{"90 00", SC_OK}, {"6F 00", SC_E_NO_SPACE_ON_CARD}};
  for (const Case& c : cases) {
    expect({{"10 DA 01 6E " + toHex(Bytes{static_cast<unsigned char>(first.size())}) + " " + toHex(first), "90 00"},
            {"00 DA 01 6E 80 " + toHex(Bytes(modulus.begin() + 128, modulus.end())), c.lastAnswer}});
    EXPECT_EQ(card->PutBsoComponent(0x03, 0x4020, modulus.data(), 256, kAc, 0xFF, 0xFF, 0xFF, 0xFF, nullptr,
                                    SCCard_ClassIC::SM_MODE_DEFAULT),
              c.result);
    allUsed();
  }
  // A refused first part ends the operation.
  expect({{"10 DA 01 6E " + toHex(Bytes{static_cast<unsigned char>(first.size())}) + " " + toHex(first), "69 82"}});
  EXPECT_EQ(card->PutBsoComponent(0x03, 0x4020, modulus.data(), 256, kAc, 0xFF, 0xFF, 0xFF, 0xFF, nullptr,
                                  SCCard_ClassIC::SM_MODE_DEFAULT),
            SC_CardStatus(0x6982));
  allUsed();
}

TEST_F(ClassICBso, DeletionByKind)
{
  struct Case {
    SCCard_ClassIC::BsoType kind;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {SCCard_ClassIC::BSO_PIN, {{"80 E4 01 6E 02 00 05", "90 00"}}, SC_OK},
      {SCCard_ClassIC::BSO_COMBINATION, {{"80 E4 01 6E 02 00 05", "69 84"}}, SC_E_NO_REFERENCED_DATA},
      {SCCard_ClassIC::BSO_SM_KEY, {{"80 E4 01 6E 02 10 05", "90 00"}}, SC_OK},
      {SCCard_ClassIC::BSO_RSA_KEY, {{"80 E4 01 6E 02 30 05", "69 84"}, {"80 E4 01 6E 02 20 05", "90 00"}}, SC_OK},
      {SCCard_ClassIC::BSO_RSA_KEY, {{"80 E4 01 6E 02 30 05", "69 82"}}, SC_CardStatus(0x6982)},
      {SCCard_ClassIC::BSO_SYMMETRIC_KEY, {{"80 E4 01 6E 02 20 05", "90 00"}}, SC_OK},
      {SCCard_ClassIC::BSO_KEY_OPTIONS_01, {{"80 E4 01 6E 02 01 05", "90 00"}}, SC_OK},
      {static_cast<SCCard_ClassIC::BsoType>(0x7000), {}, SC_E_BAD_PARAMS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    expect(c.steps);
    EXPECT_EQ(card->DeleteBso(c.kind, 0x05, SCCard_ClassIC::SM_MODE_DEFAULT), c.result);
    allUsed();
  }
}

TEST_F(ClassICBso, SecurityEnvironments)
{
  expect({{"00 DA 01 6D 0F 83 01 04 86 02 44 00 8F 06 00 11 00 22 33 00", "90 00"},
          {"80 E4 01 6D 01 04", "69 84"},
          {"00 22 F3 04 00", "69 84"},
          {"00 22 F3 04 00", "90 00"}});
  EXPECT_EQ(card->CreateSeo(0x04, 0x11, 0x22, 0x33, 0x44, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  EXPECT_EQ(card->DeleteSeo(0x04, SCCard_ClassIC::SM_MODE_DEFAULT), SC_E_NO_REFERENCED_DATA);
  EXPECT_EQ(card->RestoreSeo(0x04), SC_E_NO_REFERENCED_DATA);
  EXPECT_EQ(card->RestoreSeo(0x04), SC_OK);
  allUsed();
}

TEST_F(ClassICBso, VerifyAnswers)
{
  struct Case {
    const char* pin;
    const char* command;
    const char* answer;
    long result;
  } cases[] = {
      {"1234", "00 20 00 01 04 31 32 33 34", "90 00", SC_OK},
      {"1234", "00 20 00 01 04 31 32 33 34", "63 C2", SC_E_VERIFY_FAILED},
      {"1234", "00 20 00 01 04 31 32 33 34", "63 00", SC_E_VERIFY_FAILED},
      {"1234", "00 20 00 01 04 31 32 33 34", "6A 86", SC_E_NO_REFERENCED_DATA},
      {"1234", "00 20 00 01 04 31 32 33 34", "69 84", SC_E_PIN_NOT_INITIALIZED},
      {nullptr, "00 20 00 01 00", "63 C2", 2},
      {nullptr, "00 20 00 01 00", "63 C0", SC_E_PIN_BLOCKED},
      {"", "00 20 00 01 00", "90 00", SC_OK},
      {"1234", "00 20 00 01 04 31 32 33 34", "69 82", SC_CardStatus(0x6982)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " / " + c.answer);
    expect({{c.command, c.answer}});
    EXPECT_EQ(card->VerifyPin(0x01, c.pin, -1), c.result);
    allUsed();
  }
  // A value above 127 bytes is cut.
  const std::string longPin(200, '7');
  expect({{"00 20 00 01 7F *127:37", "90 00"}});
  EXPECT_EQ(card->VerifyPin(0x01, longPin.c_str(), -1), SC_OK);
  allUsed();
}

TEST_F(ClassICBso, ChangeUnblockForget)
{
  // The old PIN is verified first; its failure ends the change.
  expect({{"00 20 00 01 04 31 32 33 34", "90 00"}, {"00 24 01 01 04 35 36 37 38", "90 00"}});
  EXPECT_EQ(card->ChangePin(0x01, "1234", "5678", -1, -1), SC_OK);
  allUsed();
  expect({{"00 20 00 01 04 31 32 33 34", "63 C1"}});
  EXPECT_EQ(card->ChangePin(0x01, "1234", "5678", -1, -1), SC_E_VERIFY_FAILED);
  allUsed();
  expect({});
  EXPECT_EQ(card->ChangePin(0x01, "1234", "", -1, -1), SC_E_BAD_PARAMS);
  struct Case {
    unsigned char reference;
    const char* answer;
    long result;
  } cases[] = {
      {0x01, "6A 80", SC_E_PIN_TOO_SHORT},      {0x01, "69 84", SC_E_PIN_NOT_INITIALIZED},
      {0x21, "6A 86", SC_E_NO_REFERENCED_DATA}, {0x01, "6A 86", SC_CardStatus(0x6A86)},
      {0x01, "63 C0", SC_E_VERIFY_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    expect({{"00 24 01 " + toHex(&c.reference, 1) + " 04 35 36 37 38", c.answer}});
    EXPECT_EQ(card->ChangePin(c.reference, nullptr, "5678", 0, -1), c.result);
    allUsed();
  }
  expect({});
  EXPECT_EQ(card->UnblockPin(0x01, nullptr, "5678", 0, -1), SC_E_UNSUPPORTED_FEATURE);
  expect({{"00 2C 00 01 08 31 32 33 34 35 36 37 38", "69 84"}});
  EXPECT_EQ(card->UnblockPin(0x01, "1234", "5678", -1, -1), SC_E_PIN_NOT_INITIALIZED);
  allUsed();
  expect({{"80 2E 00 01 00", "90 00"}});
  EXPECT_EQ(card->ForgetPin(0x01), SC_OK);
  allUsed();
}

TEST_F(ClassICBso, SecretsStayOutOfTheLog)
{
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  script().fallback = [](const Bytes&) { return hex("90 00"); };
  const char* pin = "97531246";
  ASSERT_EQ(card->PutBsoComponent(0x01, 0x0000, reinterpret_cast<const unsigned char*>(pin), 8, kAc, 0xFF, 0xFF,
                                  0xFF, 0x00, nullptr, SCCard_ClassIC::SM_MODE_DEFAULT),
            SC_OK);
  Bytes exponent = hex("*200@50");
  ASSERT_EQ(card->PutBsoComponent(0x02, 0x4021, exponent.data(), 200, kAc, 0xFF, 0xFF, 0xFF, 0xFF, nullptr,
                                  SCCard_ClassIC::SM_MODE_DEFAULT),
            SC_OK);
  const unsigned char key[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                                 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0};
  ASSERT_EQ(card->ChangeKeyData(0x01, 0x2000, key, 16, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  ASSERT_EQ(card->VerifyPin(0x01, pin, -1), SC_OK);
  ASSERT_EQ(card->ChangePin(0x01, pin, "86420864", -1, -1), SC_OK);
  ASSERT_GE(script().sent.size(), 6u);
  std::string all;
  for (const std::string& l : logLines())
    all += l + "\n";
  for (char& ch : all)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_NE(all.find("DA 01 6E"), std::string::npos) << all;
  for (const std::string& secret : {toHex(hex("39 37 35 33 31 32 34 36")), toHex(hex("38 36 34 32 30 38 36 34")),
                                    toHex(exponent.data() + 100, 16), toHex(exponent.data() + 180, 16),
                                    toHex(key, 8)})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
}

// The PUT DATA of a PIN object: reference, options, try limit, usage, minimum,
// access conditions and the padded value.
std::string pinObject(const char* id, const char* tries, const char* usage, const char* minimum, const char* ac,
                      const std::string& value)
{
  Bytes v = hex(value);
  const std::string data = std::string("83 02 00 ") + id + " 85 08 02 " + tries + " 87 " + tries + " FF FF " + usage +
                           " " + minimum + " 86 07 " + ac + " 8F " + toHex(Bytes{static_cast<unsigned char>(v.size())}) +
                           " " + value;
  const Bytes d = hex(data);
  return "00 DA 01 6E " + toHex(Bytes{static_cast<unsigned char>(d.size())}) + " " + toHex(d);
}

TEST_F(ClassICBso, PinObjectPaddedWithDefaults)
{
  SCCard::PinInitParams params;
  params.pinUsageLimit = -2;
  expect({{"00 20 00 01 00", "69 84"},
          {pinObject("01", "03", "FE", "04", "00 01 FF FF FF FF FF", "31 32 33 34 35 36 37 38 *119:FF"), "90 00"}});
  EXPECT_EQ(card->InitializePinBso(0x01, params, "12345678", -1, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  allUsed();
  EXPECT_EQ(params.pinMaxLength, 127);
  EXPECT_EQ(params.pinTryLimit, 3);
  EXPECT_EQ(params.pinMinLength, 4);
  EXPECT_EQ(params.pinUsageLimit, 254);
  EXPECT_EQ(params.pinPadding, 0xFF);
  EXPECT_NE(params.pinFlags & 0x02, 0);  // no PUK: unblocking disabled
}

TEST_F(ClassICBso, PinObjectSettings)
{
  struct Case {
    const char* what;
    SCCard::PinInitParams params;
    const char* pin;
    std::vector<Step> steps;
    long result;
  };
  auto params = [](std::int32_t tries, std::int32_t minimum, std::int32_t maximum, std::int32_t padding,
                   std::int32_t flags, std::int32_t change, std::int32_t admin) {
    SCCard::PinInitParams p;
    p.pinTryLimit = tries;
    p.pinMinLength = minimum;
    p.pinMaxLength = maximum;
    p.pinPadding = padding;
    p.pinFlags = flags;
    p.changeReference = change;
    p.adminReference = admin;
    return p;
  };
  const std::vector<Case> cases = {
      {"stored length, padding, limits", params(20, 6, 8, 0x00, 0, 0x05, 0x06), "123456",
       {{"00 20 00 02 00", "6A 86"},
        {pinObject("02", "0F", "00", "06", "00 05 FF FF FF 06 FF", "31 32 33 34 35 36 00 00"), "90 00"}},
       SC_OK},
      {"needs padding: 64 bytes, change disabled", params(-2, 1, -1, -1, 0x09, -2, -2), "1",
       {{"00 20 00 02 00", "6A 86"},
        {pinObject("02", "0F", "00", "01", "00 FF FF FF FF FF FF", "31 *63:FF"), "90 00"}},
       SC_OK},
      {"too short", params(-1, 6, -1, -1, 0, -2, -2), "12345", {}, SC_E_PIN_TOO_SHORT},
      {"minimum above the card's", params(-1, 128, -1, -1, 0, -2, -2), "12345", {}, SC_E_BAD_PARAMS},
      {"must not exist yet", params(-1, -1, 8, -1, 0x10000, -2, -2), "1234", {{"00 20 00 02 00", "63 C3"}},
       SC_E_PIN_ALREADY_INITIALIZED},
      {"must exist", params(-1, -1, 8, -1, 0x20000, -2, -2), "1234", {{"00 20 00 02 00", "69 84"}},
       SC_E_PIN_NOT_INITIALIZED},
      {"state check fails", params(-1, -1, 8, -1, 0, -2, -2), "1234", {{"00 20 00 02 00", "6E 00"}},
       SC_CardStatus(0x6E00)},
      {"refused for a new PIN", params(-1, -1, 8, -1, 0, -2, -2), "1234",
       {{"00 20 00 02 00", "6A 86"},
        {pinObject("02", "03", "00", "04", "00 02 FF FF FF FF FF", "31 32 33 34 FF FF FF FF"), "69 82"}},
       SC_E_ACCESS_DENIED},
      {"refused for an existing PIN without an MF header", params(-1, -1, 8, -1, 0, -2, -2), "1234",
       {{"00 20 00 02 00", "63 C3"},
        {pinObject("02", "03", "00", "04", "00 02 FF FF FF FF FF", "31 32 33 34 FF FF FF FF"), "69 82"}},
       SC_E_PIN_ALREADY_INITIALIZED},
      {"local reference 0x60 bits", params(-1, -1, 8, -1, 0, -2, -2), "1234", {}, SC_E_NO_REFERENCED_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    SCCard::PinInitParams p = c.params;
    const unsigned char ref = std::string(c.what).find("0x60") != std::string::npos ? 0x22 : 0x02;
    EXPECT_EQ(card->InitializePinBso(ref, p, c.pin, -1, SCCard_ClassIC::SM_MODE_DEFAULT), c.result);
    allUsed();
  }
}

TEST_F(ClassICBso, ExistingPinRewrittenWhenTheMfAllows)
{
  struct Case {
    unsigned char third;  // third access byte of the MF
    bool rewritten;
  } cases[] = {{0x00, true}, {0x05, true}, {0x02, false}, {0xFF, false}};
  const std::string put = pinObject("02", "03", "00", "04", "00 02 FF FF FF FF FF", "31 32 33 34 FF FF FF FF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.third);
    std::unique_ptr<SCFileHeader_ClassIC> mf(SCFileHeader_ClassIC::CreateNew(true));
    ASSERT_TRUE(mf->SetFid(0x3F00));
    const unsigned char access[9] = {0x00, 0x01, c.third, 0xFF, 0x00, 0x01, 0x01, 0x01, 0xFF};
    ASSERT_TRUE(mf->SetAccessConditions(access, 9));
    card->UpdateMFHeader(mf.get());
    std::vector<Step> steps = {{"00 20 00 02 00", "63 C3"}, {put, "69 82"}};
    if (c.rewritten)
      steps.insert(steps.end(), {{"80 E4 01 6E 02 00 02", "69 84"}, {put, "90 00"}});
    expect(steps);
    SCCard::PinInitParams p;
    p.pinMaxLength = 8;
    EXPECT_EQ(card->InitializePinBso(0x02, p, "1234", -1, SCCard_ClassIC::SM_MODE_DEFAULT),
              c.rewritten ? SC_OK : SC_E_PIN_ALREADY_INITIALIZED);
    allUsed();
  }
}

TEST_F(ClassICBso, PinWithoutValueIsBlocked)
{
  SCCard::PinInitParams p;
  p.pinMaxLength = 8;
  expect({{"00 20 00 03 00", "6A 86"},
          {pinObject("03", "01", "00", "04", "00 03 FF FF FF FF FF", "*8:FF"), "90 00"}});
  script().fallback = [](const Bytes& cmd) { return cmd[1] == 0x20 ? hex("69 83") : hex("6D 00"); };
  EXPECT_EQ(card->InitializePinBso(0x03, p, nullptr, 0, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  allUsed();
  ASSERT_GT(script().sent.size(), 2u);
  EXPECT_EQ(script().sent[2][1], 0x20);  // a VERIFY that blocks it
  EXPECT_NE(p.pinFlags & 0x20, 0);
  EXPECT_EQ(p.pinTryLimit, 0);
}

TEST_F(ClassICBso, PinAndPuk)
{
  SCCard::PinInitParams p;
  p.pinMaxLength = 8;
  p.pukReference = 0x04;
  p.pukValue = "87654321";
  p.pukValueLength = -1;
  p.pukMaxLength = 8;
  p.pukTryLimit = 5;
  expect({{"00 20 00 01 00", "6A 86"},
          {pinObject("01", "03", "00", "04", "00 01 04 FF FF FF FF", "31 32 33 34 FF FF FF FF"), "90 00"},
          {"00 20 00 04 00", "6A 86"},
          {pinObject("04", "05", "FF", "04", "00 FF FF FF FF FF FF", "38 37 36 35 34 33 32 31"), "90 00"}});
  EXPECT_EQ(card->InitializePinBso(0x01, p, "1234", -1, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  allUsed();
  EXPECT_EQ(p.pukReference, 0x04);
  EXPECT_NE(p.pukFlags & 0x02, 0);
  // A PUK whose change is allowed changes itself.
  SCCard::PinInitParams r;
  r.pinMaxLength = 8;
  r.pukReference = 0x04;
  r.pukValue = "87654321";
  r.pukValueLength = -1;
  r.pukMaxLength = 8;
  r.pukFlags = 0;
  expect({{"00 20 00 01 00", "6A 86"},
          {pinObject("01", "03", "00", "04", "00 01 04 FF FF FF FF", "31 32 33 34 FF FF FF FF"), "90 00"},
          {"00 20 00 04 00", "6A 86"},
          {pinObject("04", "03", "FF", "04", "00 04 FF FF FF FF FF", "38 37 36 35 34 33 32 31"), "90 00"}});
  EXPECT_EQ(card->InitializePinBso(0x01, r, "1234", -1, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  allUsed();
  // A PUK shorter than its minimum.
  SCCard::PinInitParams q = SCCard::PinInitParams();
  q.pinMaxLength = 8;
  q.pukReference = 0x04;
  q.pukValue = "876";
  q.pukValueLength = -1;
  expect({{"00 20 00 01 00", "6A 86"},
          {pinObject("01", "03", "00", "04", "00 01 04 FF FF FF FF", "31 32 33 34 FF FF FF FF"), "90 00"}});
  EXPECT_EQ(card->InitializePinBso(0x01, q, "1234", -1, SCCard_ClassIC::SM_MODE_DEFAULT), SC_E_PUK_TOO_SHORT);
  allUsed();
}

TEST_F(ClassICBso, InstallKeepsTheKeyOutOfTheLog)
{
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  const unsigned char key[16] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18,
                                 0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F, 0x90};
  script().fallback = [](const Bytes&) { return hex("90 00"); };
  ASSERT_EQ(card->InitializeCardClassIC(0x01, 0x02, 0x03, key, 16, 64, 64, true), SC_OK);
  ASSERT_EQ(script().sent.size(), 1u);
  const Bytes& install = script().sent[0];
  EXPECT_EQ(toHex(Bytes(install.begin(), install.begin() + 4)), "80 E6 0C 00");
  const std::string text = toHex(install);
  EXPECT_NE(text.find("10 A0 00 00 00 77 01 03 00 06 10 00 00 00 00 00 02 01 04 17 C9 15 40 40 01 02 03 A1 B2"),
            std::string::npos)
      << text;
  std::string all;
  for (const std::string& l : logLines())
    all += l + "\n";
  for (char& ch : all)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_NE(all.find("80 E6 0C 00"), std::string::npos) << all;
  EXPECT_EQ(all.find("A1 B2 C3 D4"), std::string::npos) << all;
  // An applet already there.
  script().fallback = [](const Bytes&) { return hex("6D 00"); };
  EXPECT_EQ(card->InitializeCardClassIC(0x01, 0x02, 0x03, key, 16, 64, 64, false), SC_E_ALREADY_INITIALIZED);
  // The card manager's own form: not the default application (privileges 00),
  // and refused parameters send nothing.
  script().sent.clear();
  script().fallback = [](const Bytes&) { return hex("90 00"); };
  ASSERT_EQ(card->GPInstallClassICApplet(0x01, 0x02, 0x03, key, 16, 64, 64, false), SC_OK);
  ASSERT_EQ(script().sent.size(), 1u);
  EXPECT_NE(toHex(script().sent[0]).find("10 A0 00 00 00 77 01 03 00 06 10 00 00 00 00 00 02 01 00 17 C9 15 40 40"),
            std::string::npos)
      << toHex(script().sent[0]);
  script().sent.clear();
  EXPECT_EQ(card->GPInstallClassICApplet(0x01, 0x02, 0x03, key, 16, 0, 64, true), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->GPInstallClassICApplet(0x01, 0x02, 0x03, key, 8, 64, 64, true), SC_E_INVALID_KEY_LENGTH);
  EXPECT_TRUE(script().sent.empty());
}

TEST(ClassICAccess, ConditionsFromPermissions)
{
  SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
  info.extAuthKeyRef = 0x03;
  // Execute by the user PIN, update by the SO PIN, delete by the system key.
  const unsigned long long mask = (1ull << 6) | (1ull << 9) | (1ull << 15);
  struct Case {
    unsigned int component;
    unsigned long long permissions;
    long result;
    const char* conditions;
  } cases[] = {
      {0x0000, mask, SC_OK, "01 02 FF FF FF 03 FF"},
      {0x3010, mask, SC_OK, "01 02 FF FF FF 03 FF"},
      {0x1000, mask, SC_OK, "00 02 FF FF FF 03 FF"},
      {0x12001, mask, SC_OK, "00 02 FF FF FF 03 FF"},
      {0x4021, mask, SC_OK, "01 02 FF FF FF 03 02"},
      {0x4036, mask | (1ull << 27), SC_OK, "01 02 FF FF FF 03 02"},  // bit 27 does not count
      {0x4021, (1ull << 2) | (1ull << 1), SC_OK, "00 00 FF FF FF FF 00"},
      {0x0000, 0x80000015ull, SC_E_BAD_PARAMS, nullptr},
      {0x4037, mask, SC_E_BAD_PARAMS, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    unsigned char ac[7] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(SCCard_ClassIC::BuildAccessConditionsForBSO(ac, c.component, c.permissions, info), c.result);
    if (c.conditions != nullptr) {
      EXPECT_EQ(toHex(ac, 7), c.conditions);
    }
  }
}

TEST(ClassICAccess, CanDeleteBso)
{
  SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
  info.extAuthKeyRef = 0x03;
  info.admObjectRef = 0x10;
  info.userOrSysObjectRef = 0x11;
  info.userOrSoPinRef = 0x12;
  info.userOrAdmObjectRef = 0x13;
  struct Case {
    unsigned char guard;
    bool user, so, sys, other;  // may the user PIN, SO PIN, system key, object 0x07 go
  } cases[] = {
      {0xFF, false, false, false, false}, {0x00, true, true, true, true},   {0x10, true, false, false, true},
      {0x11, false, true, false, true},   {0x12, false, false, true, true}, {0x13, false, false, false, true},
      {0x01, false, true, true, true},    {0x07, true, true, true, false},  {0x05, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guard);
    EXPECT_EQ(canDeleteBso(info, 0x01, c.guard), c.user);
    EXPECT_EQ(canDeleteBso(info, 0x02, c.guard), c.so);
    EXPECT_EQ(canDeleteBso(info, 0x03, c.guard), c.sys);
    EXPECT_EQ(canDeleteBso(info, 0x07, c.guard), c.other);
  }
}

}  // namespace

namespace {

TEST(ClassICInstall, Parameters)
{
  const unsigned char key[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
  struct Case {
    const char* what;
    unsigned char sys, mac, enc;
    const unsigned char* key;
    unsigned int keyLength, p1, p2, size;
    long result;
    const char* bytes;
  } cases[] = {
      {"given key", 0x01, 0x02, 0x03, key, 16, 64, 64, 23, 23, "C9 15 40 40 01 02 03 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"},
      {"default key", 0x1F, 0xFF, 0x00, nullptr, 0, 1, 8, 30, 23,
       "C9 15 01 08 1F FF 00 E7 C3 1B 95 A0 D4 6F 28 B5 E9 C3 07 A1 D8 4F 62"},
      {"parameter 1 of 0", 1, 2, 3, key, 16, 0, 64, 23, SC_E_BAD_PARAMS, nullptr},
      {"parameter 1 of 128", 1, 2, 3, key, 16, 128, 64, 23, SC_E_BAD_PARAMS, nullptr},
      {"parameter 2 of 7", 1, 2, 3, key, 16, 64, 7, 23, SC_E_BAD_PARAMS, nullptr},
      {"key of 15 bytes", 1, 2, 3, key, 15, 64, 64, 23, SC_E_INVALID_KEY_LENGTH, nullptr},
      {"reference 32", 32, 2, 3, key, 16, 64, 64, 23, SC_E_BAD_PARAMS, nullptr},
      {"reference 254", 1, 254, 3, key, 16, 64, 64, 23, SC_E_BAD_PARAMS, nullptr},
      {"short buffer", 1, 2, 3, key, 16, 64, 64, 22, SC_E_INSUFFICIENT_BUFFER, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char out[30] = {};
    EXPECT_EQ(SCCard_ClassIC::WriteInstallParams(out, c.size, c.sys, c.mac, c.enc, c.key, c.keyLength, c.p1, c.p2),
              c.result);
    if (c.bytes != nullptr) {
      EXPECT_EQ(toHex(out, 23), c.bytes);
    }
  }
  EXPECT_EQ(SCCard_ClassIC::WriteInstallParams(nullptr, 0, 1, 2, 3, nullptr, 0, 64, 64), 23);
}

}  // namespace
