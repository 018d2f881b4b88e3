// The PKCS#11 call a thread is in, as the module's lock guards open and close
// it, and the card object of a reader record when records hold cards and
// foreign card objects by turns.
#include <gtest/gtest.h>

#include <thread>

#include "src/pkcs11/pkcs11impl/tests/card/caps_card.h"
#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "src/pkcs11/pkcs11impl/front/pkcs11lock.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"

namespace {

TEST(CallScope, OuterGuardOpensOneCallNestedGuardsStayInIt)
{
  ASSERT_EQ(Pkcs11CallScope::Current(), 0u);
  Pkcs11Lock front;  // no mutex chosen: taking it always works
  Pkcs11Lock slots;
  unsigned long long first = 0;
  {
    Pkcs11LockGuard outer(front);
    ASSERT_EQ(outer.rv, static_cast<CK_RV>(CKR_OK));
    first = Pkcs11CallScope::Current();
    EXPECT_NE(first, 0u);
    {
      Pkcs11LockGuard inner(slots);
      EXPECT_EQ(Pkcs11CallScope::Current(), first);
    }
    EXPECT_EQ(Pkcs11CallScope::Current(), first);  // the inner guard did not end the call
  }
  EXPECT_EQ(Pkcs11CallScope::Current(), 0u);
  {
    Pkcs11LockGuard next(front);
    EXPECT_NE(Pkcs11CallScope::Current(), 0u);
    EXPECT_NE(Pkcs11CallScope::Current(), first);  // every call has its own id
  }
  EXPECT_EQ(Pkcs11CallScope::Current(), 0u);
}

TEST(CallScope, GuardThatFailedToLockOpensNoCall)
{
  Pkcs11Lock broken;
  broken.enabled = true;  // enabled without a mutex: Lock fails
  {
    Pkcs11LockGuard g(broken);
    EXPECT_NE(g.rv, static_cast<CK_RV>(CKR_OK));
    EXPECT_EQ(Pkcs11CallScope::Current(), 0u);
  }
  EXPECT_EQ(Pkcs11CallScope::Current(), 0u);
  broken.enabled = false;
}

TEST(CallScope, EachThreadHasItsOwnCall)
{
  Pkcs11Lock front;
  Pkcs11LockGuard g(front);
  ASSERT_NE(Pkcs11CallScope::Current(), 0u);
  unsigned long long other = 1;
  std::thread([&] { other = Pkcs11CallScope::Current(); }).join();
  EXPECT_EQ(other, 0u);
}

class CardOfTest : public capscard::Fixture {};

// The answer for one kind of card object must not leak to the next record
// whose card object is of another kind.
TEST_F(CardOfTest, CardsAndForeignObjectsByTurns)
{
  capscard::CapsCard* card = insert(0, 0, 0, 0, 0);
  SCReaderInfo* cardInfo = SCardManager::GetInstance().FindReaderInfoByName("Caps Reader");
  ASSERT_NE(cardInfo, nullptr);

  SCReaderInfo* foreignInfo = SCardManager::GetInstance().GetReaders().AddCardInfo("Foreign Reader");
  ASSERT_NE(foreignInfo, nullptr);
  auto* reader = new capscard::BlankReader("Foreign Reader");
  foreignInfo->SetReader(reader);
  reader->Init(0);
  ASSERT_GE(reader->Connect(0), 0);  // the factory makes a foreign card object
  ASSERT_NE(reader->GetCard(), nullptr);

  SCReaderInfo* empty = SCardManager::GetInstance().GetReaders().AddCardInfo("Empty Reader");
  ASSERT_NE(empty, nullptr);

  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(cardOf(cardInfo), card) << round;
    EXPECT_EQ(cardOf(foreignInfo), nullptr) << round;
    EXPECT_EQ(cardOf(empty), nullptr) << round;
  }
  EXPECT_EQ(cardOf(nullptr), nullptr);
}

}  // namespace
