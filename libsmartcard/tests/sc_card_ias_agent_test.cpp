// The personalisation agent's GlobalPlatform channel on the simulated
// IAS-ECC card, driven by the card layer: the protocol and option come from
// the card's recognition data, the agent's session opens the files of the
// card that is not activated yet, PUT KEY replaces the key set (the old one
// is refused afterwards), SET STATUS secures the card manager, a PIN written
// in the session verifies, and a command whose MAC does not verify ends the
// session.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cardsim_ias.h"
#include "cardsim_scp02.h"
#include "sc_card_ias.h"
#include "sc_smctx.h"
#include "scripted_ias.h"
#include "scripted_reader.h"

namespace {

using cardsim::IasCard;
using Bytes = std::vector<unsigned char>;
using scripted::script;

const Bytes kNewEnc{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x10};
const Bytes kNewMac{0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x20};
const Bytes kNewDek{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x30};

class IasAgentChannel : public scripted::IasSimFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    sim.reset(new cardsim::IasCard(cardsim::IasCard::kModelNotActivated));
    InsertIas();
  }
  // The agent's channel with these keys (MAC, ENC, DEK; null: the MAC key)
  // at `level`, protocol and option from the card.
  long authenticate(const Bytes& mac, const Bytes* enc, const Bytes* dek, SCSmCtx::SecLevel level)
  {
    return card->SetupGPSM(0, 0, nullptr, 0, mac.data(), enc ? enc->data() : nullptr, dek ? dek->data() : nullptr,
                           level, SCSmCtx::mode_default, SCSmCtx::impl_default, 0);
  }
  // The status word of READ BINARY of EF.DIR; 6282 (the file is shorter
  // than asked) counts as 9000.
  std::uint16_t readDir()
  {
    const unsigned char fid[2] = {0x2F, 0x00};
    card->SendCommand(0x00, 0xA4, 0x02, 0x0C, fid, 2, nullptr, nullptr);
    if (card->GetLastSW() != 0x9000)
      return card->GetLastSW();
    unsigned char buffer[256];
    unsigned short n = sizeof buffer;
    card->SendCommand(0x00, 0xB0, 0x00, 0x00, nullptr, 0, buffer, &n);
    return card->GetLastSW() == 0x6282 && n != 0 ? 0x9000 : card->GetLastSW();
  }
};

TEST_F(IasAgentChannel, AgentSessionOpensTheFilesAtEveryLevel)
{
  struct Row {
    const char* what;
    SCSmCtx::SecLevel level;
    int cardLevel;  // the level the card ends up at
  };
  const Row rows[] = {
      {"no secure messaging (personalisation)", SCSmCtx::level_none, 0x00},
      {"default: C-MAC, C-ENC and R-MAC", SCSmCtx::level_default, 0x13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    card->DestroySMContext();
    sim->Reset();
    ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
    EXPECT_EQ(readDir(), 0x6982) << "not for the holder before activation";
    ASSERT_EQ(authenticate(cardsim::Scp02Card::StaticKey(), nullptr, nullptr, row.level), SC_OK);
    ASSERT_NE(card->GetSMContext(), nullptr);
    EXPECT_EQ(card->GetSMContext()->GetMode(), SCSmCtx::mode_gp_scp02) << "from the recognition data";
    EXPECT_TRUE(sim->AgentAuthenticated());
    EXPECT_EQ(sim->AgentSession().Level(), row.cardLevel);
    EXPECT_EQ(readDir(), 0x9000);
    EXPECT_TRUE(sim->AgentAuthenticated());
    // A reset ends the session.
    sim->Reset();
    EXPECT_FALSE(sim->AgentAuthenticated());
  }
}

TEST_F(IasAgentChannel, WrongKeyIsRefused)
{
  EXPECT_EQ(authenticate(kNewMac, nullptr, nullptr, SCSmCtx::level_none), SC_E_CRYPT_ERROR);
  EXPECT_FALSE(sim->AgentAuthenticated());
  EXPECT_EQ(readDir(), 0x6982);
}

TEST_F(IasAgentChannel, PutKeyReplacesTheKeySet)
{
  const Bytes& old = cardsim::Scp02Card::StaticKey();
  struct Row {
    const char* what;
    SCSmCtx::SecLevel level;
  };
  const Row rows[] = {{"plain PUT KEY at level 0", SCSmCtx::level_none}, {"PUT KEY under C-MAC and C-ENC", SCSmCtx::level_default}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sim.reset(new IasCard(IasCard::kModelNotActivated));
    card->DestroySMContext();
    ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
    ASSERT_EQ(authenticate(old, nullptr, nullptr, row.level), SC_OK);
    EXPECT_EQ(card->GPPutSecureChannelKeys(0x20, 0x21, SCCard_GlobalPlatform::KT_DES_IMPLICIT, kNewEnc.data(),
                                           kNewMac.data(), kNewDek.data(), 0),
              0x21);
    EXPECT_EQ(sim->AgentSession().StaticEnc(), kNewEnc);
    EXPECT_EQ(sim->AgentSession().StaticMac(), kNewMac);
    EXPECT_EQ(sim->AgentSession().StaticDek(), kNewDek);
    EXPECT_EQ(sim->AgentSession().KeyVersion(), 0x21);

    card->DestroySMContext();
    EXPECT_EQ(authenticate(old, nullptr, nullptr, SCSmCtx::level_none), SC_E_CRYPT_ERROR) << "the old key";
    EXPECT_EQ(authenticate(kNewMac, &kNewEnc, &kNewDek, SCSmCtx::level_none), SC_OK) << "the new set";
    EXPECT_EQ(readDir(), 0x9000);
  }
}

TEST_F(IasAgentChannel, PutKeyOutsideTheSessionOrWithAWrongCheckValueChangesNothing)
{
  // Without a session: refused before anything is decrypted.
  EXPECT_EQ(sim->Process({0x80, 0xD8, 0x00, 0x81, 0x01, 0x21}), (Bytes{0x69, 0x82}));
  ASSERT_EQ(authenticate(cardsim::Scp02Card::StaticKey(), nullptr, nullptr, SCSmCtx::level_none), SC_OK);
  // A key field whose check value is not the key's.
  Bytes field{0x21, 0x80, 0x10};
  field.insert(field.end(), 16, 0x00);
  field.insert(field.end(), {0x03, 0x00, 0x00, 0x00});
  Bytes apdu{0x80, 0xD8, 0x00, 0x01, static_cast<unsigned char>(field.size())};
  apdu.insert(apdu.end(), field.begin(), field.end());
  EXPECT_EQ(sim->Process(apdu), (Bytes{0x6A, 0x80}));
  // Truncated fields.
  EXPECT_EQ(sim->Process({0x80, 0xD8, 0x00, 0x81, 0x03, 0x21, 0x80, 0x10}), (Bytes{0x6A, 0x80}));
  EXPECT_EQ(sim->AgentSession().StaticMac(), cardsim::Scp02Card::StaticKey());
  EXPECT_EQ(sim->AgentSession().KeyVersion(), 0x20);
}

TEST_F(IasAgentChannel, SetStatusSecuresTheCardManager)
{
  ASSERT_EQ(card->SelectCardManagerApplet(nullptr), SC_OK);
  EXPECT_LT(card->GPSetStatus(SCCard_GlobalPlatform::ST_ISD, 0x0F, nullptr, 0), 0) << "without the agent";
  EXPECT_EQ(card->GetLastSW(), 0x6982);
  EXPECT_EQ(sim->CardManagerState(), 0x07);
  ASSERT_EQ(authenticate(cardsim::Scp02Card::StaticKey(), nullptr, nullptr, SCSmCtx::level_none), SC_OK);
  ASSERT_EQ(card->SelectCardManagerApplet(nullptr), SC_OK);
  EXPECT_LT(card->GPSetStatus(SCCard_GlobalPlatform::ST_ISD, 0x07, nullptr, 0), 0) << "only SECURED";
  EXPECT_EQ(card->GPSetStatus(SCCard_GlobalPlatform::ST_ISD, 0x0F, nullptr, 0), SC_OK);
  EXPECT_EQ(sim->CardManagerState(), 0x0F);
  // The ATR stays well formed: T0 to TCK XOR to zero.
  unsigned char x = 0;
  for (size_t i = 1; i < sim->Atr().size(); ++i)
    x ^= sim->Atr()[i];
  EXPECT_EQ(x, 0);
}

// A PIN written in the agent's session on the card that is not activated
// travels encrypted under the session's DEK. An answer other than 9000 just
// before (the PIN's state asked with an empty VERIFY) has the channel set up
// again at the next command, with a new DEK: the card reads the PIN that
// was written in both cases.
TEST_F(IasAgentChannel, PinWrittenInTheSessionVerifies)
{
  struct Row {
    const char* what;
    bool statusFirst;
    unsigned char ref;  // a PIN the card has not been given a value for here
  };
  const Row rows[] = {
      {"the PIN's state not asked first", false, 3},
      {"after an answer that renews the channel", true, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    card->DestroySMContext();
    sim->Reset();
    ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
    ASSERT_EQ(authenticate(cardsim::Scp02Card::StaticKey(), nullptr, nullptr, SCSmCtx::level_none), SC_OK);
    ASSERT_TRUE(card->SetAutoAuthenticatePersonalizationAgent(true));
    card->GetSMContext()->SetActive(false);
    ASSERT_GE(card->UpdateCardLifeCycleState(), 0);
    ASSERT_EQ(card->GetCardLifeCycleState(), static_cast<unsigned int>(SCCard_IAS::STATE_SELECTABLE));
    if (row.statusFirst) {
      (void)card->VerifyPin(row.ref, nullptr, 0);
      EXPECT_EQ(card->GetLastSW() & 0xFFF0, 0x63C0) << "tries left, not verified";
    }
    ASSERT_EQ(card->PutDataSdoPin(row.ref, 10, 10, 16, 4, nullptr, 0, "24681357", 8, nullptr, 0, 0, 0), SC_OK);
    EXPECT_EQ(card->VerifyPin(row.ref, "24681357", 8), SC_OK);
    EXPECT_LT(card->VerifyPin(row.ref, "13572468", 8), 0);
  }
}

TEST_F(IasAgentChannel, BadMacEndsTheSession)
{
  ASSERT_EQ(authenticate(cardsim::Scp02Card::StaticKey(), nullptr, nullptr, SCSmCtx::level_default), SC_OK);
  ASSERT_TRUE(sim->AgentAuthenticated());
  // Short and malformed wrapped commands are answered, never read past.
  EXPECT_EQ(sim->Process({0x84, 0xF0, 0x80, 0x0F, 0x02, 0x00}), (Bytes{0x67, 0x00}));
  EXPECT_EQ(sim->Process({0x84, 0xF0, 0x80}), (Bytes{0x67, 0x00}));
  // READ BINARY under C-MAC with a MAC of zeros.
  const Bytes forged{0x04, 0xB0, 0x00, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  EXPECT_EQ(sim->Process(forged), (Bytes{0x69, 0x88}));
  EXPECT_FALSE(sim->AgentAuthenticated());
  EXPECT_EQ(sim->Process(forged), (Bytes{0x69, 0x82}));
}

}  // namespace
