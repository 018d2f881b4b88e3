// The application object over a scripted slot manager: life cycle, slot
// listing, sessions, handles and the fork rule.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/tests/front/scripted_slots.h"
#include "suite_need.h"

namespace {

// Drives one CPkcs11App through its PKCS#11 calls over a slot manager built by
// makeScriptedManager, and compares the return codes with what each test expects. The script
// behind script() and tokenOf() is the shared state: a test changes it between calls to take a
// card out, replace it or set limits, and reads its counters afterwards. Each test starts with an
// app that is not initialised, so nearly all of them call init() before anything else. The fork
// and clone tests run checks in a child process, which can report back only through its exit
// status.
class AppTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The script is reset before the app is made, so counters such as managersMade and any card
    // state left by an earlier test do not leak into this one.
    script() = SlotScript();
    app.reset(new CPkcs11App(&makeScriptedManager));
  }
  // A failed ASSERT in a helper returns only from the helper, so the test body still runs on after
  // a failed init().
  void init(CK_C_INITIALIZE_ARGS* args = nullptr) { ASSERT_EQ(app->Initialize(args), CKR_OK); }
  // The handle is preset to 0, a value the tests below expect to be refused as a session handle,
  // so a failed open does not hand out a random number.
  CK_SESSION_HANDLE open(CK_SLOT_ID slot = 0, CK_FLAGS flags = CKF_SERIAL_SESSION)
  {
    CK_SESSION_HANDLE h = 0;
    EXPECT_EQ(app->OpenSession(slot, flags, nullptr, nullptr, &h), CKR_OK);
    return h;
  }
  // Uses the two-call convention: a null buffer asks for the count, then the second call fills a
  // buffer of that size. The final resize keeps only as many ids as the second call reported.
  std::vector<CK_SLOT_ID> list(CK_BBOOL present)
  {
    CK_ULONG n = 0;
    EXPECT_EQ(app->GetSlotList(present, nullptr, &n), CKR_OK);
    std::vector<CK_SLOT_ID> ids(n);
    EXPECT_EQ(app->GetSlotList(present, ids.data(), &n), CKR_OK);
    ids.resize(n);
    return ids;
  }
  std::unique_ptr<CPkcs11App> app;
};

TEST_F(AppTest, OperationsBeforeInitializeAnswerNotInitialized)
{
  CK_ULONG n = 0;
  CK_SLOT_INFO si;
  CK_TOKEN_INFO ti;
  CK_SESSION_HANDLE h;
  CK_SESSION_INFO info;
  EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(app->GetSlotInfo(0, &si), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(app->GetTokenInfo(0, &ti), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(app->OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_CRYPTOKI_NOT_INITIALIZED);
  // Session 1 does not exist either, yet the answer is about initialisation: that check has to
  // come before the handle lookup.
  EXPECT_EQ(app->CloseSession(1), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(app->CloseAllSessions(0), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(app->GetSessionInfo(1, &info), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(app->Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
  CK_INFO li;
  EXPECT_EQ(app->GetInfo(&li), CKR_CRYPTOKI_NOT_INITIALIZED);
}

TEST_F(AppTest, InitializeTwiceAndFinalizeWithArgument)
{
  init();
  EXPECT_EQ(app->Initialize(nullptr), CKR_CRYPTOKI_ALREADY_INITIALIZED);
  // The refused second call must not have built another manager; the count stays at one.
  EXPECT_EQ(script().managersMade, 1);
  int reserved = 0;
  // C_Finalize takes a reserved pointer that must be null. Refusing it leaves the app initialised,
  // which is why the next call with null still succeeds.
  EXPECT_EQ(app->Finalize(&reserved), CKR_ARGUMENTS_BAD);
  EXPECT_TRUE(app->IsApiInit());
  EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
  EXPECT_FALSE(app->IsApiInit());
  EXPECT_EQ(script().managersFreed, 1);
  EXPECT_EQ(app->Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
}

TEST_F(AppTest, FailedInitSlotsFreesTheManagerSoThatALaterInitializeWorks)
{
  script().initResult = CKR_DEVICE_ERROR;
  EXPECT_EQ(app->Initialize(nullptr), CKR_DEVICE_ERROR);
  EXPECT_FALSE(app->IsApiInit());
  // The manager was made before its slots failed to start, so it has to be freed on the error path
  // and not only in Finalize.
  EXPECT_EQ(script().managersFreed, 1);
  script().initResult = CKR_OK;
  EXPECT_EQ(app->Initialize(nullptr), CKR_OK);
  EXPECT_EQ(list(CK_FALSE).size(), 2u);
}

TEST_F(AppTest, FailedMutexCreationLeavesNothingBehind)
{
  // The braces zero the flags and the reserved pointer. All four callbacks are then set, since
  // PKCS#11 accepts either all of them or none.
  CK_C_INITIALIZE_ARGS args{};
  args.CreateMutex = [](CK_VOID_PTR_PTR) -> CK_RV { return CKR_HOST_MEMORY; };
  args.DestroyMutex = [](CK_VOID_PTR) -> CK_RV { return CKR_OK; };
  args.LockMutex = [](CK_VOID_PTR) -> CK_RV { return CKR_OK; };
  args.UnlockMutex = [](CK_VOID_PTR) -> CK_RV { return CKR_OK; };
  EXPECT_EQ(app->Initialize(&args), CKR_HOST_MEMORY);
  EXPECT_FALSE(app->IsApiInit());
  // Comparing the two counters, instead of expecting a fixed number, holds whether or not a
  // manager was made before the mutex failed.
  EXPECT_EQ(script().managersMade, script().managersFreed);
  EXPECT_EQ(app->Initialize(nullptr), CKR_OK);
}

TEST_F(AppTest, GetInfoFillsFixedFieldsWithoutTerminator)
{
  init();
  CK_INFO info;
  // Zeroing first means the blanks expected in the description can only come from GetInfo itself.
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(app->GetInfo(&info), CKR_OK);
  EXPECT_EQ(info.cryptokiVersion.major, 2);
  EXPECT_EQ(info.cryptokiVersion.minor, 13);
  EXPECT_EQ(info.libraryVersion.major, 4);
  EXPECT_EQ(info.libraryVersion.minor, 99);
  // The string is built from exactly 32 bytes because the field has no terminator to stop at: 20
  // characters of text and 12 blanks of padding.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.libraryDescription), 32),
            std::string("KARVEN PKCS#11/cloud") + std::string(12, ' '));
  EXPECT_EQ(app->GetInfo(nullptr), CKR_ARGUMENTS_BAD);
}

TEST_F(AppTest, OptionSettersRefuseOutOfRangeValues)
{
  EXPECT_FALSE(app->SetHotplugType(4));
  EXPECT_FALSE(app->SetHotplugType(-1));
  // Nothing valid has been set yet, so 1 is the starting value, and neither refused call has
  // disturbed it.
  EXPECT_EQ(app->GetHotplugType(), 1);
  EXPECT_TRUE(app->SetHotplugType(0));
  EXPECT_FALSE(app->SetGenerateCertLabelsBehaviour(3));
  EXPECT_EQ(app->GetGenerateCertLabelsBehaviour(), 2);
  // Null is accepted as a file name and reads back as an empty string, not as a null pointer.
  EXPECT_TRUE(app->SetInitTokenConfigFilename(nullptr));
  EXPECT_STREQ(app->GetInitTokenConfigFilename(), "");
}

TEST_F(AppTest, OpenSessionFlagsAndLoginStates)
{
  init();
  CK_SESSION_HANDLE h;
  // PKCS#11 requires CKF_SERIAL_SESSION on every open, so its absence has its own error. A flag
  // bit other than the serial and read/write ones is an argument error instead.
  EXPECT_EQ(app->OpenSession(0, 0, nullptr, nullptr, &h), CKR_SESSION_PARALLEL_NOT_SUPPORTED);
  EXPECT_EQ(app->OpenSession(0, CKF_SERIAL_SESSION | 0x100, nullptr, nullptr, &h), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->OpenSession(7, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_SLOT_ID_INVALID);

  // Each row gives the user logged in on the token, the flags of the open, and the expected result
  // and state. The state of 0 in the refused rows is only a filler, as the loop moves on before
  // comparing it.
  struct Row {
    CK_USER_TYPE user;
    CK_FLAGS flags;
    CK_RV rv;
    CK_STATE state;
  } rows[] = {
      {~0UL, CKF_SERIAL_SESSION, CKR_OK, CKS_RO_PUBLIC_SESSION},
      {~0UL, CKF_SERIAL_SESSION | CKF_RW_SESSION, CKR_OK, CKS_RW_PUBLIC_SESSION},
      {CKU_USER, CKF_SERIAL_SESSION, CKR_OK, CKS_RO_USER_FUNCTIONS},
      {CKU_USER, CKF_SERIAL_SESSION | CKF_RW_SESSION, CKR_OK, CKS_RW_USER_FUNCTIONS},
      {CKU_SO, CKF_SERIAL_SESSION, CKR_SESSION_READ_WRITE_SO_EXISTS, 0},
      {CKU_SO, CKF_SERIAL_SESSION | CKF_RW_SESSION, CKR_OK, CKS_RW_SO_FUNCTIONS},
      {0xABEC1001UL, CKF_SERIAL_SESSION, CKR_SESSION_READ_WRITE_SO_EXISTS, 0},
      {0xABEC1001UL, CKF_SERIAL_SESSION | CKF_RW_SESSION, CKR_OK, 0xABEC1001UL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.user);
    // The login is written straight into the token, so no PIN is involved; ~0UL stands for nobody.
    // The state follows from this user and the flags: CKU_USER with CKF_RW_SESSION gives
    // CKS_RW_USER_FUNCTIONS, while CKU_SO without that flag cannot open at all.
    tokenOf(0).m_loggedInUser = r.user;
    ASSERT_EQ(app->OpenSession(0, r.flags, nullptr, nullptr, &h), r.rv);
    // A refused open made no session, and h may still hold the closed handle of an earlier row, so
    // there is nothing to query or close.
    if (r.rv != CKR_OK) continue;
    CK_SESSION_INFO info;
    // The scripted token is present and never replaced: the answer is the session's.
    ASSERT_EQ(app->GetSessionInfo(h, &info), CKR_OK);
    EXPECT_EQ(info.state, r.state);
    EXPECT_EQ(info.flags, r.flags);
    EXPECT_EQ(info.slotID, 0u);
    tokenOf(0).m_loggedInUser = ~0UL;  // closing must not log anybody out here
    EXPECT_EQ(app->CloseSession(h), CKR_OK);
  }
}

TEST_F(AppTest, SessionCountLimits)
{
  init();
  tokenOf(0).m_maxSessionCount = 2;
  tokenOf(0).m_maxRwSessionCount = 1;
  CK_SESSION_HANDLE h;
  // A read/write session counts against both limits. After this one the totals are 1 of 2 overall
  // and 1 of 1 read/write, so the next read/write open fails while a read-only one still fits.
  // That fills the overall limit, and a further read-only open fails too.
  open(0, CKF_SERIAL_SESSION | CKF_RW_SESSION);
  EXPECT_EQ(app->OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &h), CKR_SESSION_COUNT);
  open(0);
  EXPECT_EQ(app->OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_SESSION_COUNT);
  CK_TOKEN_INFO ti;
  ASSERT_EQ(app->GetTokenInfo(0, &ti), CKR_OK);
  // The refused opens must not have been counted.
  EXPECT_EQ(ti.ulSessionCount, 2u);
  EXPECT_EQ(ti.ulRwSessionCount, 1u);
}

TEST_F(AppTest, SessionHandlesCountUpAcrossReinitialisation)
{
  init();
  EXPECT_EQ(open(), 1u);
  EXPECT_EQ(open(), 2u);
  // Both slots draw from one counter, so the first session on slot 1 gets 3.
  EXPECT_EQ(open(1), 3u);
  EXPECT_EQ(app->CloseSession(2), CKR_OK);
  EXPECT_EQ(app->CloseSession(2), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(app->CloseSession(0), CKR_SESSION_HANDLE_INVALID);
  // Handle 2 is free again but is not reused; the counter moves on to 4.
  EXPECT_EQ(open(), 4u);
  // Sessions 1, 3 and 4 are still open here: Finalize has to drop them itself, and the count of 0
  // afterwards shows it.
  ASSERT_EQ(app->Finalize(nullptr), CKR_OK);
  EXPECT_EQ(app->GetSessionCount(), 0);
  init();
  // A handle from before C_Finalize never names a session made after it.
  const CK_SESSION_HANDLE fresh = open();
  EXPECT_EQ(fresh, 5u);
  CK_SESSION_INFO info;
  for (CK_SESSION_HANDLE old : {1UL, 3UL, 4UL}) EXPECT_EQ(app->GetSessionInfo(old, &info), CKR_SESSION_HANDLE_INVALID);
}

TEST_F(AppTest, ClosingTheLastSessionOfASlotLogsTheTokenOut)
{
  init();
  const CK_SESSION_HANDLE a = open(), b = open();
  // The login is set after both opens, so closing the first session must leave it alone: b still
  // needs it. Only the second close, which empties the slot, raises logouts from 0 to 1.
  tokenOf(0).m_loggedInUser = CKU_USER;
  EXPECT_EQ(app->CloseSession(a), CKR_OK);
  EXPECT_EQ(tokenOf(0).logouts, 0);
  EXPECT_EQ(tokenOf(0).m_loggedInUser, CKU_USER);
  EXPECT_EQ(app->CloseSession(b), CKR_OK);
  EXPECT_EQ(tokenOf(0).logouts, 1);
  EXPECT_EQ(tokenOf(0).m_sessionCount, 0u);
}

TEST_F(AppTest, CloseAllSessionsTouchesOnlyItsSlot)
{
  init();
  const CK_SESSION_HANDLE a = open(0), b = open(1);
  EXPECT_EQ(app->CloseAllSessions(0), CKR_OK);
  CK_SESSION_INFO info;
  EXPECT_EQ(app->GetSessionInfo(a, &info), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(app->GetSessionInfo(b, &info), CKR_OK);
  EXPECT_EQ(app->CloseAllSessions(9), CKR_SLOT_ID_INVALID);
}

TEST_F(AppTest, RemovedCardClosesTheSessionsOfItsSlot)
{
  init();
  const CK_SESSION_HANDLE a = open(0), b = open(0), c = open(1);
  tokenOf(0).present = CKR_TOKEN_NOT_PRESENT;
  CK_SESSION_INFO info;
  // The first call to notice the missing card answers CKR_SESSION_CLOSED and drops all sessions of
  // the slot. The same handle is then simply unknown, and so is b, which was never queried.
  // Session c on slot 1 is untouched.
  EXPECT_EQ(app->GetSessionInfo(a, &info), CKR_SESSION_CLOSED);
  EXPECT_EQ(app->GetSessionInfo(a, &info), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(app->CloseSession(b), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(app->GetSessionInfo(c, &info), CKR_OK);
  CK_SESSION_HANDLE h;
  EXPECT_EQ(app->OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(app->GetSessionInfo(c, nullptr), CKR_ARGUMENTS_BAD);
}

TEST_F(AppTest, ReplacedCardEndsOldSessionsWhenANewOneOpens)
{
  init();
  const CK_SESSION_HANDLE a = open(0);
  tokenOf(0).replaced = true;
  // Opening notices the replacement, ends the sessions of the old card and clears the flag. The
  // new session must survive the cleanup that its own opening set off.
  const CK_SESSION_HANDLE b = open(0);
  CK_SESSION_INFO info;
  EXPECT_EQ(app->GetSessionInfo(a, &info), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(app->GetSessionInfo(b, &info), CKR_OK);
  EXPECT_FALSE(tokenOf(0).replaced);
}

TEST_F(AppTest, UninitialisedCardOpensSessionsButIsReportedUnrecognised)
{
  init();
  tokenOf(0).present = CKR_INTERNAL_CARD_NOT_INITIALIZED;
  open(0);
  // The internal card codes are not for callers; the cleanup turns this one into a standard
  // PKCS#11 code.
  EXPECT_EQ(app->CleanupIfNeeded(CKR_INTERNAL_CARD_NOT_ACTIVATED, 0), CKR_TOKEN_NOT_RECOGNIZED);
  // Session 99 was never opened, and that outweighs the CKR_OK passed in.
  EXPECT_EQ(app->CleanupIfNeeded_Session(CKR_OK, 99), CKR_SESSION_HANDLE_INVALID);
}

TEST_F(AppTest, SlotListingCountsAndFilters)
{
  script().slots = 3;
  init();
  EXPECT_EQ(list(CK_FALSE), (std::vector<CK_SLOT_ID>{0, 1, 2}));
  CK_SLOT_ID one[1];
  CK_ULONG n = 1;
  // With room for one id out of three, the call fails but still reports the needed count in n and
  // fills the one entry that fits.
  EXPECT_EQ(app->GetSlotList(CK_FALSE, one, &n), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(one[0], 0u);
  EXPECT_EQ(app->GetSlotList(CK_FALSE, one, nullptr), CKR_ARGUMENTS_BAD);

  tokenOf(0).present = CKR_TOKEN_NOT_PRESENT;
  tokenOf(1).present = CKR_INTERNAL_CARD_NOT_ACTIVATED;
  tokenOf(2).present = CKR_TOKEN_NOT_RECOGNIZED;
  // Only the absent card in slot 0 drops out. A card that is not activated or not recognised still
  // counts as present.
  EXPECT_EQ(list(CK_TRUE), (std::vector<CK_SLOT_ID>{1, 2}));
  app->m_bHideUnsupportedSlots = true;
  EXPECT_EQ(list(CK_TRUE), (std::vector<CK_SLOT_ID>{1}));
  // Hiding removes the unrecognised card's slot from the full listing too, while the empty slot 0
  // stays, since having no card does not make it unsupported.
  EXPECT_EQ(list(CK_FALSE), (std::vector<CK_SLOT_ID>{0, 1}));
}

TEST_F(AppTest, HotplugRefreshGivesNewReadersFreshIds)
{
  init();
  script().addOnRefresh = 1;
  app->SetHotplugType(0);
  EXPECT_EQ(list(CK_FALSE).size(), 2u);  // no refresh with hotplug off
  // The reader waiting in the script shows up only now, with the next id, 2.
  app->SetHotplugType(1);
  EXPECT_EQ(list(CK_FALSE), (std::vector<CK_SLOT_ID>{0, 1, 2}));
  // A reader that leaves takes its id with it; the next one gets a new id.
  script().live->erase(script().live->begin() + 1);
  script().addOnRefresh = 1;
  // Readers 0 and 2 keep their ids, and the newcomer gets 3 although 1 is free, so an id
  // remembered by an application does not end up naming another reader.
  EXPECT_EQ(list(CK_FALSE), (std::vector<CK_SLOT_ID>{0, 2, 3}));
}

TEST_F(AppTest, SlotAndTokenInformationArguments)
{
  init();
  CK_SLOT_INFO si;
  CK_TOKEN_INFO ti;
  CK_MECHANISM_INFO mi;
  // Starting from 5 makes the later 0 prove that the call wrote the count.
  CK_ULONG n = 5;
  EXPECT_EQ(app->GetSlotInfo(0, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->GetSlotInfo(5, &si), CKR_SLOT_ID_INVALID);
  EXPECT_EQ(app->GetSlotInfo(0, &si), CKR_OK);
  EXPECT_TRUE(si.flags & CKF_TOKEN_PRESENT);
  EXPECT_EQ(app->GetTokenInfo(0, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->GetTokenInfo(5, &ti), CKR_SLOT_ID_INVALID);
  EXPECT_EQ(app->GetMechanismList(0, nullptr, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->GetMechanismList(0, nullptr, &n), CKR_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(app->GetMechanismInfo(0, 1, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->GetMechanismInfo(0, 1, &mi), CKR_MECHANISM_INVALID);
  (*script().live)[1]->withToken = false;
  // The slot is valid but has no token object behind it, which is a different case from a card
  // reported as absent.
  EXPECT_EQ(app->GetTokenInfo(1, &ti), CKR_GENERAL_ERROR);
}

TEST_F(AppTest, SlotInfoOfAnAbsentCardClosesItsSessions)
{
  init();
  const CK_SESSION_HANDLE h = open(0);
  tokenOf(0).present = CKR_TOKEN_NOT_PRESENT;
  CK_SLOT_INFO si;
  // The query itself succeeds, since an empty slot is still a slot, but it closes the sessions as
  // a side effect. That is why the session call below finds an unknown handle and not
  // CKR_SESSION_CLOSED.
  EXPECT_EQ(app->GetSlotInfo(0, &si), CKR_OK);
  CK_SESSION_INFO info;
  EXPECT_EQ(app->GetSessionInfo(h, &info), CKR_SESSION_HANDLE_INVALID);
}

TEST_F(AppTest, InitTokenChecks)
{
  init();
  CK_UTF8CHAR pin[] = "1234";
  // PKCS#11 labels are 32 bytes, padded with blanks; the 33rd element is for the literal's
  // terminator.
  CK_UTF8CHAR label[33] = "LABEL                           ";
  EXPECT_EQ(app->InitToken(0, nullptr, 4, label), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->InitToken(0, pin, 0, label), CKR_ARGUMENTS_BAD);
  // The 32 label bytes are always read: no label is refused before anything reads it.
  EXPECT_EQ(app->InitToken(0, pin, 4, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(app->InitToken(9, pin, 4, label), CKR_SLOT_ID_INVALID);
  const CK_SESSION_HANDLE h = open(0);
  EXPECT_EQ(app->InitToken(0, pin, 4, label), CKR_SESSION_EXISTS);
  // The open session has to go first, or the last call would stop at CKR_SESSION_EXISTS and never
  // reach the token.
  app->CloseSession(h);
  EXPECT_EQ(app->InitToken(0, pin, 4, label), CKR_FUNCTION_NOT_SUPPORTED);  // the base token's answer
}

TEST_F(AppTest, ObjectHandlesCountUpAndSkipHandlesInUse)
{
  init();
  EXPECT_EQ(app->GetNextFreeObjectHandleAndUpdate(), 1u);
  EXPECT_EQ(app->GetNextFreeObjectHandleAndUpdate(), 2u);
  // This uses up handle 3 without returning it, so the next free one is 4.
  app->UpdateLastUsedObjectHandle();
  EXPECT_EQ(app->GetNextFreeObjectHandle(), 4u);
  CK_OBJECT_HANDLE a = 0, b = 0;
  // Looking up a free handle does not reserve it: 4 was already reported above and comes back as
  // the first of the pair. Only the update below commits 4 and 5, which moves the next free handle
  // to 6.
  app->GetNextTwoFreeObjectHandles(&a, &b);
  EXPECT_EQ(a, 4u);
  EXPECT_EQ(b, 5u);
  EXPECT_TRUE(app->UpdateLastUsedTwoObjectHandles(a, b));
  EXPECT_EQ(app->GetNextFreeObjectHandle(), 6u);
  // Handles held by a card token are skipped once the search runs below the highest.
  tokenOf(1).held = {2, 3};
  EXPECT_FALSE(app->IsObjectHandleFree(3));
  EXPECT_TRUE(app->IsObjectHandleFree(9));
  // The search starts after the given handle: 2 and 3 are held by the token on slot 1, so the
  // answer is 4.
  EXPECT_EQ(app->FindNextFreeObjectHandle(1), 4u);
  EXPECT_EQ(app->FindTokenOfObject(3), &tokenOf(1));
  // Zero is refused, and so is 2, which lies behind the last used handle, 5, and is held as well.
  // Moving forward to 8 is allowed and makes 9 the next.
  EXPECT_FALSE(app->UpdateLastUsedObjectHandleTo(0));
  EXPECT_FALSE(app->UpdateLastUsedObjectHandleTo(2));
  EXPECT_TRUE(app->UpdateLastUsedObjectHandleTo(8));
  EXPECT_EQ(app->GetNextFreeObjectHandle(), 9u);
  ASSERT_EQ(app->Finalize(nullptr), CKR_OK);
  init();
  // Handles given before C_Finalize are not given again.
  EXPECT_EQ(app->GetNextFreeObjectHandleAndUpdate(), 9u);
}

TEST_F(AppTest, ObjectHandleValidityThroughTheSession)
{
  init();
  const CK_SESSION_HANDLE h = open(1);
  tokenOf(1).held = {7};
  // A made-up non-null pointer, never dereferenced: finding null afterwards proves that the call
  // cleared it, even when it failed.
  CPkcs11Session* owner = reinterpret_cast<CPkcs11Session*>(1);
  EXPECT_EQ(app->IsValidObjectHandle(0, 7, &owner), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(app->IsValidObjectHandle(h, 7, &owner), CKR_OK);
  // Object 7 belongs to the card token and not to a session, so the handle is valid but no owning
  // session is reported.
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(app->IsValidObjectHandle(h, 8, &owner), CKR_OBJECT_HANDLE_INVALID);
}

// The child of a fork must not use the parent's state; its own
// initialisation starts afresh and the parent's session lives on.
TEST_F(AppTest, ForkedChildStartsAfresh)
{
  init();
  const CK_SESSION_HANDLE h = open(0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child gathers its failures as bits and leaves by _exit, so it never returns into the test
  // runner it inherited. Each check has its own bit: an exit status of 6 means that checks 2 and 4
  // failed. All seven bits add up to 127, which fits in an exit status.
  if (pid == 0) {
    CK_ULONG n = 0;
    CK_SESSION_INFO info;
    int bad = 0;
    if (app->GetSlotList(CK_FALSE, nullptr, &n) != CKR_CRYPTOKI_NOT_INITIALIZED) bad |= 1;
    if (app->GetSessionInfo(h, &info) != CKR_CRYPTOKI_NOT_INITIALIZED) bad |= 2;
    if (app->Finalize(nullptr) != CKR_CRYPTOKI_NOT_INITIALIZED) bad |= 4;
    if (app->Initialize(nullptr) != CKR_OK) bad |= 8;
    if (app->GetSessionInfo(h, &info) != CKR_SESSION_HANDLE_INVALID) bad |= 16;
    if (app->GetSlotList(CK_FALSE, nullptr, &n) != CKR_OK || n != 2) bad |= 32;
    CK_SESSION_HANDLE fresh = 0;
    // The parent's handle is never the child's new session.
    if (app->OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &fresh) != CKR_OK || fresh == h) bad |= 64;
    _exit(bad);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status to read, so that case has to fail here first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  CK_SESSION_INFO info;
  // The child initialised and opened a session of its own; none of that may reach the parent's
  // copy.
  EXPECT_EQ(app->GetSessionInfo(h, &info), CKR_OK);
}

// Each generation of forks notices that it is not the process that
// initialised: a child that initialised afresh and then forks again leaves
// its own child uninitialised too, while it keeps working itself.
TEST_F(AppTest, ForkedGrandchildStartsAfresh)
{
  init();
  CK_ULONG n = 0;
  ASSERT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);  // the parent has asked its pid
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int bad = 0;
    if (app->GetSlotList(CK_FALSE, nullptr, &n) != CKR_CRYPTOKI_NOT_INITIALIZED) bad |= 1;
    if (app->Initialize(nullptr) != CKR_OK) bad |= 2;
    if (app->GetSlotList(CK_FALSE, nullptr, &n) != CKR_OK) bad |= 4;
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      CK_ULONG m = 0;
      _exit(app->GetSlotList(CK_FALSE, nullptr, &m) == CKR_CRYPTOKI_NOT_INITIALIZED ? 0 : 1);
    }
    int status = 0;
    // A failed fork is tested first, because waitpid with -1 would wait for any child. A
    // grandchild that died from a signal counts as a failure too.
    if (grandchild < 0 || waitpid(grandchild, &status, 0) != grandchild || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      bad |= 8;
    // Forking must not cost the child its own initialisation.
    if (app->GetSlotList(CK_FALSE, nullptr, &n) != CKR_OK) bad |= 16;
    _exit(bad);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
}

// A child made by the clone system call itself runs no fork handlers; the
// kernel still tells it apart where it clears pages in a child.
TEST_F(AppTest, ChildOfARawCloneStartsAfresh)
{
  // A scratch page finds out at run time whether the kernel accepts the wipe request. The headers
  // may define the constant while the running kernel refuses it; without the constant, wipes stays
  // false and the test is skipped.
  void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  bool wipes = false;
#ifdef MADV_WIPEONFORK
  wipes = madvise(probe, 4096, MADV_WIPEONFORK) == 0;
#endif
  munmap(probe, 4096);
  SUITE_SKIP_UNLESS(wipes, "the kernel clears no pages in a child (MADV_WIPEONFORK)");
  init();
  CK_ULONG n = 0;
  ASSERT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);  // the parent has asked its pid
  // With SIGCHLD as the only flag and no new stack, clone behaves like fork: the child runs on in
  // a copy of the parent's memory. Calling it directly passes by the C library's fork and its
  // handlers, and SIGCHLD lets the plain waitpid below collect the child.
  const long pid = syscall(SYS_clone, static_cast<unsigned long>(SIGCHLD), nullptr, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CK_ULONG m = 0;
    // The child also leaves by a direct system call, so no exit handlers or buffered output
    // inherited from the parent run twice.
    syscall(SYS_exit_group, app->GetSlotList(CK_FALSE, nullptr, &m) == CKR_CRYPTOKI_NOT_INITIALIZED ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(static_cast<pid_t>(pid), &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
}

}  // namespace
