// The card slot manager over simulated readers: how many slots each reader
// gets in the hot-plug modes, what a vanished reader leaves behind, the slot
// list text, the options, and the slot information of one slot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "src/pkcs11/pkcs11impl/card/pkcs15slot.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/card/scardslotmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"

namespace {

using slotsim::world;

class SlotManagerTest : public slotsim::Fixture {
protected:
  void SetUp() override
  {
    slotsim::Fixture::SetUp();
    SCardManager::GetInstance().SetEnabledReaderSubsystems("SlotSim");
  }
  // A slot manager as the module front sets it up.
  static SCardSlotManager* make(CK_ULONG minSlots, CK_ULONG maxSlots, bool removal)
  {
    auto* m = new SCardSlotManager(false);
    // The constructor starts the card manager's back ends with the card
    // library's factory; the simulated cards come from ours.
    SCReader::SetCardFactory(slotsim::factory);
    const CK_BBOOL r = removal ? CK_TRUE : CK_FALSE;
    EXPECT_EQ(m->SetOption(CPkcs11SlotManager::OptionFullHotplug, &r, 1), CKR_OK);
    EXPECT_EQ(m->SetOption(CPkcs11SlotManager::OptionSlotsPerReader, &maxSlots, 8), CKR_OK);
    EXPECT_EQ(m->SetOption(CPkcs11SlotManager::OptionVirtualSlots, &minSlots, 8), CKR_OK);
    return m;
  }
  static std::string dump(const SCardSlotManager& m)
  {
    char* t = m.DumpSlotList();
    std::string s = t ? t : "";
    std::free(t);
    return s;
  }
};

TEST_F(SlotManagerTest, SlotCountsPerReaderByMode)
{
  struct Step {
    const char* event;  // "pull B", "plug C"
    int a, b, c;        // slots of readers A, B and C afterwards
  };
  struct Case {
    const char* name;
    CK_ULONG minSlots, maxSlots;
    bool removal;
    int a, b;  // after the first refresh
    Step then;
  };
  const Case cases[] = {
      {"default: three per reader, kept when the reader goes", 3, 3, false, 3, 3, {"pull B", 3, 3, 0}},
      {"default: a new reader gets its three at the end", 3, 3, false, 3, 3, {"plug C", 3, 3, 3}},
      {"setting 0 in compat mode: one slot", 1, 1, false, 1, 1, {"plug C", 1, 1, 1}},
      {"expanding: at least the minimum, extras reserved", 3, 0, false, 3, 3, {"pull B", 3, 3, 0}},
      {"full: the slots of a vanished reader go", 3, 0, true, 3, 3, {"pull B", 3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world().clear();
    slotsim::order().clear();
    plug("Reader A", true);
    plug("Reader B", false);
    SCardSlotManager* m = make(c.minSlots, c.maxSlots, c.removal);
    ASSERT_EQ(m->InitSlots(nullptr), CKR_OK);
    EXPECT_EQ(m->GetSlotCountForReader("Reader A"), c.a);
    EXPECT_EQ(m->GetSlotCountForReader("Reader B"), c.b);
    // Slots of one reader are in a row, with their application indexes in order.
    for (int i = 0; i < c.a; ++i) {
      auto* s = static_cast<CPkcs15Slot*>(m->GetSlot(i));
      ASSERT_NE(s, nullptr);
      EXPECT_STREQ(s->GetReaderName(), "Reader A");
      EXPECT_EQ(s->GetAppIndex(), i);
    }
    if (std::strcmp(c.then.event, "pull B") == 0)
      world()["Reader B"].plugged = false;
    else
      plug("Reader C", false);
    ASSERT_EQ(m->RefreshSlots(), CKR_OK);
    EXPECT_EQ(m->GetSlotCountForReader("Reader A"), c.then.a);
    EXPECT_EQ(m->GetSlotCountForReader("Reader B"), c.then.b);
    EXPECT_EQ(m->GetSlotCountForReader("Reader C"), c.then.c);
    EXPECT_EQ(m->GetSlotCount(), static_cast<CK_ULONG>(c.then.a + c.then.b + c.then.c));
    m->FreeSlots();
    delete m;
  }
}

TEST_F(SlotManagerTest, ReaderBackAfterRemovalKeepsItsSlots)
{
  plug("Reader A", false);
  SCardSlotManager* m = make(3, 3, false);
  ASSERT_EQ(m->InitSlots(nullptr), CKR_OK);
  CPkcs11Slot* first = m->GetSlot(0);
  world()["Reader A"].plugged = false;
  ASSERT_EQ(m->RefreshSlots(), CKR_OK);
  world()["Reader A"].plugged = true;
  ASSERT_EQ(m->RefreshSlots(), CKR_OK);
  EXPECT_EQ(m->GetSlotCount(), 3u);
  EXPECT_EQ(m->GetSlot(0), first);
  m->FreeSlots();
  delete m;
}

TEST_F(SlotManagerTest, AppendRemoveAndDump)
{
  SCardSlotManager* m = make(3, 3, false);
  EXPECT_EQ(dump(*m), "<empty>");
  EXPECT_FALSE(m->AppendSlotsForReader(nullptr, 2));
  EXPECT_TRUE(m->AppendSlotsForReader("R1", 2));
  EXPECT_TRUE(m->AppendSlotsForReader("R2", 0));  // at least one
  EXPECT_TRUE(m->AppendSlotsForReader("R1", 1));  // indexes go on from the reader's count
  EXPECT_EQ(dump(*m), "<unassigned id>@R1[#0], <unassigned id>@R1[#1], <unassigned id>@R2[#0], <unassigned id>@R1[#2]");
  m->GetSlot(2)->Init(7, false);
  EXPECT_EQ(m->GetSlotById(7), m->GetSlot(2));
  EXPECT_EQ(m->GetSlotById(8), nullptr);
  EXPECT_EQ(dump(*m), "<unassigned id>@R1[#0], <unassigned id>@R1[#1], 00000007@R2[#0], <unassigned id>@R1[#2]");
  EXPECT_EQ(m->GetSlotCountForReader("r1"), 0);  // names compare with case
  EXPECT_EQ(m->RemoveSlotsForReader("R1", 2), 2);
  EXPECT_EQ(dump(*m), "00000007@R2[#0], <unassigned id>@R1[#2]");
  EXPECT_EQ(m->RemoveSlotsForReader("R1", -1), 1);
  EXPECT_EQ(m->GetSlot(1), nullptr);
  EXPECT_EQ(m->GetSlot(-1), nullptr);
  m->FreeSlots();
  delete m;
}

TEST_F(SlotManagerTest, Options)
{
  SCardSlotManager* m = make(4, 2, true);
  CK_ULONG v = 0, len = 8;
  EXPECT_EQ(m->GetOption(CPkcs11SlotManager::OptionVirtualSlots, &v, &len), CKR_OK);
  EXPECT_EQ(v, 4u);
  EXPECT_EQ(m->GetOption(CPkcs11SlotManager::OptionSlotsPerReader, &v, &len), CKR_OK);
  EXPECT_EQ(v, 2u);
  CK_BBOOL b = CK_FALSE;
  len = 1;
  EXPECT_EQ(m->GetOption(CPkcs11SlotManager::OptionFullHotplug, &b, &len), CKR_OK);
  EXPECT_EQ(b, CK_TRUE);
  EXPECT_EQ(m->GetOption(static_cast<CPkcs11SlotManager::Option>(7), &v, &len), 0x12u);
  EXPECT_EQ(m->SetOption(static_cast<CPkcs11SlotManager::Option>(7), &v, 8), 0x12u);
  EXPECT_EQ(m->GetOption(static_cast<CPkcs11SlotManager::Option>(7), nullptr, nullptr), CKR_OK);
  // Both bounds set: the card is not read and the smaller bound wins.
  plug("Reader A", true);
  ASSERT_EQ(m->InitSlots(nullptr), CKR_OK);
  EXPECT_EQ(m->GetSlotCountForReader("Reader A"), 2);
  m->FreeSlots();
  delete m;
}

TEST_F(SlotManagerTest, SlotInformation)
{
  // 63 ASCII bytes, then a two-byte character that the 64-byte field cuts.
  const std::string longName = std::string("Vendor ") + std::string(56, 'x') + "\xC5\x81";
  plug("ACME Reader 1", false);
  plug(longName, true);
  world()[longName].mute = true;  // a card that does not answer: unusable
  SCardSlotManager* m = make(3, 3, false);
  ASSERT_EQ(m->InitSlots(nullptr), CKR_OK);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(m->GetSlot(i)->Init(static_cast<CK_SLOT_ID>(i), true), CKR_OK);

  CK_SLOT_INFO info;
  EXPECT_EQ(m->GetSlot(0)->GetSlotInfo(nullptr), CKR_ARGUMENTS_BAD);
  ASSERT_EQ(m->GetSlot(0)->GetSlotInfo(&info), CKR_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.slotDescription), 64), "ACME Reader 1" + std::string(51, ' '));
  // No vendor name from the back end: the reader name's first word.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.manufacturerID), 32), "ACME" + std::string(28, ' '));
  EXPECT_EQ(info.flags, static_cast<CK_FLAGS>(CKF_REMOVABLE_DEVICE | CKF_HW_SLOT));
  EXPECT_EQ(info.hardwareVersion.major, 16);  // not connected

  for (int i = 3; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(m->GetSlot(i)->GetSlotInfo(&info), CKR_OK);
    const std::string d(reinterpret_cast<char*>(info.slotDescription), 64);
    EXPECT_EQ(d, longName.substr(0, 63) + " ");  // the broken character is not kept
    EXPECT_EQ(info.flags & CKF_TOKEN_PRESENT, static_cast<CK_FLAGS>(CKF_TOKEN_PRESENT));
  }
  // A reader the card manager does not know.
  CPkcs15Slot stray("No Such Reader", 0);
  EXPECT_EQ(stray.GetSlotInfo(&info), CKR_FUNCTION_FAILED);
  m->FreeSlots();
  delete m;
}

}  // namespace
