// Pointing an IAS-ECC security environment at another PIN: which
// environment of a list is changed, and when it gets the application
// identifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "libsmartcard/sc_fileheader_ias.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

// se 1: PIN 01; se 2: a key 81 (not a PIN); se 3 and se 4: PIN 81.
void buildList(SCFileHeaderList& list)
{
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(list, 1, 0x01, 0xFF, 0));
  ASSERT_TRUE(SCFileHeader_IAS::AddToSecEnvList(list, 2, 0x81, 0x40, 0x12, 0xFF, 0));
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(list, 3, 0x81, 0xFF, 0));
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(list, 4, 0x81, 0xFF, 0));
}

SCFileHeader_IAS* at(SCFileHeaderList& list, int index)
{
  __ListPosition* pos = list.GetHeadPosition();
  SCFileHeader* h = nullptr;
  for (int i = 0; i <= index && pos != nullptr; ++i) h = SCFileHeaderList::GetNext(pos);
  return dynamic_cast<SCFileHeader_IAS*>(h);
}

// The environment numbers (1..4) that verify PIN `ref`, in list order.
std::vector<int> verifying(SCFileHeaderList& list, unsigned char ref)
{
  std::vector<int> out;
  for (int i = 0; i < 4; ++i) {
    SCFileHeaderList single;
    single.AddTail(at(list, i)->Duplicate());
    if (SCFileHeader_IAS::GetSSERefFromSDORef(static_cast<unsigned short>(0xC000 | ref), single) > 0)
      out.push_back(i + 1);
  }
  return out;
}

TEST(UpdateSseForPinRef, ChangesTheFirstMatchingEnvironmentInWalkOrder)
{
  struct Row {
    unsigned char pinRef, newValue;
    std::vector<int> oldAfter, newAfter;
  } rows[] = {
      {0x01, 0x05, {}, {1}},       // from the head: the only PIN 01
      {0x81, 0x05, {3}, {4}},      // bit 7: from the tail, so se 4 and not se 3
      {0x02, 0x05, {}, {}},        // no environment verifies PIN 02
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.pinRef));
    SCFileHeaderList list;
    buildList(list);
    SCardManager::UpdateSseForPinRef_IAS(list, row.newValue, row.pinRef, nullptr, 0);
    EXPECT_EQ(verifying(list, row.pinRef), row.pinRef == 0x02 ? std::vector<int>{} : row.oldAfter);
    EXPECT_EQ(verifying(list, row.newValue), row.newAfter);
    // The key environment is never taken for a PIN one.
    EXPECT_EQ(at(list, 1)->GetHeaderObjectTag() & 0x7F, 2u);
  }
}

std::vector<unsigned char> bytesOf(const SCFileHeader* h)
{
  unsigned int n = 0;
  const unsigned char* p = h->GetHeaderData(&n);
  return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>{};
}

bool holds(const std::vector<unsigned char>& hay, const std::vector<unsigned char>& needle)
{
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST(UpdateSseForPinRef, AidOnlyOnTheChangedEnvironmentAndOnlyWhenGiven)
{
  const unsigned char aid[] = {0xE8, 0x28, 0xBD, 0x08, 0x0F, 0xA0};
  const std::vector<unsigned char> aidObject = {0x84, 0x06, 0xE8, 0x28, 0xBD, 0x08, 0x0F, 0xA0};
  struct Row {
    const unsigned char* aid;
    unsigned length;
    bool expectAid;
  } rows[] = {{aid, sizeof aid, true}, {aid, 0, false}, {nullptr, 6, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    SCFileHeaderList list;
    buildList(list);
    std::vector<std::vector<unsigned char>> before;
    for (int i = 0; i < 4; ++i) before.push_back(bytesOf(at(list, i)));
    SCardManager::UpdateSseForPinRef_IAS(list, 0x05, 0x81, row.aid, row.length);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bytesOf(at(list, i)), before[static_cast<size_t>(i)]) << "environment " << i + 1;
    EXPECT_EQ(holds(bytesOf(at(list, 3)), aidObject), row.expectAid);
  }
}

TEST(UpdateSseForPinRef, HeadersThatAreNotEnvironmentsAreSkipped)
{
  SCFileHeaderList list;
  list.AddTail(new SCFileHeader_IAS(0xBF8101u));  // a PIN object, not an environment
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(list, 7, 0x01, 0xFF, 0));
  SCardManager::UpdateSseForPinRef_IAS(list, 0x06, 0x01, nullptr, 0);
  SCFileHeaderList single;
  single.AddTail(at(list, 1)->Duplicate());
  EXPECT_GT(SCFileHeader_IAS::GetSSERefFromSDORef(0xC006, single), 0);
  SCFileHeaderList empty;
  SCardManager::UpdateSseForPinRef_IAS(empty, 0x06, 0x01, nullptr, 0);  // nothing to walk, no crash
}

}  // namespace
