// The card token's PIN calls: the agent key's Base64 text (checked against
// libcrypto's decoder), and the refusals every PIN call gives for an unbound
// token, an unknown handle, an empty reader and a card without PKCS#15.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"
#include "src/pkcs11/pkcs11impl/tests/card/caps_card.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Decodes through the token; the bytes, or empty with the answer in rv.
Bytes decode(const std::string& text, CK_RV* rv)
{
  // Three bytes for every full group of four, plus three for a partial group, always hold the
  // result: seven characters without padding need 5 bytes and get 6. The 0xEE fill makes it
  // visible whether a refusal wipes the buffer.
  Bytes out(text.size() / 4 * 3 + 3, 0xEE);
  std::size_t n = 0;
  *rv = CPkcs15Token::DecodeAgentKey(text.data(), text.size(), out.data(), out.size(), &n);
  if (*rv != CKR_OK) {
    // The whole buffer must be zero, not just the part a decoder had filled. For the 49-octet text
    // of 68 characters that is 54 bytes.
    for (unsigned char b : out) EXPECT_EQ(b, 0) << "refused key left in the buffer";
    EXPECT_EQ(n, 0u);
    return Bytes();
  }
  out.resize(n);
  return out;
}

Bytes libcryptoDecode(const std::string& padded)
{
  Bytes out(padded.size() / 4 * 3 + 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(padded.data()),
                                static_cast<int>(padded.size()));
  EXPECT_GE(n, 0);
  // Each group of four counts as three bytes here, whatever its padding. \"QQ==\" gives 3, and the
  // two steps below bring that down to the single real byte.
  std::size_t len = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts padding bytes as zeros.
  if (!padded.empty() && padded.back() == '=') --len;
  if (padded.size() > 1 && padded[padded.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

std::string libcryptoEncode(const Bytes& b)
{
  // The extra character is room for the terminating zero that EVP_EncodeBlock writes, and the
  // resize drops it again. For 49 bytes the buffer has 69 characters and the text 68.
  std::string s(4 * ((b.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&s[0]), b.data(), static_cast<int>(b.size()));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

TEST(AgentKeyText, AgreesWithLibcryptoForEveryLengthUpToTheLimit)
{
  // The lengths run through all three remainders modulo 3, so texts with no, one and two padding
  // characters all occur. The 48 octets at the end give 64 characters.
  for (std::size_t len = 1; len <= 48; ++len) {
    Bytes key(len);
    ASSERT_EQ(RAND_bytes(key.data(), static_cast<int>(len)), 1);
    const std::string text = libcryptoEncode(key);
    CK_RV rv = 0;
    EXPECT_EQ(decode(text, &rv), key) << text;
    EXPECT_EQ(rv, CKR_OK);
    // The same text split over CR LF lines, with blanks and tabs, and without
    // its padding.
    std::string split;
    for (std::size_t i = 0; i < text.size(); ++i) {
      split += text[i];
      // The steps of five and seven do not line up with the groups of four, so white space also
      // falls inside groups. At i = 24 both conditions hold, and a line break is followed directly
      // by a blank and a tab.
      if (i % 5 == 4) split += "\r\n";
      if (i % 7 == 3) split += " \t";
    }
    EXPECT_EQ(decode(split, &rv), key) << split;
    std::string bare = text;
    while (!bare.empty() && bare.back() == '=') bare.pop_back();
    EXPECT_EQ(decode(bare, &rv), key) << bare;
    // Libcrypto reading the same text back to the key shows that the text itself is right, so a
    // mismatch above points at the token's decoder.
    EXPECT_EQ(libcryptoDecode(text), key);
  }
}

TEST(AgentKeyText, Refusals)
{
  struct Case {
    const char* name;
    std::string text;
    CK_RV rv;
  };
  // Malformed text and an overlong key have different codes. In \"QUJDR\" the first four
  // characters make three octets and the fifth adds only 6 bits, too few for another. The 4000
  // characters are well formed but would give 3000 octets.
  const Case cases[] = {
      {"empty", "", CKR_PIN_INVALID},
      {"only white space", " \r\n\t\x0b\x08", CKR_PIN_INVALID},
      {"five characters leave one over", "QUJDR", CKR_PIN_INVALID},
      {"one character", "Q", CKR_PIN_INVALID},
      {"character outside the alphabet", "QU*D", CKR_PIN_INVALID},
      {"three padding characters", "Q===", CKR_PIN_INVALID},
      {"a group of padding only", "====", CKR_PIN_INVALID},
      {"49 octets", libcryptoEncode(Bytes(49, 0x5A)), CKR_PIN_LEN_RANGE},
      {"far more than 48 octets", std::string(4000, 'A'), CKR_PIN_LEN_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CK_RV rv = 0;
    EXPECT_TRUE(decode(c.text, &rv).empty());
    EXPECT_EQ(rv, c.rv);
  }
  CK_RV rv = 0;
  // 48 octets are accepted and the 49 in the table are refused, which pins the limit from both
  // sides.
  EXPECT_EQ(decode(libcryptoEncode(Bytes(48, 0x5A)), &rv), Bytes(48, 0x5A));
  // The length starts at 7 so that the check below proves a null text resets it to 0.
  std::size_t n = 7;
  unsigned char out[3];
  EXPECT_EQ(CPkcs15Token::DecodeAgentKey(nullptr, 4, out, sizeof out, &n), CKR_PIN_INVALID);
  EXPECT_EQ(n, 0u);
}

class CardTokenPinTest : public slotsim::Fixture {
protected:
  // Both readers are plugged in before the list is refreshed, because the tests bind tokens to
  // them by name. One reader is empty, the other holds a card without a PKCS#15 application.
  void SetUp() override
  {
    slotsim::Fixture::SetUp();
    plug("Empty Reader", false);
    plug("Foreign Card Reader", true);
    ASSERT_EQ(SCardManager::GetInstance().RefreshReaderList(), 0);
  }
};

TEST_F(CardTokenPinTest, UnboundTokenAnswersEveryPinCall)
{
  CPkcs15Token t;
  CK_UTF8CHAR pin[] = "1234";
  int status = 5;
  CK_KARVEN_PIN_INFO info;
  std::memset(&info, 0, sizeof info);
  // The size is filled in correctly so that GetPinInfo cannot refuse for that reason and the
  // answer below comes from the missing binding.
  info.ulStructSize = CPkcs15Token::kPinInfoSize;
  for (CK_USER_TYPE type : {CKU_SO, CKU_USER, CKU_KARVEN_PERSONALIZATION_AGENT}) EXPECT_EQ(t.GetPinObjectByType(type), nullptr);
  // Null is answered before the binding is looked at, while a real identity on an unbound token
  // raises the assertion tested next.
  EXPECT_EQ(t.GetPinType(nullptr), ~0UL);
  try {
    t.GetPinType(CPkcs15Token::kDefaultSoPin);
    ADD_FAILURE() << "no assertion";
  } catch (const ZirizException& e) {
    // rfind with position 0 matches only at the start of the message, so whatever follows the file
    // name, such as a line number, is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Assertion IsInitialized() failed in src/pkcs11/pkcs11impl/pkcs15token", 0),
              0u)
        << e.what();
  }
  // An unbound token has two answers. Both logins and GetPinStatus report an unknown handle, while
  // the other calls here that return a code give the general error. GetPinStatus also overwrites
  // the caller's 5 with -1.
  EXPECT_EQ(t.Login(1, pin, 4), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(t.LoginContextSpecific(1, pin, 4), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(t.Logout(), CKR_GENERAL_ERROR);
  EXPECT_EQ(t.GetPinInfo(1, &info), CKR_GENERAL_ERROR);
  EXPECT_EQ(t.GetPinStatus(1, &status), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(t.ChangePin(1, pin, 4, pin, 4), CKR_GENERAL_ERROR);
  EXPECT_EQ(t.UnblockPin(1, pin, 4, pin, 4), CKR_GENERAL_ERROR);
  EXPECT_EQ(t.InitPin(1, nullptr, 0, pin, 4, nullptr, 0), CKR_GENERAL_ERROR);
  EXPECT_EQ(t.IsLoggedIn(), ~0UL);
}

TEST_F(CardTokenPinTest, BoundTokenWithoutPkcs15)
{
  struct Case {
    const char* reader;
    int index;
    CK_RV pinList;  // the presence answer, or not recognised for a foreign card
  };
  // The index matters only when a card is there: the foreign card is not recognised at index 0 but
  // counts as absent at index 2. The empty reader answers alike for 0 and 1.
  const Case cases[] = {
      {"Empty Reader", 0, CKR_TOKEN_NOT_PRESENT},
      {"Empty Reader", 1, CKR_TOKEN_NOT_PRESENT},
      {"Foreign Card Reader", 0, CKR_TOKEN_NOT_RECOGNIZED},
      {"Foreign Card Reader", 2, CKR_TOKEN_NOT_PRESENT},
  };
  CK_UTF8CHAR pin[] = "1234";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " " + std::to_string(c.index));
    CPkcs15Token t;
    // Binding succeeds even for the empty reader, so the presence of a card is judged by the later
    // calls.
    ASSERT_EQ(t.Setup(c.reader, c.index), 0);
    // Neither card is blank or awaiting activation: no PIN of any type.
    for (CK_USER_TYPE type : {CKU_SO, CKU_USER, CKU_KARVEN_PERSONALIZATION_AGENT, CKU_KARVEN_USER_PUK,
                              CKU_KARVEN_SO_PUK, static_cast<CK_USER_TYPE>(2)})
      EXPECT_EQ(t.GetPinObjectByType(type), nullptr);
    // Handle 0 stands for no PIN, which is why the calls below refuse it just like the unknown 77.
    EXPECT_EQ(t.GetPinHandleByType(CKU_USER), 0u);
    // A reserved identity that the card does not have has no user type.
    for (void* reserved : {CPkcs15Token::kDefaultSoPin, CPkcs15Token::kDefaultUserPin, CPkcs15Token::kAgentPin})
      EXPECT_EQ(t.GetPinType(reserved), ~0UL);

    EXPECT_EQ(t.Logout(), CKR_USER_NOT_LOGGED_IN);
    EXPECT_EQ(t.Login(0, pin, 4), CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(t.Login(77, pin, 4), CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(t.LoginContextSpecific(0, pin, 4), CKR_OBJECT_HANDLE_INVALID);
    PointerList pins(8);
    EXPECT_EQ(t.GetPinList(&pins), c.pinList);
    EXPECT_EQ(pins.GetCount(), 0);
    // A missing list is a caller's error and raises an exception, unlike the refusals above, which
    // return a code and leave the list empty.
    EXPECT_THROW(t.GetPinList(nullptr), ZirizException);

    // A handle naming a PIN the card has not: login refuses the type.
    t.AddHandleForObject(CPkcs15Token::kDefaultUserPin, 5);
    EXPECT_EQ(t.Login(5, pin, 4), CKR_USER_TYPE_INVALID);
    EXPECT_EQ(t.IsLoggedIn(), ~0UL);
    // A null PIN or a zero length is refused although handle 5 is known. With a proper PIN, the
    // unrecorded handle 6 is what fails.
    EXPECT_EQ(t.InitPin(5, nullptr, 0, nullptr, 4, nullptr, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(t.InitPin(5, nullptr, 0, pin, 0, nullptr, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(t.InitPin(6, nullptr, 0, pin, 4, nullptr, 0), CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(t.ChangePin(6, pin, 4, pin, 4), CKR_OBJECT_HANDLE_INVALID);
    int status = 9;
    EXPECT_EQ(t.GetPinStatus(0, &status), CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(status, -1);
  }
}

// The description's size is checked before anything is written, on the
// default-PIN rows too; a wrong size leaves the caller's memory untouched.
TEST_F(CardTokenPinTest, PinInfoSizeIsCheckedBeforeAnyWrite)
{
  CPkcs15Token t;
  ASSERT_EQ(t.Setup("Foreign Card Reader", 0), 0);
  t.AddHandleForObject(CPkcs15Token::kDefaultSoPin, 3);
  struct Case {
    CK_ULONG size;
    CK_RV rv;
  };
  // The size has to match 112 exactly: 111 is refused, and so is the larger 120.
  const Case cases[] = {
      {100, CKR_ARGUMENTS_BAD},
      {111, CKR_ARGUMENTS_BAD},
      {120, CKR_ARGUMENTS_BAD},
      {0, CKR_ARGUMENTS_BAD},
      // The right size reaches the card check: this card is not blank.
      {112, CKR_TOKEN_NOT_RECOGNIZED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The buffer is longer than any size tried, so a write that trusted the caller's 120 would
    // still land in checked bytes.
    unsigned char buffer[200];
    std::memset(buffer, 0xA5, sizeof buffer);
    std::memcpy(buffer, &c.size, sizeof c.size);
    EXPECT_EQ(t.GetPinInfo(3, reinterpret_cast<CK_KARVEN_PIN_INFO*>(buffer)), c.rv);
    // The check starts behind the size field, the only part the test filled in. It holds for the
    // 112 row too, where the card is refused and nothing may be written either.
    for (std::size_t i = sizeof c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xA5) << "byte " << i;
  }
  EXPECT_EQ(t.GetPinInfo(3, nullptr), CKR_ARGUMENTS_BAD);
  // The zeroed buffer has size 0, which the table above refuses as a bad argument. Handle 0 gets
  // the handle error instead, so the handle is looked up before the size is checked.
  unsigned char buffer[112] = {};
  EXPECT_EQ(t.GetPinInfo(0, reinterpret_cast<CK_KARVEN_PIN_INFO*>(buffer)), CKR_OBJECT_HANDLE_INVALID);
}

// A blank card of the CosmopolIC type: its default SO (reference 4) and user
// (reference 1) PINs are named by the reserved identities.
class BlankCardPinTest : public capscard::Fixture {
protected:
  void SetUp() override
  {
    capscard::Fixture::SetUp();
    card = insert(0, 0, 0, 0, 0);
    ASSERT_EQ(token.Setup("Caps Reader", 0), 0);
    // The first refresh marks the card blank.
    ASSERT_EQ(token.IsTokenPresent(), CKR_INTERNAL_CARD_NOT_INITIALIZED);
    // The tests below use these numbers: 2 is the SO PIN and 1 the user PIN.
    // DefaultPinDescriptions expects them back as PIN ids, and 2 also as the protector of the user
    // PIN, so they must change together.
    token.AddHandleForObject(CPkcs15Token::kDefaultSoPin, 2);
    token.AddHandleForObject(CPkcs15Token::kDefaultUserPin, 1);
  }
  capscard::CapsCard* card = nullptr;
  CPkcs15Token token;
};

TEST_F(BlankCardPinTest, DefaultPinsAreListedAndTyped)
{
  EXPECT_EQ(token.GetPinObjectByType(CKU_SO), CPkcs15Token::kDefaultSoPin);
  EXPECT_EQ(token.GetPinObjectByType(CKU_USER), CPkcs15Token::kDefaultUserPin);
  EXPECT_EQ(token.GetPinObjectByType(CKU_KARVEN_PERSONALIZATION_AGENT), nullptr);  // not IAS-ECC
  EXPECT_EQ(token.GetPinObjectByType(CKU_KARVEN_USER_PUK), nullptr);
  EXPECT_EQ(token.GetPinType(CPkcs15Token::kDefaultSoPin), CKU_SO);
  EXPECT_EQ(token.GetPinType(CPkcs15Token::kDefaultUserPin), CKU_USER);
  EXPECT_EQ(token.GetPinType(CPkcs15Token::kAgentPin), ~0UL);
  PointerList pins(4);
  ASSERT_EQ(token.GetPinList(&pins), CKR_OK);
  ASSERT_EQ(pins.GetCount(), 2);
  // The order is part of the check: the SO PIN comes first. RemoveHead takes the entry out, so the
  // second call sees the user PIN.
  EXPECT_EQ(pins.RemoveHead(), CPkcs15Token::kDefaultSoPin);
  EXPECT_EQ(pins.RemoveHead(), CPkcs15Token::kDefaultUserPin);
}

TEST_F(BlankCardPinTest, DefaultPinDescriptions)
{
  struct Case {
    CK_OBJECT_HANDLE handle;
    CK_ULONG pinId, pinType;
    unsigned minLen, maxLen;
    CK_ULONG protectedBy;
    CK_FLAGS flags;
    std::string label;
  };
  const Case cases[] = {
      // Reference 4 has bit 7 clear: a global PIN.
      {2, 2, CKU_SO, 4, 16, CK_KARVEN_PIN_ID_NOT_PROTECTED, 0x80A0, "PIN administratora"},
      {1, 1, CKU_USER, 4, 64, 2, 0x90, "PIN u\xC5\xBCytkownika"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The 16 bytes behind the 112-byte description are a guard that must keep the 0xA5 fill.
    unsigned char buf[112 + 16];
    std::memset(buf, 0xA5, sizeof buf);
    const CK_ULONG size = 112;
    std::memcpy(buf, &size, sizeof size);
    ASSERT_EQ(token.GetPinInfo(c.handle, reinterpret_cast<CK_KARVEN_PIN_INFO*>(buf)), CKR_OK);
    // The fields are read at fixed byte offsets, so the test checks the memory layout itself and
    // not just the member values. The 64-byte label starts at 24 and ends at 88, and the flags at
    // 104 end at 112.
    CK_ULONG v[5];
    std::memcpy(&v[0], buf + 0, 8);
    std::memcpy(&v[1], buf + 8, 8);
    std::memcpy(&v[2], buf + 16, 8);
    std::memcpy(&v[3], buf + 96, 8);
    std::memcpy(&v[4], buf + 104, 8);
    EXPECT_EQ(v[0], 112u);
    EXPECT_EQ(v[1], c.pinId);
    EXPECT_EQ(v[2], c.pinType);
    EXPECT_EQ(v[3], c.protectedBy);
    EXPECT_EQ(v[4], c.flags);
    EXPECT_EQ(buf[88], c.minLen);
    EXPECT_EQ(buf[89], c.maxLen);
    const std::string label(reinterpret_cast<const char*>(buf + 24), 64);
    // The label is padded with blanks and has no terminating zero. The padding counts bytes, not
    // letters: the user PIN's label has 15 letters and blanks but 16 bytes, so 48 blanks follow.
    EXPECT_EQ(label, c.label + std::string(64 - c.label.size(), ' '));
    // The gap between the maximum length and the next field must be cleared, as it would otherwise
    // still show the caller's 0xA5.
    for (std::size_t i = 90; i < 96; ++i) EXPECT_EQ(buf[i], 0) << i;
    for (std::size_t i = 112; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xA5) << "written past the description";

    // The size is checked on the default rows too.
    std::memset(buf, 0xA5, sizeof buf);
    const CK_ULONG wrong = 100;
    std::memcpy(buf, &wrong, sizeof wrong);
    EXPECT_EQ(token.GetPinInfo(c.handle, reinterpret_cast<CK_KARVEN_PIN_INFO*>(buf)), CKR_ARGUMENTS_BAD);
    for (std::size_t i = 8; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xA5);
  }
}

TEST_F(BlankCardPinTest, NoPinReachesABlankCard)
{
  // Six characters fit the limits of both default PINs, 4 to 16 and 4 to 64, so no refusal below
  // can be due to the length.
  CK_UTF8CHAR pin[] = "123456";
  // Login, change, unblock and init refuse before any PIN is sent.
  EXPECT_EQ(token.Login(1, pin, 6), CKR_USER_PIN_NOT_INITIALIZED);
  EXPECT_EQ(token.Login(2, pin, 6), CKR_USER_PIN_NOT_INITIALIZED);
  EXPECT_EQ(token.IsLoggedIn(), ~0UL);
  EXPECT_EQ(token.ChangePin(1, pin, 6, pin, 6), CKR_TOKEN_WRITE_PROTECTED);
  EXPECT_EQ(token.UnblockPin(1, pin, 6, pin, 6), CKR_TOKEN_WRITE_PROTECTED);
  EXPECT_EQ(token.InitPin(1, nullptr, 0, pin, 6, nullptr, 0), CKR_TOKEN_WRITE_PROTECTED);
  EXPECT_EQ(token.Logout(), CKR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(card->pinsSent, 0);
}

TEST_F(BlankCardPinTest, DefaultPinStatusFromTheCard)
{
  struct Case {
    const char* name;
    CK_OBJECT_HANDLE handle;
    unsigned char reference;
    long answer;  // the card's status answer
    CK_RV rv;
    int status;
  };
  // An answer without error is the number of tries left and is passed on unchanged, so 0 is
  // returned with CKR_OK and not as locked. An error gives -1, and the last two rows map different
  // card errors to the same code.
  const Case cases[] = {
      {"user PIN, three tries", 1, 0x01, 3, CKR_OK, 3},
      {"SO PIN without a counter", 2, 0x04, 0, CKR_OK, 0},
      {"blocked", 1, 0x01, SC_E_PIN_BLOCKED, CKR_PIN_LOCKED, -1},
      {"not initialised", 1, 0x01, SC_E_PIN_NOT_INITIALIZED, CKR_USER_PIN_NOT_INITIALIZED, -1},
      {"no such reference", 2, 0x04, SC_E_NO_REFERENCED_DATA, CKR_USER_PIN_NOT_INITIALIZED, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only this row's PIN reference gets an answer, so one left over from an earlier row cannot
    // satisfy the query.
    card->pinStatus.clear();
    card->pinStatus[c.reference] = c.answer;
    // 99 is no expected value in the table, so a match proves that the call wrote the status on
    // success and on failure.
    int status = 99;
    EXPECT_EQ(token.GetPinStatus(c.handle, &status), c.rv);
    EXPECT_EQ(status, c.status);
  }
  EXPECT_EQ(card->pinsSent, 0);
  int status = 99;
  EXPECT_EQ(token.GetPinStatus(7, &status), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(status, -1);
}

}  // namespace
