// IAS-ECC key objects on the card simulator: RSA generation with its argument
// checks and read-back, imports that remove what they made when a write
// fails, deletion by key type, EC generation on a named curve and the EC
// public-key file checked with the openssl command line.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>
#include <string>

#include "MemFile.h"
#include "cardsim_ias.h"
#include "sc_card_ias.h"
#include "scripted_ias.h"
#include "scripted_reader.h"
#include "suite_cli.h"

namespace {

using cardsim::IasCard;
using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

// id-prime256v1 content octets.
const unsigned char kP256[8] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

class IasKeys : public scripted::IasSimFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    InsertIas();
    ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(profile.objects, 2, 0x01, 0, 0));
    script().sent.clear();
  }
  SCSecurityObjectInfo profile{0x01, SC_PD_UNUSED, SC_PD_UNUSED};
  unsigned long long objectId = 0x40;
};

TEST_F(IasKeys, RsaGenerationArgumentsAreCheckedFirst)
{
  struct Case {
    const char* what;
    int bits;
    unsigned char priv, pub;
    std::string exponent;
    long result;
  } cases[] = {
      {"1280 bits", 1280, 1, 1, "", SC_E_UNSUPPORTED_KEY_LENGTH},
      {"4096 bits", 4096, 1, 1, "", SC_E_UNSUPPORTED_KEY_LENGTH},
      {"reference 0", 1024, 0, 0, "", SC_E_UNSUPPORTED_FEATURE},
      {"one-byte exponent", 1024, 1, 1, "03", SC_E_UNSUPPORTED_EXPONENT},
      {"all-zero exponent", 1024, 1, 1, "00 00 00", SC_E_UNSUPPORTED_EXPONENT},
      {"even exponent", 1024, 1, 1, "01 00 00", SC_E_INVALID_EXPONENT},
      {"other public reference", 1024, 1, 2, "", SC_E_BAD_PARAMS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes e = hex(c.exponent);
    EXPECT_EQ(card->RsaGeneratePublicKeyPair(c.bits, 0, 0, c.priv, c.pub, static_cast<int>(e.size() * 8),
                                             e.empty() ? nullptr : e.data(), nullptr, nullptr),
              c.result);
  }
  EXPECT_TRUE(script().sent.empty());
}

TEST_F(IasKeys, RsaGenerationReadsTheKeyBack)
{
  // The exponent 00 00 01 00 01 is the card's default: it is not written.
  const Bytes e = hex("00 00 01 00 01");
  MemFile modulus, exponent;
  ASSERT_EQ(card->RsaGeneratePublicKeyPair(1536, 0, 0, 0x03, 0xFF, 40, e.data(), &modulus, &exponent), SC_OK);
  EXPECT_EQ(sim->Components(0xBFA003, 0x7F49).count(0x82), 1u) << "written by the card, not the host";
  bool generated = false;
  for (const Bytes& c : script().sent)
    generated = generated || toHex(c) == "00 47 00 00 05 70 03 BF 90 03";
  EXPECT_TRUE(generated);
  EVP_PKEY* key = sim->Generated(0xBF9003);
  ASSERT_NE(key, nullptr);
  BIGNUM* n = nullptr;
  EVP_PKEY_get_bn_param(key, "n", &n);
  Bytes nb(static_cast<size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, nb.data());
  BN_free(n);
  EXPECT_EQ(toHex(modulus.pBuf, static_cast<size_t>(modulus.length())), toHex(nb));
  EXPECT_EQ(toHex(exponent.pBuf, static_cast<size_t>(exponent.length())), "01 00 01");

  unsigned char small[100];
  unsigned short ml = sizeof small, el = 8;
  EXPECT_EQ(card->RsaGetPublicKey(&ml, &el, small, nullptr, nullptr, 0x03), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(ml, nb.size());
  EXPECT_EQ(card->RsaGetPublicKey(&ml, &el, small, nullptr, nullptr, 0xFF), SC_E_BAD_USAGE);
}

TEST_F(IasKeys, PrivateImportRollsBackOnFailure)
{
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                      0, nullptr, 0, 0, 1, 0, objectId, &profile),
            0xF8);
  const Bytes p(64, 0xC1), q(64, 0xC3), dp(64, 0xD1), dq(64, 0xD3), qi(64, 0xE1), n(128, 0xAB), e = hex("01 00 01");
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, p.data(), 512, q.data(), 512, dp.data(),
                                      512, nullptr, 0, qi.data(), 512, 0, 1, 0, objectId, &profile),
            SC_E_INSUFFICIENT_DATA);
  EXPECT_EQ(card->RsaImportPrivateKey(n.data(), 1024, nullptr, 0, nullptr, 0, p.data(), 512, q.data(), 512,
                                      dp.data(), 512, dq.data(), 512, qi.data(), 512, 0, 1, 0, objectId, &profile),
            SC_E_INCONSISTENT_DATA);
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, p.data(), 512, q.data(), 512, dp.data(),
                                      512, dq.data(), 512, qi.data(), 512, 0, 0x40, 0, objectId, &profile),
            SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());

  // The card runs out of space on the last private component: nothing stays.
  sim->FailComponent(0x94, 0x6A84);
  EXPECT_EQ(card->RsaImportPrivateKey(n.data(), 1024, nullptr, 0, e.data(), 24, p.data(), 512, q.data(), 512,
                                      dp.data(), 512, dq.data(), 512, qi.data(), 512, 0, 1, 0x200, objectId, &profile),
            SC_E_NO_SPACE_ON_CARD);
  EXPECT_FALSE(sim->HasSdo(0xBF9001));
  EXPECT_FALSE(sim->HasSdo(0xBFA001));

  // The exponent refused after the public object exists: both go.
  sim->FailComponent(0x82, 0x6A80);
  EXPECT_EQ(card->RsaImportPrivateKey(n.data(), 1024, nullptr, 0, e.data(), 24, p.data(), 512, q.data(), 512,
                                      dp.data(), 512, dq.data(), 512, qi.data(), 512, 0, 1, 0x200, objectId, &profile),
            SC_E_UNSUPPORTED_EXPONENT);
  EXPECT_FALSE(sim->HasSdo(0xBF9001));
  EXPECT_FALSE(sim->HasSdo(0xBFA001));

  // A complete import, and the log shows none of the key components.
  startLog();
  card->SetLogFlags(1);
  ASSERT_EQ(card->RsaImportPrivateKey(n.data(), 1024, nullptr, 0, e.data(), 24, p.data(), 512, q.data(), 512,
                                      dp.data(), 512, dq.data(), 512, qi.data(), 512, 0, 1, 0x200, objectId, &profile),
            SC_OK);
  EXPECT_EQ(toHex(sim->Components(0xBF9001, 0x7F48).at(0x92)), toHex(p));
  EXPECT_EQ(toHex(sim->Components(0xBFA001, 0x7F49).at(0x81)), toHex(n));
  std::string all;
  for (const std::string& l : logLines())
    all += l + "\n";
  for (char& ch : all)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const char* secret : {"C1 C1 C1 C1", "C3 C3 C3 C3", "D1 D1 D1 D1", "D3 D3 D3 D3", "E1 E1 E1 E1"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  EXPECT_NE(all.find("AB AB AB AB"), std::string::npos) << "the public modulus stays readable";
  // Importing again: the object exists.
  EXPECT_EQ(card->RsaImportPrivateKey(n.data(), 1024, nullptr, 0, e.data(), 24, p.data(), 512, q.data(), 512,
                                      dp.data(), 512, dq.data(), 512, qi.data(), 512, 0, 1, 0x200, objectId, &profile),
            SC_E_ALREADY_EXISTS);
}

TEST_F(IasKeys, DeletionByType)
{
  const Bytes n(128, 0xAB), e = hex("01 00 01");
  ASSERT_EQ(card->RsaImportPublicKey(n.data(), 1024, e.data(), 24, 0, 0x05, 0, objectId, &profile), SC_OK);
  EXPECT_EQ(card->DeleteKeyById(0x05, 110), SC_OK) << "only the public object exists";
  EXPECT_FALSE(sim->HasSdo(0xBFA005));
  EXPECT_LT(card->DeleteKeyById(0x05, 110), 0) << "neither exists";
  EXPECT_EQ(card->DeleteKeyById(0x05, 400), SC_E_INVALID_FILE_TYPE);
  EXPECT_EQ(card->RsaImportPublicKey(n.data(), 1000, e.data(), 24, 0, 0x05, 0, objectId, &profile),
            SC_E_INVALID_DATA_VALUE);
  ASSERT_EQ(card->PutDataSdoPin(0x02, 3, 3, 8, 4, nullptr, 0, "1234", -1, nullptr, 0, 0, 0), SC_OK);
  EXPECT_EQ(card->DeletePin(0x82), SC_OK);
  EXPECT_FALSE(sim->HasSdo(0xBF8102));
}

TEST_F(IasKeys, EcPairOnANamedCurveAndItsPublicKeyFile)
{
  EXPECT_EQ(card->ECCreatePublicKeyPair(0x04, 255, objectId, profile, true, kP256, sizeof kP256),
            SC_E_UNSUPPORTED_KEY_LENGTH);
  const unsigned char unknown[3] = {0x2A, 0x03, 0x04};
  EXPECT_EQ(card->ECCreatePublicKeyPair(0x04, 256, objectId, profile, true, unknown, sizeof unknown),
            SC_E_INVALID_DATA_VALUE);
  EXPECT_TRUE(script().sent.empty());

  ASSERT_EQ(card->ECCreatePublicKeyPair(0x04, 256, objectId, profile, true, kP256, sizeof kP256), SC_OK);
  const auto priv = sim->Components(0xBF9204, 0x7F48);
  ASSERT_EQ(priv.count(0x81), 1u);
  EXPECT_EQ(toHex(priv.at(0x81)), "FF FF FF FF 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF "
                                  "FF FF FF FF FF");
  EXPECT_EQ(toHex(priv.at(0x87)), "00 01");
  EXPECT_EQ(toHex(sim->Components(0xBF9204, 0xA0).at(0x80)), "01 00");
  // An existing pair under the reference is not replaced (it may be a key
  // the suite did not make): the generation fails, deletes and generates
  // nothing, and the pair still holds the key it had.
  EVP_PKEY* first = sim->Generated(0xBF9204);
  ASSERT_NE(first, nullptr);
  const Bytes firstPoint = sim->Components(0xBFA204, 0x7F49).count(0x86) != 0
                               ? sim->Components(0xBFA204, 0x7F49).at(0x86)
                               : Bytes();
  script().sent.clear();
  EXPECT_EQ(card->ECCreatePublicKeyPair(0x04, 256, objectId, profile, false, kP256, sizeof kP256),
            SC_E_ALREADY_EXISTS);
  for (const Bytes& c : script().sent)
    EXPECT_NE(c[1], 0x47) << "generated over the existing pair";
  EXPECT_TRUE(sim->HasSdo(0xBF9204));
  EXPECT_TRUE(sim->HasSdo(0xBFA204));
  // A deleted pair's key is forgotten by the card, even when made again.
  EXPECT_EQ(sim->Generated(0xBF9204), first) << "the existing pair was deleted";
  if (!firstPoint.empty())
    EXPECT_EQ(toHex(sim->Components(0xBFA204, 0x7F49).at(0x86)), toHex(firstPoint));

  const unsigned short path[2] = {0x3F00, 0x5030};
  ASSERT_EQ(card->ECCreatePublicKeyEF(0x04, path, 2, profile, objectId, kP256, sizeof kP256), SC_OK);
  const Bytes der = sim->FileContent(0x5030);
  ASSERT_FALSE(der.empty());
  EVP_PKEY* key = sim->Generated(0xBF9204);
  ASSERT_NE(key, nullptr);
  const int wantLen = i2d_PUBKEY(key, nullptr);
  Bytes want(static_cast<size_t>(wantLen));
  unsigned char* w = want.data();
  i2d_PUBKEY(key, &w);
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("card.der"), suitetest::Bytes(der.begin(), der.end()));
  ASSERT_TRUE(suitetest::run(dir, "openssl pkey -pubin -inform DER -in card.der -outform DER -out back.der"));
  const suitetest::Bytes back = suitetest::readFile(dir.file("back.der"));
  EXPECT_EQ(toHex(Bytes(back.begin(), back.end())), toHex(want));
  EXPECT_EQ(toHex(der), toHex(want));

  // The file exists now: nothing is written.
  script().sent.clear();
  EXPECT_EQ(card->ECCreatePublicKeyEF(0x04, path, 2, profile, objectId, kP256, sizeof kP256), SC_E_ALREADY_EXISTS);
  for (const Bytes& c : script().sent)
    EXPECT_NE(c[1], 0xD6);
}

// An EC key given to the card: refused before any command on a curve the
// card does not take or with parts that do not fit the curve; a write that
// fails removes both objects; a complete import holds openssl's scalar and
// point, signs as that key, and the log shows no part of the scalar.
TEST_F(IasKeys, EcImportOnATakenCurve)
{
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  BIGNUM* priv = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key, "priv", &priv), 1);
  Bytes d(32, 0);
  BN_bn2binpad(priv, d.data(), 32);
  BN_clear_free(priv);
  Bytes point(65, 0);
  size_t pointLength = 0;
  ASSERT_EQ(EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", point.data(), point.size(), &pointLength), 1);
  ASSERT_EQ(pointLength, 65u);
  const unsigned char k256[5] = {0x2B, 0x81, 0x04, 0x00, 0x0A};  // secp256k1
  const Bytes shortPoint(point.begin(), point.begin() + 33);
  const Bytes order = hex("FF FF FF FF 00 00 00 00 FF FF FF FF FF FF FF FF BC E6 FA AD A7 17 9E 84 F3 B9 CA C2 FC 63 25 51");
  const Bytes zero(32, 0);
  struct Refusal {
    const char* what;
    const unsigned char* curve;
    unsigned short curveLength;
    const Bytes* scalar;
    const Bytes* pt;
    unsigned char ref;
    long rv;
  } refusals[] = {
      {"a curve the card does not take", k256, sizeof k256, &d, &point, 0x04, SC_E_INVALID_DATA_VALUE},
      {"a point shorter than the curve's", kP256, sizeof kP256, &d, &shortPoint, 0x04, SC_E_INVALID_DATA_VALUE},
      {"a scalar longer than the order", kP256, sizeof kP256, &point, &point, 0x04, SC_E_INVALID_DATA_VALUE},
      {"the order as the scalar", kP256, sizeof kP256, &order, &point, 0x04, SC_E_INVALID_DATA_VALUE},
      {"a zero scalar", kP256, sizeof kP256, &zero, &point, 0x04, SC_E_INVALID_DATA_VALUE},
      {"a reference beyond the card's", kP256, sizeof kP256, &d, &point, 0x40, SC_E_BAD_PARAMS},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(card->ECImportPrivateKey(r.ref, r.curve, r.curveLength, r.scalar->data(),
                                       static_cast<unsigned int>(r.scalar->size()), r.pt->data(),
                                       static_cast<unsigned int>(r.pt->size()), objectId, profile),
              r.rv);
    EXPECT_TRUE(script().sent.empty());
  }
  EXPECT_TRUE(SCCard_IAS::EcCurveTaken(kP256, sizeof kP256));
  EXPECT_FALSE(SCCard_IAS::EcCurveTaken(k256, sizeof k256));

  // The card runs out of space on the public point: nothing stays.
  sim->FailComponent(0x86, 0x6A84);
  EXPECT_EQ(card->ECImportPrivateKey(0x04, kP256, sizeof kP256, d.data(), 32, point.data(), 65, objectId, profile),
            SC_E_NO_SPACE_ON_CARD);
  EXPECT_FALSE(sim->HasSdo(0xBF9204));
  EXPECT_FALSE(sim->HasSdo(0xBFA204));

  startLog();
  card->SetLogFlags(1);
  ASSERT_EQ(card->ECImportPrivateKey(0x04, kP256, sizeof kP256, d.data(), 32, point.data(), 65, objectId, profile),
            SC_OK);
  EXPECT_EQ(toHex(sim->Components(0xBF9204, 0x7F48).at(0x88)), toHex(d));
  EXPECT_EQ(toHex(sim->Components(0xBFA204, 0x7F49).at(0x86)), toHex(point));
  EXPECT_EQ(toHex(sim->Components(0xBF9204, 0xA0).at(0x80)), "01 00");
  // The card signs as openssl's key.
  EVP_PKEY* held = sim->Generated(0xBF9204);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(held, key), 1);
  std::string all;
  for (const std::string& l : logLines())
    all += l + "\n";
  for (char& ch : all)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(all.find(toHex(Bytes(d.begin(), d.begin() + 6))), std::string::npos) << "the scalar in the log";
  // The objects exist now: a second import is refused.
  EXPECT_EQ(card->ECImportPrivateKey(0x04, kP256, sizeof kP256, d.data(), 32, point.data(), 65, objectId, profile),
            SC_E_ALREADY_EXISTS);
  EVP_PKEY_free(key);
}

// Every named curve the card takes is written and held as openssl's key;
// curves it does not take are refused before any command.
TEST_F(IasKeys, EcImportCurveTable)
{
  struct Curve {
    const char* name;
    bool taken;
  } curves[] = {
      {"prime192v1", true},       {"secp224r1", true},        {"prime256v1", true},      {"secp384r1", true},
      {"secp521r1", true},        {"brainpoolP256r1", true},  {"brainpoolP384r1", true}, {"brainpoolP512r1", true},
      {"secp256k1", false},       {"brainpoolP256t1", false}, {"brainpoolP320r1", false},
  };
  unsigned char ref = 0x05;
  for (const Curve& c : curves) {
    SCOPED_TRACE(c.name);
    EVP_PKEY* key = EVP_EC_gen(c.name);
    ASSERT_NE(key, nullptr);
    BIGNUM* priv = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key, "priv", &priv), 1);
    Bytes d(static_cast<size_t>(BN_num_bytes(priv)), 0);
    BN_bn2bin(priv, d.data());
    BN_clear_free(priv);
    Bytes point(200, 0);
    size_t pointLength = 0;
    ASSERT_EQ(EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", point.data(), point.size(), &pointLength), 1);
    point.resize(pointLength);
    // The curve's OID contents, as a template's parameters name it.
    ASN1_OBJECT* oid = OBJ_txt2obj(c.name, 0);
    ASSERT_NE(oid, nullptr);
    const Bytes curve(OBJ_get0_data(oid), OBJ_get0_data(oid) + OBJ_length(oid));
    ASN1_OBJECT_free(oid);
    EXPECT_EQ(SCCard_IAS::EcCurveTaken(curve.data(), static_cast<unsigned short>(curve.size())), c.taken);
    script().sent.clear();
    const long r = card->ECImportPrivateKey(ref, curve.data(), static_cast<unsigned short>(curve.size()), d.data(),
                                            static_cast<unsigned int>(d.size()), point.data(),
                                            static_cast<unsigned int>(point.size()), objectId, profile);
    if (!c.taken) {
      EXPECT_EQ(r, SC_E_INVALID_DATA_VALUE);
      EXPECT_TRUE(script().sent.empty());
    } else {
      EXPECT_EQ(r, SC_OK);
      EVP_PKEY* held = sim->Generated(0xBF9200u | ref);
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(EVP_PKEY_eq(held, key), 1);
    }
    EVP_PKEY_free(key);
    ++ref;
  }
}

TEST_F(IasKeys, EmptyKeyObjects)
{
  EXPECT_EQ(card->CreateKeyFile(113, 1024, 0, 0, SCFileLifeStatus(3), 0, objectId, profile, 0x06, nullptr),
            SC_E_INVALID_FILE_TYPE);
  EXPECT_EQ(card->CreateKeyFile(110, 1000, 0, 0, SCFileLifeStatus(3), 0, objectId, profile, 0x06, nullptr),
            SC_E_UNSUPPORTED_KEY_LENGTH);
  EXPECT_EQ(card->CreateKeyFile(110, 1024, 0, 0, SCFileLifeStatus(3), 0, objectId, profile, 0xFF, nullptr),
            SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());
  ASSERT_EQ(card->CreateKeyFile(110, 2048, 0, 0, SCFileLifeStatus(3), 0x200, objectId, profile, 0x06, nullptr), SC_OK);
  EXPECT_EQ(toHex(sim->Components(0xBF9006, 0xA0).at(0x80)), "01 00");
  EXPECT_EQ(toHex(sim->Components(0xBF9006, 0xA0).at(0x9E)), "01");
  EXPECT_TRUE(sim->HasSdo(0xBFA006));
  // The public object exists already: the private one made before it goes again.
  ASSERT_EQ(card->DeleteKeyById(0x06, 111), SC_OK);
  EXPECT_EQ(card->CreateKeyFile(110, 2048, 0, 0, SCFileLifeStatus(3), 0, objectId, profile, 0x06, nullptr),
            SC_E_ALREADY_EXISTS);
  EXPECT_FALSE(sim->HasSdo(0xBF9006));
}

}  // namespace
