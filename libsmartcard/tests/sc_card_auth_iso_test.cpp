// Card authentication and ISO secure-messaging set-up on the card object,
// against card sides on libcrypto behind the scripted reader: the static-key
// card (MUTUAL, EXTERNAL and INTERNAL AUTHENTICATE, the challenge variant), a
// DH card driver over the byte forms with groups made by the openssl command
// line, the defaults of SetupSM, the loss and re-setup of a channel, and the
// two-card authentication between two simulated cards.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ZirizException.h"
#include "sc_errors.h"
#include "sc_smctx.h"
#include "scripted_reader.h"
#include "sm_cardside.h"

using smcard::Bytes;
using smcard::cat;
using smoracle::hex;
using smoracle::unhex;

namespace {

// A fixture connects a card object and points the reader script's fallback at a card side that
// keeps its own keys and counter. Set-up has to come first: both ends then derive session keys,
// and a protected command is opened by the card side and answered with its data reversed. A round
// trip therefore succeeds when keys and counter agree in both directions. The static-key card also
// records the INS bytes it sees, which lets the tests check the order of commands as well as the
// results. The two-card tests need no reader, since their cards override the authentication
// methods directly.
const Bytes kStatic = unhex("404142434445464748494a4b4c4d4e4f");

// Returns the data field of a short APDU: four header bytes, Lc at index 4, data from index 5. An
// APDU of five bytes or fewer has no data and gives an empty result. The caller must pass an APDU
// that really holds Lc data bytes.
Bytes body(const Bytes& apdu) {
  if (apdu.size() <= 5) return {};
  return Bytes(apdu.begin() + 5, apdu.begin() + 5 + apdu[4]);
}

// Repeatable test bytes instead of real random ones: a counter shared by the whole file advances
// by 0x3D and wraps at 256, so a run starts 4E, 8B, C8. The step is odd, so 256 bytes pass before
// a value returns, and two calls in a row give different data. The values depend on the order of
// calls.
Bytes random(size_t n) {
  static unsigned char next = 0x11;
  Bytes b(n);
  for (auto& x : b) x = next += 0x3D;
  return b;
}

// A card with one static key: GET CHALLENGE, MUTUAL or EXTERNAL AUTHENTICATE
// (challenge variant) and INTERNAL AUTHENTICATE; afterwards it opens protected
// commands and answers with their data reversed. It can fall out of secure
// messaging and answer protected commands with a plain status word.
struct StaticKeyCard {
  smcard::IsoAuthCard auth{kStatic, SC_BC_ALGO_3DES112, {}, {}};
  // Rebuilt by each successful MUTUAL or EXTERNAL AUTHENTICATE; before that it holds no usable
  // keys.
  smcard::IsoCard sm;
  // When set, a plain GET CHALLENGE after authentication also replaces the counter in sm.
  bool challengeVariant = false;
  // Lengths of the two keys cut from the session key material. An encLen of 0 makes a session with
  // a MAC key alone.
  size_t macLen = 16, encLen = 16;
  int dropSm = 0;         // protected commands answered plainly with this status
  // May also be 0x9000, to imitate a card that reports success outside secure messaging.
  unsigned short dropSw = 0x6988;
  bool refuseChallenge = false;
  bool authenticated = false;
  std::string ins;        // INS of every command seen, as hex
  // P2 of the last plain authentication command, which carries the key reference.
  unsigned char keyRef = 0;

  Bytes ok(const Bytes& b) { return cat({b, unhex("9000")}); }
  // The order of the branches matters. A protected challenge or INTERNAL AUTHENTICATE is unwrapped
  // first, then the plain authentication commands are served, even during a session, and what
  // remains counts as a protected data command. That last group is refused unless an
  // authentication came before it.
  Bytes handle(const Bytes& apdu) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X ", apdu[1]);
    ins += cell;
    // The two CLA bits of 0x0C mark secure messaging in ISO 7816-4.
    const bool plain = (apdu[0] & 0x0C) == 0;
    // While a drop is pending this branch is skipped, so these two commands lose the channel like
    // the others.
    if (!plain && authenticated && dropSm == 0 && (apdu[1] == 0x84 || apdu[1] == 0x88)) {
      // Under SM: open the command, answer inside SM.
      Bytes inner = apdu;
      const Bytes data = sm.open(Bytes(apdu.begin(), apdu.begin() + 4), body(apdu));
      inner.resize(4);
      // The fifth byte is Le for GET CHALLENGE, set to 8 here, and Lc for INTERNAL AUTHENTICATE.
      inner.push_back(static_cast<unsigned char>(apdu[1] == 0x84 ? 8 : data.size()));
      inner.insert(inner.end(), data.begin(), data.end());
      // A plain CLA sends the recursive call into the plain branches rather than back here. The
      // call records the INS a second time, so one protected GET CHALLENGE appears as "84 84 " in
      // the trace.
      inner[0] = 0x00;
      Bytes a = handle(inner);
      // The inner status word goes into the protected answer, and the outer 9000 says only that
      // the exchange itself worked.
      const unsigned short sw = static_cast<unsigned short>((a[a.size() - 2] << 8) | a.back());
      a.resize(a.size() - 2);
      return ok(sm.answer(a, sw));
    }
    if (plain && apdu[1] == 0x84) {
      if (refuseChallenge) return unhex("6A81");
      // The challenge has the length asked for in Le and is kept, because the next authentication
      // is checked against it.
      auth.challenge = random(apdu[4]);
      if (challengeVariant && authenticated) sm.ssc = auth.challenge;
      return ok(auth.challenge);
    }
    // MUTUAL and EXTERNAL AUTHENTICATE share INS 82 and are told apart further down by their
    // length.
    if (plain && (apdu[1] == 0x82 || apdu[1] == 0x88)) {
      keyRef = apdu[3];
      const Bytes c = body(apdu);
      Bytes host;
      if (!auth.open(c, host)) return unhex("6300");
      if (apdu[1] == 0x88) {
        // Works on a copy and leaves sm and authenticated alone, so that authenticating the card
        // does not disturb a running session.
        smcard::IsoAuthCard k = auth;
        k.kIcc = random(c.size() - k.b());
        return ok(k.answer(c));
      }
      authenticated = true;
      // Exactly five bytes plus Lc means there is no Le byte at the end.
      if (apdu.size() == 5u + apdu[4]) {  // EXTERNAL AUTHENTICATE: no answer expected
        // Without an answer the card cannot contribute key material, so the static key serves for
        // both encryption and MAC.
        sm = smcard::IsoCard{kStatic, kStatic, {}};
        sm.fixedCounter = true;
        return unhex("9000");
      }
      // Has to be set before the session keys and the answer are computed, since both use it. It
      // is 32 bytes for a full session and 16 for MAC only.
      auth.kIcc = random(macLen + encLen);
      // The MAC key is the first macLen bytes of the material and the encryption key the encLen
      // bytes after it. The counter starts from the first eight bytes the host sent.
      sm = smcard::IsoCard{auth.sessionKey(c, macLen, encLen), auth.sessionKey(c, 0, macLen),
                           Bytes(c.begin(), c.begin() + 8)};
      // Without an encryption key the answers carry their data unencrypted.
      sm.plainAnswers = encLen == 0;
      return ok(auth.answer(c));
    }
    if (!authenticated || dropSm > 0) {
      // A drop also ends the session, so the host must authenticate again before a protected
      // command works. With a count of 2, the repeated command after that new authentication is
      // dropped as well.
      if (dropSm > 0) --dropSm;
      authenticated = false;
      return Bytes{static_cast<unsigned char>(dropSw >> 8), static_cast<unsigned char>(dropSw)};
    }
    const Bytes data = sm.open(Bytes(apdu.begin(), apdu.begin() + 4), body(apdu));
    return ok(sm.answer(Bytes(data.rbegin(), data.rend()), 0x9000));
  }
};

class CardAuthIso : public scripted::ReaderFixture {
protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    ASSERT_TRUE(smoracle::legacyLoaded());
    ASSERT_NO_FATAL_FAILURE(connect(SC_RF_PROTO_T1, true));
    // The lambda reads the member at the time of the call, so a test can assign a fresh
    // StaticKeyCard to it without setting the fallback again.
    scripted::script().fallback = [this](const Bytes& apdu) { return card.handle(apdu); };
  }
  // Runs SetupSM in ISO mode with the static key under reference 0x05 and leaves most algorithms
  // to the card's defaults. A level or impl of -1 asks for the default too, and an empty host is
  // passed as null.
  long setup(std::int32_t level, std::int32_t impl = -1, SCPadAlgo macPad = SC_PAD_ALGO_DEFAULT,
             const Bytes& host = {}) {
    return m_card->SetupSM(0x05, 0, host.empty() ? nullptr : host.data(), static_cast<unsigned int>(host.size()),
                           kStatic.data(), 16, nullptr, 0, nullptr, 0, static_cast<SCSmCtx::SecLevel>(level),
                           SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(impl), SC_BC_ALGO_DEFAULT,
                           SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, macPad, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT,
                           SC_PAD_ALGO_DEFAULT);
  }
  // A protected command through the card object; the card answers the data reversed.
  void roundTrip(const char* what, size_t n = 9) {
    const Bytes data = random(n);
    unsigned char resp[64];
    // Goes in as the size of the buffer and comes back as the length of the answer.
    unsigned short len = sizeof resp;
    ASSERT_EQ(SC_OK, m_card->SendCommand(0x00, 0xD6, 0x00, 0x00, data.data(), static_cast<unsigned short>(n), resp,
                                         &len))
        << what;
    EXPECT_EQ(hex(Bytes(data.rbegin(), data.rend())), hex(resp, len)) << what;
    EXPECT_EQ(0x9000, m_card->GetLastSW()) << what;
  }
  StaticKeyCard card;
};

// The card's encLen has to match the level, because it decides how much key material the card
// supplies: 32 bytes at level 0x03 and 16 at 0x01. Level -1 must resolve to 0x03, as the third row
// shows.
TEST_F(CardAuthIso, StaticKeyMutualAuthenticationAtEveryLevel) {
  struct Case {
    const char* what;
    std::int32_t level;
    size_t encLen;
    std::int32_t wantLevel;
  } cases[] = {{"MAC and ENC", 0x03, 16, 0x03}, {"MAC only", 0x01, 0, 0x01}, {"level by default", -1, 16, 0x03}};
  for (const Case& c : cases) {
    card = StaticKeyCard();
    card.encLen = c.encLen;
    ASSERT_EQ(0, setup(c.level)) << c.what;
    SCSmCtx* ctx = m_card->GetSMContext();
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(c.wantLevel, ctx->GetSecurityLevel()) << c.what;
    EXPECT_EQ(4, ctx->GetModeImpl()) << "the generic card's default variant";
    EXPECT_EQ(0x05, card.keyRef);
    unsigned int n = 0;
    const unsigned char* k = ctx->GetStaticAuthKey(&n);
    EXPECT_EQ(hex(kStatic), hex(k, n)) << "kept for a re-setup";
    EXPECT_EQ(0x05, ctx->GetStaticAuthKeyRef());
    roundTrip(c.what);
    // A command without data must be protected and answered too.
    roundTrip(c.what, 0);
    // Makes the next pass begin without a context, so no key or counter is carried over.
    m_card->DestroySMContext();
  }
}

TEST_F(CardAuthIso, CreateSMContextKeepsOrCleansTheSession) {
  ASSERT_EQ(0, setup(0x03));
  SCSmCtx* ctx = m_card->GetSMContext();
  ASSERT_TRUE(m_card->CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(4)));
  EXPECT_EQ(ctx, m_card->GetSMContext());
  EXPECT_TRUE(m_card->IsSmActive()) << "same mode and variant: keys kept";
  roundTrip("after keeping");
  // Another variant empties the context in place: the pointer stays valid, but the session and the
  // static key are gone.
  ASSERT_TRUE(m_card->CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0)));
  EXPECT_EQ(ctx, m_card->GetSMContext()) << "switched, not replaced";
  EXPECT_FALSE(ctx->IsInitiated());
  EXPECT_EQ(nullptr, ctx->GetStaticAuthKey());
  // Creating a context needs a concrete mode; the default one raises an exception instead of
  // returning false.
  EXPECT_THROW(m_card->CreateSMContext(SCSmCtx::mode_default, static_cast<SCSmCtx::SMModeImpl>(0)), ZirizException);
}

TEST_F(CardAuthIso, ChallengeVariantFetchesAFreshCounterForEveryCommand) {
  card.challengeVariant = true;
  // Variant 3 has to be asked for, since the generic card would use variant 4.
  ASSERT_EQ(0, setup(0x03, 3, SC_PAD_ALGO_GUARDPAD));
  EXPECT_EQ("84 82 ", card.ins) << "EXTERNAL AUTHENTICATE, no MUTUAL";
  roundTrip("first");
  roundTrip("second");
  // Both D6 commands are preceded by their own GET CHALLENGE, whose answer becomes the counter on
  // both sides.
  EXPECT_EQ("84 82 84 D6 84 D6 ", card.ins);
  // A challenge of the wrong size stops the command before it is protected.
  scripted::script().fallback = [this](const Bytes& apdu) {
    return apdu[1] == 0x84 ? unhex("01020304 9000") : card.handle(apdu);
  };
  unsigned short len = 0;
  EXPECT_EQ(SC_E_CRYPT_ERROR, m_card->SendCommand(0x00, 0xB0, 0, 0, nullptr, 0, nullptr, &len));
}

TEST_F(CardAuthIso, CardOnlyAndHostOnlyAuthentication) {
  // 0x8000: INTERNAL AUTHENTICATE; an existing session stays as it was.
  ASSERT_EQ(0, setup(0x03));
  SCSmCtx* before = m_card->GetSMContext();
  const Bytes host = random(16);
  EXPECT_EQ(0, setup(0x8000, -1, SC_PAD_ALGO_DEFAULT, host));
  EXPECT_EQ(before, m_card->GetSMContext());
  EXPECT_TRUE(m_card->IsSmActive());
  // A GET CHALLENGE comes before INTERNAL AUTHENTICATE. The search is for this pair because the
  // trace also holds the first set-up and may list a command twice when it was unwrapped.
  EXPECT_NE(std::string::npos, card.ins.find("84 88 ")) << card.ins;
  roundTrip("session survives card authentication");

  // Level 0: EXTERNAL AUTHENTICATE, a fresh suspended context keeping the key.
  card.ins.clear();
  ASSERT_EQ(0, setup(0));
  // The doubled 84 is a single command, noted once in its protected and once in its opened form.
  // INS 82 appears once, since it was sent in plain.
  EXPECT_EQ("84 84 82 ", card.ins) << "GET CHALLENGE under the running session, then plain EXTERNAL AUTHENTICATE";
  SCSmCtx* ctx = m_card->GetSMContext();
  ASSERT_NE(nullptr, ctx);
  EXPECT_FALSE(ctx->IsInitiated());
  EXPECT_FALSE(ctx->IsActive());
  EXPECT_FALSE(m_card->IsSmActive());
  EXPECT_EQ(0x05, ctx->GetStaticAuthKeyRef());
  // Active and initiated at level 0 is no secure messaging either.
  ASSERT_EQ(0, ctx->SetupIso7816(0, SC_MAC_ALGO_NONE, SC_BC_ALGO_NONE, SC_PAD_ALGO_NONE, nullptr, 0, nullptr, 0,
                                 SC_ENC_ALGO_NONE, SC_BC_ALGO_NONE, SC_PAD_ALGO_NONE, nullptr, 0, nullptr, 0));
  EXPECT_TRUE(ctx->IsInitiated() && ctx->IsActive());
  EXPECT_FALSE(m_card->IsSmActive());
}

TEST_F(CardAuthIso, RefusalsAndHostileAnswers) {
  struct Case {
    const char* what;
    // Left empty, the simulated card answers and one bit of its answer is flipped afterwards.
    std::function<Bytes(const Bytes&)> answer;  // for MUTUAL AUTHENTICATE
    long want;
  } cases[] = {
      {"refused", [](const Bytes&) { return unhex("6982"); }, SC_CardStatus(0x6982)},
      {"answer too short", [](const Bytes&) { return unhex("0102030405060708 9000"); }, SC_E_INVALID_DATA_FORMAT},
      {"altered answer", nullptr, SC_E_CRYPT_ERROR},
  };
  for (const Case& c : cases) {
    card = StaticKeyCard();
    // Captures the current case by reference, so this fallback must be replaced before anything is
    // sent after the loop.
    scripted::script().fallback = [&](const Bytes& apdu) {
      if (apdu[1] != 0x82 || !c.answer) {
        Bytes a = card.handle(apdu);
        // Index 5 lies inside the card's cryptogram, so the status word stays 9000 and the host's
        // own check has to find the change.
        if (apdu[1] == 0x82) a[5] ^= 0x01;
        return a;
      }
      return c.answer(apdu);
    };
    EXPECT_EQ(c.want, setup(0x03)) << c.what;
    // A failed set-up must not leave a session that later commands would take for protected.
    EXPECT_FALSE(m_card->IsSmActive()) << c.what;
  }
  scripted::script().fallback = [](const Bytes&) { return unhex("01020304 9000"); };
  EXPECT_EQ(SC_E_INVALID_DATA_FORMAT, setup(0x03)) << "challenge of 4 bytes";
  EXPECT_EQ(SC_E_BAD_PARAMS, setup(0x07)) << "unknown level";
  // A fresh card starts with an empty trace, so the check below sees this attempt alone.
  card = StaticKeyCard();
  scripted::script().fallback = [this](const Bytes& apdu) { return card.handle(apdu); };
  // 12 bytes are one and a half 3DES blocks of 8. The challenge has been fetched by the time the
  // length is refused, hence the single 84 in the trace.
  EXPECT_EQ(SC_E_BAD_PARAMS, setup(0x03, -1, SC_PAD_ALGO_DEFAULT, random(12))) << "host data not whole blocks";
  EXPECT_EQ("84 ", card.ins) << "no authentication sent";
}

// ---- channel loss and re-setup ------------------------------------------------------------------------

TEST_F(CardAuthIso, LostChannelIsSetUpAgainAndTheCommandRepeatedOnce) {
  ASSERT_EQ(0, setup(0x03));
  SCSmCtx* ctx = m_card->GetSMContext();
  // With these flags on, SendCommand repairs a lost channel by itself. The following test leaves
  // them at their defaults and gets the status word back.
  ctx->SetAutoSmEnabled(true);
  ctx->SetAutoAuthEnabled(true);
  card.ins.clear();
  m_card->SetLogFlags(SCCard::LOG_APDU_PLAIN);
  startLog();

  struct Case {
    const char* what;
    // A plain 9000 counts as a loss too: without a protected status word the success cannot be
    // verified, so it must not be accepted.
    unsigned short dropSw;
  } cases[] = {{"6988", 0x6988}, {"6987", 0x6987}, {"no protected status word", 0x9000}};
  for (const Case& c : cases) {
    card.dropSm = 1;
    card.dropSw = c.dropSw;
    card.ins.clear();
    roundTrip(c.what);
    EXPECT_EQ("D6 84 82 D6 ", card.ins) << c.what << ": command, re-setup, command again";
    // Fetched again rather than relying on the pointer from before the re-setup.
    ctx = m_card->GetSMContext();
    ASSERT_NE(nullptr, ctx);
    EXPECT_TRUE(ctx->IsAutoSmEnabled()) << "user flags kept";
    EXPECT_TRUE(ctx->IsAutoAuthEnabled()) << "user flags kept";
    EXPECT_FALSE(ctx->IsReSetupSmRequired());
  }
  int lostLines = 0;
  // The searched text must match the library's message letter for letter. One line is expected for
  // each of the three cases.
  for (const std::string& line : logLines())
    lostLines += line.find("SM active!! SM status is consifered lost, Re-Setup SM again") != std::string::npos;
  EXPECT_EQ(3, lostLines);

  // Lost twice: the second answer stands and the next command sets up first.
  card.dropSm = 2;
  card.dropSw = 0x6988;
  card.ins.clear();
  unsigned char resp[16];
  unsigned short len = sizeof resp;
  EXPECT_EQ(SC_OK, m_card->SendCommand(0x00, 0xB0, 0, 0, nullptr, 0, resp, &len));
  EXPECT_EQ(0x6988, m_card->GetLastSW());
  EXPECT_EQ("B0 84 82 B0 ", card.ins);
  EXPECT_TRUE(m_card->GetSMContext()->IsReSetupSmRequired());

  // A failed re-setup sends nothing else.
  card.refuseChallenge = true;
  card.ins.clear();
  len = sizeof resp;
  EXPECT_EQ(SC_CardStatus(0x6A81), m_card->SendCommand(0x00, 0xB0, 0, 0, nullptr, 0, resp, &len));
  EXPECT_EQ("84 ", card.ins);
  EXPECT_TRUE(m_card->GetSMContext()->IsAutoAuthEnabled());
  card.refuseChallenge = false;
  card.ins.clear();
  roundTrip("set up again on the next command");
  // The re-setup was still pending, so it comes before the command and no D6 is wasted on the dead
  // channel.
  EXPECT_EQ("84 82 D6 ", card.ins);
}

TEST_F(CardAuthIso, WithoutAutomaticSmALostChannelIsReported) {
  ASSERT_EQ(0, setup(0x03));
  card.dropSm = 1;
  card.ins.clear();
  unsigned short len = 0;
  // The exchange itself worked, so the call succeeds and the loss is visible in the status word
  // alone.
  EXPECT_EQ(SC_OK, m_card->SendCommand(0x00, 0xB0, 0, 0, nullptr, 0, nullptr, &len));
  EXPECT_EQ(0x6988, m_card->GetLastSW());
  EXPECT_EQ("B0 ", card.ins);
  // The context is destroyed first, which leaves ReSetupSM with nothing to start from.
  EXPECT_EQ(SC_E_BAD_USAGE, [&] {
    m_card->DestroySMContext();
    return m_card->ReSetupSM(SCSmCtx::level_keep, SCSmCtx::mode_default, SCSmCtx::impl_default, nullptr, 0);
  }());
  // This time a context exists but holds no key, and the result is the same.
  ASSERT_TRUE(m_card->CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(4)));
  EXPECT_EQ(SC_E_BAD_USAGE, m_card->ReSetupSM(SCSmCtx::level_keep, SCSmCtx::mode_default, SCSmCtx::impl_default,
                                              nullptr, 0))
      << "nothing to re-establish from";
  // An ICAO session needs fresh terminal data: without it nothing is sent.
  SCSmCtx* ctx = m_card->GetSMContext();
  ASSERT_TRUE(m_card->CreateSMContext(SCSmCtx::mode_icao, static_cast<SCSmCtx::SMModeImpl>(0)));
  EXPECT_EQ(ctx, m_card->GetSMContext()) << "the context is switched, not replaced";
  // With a key in place, the refusal below can only be about the terminal data, and it comes as
  // SC_E_BAD_PARAMS instead of SC_E_BAD_USAGE.
  ctx->SetupStaticAuthKey(kStatic.data(), 16);
  card.ins.clear();
  EXPECT_EQ(SC_E_BAD_PARAMS, m_card->ReSetupSM(SCSmCtx::level_keep, SCSmCtx::mode_default, SCSmCtx::impl_default,
                                               nullptr, 0));
  EXPECT_EQ("", card.ins);
}

// ---- SetupSM dispatch and defaults -------------------------------------------------------------------

TEST_F(CardAuthIso, SetupSmRefusesUnusableParametersBeforeSending) {
  // The three refused calls are an SCP02 set-up with keys of 16 and 24 bytes, an ICAO set-up with
  // 23 bytes of host data, and a mode number of 9.
  const Bytes k24(24, 1), k16(16, 1), host23(23, 2);
  card.ins.clear();
  EXPECT_EQ(SC_E_BAD_PARAMS, m_card->SetupSM(0, 0, nullptr, 0, k16.data(), 16, k24.data(), 24, nullptr, 0,
                                             SCSmCtx::level_default, SCSmCtx::mode_gp_scp02, SCSmCtx::impl_default,
                                             SC_BC_ALGO_DEFAULT, SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT,
                                             SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT,
                                             SC_PAD_ALGO_DEFAULT));
  EXPECT_EQ(SC_E_BAD_PARAMS, m_card->SetupSM(0, 0, host23.data(), 23, k16.data(), 16, nullptr, 0, nullptr, 0,
                                             SCSmCtx::level_default, SCSmCtx::mode_icao, SCSmCtx::impl_default,
                                             SC_BC_ALGO_DEFAULT, SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT,
                                             SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT,
                                             SC_PAD_ALGO_DEFAULT));
  EXPECT_EQ(SC_E_BAD_PARAMS, m_card->SetupSM(0, 0, nullptr, 0, k16.data(), 16, nullptr, 0, nullptr, 0,
                                             SCSmCtx::level_default, static_cast<SCSmCtx::SMMode>(9),
                                             SCSmCtx::impl_default, SC_BC_ALGO_DEFAULT, SC_MAC_ALGO_DEFAULT,
                                             SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT,
                                             SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT));
  EXPECT_EQ("", card.ins) << "nothing sent";
  // Mode 0 on a card that is not GlobalPlatform runs the ISO set-up.
  EXPECT_EQ(0, m_card->SetupSM(0x05, 0, nullptr, 0, kStatic.data(), 16, nullptr, 0, nullptr, 0,
                               SCSmCtx::level_default, SCSmCtx::mode_default, SCSmCtx::impl_default,
                               SC_BC_ALGO_DEFAULT, SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT,
                               SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT));
  // The default mode is stored as the mode it resolved to.
  EXPECT_EQ(SCSmCtx::mode_iso7816, m_card->GetSMContext()->GetMode());
}

// A default on one side is filled in from the other: CMAC with a default cipher next to AES for
// encryption gives 211, the same as naming AES twice. A combination without a code, such as HMAC
// or a MAC cipher of 3DES112 with default encryption, gives -1.
TEST(SmDefaults, BuildSmSetupAlgorithm) {
  struct Case {
    SCMacAlgo mac;
    SCBcAlgo macBc;
    SCEncAlgo enc;
    SCBcAlgo encBc;
    SCAlgorithm want;
  } cases[] = {
      {SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, 101},
      {SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_AES, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_AES, 211},
      {SC_MAC_ALGO_CMAC, SC_BC_ALGO_DEFAULT, SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, 211},
      {SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_AES256, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_AES256, 233},
      {SC_MAC_ALGO_EMAC, SC_BC_ALGO_AES192, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_AES192, 222},
      {SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_3DES112, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, -1},
      {SC_MAC_ALGO_HMAC, SC_BC_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, SCCard::BuildSmSetupAlgorithm(c.mac, c.macBc, SC_PAD_ALGO_DEFAULT, c.enc, c.encBc,
                                                    SC_PAD_ALGO_DEFAULT))
        << c.mac << " " << c.macBc << " " << c.encBc;
}

TEST(SmDefaults, UpdateDefaultIso7816SMParamsByCardType) {
  struct Case {
    const char* what;
    SCCardType_t type;
    // A value of -1 asks for the card type's default. The wanted values below are what the
    // function must write in its place.
    std::int32_t level, mode, impl;
    SCEncAlgo enc;
    long result;
    std::int32_t wantLevel, wantImpl;
    SCMacAlgo wantMac;
    SCPadAlgo wantMacPad;
    SCEncAlgo wantEnc;
    SCBcAlgo wantEncBc;
  } cases[] = {
      {"ClassIC", 4, -1, 0, -1, SC_ENC_ALGO_DEFAULT, 0, 0x03, 3, SC_MAC_ALGO_RETAIL, SC_PAD_ALGO_ZEROPAD,
       SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112},
      {"generic", 0, -1, 1, -1, SC_ENC_ALGO_DEFAULT, 0, 0x03, 4, SC_MAC_ALGO_RETAIL, SC_PAD_ALGO_GUARDPAD,
       SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112},
      {"SetCOS 4.4.1", 1, 0x01, 0, -1, SC_ENC_ALGO_DEFAULT, 0, 0x01, 2, SC_MAC_ALGO_RETAIL, SC_PAD_ALGO_GUARDPAD,
       SC_ENC_ALGO_NONE, SC_BC_ALGO_NONE},
      {"CosmopolIC", 3, -1, 0, -1, SC_ENC_ALGO_DEFAULT, 0, 0x03, 0, SC_MAC_ALGO_RETAIL, SC_PAD_ALGO_GUARDPAD,
       SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112},
      {"other levels clear everything", 0, 0x8000, 1, 0, SC_ENC_ALGO_DEFAULT, 0, 0x8000, 0, SC_MAC_ALGO_NONE,
       SC_PAD_ALGO_NONE, SC_ENC_ALGO_NONE, SC_BC_ALGO_NONE},
      {"GlobalPlatform card", 6, -1, 0, -1, SC_ENC_ALGO_DEFAULT, SC_E_CARD_UNSUPPORTED, 0, 0, SC_MAC_ALGO_NONE,
       SC_PAD_ALGO_NONE, SC_ENC_ALGO_NONE, SC_BC_ALGO_NONE},
      {"GlobalPlatform mode", 0, -1, 4, -1, SC_ENC_ALGO_DEFAULT, SC_E_BAD_PARAMS, 0, 0, SC_MAC_ALGO_NONE,
       SC_PAD_ALGO_NONE, SC_ENC_ALGO_NONE, SC_BC_ALGO_NONE},
  };
  for (const Case& c : cases) {
    // Copies, because the function resolves the defaults in its arguments. For the ClassIC row,
    // level -1 becomes 0x03 and impl -1 becomes 3.
    std::int32_t level = c.level, mode = c.mode, impl = c.impl;
    SCMacAlgo mac = SC_MAC_ALGO_DEFAULT;
    SCBcAlgo macBc = SC_BC_ALGO_DEFAULT, encBc = SC_BC_ALGO_DEFAULT;
    SCPadAlgo macPad = SC_PAD_ALGO_DEFAULT, encPad = SC_PAD_ALGO_DEFAULT;
    SCEncAlgo enc = c.enc;
    const long r = SCCard::UpdateDefaultIso7816SMParams(0, c.type, 0, level, mode, impl, mac, macBc, macPad, enc,
                                                         encBc, encPad);
    ASSERT_EQ(c.result, r) << c.what;
    // Nothing is promised about the arguments after a refusal, so the wanted values in those rows
    // are not compared.
    if (r != 0) continue;
    EXPECT_EQ(1, mode) << c.what;
    EXPECT_EQ(c.wantLevel, level) << c.what;
    EXPECT_EQ(c.wantImpl, impl) << c.what;
    EXPECT_EQ(c.wantMac, mac) << c.what;
    EXPECT_EQ(c.wantMacPad, macPad) << c.what;
    EXPECT_EQ(c.wantEnc, enc) << c.what;
    EXPECT_EQ(c.wantEncBc, encBc) << c.what;
    // The retail MAC is named with single DES as its cipher, although encryption uses 3DES112.
    if (c.wantMac == SC_MAC_ALGO_RETAIL) {
      EXPECT_EQ(SC_BC_ALGO_DES, macBc) << c.what;
    }
    // The padding for encryption does not follow the MAC padding: ClassIC pads the MAC with zeros
    // but still gets guard padding here.
    if (c.wantEnc == SC_ENC_ALGO_CBC) {
      EXPECT_EQ(SC_PAD_ALGO_GUARDPAD, encPad) << c.what;
    }
  }
}

// ---- Diffie-Hellman ------------------------------------------------------------------------------------

struct Group {
  // Big-endian without leading zeros, as BN_bn2bin writes them. A value stays empty when openssl
  // failed or the file lacks it, which callers test on q.
  Bytes p, q, g;
};

// A DHX group written by the openssl command line, read back with libcrypto.
Group opensslGroup(const std::string& options) {
  // An array rather than a string literal, because mkstemp writes the final name over the six X
  // characters.
  char path[] = "/tmp/sc_dhx_XXXXXX";
  const int fd = mkstemp(path);
  // The descriptor is not needed further: openssl opens the file by name.
  if (fd >= 0) close(fd);
  const std::string cmd = "openssl genpkey -genparam -algorithm DHX " + options + " -out " + path + " 2>/dev/null";
  Group grp;
  if (std::system(cmd.c_str()) == 0) {
    if (BIO* f = BIO_new_file(path, "r")) {
      EVP_PKEY* pkey = PEM_read_bio_Parameters(f, nullptr);
      BIO_free(f);
      auto get = [pkey](const char* name) {
        // Must start as null so that EVP_PKEY_get_bn_param allocates the number, which then has to
        // be freed here. BN_free accepts null, so a failed lookup needs no separate path.
        BIGNUM* bn = nullptr;
        Bytes out;
        if (pkey && EVP_PKEY_get_bn_param(pkey, name, &bn) == 1) {
          out.resize(BN_num_bytes(bn));
          BN_bn2bin(bn, out.data());
        }
        BN_free(bn);
        return out;
      };
      // Read before the key is freed, since the lambda takes the values from pkey.
      grp = Group{get(OSSL_PKEY_PARAM_FFC_P), get(OSSL_PKEY_PARAM_FFC_Q), get(OSSL_PKEY_PARAM_FFC_G)};
      EVP_PKEY_free(pkey);
    }
  }
  // Removes the temporary file after a failed run as well.
  std::remove(path);
  return grp;
}

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;
BnPtr bn(const Bytes& b) { return BnPtr(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr), BN_clear_free); }
// Gives the shortest form: leading zero bytes are dropped, and zero itself gives an empty result.
Bytes bytes(const BIGNUM* n) {
  Bytes out(BN_num_bytes(n));
  BN_bn2bin(n, out.data());
  return out;
}

// The DH card: a driver over the byte forms; libcrypto does its arithmetic.
class DhCard : public SCCard {
public:
  using SCCard::DhGetPublicKey;
  using SCCard::DhSetPublicKey;
  // Has to be set before DhGetPublicKey runs; the fixture's setup copies the same group here that
  // it passes to the host side.
  Group grp;
  // The hash the card names when it returns its public value.
  SCHashAlgo reports = SC_HASH_ALGO_NONE;
  Bytes hostY, cardY, secret;
  std::function<Bytes(const Group&)> hostile;  // a value sent instead of g^x
  int sets = 0;

  // Just stores the host's value. DhGetPublicKey raises it to the card's secret exponent, so this
  // call has to come first.
  long DhSetPublicKey(const unsigned char* key, unsigned short n, unsigned char, SCHashAlgo) override {
    hostY.assign(key, key + n);
    ++sets;
    return SC_OK;
  }
  // Makes a new key pair on each call, computes the shared secret from the host's stored value and
  // returns the card's public value. The secret is always computed from the real exponent, even
  // when a hostile value is sent in place of the public one.
  long DhGetPublicKey(unsigned char* out, unsigned short* n, unsigned char, SCHashAlgo* hash) override {
    BN_CTX* ctx = BN_CTX_new();
    BnPtr p = bn(grp.p), q = bn(grp.q), g = bn(grp.g), x(BN_new(), BN_clear_free), y(BN_new(), BN_clear_free),
          z(BN_new(), BN_clear_free);
    BN_rand_range(x.get(), q.get());
    // BN_rand_range gives 0 to q - 1; adding 1 moves this to 1 to q, so the exponent is never
    // zero.
    BN_add_word(x.get(), 1);
    BN_mod_exp(y.get(), g.get(), x.get(), p.get(), ctx);
    BN_mod_exp(z.get(), bn(hostY).get(), x.get(), p.get(), ctx);
    BN_CTX_free(ctx);
    cardY = hostile ? hostile(grp) : bytes(y.get());
    secret = bytes(z.get());
    // n holds the capacity on entry and the length used on return.
    if (cardY.size() > *n) return SC_E_INSUFFICIENT_BUFFER;
    std::copy(cardY.begin(), cardY.end(), out);
    *n = static_cast<unsigned short>(cardY.size());
    if (hash) *hash = reports;
    return SC_OK;
  }
  // The session the card derives: KDF1 over SHA-1 or SHA-256, counter 00..01.
  smcard::IsoCard session(const char* md) const {
    // The hash runs over the secret followed by a four-byte counter, 1 for the encryption key and
    // 2 for the MAC key. 16 bytes are kept of either digest, whether it has 20 bytes from SHA-1 or
    // 32 from SHA-256.
    const Bytes enc = smoracle::digest(md, cat({secret, unhex("00000001")}));
    const Bytes mac = smoracle::digest(md, cat({secret, unhex("00000002")}));
    return smcard::IsoCard{Bytes(enc.begin(), enc.begin() + 16), Bytes(mac.begin(), mac.begin() + 16),
                           unhex("0000000000000001")};
  }
};

class CardAuthDh : public scripted::ReaderFixture {
protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    ASSERT_TRUE(smoracle::legacyLoaded());
    ASSERT_NO_FATAL_FAILURE(connect(SC_RF_PROTO_T1, true));
    ASSERT_EQ(SC_OK, dh.AttachToReader(m_reader, false));
    m_card = nullptr;  // the generic card made by the reader is gone
    // Protected commands alone arrive here, because DhCard answers the key exchange itself. A test
    // must assign side from dh.session after a set-up and before it sends a command.
    scripted::script().fallback = [this](const Bytes& apdu) {
      const Bytes data = side.open(Bytes(apdu.begin(), apdu.begin() + 4), body(apdu));
      return cat({side.answer(Bytes(data.rbegin(), data.rend()), 0x9000), unhex("9000")});
    };
  }
  // Gives the same group to the host, as domain parameters, and to the card, as grp. If the two
  // differed, the shared secrets would not match.
  long setup(const Group& g, SCHashAlgo hash) {
    SCDssParams dom;
    dom.P.setNumber(g.p.data(), static_cast<unsigned int>(g.p.size()));
    dom.Q.setNumber(g.q.data(), static_cast<unsigned int>(g.q.size()));
    dom.G.setNumber(g.g.data(), static_cast<unsigned int>(g.g.size()));
    dh.grp = g;
    return dh.SetupDhIso7816SM(dom, 0x02, hash, nullptr, SCSmCtx::level_default, SCSmCtx::mode_default,
                               SCSmCtx::impl_default, SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT,
                               SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, nullptr, 0);
  }
  void roundTrip(const char* what) {
    const Bytes data = random(13);
    unsigned char resp[64];
    unsigned short len = sizeof resp;
    ASSERT_EQ(SC_OK, dh.SendCommand(0x00, 0xD6, 0, 0, data.data(), 13, resp, &len)) << what;
    EXPECT_EQ(hex(Bytes(data.rbegin(), data.rend())), hex(resp, len)) << what;
  }
  DhCard dh;
  smcard::IsoCard side;
};

TEST_F(CardAuthDh, AgreesWithTheCardOnOpensslGroups) {
  struct Case {
    const char* what;
    std::string options;
    // Together these decide the hash: a default request to a card that names none ends in SHA-1,
    // and a request of SC_HASH_ALGO_NONE takes the card's choice.
    SCHashAlgo requested, reports;
    const char* md;
  } cases[] = {
      {"RFC 5114 1024/160, SHA-1", "-pkeyopt dh_rfc5114:1", SC_HASH_ALGO_DEFAULT, SC_HASH_ALGO_NONE, "SHA1"},
      {"generated 1024/160, card names SHA-256", "-pkeyopt dh_paramgen_prime_len:1024 -pkeyopt "
                                                 "dh_paramgen_subprime_len:160",
       SC_HASH_ALGO_SHA256, SC_HASH_ALGO_SHA256, "SHA256"},
      {"RFC 5114 2048/224, hash 0 takes the card's", "-pkeyopt dh_rfc5114:2", SC_HASH_ALGO_NONE, SC_HASH_ALGO_SHA256,
       "SHA256"},
  };
  for (const Case& c : cases) {
    const Group g = opensslGroup(c.options);
    ASSERT_FALSE(g.q.empty()) << c.what << ": openssl genpkey";
    dh.reports = c.reports;
    dh.SetLogFlags(SCCard::LOG_SM_SETUP);
    startLog();
    ASSERT_EQ(0, setup(g, c.requested)) << c.what;
    bool finished = false;
    for (const std::string& line : logLines())
      finished = finished || line.find("SM Setup finished: Secure Messaging context setup successfully") !=
                                 std::string::npos;
    EXPECT_TRUE(finished) << c.what;
    logDelFileLog();
    dh.SetLogFlags(0);
    // Possible only after the set-up, which is when the card computes its secret.
    side = dh.session(c.md);
    roundTrip(c.what);
    // A second command shows that both sides advance the counter alike.
    roundTrip(c.what);
    SCSmCtx* ctx = dh.GetSMContext();
    ASSERT_TRUE(ctx->IsDhContextValid());
    EXPECT_EQ(0x02, ctx->GetDhContext()->reference);

    // The kept domain sets the session up again with a fresh key pair.
    const Bytes firstHostY = dh.hostY;
    ASSERT_EQ(0, dh.ReSetupSM(SCSmCtx::level_keep, SCSmCtx::mode_default, SCSmCtx::impl_default, nullptr, 0))
        << c.what;
    // A different host value shows that the re-setup did not reuse the old key pair.
    EXPECT_NE(hex(firstHostY), hex(dh.hostY));
    // The shared secret has changed, so the card's session must be derived again.
    side = dh.session(c.md);
    roundTrip(c.what);
  }
}

TEST_F(CardAuthDh, HostileCardValuesAndHashMismatch) {
  const Group g = opensslGroup("-pkeyopt dh_rfc5114:1");
  ASSERT_FALSE(g.q.empty());
  // An element outside the subgroup of order q.
  auto outside = [](const Group& grp) {
    BN_CTX* ctx = BN_CTX_new();
    BnPtr p = bn(grp.p), q = bn(grp.q), h(BN_new(), BN_clear_free), r(BN_new(), BN_clear_free);
    // For a prime p, h^q mod p is 1 exactly when h lies in the subgroup of order q. Small numbers
    // from 2 upwards are tried until one gives something else.
    for (BN_ULONG w = 2;; ++w) {
      BN_set_word(h.get(), w);
      BN_mod_exp(r.get(), h.get(), q.get(), p.get(), ctx);
      if (!BN_is_one(r.get())) break;
    }
    BN_CTX_free(ctx);
    return bytes(h.get());
  };
  // Returns p - k, which for k = 1 is the element of order two.
  auto minus = [](const Bytes& p, unsigned long k) {
    BnPtr n = bn(p);
    BN_sub_word(n.get(), k);
    return bytes(n.get());
  };
  struct Case {
    const char* what;
    // Builds the public value the card sends. 1, p - 1 and p are refused by range, and the fourth
    // value passes the range but not the subgroup test. Zero gets a result of its own, as a key
    // without data.
    std::function<Bytes(const Group&)> value;
    long want;
  } cases[] = {
      {"Y = 1", [](const Group&) { return unhex("01"); }, SC_E_INVALID_KEY},
      {"Y = p - 1", [&](const Group& grp) { return minus(grp.p, 1); }, SC_E_INVALID_KEY},
      {"Y = p", [](const Group& grp) { return grp.p; }, SC_E_INVALID_KEY},
      {"Y outside the subgroup", outside, SC_E_INVALID_KEY},
      {"Y = 0", [](const Group&) { return unhex("00"); }, SC_E_KEY_CONTAINS_NO_DATA},
  };
  for (const Case& c : cases) {
    dh.hostile = c.value;
    EXPECT_EQ(c.want, setup(g, SC_HASH_ALGO_DEFAULT)) << c.what;
    // No context may remain after a refused value, since its keys would rest on that value.
    EXPECT_EQ(nullptr, dh.GetSMContext()) << c.what;
  }
  // The card sends genuine values again, so the next refusal comes from the hash alone.
  dh.hostile = nullptr;
  dh.reports = SC_HASH_ALGO_SHA256;
  // An explicit request is not overruled: the card names SHA-256, the caller insisted on SHA-1,
  // and the set-up stops.
  EXPECT_EQ(SC_E_UNSUPPORTED_HASH_ALGO, setup(g, SC_HASH_ALGO_SHA1));
  SCDssParams empty;
  EXPECT_EQ(SC_E_BAD_PARAMS, dh.SetupDhIso7816SM(empty, 0x02, SC_HASH_ALGO_SHA1, nullptr, SCSmCtx::level_default,
                                                 SCSmCtx::mode_default, SCSmCtx::impl_default, SC_MAC_ALGO_DEFAULT,
                                                 SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT,
                                                 SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, nullptr, 0));
}

// ---- two-card authentication ----------------------------------------------------------------------------

// A simulated card for two-card authentication: INTERNAL AUTHENTICATE
// encrypts the challenge under key 2, EXTERNAL AUTHENTICATE checks the answer
// to its last challenge under key 1 (3DES ECB).
class PairCard : public SCCard {
public:
  // Indexed by key number; the tests use 1 and 2.
  Bytes keys[3];
  unsigned short challengeLen = 8;
  Bytes lastChallenge;
  // Counts challenges and authentications. Loading a key or asking for the parameters does not
  // count.
  int commands = 0;
  // When not zero, InitializeAuthKey returns this value and stores nothing.
  long refuseKey = 0;
  long InitializeAuthKey(unsigned char no, const unsigned char* key, unsigned short len, unsigned int) override {
    if (refuseKey) return refuseKey;
    keys[no].assign(key, key + len);
    return SC_OK;
  }
  long GetAuthParams(unsigned short* keyLen, unsigned short* chLen) const override {
    *keyLen = 16;
    *chLen = challengeLen;
    return SC_OK;
  }
  // Returns the number of bytes rather than SC_OK, and keeps the challenge for the
  // ExternalAuthenticate that follows.
  long GetChallenge(unsigned char* buf, unsigned short len) override {
    ++commands;
    lastChallenge = random(len);
    std::copy(lastChallenge.begin(), lastChallenge.end(), buf);
    return len;
  }
  // Returns the length of the cryptogram on success. The key for ref must have been loaded before.
  long InternalAuthenticate(unsigned char ref, const unsigned char* data, unsigned short n, unsigned char* resp,
                            unsigned short cap) override {
    ++commands;
    const Bytes a = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, keys[ref], {}, Bytes(data, data + n));
    if (a.size() > cap) return SC_E_INSUFFICIENT_BUFFER;
    std::copy(a.begin(), a.end(), resp);
    return static_cast<long>(a.size());
  }
  // Repeats the encryption the other card should have done and compares the results, so a
  // GetChallenge on this card must come first.
  long ExternalAuthenticate(unsigned char ref, const unsigned char* data, unsigned short n) override {
    ++commands;
    const Bytes want = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, keys[ref], {}, lastChallenge);
    return Bytes(data, data + n) == want ? SC_OK : SC_CardStatus(0x6300);
  }
};

TEST(TwoCardAuth, BetweenTwoSimulatedCards) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  const Bytes k1 = unhex("0123456789abcdef0123456789abcdef"), k2 = unhex("fedcba9876543210fedcba9876543210");
  PairCard mine, other;
  // The two cards get their keys crosswise. A card answers under its key 2 and checks under its
  // key 1, so key 2 of one must equal key 1 of the other: k1 is key 1 on the other card and key 2
  // on this one, and k2 the reverse.
  ASSERT_EQ(SC_OK, mine.InitializeAuthenticationData(&other, k1.data(), 16, k2.data(), 16));
  EXPECT_EQ(hex(k1), hex(other.keys[1]));
  EXPECT_EQ(hex(k2), hex(other.keys[2]));
  EXPECT_EQ(hex(k2), hex(mine.keys[1]));
  EXPECT_EQ(hex(k1), hex(mine.keys[2]));
  EXPECT_EQ(SC_OK, mine.PerformAuthentication(&other));
  EXPECT_EQ(3, other.commands) << "challenge, check, answer";
  EXPECT_EQ(3, mine.commands);

  // Which card failed is told by bit 0x08000000, and the result stays an error.
  PairCard wrong;
  // This card answers under k1, which is its key 2, so the check under k2 gives 6300 on the other
  // card.
  wrong.keys[1] = k2;  // checks this card's answer with the wrong key
  // The right key here keeps the other direction working, which leaves one possible cause.
  wrong.keys[2] = other.keys[2];
  const long r = mine.PerformAuthentication(&wrong);
  EXPECT_EQ(SC_CardStatus(0x6300) | 0x08000000L, r);
  EXPECT_LT(r, 0);
  PairCard mineWrong;
  // Now this card does the checking with k1, while the other answered under k2, so the status
  // comes back without the extra bit.
  mineWrong.keys[1] = k1;
  mineWrong.keys[2] = mine.keys[2];
  EXPECT_EQ(SC_CardStatus(0x6300), mineWrong.PerformAuthentication(&other)) << "this card keeps its full code";

  PairCard longer;
  // The simulated cards otherwise use challenges of 8 bytes. The lengths are compared before the
  // first command goes out.
  longer.challengeLen = 16;
  mine.commands = longer.commands = 0;
  EXPECT_EQ(SC_E_CARDS_MISMATCH, mine.PerformAuthentication(&longer));
  EXPECT_EQ(0, mine.commands + longer.commands) << "nothing sent";

  PairCard refusing;
  // A refusal while the keys are loaded is marked in the same way as coming from the other card.
  refusing.refuseKey = SC_E_UNSUPPORTED_FEATURE;
  EXPECT_EQ(SC_E_UNSUPPORTED_FEATURE | 0x08000000L,
            mine.InitializeAuthenticationData(&refusing, k1.data(), 16, k2.data(), 16));
  // Here the base class is this card, and it does not support loading the keys, so the code comes
  // without the mark.
  SCCard generic;
  EXPECT_EQ(SC_E_UNSUPPORTED_FEATURE, generic.InitializeAuthenticationData(&mine, k1.data(), 16, k2.data(), 16));
}

}  // namespace
