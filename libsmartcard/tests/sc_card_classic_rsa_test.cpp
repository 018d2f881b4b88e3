// ClassIC RSA decryption and signing against a card side whose private-key
// operation is libcrypto's raw RSA: cryptograms from libcrypto decrypt (single
// and chained, with 6310 continuation), signatures verify with libcrypto, and
// malformed padding or endless continuation fail cleanly.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cctype>
#include <memory>
#include <string>

#include "sc_card_classic.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey rsaKey(int bits)
{
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  EVP_PKEY* key = nullptr;
  if (ctx != nullptr && EVP_PKEY_keygen_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) > 0)
    EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  return Pkey(key);
}

Bytes pkeyOp(EVP_PKEY* key, bool decrypt, int padding, const Bytes& in)
{
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  Bytes out(1024);
  size_t n = out.size();
  bool ok = ctx != nullptr && (decrypt ? EVP_PKEY_decrypt_init(ctx) : EVP_PKEY_encrypt_init(ctx)) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, padding) > 0 &&
            (decrypt ? EVP_PKEY_decrypt(ctx, out.data(), &n, in.data(), in.size())
                     : EVP_PKEY_encrypt(ctx, out.data(), &n, in.data(), in.size())) > 0;
  EVP_PKEY_CTX_free(ctx);
  out.resize(ok ? n : 0);
  return out;
}

bool verify(EVP_PKEY* key, const EVP_MD* md, const Bytes& hashOrData, const Bytes& sig)
{
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  bool ok = ctx != nullptr && EVP_PKEY_verify_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            (md == nullptr || EVP_PKEY_CTX_set_signature_md(ctx, md) > 0) &&
            EVP_PKEY_verify(ctx, sig.data(), sig.size(), hashOrData.data(), hashOrData.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

Bytes randomBytes(size_t n)
{
  Bytes b(n);
  RAND_bytes(b.data(), static_cast<int>(n));
  return b;
}

// The card side: security-environment commands succeed; PSO DECIPHER parts are
// collected and the raw private-key result is answered, cut into parts of
// `part` bytes with 6310 between them.
struct CardSide {
  EVP_PKEY* key = nullptr;
  Bytes pending, answer;
  size_t part = 0;
  size_t commands = 0;
  Bytes operator()(const Bytes& cmd)
  {
    ++commands;
    if (cmd.size() >= 4 && cmd[1] == 0x22)
      return hex("90 00");
    if (cmd.size() >= 4 && cmd[1] == 0x2A && cmd[2] == 0x86) {
      const size_t lc = cmd.size() > 5 ? cmd[4] : 0;
      if (lc != 0)
        pending.insert(pending.end(), cmd.begin() + 5, cmd.begin() + 5 + static_cast<long>(lc));
      if (cmd[0] == 0x10)
        return hex("90 00");
      if (!pending.empty()) {
        answer = pkeyOp(key, true, RSA_NO_PADDING, pending);
        pending.clear();
      }
      const size_t n = part == 0 || answer.size() <= part ? answer.size() : part;
      Bytes out(answer.begin(), answer.begin() + static_cast<long>(n));
      answer.erase(answer.begin(), answer.begin() + static_cast<long>(n));
      const Bytes sw = hex(answer.empty() ? "90 00" : "63 10");
      out.insert(out.end(), sw.begin(), sw.end());
      return out;
    }
    return hex("6D 00");
  }
};

class ClassICRsa : public scripted::ReaderFixture {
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
  void useCard(CardSide* side)
  {
    script().fallback = [side](const Bytes& cmd) { return (*side)(cmd); };
  }
  std::unique_ptr<SCCard_ClassIC> card;
};

TEST_F(ClassICRsa, DecryptsLibcryptoCryptograms)
{
  struct Case {
    int bits;
    size_t part;      // answer parts (0: one answer)
    size_t commands;  // expected: MSE, PSO parts, continuations
  } cases[] = {{1024, 0, 2}, {1024, 100, 3}, {2048, 0, 3}, {2048, 64, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + "/" + std::to_string(c.part));
    Pkey key = rsaKey(c.bits);
    ASSERT_NE(key, nullptr);
    const Bytes message = randomBytes(37);
    const Bytes cryptogram = pkeyOp(key.get(), false, RSA_PKCS1_PADDING, message);
    ASSERT_EQ(cryptogram.size(), static_cast<size_t>(c.bits / 8));
    CardSide side;
    side.key = key.get();
    side.part = c.part;
    useCard(&side);
    script().sent.clear();
    unsigned char out[256];
    unsigned short outLength = sizeof out;
    ASSERT_EQ(card->RsaDecrypt(nullptr, 0, 0x05, SC_RSA_DECRYPT_PKCS1, cryptogram.data(),
                               static_cast<unsigned short>(cryptogram.size()), out, &outLength),
              SC_OK);
    EXPECT_EQ(toHex(out, outLength), toHex(message));
    EXPECT_EQ(side.commands, c.commands);
    EXPECT_EQ(toHex(script().sent[0]), "00 22 F1 B8 03 83 01 05");
    if (c.bits == 2048) {
      EXPECT_EQ(script().sent[1][0], 0x10);  // chained
      EXPECT_EQ(script().sent[1][4], 128);
    }
  }
}

TEST_F(ClassICRsa, SignaturesVerify)
{
  Pkey key = rsaKey(1024);
  ASSERT_NE(key, nullptr);
  CardSide side;
  side.key = key.get();
  useCard(&side);
  const Bytes hash = randomBytes(32);
  unsigned char sig[256];
  unsigned short sigLength = sizeof sig;
  ASSERT_EQ(card->RsaSign(nullptr, 0, 0x05, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 128, hash.data(), 32, sig,
                          &sigLength),
            SC_OK);
  EXPECT_TRUE(verify(key.get(), EVP_sha256(), hash, Bytes(sig, sig + sigLength)));
  // Type 2: the data is signed as given; 117 bytes fit a 128-byte key.
  const Bytes data = randomBytes(117);
  sigLength = sizeof sig;
  ASSERT_EQ(card->RsaSign(nullptr, 0, 0x05, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 128, data.data(), 117, sig,
                          &sigLength),
            SC_OK);
  EXPECT_TRUE(verify(key.get(), nullptr, data, Bytes(sig, sig + sigLength)));
  sigLength = sizeof sig;
  EXPECT_EQ(card->RsaSign(nullptr, 0, 0x05, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 128, data.data(), 118, sig,
                          &sigLength),
            SC_E_INVALID_DATA_LENGTH);
  EXPECT_EQ(card->RsaSign(nullptr, 0, 0x05, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 128, hash.data(), 20, sig,
                          &sigLength),
            SC_E_INVALID_DATA_LENGTH);
}

// The host-padded block at the sizes around its stack buffer: a 2048-bit key
// fills it exactly and signs; a longer key is refused before any signature
// command, as the card's decryption takes no more than 256 bytes.
TEST_F(ClassICRsa, HostPaddedBlockSizes)
{
  Pkey key = rsaKey(2048);
  ASSERT_NE(key, nullptr);
  CardSide side;
  side.key = key.get();
  useCard(&side);
  const Bytes hash = randomBytes(32);
  unsigned char sig[512];
  unsigned short sigLength = sizeof sig;
  ASSERT_EQ(card->RsaSign(nullptr, 0, 0x05, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 256, hash.data(), 32, sig,
                          &sigLength),
            SC_OK);
  EXPECT_TRUE(verify(key.get(), EVP_sha256(), hash, Bytes(sig, sig + sigLength)));
  script().sent.clear();
  sigLength = sizeof sig;
  EXPECT_EQ(card->RsaSign(nullptr, 0, 0x05, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 384, hash.data(), 32, sig,
                          &sigLength),
            SC_E_INVALID_DATA_LENGTH);
  for (const Bytes& cmd : script().sent) EXPECT_NE(cmd[1], 0x2A);
}

TEST_F(ClassICRsa, MalformedPaddingIsOneError)
{
  // Blocks the card might answer; every padding fault gives the same result.
  const std::string blocks[] = {
      "00 01 *8:FF 00 *118@1",    // wrong block type
      "01 02 *8:FF 00 *118@1",    // wrong first byte
      "00 02 *7:FF 00 *119@1",    // seven padding bytes
      "00 02 *126:11",            // no separator
      "00 02 00 *125:11",         // separator at once
  };
  for (const std::string& b : blocks) {
    SCOPED_TRACE(b);
    const Bytes answer = hex(b + " 90 00");
    script().fallback = [answer](const Bytes& cmd) { return cmd[1] == 0x22 ? hex("90 00") : answer; };
    const Bytes cryptogram(128, 0x42);
    unsigned char out[256];
    unsigned short outLength = sizeof out;
    EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0x05, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &outLength),
              SC_E_CRYPT_ERROR);
  }
}

TEST_F(ClassICRsa, CardDrivenRepeatsAreBounded)
{
  const Bytes cryptogram(128, 0x42);
  unsigned char out[256];
  unsigned short outLength = sizeof out;
  struct Case {
    const char* what;
    const char* answer;
    long result;
  } cases[] = {
      {"6310 without data", "63 10", SC_E_INVALID_DATA_FORMAT},
      {"6310 with data for ever", "*200:11 63 10", SC_E_TOO_MUCH_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes answer = hex(c.answer);
    size_t count = 0;
    script().fallback = [answer, &count](const Bytes& cmd) {
      ++count;
      return cmd[1] == 0x22 ? hex("90 00") : answer;
    };
    EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0x05, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &outLength),
              c.result);
    EXPECT_LE(count, 8u);
  }
  struct Status {
    const char* sw;
    long result;
  } statuses[] = {{"67 00", SC_E_INVALID_DATA_LENGTH}, {"69 84", SC_E_NO_REFERENCED_DATA},
                  {"69 85", SC_E_CSE_NOT_SET},         {"6A 80", SC_E_UNSUPPORTED_RSA_ALGO},
                  {"6F 86", SC_E_KEY_CONTAINS_NO_DATA}};
  for (const Status& s : statuses) {
    SCOPED_TRACE(s.sw);
    const Bytes answer = hex(s.sw);
    script().fallback = [answer](const Bytes& cmd) { return cmd[1] == 0x22 ? hex("90 00") : answer; };
    EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0x05, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &outLength),
              s.result);
  }
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0x05, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 127, out, &outLength),
            SC_E_INVALID_DATA_LENGTH);
}

TEST_F(ClassICRsa, PlaintextStaysOutOfTheLog)
{
  Pkey key = rsaKey(1024);
  ASSERT_NE(key, nullptr);
  CardSide side;
  side.key = key.get();
  side.part = 64;
  useCard(&side);
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  const Bytes message = randomBytes(48);
  const Bytes cryptogram = pkeyOp(key.get(), false, RSA_PKCS1_PADDING, message);
  unsigned char out[256];
  unsigned short outLength = sizeof out;
  ASSERT_EQ(card->RsaDecrypt(nullptr, 0, 0x05, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &outLength), SC_OK);
  std::string all;
  for (const std::string& l : logLines())
    all += l + "\n";
  for (char& ch : all)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_NE(all.find("2A 86 80"), std::string::npos) << all;
  EXPECT_EQ(all.find(toHex(message.data() + 40, 8)), std::string::npos) << all;
  EXPECT_EQ(all.find(toHex(message.data(), 8)), std::string::npos) << all;
}

TEST_F(ClassICRsa, PublicKeyRecords)
{
  const Bytes modulus = hex("*128@100");
  const std::string record = "10 82 81 00 " + toHex(modulus);
  expect({{"00 DC 01 04 84 " + record, "90 00"}});
  EXPECT_EQ(card->WriteRsaPublicKeyComponent(0x10, modulus.data(), 128), SC_OK);
  allUsed();
  // A missing record is appended.
  expect({{"00 DC 02 04 07 11 05 04 00 01 00 01", "6A 83"}, {"00 E2 00 00 07 11 05 04 00 01 00 01", "90 00"}});
  EXPECT_EQ(card->WriteRsaPublicKeyComponent(0x11, hex("01 00 01").data(), 3), SC_OK);
  allUsed();
  expect({});
  EXPECT_EQ(card->WriteRsaPublicKeyComponent(0x12, modulus.data(), 3), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->WriteRsaPublicKeyComponent(0x10, hex("*252").data(), 252), SC_E_TOO_MUCH_DATA);

  struct Case {
    const char* what;
    std::vector<scripted::Step> steps;
    unsigned int size;
    long result;
    const char* value;
  } cases[] = {
      {"modulus", {{"00 B2 10 00 00", record + " 90 00"}}, 256, 128, nullptr},
      {"leading zeros skipped", {{"00 B2 11 00 00", "11 06 05 00 00 00 01 00 90 00"}}, 16, 2, "01 00"},
      {"warning answer", {{"00 B2 11 00 00", "11 05 04 00 01 00 01 62 82"}}, 16, 3, "01 00 01"},
      {"continued", {{"00 B2 11 00 00", "11 05 04 00 01 63 10"}, {"00 B2 11 00 00", "00 01 90 00"}}, 16, 3, "01 00 01"},
      {"small buffer", {{"00 B2 11 00 00", "11 05 04 00 01 00 01 90 00"}}, 2, SC_E_INSUFFICIENT_BUFFER, "01 00"},
      {"wrong tag", {{"00 B2 11 00 00", "10 05 04 00 01 00 01 90 00"}}, 16, SC_E_INVALID_DATA_FORMAT, nullptr},
      {"lengths disagree", {{"00 B2 11 00 00", "11 06 04 00 01 00 01 90 00"}}, 16, SC_E_INVALID_DATA_FORMAT, nullptr},
      {"value cut short", {{"00 B2 11 00 00", "11 05 04 00 01 00 90 00"}}, 16, SC_E_INVALID_DATA_FORMAT, nullptr},
      {"too short", {{"00 B2 11 00 00", "11 05 90 00"}}, 16, SC_E_INVALID_DATA_FORMAT, nullptr},
      {"no record", {{"00 B2 11 00 00", "6A 83"}}, 16, SC_E_NO_REFERENCED_DATA, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    const unsigned char tag = c.steps[0].command[7] == '0' ? 0x10 : 0x11;
    unsigned char out[256] = {};
    EXPECT_EQ(card->ReadRsaPublicKeyComponent(tag, out, c.size), c.result);
    allUsed();
    if (c.value != nullptr) {
      EXPECT_EQ(toHex(out, hex(c.value).size()), c.value);
    }
    if (c.result == 128) {
      EXPECT_EQ(toHex(out, 128), toHex(modulus));
    }
  }
  // Parts that keep coming are not followed for ever.
  size_t count = 0;
  script().fallback = [&count](const Bytes&) {
    ++count;
    return hex("*250:11 63 10");
  };
  unsigned char out[256];
  EXPECT_EQ(card->ReadRsaPublicKeyComponent(0x11, out, sizeof out), SC_E_TOO_MUCH_DATA);
  EXPECT_LE(count, 6u);
}

}  // namespace
