// The ClassIC driver against the ClassIC card double: on-card generation with
// the key-form fallback and the public key read back, private-key import in
// both forms signing verifiably with libcrypto as the oracle, the removal of
// a partial key, public-key import, and card set-up from an empty card
// manager to PINs that verify, with the APDU log kept free of the secrets.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cctype>
#include <memory>
#include <string>

#include "MemFile.h"
#include "cardsim_classic.h"
#include "sc_card_classic.h"
#include "sc_fileheader_classic.h"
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

Bytes param(EVP_PKEY* key, const char* name, size_t width = 0)
{
  BIGNUM* b = nullptr;
  EVP_PKEY_get_bn_param(key, name, &b);
  Bytes out(width != 0 ? width : static_cast<size_t>(BN_num_bytes(b)));
  BN_bn2binpad(b, out.data(), static_cast<int>(out.size()));
  BN_clear_free(b);
  return out;
}

Pkey publicKey(const Bytes& n, const Bytes& e)
{
  BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  if (ctx != nullptr && EVP_PKEY_fromdata_init(ctx) > 0)
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  return Pkey(key);
}

// PKCS#1 v1.5 verification; `md` null: the data is the signed block's payload.
bool verifies(EVP_PKEY* key, const EVP_MD* md, const Bytes& data, const Bytes& sig)
{
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  bool ok = ctx != nullptr && EVP_PKEY_verify_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            (md == nullptr || EVP_PKEY_CTX_set_signature_md(ctx, md) > 0) &&
            EVP_PKEY_verify(ctx, sig.data(), sig.size(), data.data(), data.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

Bytes sha256(const Bytes& in)
{
  Bytes out(32);
  unsigned int n = 0;
  EVP_Digest(in.data(), in.size(), out.data(), &n, EVP_sha256(), nullptr);
  return out;
}

class ClassICCardDouble : public scripted::ReaderFixture {
protected:
  void SetUp() override { ReaderFixture::SetUp(); }
  void TearDown() override
  {
    card.reset();
    ReaderFixture::TearDown();
  }
  // A driver over a card double, the applet already installed or not.
  void start(bool installed)
  {
    sim = std::make_shared<cardsim::ClassicCard>(installed);
    if (installed)
      sim->Process(hex("00 A4 04 00 10 A0 00 00 00 77 01 03 00 06 10 00 00 00 00 00 02"));
    script().atr = sim->Atr();
    connect(SC_RF_PROTO_T1, false);
    auto s = sim;
    script().fallback = [s](const Bytes& c) { return s->Process(c); };
    SCCard* made = nullptr;
    ASSERT_EQ(SCCard_ClassIC::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
    card.reset(dynamic_cast<SCCard_ClassIC*>(made));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
    script().sent.clear();
  }
  std::string log() const
  {
    std::string all;
    for (const std::string& l : logLines())
      all += l + "\n";
    for (char& ch : all)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return all;
  }
  // Signatures of the three types by key reference `ref`, each verified with
  // the public key.
  void expectSignatures(unsigned char ref, EVP_PKEY* pub, unsigned short keyBytes)
  {
    const Bytes msg = hex("*40@7");
    const Bytes hash = sha256(msg);
    for (unsigned short hostBlock : {static_cast<unsigned short>(0), keyBytes}) {
      SCOPED_TRACE(hostBlock != 0 ? "block built on the host" : "card pads");
      Bytes sig(512);
      unsigned short n = static_cast<unsigned short>(sig.size());
      ASSERT_EQ(card->RsaSign(nullptr, 0, ref, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hostBlock, hash.data(),
                              32, sig.data(), &n),
                SC_OK);
      sig.resize(n);
      EXPECT_TRUE(verifies(pub, EVP_sha256(), hash, sig)) << "type 0x102";
      sig.resize(512);
      n = static_cast<unsigned short>(sig.size());
      ASSERT_EQ(card->RsaSign(nullptr, 0, ref, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, hostBlock, msg.data(),
                              static_cast<unsigned short>(msg.size()), sig.data(), &n),
                SC_OK);
      sig.resize(n);
      EXPECT_TRUE(verifies(pub, nullptr, msg, sig)) << "type 2";
    }
    // Type 1: the raw block, padded by the caller.
    Bytes block(keyBytes, 0xFF);
    block[0] = 0x00;
    block[1] = 0x01;
    block[keyBytes - 33] = 0x00;
    std::copy(hash.begin(), hash.end(), block.end() - 32);
    Bytes sig(512);
    unsigned short n = static_cast<unsigned short>(sig.size());
    ASSERT_EQ(card->RsaSign(nullptr, 0, ref, static_cast<SCRsaSignType>(1), SC_HASH_ALGO_NONE, keyBytes, block.data(),
                            keyBytes, sig.data(), &n),
              SC_OK);
    sig.resize(n);
    EXPECT_TRUE(verifies(pub, nullptr, hash, sig)) << "type 1";
  }
  std::shared_ptr<cardsim::ClassicCard> sim;
  std::unique_ptr<SCCard_ClassIC> card;
  SCSecurityObjectInfo info;
};

TEST_F(ClassICCardDouble, GenerationFallsBackToThePlainFormAndReadsThePublicKey)
{
  start(true);
  ASSERT_EQ(card->CreateKeyFile(0x70, 1024, 24, 0x5F01, SC_FLS_UNKNOWN, 0, 0, info, 0, nullptr), SC_OK);
  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  // A plain-form key object: the card generates the form the object has.
  ASSERT_EQ(card->CreateKeyFile(0x6F, 1024, 0, 0, SC_FLS_UNKNOWN, 0x100, 0, info, 0x03, nullptr), SC_OK);
  script().sent.clear();
  MemFile modulus, exponent;
  ASSERT_EQ(card->RsaGeneratePublicKeyPair(1024, 0, 0x5F01, 0x03, 0, 0, nullptr, &modulus, &exponent), SC_OK);
  std::vector<std::string> generate;
  for (const Bytes& c : script().sent)
    if (c[1] == 0x46)
      generate.push_back(toHex(c));
  EXPECT_EQ(generate, (std::vector<std::string>{"00 46 00 00 06 30 03 5F 01 00 00", "00 46 00 00 06 20 03 5F 01 00 00"}));
  ASSERT_EQ(modulus.length(), 128);
  const Bytes n(modulus[0], modulus[0] + 128), e(exponent[0], exponent[0] + exponent.length());
  EXPECT_EQ(toHex(n), toHex(sim->objects.at({0x3F00u, 0x2003u}).value)) << "read-back equals the card's key";
  EXPECT_EQ(toHex(e), "01 00 01");
  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  Pkey pub = publicKey(n, e);
  ASSERT_NE(pub, nullptr);
  expectSignatures(0x03, pub.get(), 128);
}

TEST_F(ClassICCardDouble, GenerationCommandChecks)
{
  start(true);
  struct Case {
    const char* what;
    int bits;
    const char* exponent;  // hex; null: none
    long result;
    const char* command;   // the GENERATE data; null: nothing sent
  } cases[] = {
      {"size not a multiple of 32", 1000, nullptr, SC_E_UNSUPPORTED_KEY_LENGTH, nullptr},
      {"too large", 2080, nullptr, SC_E_UNSUPPORTED_KEY_LENGTH, nullptr},
      {"even exponent", 1024, "01 00 00", SC_E_INVALID_EXPONENT, nullptr},
      {"zero exponent", 1024, "00 00", SC_E_UNSUPPORTED_EXPONENT, nullptr},
      {"33-byte exponent", 1024, "01 *31:00 01", SC_E_UNSUPPORTED_EXPONENT, nullptr},
      {"F4 counts as none", 1024, "00 01 00 01", SC_OK, "30 04 5F 02 00 00"},
      {"exponent 3 announced", 1024, "03", SC_OK, "30 04 5F 02 00 00 00 08"},
  };
  ASSERT_EQ(card->CreateKeyFile(0x70, 1024, 24, 0x5F02, SC_FLS_UNKNOWN, 0, 0, info, 0, nullptr), SC_OK);
  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  ASSERT_EQ(card->CreateKeyFile(0x6F, 1024, 0, 0, SC_FLS_UNKNOWN, 0, 0, info, 0x04, nullptr), SC_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script().sent.clear();
    const Bytes e = c.exponent != nullptr ? hex(c.exponent) : Bytes{};
    EXPECT_EQ(card->RsaGeneratePublicKeyPair(c.bits, 0, 0x5F02, 0x04, 0, static_cast<int>(e.size() * 8),
                                             c.exponent != nullptr ? e.data() : nullptr, nullptr, nullptr),
              c.result);
    if (c.command == nullptr) {
      EXPECT_TRUE(script().sent.empty());
    } else {
      ASSERT_EQ(script().sent.size(), 1u);
      EXPECT_EQ(toHex(script().sent[0].data() + 5, script().sent[0].size() - 5), c.command);
    }
  }
}

TEST_F(ClassICCardDouble, ImportedKeysSign)
{
  struct Case {
    const char* what;
    int bits;
    bool crt;
  } cases[] = {{"CRT, 2048 bits", 2048, true}, {"CRT, 1024 bits", 1024, true}, {"plain, 1024 bits", 1024, false}};
  start(true);
  card->SetLogFlags(SCCard::LOG_APDU);
  unsigned char ref = 0x05;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startLog();
    Pkey key = rsaKey(c.bits);
    ASSERT_NE(key, nullptr);
    const size_t half = static_cast<size_t>(c.bits / 16), full = static_cast<size_t>(c.bits / 8);
    const Bytes n = param(key.get(), OSSL_PKEY_PARAM_RSA_N, full), d = param(key.get(), OSSL_PKEY_PARAM_RSA_D, full),
                p = param(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, half),
                q = param(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, half),
                dp = param(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, half),
                dq = param(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, half),
                qi = param(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half);
    const int hb = static_cast<int>(half * 8), fb = c.bits;
    long r;
    if (c.crt)
      r = card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, p.data(), hb, q.data(), hb, dp.data(), hb,
                                    dq.data(), hb, qi.data(), hb, 0, ref, 0, 0, &info);
    else
      r = card->RsaImportPrivateKey(n.data(), fb, d.data(), fb, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                    nullptr, 0, nullptr, 0, 0, ref, 0, 0, &info);
    ASSERT_EQ(r, SC_OK);
    expectSignatures(ref, key.get(), static_cast<unsigned short>(full));
    const std::string all = log();
    for (const Bytes* secret : {&d, &p, &q, &dp, &dq, &qi})
      EXPECT_EQ(all.find(toHex(secret->data() + 8, 16)), std::string::npos) << "a private component in the log";
    ++ref;
  }
}

TEST_F(ClassICCardDouble, FailingComponentRemovesThePartialKey)
{
  start(true);
  sim->fault = [](const Bytes& c) -> std::uint16_t {
    return c.size() > 8 && c[1] == 0xDA && c[3] == 0x6E && c[7] == 0x32 ? 0x6F00 : 0;
  };
  const Bytes part = hex("*64@1");
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, part.data(), 512, part.data(), 512,
                                      part.data(), 512, part.data(), 512, part.data(), 512, 0, 0x06, 0, 0, &info),
            SC_E_NO_SPACE_ON_CARD);
  for (const auto& o : sim->objects)
    EXPECT_NE(o.first.second & 0xFF, 0x06u) << "object " << std::hex << o.first.second << " left behind";
  EXPECT_EQ(toHex(script().sent.back()), "80 E4 01 6E 02 30 06");
}

TEST_F(ClassICCardDouble, ImportArgumentChecks)
{
  start(true);
  const Bytes part = hex("*64@1");
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                      0, nullptr, 0, 0, 0x05, 0, 0, &info),
            0xF8);
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, part.data(), 512, part.data(), 512, nullptr,
                                      0, nullptr, 0, nullptr, 0, 0, 0x05, 0, 0, &info),
            SC_E_INSUFFICIENT_DATA);
  EXPECT_EQ(card->RsaImportPrivateKey(part.data(), 512, part.data(), 512, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                      0, nullptr, 0, nullptr, 0, 0, 0xFF, 0, 0, &info),
            SC_E_BAD_PARAMS);
  EXPECT_EQ(card->RsaImportPrivateKey(part.data(), 512, part.data(), 512, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                      0, nullptr, 0, nullptr, 0, 0, 0x05, 0, 0, nullptr),
            SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());
  sim->freeSpace = 300;
  EXPECT_EQ(card->RsaImportPrivateKey(part.data(), 512, part.data(), 512, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                      0, nullptr, 0, nullptr, 0, 0, 0x05, 0, 0, &info),
            SC_OK) << "64 + 64 + 94 bytes fit";
  sim->freeSpace = 221;
  EXPECT_EQ(card->RsaImportPrivateKey(part.data(), 512, part.data(), 512, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                      0, nullptr, 0, nullptr, 0, 0, 0x07, 0, 0, &info),
            SC_E_NO_SPACE_ON_CARD);
}

TEST_F(ClassICCardDouble, KeyObjectChecks)
{
  start(true);
  struct Case {
    unsigned short type;
    int bits;
    unsigned short flags;
    unsigned char ref;
    long result;
  } cases[] = {
      {0x6F, 1000, 0, 1, SC_E_UNSUPPORTED_KEY_LENGTH}, {0x6F, 2304, 0, 1, SC_E_UNSUPPORTED_KEY_LENGTH},
      {0x71, 1024, 0, 0xFF, SC_E_BAD_PARAMS},          {0xC9, 100, 0, 1, SC_E_UNSUPPORTED_KEY_LENGTH},
      {0x55, 1024, 0, 1, SC_E_INVALID_FILE_TYPE},      {0xC9, 128, 0, 1, SC_OK},
      {0x71, 1280, 0x04, 2, SC_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(card->CreateKeyFile(c.type, c.bits, 0, 0, SC_FLS_UNKNOWN, c.flags, 0, info, c.ref, nullptr), c.result);
  }
  EXPECT_EQ(sim->objects.at({0x3F00u, 0x2001u}).value, Bytes(16, 0x00)) << "symmetric key object zero-filled";
  const auto& crt = sim->objects.at({0x3F00u, 0x3002u});
  EXPECT_EQ(crt.value.size(), 80u);
  EXPECT_EQ(crt.header[8], 0x89) << "type byte of a CRT key with key flag 04";
  sim->freeSpace = 259 + 1280 / 32 * 5;
  EXPECT_EQ(card->CreateKeyFile(0x71, 1280, 0, 0, SC_FLS_UNKNOWN, 0, 0, info, 3, nullptr), SC_E_NO_SPACE_ON_CARD);
}

TEST_F(ClassICCardDouble, PublicKeyImportCreatesTheFileAndRemovesItOnFailure)
{
  start(true);
  const Bytes n = hex("C1 *127@2"), e = hex("01 00 01");
  info.userPinRef = 0x01;
  EXPECT_EQ(card->RsaImportPublicKey(n.data(), 1024, e.data(), 17, 0x5F10, 0, 0, 0xFFFFFFFFull, &info),
            SC_E_BAD_PARAMS);
  ASSERT_EQ(card->RsaImportPublicKey(n.data(), 1024, e.data(), 17, 0x5F10, 0, 0, 0, &info), SC_OK);
  unsigned short nl = 256, el = 8;
  Bytes nb(256), eb(8);
  ASSERT_EQ(card->RsaGetPublicKey(&nl, &el, nb.data(), eb.data(), nullptr, 0), SC_OK);
  nb.resize(nl);
  eb.resize(el);
  EXPECT_EQ(nb, n);
  EXPECT_EQ(eb, e);

  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  sim->fault = [](const Bytes& c) -> std::uint16_t { return c[1] == 0xDC && c[2] == 0x02 ? 0x6581 : 0; };
  EXPECT_EQ(card->RsaImportPublicKey(n.data(), 1024, e.data(), 17, 0x5F11, 0, 0, 0, &info), SC_CardStatus(0x6581));
  sim->fault = nullptr;
  EXPECT_EQ(card->SelectById(0x5F11, nullptr), SC_E_FILE_NOT_FOUND) << "the new file is removed";
  EXPECT_EQ(card->RsaImportPublicKey(nullptr, 0, e.data(), 17, 0x5F11, 0, 0, 0, &info), SC_E_INSUFFICIENT_DATA);
}

// A deleted file's memory is free again: a card that only took memory would
// fill up while directory files are grown beside the old ones and switched.
TEST_F(ClassICCardDouble, DeletedFileGivesItsMemoryBack)
{
  start(true);
  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  sim->freeSpace = 600;  // room for one file of 400 bytes at a time
  const SCSecurityObjectInfo info(0x01, 0x02, 0xFF);
  ASSERT_EQ(card->CreateBinaryFile(400, 0x5001, SC_FLS_DEFAULT, 0x12, info, nullptr), SC_OK);
  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  EXPECT_EQ(card->CreateBinaryFile(400, 0x5002, SC_FLS_DEFAULT, 0x12, info, nullptr), SC_E_NO_SPACE_ON_CARD);
  ASSERT_EQ(card->DeleteFileById(0x5001), SC_OK);
  EXPECT_EQ(sim->freeSpace, 600u);
  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  EXPECT_EQ(card->CreateBinaryFile(400, 0x5002, SC_FLS_DEFAULT, 0x12, info, nullptr), SC_OK);
}

// ---- card set-up -----------------------------------------------------------------

TEST_F(ClassICCardDouble, SetUpFromAnEmptyCardManager)
{
  start(false);
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  info.extAuthKeyRef = 0x01;
  info.soPinRef = 0x02;
  info.userPinRef = 0x03;
  info.admObjectRef = 0x04;
  info.userOrAdmObjectRef = 0x05;
  info.defaultSecurityEnvironment = 0x01;
  SCCard::PinInitParams so, user;
  unsigned char key[16];
  ASSERT_TRUE(SCCard_GlobalPlatform::GetDefaultGpKey(key));
  ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "CLASSIC", 7, nullptr, 0, "87654321", &so,
                                 "4711", &user, nullptr, 0),
            SC_OK);
  // The applet got the default key and the references K0, K0 and (K0 mod 30) + 1.
  EXPECT_EQ(toHex(sim->installParams), "C9 15 40 40 01 01 02 " + toHex(key, 16));
  EXPECT_EQ(card->GetLifeCycleByte(), 1);
  EXPECT_EQ(sim->environments.count({0x3F00u, 0x01u}), 1u);
  EXPECT_EQ(sim->objects.count({0x3F00u, 0x0004u}), 1u) << "admin object";
  EXPECT_EQ(toHex(sim->objects.at({0x3F00u, 0x0004u}).value), "01 02 FF");
  EXPECT_EQ(toHex(sim->objects.at({0x3F00u, 0x0005u}).value), "03 04 FF");
  EXPECT_EQ(card->VerifyPin(0x02, "87654321", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x03, "4711", -1), SC_E_NO_REFERENCED_DATA) << "set-up leaves the user PIN out";
  // The user PIN alone, with the applet key.
  ASSERT_EQ(card->CreateDefaultMfBSObjects(info, nullptr, key, 16, "4711", -1, &user, nullptr, 0, nullptr, 0x80000010,
                                           nullptr, 0, 0x0130),
            SC_OK);
  EXPECT_EQ(card->VerifyPin(0x03, "4711", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x03, "4712", -1), SC_E_VERIFY_FAILED);
  EXPECT_EQ(so.pinTryLimit, 3);
  EXPECT_EQ(user.pinMaxLength, 127);
  const std::string all = log();
  for (const char* secret : {"87654321", "4711"}) {
    const Bytes b(secret, secret + std::strlen(secret));
    EXPECT_EQ(all.find(toHex(b)), std::string::npos) << secret << " in the log";
  }
  EXPECT_EQ(all.find(toHex(key + 4, 12)), std::string::npos) << "the applet key in the log";
  // A second installation meets the installed applet.
  EXPECT_EQ(card->InitializeCardClassIC(1, 1, 2, nullptr, 0, 64, 64, true), SC_E_ALREADY_INITIALIZED);
  EXPECT_EQ(card->DeleteCard(), SC_OK);
  EXPECT_FALSE(sim->installed);
}

TEST_F(ClassICCardDouble, ExistingSoPinIsVerifiedInstead)
{
  start(true);
  info.extAuthKeyRef = 0x01;
  info.soPinRef = 0x02;
  SCCard::PinInitParams first;
  ASSERT_EQ(card->InitializePinBso(0x02, first, "87654321", -1, SCCard_ClassIC::SM_MODE_PLAIN), SC_OK);
  // The MF guards deletion with the SO PIN itself: a refused rewrite means
  // the PIN stays, and the given one must verify.
  std::unique_ptr<SCFileHeader_ClassIC> mf(SCFileHeader_ClassIC::CreateNew(true));
  const Bytes ac = hex("00 00 02 00 00 00 00 00 00");
  ASSERT_TRUE(mf->SetFid(0x3F00) && mf->SetAccessConditions(ac.data(), 9));
  sim->fault = [](const Bytes& c) -> std::uint16_t {
    return c.size() > 8 && c[1] == 0xDA && c[3] == 0x6E && c[7] == 0x00 && c[8] == 0x02 ? 0x6982 : 0;
  };
  struct Case {
    const char* pin;
    long result;
  } cases[] = {{"87654321", SC_OK}, {"87654320", SC_E_VERIFY_FAILED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    SCCard::PinInitParams so;
    EXPECT_EQ(card->CreateDefaultMfBSObjects(info, mf.get(), nullptr, 0, nullptr, 0, nullptr, c.pin, -1, &so,
                                             0x80000010, nullptr, 0, 0x0311),
              c.result);
  }
  EXPECT_EQ(toHex(sim->objects.at({0x3F00u, 0x0002u}).value.data(), 8), toHex(Bytes{'8', '7', '6', '5', '4', '3', '2', '1'}))
      << "the PIN object is kept";
}

TEST_F(ClassICCardDouble, AppletKeySecureMessaging)
{
  start(true);
  const Bytes key = hex("*16@33"), mac = hex("*16@70"), enc = hex("*16@90");
  // With the applet key and level 0: the card checks the external
  // authentication against its own key (the double: libcrypto's triple DES).
  sim->systemKey = key;
  EXPECT_EQ(card->SetupIso7816ClassicSM(0x01, key.data(), nullptr, nullptr, SCSmCtx::level_none), SC_OK);
  std::vector<std::string> heads;
  for (const Bytes& c : script().sent)
    heads.push_back(toHex(c.data(), 4));
  EXPECT_EQ(heads, (std::vector<std::string>{"00 84 00 00", "00 82 00 01"}));
  const Bytes wrong = hex("*16@34");
  EXPECT_EQ(card->SetupIso7816ClassicSM(0x01, wrong.data(), nullptr, nullptr, SCSmCtx::level_none),
            SC_CardStatus(0x6300));
  // Without a key: only the context, retail MAC over DES and triple-DES CBC.
  script().sent.clear();
  EXPECT_EQ(card->SetupIso7816ClassicSM(0xFF, nullptr, mac.data(), enc.data(), static_cast<SCSmCtx::SecLevel>(0x03)),
            SC_OK);
  EXPECT_TRUE(script().sent.empty());
  SCSmCtx* ctx = card->GetSMContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->GetMode(), SCSmCtx::mode_iso7816);
  EXPECT_EQ(ctx->GetModeImpl(), 3);
  EXPECT_TRUE(ctx->IsCMacActive());
  EXPECT_TRUE(ctx->IsEncActive());
}

}  // namespace
