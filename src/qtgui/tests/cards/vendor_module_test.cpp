// The suite's device class over a module with the vendor PIN and token-data
// functions (vendor_module_fixture.h): the PIN list read and reordered, the
// standard list where the module's list cannot be used, the status table of
// the PIN information, and the unblock, initialisation and activation calls.
// A variant with the extended function list of another maker's modules shows
// the PIN change by role.
#include "vendor_module_fixture.h"

namespace {

using cardtest::kNone;
using cardtest::kSo;
using cardtest::kUser;
using cardtest::VendorModule;

// Handles run from 100 by entry, so the usual card lists the administrator (100) before the user
// PIN (101). getPINList moves the administrator to the end, and handles and infos have to move
// together, hence both are compared at each position.
TEST_F(VendorModule, PinListIsReadWithTheAdministratorLast)
{
  usualCard();
  ASSERT_TRUE(load());
  EXPECT_TRUE(device->hasVendorPinFunctions());
  ASSERT_EQ(0, device->openSession(0, 1));
  ASSERT_EQ(0, device->getPINList());
  const KP11_PINInfo* list = device->pinInfo(0);
  ASSERT_NE(nullptr, list);
  EXPECT_FALSE(list->standardPins);
  ASSERT_EQ(2u, list->count);
  EXPECT_EQ(101u, list->handles[0]);
  EXPECT_EQ(CKU_USER, list->infos[0].userType);
  EXPECT_EQ(100u, list->handles[1]);
  EXPECT_EQ(CKU_SO, list->infos[1].userType);
  EXPECT_EQ(0, device->findUserPinIndex(0));
  EXPECT_EQ(1, device->findAdminPinIndex(0));
  EXPECT_EQ(4, list->infos[0].ulMinLen);
  EXPECT_EQ(8, list->infos[0].ulMaxLen);

  // Already last, or three PINs with the administrator in the middle.
  set("pins", 3);
  // The arguments are entry, user type, PIN id, protecting PIN's id, flags and length limits. With
  // the administrator at handle 101, the order 100, 101, 102 becomes 100, 102, 101: the user PINs
  // keep their order.
  pin(0, kUser, 1, 3, 0x91, 4, 8);
  pin(1, kSo, 3, kNone, 0xA0, 8, 8);
  pin(2, kUser, 2, 3, 0x90, 6, 6);
  ASSERT_EQ(0, device->getPINList());
  list = device->pinInfo(0);
  ASSERT_EQ(3u, list->count);
  EXPECT_EQ(100u, list->handles[0]);
  EXPECT_EQ(102u, list->handles[1]);
  EXPECT_EQ(101u, list->handles[2]);
  EXPECT_EQ(2, device->findAdminPinIndex(0));
}

// getPINList returns 0 in the fallback cases too, so a caller learns of the standard list from
// standardPins and not from the result.
TEST_F(VendorModule, ListsThatCannotBeUsedGiveTheStandardPins)
{
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, long>> script;
    unsigned long count;
    bool standard;
  };
  const Case cases[] = {
      {"twelvePinsAfterTheSecondCall", {{"pins", 12}}, 12, false},
      {"listRefused", {{"pins", 2}, {"rv.list", static_cast<long>(CKR_DEVICE_ERROR)}}, 2, true},
      {"moreThanSixtyFour", {{"pins", 65}}, 2, true},
      {"secondAnswerStillTooSmall", {{"pins", 12}, {"list.still", 30}}, 2, true},
      {"countBeyondTheArrays", {{"pins", 2}, {"list.okcount", 11}}, 2, true},
      {"infoRefused", {{"pins", 2}, {"rv.info", static_cast<long>(CKR_DEVICE_ERROR)}}, 2, true},
  };
  for (const Case& c : cases) {
    // The module keeps its script between cases, so each key a case can set goes back to 0 first.
    // Otherwise rv.list from listRefused would still refuse the list in the later cases and hide
    // what they test.
    for (const char* key : {"pins", "rv.list", "list.still", "list.okcount", "rv.info", "calls.list"})
      set(key, 0);
    // The administrator is entry 0, so the twelve-PIN case passes only if it has moved from the
    // first place to index 11.
    for (int i = 0; i < 12; ++i)
      pin(i, i == 0 ? kSo : kUser, i + 1, kNone, 0x10, 4, 8);
    for (const auto& k : c.script)
      set(k.first, k.second);
    device.reset(new KarvenPKCS11Device);
    ASSERT_TRUE(load()) << c.what;
    ASSERT_EQ(0, device->openSession(0, 1)) << c.what;
    ASSERT_EQ(0, device->getPINList()) << c.what;
    const KP11_PINInfo* list = device->pinInfo(0);
    ASSERT_NE(nullptr, list) << c.what;
    EXPECT_EQ(c.standard, list->standardPins) << c.what;
    EXPECT_EQ(c.count, list->count) << c.what;
    EXPECT_LE(list->count, list->capacity) << c.what;
    if (!c.standard) {
      EXPECT_EQ(CKU_SO, list->infos[list->count - 1].userType) << c.what;
      continue;
    }
    // The user PIN first, the administrator's second, both unavailable.
    EXPECT_EQ(CKU_USER, list->infos[0].userType);
    EXPECT_EQ(1u, list->infos[0].ulPinId);
    EXPECT_EQ(2u, list->infos[0].ulProtectingPinId);
    EXPECT_EQ(0x90u, list->infos[0].flags);
    // The label is compared by length, 16 bytes for 15 characters, because "ż" takes two bytes in
    // UTF-8.
    EXPECT_EQ(std::string("PIN użytkownika"),
              std::string(reinterpret_cast<const char*>(list->infos[0].label), 16));
    EXPECT_EQ(CKU_SO, list->infos[1].userType);
    EXPECT_EQ(2u, list->infos[1].ulPinId);
    EXPECT_EQ(kNone, list->infos[1].ulProtectingPinId);
    EXPECT_EQ(0xA0u, list->infos[1].flags);
    // Status -1 means unknown. With the standard list updatePINStatus still reports success but
    // leaves the -1 in place.
    EXPECT_EQ(-1, list->status(0));
    EXPECT_EQ(-1, list->status(1));
    EXPECT_EQ(0, device->updatePINStatus(0, 0));
    EXPECT_EQ(-1, list->status(0));
  }
}

// The PIN state comes from two answers, the status number and the return code. Here -3, -2 and -1
// name states and give 0 tries, while a positive number is the tries left. CKR_PIN_EXPIRED changes
// only a positive status: 3 becomes expired with 3 tries, but -2 stays not initialized and 0 stays
// OK. With the two other errors the number is ignored, so 3 gives unknown and 0 tries.
TEST_F(VendorModule, PinInformationFollowsTheStatus)
{
  struct Case {
    long status;
    CK_RV rv;
    PKCS11Device::PINState state;
    int tries;
  };
  const Case cases[] = {
      {-3, CKR_OK, PKCS11Device::PINSTATE_BLOCKED, 0},
      {-2, CKR_OK, PKCS11Device::PINSTATE_NOT_INITIALIZED, 0},
      {-1, CKR_OK, PKCS11Device::PINSTATE_UNKNOWN, 0},
      {0, CKR_OK, PKCS11Device::PINSTATE_OK, 0},
      {3, CKR_OK, PKCS11Device::PINSTATE_OK, 3},
      {3, CKR_PIN_EXPIRED, PKCS11Device::PINSTATE_EXPIRED, 3},
      {1, CKR_PIN_EXPIRED, PKCS11Device::PINSTATE_EXPIRED, 1},
      {-2, CKR_PIN_EXPIRED, PKCS11Device::PINSTATE_NOT_INITIALIZED, 0},
      {0, CKR_PIN_EXPIRED, PKCS11Device::PINSTATE_OK, 0},
      {3, CKR_DEVICE_ERROR, PKCS11Device::PINSTATE_UNKNOWN, 0},
      {3, CKR_FUNCTION_NOT_SUPPORTED, PKCS11Device::PINSTATE_UNKNOWN, 0},
  };
  ASSERT_TRUE(load());
  for (const Case& c : cases) {
    usualCard(c.status);
    set("rv.status", static_cast<long>(c.rv));
    // The lengths, the tries and cannotUnblock start at values that no row expects, so an output
    // that getPinInfo leaves unwritten fails the checks.
    int minLength = -1, maxLength = -1, tries = -1;
    bool cannotUnblock = true;
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_OK;
    ASSERT_EQ(0, device->getPinInfo(minLength, maxLength, state, tries, cannotUnblock, 0)) << c.status << c.rv;
    EXPECT_EQ(c.state, state) << c.status << " rv " << c.rv;
    EXPECT_EQ(c.tries, tries) << c.status << " rv " << c.rv;
    EXPECT_EQ(4, minLength);
    EXPECT_EQ(8, maxLength);
    EXPECT_FALSE(cannotUnblock);  // the user PIN can be unblocked (flag 0x1)
    EXPECT_EQ(101, get("status.handle"));
    EXPECT_EQ(0, device->isSession);
  }
  // A user PIN protected by another one and without the unblock flag.
  usualCard();
  // Only the flags decide here: 0x90 lacks the 0x1 bit, and the PIN cannot be unblocked although
  // PIN 2 is named as protecting it.
  pin(1, kUser, 1, 2, 0x90, 4, 8);
  int minLength = 0, maxLength = 0, tries = 0;
  bool cannotUnblock = false;
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_OK;
  set("rv.status", 0);
  ASSERT_EQ(0, device->getPinInfo(minLength, maxLength, state, tries, cannotUnblock, 0));
  EXPECT_TRUE(cannotUnblock);
  // No user PIN at all.
  set("pins", 1);
  // The same device answered for a user PIN just before, so getPinInfo has to read the list anew
  // on each call to notice that the PIN is gone.
  EXPECT_EQ(-14, device->getPinInfo(minLength, maxLength, state, tries, cannotUnblock, 0));
}

TEST_F(VendorModule, UnblockOnlyABlockedPin)
{
  ASSERT_TRUE(load());
  usualCard(0);
  unsigned long status = 77;
  // A PIN that is not blocked is refused with -14 before the module's unblock function is reached.
  // The status is still handed out, replacing the 77.
  EXPECT_EQ(-14, device->unlockPin("12345678", "1234", 0, &status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ(0, get("calls.unblock"));

  usualCard(-3);
  EXPECT_EQ(0, device->unlockPin("12345678", "12345", 0, &status));
  // The status output is unsigned, so the blocked state -3 arrives wrapped round and has to be
  // compared through the same cast.
  EXPECT_EQ(static_cast<unsigned long>(-3L), status);
  EXPECT_EQ(1, get("calls.unblock"));
  EXPECT_EQ(101, get("unblock.handle"));
  // The module records lengths; 8 and 5 differ, so swapped PUK and new PIN would show.
  EXPECT_EQ(8, get("unblock.puk"));
  EXPECT_EQ(5, get("unblock.new"));
  EXPECT_EQ(-1, device->isSession);  // closed after the attempt

  set("rv.unblock", static_cast<long>(CKR_PIN_INCORRECT));
  // Result 1 stands for a refusal by the module, with the module's own code kept in lastRv.
  EXPECT_EQ(1, device->unlockPin("1", "2", 0, &status));
  EXPECT_EQ(CKR_PIN_INCORRECT, device->lastRv);
}

// initCard first asks for the user PIN's status and calls the module's init function only for an
// expired PIN with 3 or 4 tries in these rows. Expired with 5 tries gives 1, and states -2 and -1
// give -14. The status and the expired flag are written on the refusals as well, so a caller can
// tell them apart.
TEST_F(VendorModule, CardInitialisationNeedsAnExpiredUserPin)
{
  ASSERT_TRUE(load());
  struct Case {
    long status;
    CK_RV rv;
    int result;
    bool expired;
    bool initCalled;
  };
  const Case cases[] = {
      {3, CKR_PIN_EXPIRED, 0, true, true},
      {4, CKR_PIN_EXPIRED, 0, true, true},
      {5, CKR_PIN_EXPIRED, 1, true, false},
      {-2, CKR_OK, -14, false, false},
      {-1, CKR_PIN_EXPIRED, -14, true, false},
      {0, CKR_OK, 1, false, false},
      {3, CKR_DEVICE_ERROR, 1, false, false},
  };
  for (const Case& c : cases) {
    usualCard(c.status);
    set("rv.status", static_cast<long>(c.rv));
    set("calls.init", 0);
    (void)device->closeSession();
    unsigned long status = 0;
    // Starting from the opposite value proves that initCard writes the flag in each row.
    bool expired = !c.expired;
    EXPECT_EQ(c.result, device->initCard("123456", "4321", "87654321", 0, &status, &expired)) << c.status;
    EXPECT_EQ(c.expired, expired) << c.status;
    EXPECT_EQ(static_cast<unsigned long>(c.status), status) << c.status;
    EXPECT_EQ(c.initCalled ? 1 : 0, get("calls.init")) << c.status;
    if (c.initCalled) {
      EXPECT_EQ(101, get("init.handle"));
      EXPECT_EQ(6, get("init.prot"));
      EXPECT_EQ(4, get("init.new"));
      EXPECT_EQ(8, get("init.puk"));
    }
    if (c.status == 0) {
      // The module answered CKR_OK for status 0, so this code is put into lastRv by the device
      // class itself.
      EXPECT_EQ(CKR_USER_PIN_NOT_INITIALIZED, device->lastRv);
    }
  }
}

// initPin and activateCard share the module's init function but aim it at different PINs: initPin
// at the user PIN (handle 101), activateCard at the administrator's (100). Neither the protecting
// PIN nor the PUK is recorded for initPin, hence the -1 values. After the PIN is set, activateCard
// writes 0 to the not-activated item.
TEST_F(VendorModule, UserPinSetAndCardActivatedWithTheAdministratorPin)
{
  usualCard();
  ASSERT_TRUE(load());
  ASSERT_EQ(0, device->initPin("12345678", "654321", 0));
  EXPECT_EQ(101, get("init.handle"));
  EXPECT_EQ(-1, get("init.prot"));
  EXPECT_EQ(6, get("init.new"));
  EXPECT_EQ(-1, get("init.puk"));

  ASSERT_EQ(0, device->activateCard("99887766", 0));
  EXPECT_EQ(100, get("init.handle"));
  EXPECT_EQ(8, get("init.new"));
  EXPECT_EQ(static_cast<long>(CKA_KARVEN_NOT_ACTIVATED), get("setdata.type"));
  EXPECT_EQ(0, get("setdata.value"));

  set("rv.init", static_cast<long>(CKR_PIN_LEN_RANGE));
  set("calls.setdata", 0);
  // When setting the PIN fails, the not-activated item must stay untouched, or the card would
  // count as activated without its new PIN.
  EXPECT_EQ(1, device->activateCard("1", 0));
  EXPECT_EQ(0, get("calls.setdata"));
  set("pins", 1);  // the administrator PIN only
  pin(0, kSo, 2, kNone, 0xA0, 8, 16);
  EXPECT_EQ(-14, device->initPin("12345678", "654321", 0));
}

// The items are read in the order cloud, not activated, agent. A failure at the agent item
// therefore leaves the earlier outputs filled: the fourth row returns -9 with notActivated already
// true. Callers have to check the result before they use the flags.
TEST_F(VendorModule, TokenDataSetsFlagsAndMapsRefusals)
{
  ASSERT_TRUE(load());
  ASSERT_EQ(0, device->openSession(0, 1));
  struct Case {
    long cloud, notActivated, agent;
    CK_RV rvAgent;
    int result;
    bool wantCloud, wantNotActivated, wantAgent;
  };
  const Case cases[] = {
      {1, 0, 0, CKR_OK, 0, true, false, false},
      {0, 1, 1, CKR_OK, 0, false, true, true},
      {2, 0, 0, CKR_OK, 0, false, false, false},  // only 1 means true
      {0, 1, 0, CKR_ATTRIBUTE_TYPE_INVALID, -9, false, true, false},
      {0, 0, 0, CKR_ATTRIBUTE_SENSITIVE, -9, false, false, false},
      {0, 0, 0, CKR_FUNCTION_NOT_SUPPORTED, -13, false, false, false},
      {0, 0, 0, CKR_BUFFER_TOO_SMALL, -1, false, false, false},
      {0, 0, 0, CKR_DEVICE_ERROR, 1, false, false, false},
  };
  for (const Case& c : cases) {
    set("data.abec1006", c.cloud);
    set("data.abec1001", c.notActivated);
    set("data.abec1005", c.agent);
    set("rv.data.abec1005", static_cast<long>(c.rvAgent));
    bool cloud = false, notActivated = false, agent = false;
    EXPECT_EQ(c.result, device->getTokenData(notActivated, agent, cloud)) << c.rvAgent;
    EXPECT_EQ(c.wantCloud, cloud);
    EXPECT_EQ(c.wantNotActivated, notActivated);
    EXPECT_EQ(c.wantAgent, agent);
  }
  // A failure of the first item ends the reading.
  set("rv.data.abec1006", static_cast<long>(CKR_DEVICE_ERROR));
  set("calls.getdata", 0);
  bool a = false, b = false, c = false;
  EXPECT_EQ(1, device->getTokenData(a, b, c));
  // The agent item still fails from the last row and would give the same result 1, so only the
  // call count proves that reading stopped at the first item.
  EXPECT_EQ(1, get("calls.getdata"));
}

// The vendor functions are taken all or none: with one PIN function absent, reading the token data
// is refused with -13 too, although it is not a PIN function.
TEST_F(VendorModule, FiveOfTheSixPinFunctionsBindNothingMore)
{
  ASSERT_TRUE(load(dir.file("libfive.so")));
  EXPECT_FALSE(device->hasVendorPinFunctions());
  ASSERT_EQ(0, device->openSession(0, 1));
  bool a = false, b = false, c = false;
  EXPECT_EQ(-13, device->getTokenData(a, b, c));
  EXPECT_EQ(-13, device->getPINList());
}

TEST_F(VendorModule, UtilityServiceListsTheSuitesTokensWithTheirData)
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  ASSERT_EQ(0, p11.initLibrary(QString::fromStdString(path)));
  ASSERT_TRUE(p11.isKarvenModule());
  set("data.abec1001", 1);
  set("data.abec1005", 1);
  QList<TokenDescription> tokens;
  // The list call reads the vendor data of each token itself. Below, a token whose data fails is
  // dropped while the call still returns 0, so an empty list does not mean an error.
  ASSERT_EQ(0, p11.getTokenList(tokens, false, false));
  ASSERT_EQ(1, tokens.size());
  EXPECT_TRUE(tokens[0].notActivated);
  EXPECT_TRUE(tokens[0].agentAuthenticated);
  EXPECT_FALSE(tokens[0].cloudToken);
  // A token whose data cannot be read is left out.
  set("rv.data.abec1006", static_cast<long>(CKR_FUNCTION_NOT_SUPPORTED));
  tokens.clear();
  EXPECT_EQ(0, p11.getTokenList(tokens, false, false));
  EXPECT_TRUE(tokens.isEmpty());
  (void)fakeSet;
}

TEST_F(VendorModule, OtherMakersPinChangeByRoleGoesThroughTheExtendedList)
{
  // Loading the same file again yields the same loaded copy, so switches set through this handle
  // reach the module that each device opens below. Keeping the handle open also keeps the counters
  // alive between rows.
  void* etc = dlopen(dir.file("libetc.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, etc) << dlerror();
  auto etcSet = reinterpret_cast<void (*)(const char*, long)>(dlsym(etc, "vnd_set"));
  auto etcGet = reinterpret_cast<long (*)(const char*)>(dlsym(etc, "vnd_get"));
  ASSERT_TRUE(etcSet != nullptr && etcGet != nullptr);
  struct Case {
    const char* what;
    bool nullEntry;
    CK_RV rv;
    int result;
    CK_RV lastRv;
    long calls;
  };
  const Case cases[] = {
      {"changed", false, CKR_OK, 0, CKR_OK, 1},
      {"refused", false, CKR_PIN_INCORRECT, 1, CKR_PIN_INCORRECT, 1},
      {"noFunctionAtItsPlace", true, CKR_OK, 1, CKR_FUNCTION_NOT_SUPPORTED, 0},
  };
  const std::string etcPath = dir.file("libetc.so");
  for (const Case& c : cases) {
    // The switches are set before initLib, so that whatever the device takes from the module while
    // loading already follows the row.
    etcSet("etc.null", c.nullEntry ? 1 : 0);
    etcSet("rv.role", static_cast<long>(c.rv));
    etcSet("calls.role", 0);
    IdPrimePKCS11Device other;
    ASSERT_EQ(0, other.initLib(etcPath.c_str())) << c.what;
    ASSERT_NE(nullptr, other.extendedFunctionList()) << c.what;
    ASSERT_EQ(0, other.initSlots(1)) << c.what;
    ASSERT_EQ(0, other.openSession(0, 0)) << c.what;
    const unsigned char old[] = "1234", neu[] = "567890";
    EXPECT_EQ(c.result, other.changePIN(old, 4, neu, 6, CKU_SO)) << c.what;
    EXPECT_EQ(c.lastRv, other.lastRv) << c.what;
    EXPECT_EQ(c.calls, etcGet("calls.role")) << c.what;
    // In the row without a function nothing new is recorded, and these keys could still hold the
    // values of the row before.
    if (c.calls != 0) {
      EXPECT_EQ(static_cast<long>(CKU_SO), etcGet("role.user"));
      EXPECT_EQ(0, etcGet("role.zeros"));
      EXPECT_EQ(4, etcGet("role.old"));
      EXPECT_EQ(6, etcGet("role.new"));
    }
    (void)other.closeSession();
  }
}

}  // namespace
