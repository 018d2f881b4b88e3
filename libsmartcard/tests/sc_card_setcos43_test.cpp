// The SetCOS 4.3 driver: long-format numbers, PIN blocks, the file list and the
// RSA command against a card simulator whose key lives in libcrypto; signatures
// and cryptograms are cross-checked with the openssl command line.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "sc_card_setcos43.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

// The long format is a length byte, a shift count, then the value shifted left by that many bits;
// the length byte counts the shift byte too. Reading 04 01 81 00 01 takes three value bytes and
// shifts 0x810001 right by one, which gives 40 80 00. A shift of 8 is refused, and so is a length
// byte of 0, which would not even cover the shift byte.
TEST(SetCOS43LongFormat, Conversions)
{
  struct Case {
    const char* what;
    const char* in;
    // Room announced to the converter; the real buffer below keeps eight bytes. A 2 here provokes
    // the insufficient-buffer answer for a value of three bytes.
    unsigned int outRoom;
    long result;
    const char* out;
  } cases[] = {
      {"shift by one", "04 01 81 00 01", 8, 3, "40 80 00"},
      {"no shift", "03 00 AB CD", 8, 2, "AB CD"},
      {"empty value", "01 00", 8, 0, ""},
      {"shift by seven", "02 07 80", 8, 1, "01"},
      {"shift count 8", "02 08 80", 8, SC_E_INVALID_DATA_FORMAT, nullptr},
      {"length byte 0", "00 00", 8, SC_E_INVALID_DATA_FORMAT, nullptr},
      {"longer than received", "05 00 01 02", 8, SC_E_INVALID_DATA_FORMAT, nullptr},
      {"one byte only", "01", 8, SC_E_INVALID_DATA_FORMAT, nullptr},
      {"output too small", "04 00 01 02 03", 2, SC_E_INSUFFICIENT_BUFFER, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes in = hex(c.in);
    unsigned char out[8];
    long r = ConvertFromLongFormat(in.data(), static_cast<unsigned int>(in.size()), out, c.outRoom);
    EXPECT_EQ(r, c.result);
    // The check on r keeps a negative error code from being cast to a huge size_t when a case that
    // should succeed fails.
    if (c.out != nullptr && r >= 0) {
      EXPECT_EQ(toHex(out, static_cast<size_t>(r)), toHex(hex(c.out)));
    }
  }
  // Measuring, and writing with shift 0.
  Bytes in = hex("04 01 81 00 01");
  // With a null output the function returns the room needed, here three bytes, and writes nothing.
  EXPECT_EQ(ConvertFromLongFormat(in.data(), 5, nullptr, 0), 3);
  unsigned char out[8];
  // Two header bytes precede the value, so two bytes become four, and the length byte is 2 + 1 =
  // 03. A null input of length 0 is accepted and becomes 01 00.
  EXPECT_EQ(ConvertToLongFormat(hex("AA BB").data(), 2, out), 4);
  EXPECT_EQ(toHex(out, 4), "03 00 AA BB");
  EXPECT_EQ(ConvertToLongFormat(nullptr, 0, out), 2);
  EXPECT_EQ(toHex(out, 2), "01 00");
}

// ---- a SetCOS 4.3 card with an RSA key ----------------------------------------------

struct RsaCard {
  // Owned by this struct: made in the constructor, freed in the destructor. Each test gets a new
  // fixture object and with it a new key, so no expectation may depend on particular key bytes.
  EVP_PKEY* key = nullptr;
  Bytes modulus, exponent;
  RsaCard()
  {
    // The tests below count on a modulus of 128 bytes, so another key size would break their fixed
    // lengths and hand-made blocks.
    key = EVP_RSA_gen(1024);
    // Both pointers must start as null: EVP_PKEY_get_bn_param then allocates the numbers, and the
    // two BN_free calls below release them.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    modulus.resize(BN_num_bytes(n));
    BN_bn2bin(n, modulus.data());
    exponent.resize(BN_num_bytes(e));
    BN_bn2bin(e, exponent.data());
    BN_free(n);
    BN_free(e);
  }
  ~RsaCard() { EVP_PKEY_free(key); }
  // The length is stored in a single byte as size + 1, so a 128-byte value starts with 81 00.
  // Values of up to 254 bytes fit.
  static Bytes longFormat(const Bytes& v)
  {
    Bytes out{static_cast<unsigned char>(v.size() + 1), 0};
    out.insert(out.end(), v.begin(), v.end());
    return out;
  }
  // x^d mod n, or x^e mod n with `pub`.
  Bytes raw(const Bytes& in, bool pub) const
  {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    Bytes out(modulus.size());
    // Goes in as the room in out and comes back as the number of bytes written, to which out is
    // cut at the end.
    size_t n = out.size();
    bool ok = pub ? EVP_PKEY_encrypt_init(ctx) == 1 : EVP_PKEY_decrypt_init(ctx) == 1;
    // Without padding, libcrypto does the bare modular power, so the padding under test is the
    // driver's alone. An input not below the modulus makes the call fail, and the result is then
    // empty.
    ok = ok && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1;
    ok = ok && (pub ? EVP_PKEY_encrypt(ctx, out.data(), &n, in.data(), in.size())
                    : EVP_PKEY_decrypt(ctx, out.data(), &n, in.data(), in.size())) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok)
      return {};
    out.resize(n);
    return out;
  }
  // Dispatches on INS, P1 and P2. INS 8C with P1 01 reads key data: P2 00 gives the modulus length
  // in bits (1024 is 04 00), P2 01 the modulus, another P2 the exponent. P1 00 with P2 01 runs the
  // private key operation, and the rest gets 6D 00.
  Bytes handle(const Bytes& c) const
  {
    if (c.size() >= 4 && c[1] == 0x8C && c[2] == 0x01) {
      if (c[3] == 0x00) {
        unsigned int bits = static_cast<unsigned int>(modulus.size() * 8);
        return Bytes{static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits), 0x90, 0x00};
      }
      Bytes v = longFormat(c[3] == 0x01 ? modulus : exponent);
      v.push_back(0x90);
      v.push_back(0x00);
      return v;
    }
    // Five header bytes and the two bytes of the long format come before the value, so at least
    // eight bytes are needed for a value that isn't empty.
    if (c.size() > 7 && c[1] == 0x8C && c[2] == 0x00 && c[3] == 0x01) {
      // Lc, then the long format: n + 1, shift 0, n bytes.
      Bytes value(c.begin() + 7, c.end());
      // Signing and deciphering are the same private key operation to this card. It neither adds
      // nor checks padding, so a mistake in the driver's blocks shows up in the results.
      Bytes result = raw(value, false);
      if (result.empty())
        return hex("98 51");
      Bytes v = longFormat(result);
      v.push_back(0x90);
      v.push_back(0x00);
      return v;
    }
    return hex("6D 00");
  }
  // Gives back the path on success and an empty string if the file can't be opened, so the call
  // can be nested around tempPath().
  std::string writePublicPem(const std::string& path) const
  {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
      return {};
    PEM_write_PUBKEY(f, key);
    std::fclose(f);
    return path;
  }
};

// mkstemp replaces the X characters in place and creates the file, hence the writable copy with
// its own terminator. The descriptor is closed because callers reopen the file by name; they also
// have to remove it.
std::string tempPath(const char* stem)
{
  std::string t = std::string("/tmp/") + stem + "_XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd >= 0)
    close(fd);
  return buf.data();
}

void writeFile(const std::string& path, const Bytes& b)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    if (!b.empty())
      std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

// An unreadable file gives an empty result, which the size check after the call turns into a test
// failure.
Bytes readFile(const std::string& path)
{
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return out;
  unsigned char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

class SetCOS43 : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    script().atr = hex("3B 6F 00 00 00 67 20 43 46 49 53 45 12 52 66 FF 81 90 00");
    // Computes the answers from the fixture's own key, so the driver's results can be compared
    // with rsa.modulus or checked by openssl through the PEM file.
    script().fallback = [this](const Bytes& c) {
      sent.push_back(c);
      return rsa.handle(c);
    };
    connect(SC_RF_PROTO_T0, false);
    SCReaderCardLink* link = nullptr;
    ASSERT_EQ(SCCard::CreateCard(m_reader, &link, false, false), SC_OK);
    // The cast proves that the factory chose the SetCOS 4.3 driver for the ATR set above; with
    // another driver the test ends here.
    card = dynamic_cast<SCCard_SetCOS43*>(link);
    ASSERT_NE(card, nullptr);
    pem = rsa.writePublicPem(tempPath("setcos_pub"));
  }
  void TearDown() override
  {
    std::remove(pem.c_str());
    ReaderFixture::TearDown();
  }
  RsaCard rsa;
  SCCard_SetCOS43* card = nullptr;  // owned by the reader
  std::vector<Bytes> sent;
  std::string pem;
};

TEST_F(SetCOS43, IdentityOfTheRecognizedRow)
{
  EXPECT_STREQ(card->GetCardName(), "SetCOS 4.3.2");
  // The version is packed one byte per part: 4.3.2 becomes 04 03 02 00.
  EXPECT_EQ(card->GetCardVersion(), 0x04030200);
  EXPECT_EQ(card->GetChipVersion(), 0x01020000);
  int model = 0;
  EXPECT_EQ(card->GetCardType(&model), 2);
  EXPECT_EQ(model, 0x04030200);
  SCCardInfo_t info;
  ASSERT_EQ(card->GetCardInfo(&info), SC_OK);
  EXPECT_EQ(toHex(info.capabilities, 8), "04 08 FF 00 00 80 00 00");
  EXPECT_EQ(info.cardType, 2);
}

// Each PIN fills a block of eight bytes, padded with zeros or cut: "12345" is sent as 31 32 33 34
// 35 00 00 00. Change and unblock send two blocks, hence Lc 10. A length of -1 means up to the
// terminator. A null PIN asks for the remaining tries, so 63 C3 returns 3, while the same kind of
// status after a real PIN is a failed verification.
TEST_F(SetCOS43, PinBlocksAreEightBytes)
{
  struct Case {
    const char* what;
    std::function<long(SCCard&)> call;
    const char* answer;
    long result;
    const char* apdu;
  } cases[] = {
      {"five characters", [](SCCard& c) { return c.VerifyPin(0x01, "12345", -1); }, "90 00", SC_OK,
       "00 20 00 01 08 31 32 33 34 35 00 00 00"},
      {"ten characters lose two", [](SCCard& c) { return c.VerifyPin(0x01, "1234567890", -1); }, "90 00", SC_OK,
       "00 20 00 01 08 31 32 33 34 35 36 37 38"},
      {"wrong PIN", [](SCCard& c) { return c.VerifyPin(0x01, "1234", 4); }, "63 C2", SC_E_VERIFY_FAILED,
       "00 20 00 01 08 31 32 33 34 00 00 00 00"},
      {"tries left", [](SCCard& c) { return c.VerifyPin(0x02, nullptr, 0); }, "63 C3", 3, "00 20 00 02"},
      {"no tries left", [](SCCard& c) { return c.VerifyPin(0x02, nullptr, 0); }, "63 C0", SC_E_PIN_BLOCKED,
       "00 20 00 02"},
      {"6300 without a PIN", [](SCCard& c) { return c.VerifyPin(0x02, nullptr, 0); }, "63 00",
       SC_E_UNSUPPORTED_FEATURE, "00 20 00 02"},
      {"change", [](SCCard& c) { return c.ChangePin(0x01, "1111", "22222", -1, -1); }, "90 00", SC_OK,
       "00 24 00 01 10 31 31 31 31 00 00 00 00 32 32 32 32 32 00 00 00"},
      {"unblock", [](SCCard& c) { return c.UnblockPin(0x01, "87654321", "1234", -1, -1); }, "63 C1",
       SC_E_VERIFY_FAILED, "00 2C 00 01 10 38 37 36 35 34 33 32 31 31 32 33 34 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect({{c.apdu, c.answer}});
    EXPECT_EQ(c.call(*card), c.result);
    allUsed();
  }
  EXPECT_EQ(card->UnblockPin(0x01, "1234", nullptr, -1, -1), SC_E_UNSUPPORTED_FEATURE);
}

TEST_F(SetCOS43, FileList)
{
  unsigned short ids[4] = {};
  // Le is two bytes per array entry, so four entries ask for 08. The six bytes returned make three
  // identifiers, high byte first.
  expect({{"80 AA 00 00 08", "50 15 50 16 2F 00 90 00"}});
  EXPECT_EQ(card->ListFiles(ids, 4), 3);
  EXPECT_EQ(ids[2], 0x2F00);
  // Status 6A 82 stands for an empty directory here, so the result is a count of 0 and not an
  // error.
  expect({{"80 AA 00 00 02", "6A 82"}});
  EXPECT_EQ(card->ListFiles(ids, 1), 0);
  allUsed();
}

TEST_F(SetCOS43, ModulusLengthAndPublicKey)
{
  unsigned short bits = 0;
  EXPECT_EQ(card->RsaGetPublicKey(&bits, nullptr, nullptr, nullptr, nullptr, 0), SC_OK);
  // Despite the variable's name the length comes back in bytes: 1024 / 8 = 128.
  EXPECT_EQ(bits, 128);
  unsigned char n[200], e[8];
  unsigned short nl = sizeof n, el = sizeof e;
  ASSERT_EQ(card->RsaGetPublicKey(&nl, &el, n, e, nullptr, 0), SC_OK);
  EXPECT_EQ(toHex(n, nl), toHex(rsa.modulus));
  EXPECT_EQ(toHex(e, el), toHex(rsa.exponent));
}

TEST_F(SetCOS43, SignaturesVerifyWithOpenssl)
{
  const Bytes hash = hex("*32@7");
  unsigned char sig[200];
  unsigned short sl = sizeof sig;
  ASSERT_EQ(card->RsaSign(nullptr, 0, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 32, sig, &sl),
            SC_OK);
  // Must hold before sl bytes are copied out of sig and handed to openssl.
  ASSERT_EQ(sl, 128);
  const std::string in = tempPath("setcos_hash"), sf = tempPath("setcos_sig");
  writeFile(in, hash);
  writeFile(sf, Bytes(sig, sig + sl));
  std::string cmd = "openssl pkeyutl -verify -pubin -inkey " + pem + " -in " + in + " -sigfile " + sf +
                    " -pkeyopt digest:sha256 >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  // A hash of the wrong length, and an unknown hash algorithm.
  sl = sizeof sig;
  // SHA-256 needs exactly 32 bytes, so 31 are refused.
  EXPECT_EQ(card->RsaSign(nullptr, 0, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 128, hash.data(), 31, sig, &sl),
            SC_E_INVALID_DATA_VALUE);
  EXPECT_EQ(card->RsaSign(nullptr, 0, 0, SC_RSA_SIGN_PKCS1_HASH, static_cast<SCHashAlgo>(77), 128, hash.data(), 32,
                          sig, &sl),
            SC_E_UNSUPPORTED_HASH_ALGO);
  // Output shorter than the key.
  sl = 100;
  EXPECT_EQ(card->RsaSign(nullptr, 0, 0, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 128, hash.data(), 32, sig, &sl),
            SC_E_INSUFFICIENT_BUFFER);
  std::remove(in.c_str());
  std::remove(sf.c_str());
}

TEST_F(SetCOS43, OpensslCryptogramsDecrypt)
{
  // 117 is the longest message for this key: 128 bytes less the 11 that PKCS#1 type 2 padding
  // needs at least. Length 0 checks that an empty message is a success with an output length of 0.
  for (size_t len : {size_t(0), size_t(1), size_t(32), size_t(117)}) {
    SCOPED_TRACE(len);
    const Bytes msg = hex("*" + std::to_string(len) + "@3");
    const std::string in = tempPath("setcos_msg"), ct = tempPath("setcos_ct");
    writeFile(in, msg);
    std::string cmd = "openssl pkeyutl -encrypt -pubin -inkey " + pem + " -in " + in + " -out " + ct +
                      " -pkeyopt rsa_padding_mode:pkcs1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Bytes cryptogram = readFile(ct);
    ASSERT_EQ(cryptogram.size(), 128u);
    unsigned char out[200];
    unsigned short ol = sizeof out;
    ASSERT_EQ(card->RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &ol), SC_OK);
    EXPECT_EQ(toHex(out, ol), toHex(msg));
    std::remove(in.c_str());
    std::remove(ct.c_str());
  }
}

TEST_F(SetCOS43, TypeTwoPaddingRules)
{
  struct Case {
    const char* what;
    Bytes block;  // the plain block of 128 bytes
    long result;
    size_t messageLength;
  };
  // Builds 00 02, padding, a zero separator and the message. The counts must add up to 128: for
  // the first case 2 + 8 + 1 + 117.
  auto block = [](unsigned char first, unsigned char second, size_t padding, size_t message) {
    Bytes b{first, second};
    b.insert(b.end(), padding, 0x5C);
    b.push_back(0x00);
    b.insert(b.end(), message, 0x77);
    return b;
  };
  std::vector<Case> cases = {
      {"eight padding bytes", block(0, 2, 8, 128 - 11), SC_OK, 117},
      {"seven padding bytes", block(0, 2, 7, 128 - 10), SC_E_CRYPT_ERROR, 0},
      {"empty message", block(0, 2, 125, 0), SC_OK, 0},
      {"short message", block(0, 2, 120, 5), SC_OK, 5},
      {"type 1 block", block(0, 1, 100, 25), SC_E_CRYPT_ERROR, 0},
      {"first byte not zero", block(1, 2, 100, 25), SC_E_CRYPT_ERROR, 0},
      {"no separator", Bytes(128, 0x11), SC_E_CRYPT_ERROR, 0},
  };
  // Turns the last case into a type 2 block that never reaches a zero separator. The index is tied
  // to the table order, so a case inserted before it would shift the target.
  cases[6].block[0] = 0;
  cases[6].block[1] = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.block.size(), 128u);
    // Encrypting without padding makes the card's private key operation return exactly this block.
    // It works because the first byte is 0 or 1, which keeps the block below a modulus whose top
    // bit is set.
    Bytes cryptogram = rsa.raw(c.block, true);
    ASSERT_EQ(cryptogram.size(), 128u);
    unsigned char out[200];
    unsigned short ol = sizeof out;
    EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &ol), c.result);
    if (c.result == SC_OK) {
      EXPECT_EQ(ol, c.messageLength);
    }
  }
  // The deciphered answer is masked in the log.
  m_card = nullptr;
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  // The message is 117 bytes of 77, so three of them in a row in a log line would show the plain
  // text.
  Bytes cryptogram = rsa.raw(block(0, 2, 8, 117), true);
  unsigned char out[200];
  unsigned short ol = sizeof out;
  ASSERT_EQ(card->RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &ol), SC_OK);
  for (const std::string& line : logLines())
    EXPECT_EQ(line.find("77 77 77"), std::string::npos) << line;
  // Refusals of the card.
  script().fallback = [this](const Bytes& c) { return c[2] == 0x01 ? rsa.handle(c) : hex("98 53"); };
  ol = sizeof out;
  // The replaced fallback still answers the key queries with P1 01 but refuses the RSA command
  // with 98 53, which the driver reports as a key without data.
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &ol),
            SC_E_KEY_CONTAINS_NO_DATA);
  ol = sizeof out;
  // A cryptogram must be as long as the modulus, so 127 bytes are refused for a key of 128.
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 127, out, &ol),
            SC_E_INVALID_DATA_VALUE);
}

}  // namespace
