// The SetCOS 4.4.1 and AuthentIC drivers through a real pcscd: the virtual
// reader driver (vpcd) and its VirtualICC handler relay to cardsim's cards. The
// card factory must recognise each card, the user PIN must verify and a
// SHA-256 signature must verify under the public key read from the card.
// pcscd runs with its own configuration in a temporary directory and is
// stopped at the end; every wait is bounded. pcscd and its companions are
// needs of their Debian packages.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <vector>

#include "sc_card_cosmopolic.h"
#include "sc_card_setcos441.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;
using Bytes = std::vector<unsigned char>;

// PKCS#1 v1.5 verification of a SHA-256 signature with libcrypto.
bool verifies(const Bytes& n, const Bytes& e, const Bytes& hash, const Bytes& signature)
{
  BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  bool ok = EVP_PKEY_fromdata_init(ctx) == 1 && EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  if (!ok)
    return false;
  EVP_PKEY_CTX* v = EVP_PKEY_CTX_new(key, nullptr);
  ok = EVP_PKEY_verify_init(v) == 1 && EVP_PKEY_CTX_set_rsa_padding(v, RSA_PKCS1_PADDING) == 1 &&
       EVP_PKEY_CTX_set_signature_md(v, EVP_sha256()) == 1 &&
       EVP_PKEY_verify(v, signature.data(), signature.size(), hash.data(), hash.size()) == 1;
  EVP_PKEY_CTX_free(v);
  EVP_PKEY_free(key);
  return ok;
}

template <class Suite>
class PcscdCard : public smoke::PcscdCardSuite<Suite> {
protected:
  using Base = smoke::PcscdCardSuite<Suite>;
  static void StartCard(const char* prefix, const char* card) { Base::StartSuite(prefix, {card}); }
  // Connects through the card factory; the reader owns the card.
  SCCard* Connect(std::unique_ptr<SCReaderPcsc>& reader)
  {
    reader.reset(new SCReaderPcsc(kReader));
    if (reader->Init(0) != SC_OK || reader->WaitForCardInsert(20000) != SC_OK)
      return nullptr;
    SCReader::SetCardFactory(SCCard::CreateCard);
    if (reader->Connect(SC_RF_SHARED) != SC_OK)
      return nullptr;
    return static_cast<SCCard*>(reader->GetCard());
  }
  // PIN, signature by path, public key read back, and the signature checked.
  void VerifyAndSign(SCCard& card)
  {
    EXPECT_EQ(card.VerifyPin(0x01, "9999", -1), SC_E_VERIFY_FAILED);
    ASSERT_EQ(card.VerifyPin(0x01, "1234", -1), SC_OK);
    const unsigned short path[] = {0x3F00, 0x4B01};
    Bytes hash(32);
    for (size_t i = 0; i < hash.size(); ++i)
      hash[i] = static_cast<unsigned char>(i * 3 + 1);
    Bytes signature(256);
    unsigned short n = static_cast<unsigned short>(signature.size());
    ASSERT_EQ(card.RsaSign(path, 2, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 32,
                           signature.data(), &n),
              SC_OK)
        << Base::vicc.Output();
    signature.resize(n);
    Bytes modulus(256), exponent(32);
    unsigned short modLen = static_cast<unsigned short>(modulus.size()), expLen = static_cast<unsigned short>(exponent.size());
    ASSERT_EQ(card.SelectByPath(path, 2, nullptr), SC_OK);
    ASSERT_EQ(card.RsaGetPublicKey(&modLen, &expLen, modulus.data(), exponent.data(), nullptr, 0), SC_OK);
    modulus.resize(modLen);
    exponent.resize(expLen);
    EXPECT_EQ(modulus.size(), 128u);
    EXPECT_TRUE(verifies(modulus, exponent, hash, signature));
  }
};

class PcscdSetcos441 : public PcscdCard<PcscdSetcos441> {
protected:
  static void SetUpTestSuite() { StartCard("pcscd_setcos441", "setcos441"); }
};

class PcscdCosmopolic : public PcscdCard<PcscdCosmopolic> {
protected:
  static void SetUpTestSuite() { StartCard("pcscd_cosmopolic", "cosmopolic"); }
};

TEST_F(PcscdSetcos441, RecognisedVerifiesAndSigns)
{
  std::unique_ptr<SCReaderPcsc> reader;
  SCCard* card = Connect(reader);
  ASSERT_NE(card, nullptr) << vicc.Output();
  auto* setcos = dynamic_cast<SCCard_SetCOS441*>(card);
  ASSERT_NE(setcos, nullptr) << "the card got no SetCOS 4.4.1 driver";
  EXPECT_STREQ(setcos->GetCardName(), "SetCOS 4.4.1a");
  VerifyAndSign(*card);
  reader->Disconnect(0);
  reader->Release();
}

TEST_F(PcscdCosmopolic, RecognisedVerifiesAndSigns)
{
  std::unique_ptr<SCReaderPcsc> reader;
  SCCard* card = Connect(reader);
  ASSERT_NE(card, nullptr) << vicc.Output();
  auto* cosmo = dynamic_cast<SCCard_CosmopolIC*>(card);
  ASSERT_NE(cosmo, nullptr) << "the card got no CosmopolIC driver";
  EXPECT_STREQ(cosmo->GetCardName(), "CosmopolIC");
  ASSERT_EQ(cosmo->SelectCosmopolICApplet(nullptr), SC_OK);
  VerifyAndSign(*card);
  reader->Disconnect(0);
  reader->Release();
}

}  // namespace
