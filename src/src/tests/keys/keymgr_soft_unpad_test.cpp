// Decryption with a software key: PKCS#1 v1.5 padding is checked without
// revealing where it went wrong; every malformed block is refused alike.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "suite_ossl.h"

namespace {

using Bytes = std::vector<unsigned char>;

class KeyMgrSoftUnpad : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    if (key_ == nullptr)
      key_ = EVP_RSA_gen(1024);
  }

  void SetUp() override
  {
    ASSERT_NE(nullptr, key_);
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> p8(EVP_PKEY2PKCS8(key_),
                                                                                 PKCS8_PRIV_KEY_INFO_free);
    const Bytes der = suitetest::i2dBytes<Bytes>(p8.get(), i2d_PKCS8_PRIV_KEY_INFO);
    ASSERT_EQ(0, ctx.keyManager.loadSoftwareKey(der.data(), der.size()));
  }

  // The block raised to the public exponent: what a peer would send.
  static Bytes rawEncrypt(const Bytes& block)
  {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> c(EVP_PKEY_CTX_new(key_, nullptr),
                                                                 EVP_PKEY_CTX_free);
    EXPECT_EQ(1, EVP_PKEY_encrypt_init(c.get()));
    EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_NO_PADDING));
    Bytes out(block.size());
    std::size_t n = out.size();
    EXPECT_EQ(1, EVP_PKEY_encrypt(c.get(), out.data(), &n, block.data(), block.size()));
    out.resize(n);
    return out;
  }

  // 00 02, `ps` non-zero octets, a separator, then the message up to 128 octets.
  static Bytes block(unsigned char first, unsigned char type, std::size_t ps, bool separator)
  {
    Bytes b(128, 0);
    b[0] = first;
    b[1] = type;
    for (std::size_t i = 0; i < ps; ++i)
      b[2 + i] = static_cast<unsigned char>(0x11 + i % 200);
    std::size_t at = 2 + ps;
    if (separator)
      b[at++] = 0;
    for (std::size_t i = at; i < b.size(); ++i)
      b[i] = static_cast<unsigned char>(0xA0 + i % 50);
    return b;
  }

  static EVP_PKEY* key_;
  MRVctx ctx;
};

EVP_PKEY* KeyMgrSoftUnpad::key_ = nullptr;

TEST_F(KeyMgrSoftUnpad, MalformedPaddingIsRefusedAndGoodPaddingOpens)
{
  struct Case {
    const char* name;
    Bytes block;
    int expect;
    std::size_t messageLength;
  };
  Bytes noSeparator = block(0, 2, 126, false);
  Bytes emptyMessage = block(0, 2, 125, true);
  const Case cases[] = {
      {"48-octet message", block(0, 2, 128 - 3 - 48, true), EKM_OK, 48},
      {"shortest padding", block(0, 2, 8, true), EKM_OK, 128 - 11},
      {"first octet not zero", block(1, 2, 77, true), EKM_KEY_REFUSED, 0},
      {"block type 1", block(0, 1, 77, true), EKM_KEY_REFUSED, 0},
      {"seven padding octets", block(0, 2, 7, true), EKM_KEY_REFUSED, 0},
      {"no separator", noSeparator, EKM_KEY_REFUSED, 0},
      {"empty message", emptyMessage, EKM_KEY_REFUSED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes ct = rawEncrypt(c.block);
    Bytes out(256, 0x5A);
    int len = static_cast<int>(out.size());
    EXPECT_EQ(c.expect, ctx.keyManager.decryptRSARaw(ct.data(), static_cast<int>(ct.size()), out.data(), len));
    if (c.expect == EKM_OK) {
      ASSERT_EQ(static_cast<int>(c.messageLength), len);
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + len, c.block.end() - static_cast<long>(c.messageLength)));
    }
  }
}

// The premaster secret of an RSA key exchange: every wrong block yields the
// substitute with EKM_OK, the one with a 48-octet message yields the message.
TEST_F(KeyMgrSoftUnpad, PremasterIsTheMessageOrTheSubstitute)
{
  const Bytes good = block(0, 2, 128 - 3 - 48, true);
  const Bytes goodCt = rawEncrypt(good);
  // A zero inside the first eight octets of padding: the message then is
  // everything after it, not the last 48 octets.
  Bytes earlyZero = good;
  earlyZero[9] = 0;
  Bytes cut(goodCt.begin(), goodCt.end() - 1);
  // The timing probes' messages with many leading zero octets: all zeros
  // before the 48-octet message (type 0), and 41 zeros before a type 2 block.
  Bytes type0 = good;
  std::fill(type0.begin(), type0.end() - 48, 0);
  Bytes zeros41 = good;
  std::fill(zeros41.begin(), zeros41.begin() + 41, 0);
  zeros41[41] = 2;
  Bytes leadingZero = {0};
  leadingZero.insert(leadingZero.end(), goodCt.begin(), goodCt.end());
  struct Case {
    const char* name;
    Bytes ciphertext;
    bool message;
  } cases[] = {
      {"48-octet message", goodCt, true},
      {"first octet not zero", rawEncrypt(block(1, 2, 128 - 3 - 48, true)), false},
      {"block type 1", rawEncrypt(block(0, 1, 128 - 3 - 48, true)), false},
      {"a zero among the first eight padding octets", rawEncrypt(earlyZero), false},
      {"no separator", rawEncrypt(block(0, 2, 126, false)), false},
      {"empty message", rawEncrypt(block(0, 2, 125, true)), false},
      {"one-octet message", rawEncrypt(block(0, 2, 124, true)), false},
      {"47-octet message", rawEncrypt(block(0, 2, 128 - 3 - 47, true)), false},
      {"49-octet message", rawEncrypt(block(0, 2, 128 - 3 - 49, true)), false},
      {"type 0: zeros before the message", rawEncrypt(type0), false},
      {"41 leading zeros", rawEncrypt(zeros41), false},
      {"not below the modulus", Bytes(128, 0xFF), false},
      {"ciphertext one octet short", cut, false},
      {"ciphertext one octet long (a leading zero)", leadingZero, false},
      {"no ciphertext", {}, false},
  };
  Bytes substitute(48);
  for (std::size_t i = 0; i < substitute.size(); ++i)
    substitute[i] = static_cast<unsigned char>(0xC0 ^ i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(48, 0x5A);
    EXPECT_EQ(EKM_OK, ctx.keyManager.decryptRSAPremaster(c.ciphertext.data(), static_cast<int>(c.ciphertext.size()),
                                                         substitute.data(), out.data(), 48));
    EXPECT_EQ(c.message ? Bytes(good.end() - 48, good.end()) : substitute, out);
  }
  // Without a key nothing decrypts; the output holds the substitute.
  MRVctx empty;
  Bytes out(48, 0x5A);
  EXPECT_EQ(EKM_NO_KEY,
            empty.keyManager.decryptRSAPremaster(goodCt.data(), static_cast<int>(goodCt.size()), substitute.data(),
                                                 out.data(), 48));
  EXPECT_EQ(substitute, out);
}

TEST_F(KeyMgrSoftUnpad, OutputTooSmallAndOversizedCiphertext)
{
  const Bytes good = block(0, 2, 128 - 3 - 48, true);
  const Bytes ct = rawEncrypt(good);
  Bytes out(47);
  int len = static_cast<int>(out.size());
  EXPECT_EQ(EKM_BAD_ARGS, ctx.keyManager.decryptRSARaw(ct.data(), static_cast<int>(ct.size()), out.data(), len));
  EXPECT_EQ(47, len);

  Bytes longer(129, 1);
  out.resize(256);
  len = static_cast<int>(out.size());
  EXPECT_EQ(EKM_KEY_REFUSED,
            ctx.keyManager.decryptRSARaw(longer.data(), static_cast<int>(longer.size()), out.data(), len));

  // A ciphertext with its leading zero octets dropped is still the same number.
  std::size_t zeros = 0;
  Bytes shortened;
  for (int attempt = 0; attempt < 4000 && zeros == 0; ++attempt) {
    Bytes b = block(0, 2, 128 - 3 - 48, true);
    b[20] = static_cast<unsigned char>(attempt % 255 + 1);
    b[21] = static_cast<unsigned char>(attempt / 255 % 255 + 1);
    const Bytes c = rawEncrypt(b);
    if (c[0] == 0) {
      zeros = 1;
      shortened.assign(c.begin() + 1, c.end());
    }
  }
  ASSERT_EQ(1u, zeros) << "no ciphertext with a leading zero octet found";
  len = static_cast<int>(out.size());
  EXPECT_EQ(EKM_OK,
            ctx.keyManager.decryptRSARaw(shortened.data(), static_cast<int>(shortened.size()), out.data(), len));
  EXPECT_EQ(48, len);
}

}  // namespace
