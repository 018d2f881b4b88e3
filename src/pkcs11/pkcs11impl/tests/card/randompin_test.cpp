// Generated PINs: character sets, lengths and buffers, the spread of the
// software source, and the card as the source of random octets.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/template_card.h"

using templatecard::CardRecord;

namespace {

// Drives SCardManager::GenerateRandomPin through one helper that supplies a guarded buffer and
// hands back the return code, the reported length and the PIN. With a null reader record the
// output is random, so it is checked by character set, count and statistical spread. A test card
// filled with one constant octet makes the card source predictable, and a BIGNUM calculation gives
// the digits to expect. The card also counts its requests, which shows whether it was asked again
// after an answer.
struct Result {
  CK_RV rv;
  unsigned long length;
  std::string pin;
};

Result generate(SCReaderInfo* info, unsigned long capacity, unsigned long count, const char* chars)
{
  // The extra octet past the stated capacity is a guard: it must still hold 0xEE afterwards,
  // whether the call succeeded or failed.
  std::vector<unsigned char> buffer(capacity + 1, 0xEE);
  // Goes in as the capacity and comes back as the octets produced, or as the octets needed when
  // the buffer is too small.
  unsigned long length = capacity;
  CK_RV rv = SCardManager::GenerateRandomPin(info, buffer.data(), &length, count, chars);
  Result r{rv, length, ""};
  if (rv == CKR_OK) r.pin.assign(reinterpret_cast<char*>(buffer.data()), length);
  EXPECT_EQ(buffer[capacity], 0xEE) << "written past the capacity";
  return r;
}

TEST(RandomPin, ArgumentsAndSets)
{
  struct Case {
    const char* what;
    unsigned long capacity, count;
    const char* chars;
    CK_RV rv;
    // 0 with CKR_OK leaves the reported length unchecked: five characters of one or three octets
    // may take 5 to 15 octets, so "mixed widths" has no fixed value. Rows expecting
    // CKR_ARGUMENTS_BAD don't have it compared either.
    unsigned long length;  // produced or needed
    std::string alphabet;  // every produced character is one of these
  } cases[] = {
      {"two characters", 8, 8, "ab", CKR_OK, 8, "ab"},
      {"default digits", 6, 6, nullptr, CKR_OK, 6, "0123456789"},
      {"empty set is digits", 4, 4, "", CKR_OK, 4, "0123456789"},
      {"one character", 8, 8, "a", CKR_ARGUMENTS_BAD, 8, ""},
      {"capacity below count", 5, 6, "0123456789", CKR_ARGUMENTS_BAD, 5, ""},
      {"count 0", 4, 0, "ab", CKR_OK, 0, ""},
      {"repeated character is still a set", 8, 8, "aa", CKR_OK, 8, "a"},
      {"invalid UTF-8 is taken by octets", 6, 6, "\xff\xfe", CKR_OK, 6, "\xff\xfe"},
      {"two-octet characters", 8, 4, "\xc4\x85\xc4\x99", CKR_OK, 8, "\xc4\x85\xc4\x99"},
      {"two-octet characters, small buffer", 6, 4, "\xc4\x85\xc4\x99", CKR_BUFFER_TOO_SMALL, 8, ""},
      {"mixed widths", 16, 5, "a\xe2\x82\xac", CKR_OK, 0, "a\xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    Result r = generate(nullptr, c.capacity, c.count, c.chars);
    ASSERT_EQ(r.rv, c.rv) << c.what;
    if (c.rv == CKR_ARGUMENTS_BAD) continue;
    if (c.length || c.rv != CKR_OK) {
      EXPECT_EQ(r.length, c.length) << c.what;
    }
    if (c.rv != CKR_OK) continue;
    // Sets with multi-octet characters are counted by character, since the octet length differs
    // from the count: 4 characters of two octets give 8.
    if (std::string(c.what).find("octet characters") != std::string::npos || c.alphabet == "a\xe2\x82\xac") {
      // Split the output into the set's characters.
      std::string rest = r.pin;
      unsigned n = 0;
      while (!rest.empty()) {
        bool matched = false;
        // No candidate is a prefix of another, so their order doesn't matter. The alphabet lookup
        // rejects a candidate that belongs to a different row's set.
        for (const char* ch : {"a", "\xe2\x82\xac", "\xc4\x85", "\xc4\x99"})
          if (rest.compare(0, std::strlen(ch), ch) == 0 && c.alphabet.find(ch) != std::string::npos) {
            rest.erase(0, std::strlen(ch));
            matched = true;
            break;
          }
        ASSERT_TRUE(matched) << c.what;
        ++n;
      }
      EXPECT_EQ(n, c.count) << c.what;
    } else {
      EXPECT_EQ(r.pin.size(), c.count) << c.what;
      for (char ch : r.pin) EXPECT_NE(c.alphabet.find(ch), std::string::npos) << c.what;
    }
  }
  unsigned char b[4];
  EXPECT_EQ(SCardManager::GenerateRandomPin(nullptr, b, nullptr, 4, "ab"), CKR_ARGUMENTS_BAD);
}

// 100,000 software digits spread evenly: chi-square with 9 degrees of
// freedom below the 0.0001 quantile (33.72).
TEST(RandomPin, SoftwareDigitsAreUniform)
{
  unsigned long counts[10] = {0};
  for (int i = 0; i < 500; ++i) {
    Result r = generate(nullptr, 200, 200, "0123456789");
    ASSERT_EQ(r.rv, CKR_OK);
    // The index relies on the PIN holding decimal digits only.
    for (char ch : r.pin) ++counts[ch - '0'];
  }
  double chi = 0;
  // 500 PINs of 200 digits give an expected 10,000 per digit; a count of 10,100, for example, adds
  // 1 to the sum.
  for (unsigned long c : counts) chi += (c - 10000.0) * (c - 10000.0) / 10000.0;
  EXPECT_LT(chi, 33.72);
  // Two long PINs from fresh seeds differ.
  EXPECT_NE(generate(nullptr, 40, 40, nullptr).pin, generate(nullptr, 40, 40, nullptr).pin);
}

// The digits a pool of `n` octets of `fill` gives, by BIGNUM: the pool is
// a leading 1 and the octets, divided by 10 repeatedly.
std::string digitsOfPool(unsigned n, unsigned char fill, unsigned count)
{
  std::vector<unsigned char> pool(n + 1, fill);
  // The leading 1 keeps zero octets significant; without it a pool of zeros would be the number 0
  // and give no digits.
  pool[0] = 1;
  BIGNUM* bn = BN_bin2bn(pool.data(), static_cast<int>(pool.size()), nullptr);
  std::string out;
  // BN_div_word divides in place and returns the remainder, so the least significant digit comes
  // out first. The result is shorter than count if the number reaches zero early.
  for (unsigned i = 0; i < count && !BN_is_zero(bn); ++i) out.push_back(static_cast<char>('0' + BN_div_word(bn, 10)));
  BN_free(bn);
  return out;
}

TEST(RandomPin, CardSource)
{
  {
    CardRecord rec(4, 8, 1);
    rec.card->fill = 0x00;
    Result r = generate(&rec.info, 6, 6, nullptr);
    ASSERT_EQ(r.rv, CKR_OK);
    EXPECT_EQ(r.pin, "612777");  // 2^24 = 16777216, least significant digit first
    EXPECT_EQ(rec.card->randomCalls, 1);
    // Two octets would not be enough here: 2^16 = 65536 has only five digits.
    EXPECT_EQ(rec.card->octetsAsked, 3u);
  }
  {
    // 300 digits: a capped pass of 128 octets serves 256 of them, the next
    // 22 octets the remaining 44.
    CardRecord rec(4, 8, 1);
    rec.card->fill = 0xA7;
    Result r = generate(&rec.info, 300, 300, nullptr);
    ASSERT_EQ(r.rv, CKR_OK);
    // Each pass is a number of its own with its own leading 1, so the expected strings are
    // computed separately and joined.
    EXPECT_EQ(r.pin, digitsOfPool(128, 0xA7, 256) + digitsOfPool(22, 0xA7, 44));
    EXPECT_EQ(rec.card->randomCalls, 2);
  }
}

TEST(RandomPin, CardAnswers)
{
  struct Case {
    const char* what;
    int cardType;
    long answer;
    CK_RV rv;
    // 300 digits need two passes, so a count of 1 shows that the card is not asked again after its
    // first error.
    int calls;
  } cases[] = {
      {"IAS-ECC is never asked", 7, 0, CKR_OK, 0},
      {"no random command: software for every pass", 1, SC_E_UNSUPPORTED_FEATURE, CKR_OK, 1},
      {"card failure ends the call", 3, SC_E_TRANSMISSION_FAILED,
       SCardManager::MapToPkcs11Error(SC_E_TRANSMISSION_FAILED, false), 1},
  };
  for (const Case& c : cases) {
    CardRecord rec(4, 8, c.cardType);
    rec.card->randomAnswer = c.answer;
    Result r = generate(&rec.info, 300, 300, nullptr);
    EXPECT_EQ(r.rv, c.rv) << c.what;
    EXPECT_EQ(rec.card->randomCalls, c.calls) << c.what;
    // On success the PIN must have its full length, even though the card supplied none of it.
    if (c.rv == CKR_OK) {
      EXPECT_EQ(r.pin.size(), 300u) << c.what;
    }
  }
  // A record without a reader uses software.
  SCReaderInfo bare("Nothing");
  EXPECT_EQ(generate(&bare, 4, 4, nullptr).rv, CKR_OK);
}

}  // namespace
