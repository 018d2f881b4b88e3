// The ClassIC driver's secure messaging with the applet key against the card
// double, which checks every protected command's MAC, decrypts its data and
// protects its answer: commands and answers under the session, the keys the
// session really uses, the default MF objects written under secure messaging,
// the change of the system key in its three forms, and the opening of the
// MF's access conditions before the objects are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cardsim_classic.h"
#include "sc_card_classic.h"
#include "sc_fileheader_classic.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

bool contains(const Bytes& hay, const Bytes& needle)
{
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes cat(Bytes a, const Bytes& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ClassICSm : public scripted::ReaderFixture {
protected:
  void TearDown() override
  {
    card.reset();
    ReaderFixture::TearDown();
  }
  void start()
  {
    sim = std::make_shared<cardsim::ClassicCard>(true);
    sim->Process(hex("00 A4 04 00 10 A0 00 00 00 77 01 03 00 06 10 00 00 00 00 00 02"));
    sim->systemKey = key;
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
  // A fresh card double (applet selected) behind the same driver, which
  // forgets its session.
  void fresh()
  {
    *sim = cardsim::ClassicCard(true);
    sim->Process(hex("00 A4 04 00 10 A0 00 00 00 77 01 03 00 06 10 00 00 00 00 00 02"));
    sim->systemKey = key;
    card->DestroySMContext();
    script().sent.clear();
  }
  // CLA and INS of every command sent since the last clear.
  std::vector<std::string> sentHeads() const
  {
    std::vector<std::string> out;
    for (const Bytes& c : script().sent)
      out.push_back(toHex(c.data(), 2));
    return out;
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
  // An MF header with these conditions; `sm` null: secure messaging unused.
  static std::unique_ptr<SCFileHeader_ClassIC> mfHeader(const char* ac, const char* sm)
  {
    std::unique_ptr<SCFileHeader_ClassIC> h(SCFileHeader_ClassIC::CreateNew(true));
    const Bytes a = hex(ac);
    h->SetFid(0x3F00);
    h->SetType(SC_FT_DF);
    h->SetAccessConditions(a.data(), static_cast<unsigned short>(a.size()));
    if (sm != nullptr) {
      const Bytes b = hex(sm);
      h->SetDataObject(0xCB, b.data(), static_cast<unsigned short>(b.size()));
    }
    return h;
  }
  Bytes key = hex("*16@33");
  std::shared_ptr<cardsim::ClassicCard> sim;
  std::unique_ptr<SCCard_ClassIC> card;
};

// Secure-messaging conditions: MAC key 06 and encryption key 07 for the MF,
// object deletion under secure messaging.
const char* const kSmConditions = "FF FF 06 07 *6:FF 06 07 06 07 06 07 *8:FF";

TEST_F(ClassICSm, ProtectedCommandsUnderTheAppletKey)
{
  start();
  card->SetLogFlags(SCCard::LOG_APDU | SCCard::LOG_APDU_PLAIN);
  startLog();
  ASSERT_EQ(card->SetupIso7816ClassicSM(0x01, key.data(), nullptr, nullptr, SCSmCtx::level_default), SC_OK);
  SCSmCtx* ctx = card->GetSMContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->GetSecurityLevel(), 0x03);
  EXPECT_EQ(ctx->GetModeImpl(), 3);
  EXPECT_EQ(sentHeads(), (std::vector<std::string>{"00 84", "00 82"}));
  script().sent.clear();

  SCCard::PinInitParams p;
  ASSERT_EQ(card->InitializePinBso(0x02, p, "87654321", -1, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  EXPECT_EQ(toHex(sim->objects.at({0x3F00u, 0x0002u}).value.data(), 8), toHex(text("87654321")))
      << "the card decrypted the object";
  EXPECT_EQ(card->VerifyPin(0x02, "87654321", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x02, "87654320", -1), SC_E_VERIFY_FAILED);
  EXPECT_EQ(card->VerifyPin(0x02, nullptr, 0), 2) << "the status word inside the protected answer";
  EXPECT_EQ(card->CreateSeo(0x03, 0, 0, 0, 0, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  EXPECT_EQ(sim->environments.count({0x3F00u, 0x03u}), 1u);
  EXPECT_EQ(card->RestoreSeo(0x03), SC_OK);
  EXPECT_EQ(card->DeleteBso(SCCard_ClassIC::BSO_PIN, 0x02, SCCard_ClassIC::SM_MODE_PLAIN), SC_OK);
  EXPECT_EQ(sim->objects.count({0x3F00u, 0x0002u}), 0u);
  sim->freeSpace = 0x1234;
  EXPECT_EQ(card->ReadFreeCardSpace(), 0x1234) << "answer data decrypted";

  // Every protected command comes after its own challenge; the environment
  // restoration and a plain-mode deletion go without protection.
  EXPECT_EQ(sentHeads(), (std::vector<std::string>{"00 84", "0C 20", "00 84", "0C DA",     // state, object
                                                   "00 84", "0C 20", "00 84", "0C 20",     // two PINs
                                                   "00 84", "0C 20", "00 84", "0C DA",     // state, environment
                                                   "00 22", "80 E4", "00 84", "8C CA"}));  // plain, plain, space
  std::vector<std::string> opened;
  for (const Bytes& c : sim->protectedCommands)
    opened.push_back(toHex(c.data(), 4));
  EXPECT_EQ(opened, (std::vector<std::string>{"00 20 00 02", "00 DA 01 6E", "00 20 00 02", "00 20 00 02",
                                              "00 20 00 02", "00 DA 01 6D", "80 CA DF 64"}));
  EXPECT_EQ(toHex(sim->protectedCommands[2]), toHex(cat(hex("00 20 00 02"), text("87654321"))));
  for (const Bytes& c : script().sent)
    EXPECT_FALSE(contains(c, text("8765432"))) << "PIN in clear on the line: " << toHex(c);
  const std::string all = log();
  for (const char* pin : {"87654321", "87654320"})
    EXPECT_EQ(all.find(toHex(text(pin))), std::string::npos) << pin << " in the log";
}

TEST_F(ClassICSm, ChainedObjectUnderSecureMessaging)
{
  start();
  ASSERT_EQ(card->SetupIso7816ClassicSM(0x01, key.data(), nullptr, nullptr, SCSmCtx::level_default), SC_OK);
  script().sent.clear();
  const Bytes modulus = hex("*256@7");
  const unsigned char ac[7] = {0x00, 0x01, 0x02, 0xFF, 0xFF, 0x03, 0xFF};
  ASSERT_EQ(card->PutBsoComponent(0x03, 0x4020, modulus.data(), 256, ac, 0xFF, 0xFF, 0xFF, 0xFF, nullptr,
                                  SCCard_ClassIC::SM_MODE_DEFAULT),
            SC_OK);
  EXPECT_EQ(sentHeads(), (std::vector<std::string>{"00 84", "1C DA", "00 84", "0C DA"}));
  for (const Bytes& c : script().sent)
    EXPECT_LE(c.size(), 5u + 255u);
  EXPECT_EQ(toHex(sim->objects.at({0x3F00u, 0x2003u}).value), toHex(modulus)) << "both parts opened and joined";
}

TEST_F(ClassICSm, MacOnlySessionKeepsPinsOutOfTheLog)
{
  start();
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  ASSERT_EQ(card->SetupIso7816ClassicSM(0x01, key.data(), key.data(), key.data(), static_cast<SCSmCtx::SecLevel>(1)),
            SC_OK);
  SCCard::PinInitParams p;
  ASSERT_EQ(card->InitializePinBso(0x02, p, "87654321", -1, SCCard_ClassIC::SM_MODE_DEFAULT), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x02, "87654321", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x02, "87654320", -1), SC_E_VERIFY_FAILED);
  // Without encryption the PIN crosses the line in clear, inside 81.
  bool seen = false;
  for (const Bytes& c : script().sent)
    seen = seen || (c[0] == 0x0C && c[1] == 0xDA && contains(c, text("87654321")));
  EXPECT_TRUE(seen);
  const std::string all = log();
  for (const char* pin : {"87654321", "87654320"})
    EXPECT_EQ(all.find(toHex(text(pin))), std::string::npos) << pin << " in the log";
}

TEST_F(ClassICSm, SessionUsesTheGivenKeys)
{
  const Bytes mac = hex("*16@70"), enc = hex("*16@90");
  struct Case {
    const char* what;
    Bytes cardMac, cardEnc;
    long result;
  } cases[] = {
      {"the card holds the given keys", mac, enc, 3},
      {"the card's keys are the other way round", enc, mac, SC_CardStatus(0x6988)},
      {"the card uses the applet key", {}, {}, SC_CardStatus(0x6988)},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    sim->smMacKey = c.cardMac;
    sim->smEncKey = c.cardEnc;
    SCCard::PinInitParams p;
    ASSERT_EQ(card->InitializePinBso(0x02, p, "87654321", -1, SCCard_ClassIC::SM_MODE_PLAIN), SC_OK);
    ASSERT_EQ(card->SetupIso7816ClassicSM(0x01, key.data(), mac.data(), enc.data(), static_cast<SCSmCtx::SecLevel>(3)),
              SC_OK);
    EXPECT_EQ(card->VerifyPin(0x02, nullptr, 0), c.result);
    ASSERT_FALSE(script().sent.empty());
    EXPECT_EQ(script().sent.back()[0], 0x0C);
  }
}

TEST_F(ClassICSm, DefaultMfObjectsUnderSecureMessaging)
{
  start();
  card->SetLogFlags(SCCard::LOG_APDU | SCCard::LOG_APDU_PLAIN);
  startLog();
  SCSecurityObjectInfo info;
  info.extAuthKeyRef = 0x01;
  info.soPinRef = 0x02;
  info.userPinRef = 0x03;
  info.admObjectRef = 0x04;
  info.userOrAdmObjectRef = 0x05;
  info.defaultSecurityEnvironment = 0x01;
  auto mf = mfHeader("*9:00", kSmConditions);
  SCCard::PinInitParams so, user;
  ASSERT_EQ(card->CreateDefaultMfBSObjects(info, mf.get(), key.data(), 16, "4711", -1, &user, "87654321", -1, &so,
                                           0x80000010, nullptr, 0, 0x0001),
            SC_OK);
  ASSERT_GE(script().sent.size(), 2u);
  EXPECT_EQ(toHex(script().sent[1].data(), 4), "00 82 00 01") << "authenticated with the system key";
  // Past the authentication, everything goes protected.
  for (size_t i = 2; i < script().sent.size(); ++i) {
    const Bytes& c = script().sent[i];
    EXPECT_TRUE(c[1] == 0x84 || (c[0] & 0x0C) == 0x0C) << toHex(c);
  }
  EXPECT_EQ(sim->environments.count({0x3F00u, 0x01u}), 1u);
  EXPECT_EQ(toHex(sim->objects.at({0x3F00u, 0x0004u}).value), "01 02 FF");
  EXPECT_EQ(toHex(sim->objects.at({0x3F00u, 0x0005u}).value), "03 04 FF");
  EXPECT_EQ(card->VerifyPin(0x02, "87654321", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x03, "4711", -1), SC_OK);
  EXPECT_EQ(script().sent.back()[0], 0x0C);
  const std::string all = log();
  for (const char* secret : {"87654321", "4711"})
    EXPECT_EQ(all.find(toHex(text(secret))), std::string::npos) << secret << " in the log";
  EXPECT_EQ(all.find(toHex(Bytes(key.begin() + 4, key.end()))), std::string::npos) << "the applet key in the log";
}

TEST_F(ClassICSm, NewSystemKey)
{
  const Bytes newKey = hex("*16@120");
  struct Case {
    const char* what;
    const char* ac;
    const char* sm;  // null: secure messaging unused
    unsigned char currentRef;
    Bytes next;
    std::vector<std::string> after;  // commands past the authentication, CLA to P2
  } cases[] = {
      {"no secure messaging: the key is changed in place, plain", "*9:00", nullptr, 0x01, newKey,
       {"80 24 00 01"}},
      {"the system key administers the MF: changed in place, protected", "*9:00", kSmConditions, 0x01, newKey,
       {"00 84 00 00", "8C 24 00 01"}},
      {"another administration key: a new key object, the old keys removed",
       "00 00 00 00 00 00 05 00 00", kSmConditions, 0x05, newKey,
       {"00 84 00 00", "0C DA 01 6E", "00 84 00 00", "8C E4 01 6E", "00 84 00 00", "8C E4 01 6E", "00 84 00 00",
        "8C E4 01 6E"}},
      {"the same key again: nothing to do", "*9:00", kSmConditions, 0x01, Bytes(), {}},
  };
  start();
  card->SetLogFlags(SCCard::LOG_APDU | SCCard::LOG_APDU_PLAIN);
  startLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    if (c.currentRef != 0x01) {
      // The administration key and the MF's secure-messaging keys as objects.
      ASSERT_EQ(card->PutBsoComponent(c.currentRef, 0x2000, key.data(), 16, nullptr, 0xFF, 0xFF, 0xFF, 0xFF, nullptr,
                                      SCCard_ClassIC::SM_MODE_PLAIN),
                SC_OK);
      for (unsigned char id : {0x06, 0x07})
        ASSERT_EQ(card->PutBsoComponent(id, 0x3010, key.data(), 16, nullptr, 0xFF, 0xFF, 0xFF, 0xFF, nullptr,
                                        SCCard_ClassIC::SM_MODE_PLAIN),
                  SC_OK);
      sim->systemKey = hex("*16@200");
    }
    script().sent.clear();
    SCSecurityObjectInfo info;
    info.extAuthKeyRef = 0x01;
    auto mf = mfHeader(c.ac, c.sm);
    const Bytes next = c.next.empty() ? key : c.next;
    ASSERT_EQ(card->CreateDefaultMfBSObjects(info, mf.get(), key.data(), 16, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                             0x80000010, next.data(), 16, 0x0001),
              SC_OK);
    std::vector<std::string> heads;
    for (size_t i = 2; i < script().sent.size(); ++i)
      heads.push_back(toHex(script().sent[i].data(), 4));
    EXPECT_EQ(heads, c.after);
    std::vector<std::string> opened;
    for (const Bytes& cmd : sim->protectedCommands)
      opened.push_back(toHex(cmd));
    if (c.sm == nullptr) {
      EXPECT_EQ(toHex(script().sent.back()), "80 24 00 01 10 " + toHex(newKey));
    } else if (c.currentRef == 0x01 && !c.next.empty()) {
      EXPECT_EQ(opened, (std::vector<std::string>{"80 24 00 01 " + toHex(newKey)}));
    } else if (c.currentRef != 0x01) {
      ASSERT_EQ(opened.size(), 4u);
      EXPECT_EQ(std::vector<std::string>(opened.begin() + 1, opened.end()),
                (std::vector<std::string>{"80 E4 01 6E 10 07", "80 E4 01 6E 10 06", "80 E4 01 6E 00 05"}));
    }
    if (c.currentRef != 0x01) {
      const auto& made = sim->objects.at({0x3F00u, 0x0001u});
      EXPECT_EQ(toHex(made.value), toHex(newKey));
      EXPECT_EQ(toHex(made.header.data() + 16, 7), "00 00 00 00 00 00 05") << "the MF's first seven conditions";
      for (unsigned int gone : {0x1006u, 0x1007u, 0x0005u})
        EXPECT_EQ(sim->objects.count({0x3F00u, gone}), 0u) << std::hex << gone;
      EXPECT_EQ(card->GetSMContext(), nullptr) << "the session of the old key is over";
    } else if (!c.next.empty()) {
      EXPECT_EQ(toHex(sim->systemKey), toHex(newKey));
    }
    // The key the card now holds opens a session; the old one no longer does.
    EXPECT_EQ(card->SetupIso7816ClassicSM(0x01, newKey.data(), nullptr, nullptr, SCSmCtx::level_none),
              c.next.empty() ? SC_CardStatus(0x6300) : SC_OK);
    EXPECT_EQ(card->SetupIso7816ClassicSM(0x01, key.data(), nullptr, nullptr, SCSmCtx::level_none),
              c.next.empty() ? SC_OK : SC_CardStatus(0x6300));
  }
  EXPECT_EQ(log().find(toHex(Bytes(newKey.begin() + 4, newKey.end()))), std::string::npos) << "new key in the log";

  // A refused new key object leaves the old keys in place.
  fresh();
  ASSERT_EQ(card->PutBsoComponent(0x05, 0x2000, key.data(), 16, nullptr, 0xFF, 0xFF, 0xFF, 0xFF, nullptr,
                                  SCCard_ClassIC::SM_MODE_PLAIN),
            SC_OK);
  sim->fault = [](const Bytes& cmd) -> std::uint16_t { return cmd[1] == 0xDA ? 0x6982 : 0; };
  SCSecurityObjectInfo info;
  info.extAuthKeyRef = 0x01;
  auto mf = mfHeader("00 00 00 00 00 00 05 00 00", kSmConditions);
  EXPECT_EQ(card->CreateDefaultMfBSObjects(info, mf.get(), key.data(), 16, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                           0x80000010, newKey.data(), 16, 0x0001),
            SC_E_ACCESS_DENIED);
  for (const Bytes& cmd : script().sent)
    EXPECT_NE(cmd[1], 0xE4) << "nothing deleted";
  EXPECT_EQ(sim->objects.count({0x3F00u, 0x0005u}), 1u);
}

TEST_F(ClassICSm, OpeningTheMfConditionsFirst)
{
  // The MF guards object deletion with the SO PIN, so the SO PIN object is
  // only deleted before its rewrite once the MF's conditions are open.
  struct Case {
    const char* what;
    const char* ac;
    unsigned int flags;
    std::uint16_t answer;  // to the MF attribute update; 0: the card's own
    long result;
    std::vector<std::string> heads;
  } cases[] = {
      {"not asked", "00 00 02 00 00 00 01 00 00", 0, 0, SC_OK, {"80 E4 01 6E"}},
      {"opened", "00 00 02 00 00 00 01 00 00", 0x10000, 0, SC_OK, {"00 DA 01 6F", "80 E4 01 6E", "80 E4 01 6E"}},
      {"refused: the conditions stay", "00 00 02 00 00 00 01 00 00", 0x10000, 0x6982, SC_OK,
       {"00 DA 01 6F", "80 E4 01 6E"}},
      {"already open", "*9:00", 0x10000, 0, SC_OK, {"80 E4 01 6E", "80 E4 01 6E"}},
      {"no administration key", "00 00 02 00 00 00 FF 00 00", 0x10000, 0, SC_OK, {"80 E4 01 6E"}},
      {"other failure ends the run", "00 00 02 00 00 00 01 00 00", 0x10000, 0x6A80, SC_CardStatus(0x6A80),
       {"00 DA 01 6F"}},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    const std::uint16_t answer = c.answer;
    sim->fault = [answer](const Bytes& cmd) -> std::uint16_t { return cmd[1] == 0xDA && cmd[3] == 0x6F ? answer : 0; };
    SCSecurityObjectInfo info;
    info.extAuthKeyRef = 0x01;
    info.soPinRef = 0x02;
    info.soPukRef = 0x09;
    auto mf = mfHeader(c.ac, nullptr);
    EXPECT_EQ(card->CreateDefaultMfBSObjects(info, mf.get(), nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                             0x80000010, nullptr, 0, c.flags),
              c.result);
    std::vector<std::string> heads;
    for (const Bytes& cmd : script().sent)
      heads.push_back(toHex(cmd.data(), 4));
    EXPECT_EQ(heads, c.heads);
    if (c.heads.size() > 1 && c.heads[0] == "00 DA 01 6F") {
      EXPECT_EQ(toHex(script().sent[0]), "00 DA 01 6F 0B 86 09 00 00 00 00 00 00 00 00 00");
    }
  }
}

}  // namespace
