// The card token's mechanisms from the card's capability record, and the
// refusals of signing, decryption and the random generator before any key
// operation reaches the card.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"
#include "src/pkcs11/pkcs11impl/tests/card/caps_card.h"

namespace {

using capscard::CapsCard;

class CardTokenCryptoTest : public capscard::Fixture {};

TEST_F(CardTokenCryptoTest, MechanismCheckFollowsTheCapabilityWords)
{
  constexpr CK_FLAGS any = 0, decrypt = 0x200, digest = 0x400, sign = 0x800, generate = 0x10000;
  struct Case {
    const char* name;
    std::uint32_t rsa, ec;
    CK_MECHANISM_TYPE mech;
    CK_FLAGS function;
    CK_RV rv;
  };
  const Case cases[] = {
      {"PKCS#1 signing", 0x10011, 0, CKM_RSA_PKCS, sign, CKR_OK},
      {"PKCS#1 any use", 0x10011, 0, CKM_RSA_PKCS, any, CKR_OK},
      {"PKCS#1 decryption without the bit", 0x10011, 0, CKM_RSA_PKCS, decrypt, CKR_MECHANISM_INVALID},
      {"PKCS#1 never generates", 0x10011, 0, CKM_RSA_PKCS, generate, CKR_MECHANISM_INVALID},
      {"raw RSA needs its own bit", 0x10011, 0, CKM_RSA_X_509, sign, CKR_MECHANISM_INVALID},
      {"raw RSA signing", 0x20051, 0, CKM_RSA_X_509, sign, CKR_OK},
      {"raw RSA decryption", 0x20051, 0, CKM_RSA_X_509, decrypt, CKR_OK},
      {"decrypting card", 0x10040, 0, CKM_RSA_PKCS, decrypt, CKR_OK},
      {"decrypting card does not sign", 0x10040, 0, CKM_RSA_PKCS, sign, CKR_MECHANISM_INVALID},
      {"no padding bit", 0x00051, 0, CKM_RSA_PKCS, sign, CKR_MECHANISM_INVALID},
      {"pair generation", 0x10011, 0, CKM_RSA_PKCS_KEY_PAIR_GEN, generate, CKR_OK},
      {"pair generation any use", 0x10011, 0, CKM_RSA_PKCS_KEY_PAIR_GEN, any, CKR_OK},
      {"pair generation for signing", 0x10011, 0, CKM_RSA_PKCS_KEY_PAIR_GEN, sign, CKR_MECHANISM_INVALID},
      {"no generation bit", 0x10010, 0, CKM_RSA_PKCS_KEY_PAIR_GEN, generate, CKR_MECHANISM_INVALID},
      // The module hashes in software: the token never offers a digest.
      {"hash with RSA", 0x10011, 0, CKM_SHA256_RSA_PKCS, sign, CKR_MECHANISM_INVALID},
      {"PSS does not exist here", 0x20051, 0, CKM_RSA_PKCS_PSS, sign, CKR_MECHANISM_INVALID},
      {"ECDSA signing", 0, 0x11, CKM_ECDSA, sign, CKR_OK},
      {"ECDSA for any use", 0, 0x11, CKM_ECDSA, any, CKR_MECHANISM_INVALID},
      {"ECDSA without its bit", 0, 0x01, CKM_ECDSA, sign, CKR_MECHANISM_INVALID},
      {"EC generation is not checked here", 0, 0x11, CKM_EC_KEY_PAIR_GEN, generate, CKR_MECHANISM_INVALID},
      {"digest function type", 0x10011, 0, CKM_RSA_PKCS, digest, CKR_MECHANISM_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCardManager::GetInstance().Release();
    insert(0, c.rsa, c.ec, 160, 521);
    CPkcs15Token t;
    ASSERT_EQ(t.Setup("Caps Reader", 0), 0);
    EXPECT_EQ(t.IsMechanismSupported(c.mech, static_cast<Pkcs11CryptoFunctionType>(c.function)), c.rv);
  }
  CPkcs15Token gone;
  ASSERT_EQ(gone.Setup("No Such Reader", 0), 0);
  EXPECT_EQ(gone.IsMechanismSupported(CKM_RSA_PKCS, Pkcs11CryptoSign), CKR_TOKEN_NOT_PRESENT);
}

TEST_F(CardTokenCryptoTest, KeyOperationsRefuseBeforeTheCard)
{
  CapsCard* card = insert(0x10, 0x70051, 0x11, 160, 521);
  CPkcs15Token unbound;
  CK_BYTE data[32] = {1, 2, 3};
  CK_BYTE out[512];
  CK_ULONG outLen = sizeof out;
  EXPECT_EQ(unbound.Sign(CKM_RSA_PKCS, 1, data, sizeof data, out, &outLen), CKR_GENERAL_ERROR);
  EXPECT_EQ(unbound.Decrypt(CKM_RSA_PKCS, 1, data, sizeof data, out, &outLen), CKR_GENERAL_ERROR);
  EXPECT_EQ(unbound.GenerateRandom(out, 8), CKR_GENERAL_ERROR);
  EXPECT_EQ(unbound.GetMechanismList(nullptr, nullptr), CKR_ARGUMENTS_BAD);
  CK_ULONG count = 0;
  EXPECT_EQ(unbound.GetMechanismList(nullptr, &count), CKR_GENERAL_ERROR);
  CK_MECHANISM_INFO mi;
  EXPECT_EQ(unbound.GetMechanismInfo(CKM_RSA_PKCS, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(unbound.GetMechanismInfo(CKM_RSA_PKCS, &mi), CKR_GENERAL_ERROR);
  EXPECT_EQ(unbound.SeedRandom(data, sizeof data), CKR_RANDOM_SEED_NOT_SUPPORTED);

  CPkcs15Token t;
  ASSERT_EQ(t.Setup("Caps Reader", 0), 0);
  for (CK_MECHANISM_TYPE mech : {CKM_RSA_PKCS, CKM_RSA_X_509, CKM_ECDSA}) {
    EXPECT_EQ(t.Sign(mech, 0, data, sizeof data, out, &outLen), CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(t.Sign(mech, 42, data, sizeof data, out, &outLen), CKR_OBJECT_HANDLE_INVALID);
    EXPECT_EQ(t.Decrypt(mech, 42, data, sizeof data, out, &outLen), CKR_OBJECT_HANDLE_INVALID);
  }
  EXPECT_EQ(outLen, sizeof out);
  EXPECT_EQ(t.SeedRandom(data, sizeof data), CKR_RANDOM_SEED_NOT_SUPPORTED);
  EXPECT_EQ(card->randomCalls, 0);
}

// The card is refreshed first: a card without a PKCS#15 application still
// lists what it can do on its first token.
TEST_F(CardTokenCryptoTest, MechanismListAndInfo)
{
  using Mechs = std::vector<CK_MECHANISM_TYPE>;
  struct Case {
    const char* name;
    std::uint32_t rsa, ec, ecMin, ecMax;
    Mechs list;
  };
  const Case cases[] = {
      {"PKCS#1 signing and generation", 0x10011, 0, 0, 0, {CKM_RSA_PKCS, CKM_RSA_PKCS_KEY_PAIR_GEN}},
      {"raw RSA, EC sizes", 0x20051, 0x11, 160, 521,
       {CKM_RSA_PKCS, CKM_RSA_X_509, CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_EC_KEY_PAIR_GEN, CKM_ECDSA}},
      {"one EC size is not enough", 0x10011, 0x11, 0, 521, {CKM_RSA_PKCS, CKM_RSA_PKCS_KEY_PAIR_GEN}},
      {"no RSA use bit", 0x30001, 0, 0, 0, {CKM_RSA_PKCS_KEY_PAIR_GEN}},
      {"nothing", 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCardManager::GetInstance().Release();
    insert(0, c.rsa, c.ec, c.ecMin, c.ecMax);
    CPkcs15Token t;
    ASSERT_EQ(t.Setup("Caps Reader", 0), 0);
    CK_ULONG count = 0;
    ASSERT_EQ(t.GetMechanismList(nullptr, &count), CKR_OK);
    ASSERT_EQ(count, c.list.size());
    Mechs got(count + 1, 0);
    if (count > 1) {
      CK_ULONG small = 1;
      EXPECT_EQ(t.GetMechanismList(got.data(), &small), CKR_BUFFER_TOO_SMALL);
      EXPECT_EQ(small, count);
    }
    CK_ULONG room = got.size();
    ASSERT_EQ(t.GetMechanismList(got.data(), &room), CKR_OK);
    got.resize(room);
    EXPECT_EQ(got, c.list);
  }

  struct InfoCase {
    std::uint32_t rsa;
    CK_MECHANISM_TYPE mech;
    CK_RV rv;
    CK_FLAGS flags;
  };
  const InfoCase infos[] = {
      {0x10040, CKM_RSA_PKCS, CKR_OK, CKF_HW | CKF_ENCRYPT | CKF_DECRYPT},
      {0x10010, CKM_RSA_PKCS, CKR_OK, CKF_HW | CKF_SIGN | CKF_VERIFY},
      {0x10010, CKM_RSA_X_509, CKR_MECHANISM_INVALID, 0},
      {0x20051, CKM_RSA_X_509, CKR_OK, CKF_HW | CKF_SIGN | CKF_VERIFY | CKF_ENCRYPT | CKF_DECRYPT},
      {0x10011, CKM_RSA_PKCS_KEY_PAIR_GEN, CKR_OK, CKF_HW | CKF_GENERATE_KEY_PAIR},
      {0x10011, CKM_SHA256_RSA_PKCS, CKR_MECHANISM_INVALID, 0},
      {0x10011, CKM_RSA_PKCS_PSS, CKR_MECHANISM_INVALID, 0},
  };
  for (const InfoCase& c : infos) {
    SCOPED_TRACE(std::to_string(c.rsa) + " " + std::to_string(c.mech));
    SCardManager::GetInstance().Release();
    insert(0, c.rsa, 0, 0, 0);
    CPkcs15Token t;
    ASSERT_EQ(t.Setup("Caps Reader", 0), 0);
    CK_MECHANISM_INFO mi{};
    EXPECT_EQ(t.GetMechanismInfo(c.mech, &mi), c.rv);
    if (c.rv == CKR_OK) {
      EXPECT_EQ(mi.flags, c.flags);
      EXPECT_EQ(mi.ulMinKeySize, 1024u);
      EXPECT_EQ(mi.ulMaxKeySize, 4096u);
    }
  }
}

TEST_F(CardTokenCryptoTest, RandomBytesComeFromTheCard)
{
  struct Case {
    const char* name;
    std::uint32_t general;
    long answer;
    CK_RV rv;
    int calls;
  };
  const Case cases[] = {
      {"card generator", 0x10, 0, CKR_OK, 1},
      {"no generator bit", 0x01, 0, CKR_RANDOM_NO_RNG, 0},
      {"driver without the command", 0x10, SC_E_UNSUPPORTED_FEATURE, CKR_RANDOM_NO_RNG, 1},
      {"driver not implemented", 0x10, SC_E_UNIMPLEMENTED_FEATURE, CKR_RANDOM_NO_RNG, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCardManager::GetInstance().Release();
    CapsCard* card = insert(c.general, 0, 0, 0, 0);
    card->randomAnswer = c.answer;
    CPkcs15Token t;
    ASSERT_EQ(t.Setup("Caps Reader", 0), 0);
    CK_BYTE out[16] = {};
    EXPECT_EQ(t.GenerateRandom(out, sizeof out), c.rv);
    EXPECT_EQ(card->randomCalls, c.calls);
    if (c.rv == CKR_OK) {
      EXPECT_EQ(out[15], 0x3C);
    }
  }
}

}  // namespace
