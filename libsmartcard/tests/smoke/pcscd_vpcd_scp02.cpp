// A GlobalPlatform SCP02 session through a real pcscd with the virtual reader
// driver: pcscd runs in the foreground on a copy of the virtual reader's
// reader.conf entry, a VirtualICC (cardsim_vicc.py) relays the APDUs to
// cardsim's SCP02 card, and the card object sets the channel up (level 0x13:
// C-MAC, C-ENC, R-MAC) and sends protected commands. Every process is started
// here and stopped by its pid; every wait is bounded. pcscd and its companions
// are needs of their Debian packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardsim_scp02.h"
#include "sc_card.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;
using smoke::Proc;

class PcscdScp02 : public ::testing::Test {
protected:
  void SetUp() override {
    SUITE_APPLY_NEED(
        h.SetupNeed("pcscd_scp02", {}, "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own", kReader));
    SUITE_NEED(h.StartVicc(vicc, kViccPort, {"scp02"}, "vicc.log"), "cannot start the virtual card", "vsmartcard-vpcd");
  }
  void TearDown() override {
    vicc.Stop();
    h.Finish();
  }

  smoke::PcscdHarness h;
  Proc vicc;
};

TEST_F(PcscdScp02, SetupAndProtectedCommands) {
  SCReaderPcsc reader(kReader);
  ASSERT_EQ(SC_OK, reader.Init(0));
  ASSERT_EQ(SC_OK, reader.WaitForCardInsert(20000)) << vicc.Output();
  ASSERT_EQ(SC_OK, reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT));
  SCCard card;
  ASSERT_EQ(SC_OK, card.AttachToReader(&reader, false));
  const cardsim::Scp02Card::Bytes& key = cardsim::Scp02Card::StaticKey();
  ASSERT_EQ(0, card.SetupGPSM(0x20, 0, nullptr, 0, key.data(), nullptr, nullptr, static_cast<SCSmCtx::SecLevel>(0x13),
                              SCSmCtx::mode_gp_scp02, static_cast<SCSmCtx::SMModeImpl>(0x35), 1))
      << vicc.Output();
  ASSERT_TRUE(card.IsSmActive());
  EXPECT_EQ(0x13, card.GetSMContext()->GetSecurityLevel());
  for (unsigned int n : {1u, 8u, 64u, 200u}) {
    std::vector<unsigned char> data(n);
    for (unsigned int i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(i * 5 + n);
    unsigned char resp[256];
    unsigned short len = sizeof resp;
    ASSERT_EQ(SC_OK, card.SendCommand(0x80, 0xE2, 0, 0, data.data(), static_cast<unsigned short>(n), resp, &len)) << n;
    EXPECT_EQ(0x9000, card.GetLastSW()) << n;
    ASSERT_EQ(n, len);
    EXPECT_TRUE(std::equal(data.rbegin(), data.rend(), resp)) << n;
  }
  unsigned char resp[64];
  unsigned short len = sizeof resp;
  ASSERT_EQ(SC_OK, card.SendCommand(0x80, 0xCA, 0x9F, 0x7F, nullptr, 0, resp, &len));
  EXPECT_EQ(16, len);
  len = sizeof resp;
  ASSERT_EQ(SC_OK, card.SendCommand(0x80, 0xCA, 0x00, 0x42, nullptr, 0, resp, &len));
  EXPECT_EQ(0x6A88, card.GetLastSW());
  // A command too long for one protected field is refused before it is sent.
  std::vector<unsigned char> big(250, 0x11);
  len = sizeof resp;
  EXPECT_EQ(SC_E_SECURE_MESSAGING_TOO_LONG, card.SendCommand(0x80, 0xE2, 0, 0, big.data(), 250, resp, &len));
  card.DestroySMContext();
  card.DetachFromReader();
  EXPECT_EQ(SC_OK, reader.Disconnect(SC_RF_RESET_CARD));
}

}  // namespace
