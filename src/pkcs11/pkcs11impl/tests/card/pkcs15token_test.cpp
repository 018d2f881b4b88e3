// The card token over simulated readers: the presence answers for an unbound
// token, a reader the card manager does not know, an empty reader and a card
// the card layer does not recognise, and the object-handle bookkeeping.
#include <gtest/gtest.h>

#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"

namespace {

using slotsim::world;

class CardTokenTest : public slotsim::Fixture {
protected:
  void SetUp() override
  {
    slotsim::Fixture::SetUp();
    plug("Empty Reader", false);
    plug("Foreign Card Reader", true);
    ASSERT_EQ(SCardManager::GetInstance().RefreshReaderList(), 0);
  }
};

TEST_F(CardTokenTest, PresenceAnswers)
{
  struct Case {
    const char* name;
    const char* reader;  // null: not bound
    int index;
    CK_RV present;
    CK_RV tokenInfo;
    CK_RV modifiable;
    long deviceError;
  };
  const Case cases[] = {
      {"unbound", nullptr, -1, CKR_GENERAL_ERROR, CKR_GENERAL_ERROR, CKR_GENERAL_ERROR, SC_E_BAD_USAGE},
      {"empty reader name", "", 0, CKR_GENERAL_ERROR, CKR_GENERAL_ERROR, CKR_GENERAL_ERROR, SC_E_BAD_USAGE},
      {"reader not known", "No Such Reader", 0, CKR_TOKEN_NOT_PRESENT, CKR_TOKEN_NOT_PRESENT, CKR_TOKEN_NOT_PRESENT,
       SC_E_READER_NOT_FOUND},
      // A token that is gone is never an unrecognised one.
      {"no card, first application", "Empty Reader", 0, CKR_TOKEN_NOT_PRESENT, CKR_TOKEN_NOT_PRESENT,
       CKR_TOKEN_NOT_PRESENT, SC_E_PKCS15_NO_APPLICATION},
      {"no card, second application", "Empty Reader", 1, CKR_TOKEN_NOT_PRESENT, CKR_TOKEN_NOT_PRESENT,
       CKR_TOKEN_NOT_PRESENT, SC_E_PKCS15_NO_APPLICATION},
      {"unknown card, first application", "Foreign Card Reader", 0, CKR_TOKEN_NOT_RECOGNIZED,
       CKR_TOKEN_NOT_RECOGNIZED, CKR_TOKEN_NOT_RECOGNIZED, SC_E_PKCS15_NO_APPLICATION},
      {"unknown card, second application", "Foreign Card Reader", 2, CKR_TOKEN_NOT_PRESENT, CKR_TOKEN_NOT_PRESENT,
       CKR_TOKEN_NOT_PRESENT, SC_E_PKCS15_NO_APPLICATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPkcs15Token t;
    if (c.reader) {
      ASSERT_EQ(t.Setup(c.reader, c.index), 0);
    }
    EXPECT_EQ(t.IsInitialized(), c.present != CKR_GENERAL_ERROR);
    SCPkcs15App* app = reinterpret_cast<SCPkcs15App*>(1);
    SCReaderInfo* rec = reinterpret_cast<SCReaderInfo*>(1);
    EXPECT_EQ(t.IsTokenPresent(&app, &rec), c.present);
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(rec != nullptr, c.reader && *c.reader && std::string(c.reader) != "No Such Reader");
    EXPECT_EQ(t.IsTokenPresent(), c.present);
    CK_TOKEN_INFO info;
    EXPECT_EQ(t.GetTokenInfo(nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(t.GetTokenInfo(&info), c.tokenInfo);
    EXPECT_EQ(t.IsTokenModifiable(), c.modifiable);
    EXPECT_EQ(static_cast<long>(t.GetLastDeviceError()), c.deviceError);
    EXPECT_FALSE(t.WasTokenReplaced());
    EXPECT_EQ(t.IsLoggedIn(), ~0UL);
  }
}

TEST_F(CardTokenTest, CleanupUnbinds)
{
  CPkcs15Token t;
  ASSERT_EQ(t.Setup("Empty Reader", 1), 0);
  EXPECT_STREQ(t.GetReaderName(), "Empty Reader");
  EXPECT_EQ(t.GetAppIndex(), 1);
  EXPECT_NE(t.GetReaderInfo(), nullptr);
  EXPECT_EQ(t.Cleanup(), 0);
  EXPECT_FALSE(t.IsInitialized());
  EXPECT_EQ(t.GetReaderName(), nullptr);
  EXPECT_EQ(t.GetAppIndex(), -1);
  EXPECT_EQ(t.GetReaderInfo(), nullptr);
  EXPECT_EQ(t.GetLastErrorDescription(), nullptr);
  EXPECT_EQ(t.GetLock(), nullptr);
}

TEST_F(CardTokenTest, HandleBookkeeping)
{
  CPkcs15Token t;
  ASSERT_EQ(t.Setup("Empty Reader", 0), 0);
  int a = 0, b = 0, c = 0;
  CK_OBJECT_HANDLE h = 99;

  EXPECT_EQ(t.GetHandleForObject(nullptr, &h), static_cast<CK_RV>(0x82));
  EXPECT_EQ(t.GetHandleForObject(&a, &h), CKR_OK);
  EXPECT_EQ(h, 0u);  // unknown object: handle 0
  t.AddHandleForObject(&a, 0);
  t.AddHandleForObject(nullptr, 4);
  EXPECT_EQ(t.GetHandleMap().GetCount(), 0);

  struct Step {
    void* object;
    CK_OBJECT_HANDLE handle;
    bool replace;
    CK_RV rv;
    CK_OBJECT_HANDLE after;  // the object's handle afterwards
  };
  const Step steps[] = {
      {&a, 5, false, CKR_OK, 5},  // an unknown object is added
      {&a, 7, false, 8, 5},       // another handle needs replace
      {&a, 7, true, CKR_OK, 7},
      {&a, 0, false, CKR_OK, 0},  // handle 0 removes the entry
      {&a, 0, false, 8, 0},       // nothing left to remove
  };
  for (const Step& s : steps) {
    EXPECT_EQ(t.SetHandleForObject(s.object, s.handle, s.replace), s.rv);
    EXPECT_EQ(t.GetHandleForObject(s.object, &h), CKR_OK);
    EXPECT_EQ(h, s.after);
  }

  t.AddHandleForObject(&a, 11);
  t.AddHandleForObject(&b, 11);
  t.AddHandleForObject(&c, 12);
  EXPECT_EQ(t.GetPointerByHandle(12), &c);
  EXPECT_EQ(t.GetPointerByHandle(0), nullptr);
  EXPECT_EQ(t.GetHandleByPointer(nullptr), 0u);
  EXPECT_EQ(t.GetPinObject(12), &c);
  EXPECT_EQ(t.GetPinHandle(&c), 12u);
  EXPECT_EQ(t.GetPointerByHandle(11), &a);
  t.CloseHandle(11);  // every entry holding it
  EXPECT_EQ(t.GetPointerByHandle(11), nullptr);
  // Handle validity asks the card; without one in the reader the token is absent.
  EXPECT_EQ(t.IsValidObjectHandle(12), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(t.GetHandleMap().GetCount(), 1);
  // Without an application no object is known to be private: nothing goes.
  t.CloseAllHandles(true);
  EXPECT_EQ(t.GetHandleMap().GetCount(), 1);
  // A replaced card takes every handle with it.
  t.ClearReplacedMark();
  EXPECT_EQ(t.GetHandleMap().GetCount(), 0);
  EXPECT_EQ(t.IsValidObjectHandle(0), CKR_OBJECT_HANDLE_INVALID);
}

}  // namespace
