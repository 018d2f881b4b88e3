// The card manager over a real pcscd with the virtual reader driver and the
// card simulator behind it: the reader becomes a record, and a card put in,
// left alone, pulled out and put back is seen at the next check.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "scardmgr.h"
#include "smoke_harness.h"

namespace {

class CardManagerPcscd : public smoke::PcscdSuite<CardManagerPcscd> {
protected:
  static void SetUpTestSuite()
  {
    skipReason = h.Setup("cardmgr_pcscd", {}, "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own",
                         smoke::kReader);
  }
};

// Checks the card every 100 ms for at most `ms` until `done` holds.
template <class F>
long checkUntil(SCReaderInfo* info, F done, int ms)
{
  long r = SCardManager::GetInstance().CheckCardStateAndReconnectIfNeeded(info);
  for (int waited = 0; !done(r) && waited < ms; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r = SCardManager::GetInstance().CheckCardStateAndReconnectIfNeeded(info);
  }
  return r;
}

TEST_F(CardManagerPcscd, CardInsertedKeptRemovedAndBack)
{
  SCardManager& m = SCardManager::GetInstance();
  // Cards no driver knows are connected with the generic card object.
  m.SetAllPkcs15ConfigFlags(0x10000000u | SCardManager::CF_CONNECT_UNKNOWN_CARDS);
  ASSERT_EQ(m.Initialize(), 0);
  ASSERT_EQ(m.RefreshReaderList(), 0);
  SCReaderInfo* info = m.FindReaderInfoByName(smoke::kReader);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetFlags(READER_FLAG_DISABLED | READER_FLAG_IGNORED), 0u);

  EXPECT_EQ(m.CheckCardStateAndReconnectIfNeeded(info), SC_E_NO_SMARTCARD);

  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {}, "vicc.log"));
  EXPECT_EQ(checkUntil(info, [](long r) { return r != SC_E_NO_SMARTCARD; }, 15000), 1);
  ASSERT_NE(info->GetReader()->GetCard(), nullptr);
  EXPECT_EQ(m.CheckCardStateAndReconnectIfNeeded(info), 0);

  // Another application resets the card: the next check reconnects, drops
  // the card state and connects again.
  info->SetSerialNumber(SCSerialNumber::NotPresent());
  {
    const std::string script = h.dir + "/reset_card.py";
    std::ofstream(script) << "import sys\n"
                             "from smartcard.scard import *\n"
                             "rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)\n"
                             "rv, card, proto = SCardConnect(ctx, sys.argv[1], SCARD_SHARE_SHARED,"
                             " SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)\n"
                             "print('ERR' if rv else 'OK', flush=True)\n"
                             "if not rv: SCardDisconnect(card, SCARD_RESET_CARD)\n"
                             "SCardReleaseContext(ctx)\n";
    smoke::Proc client;
    ASSERT_TRUE(client.Start({"/usr/bin/python3", script, smoke::kReader}, h.pyEnv, h.dir + "/reset.log"));
    ASSERT_TRUE(client.Wait(15000));
    ASSERT_NE(client.Output().find("OK"), std::string::npos) << client.Output();
  }
  EXPECT_EQ(m.CheckCardStateAndReconnectIfNeeded(info), 2);
  EXPECT_FALSE(SCSerialNumber::IsNotPresent(info->GetSerialNumber()));
  EXPECT_NE(info->GetReader()->GetCard(), nullptr);
  EXPECT_EQ(m.CheckCardStateAndReconnectIfNeeded(info), 0);

  vicc.Stop();
  const long gone = checkUntil(info, [](long r) { return r < 0; }, 15000);
  EXPECT_TRUE(gone == SC_E_NO_SMARTCARD || gone == SC_E_CARD_REMOVED) << std::hex << gone;
  const CK_RV rv = SCardManager::MapToPkcs11Error(gone, false);
  EXPECT_TRUE(rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT) << rv;
  EXPECT_EQ(checkUntil(info, [](long r) { return r == SC_E_NO_SMARTCARD; }, 5000), SC_E_NO_SMARTCARD);

  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {}, "vicc2.log"));
  const long back = checkUntil(info, [](long r) { return r >= 0; }, 15000);
  EXPECT_TRUE(back == 1 || back == 2) << back;
  EXPECT_NE(info->GetReader()->GetCard(), nullptr);

  // The reader subsystem goes down and comes back: the check reports the
  // failure, then initialises the reader again and connects the card.
  vicc.Stop();
  h.pcscd.Stop();
  const long down = m.CheckCardStateAndReconnectIfNeeded(info);
  EXPECT_LT(down, 0);
  EXPECT_NE(SCardManager::MapToPkcs11Error(down, false), static_cast<CK_RV>(CKR_TOKEN_NOT_RECOGNIZED)) << std::hex << down;
  ASSERT_TRUE(h.StartPcscd());
  ASSERT_TRUE(h.WaitForReader(smoke::kReader));
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {}, "vicc3.log"));
  const long up = checkUntil(info, [](long r) { return r >= 0; }, 20000);
  EXPECT_TRUE(up == 1 || up == 2) << std::hex << up;
  EXPECT_NE(info->GetReader()->GetCard(), nullptr);
  m.Release();
}

}  // namespace
