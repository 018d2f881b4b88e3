// ISO/IEC 7816-4 static-key authentication data and the IAS-ECC mutual
// authentication check against card sides on libcrypto, and the state the
// secure-messaging context keeps: the operation-mode guard, copies of a
// running session, the static keys for a re-setup and the DH context.
#include <gtest/gtest.h>

#include "ZirizException.h"
#include "sc_errors.h"
#include "sc_smctx.h"
#include "sm_cardside.h"

using smcard::Bytes;
using smcard::cat;
using smoracle::hex;
using smoracle::unhex;

namespace {

const Bytes kStatic = unhex("404142434445464748494a4b4c4d4e4f");

Bytes pattern(size_t n, unsigned char start) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(start + 7 * i);
  return b;
}

TEST(SmIsoAuth, HostCryptogramAndCardAnswerAgreeWithTheCardSide) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  struct Case {
    const char* what;
    SCBcAlgo bc;
    size_t macLen, encLen;
  } cases[] = {
      {"3DES, MAC and ENC halves", SC_BC_ALGO_3DES112, 16, 16},
      {"3DES, MAC half only", SC_BC_ALGO_3DES112, 16, 0},
      {"AES, MAC and ENC halves", SC_BC_ALGO_AES, 16, 16},
  };
  for (const Case& c : cases) {
    smcard::IsoAuthCard card{kStatic, c.bc, pattern(scGetBcBlockBytes(c.bc), 0xA0), pattern(c.macLen + c.encLen, 0x31)};
    const Bytes host = pattern(c.macLen + c.encLen, 0x55);
    unsigned char crypto[64];
    unsigned int cryptoLen = sizeof crypto;
    ASSERT_EQ(0, SCSmCtx::PrepareIso7816ExtAuthData(c.bc, kStatic.data(), 16, card.challenge.data(),
                                                    static_cast<unsigned int>(card.challenge.size()), host.data(),
                                                    static_cast<unsigned int>(host.size()), crypto, cryptoLen))
        << c.what;
    const Bytes sent(crypto, crypto + cryptoLen);
    Bytes opened;
    ASSERT_TRUE(card.open(sent, opened)) << c.what << ": the card's challenge check";
    EXPECT_EQ(hex(host), hex(opened));

    const Bytes answer = card.answer(sent);
    const size_t b = card.b();
    unsigned char first[16], mac[16], enc[16];
    ASSERT_EQ(0, SCSmCtx::VerifyIso7816ExtAuthData(c.bc, kStatic.data(), 16, answer.data(),
                                                   static_cast<unsigned int>(answer.size()), sent.data(),
                                                   static_cast<unsigned int>(sent.size()), first,
                                                   static_cast<unsigned int>(b), mac,
                                                   static_cast<unsigned int>(c.macLen), c.encLen ? enc : nullptr,
                                                   static_cast<unsigned int>(c.encLen), true))
        << c.what;
    EXPECT_EQ(hex(Bytes(sent.begin(), sent.begin() + b)), hex(first, b)) << c.what << ": counter";
    EXPECT_EQ(hex(card.sessionKey(sent, 0, c.macLen)), hex(mac, c.macLen)) << c.what;
    if (c.encLen) {
      EXPECT_EQ(hex(card.sessionKey(sent, c.macLen, c.encLen)), hex(enc, c.encLen)) << c.what;
    }

    // Any altered byte of the card's answer fails.
    for (size_t i = 0; i < answer.size(); ++i) {
      Bytes bad = answer;
      bad[i] ^= 0x40;
      EXPECT_EQ(SC_E_CRYPT_ERROR,
                SCSmCtx::VerifyIso7816ExtAuthData(c.bc, kStatic.data(), 16, bad.data(),
                                                  static_cast<unsigned int>(bad.size()), sent.data(),
                                                  static_cast<unsigned int>(sent.size()), nullptr, 0, nullptr, 0,
                                                  nullptr, 0, true))
          << c.what << " byte " << i;
    }
  }
}

TEST(SmIsoAuth, UnusableParametersAreRefused) {
  const Bytes ch8(8, 1), host16(16, 2), host12(12, 2);
  unsigned char out[64];
  unsigned int n = sizeof out;
  EXPECT_EQ(SC_E_BAD_PARAMS, SCSmCtx::PrepareIso7816ExtAuthData(SC_BC_ALGO_3DES112, kStatic.data(), 16, ch8.data(), 7,
                                                               host16.data(), 16, out, n))
      << "challenge shorter than a block";
  n = sizeof out;
  EXPECT_EQ(SC_E_BAD_PARAMS, SCSmCtx::PrepareIso7816ExtAuthData(SC_BC_ALGO_3DES112, kStatic.data(), 16, ch8.data(), 8,
                                                               host12.data(), 12, out, n))
      << "host data not whole blocks";
  n = 16;
  EXPECT_EQ(SC_E_INSUFFICIENT_BUFFER, SCSmCtx::PrepareIso7816ExtAuthData(SC_BC_ALGO_3DES112, kStatic.data(), 16,
                                                                        ch8.data(), 8, host16.data(), 16, out, n));
  EXPECT_EQ(24u, n);
  n = sizeof out;
  EXPECT_EQ(SC_E_BAD_PARAMS, SCSmCtx::PrepareIso7816ExtAuthData(SC_BC_ALGO_3DES112, kStatic.data(), 8, ch8.data(), 8,
                                                               host16.data(), 16, out, n))
      << "key of the wrong length";

  const Bytes a(24, 3), shorter(16, 3);
  unsigned char first[8], mac[16];
  EXPECT_EQ(SC_E_BAD_PARAMS, SCSmCtx::VerifyIso7816ExtAuthData(SC_BC_ALGO_3DES112, kStatic.data(), 16, a.data(), 24,
                                                              shorter.data(), 16, nullptr, 0, nullptr, 0, nullptr, 0,
                                                              true))
      << "lengths differ";
  EXPECT_EQ(SC_E_BAD_PARAMS, SCSmCtx::VerifyIso7816ExtAuthData(SC_BC_ALGO_3DES112, kStatic.data(), 16, a.data(), 24,
                                                              a.data(), 24, first, 8, mac, 8, nullptr, 0, true))
      << "outputs do not fill the answer";
  EXPECT_EQ(SC_E_BAD_PARAMS, SCSmCtx::VerifyIso7816ExtAuthData(SC_BC_ALGO_3DES112, kStatic.data(), 16, a.data(), 24,
                                                              a.data(), 24, first, 4, mac, 16, nullptr, 0, true))
      << "first block not one block";
}

TEST(SmIsoAuth, VerifiedAnswerInstallsTheSessionTheCardComputes) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  smcard::IsoAuthCard card{kStatic, SC_BC_ALGO_3DES112, pattern(8, 0x10), pattern(32, 0x90)};
  const Bytes host = pattern(32, 0x20);
  unsigned char crypto[40];
  unsigned int cryptoLen = sizeof crypto;
  ASSERT_EQ(0, SCSmCtx::PrepareIso7816ExtAuthData(SC_BC_ALGO_3DES112, kStatic.data(), 16, card.challenge.data(), 8,
                                                  host.data(), 32, crypto, cryptoLen));
  const Bytes sent(crypto, crypto + cryptoLen);
  const Bytes answer = card.answer(sent);

  SCSmCtx ctx(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0));
  EXPECT_EQ(SC_E_BAD_PARAMS,
            ctx.VerifyIso7816ExtAuthDataAndSetup(0x05, answer.data(), 40, sent.data(), 40, kStatic.data(), 16,
                                                 SC_BC_ALGO_3DES112, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES,
                                                 SC_PAD_ALGO_GUARDPAD, SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112,
                                                 SC_PAD_ALGO_GUARDPAD, true));
  ASSERT_EQ(0, ctx.VerifyIso7816ExtAuthDataAndSetup(0x03, answer.data(), 40, sent.data(), 40, kStatic.data(), 16,
                                                    SC_BC_ALGO_3DES112, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES,
                                                    SC_PAD_ALGO_GUARDPAD, SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112,
                                                    SC_PAD_ALGO_GUARDPAD, true));
  // The card opens a protected command with the keys and counter it derived.
  smcard::IsoCard side{card.sessionKey(sent, 16, 16), card.sessionKey(sent, 0, 16), Bytes(sent.begin(), sent.begin() + 8)};
  unsigned char cla = 0x00, ins = 0xD6, p1 = 0, p2 = 0;
  unsigned int le = 0;
  const Bytes data = pattern(11, 0x61);
  unsigned char out[128];
  unsigned int outLen = sizeof out;
  ASSERT_EQ(0, ctx.ProtectCommand(cla, ins, p1, p2, le, data.data(), 11, out, outLen));
  EXPECT_EQ(hex(data), hex(side.open(Bytes{cla, ins, p1, p2}, Bytes(out, out + outLen))));
}

// ---- IAS-ECC -------------------------------------------------------------------------------------

// The card's answer to the host's plaintext RND.IFD || SN.IFD || RND.ICC ||
// SN.ICC || K.IFD: E(RND.ICC || SN.ICC || RND.IFD || SN.IFD || K.ICC) and its
// retail MAC (suite 101: 3DES, SHA-1 KDF).
struct IasCard {
  Bytes kEnc = unhex("0123456789abcdeffedcba9876543210");
  Bytes kMac = unhex("89abcdef0123456776543210fedcba98");
  Bytes kIcc = pattern(32, 0xC0);
  Bytes answer(const Bytes& host) const {
    const Bytes plain = cat({Bytes(host.begin() + 16, host.begin() + 32), Bytes(host.begin(), host.begin() + 16), kIcc});
    const Bytes e = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, kEnc, {}, plain);
    return cat({e, smoracle::retailMac(kMac, smoracle::guardPad(e, 8))});
  }
};

long iasVerify(const IasCard& card, const Bytes& answer, const Bytes& host, unsigned char* ssc, unsigned char* kEnc,
               unsigned char* kMac, unsigned char* kMac2) {
  return SCSmCtx::VerifyIso7816IasEccMutualAuthData(101, card.kEnc.data(), 16, card.kMac.data(), 16, answer.data(),
                                                    static_cast<unsigned int>(answer.size()), host.data(),
                                                    static_cast<unsigned int>(host.size()), ssc, ssc ? 8 : 0, kEnc,
                                                    kEnc ? 16 : 0, kMac, kMac ? 16 : 0, kMac2, kMac2 ? 16 : 0);
}

TEST(SmIasEcc, CardDataVerifiesAndGivesTheKdf1Keys) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  IasCard card;
  const Bytes host = cat({unhex("1112131415161718"), unhex("a1a2a3a4a5a6a7a8"), unhex("2122232425262728"),
                          unhex("b1b2b3b4b5b6b7b8"), pattern(32, 0x05)});
  const Bytes answer = card.answer(host);
  unsigned char ssc[8], kEnc[16], kMac[16], kMac2[16];
  ASSERT_EQ(0, iasVerify(card, answer, host, ssc, kEnc, kMac, kMac2));
  Bytes seed(32);
  for (size_t i = 0; i < 32; ++i) seed[i] = host[32 + i] ^ card.kIcc[i];
  const Bytes enc = smoracle::digest("SHA1", cat({seed, unhex("00000001")}));
  const Bytes mac = smoracle::digest("SHA1", cat({seed, unhex("00000002")}));
  EXPECT_EQ(hex(Bytes(enc.begin(), enc.begin() + 16)), hex(kEnc, 16));
  EXPECT_EQ(hex(Bytes(mac.begin(), mac.begin() + 16)), hex(kMac, 16));
  EXPECT_EQ(hex(kMac, 16), hex(kMac2, 16));
  EXPECT_EQ("2526272815161718", hex(ssc, 8)) << "last 4 bytes of RND.ICC, then of RND.IFD";

  for (size_t i = 0; i < answer.size(); ++i) {
    Bytes bad = answer;
    bad[i] ^= 0x01;
    EXPECT_EQ(SC_E_CRYPT_ERROR, iasVerify(card, bad, host, nullptr, kEnc, nullptr, nullptr)) << "byte " << i;
  }
  // A card that echoes another host's challenge: the MAC is right, the echo is not.
  Bytes other = host;
  other[3] ^= 0x80;
  EXPECT_EQ(SC_E_CRYPT_ERROR, iasVerify(card, card.answer(other), host, nullptr, kEnc, nullptr, nullptr));
  // Card data of the wrong length after a good MAC.
  const Bytes e(answer.begin(), answer.end() - 16);
  const Bytes shortAnswer = cat({e, smoracle::retailMac(card.kMac, smoracle::guardPad(e, 8))});
  EXPECT_EQ(SC_E_BAD_PARAMS, iasVerify(card, shortAnswer, host, nullptr, kEnc, nullptr, nullptr));
  // A descriptor without KDF hash, and a counter of the wrong size.
  EXPECT_EQ(SC_E_BAD_PARAMS,
            SCSmCtx::VerifyIso7816IasEccMutualAuthData(111, card.kEnc.data(), 16, card.kMac.data(), 16, answer.data(),
                                                       72, host.data(), 64, nullptr, 0, kEnc, 16, nullptr, 0, nullptr,
                                                       0));
  EXPECT_EQ(SC_E_BAD_PARAMS,
            SCSmCtx::VerifyIso7816IasEccMutualAuthData(101, card.kEnc.data(), 16, card.kMac.data(), 16, answer.data(),
                                                       72, host.data(), 64, ssc, 4, kEnc, 16, nullptr, 0, nullptr, 0));
}

// ---- context state ---------------------------------------------------------------------------------

TEST(SmCtxState, OperationModeGuardRestoresWhatItFound) {
  struct Case {
    bool activeBefore;
    int mode;
    bool activeInside;
  } cases[] = {{true, 2, false}, {false, 1, true}, {true, 0, true}, {false, 7, false}, {true, 1, true}};
  for (const Case& c : cases) {
    SCSmCtx ctx(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0));
    ctx.SetActive(c.activeBefore);
    {
      SCSmCtx::SMOperationModeGuard guard(&ctx, c.mode);
      EXPECT_EQ(c.activeInside, ctx.IsActive()) << c.mode;
      guard.change(2);
      EXPECT_FALSE(ctx.IsActive());
    }
    EXPECT_EQ(c.activeBefore, ctx.IsActive()) << c.mode;
  }
  // setup moves the guard to another context and releases the first.
  SCSmCtx a(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0)), b(SCSmCtx::mode_icao,
                                                                            static_cast<SCSmCtx::SMModeImpl>(0));
  SCSmCtx::SMOperationModeGuard guard(&a, 2);
  guard.setup(&b, 2);
  EXPECT_TRUE(a.IsActive());
  EXPECT_FALSE(b.IsActive());
  guard.release();
  EXPECT_TRUE(b.IsActive());
}

TEST(SmCtxState, StaticKeysFallBackAndCleanReleasesEverything) {
  SCSmCtx ctx(SCSmCtx::mode_gp_scp02, static_cast<SCSmCtx::SMModeImpl>(0x15));
  ctx.SetupStaticMacOrBaseKey(kStatic.data(), 16);
  unsigned int n = 0;
  auto bytes = [&n](const unsigned char* p) { return hex(p, n); };
  EXPECT_EQ(hex(kStatic), bytes(ctx.GetStaticEncKey(&n))) << "ENC falls back to the base key";
  EXPECT_EQ(hex(kStatic), bytes(ctx.GetStaticDekKey(&n)));
  const Bytes enc(16, 0xE1);
  ctx.SetupStaticEncKey(enc.data(), 16);
  EXPECT_EQ(hex(enc), bytes(ctx.GetStaticEncKey(&n)));
  ctx.SetupStaticEncKey(nullptr, 4);
  EXPECT_EQ("00000000", bytes(ctx.GetStaticEncKey(&n))) << "null source gives zero bytes";
  ctx.SetStaticKeyVersion(0x20);
  ctx.SetStaticKeyIndex(3);
  const Bytes answer(28, 0x5A);
  ctx.SetupLastCardChallenge(answer.data(), 28);
  SCDssParams dom;
  dom.P.SetNumber32(23);
  dom.Q.SetNumber32(11);
  dom.G.SetNumber32(4);
  ASSERT_TRUE(ctx.SetupDhContext(&dom, 7, SC_HASH_ALGO_SHA256));
  EXPECT_TRUE(ctx.IsDhContextValid());
  ctx.SetAutoSmEnabled(true);
  ctx.SetReAuthRequired(true);
  EXPECT_EQ(0x50000u, ctx.GetUserFlags());

  ctx.Clean();
  EXPECT_EQ(nullptr, ctx.GetStaticMacOrBaseKey(&n));
  EXPECT_EQ(0u, n);
  EXPECT_EQ(nullptr, ctx.GetStaticEncKey());
  EXPECT_EQ(nullptr, ctx.GetLastCardChallenge());
  EXPECT_EQ(0, ctx.GetStaticKeyVersion());
  EXPECT_EQ(0, ctx.GetStaticKeyIndex());
  EXPECT_EQ(nullptr, ctx.GetDhContext());
  EXPECT_EQ(0u, ctx.GetUserFlags());
}

TEST(SmCtxState, DhContextCleanAndRelease) {
  SCSmCtx ctx(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(4));
  EXPECT_FALSE(ctx.IsDhContextValid());
  SCDssParams dom;
  dom.P.SetNumber32(23);
  dom.G.SetNumber32(4);
  ASSERT_TRUE(ctx.SetupDhContext(&dom, 1, SC_HASH_ALGO_SHA1));
  EXPECT_FALSE(ctx.IsDhContextValid()) << "no Q";
  dom.Q.SetNumber32(11);
  ASSERT_TRUE(ctx.SetupDhContext(&dom, 2, SC_HASH_ALGO_SHA1));
  EXPECT_TRUE(ctx.IsDhContextValid());
  EXPECT_EQ(2, ctx.GetDhContext()->reference);
  ctx.CleanDhContext(false);
  ASSERT_NE(nullptr, ctx.GetDhContext());
  EXPECT_FALSE(ctx.IsDhContextValid());
  EXPECT_EQ(255, ctx.GetDhContext()->reference);
  EXPECT_EQ(SC_HASH_ALGO_NONE, ctx.GetDhContext()->hash);
  ctx.CleanDhContext(true);
  EXPECT_EQ(nullptr, ctx.GetDhContext());
}

TEST(SmCtxState, CopiesContinueTheSessionWhereTheOriginalStands) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  const Bytes kEnc = unhex("979EC13B1CBFE9DCD01AB0FED307EAE5"), kMac = unhex("F1CB1F1FB5ADF208806B89DC579DC1F8");
  SCSmCtx ctx(SCSmCtx::mode_icao, static_cast<SCSmCtx::SMModeImpl>(0));
  ASSERT_EQ(0, ctx.SetupIcao(kMac.data(), 16, unhex("887022120C06C226").data(), 8, kEnc.data(), 16, nullptr, 0));
  ctx.SetupStaticAuthKey(kStatic.data(), 16);
  ctx.SetStaticAuthKeyRef(9);
  ctx.SetAutoSmEnabled(true);
  SCDssParams dom;
  dom.P.SetNumber32(23);
  dom.Q.SetNumber32(11);
  dom.G.SetNumber32(4);
  ctx.SetupDhContext(&dom, 5, SC_HASH_ALGO_SHA1);

  auto protect = [](SCSmCtx& c) {
    unsigned char cla = 0, ins = 0xB0, p1 = 0, p2 = 0;
    unsigned int le = 4;
    const Bytes data{1, 2, 3};
    unsigned char out[64];
    unsigned int n = sizeof out;
    EXPECT_EQ(0, c.ProtectCommand(cla, ins, p1, p2, le, data.data(), 3, out, n));
    return Bytes(out, out + n);
  };
  protect(ctx);  // the counter moves on
  SCSmCtx copy(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(4));
  ASSERT_TRUE(copy.Copy(ctx));
  SCSmCtx clone(ctx);
  for (SCSmCtx* c : {&copy, &clone}) {
    EXPECT_EQ(SCSmCtx::mode_icao, c->GetMode());
    EXPECT_EQ(0x03, c->GetSecurityLevel());
    EXPECT_TRUE(c->IsAutoSmEnabled());
    EXPECT_EQ(9, c->GetStaticAuthKeyRef());
    ASSERT_TRUE(c->IsDhContextValid());
    EXPECT_EQ(5, c->GetDhContext()->reference);
  }
  const Bytes next = protect(ctx);
  EXPECT_EQ(hex(next), hex(protect(copy)));
  EXPECT_EQ(hex(next), hex(protect(clone)));
}

}  // namespace
