// The IAS-ECC driver through a real pcscd: the virtual reader driver (vpcd) and
// its VirtualICC handler relay to cardsim's IAS-ECC card. The card factory must
// pick the IAS-ECC driver by the ATR, the serial number must come from the card
// manager's production data, and a PIN-protected RSA signature and ECDSA
// signature must verify under the card's public keys. pcscd runs with its own
// configuration in a temporary directory and is stopped at the end; every wait
// is bounded. pcscd and its companions are needs of their Debian packages.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <vector>

#include "cardsim_ias.h"
#include "sc_card_ias.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;

class PcscdIasEcc : public smoke::PcscdCardSuite<PcscdIasEcc> {
protected:
  static void SetUpTestSuite() { StartSuite("pcscd_ias", {"ias"}); }
};

bool verifyRsa(unsigned char ref, const unsigned char* hash, const std::vector<unsigned char>& sig)
{
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(cardsim::IasCard::Key(ref), nullptr);
  bool ok = EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) == 1 &&
            EVP_PKEY_verify(ctx, sig.data(), sig.size(), hash, 32) == 1;
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

bool verifyEcdsa(const unsigned char* hash, const unsigned char* rs)
{
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(rs, 32, nullptr), BN_bin2bn(rs + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int n = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(cardsim::IasCard::Key(cardsim::IasCard::kEcP256), nullptr);
  bool ok = n > 0 && EVP_PKEY_verify_init(ctx) == 1 &&
            EVP_PKEY_verify(ctx, der, static_cast<size_t>(n), hash, 32) == 1;
  EVP_PKEY_CTX_free(ctx);
  OPENSSL_free(der);
  return ok;
}

TEST_F(PcscdIasEcc, RecognisedAndSigns)
{
  std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
  ASSERT_EQ(reader->Init(0), SC_OK);
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
  SCReader::SetCardFactory(SCCard::CreateCard);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
  auto* card = dynamic_cast<SCCard_IAS*>(reader->GetCard());
  ASSERT_NE(card, nullptr) << "the IAS-ECC card got another driver";
  EXPECT_STREQ(card->GetCardName(), "IAS-ECC");

  unsigned char serial[8];
  ASSERT_EQ(card->GetCardSerialNumber(serial, sizeof serial), 8);
  const std::vector<unsigned char>& cplc = cardsim::IasCard::Cplc();
  EXPECT_EQ(serial[0], cplc[10]);
  EXPECT_EQ(serial[4], cplc[12]);
  EXPECT_EQ(card->GetCardLifeStatus(), 3);

  ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
  ASSERT_EQ(card->VerifyPin(cardsim::IasCard::kUserPin, cardsim::IasCard::UserPin().c_str(), -1), SC_OK);
  unsigned char hash[32];
  for (int i = 0; i < 32; ++i)
    hash[i] = static_cast<unsigned char>(i * 5 + 1);
  std::vector<unsigned char> sig(256);
  unsigned short n = static_cast<unsigned short>(sig.size());
  ASSERT_EQ(card->RsaSign(nullptr, 0, cardsim::IasCard::kRsa2048, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 256,
                          hash, 32, sig.data(), &n),
            SC_OK);
  sig.resize(n);
  EXPECT_TRUE(verifyRsa(cardsim::IasCard::kRsa2048, hash, sig));

  unsigned char rs[64];
  n = sizeof rs;
  ASSERT_EQ(card->ECSign(nullptr, 0, cardsim::IasCard::kEcP256, SC_HASH_ALGO_SHA256, hash, 32, rs, &n), SC_OK);
  ASSERT_EQ(n, 64);
  EXPECT_TRUE(verifyEcdsa(hash, rs));
  reader->Disconnect(0);
  reader->Release();
}

}  // namespace
