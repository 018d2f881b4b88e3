// The GlobalPlatform driver through a real pcscd: the virtual reader driver
// (vpcd) and its VirtualICC handler relay to the card manager of cardsim. The
// card factory must recognise the card manager, and an SCP02 session must carry
// GET STATUS (over several pages) and PUT KEY with its check values. pcscd runs
// with its own configuration in a temporary directory and is stopped at the end;
// every wait is bounded. pcscd and its companions are needs of their Debian
// packages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cardsim_scp02.h"
#include "sc_card_globalplatform.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;

class PcscdGlobalPlatform : public smoke::PcscdCardSuite<PcscdGlobalPlatform> {
protected:
  static void SetUpTestSuite() { StartSuite("pcscd_gp", {"gp"}); }
};

TEST_F(PcscdGlobalPlatform, CardManagerIsRecognisedAndServesScp02)
{
  std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
  ASSERT_EQ(reader->Init(0), SC_OK);
  ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
  SCReader::SetCardFactory(SCCard::CreateCard);
  ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
  auto* card = dynamic_cast<SCCard_GlobalPlatform*>(reader->GetCard());
  ASSERT_NE(card, nullptr) << "the card manager got no GlobalPlatform driver";
  EXPECT_STREQ(card->GetCardName(), "Global Platform Card");
  EXPECT_EQ(card->GetCardVersion(), 0x02010100);
  unsigned char serial[8];
  EXPECT_EQ(card->GetCardSerialNumber(serial, sizeof serial), 8);

  SCSmCtx::SMMode mode = SCSmCtx::mode_default;
  SCSmCtx::SMModeImpl impl = SCSmCtx::impl_default;
  ASSERT_TRUE(card->ResolveSMMode(mode, impl));
  ASSERT_EQ(mode, SCSmCtx::mode_gp_scp02);
  const std::vector<unsigned char>& key = cardsim::Scp02Card::StaticKey();
  ASSERT_EQ(card->SetupGPSM(0x20, 0, nullptr, 0, key.data(), nullptr, nullptr, static_cast<SCSmCtx::SecLevel>(0x13),
                            mode, impl, 1),
            SC_OK);
  SCFileHeader_GlobalPlatformList list;
  ASSERT_EQ(card->GPGetStatus(SCCard_GlobalPlatform::GS_APPLICATIONS, nullptr, 0, list, nullptr, true), SC_OK);
  EXPECT_EQ(list.GetCount(), 5);
  unsigned char newKey[16];
  for (int i = 0; i < 16; ++i)
    newKey[i] = static_cast<unsigned char>(0x31 * i + 7);
  EXPECT_EQ(card->GPPut3DesKey(0x00, 0x01, 0x21, newKey, 0), 0x21);
  reader->Disconnect(0);
  reader->Release();
}

}  // namespace
