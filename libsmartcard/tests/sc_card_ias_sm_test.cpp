// IAS-ECC mutual authentication against a card side on libcrypto: the card
// checks the host's cryptogram and MAC, answers with its own, and both derive
// the session keys and counter; the first protected command must open with
// them. Both suites: two-key triple DES with the retail MAC and AES-128 with
// CMAC.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardsim_ias.h"
#include "cardsim_scp02.h"
#include "sc_card_ias.h"
#include "scripted_ias.h"
#include "scripted_reader.h"
#include "sm_cardside.h"

namespace {

using cardsim::IasCard;
using scripted::script;
using smoracle::Bytes;
using smoracle::hex;
using smoracle::unhex;

struct Suite {
  const char* what;
  bool aes;
  SCMacAlgo mac;
  const char* mseData;  // what the card must be told
};

// The card's half: RND.ICC, the check of E.IFD || M.IFD and its answer.
struct IasAuthCard {
  Bytes key;
  bool aes = false;
  Bytes rndIcc, snIcc, kIcc;
  Bytes host;  // S as the card decrypted it
  size_t b() const { return aes ? 16 : 8; }
  Bytes mac(const Bytes& data) const
  {
    // CMAC pads by itself; the retail MAC over the guard-padded data.
    return aes ? smcard::libcryptoCmac(key, data) : smoracle::retailMac(key, smoracle::guardPad(data, b()));
  }
  SCBcAlgo bc() const { return aes ? SC_BC_ALGO_AES : SC_BC_ALGO_3DES112; }
  Bytes answer(const Bytes& data)
  {
    const size_t n = 2 * b() + 48;
    EXPECT_EQ(data.size(), n + b());
    if (data.size() != n + b())
      return {0x67, 0x00};
    const Bytes e(data.begin(), data.begin() + static_cast<long>(n));
    const Bytes m(data.begin() + static_cast<long>(n), data.end());
    EXPECT_EQ(hex(mac(e)), hex(m)) << "host MAC";
    host = smoracle::crypt(false, bc(), SC_ENC_ALGO_CBC, key, {}, e);
    EXPECT_EQ(hex(Bytes(host.begin() + static_cast<long>(b() + 8), host.begin() + static_cast<long>(2 * b() + 8))),
              hex(rndIcc))
        << "the card's challenge";
    EXPECT_EQ(hex(Bytes(host.begin() + static_cast<long>(2 * b() + 8), host.begin() + static_cast<long>(2 * b() + 16))),
              hex(snIcc))
        << "the card's serial number";
    const Bytes plain = smcard::cat({rndIcc, snIcc, Bytes(host.begin(), host.begin() + static_cast<long>(b() + 8)), kIcc});
    const Bytes ec = smoracle::crypt(true, bc(), SC_ENC_ALGO_CBC, key, {}, plain);
    return smcard::cat({ec, mac(ec), Bytes{0x90, 0x00}});
  }
  // Session keys and counter as the card derives them (KDF with SHA-1).
  smcard::IsoCard session() const
  {
    Bytes seed(32);
    for (size_t i = 0; i < 32; ++i)
      seed[i] = host[2 * b() + 16 + i] ^ kIcc[i];
    const Bytes e = smoracle::digest("SHA1", smcard::cat({seed, unhex("00000001")}));
    const Bytes m = smoracle::digest("SHA1", smcard::cat({seed, unhex("00000002")}));
    const size_t half = b() / 2;
    Bytes ssc = smcard::cat({Bytes(rndIcc.end() - static_cast<long>(half), rndIcc.end()),
                             Bytes(host.begin() + static_cast<long>(b() - half), host.begin() + static_cast<long>(b()))});
    smcard::IsoCard c{Bytes(e.begin(), e.begin() + 16), Bytes(m.begin(), m.begin() + 16), ssc};
    c.aes = aes;
    return c;
  }
};

class IasSm : public scripted::IasSimFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    ASSERT_TRUE(smoracle::legacyLoaded());
    InsertIas(false);
  }
  // Mutual authentication of the driver with `side` in `suite`; a protected
  // command afterwards goes to `onProtected` (its header and field, with the
  // card's session), everything else to the simulator.
  using Protected = std::function<Bytes(const Bytes& cmd, smcard::IsoCard& session)>;
  void Authenticate(const Suite& suite, IasAuthCard& side, Protected onProtected, bool* mseSeen = nullptr)
  {
    side.aes = suite.aes;
    side.key = unhex(suite.aes ? "000102030405060708090a0b0c0d0e0f" : "404142434445464748494a4b4c4d4e4f");
    side.rndIcc = Bytes(side.b(), 0x5A);
    side.kIcc = Bytes(32, 0x3C);
    const Bytes& c = IasCard::Cplc();
    side.snIcc = Bytes{c[10], c[11], c[16], c[17], c[12], c[13], c[14], c[15]};
    script().fallback = [this, &suite, &side, onProtected, mseSeen](const Bytes& cmd) -> Bytes {
      if (cmd[0] == 0x00 && cmd[1] == 0x22 && cmd[2] == 0xC1) {
        if (mseSeen)
          *mseSeen = true;
        EXPECT_EQ(hex(Bytes(cmd.begin() + 5, cmd.end())), hex(scripted::hex(suite.mseData)));
        return {0x90, 0x00};
      }
      if (cmd[0] == 0x00 && cmd[1] == 0x84)
        return smcard::cat({side.rndIcc, Bytes{0x90, 0x00}});
      if (cmd[0] == 0x00 && cmd[1] == 0x82) {
        Bytes data(cmd.begin() + 5, cmd.begin() + 5 + cmd[4]);
        Bytes a = side.answer(data);
        session.reset(new smcard::IsoCard(side.session()));
        return a;
      }
      if ((cmd[0] & 0x0C) == 0x0C && session)
        return onProtected(cmd, *session);
      return sim->Process(cmd);
    };
    const unsigned char* key = side.key.data();
    ASSERT_EQ(card->SetupIso7816SM(0x01, SC_BC_ALGO_DEFAULT, nullptr, 0, key, 16, static_cast<SCSmCtx::SecLevel>(3),
                                   SCSmCtx::mode_default, SCSmCtx::impl_default, suite.mac, SC_BC_ALGO_DEFAULT,
                                   SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT),
              SC_OK);
    ASSERT_TRUE(card->IsSmActive());
  }
  // The card's answer 90 00 to a protected command, protected itself.
  static Bytes acknowledged(smcard::IsoCard& session)
  {
    Bytes a = session.answer({}, 0x9000);
    a.push_back(0x90);
    a.push_back(0x00);
    return a;
  }
  std::unique_ptr<smcard::IsoCard> session;
};

const Suite kSuites[] = {
    {"3DES, retail MAC", false, SC_MAC_ALGO_DEFAULT, "80 01 0C 83 01 01"},
    {"AES-128, CMAC", true, SC_MAC_ALGO_CMAC, "80 04 FF 40 10 49 83 01 01"},
};

TEST_F(IasSm, MutualAuthenticationForBothSuites)
{
  for (const Suite& suite : kSuites) {
    SCOPED_TRACE(suite.what);
    IasAuthCard side;
    bool mseSeen = false;
    Bytes opened;
    ASSERT_NO_FATAL_FAILURE(Authenticate(
        suite, side,
        [&](const Bytes& cmd, smcard::IsoCard& s) {
          const Bytes header(cmd.begin(), cmd.begin() + 4);
          Bytes field(cmd.begin() + 5, cmd.begin() + 5 + cmd[4]);
          opened = s.open(header, field);
          return acknowledged(s);
        },
        &mseSeen));
    EXPECT_TRUE(mseSeen);
    // The first protected command opens with the keys the card derived.
    card->SelectIASApplet(nullptr);
    ASSERT_EQ(card->VerifyPin(0x01, "1234", -1), SC_OK);
    EXPECT_EQ(std::string(opened.begin(), opened.end()), "1234");
    card->DestroySMContext();
    session.reset();
  }
}

// The personalisation agent's channel opened while the applet's secure
// messaging is up (an activated card): the card manager's recognition data
// is asked for plain, as the security domain takes it, never under the
// applet's session, and the channel opens with the protocol it names.
TEST_F(IasSm, AgentChannelOpensOverTheAppletsSecureMessaging)
{
  IasAuthCard side;
  std::vector<Bytes> underAppletSession;
  ASSERT_NO_FATAL_FAILURE(Authenticate(kSuites[0], side, [&](const Bytes& cmd, smcard::IsoCard& s) {
    underAppletSession.push_back(cmd);
    return acknowledged(s);
  }));
  const std::vector<unsigned char>& key = cardsim::Scp02Card::StaticKey();
  EXPECT_EQ(card->SetupGPSM(0, 0, nullptr, 0, key.data(), nullptr, nullptr, SCSmCtx::level_none,
                            SCSmCtx::mode_default, SCSmCtx::impl_default, 0),
            SC_OK);
  for (const Bytes& cmd : underAppletSession)
    EXPECT_NE(cmd[1], 0xCA) << "GET DATA under the applet's secure messaging";
  ASSERT_NE(card->GetSMContext(), nullptr);
  EXPECT_EQ(card->GetSMContext()->GetMode(), SCSmCtx::mode_gp_scp02);
  card->DestroySMContext();
  session.reset();
}

// PUT DATA in a chain under secure messaging, as key parts and PIN objects
// travel: every protected part, with its padding, cryptogram header, Le and
// MAC, is a short command (at most 255 bytes of data), only the last part
// leaves the chain, and the parts open to the whole body in order.
TEST_F(IasSm, ChainedPutDataFitsShortCommands)
{
  for (const Suite& suite : kSuites) {
    for (const size_t size : {200u, 223u, 224u, 240u, 274u, 600u}) {
      SCOPED_TRACE(std::string(suite.what) + ", " + std::to_string(size) + " bytes");
      IasAuthCard side;
      Bytes received;
      std::vector<unsigned char> classes;
      ASSERT_NO_FATAL_FAILURE(Authenticate(suite, side, [&](const Bytes& cmd, smcard::IsoCard& s) -> Bytes {
        // CLA INS P1 P2 Lc data Le: a short command and nothing else.
        EXPECT_GE(cmd.size(), 6u);
        if (cmd.size() < 6)
          return {0x67, 0x00};
        EXPECT_NE(cmd[4], 0x00);
        EXPECT_EQ(cmd.size(), 6u + cmd[4]);
        if (cmd.size() != 6u + cmd[4])
          return {0x67, 0x00};
        const Bytes header(cmd.begin(), cmd.begin() + 4);
        const Bytes plain = s.open(header, Bytes(cmd.begin() + 5, cmd.begin() + 5 + cmd[4]));
        if (cmd[1] == 0xDB) {
          received.insert(received.end(), plain.begin(), plain.end());
          classes.push_back(static_cast<unsigned char>(cmd[0] & 0xF3));
        }
        return acknowledged(s);
      }));
      Bytes body(size);
      for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<unsigned char>(i * 7 + 1);
      ASSERT_EQ(card->PutDataChained(0x3FFF, body.data(), static_cast<unsigned int>(body.size())), SC_OK);
      EXPECT_EQ(hex(received), hex(body));
      ASSERT_FALSE(classes.empty());
      for (size_t i = 0; i < classes.size(); ++i)
        EXPECT_EQ(classes[i], i + 1 < classes.size() ? 0x10 : 0x00) << i;
      card->DestroySMContext();
      session.reset();
    }
  }
}

TEST_F(IasSm, CallerRandomMustCoverBothHalves)
{
  script().fallback = [&](const Bytes& cmd) -> Bytes {
    if (cmd[1] == 0x22)
      return {0x90, 0x00};
    if (cmd[1] == 0x84)
      return smcard::cat({Bytes(16, 0x11), Bytes{0x90, 0x00}});
    return sim->Process(cmd);
  };
  const Bytes random(40, 7);
  const Bytes key(16, 1);
  EXPECT_EQ(card->SetupIso7816SM(0x01, SC_BC_ALGO_DEFAULT, random.data(), 40, key.data(), 16,
                                 static_cast<SCSmCtx::SecLevel>(3), SCSmCtx::mode_default, SCSmCtx::impl_default,
                                 SC_MAC_ALGO_CMAC, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT,
                                 SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT),
            SC_E_BAD_PARAMS);
  EXPECT_FALSE(card->IsSmActive());
}

// Card-only (0x8000) and host-only (0) authentication with the two-key
// triple-DES suite: the host block S is built from the caller's random bytes,
// so both sides are known exactly.
class IasOneWayAuth : public IasSm {
protected:
  static constexpr unsigned char kKeyRef = 0x05;
  const Bytes key = unhex("404142434445464748494a4b4c4d4e4f");
  const Bytes rndIcc = Bytes(8, 0x5A);
  Bytes random;   // RND.IFD (8) then K.IFD (32)
  Bytes sent;     // data of the authentication command
  Bytes header;   // its first four bytes

  void SetUp() override
  {
    IasSm::SetUp();
    for (int i = 0; i < 40; ++i)
      random.push_back(static_cast<unsigned char>(0xA0 + i));
  }
  // S = RND.IFD || SN.IFD || RND.ICC || SN.ICC || K.IFD, with SN.IFD as sent.
  void checkHostBlock(const Bytes& s) const
  {
    ASSERT_EQ(s.size(), 64u);
    const Bytes& c = IasCard::Cplc();
    const Bytes snIcc{c[10], c[11], c[16], c[17], c[12], c[13], c[14], c[15]};
    EXPECT_EQ(hex(Bytes(s.begin(), s.begin() + 8)), hex(Bytes(random.begin(), random.begin() + 8)));
    EXPECT_EQ(hex(Bytes(s.begin() + 16, s.begin() + 24)), hex(rndIcc));
    EXPECT_EQ(hex(Bytes(s.begin() + 24, s.begin() + 32)), hex(snIcc));
    EXPECT_EQ(hex(Bytes(s.begin() + 32, s.end())), hex(Bytes(random.begin() + 8, random.end())));
  }
  // Answers MSE and GET CHALLENGE; the authentication command gets `reply`.
  void answerWith(unsigned char ins, std::function<Bytes(const Bytes&)> reply)
  {
    sent.clear();
    header.clear();
    script().fallback = [this, ins, reply](const Bytes& cmd) -> Bytes {
      if (cmd[1] == 0x22)
        return {0x90, 0x00};
      if (cmd[1] == 0x84)
        return smcard::cat({rndIcc, Bytes{0x90, 0x00}});
      if (cmd[1] == ins) {
        header.assign(cmd.begin(), cmd.begin() + 4);
        sent.assign(cmd.begin() + 5, cmd.begin() + 5 + cmd[4]);
        return reply(sent);
      }
      return sim->Process(cmd);
    };
  }
  long setup(std::int32_t level)
  {
    return card->SetupIso7816SM(kKeyRef, SC_BC_ALGO_DEFAULT, random.data(), static_cast<unsigned int>(random.size()),
                                key.data(), static_cast<unsigned int>(key.size()),
                                static_cast<SCSmCtx::SecLevel>(level), SCSmCtx::mode_default, SCSmCtx::impl_default,
                                SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT,
                                SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT);
  }
};

TEST_F(IasOneWayAuth, CardAuthenticationChecksTheCardsCryptogram)
{
  // The card proves the key: a CBC cryptogram whose decrypted blocks XOR to RND.IFD.
  const auto proof = [this](const Bytes& withKey, size_t length) {
    return [this, withKey, length](const Bytes&) {
      Bytes plain(length, 0x00);
      for (size_t i = 0; i < 8 && i < length; ++i)
        plain[i] = random[i];
      plain[length - 1] ^= 0x77;  // a second block that cancels out with the third
      plain[length - 9] ^= 0x77;
      return smcard::cat({smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, withKey, {}, plain),
                          Bytes{0x90, 0x00}});
    };
  };
  struct Case {
    const char* what;
    std::function<Bytes(const Bytes&)> reply;
    long result;
  } cases[] = {
      {"right key", proof(key, 64), SC_OK},
      {"other key", proof(unhex("00112233445566778899aabbccddeeff"), 64), SC_E_CRYPT_ERROR},
      {"short answer", proof(key, 56), SC_E_INVALID_DATA_FORMAT},
      {"refused", [](const Bytes&) { return Bytes{0x69, 0x82}; }, SC_CardStatus(0x6982)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answerWith(0x88, c.reply);
    EXPECT_EQ(setup(0x8000), c.result);
    EXPECT_EQ(hex(header), hex(Bytes{0x00, 0x88, 0x00, kKeyRef}));
    checkHostBlock(sent);
    // Authentication of the card alone opens no session.
    EXPECT_EQ(card->GetSMContext(), nullptr);
    EXPECT_FALSE(card->IsSmActive());
  }
}

TEST_F(IasOneWayAuth, HostAuthenticationKeepsAnInactiveContext)
{
  struct Case {
    const char* what;
    Bytes status;
    long result;
  } cases[] = {
      {"accepted", {0x90, 0x00}, SC_OK},
      {"refused", {0x63, 0x00}, SC_CardStatus(0x6300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A context left from before is dropped first, whatever the outcome.
    ASSERT_TRUE(card->CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0)));
    card->GetSMContext()->SetStaticAuthKeyRef(0x7E);
    const Bytes status = c.status;
    answerWith(0x82, [status](const Bytes&) { return status; });
    EXPECT_EQ(setup(0), c.result);
    EXPECT_EQ(hex(header), hex(Bytes{0x00, 0x82, 0x00, 0x00}));
    checkHostBlock(sent);
    SCSmCtx* ctx = card->GetSMContext();
    if (c.result != SC_OK) {
      EXPECT_EQ(ctx, nullptr);
      continue;
    }
    ASSERT_NE(ctx, nullptr);
    EXPECT_FALSE(card->IsSmActive());
    EXPECT_EQ(ctx->GetStaticAuthKeyRef(), kKeyRef);
    unsigned int n = 0;
    const unsigned char* k = ctx->GetStaticAuthKey(&n);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(hex(Bytes(k, k + n)), hex(key));
    card->DestroySMContext();
  }
}

TEST_F(IasOneWayAuth, UnknownLevelSendsNothing)
{
  answerWith(0x82, [](const Bytes&) { return Bytes{0x90, 0x00}; });
  script().sent.clear();
  EXPECT_EQ(setup(0x02), SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());
}

}  // namespace

namespace {

// The personalisation agent's channel: a GlobalPlatform SCP02 session whose
// commands the card manager part answers; the applet's commands go plain
// while the session is kept inactive, as personalisation does.
class IasAgent : public IasSm {
protected:
  void SetUp() override
  {
    IasSm::SetUp();
    script().fallback = [this](const Bytes& cmd) -> Bytes {
      const bool gp = (cmd[0] == 0x80 && cmd[1] == 0x50) || (cmd[0] & 0x84) == 0x84;
      if (gp) {
        ++gpCommands;
        return scp.Process(cmd);
      }
      return sim->Process(cmd);
    };
    ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
    const std::vector<unsigned char>& key = cardsim::Scp02Card::StaticKey();
    ASSERT_EQ(card->SetupGPSM(0x20, 0, nullptr, 0, key.data(), nullptr, nullptr, static_cast<SCSmCtx::SecLevel>(0x01),
                              SCSmCtx::mode_gp_scp02, static_cast<SCSmCtx::SMModeImpl>(0x35), 1),
              SC_OK);
    card->GetSMContext()->SetActive(false);
    ASSERT_TRUE(card->SetAutoAuthenticatePersonalizationAgent(true));
    gpCommands = 0;
  }
  // Whether the agent authenticated again before the applet command `ins`.
  bool reauthenticatedBefore(unsigned char ins) const
  {
    bool gpSeen = false;
    for (const Bytes& c : script().sent) {
      if (c[0] == 0x80 && c[1] == 0x50)
        gpSeen = true;
      if (c[1] == ins && (c[0] & 0x80) == 0)
        return gpSeen;
    }
    return false;
  }
  cardsim::Scp02Card scp;
  int gpCommands = 0;
};

TEST_F(IasAgent, RefusedCommandMarksReauthentication)
{
  // The card refuses INTERNAL AUTHENTICATE without the PIN: 6982.
  const unsigned char data[4] = {1, 2, 3, 4};
  unsigned char sig[256];
  unsigned short n = sizeof sig;
  EXPECT_EQ(card->RsaSign(nullptr, 0, IasCard::kRsa1024, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 128, data, 4, sig, &n),
            SC_CardStatus(0x6982));
  EXPECT_TRUE(card->IsPersonalizationAgentAutoAuthenticationNeeded());
  EXPECT_EQ(gpCommands, 0);
  script().sent.clear();
  ASSERT_EQ(card->VerifyPin(IasCard::kUserPin, IasCard::UserPin().c_str(), -1), SC_OK);
  EXPECT_TRUE(reauthenticatedBefore(0x20)) << "INITIALIZE UPDATE goes first";
  EXPECT_FALSE(card->IsPersonalizationAgentAutoAuthenticationNeeded());
  // Once is enough.
  script().sent.clear();
  ASSERT_EQ(card->VerifyPin(IasCard::kUserPin, nullptr, 0), SC_OK);
  EXPECT_FALSE(reauthenticatedBefore(0x20));
}

TEST_F(IasAgent, ResetMarksReauthentication)
{
  EXPECT_GE(card->OnReconnect(0x2000), 0);
  EXPECT_TRUE(card->IsPersonalizationAgentAutoAuthenticationNeeded());
  script().sent.clear();
  ASSERT_EQ(card->VerifyPin(IasCard::kUserPin, nullptr, 0), 3);
  EXPECT_TRUE(reauthenticatedBefore(0x20));
}

}  // namespace
