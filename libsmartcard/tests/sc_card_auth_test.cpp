// Session establishment through the scripted reader against card sides on
// libcrypto: ICAO basic access control with the values of the ICAO 9303 worked
// example, and a GlobalPlatform SCP02 card (GP test keys 40...4F, INITIALIZE
// UPDATE, EXTERNAL AUTHENTICATE, C-MAC with ICV encryption) that is found on
// the second key set or only with EMV CPS 1.1 diversified keys.
#include <gtest/gtest.h>

#include "cardsim_scp02.h"
#include "sc_card_globalplatform.h"
#include "sc_errors.h"
#include "sc_smctx.h"
#include "scripted_reader.h"
#include "sm_cardside.h"

using smcard::Bytes;
using smcard::cat;
using smoracle::hex;
using smoracle::unhex;

namespace {

// Returns the last cipher block of a two-key 3DES CBC run over the padded data. Each block goes
// through full 3DES, unlike the retail MAC used for the C-MAC, so the two are not interchangeable.
// The card and host cryptograms are built with this one.
Bytes tdesCbcMac(const Bytes& key, const Bytes& data) {
  const Bytes c = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, key, {}, smoracle::guardPad(data, 8));
  return Bytes(c.end() - 8, c.end());
}

// The derivation data is the 2-byte constant, the 2-byte sequence counter and 12 zero bytes: 16
// bytes, two DES blocks, which encrypt to a 16-byte session key. No challenge goes in, so the same
// static key and counter give the same session key.
Bytes sessionKey(const Bytes& key, const char* constant, const Bytes& seq) {
  return smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, key, {}, cat({unhex(constant), seq, Bytes(12, 0)}));
}

// A GlobalPlatform card with one SCP02 key set (i = 55: ICV encryption).
struct GpCard {
  Bytes encKey, macKey;  // the card's own static keys
  // Sent as the first 10 bytes of the INITIALIZE UPDATE answer. The diversified case derives the
  // card's keys from these same bytes, so the host can arrive at them from the answer alone.
  Bytes kdd = unhex("00010203040506070809");
  // handle never advances the counter, so repeated setups against one card share their session
  // keys; only the host challenge can change the cryptograms.
  Bytes seq = unhex("0005");
  Bytes cardCh = unhex("c1c2c3c4c5c6");
  // INITIALIZE UPDATE fills the first three, and every later command relies on them. icv holds the
  // last received C-MAC in plain form; it is encrypted only when the next MAC is computed.
  Bytes host, sEnc, sMac, icv;
  // Set by a successful EXTERNAL AUTHENTICATE and not cleared by a new INITIALIZE UPDATE. A test
  // that simulates a lost channel has to reset it itself.
  bool authenticated = false;
  int commandsOpened = 0;

  // Plays the card for one command APDU and returns the answer with its status word. Commands must
  // come in the order INITIALIZE UPDATE, EXTERNAL AUTHENTICATE, protected commands, because each
  // stage uses the keys or the MAC left by the one before.
  Bytes handle(const Bytes& apdu) {
    const unsigned char ins = apdu[1];
    if (ins == 0x50) {
      host.assign(apdu.begin() + 5, apdu.begin() + 13);
      sEnc = sessionKey(encKey, "0182", seq);
      sMac = sessionKey(macKey, "0101", seq);
      // The card cryptogram covers host challenge, counter, card challenge. The host cryptogram
      // below uses the same key with the host challenge moved to the end, so one value cannot
      // stand in for the other.
      const Bytes cc = tdesCbcMac(sEnc, cat({host, seq, cardCh}));
      // 10 + 2 + 2 + 6 + 8 = 28 bytes before the status word, with the counter at offset 12.
      return cat({kdd, unhex("2002"), seq, cardCh, cc, unhex("9000")});
    }
    if (ins == 0x82 && apdu[0] == 0x84) {
      // This card has no R-MAC: a level asking for it is refused.
      if (apdu[2] & 0x10) return unhex("6A86");
      // The 16 data bytes are the 8-byte host cryptogram followed by the 8-byte C-MAC.
      const Bytes data(apdu.begin() + 5, apdu.begin() + 21);
      const Bytes hc = tdesCbcMac(sEnc, cat({seq, cardCh, host}));
      EXPECT_EQ(hex(hc), hex(Bytes(data.begin(), data.begin() + 8))) << "host cryptogram";
      // The MAC covers the header as received, whose Lc already counts the MAC, plus the
      // cryptogram. No start value is passed, since this MAC opens the chain. A wrong cryptogram
      // only records a test failure, while a wrong MAC is also refused with 6982.
      const Bytes mac = smoracle::retailMac(
          sMac, smoracle::guardPad(cat({Bytes(apdu.begin(), apdu.begin() + 5), Bytes(data.begin(), data.begin() + 8)}), 8));
      if (hex(mac) != hex(Bytes(data.begin() + 8, data.end()))) return unhex("6982");
      icv = mac;
      authenticated = true;
      return unhex("9000");
    }
    // A protected command: check the C-MAC chained from the encrypted ICV.
    EXPECT_TRUE(authenticated);
    // Any other command lands here and is taken as C-MAC plus C-ENC: ciphertext first, then 8 MAC
    // bytes. The data field must therefore hold at least 8 bytes.
    const size_t lc = apdu[4];
    const Bytes field(apdu.begin() + 5, apdu.begin() + 5 + lc);
    const Bytes body(field.begin(), field.end() - 8), mac(field.end() - 8, field.end());
    // ICV encryption: the previous C-MAC is encrypted with single DES under the first half of the
    // MAC session key, and the result starts the next MAC.
    const Bytes start = smoracle::crypt(true, SC_BC_ALGO_DES, SC_ENC_ALGO_ECB, Bytes(sMac.begin(), sMac.begin() + 8), {}, icv);
    const Bytes plain = smoracle::crypt(false, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, sEnc, {}, body);
    // Removes the padding: the trailing zeros, then the marker byte before them. Five data bytes
    // 70 arrive as 70 70 70 70 70 80 00 00; two zeros go, then the 80. Zeros at the end of the
    // real data survive because the marker stands behind them.
    Bytes unpadded = plain;
    while (!unpadded.empty() && unpadded.back() == 0) unpadded.pop_back();
    if (!unpadded.empty()) unpadded.pop_back();
    // The MAC covers the plain command, its Lc counting the plain data and the MAC.
    const Bytes header{apdu[0], apdu[1], apdu[2], apdu[3], static_cast<unsigned char>(unpadded.size() + 8)};
    // With 5 data bytes the received Lc is 8 + 8 = 16, but the MAC is computed over an Lc of 5 + 8
    // = 13. Using the received header unchanged would give a different MAC.
    const Bytes want = smoracle::retailMac(sMac, smoracle::guardPad(cat({header, unpadded}), 8), start);
    EXPECT_EQ(hex(want), hex(mac)) << "C-MAC";
    // The chain continues from the MAC the host sent, so the next command is checked against the
    // host's own state even after a mismatch was recorded.
    icv = mac;
    ++commandsOpened;
    // Echoes the decrypted data without a response MAC, which lets the tests compare the answer
    // with what they sent.
    return cat({unpadded, unhex("9000")});
  }
};

const Bytes kGpKey = unhex("404142434445464748494a4b4c4d4e4f");

class CardAuth : public scripted::ReaderFixture {
protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    // The ICV step needs single DES, which OpenSSL 3 keeps in its legacy provider.
    ASSERT_TRUE(smoracle::legacyLoaded());
    // A fatal failure inside connect only leaves connect itself; the macro makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(connect(SC_RF_PROTO_T1, true));
  }
};

TEST_F(CardAuth, Scp02SecondKeySetAndDiversifiedKeys) {
  struct Case {
    const char* what;
    bool diversified;
  } cases[] = {{"plain key set 2", false}, {"EMV CPS 1.1 diversified", true}};
  for (const Case& c : cases) {
    GpCard card;
    card.encKey = card.macKey = kGpKey;
    if (c.diversified) {
      unsigned char k[16];
      // The first argument picks the method, here 1 for EMV CPS 1.1. The third picks the key, 1
      // for encryption and 2 for MAC, so the card ends up with two different keys from one master
      // key.
      ASSERT_TRUE(SCSmCtx::ComputeGPDiversificationKey(1, card.kdd.data(), 1, kGpKey.data(), k));
      card.encKey.assign(k, k + 16);
      ASSERT_TRUE(SCSmCtx::ComputeGPDiversificationKey(1, card.kdd.data(), 2, kGpKey.data(), k));
      card.macKey.assign(k, k + 16);
    }
    // The handler refers to this round's card, so each round must install its own before any
    // command is sent.
    scripted::script().fallback = [&card](const Bytes& apdu) { return card.handle(apdu); };
    // Key set 1 is wrong, key set 2 the test keys.
    const Bytes keys = cat({Bytes(16, 0x11), kGpKey});
    const Bytes host = unhex("0102030405060708");
    // keys holds two 16-byte sets back to back, and the last argument gives their number. In the
    // diversified case neither set matches as it stands; the session opens only with keys derived
    // from the second one.
    ASSERT_EQ(0, m_card->SetupGPSM(0x20, 0, host.data(), 8, keys.data(), nullptr, nullptr, SCSmCtx::level_default,
                                   SCSmCtx::mode_gp_scp02, static_cast<SCSmCtx::SMModeImpl>(0x55), 2))
        << c.what;
    EXPECT_TRUE(card.authenticated);
    EXPECT_EQ(0x03, m_card->GetSMContext()->GetSecurityLevel()) << "0x13 refused with 6A86, then 0x03";
    // Protected commands through the card object; the card checks every C-MAC.
    for (int i = 0; i < 3; ++i) {
      const Bytes data(5 + 4 * i, static_cast<unsigned char>(0x70 + i));
      unsigned char resp[64];
      // Holds the buffer size on the way in and the received length on the way out, so it is set
      // again before each call.
      unsigned short len = sizeof resp;
      ASSERT_EQ(SC_OK, m_card->SendCommand(0x80, 0xE2, 0x00, 0x00, data.data(), static_cast<unsigned short>(data.size()),
                                           resp, &len))
          << c.what;
      EXPECT_EQ(hex(data), hex(resp, len));
    }
    EXPECT_EQ(3, card.commandsOpened);
    m_card->DestroySMContext();
  }
}

TEST_F(CardAuth, Scp02RefusalsAndNoMatchingKeys) {
  GpCard card;
  card.encKey = card.macKey = kGpKey;
  scripted::script().fallback = [&card](const Bytes& apdu) { return card.handle(apdu); };
  const Bytes wrong(16, 0x22);
  // The mismatch shows in the card cryptogram, so the host gives up before EXTERNAL AUTHENTICATE
  // and the card never becomes authenticated.
  EXPECT_EQ(SC_E_CRYPT_ERROR, m_card->SetupGPSM(0x20, 0, nullptr, 0, wrong.data(), nullptr, nullptr,
                                                SCSmCtx::level_default, SCSmCtx::mode_gp_scp02,
                                                static_cast<SCSmCtx::SMModeImpl>(0x55), 1));
  EXPECT_FALSE(card.authenticated);
  EXPECT_EQ(nullptr, m_card->GetSMContext());
  // The key is the right one in this call and the next, so the errors come from the requested
  // mode. A plain card object has no recognition data to resolve the default mode from.
  EXPECT_EQ(SC_E_CARD_UNSUPPORTED, m_card->SetupGPSM(0x20, 0, nullptr, 0, kGpKey.data(), nullptr, nullptr,
                                                     SCSmCtx::level_default, SCSmCtx::mode_default,
                                                     SCSmCtx::impl_default, 1));
  EXPECT_EQ(SC_E_UNIMPLEMENTED_FEATURE, m_card->SetupGPSM(0x20, 0, nullptr, 0, kGpKey.data(), nullptr, nullptr,
                                                          SCSmCtx::level_default, SCSmCtx::mode_gp_scp03,
                                                          static_cast<SCSmCtx::SMModeImpl>(0), 1));
  // A short INITIALIZE UPDATE answer.
  scripted::script().fallback = [](const Bytes&) { return unhex("0102039000"); };
  // Only 3 data bytes precede the status word where 28 are needed, and this is reported as a
  // format error rather than a key mismatch.
  EXPECT_EQ(SC_E_INVALID_DATA_FORMAT, m_card->SetupGPSM(0x20, 0, nullptr, 0, kGpKey.data(), nullptr, nullptr,
                                                        SCSmCtx::level_default, SCSmCtx::mode_gp_scp02,
                                                        static_cast<SCSmCtx::SMModeImpl>(0x55), 1));
}

TEST_F(CardAuth, Scp02ReSetupRepeatsTheFirstSetupAndLostChannelsAreRebuilt) {
  GpCard card;
  card.encKey = card.macKey = kGpKey;
  int initializeUpdates = 0;
  // Number of protected commands still to be answered with 6988.
  int dropNext = 0;
  Bytes lastInitialize;
  scripted::script().fallback = [&](const Bytes& apdu) {
    if (apdu[1] == 0x50) {
      ++initializeUpdates;
      lastInitialize = apdu;
    }
    // Class 84 without instruction 82 selects protected commands only, so the handshake that
    // rebuilds the channel is not dropped.
    if (apdu[0] == 0x84 && apdu[1] != 0x82 && dropNext > 0) {
      --dropNext;
      // Makes handle record a failure if the host sends another protected command without
      // authenticating again.
      card.authenticated = false;
      return unhex("6988");
    }
    return card.handle(apdu);
  };
  ASSERT_EQ(0, m_card->SetupSM(0x21, 0x03, nullptr, 0, kGpKey.data(), 16, nullptr, 0, nullptr, 0,
                               SCSmCtx::level_default, SCSmCtx::mode_gp_scp02, static_cast<SCSmCtx::SMModeImpl>(0x55),
                               SC_BC_ALGO_DEFAULT, SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT,
                               SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT));
  SCSmCtx* ctx = m_card->GetSMContext();
  ASSERT_NE(nullptr, ctx);
  unsigned int n = 0;
  const unsigned char* kept = ctx->GetLastCardChallenge(&n);
  ASSERT_EQ(28u, n) << "the INITIALIZE UPDATE answer is kept";
  // Offset 12 skips the 10 diversification bytes and the 2 key information bytes.
  EXPECT_EQ(hex(card.seq), hex(kept + 12, 2));
  EXPECT_EQ(0x21, ctx->GetStaticKeyVersion());
  EXPECT_EQ(0x03, ctx->GetStaticKeyIndex());
  const Bytes first = lastInitialize;
  EXPECT_EQ(2, initializeUpdates) << "0x13 refused with 6A86, then 0x03";
  ctx->SetAutoSmEnabled(true);

  // No key or host data is passed, so the setup has to work from what the context kept. The level
  // is already settled at 0x03, so the 0x13 attempt is not repeated and the count rises from 2 to
  // 3.
  ASSERT_EQ(0, m_card->ReSetupSM(SCSmCtx::level_keep, SCSmCtx::mode_default, SCSmCtx::impl_default, nullptr, 0));
  EXPECT_EQ(3, initializeUpdates) << "once, at the kept level";
  // Only class, instruction, P1 and P2 are compared, because the host challenge that follows may
  // differ between setups.
  EXPECT_EQ(hex(Bytes(first.begin(), first.begin() + 4)), hex(Bytes(lastInitialize.begin(), lastInitialize.begin() + 4)))
      << "same key reference";
  EXPECT_EQ(0x03, m_card->GetSMContext()->GetSecurityLevel());
  EXPECT_TRUE(m_card->GetSMContext()->IsAutoSmEnabled()) << "user flags kept";

  // An answer without a 99 object is normal here; 6988 means the channel is lost.
  const Bytes data{1, 2, 3};
  unsigned char resp[16];
  unsigned short len = sizeof resp;
  ASSERT_EQ(SC_OK, m_card->SendCommand(0x80, 0xE2, 0, 0, data.data(), 3, resp, &len));
  EXPECT_EQ(3, initializeUpdates);
  // The first attempt gets 6988, the host runs one new handshake, which brings the count to 4, and
  // then repeats the command. The caller sees just the final 9000 and the echoed data.
  dropNext = 1;
  len = sizeof resp;
  ASSERT_EQ(SC_OK, m_card->SendCommand(0x80, 0xE2, 0, 0, data.data(), 3, resp, &len));
  EXPECT_EQ(4, initializeUpdates);
  EXPECT_EQ(0x9000, m_card->GetLastSW());
  EXPECT_EQ(hex(data), hex(resp, len));
}

// Mode 0 on a card manager: protocol and option come from its Card
// Recognition Data (SCP02, i = 15, version 2.1.1).
TEST_F(CardAuth, CardManagerChoosesItsProtocol) {
  // The OID in the 64 object ends in 02 15, naming protocol 02 and option 15; the mode checks
  // below expect exactly these. The OID in the 60 object ends in the version, 02 01 01.
  const Bytes crd = smcard::tlv(0x73, unhex("06 07 2A 86 48 86 FC 6B 01 60 0C 06 0A 2A 86 48 86 FC 6B 02 02 01 01 64 0B"
                                             " 06 09 2A 86 48 86 FC 6B 04 02 15"));
  struct Case {
    const char* what;
    bool withCrd;
    long want;
  } cases[] = {{"recognition data names SCP02", true, 0}, {"no recognition data", false, SC_E_CARD_UNSUPPORTED}};
  for (const Case& c : cases) {
    SCCard_GlobalPlatform gp;
    ASSERT_EQ(SC_OK, gp.AttachToReader(m_reader, false));
    m_card = nullptr;
    GpCard card;
    card.encKey = card.macKey = kGpKey;
    scripted::script().fallback = [&](const Bytes& apdu) {
      // Answers SELECT with a 6F template. Without recognition data its A5 object holds just a
      // 9F65 entry.
      if (apdu[1] == 0xA4) {
        const Bytes a5 = smcard::tlv(0xA5, c.withCrd ? crd : unhex("9F 65 01 FF"));
        return cat({smcard::tlv(0x6F, cat({unhex("84 07 A0 00 00 01 51 00 00"), a5})), unhex("9000")});
      }
      // Refusing GET DATA leaves the SELECT answer as the only source of recognition data.
      if (apdu[1] == 0xCA) return unhex("6A88");
      return card.handle(apdu);
    };
    const long r = gp.SetupSM(0x20, 0, nullptr, 0, kGpKey.data(), 16, nullptr, 0, nullptr, 0, SCSmCtx::level_default,
                              SCSmCtx::mode_default, SCSmCtx::impl_default, SC_BC_ALGO_DEFAULT, SC_MAC_ALGO_DEFAULT,
                              SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT,
                              SC_PAD_ALGO_DEFAULT);
    ASSERT_EQ(c.want, r) << c.what;
    if (r == 0) {
      ASSERT_NE(nullptr, gp.GetSMContext());
      EXPECT_EQ(SCSmCtx::mode_gp_scp02, gp.GetSMContext()->GetMode());
      EXPECT_EQ(0x15, gp.GetSMContext()->GetModeImpl());
      const Bytes data{9, 8, 7};
      unsigned char resp[16];
      unsigned short len = sizeof resp;
      EXPECT_EQ(SC_OK, gp.SendCommand(0x80, 0xE2, 0, 0, data.data(), 3, resp, &len));
      // One command is enough to exercise the ICV encryption, as its MAC already chains from the
      // one in EXTERNAL AUTHENTICATE.
      EXPECT_EQ(1, card.commandsOpened);
    } else {
      EXPECT_FALSE(card.authenticated);
    }
    gp.DetachFromReader();
  }
}

// SCP01 on card managers of different GlobalPlatform versions: which
// diversification is tried follows the version of the recognition data.
TEST_F(CardAuth, Scp01DiversificationFollowsTheCardVersion) {
  const Bytes kdd = unhex("00010203040506070809");
  struct Case {
    const char* what;
    const char* version;  // the 60 object's OID, empty for none
    // Also passed as the method number to ComputeGPDiversificationKey.
    int cardKeys;         // 1 EMV CPS 1.1, 2 VISA2
    long want;
  } cases[] = {
      {"2.0.1 tries VISA2", "06 0A 2A 86 48 86 FC 6B 02 02 00 01", 2, 0},
      {"2.0.1 does not try EMV", "06 0A 2A 86 48 86 FC 6B 02 02 00 01", 1, SC_E_CRYPT_ERROR},
      {"2.1.1 tries EMV", "06 0A 2A 86 48 86 FC 6B 02 02 01 01", 1, 0},
      {"2.1.1 does not try VISA2", "06 0A 2A 86 48 86 FC 6B 02 02 01 01", 2, SC_E_CRYPT_ERROR},
      {"2.0 tries none", "06 08 2A 86 48 86 FC 6B 02 02", 2, SC_E_CRYPT_ERROR},
  };
  for (const Case& c : cases) {
    // The encryption key is all this card needs: the outcome hangs on the card cryptogram, and
    // EXTERNAL AUTHENTICATE is accepted unchecked.
    Bytes encKey(16);
    ASSERT_TRUE(SCSmCtx::ComputeGPDiversificationKey(c.cardKeys, kdd.data(), 1, kGpKey.data(), encKey.data()));
    const Bytes body = cat({unhex("06 07 2A 86 48 86 FC 6B 01"),
                            *c.version ? smcard::tlv(0x60, unhex(c.version)) : Bytes(),
                            smcard::tlv(0x64, unhex("06 09 2A 86 48 86 FC 6B 04 01 05"))});
    SCCard_GlobalPlatform gp;
    ASSERT_EQ(SC_OK, gp.AttachToReader(m_reader, false));
    m_card = nullptr;
    int attempts = 0;
    scripted::script().fallback = [&](const Bytes& apdu) {
      if (apdu[1] == 0xA4) {
        const Bytes a5 = smcard::tlv(0xA5, smcard::tlv(0x73, body));
        return cat({smcard::tlv(0x6F, cat({unhex("84 07 A0 00 00 01 51 00 00"), a5})), unhex("9000")});
      }
      if (apdu[1] == 0xCA) return unhex("6A88");
      if (apdu[1] == 0x50) {
        ++attempts;
        const Bytes host(apdu.begin() + 5, apdu.begin() + 13), card = unhex("c1c2c3c4c5c6c7c8");
        // SCP01 mixes both challenges into the session key: card bytes 4 to 7, host 0 to 3, card 0
        // to 3, host 4 to 7. With this card challenge the block starts with c5 c6 c7 c8 and has c1
        // c2 c3 c4 in its third quarter.
        const Bytes d = cat({Bytes(card.begin() + 4, card.end()), Bytes(host.begin(), host.begin() + 4),
                             Bytes(card.begin(), card.begin() + 4), Bytes(host.begin() + 4, host.end())});
        const Bytes sEnc = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, encKey, {}, d);
        return cat({kdd, unhex("2001"), card, tdesCbcMac(sEnc, cat({host, card})), unhex("9000")});
      }
      return unhex("9000");  // EXTERNAL AUTHENTICATE
    };
    // The host gets the undiversified master key, so success means it chose the card's
    // diversification method itself. The fixed level 0x01 leaves no other level to try.
    EXPECT_EQ(c.want, gp.SetupGPSM(0x20, 0x01, nullptr, 0, kGpKey.data(), nullptr, nullptr,
                                   static_cast<SCSmCtx::SecLevel>(0x01), SCSmCtx::mode_default, SCSmCtx::impl_default,
                                   1))
        << c.what;
    EXPECT_EQ(1, attempts) << c.what << ": one INITIALIZE UPDATE for every trial";
    if (c.want == 0) {
      ASSERT_NE(nullptr, gp.GetSMContext()) << c.what;
      EXPECT_EQ(SCSmCtx::mode_gp_scp01, gp.GetSMContext()->GetMode()) << c.what;
      EXPECT_EQ(0x05, gp.GetSMContext()->GetModeImpl()) << c.what;
    }
    gp.DetachFromReader();
  }
}

// The SCP02 card of cardsim (the card behind the virtual reader) with C-MAC,
// C-ENC and R-MAC, through the scripted reader.
TEST_F(CardAuth, CardsimScp02CardWithResponseMac) {
  cardsim::Scp02Card card;
  bool tamper = false;
  scripted::script().fallback = [&](const Bytes& apdu) {
    Bytes a = card.Process(apdu);
    // Answers that are a bare status word stay unchanged; otherwise one bit of the first data byte
    // flips.
    if (tamper && a.size() > 2) a[0] ^= 0x01;
    return a;
  };
  ASSERT_EQ(0, m_card->SetupGPSM(0x20, 0, nullptr, 0, kGpKey.data(), nullptr, nullptr,
                                 static_cast<SCSmCtx::SecLevel>(0x13), SCSmCtx::mode_gp_scp02,
                                 static_cast<SCSmCtx::SMModeImpl>(0x35), 1));
  EXPECT_EQ(0x13, m_card->GetSMContext()->GetSecurityLevel());
  // The sizes sit around the 8-byte block: 7 bytes leave room for just the padding marker, 8 bytes
  // need a whole extra block, and 100 bytes span many blocks.
  for (size_t n : {1u, 7u, 8u, 100u}) {
    Bytes data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(i * 3 + n);
    unsigned char resp[256];
    unsigned short len = sizeof resp;
    ASSERT_EQ(SC_OK, m_card->SendCommand(0x80, 0xE2, 0, 0, data.data(), static_cast<unsigned short>(n), resp, &len));
    // This card returns the data reversed, so for more than one byte a mere copy of the command
    // data would not pass.
    EXPECT_EQ(hex(Bytes(data.rbegin(), data.rend())), hex(resp, len)) << n;
    EXPECT_EQ(0x9000, m_card->GetLastSW());
  }
  unsigned char resp[64];
  unsigned short len = sizeof resp;
  ASSERT_EQ(SC_OK, m_card->SendCommand(0x80, 0xCA, 0x9F, 0x7F, nullptr, 0, resp, &len));
  EXPECT_EQ(16, len);
  len = sizeof resp;
  // SC_OK says that the exchange itself worked. The card's refusal appears only in the last status
  // word, with no data.
  ASSERT_EQ(SC_OK, m_card->SendCommand(0x80, 0xCA, 0x00, 0x42, nullptr, 0, resp, &len));
  EXPECT_EQ(0x6A88, m_card->GetLastSW());
  EXPECT_EQ(0, len);
  // An answer changed on the way fails its R-MAC and suspends SM.
  tamper = true;
  const Bytes data{1, 2, 3};
  len = sizeof resp;
  EXPECT_EQ(SC_E_SECURE_MESSAGING_CORRUPTED, m_card->SendCommand(0x80, 0xE2, 0, 0, data.data(), 3, resp, &len));
  EXPECT_FALSE(m_card->IsSmActive());
}

TEST_F(CardAuth, IcaoBasicAccessControlWorkedExample) {
  const Bytes kSeed = unhex("239AB9CB282DAF66231DC5A4DF6BFBAE");
  // 8 bytes of RND.IFD, then 16 bytes of K.IFD. Fixing them makes the authentication command
  // predictable, so the script can match it byte for byte.
  const Bytes random = unhex("781723860C06C226" "0B795240CB7049B01C19B33E32804F0B");
  // 32 bytes of ciphertext followed by an 8-byte MAC, the same layout as the 0x28 = 40 data bytes
  // of the command.
  const Bytes icc = unhex("46b9342a41396cd7386bf5803104d7cedc122b9132139baf2eedc94ee178534f2f2d235d074d7449");
  expect({{"00 84 00 00 08", "46 08 F9 19 88 70 22 12 90 00"},
          {"00 82 00 00 28 72 C2 9C 23 71 CC 9B DB 65 B7 79 B8 E8 D3 7B 29 EC C1 54 AA 56 A8 79 9F AE 2F 49 8F 76 ED 92 "
           "F2 5F 14 48 EE A8 AD 90 A7 28",
           scripted::toHex(icc) + " 90 00"}});
  // Through SetupSM: mode 2 takes K_seed as the key and RND.IFD || K.IFD as host data.
  ASSERT_EQ(0, m_card->SetupSM(0x00, 0, random.data(), 24, kSeed.data(), 16, nullptr, 0, nullptr, 0,
                               SCSmCtx::level_default, SCSmCtx::mode_icao, SCSmCtx::impl_default, SC_BC_ALGO_DEFAULT,
                               SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT,
                               SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT));
  allUsed();
  SCSmCtx* ctx = m_card->GetSMContext();
  ASSERT_NE(nullptr, ctx);
  EXPECT_TRUE(ctx->IsActive());
  unsigned int kept = 0;
  const unsigned char* challenge = ctx->GetLastCardChallenge(&kept);
  EXPECT_EQ("4608f91988702212", hex(challenge, kept)) << "RND.ICC kept";
  const unsigned char* seed = ctx->GetStaticAuthKey(&kept);
  EXPECT_EQ(hex(kSeed), hex(seed, kept));
  unsigned int n = 0;
  // The counter starts as the last 4 bytes of RND.ICC, 88702212, followed by the last 4 bytes of
  // RND.IFD, 0c06c226.
  EXPECT_EQ("887022120c06c226", hex(ctx->GetMacCounter(&n), 8));
  // A changed card answer fails before any session exists.
  m_card->DestroySMContext();
  Bytes bad = icc;
  // Changes the first ciphertext block, so the MAC at the end of the answer no longer fits.
  bad[3] ^= 1;
  expect({{"00 84 00 00 08", "46 08 F9 19 88 70 22 12 90 00"},
          {"00 82 00 00 28 72 C2 9C 23 71 CC 9B DB 65 B7 79 B8 E8 D3 7B 29 EC C1 54 AA 56 A8 79 9F AE 2F 49 8F 76 ED 92 "
           "F2 5F 14 48 EE A8 AD 90 A7 28",
           scripted::toHex(bad) + " 90 00"}});
  EXPECT_EQ(SC_E_CRYPT_ERROR, m_card->SetupIcaoSM(random.data(), kSeed.data(), 0x00, SCSmCtx::level_default));
  // Here a context object remains after the failure but is not initiated, whereas the failed SCP02
  // setup with a wrong key leaves a null context.
  EXPECT_FALSE(m_card->GetSMContext()->IsInitiated());
}

}  // namespace
