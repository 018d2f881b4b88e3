// The ClassIC driver through a real pcscd: the virtual reader driver (vpcd)
// and its VirtualICC handler relay to the ClassIC card of cardsim, which
// starts as a bare card manager. The card factory must pick the ClassIC
// driver; the test installs the applet and sets up the card, generates a key
// on the card and signs with it, and the openssl command line verifies the
// signature with the public key read back. pcscd runs with its own
// configuration in a temporary directory and is stopped at the end; every wait
// is bounded. pcscd and its companions are needs of their Debian packages.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "sc_card_classic.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;

class PcscdClassic : public smoke::PcscdCardSuite<PcscdClassic> {
protected:
  static void SetUpTestSuite() { StartSuite("pcscd_classic", {"classic-empty"}); }
};

bool writeFile(const std::string& path, const unsigned char* data, size_t n)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  const bool ok = std::fwrite(data, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

// The public key as a PEM file for the openssl command line.
bool writePublicKey(const std::string& path, const std::vector<unsigned char>& n, const std::vector<unsigned char>& e)
{
  BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  bool ok = ctx != nullptr && EVP_PKEY_fromdata_init(ctx) > 0 &&
            EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) > 0;
  FILE* f = ok ? std::fopen(path.c_str(), "w") : nullptr;
  ok = f != nullptr && PEM_write_PUBKEY(f, key) == 1;
  if (f != nullptr)
    ok = std::fclose(f) == 0 && ok;
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  return ok;
}

TEST_F(PcscdClassic, SetUpGenerateAndSign)
{
  std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
  ASSERT_EQ(reader->Init(0), SC_OK);
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
  SCReader::SetCardFactory(SCCard::CreateCard);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
  auto* card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
  ASSERT_NE(card, nullptr) << "the card got no ClassIC driver";
  EXPECT_STREQ(card->GetCardName(), "ClassIC");

  SCSecurityObjectInfo info;
  info.extAuthKeyRef = 0x01;
  info.soPinRef = 0x02;
  info.userPinRef = 0x03;
  info.admObjectRef = 0x04;
  SCCard::PinInitParams so, user;
  ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "SMOKE", 5, nullptr, 0, "87654321", &so,
                                 nullptr, nullptr, nullptr, 0),
            SC_OK)
      << vicc.Output();
  unsigned char key[16];
  ASSERT_TRUE(SCCard_GlobalPlatform::GetDefaultGpKey(key));
  ASSERT_EQ(card->CreateDefaultMfBSObjects(info, nullptr, key, 16, "4711", -1, &user, nullptr, 0, nullptr, 0x80000010,
                                           nullptr, 0, 0x0130),
            SC_OK);
  EXPECT_EQ(card->VerifyPin(0x02, "87654321", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x03, "4711", -1), SC_OK);

  ASSERT_EQ(card->CreateKeyFile(0x70, 1024, 24, 0x5F01, SC_FLS_UNKNOWN, 0, 0, info, 0, nullptr), SC_OK);
  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  ASSERT_EQ(card->CreateKeyFile(0x6F, 1024, 0, 0, SC_FLS_UNKNOWN, 0, 0, info, 0x03, nullptr), SC_OK);
  MemFile modulus, exponent;
  ASSERT_EQ(card->RsaGeneratePublicKeyPair(1024, 0, 0x5F01, 0x03, 0, 0, nullptr, &modulus, &exponent), SC_OK);
  ASSERT_EQ(modulus.length(), 128);
  ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);

  std::vector<unsigned char> hash(32);
  for (int i = 0; i < 32; ++i)
    hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 5 + 1);
  unsigned char sig[256];
  unsigned short sigLength = sizeof sig;
  ASSERT_EQ(card->RsaSign(nullptr, 0, 0x03, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 32, sig,
                          &sigLength),
            SC_OK);
  ASSERT_EQ(sigLength, 128);

  const std::string dir = h.dir;
  const std::vector<unsigned char> n(modulus[0], modulus[0] + 128), e(exponent[0], exponent[0] + exponent.length());
  ASSERT_TRUE(writePublicKey(dir + "/pub.pem", n, e));
  ASSERT_TRUE(writeFile(dir + "/hash.bin", hash.data(), hash.size()));
  ASSERT_TRUE(writeFile(dir + "/sig.bin", sig, sigLength));
  const std::string cmd = "openssl pkeyutl -verify -pubin -inkey '" + dir + "/pub.pem' -in '" + dir +
                          "/hash.bin' -sigfile '" + dir + "/sig.bin' -pkeyopt digest:sha256 > '" + dir +
                          "/verify.txt' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << smoke::readFile(dir + "/verify.txt");
  reader->Disconnect(0);
  reader->Release();
}

}  // namespace
