// The suite's device class over a module with the vendor PIN and token-data
// functions: a small module compiled by the test, which answers the standard
// calls through the scripted fake module and the vendor calls from its own
// script (PIN lists of any length or order, statuses, refusals, token data),
// recording what it was given. Shows the PIN list read and reordered, the
// standard list where the module's list cannot be used, the status table of
// the PIN information, and the unblock, initialisation and activation calls.
// A variant with the extended function list of another maker's modules shows
// the PIN change by role.
#include <dlfcn.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cards/IdPrimePKCS11Device.h"
#include "cards/KarvenPKCS11Device.h"
#include "cards/Pkcs11Utils.h"
#include "gui_support.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

// The module: standard calls forwarded to the fake (FAKE_PATH), vendor calls
// from a key/value script set through vnd_set. PIN i has the handle 100 + i.
const char* const kVendorSource = R"C(
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
typedef unsigned long UL;
typedef struct { UL size, id, type; unsigned char label[64]; unsigned char minLen, maxLen; UL prot, flags; } PinInfo;
static struct { char key[40]; long value; } script[128];
static int used;
static long *slot(const char *key) {
  for (int i = 0; i < used; ++i) if (strcmp(script[i].key, key) == 0) return &script[i].value;
  if (used == 128) return 0;
  strncpy(script[used].key, key, 39); script[used].value = 0; return &script[used++].value;
}
__attribute__((visibility("default"))) void vnd_set(const char *key, long v) { long *p = slot(key); if (p) *p = v; }
__attribute__((visibility("default"))) long vnd_get(const char *key) { long *p = slot(key); return p ? *p : 0; }
__attribute__((visibility("default"))) void vnd_reset(void) { used = 0; }
static long get(const char *key) { return vnd_get(key); }
static long pinKey(int i, const char *what) { char k[40]; snprintf(k, sizeof k, "pin.%d.%s", i, what); return get(k); }
static void count(const char *what) { vnd_set(what, get(what) + 1); }

__attribute__((visibility("default"))) UL C_GetFunctionList(void **list) {
  void *fake = dlopen(FAKE_PATH, RTLD_NOW);
  UL (*real)(void **) = fake ? (UL (*)(void **))dlsym(fake, "C_GetFunctionList") : 0;
  return real ? real(list) : 5;
}
__attribute__((visibility("default"))) UL KARVEN_PKCS11_GetPinList(UL s, UL *handles, UL *n) {
  (void)s; count("calls.list");
  if (get("rv.list")) return (UL)get("rv.list");
  long pins = get("pins");
  if (get("list.okcount")) { *n = (UL)get("list.okcount"); return 0; }
  if (get("calls.list") > 1 && get("list.still")) { *n = (UL)get("list.still"); return 0x150; }
  if (handles == 0 || *n < (UL)pins) { *n = (UL)pins; return 0x150; }
  for (long i = 0; i < pins; ++i) handles[i] = 100 + (UL)i;
  *n = (UL)pins; return 0;
}
__attribute__((visibility("default"))) UL KARVEN_PKCS11_GetPinInfo(UL s, UL h, PinInfo *info) {
  (void)s; count("calls.info");
  if (get("rv.info")) return (UL)get("rv.info");
  int i = (int)(h - 100);
  if (info->size != sizeof(PinInfo)) return 7;
  info->id = (UL)pinKey(i, "id"); info->type = (UL)pinKey(i, "type"); info->prot = (UL)pinKey(i, "prot");
  info->flags = (UL)pinKey(i, "flags"); info->minLen = (unsigned char)pinKey(i, "min");
  info->maxLen = (unsigned char)pinKey(i, "max");
  memset(info->label, ' ', 64); info->label[0] = (unsigned char)('A' + i);
  return 0;
}
__attribute__((visibility("default"))) UL KARVEN_PKCS11_GetPinStatus(UL s, UL h, UL *status) {
  (void)s; count("calls.status"); vnd_set("status.handle", (long)h);
  *status = (UL)pinKey((int)(h - 100), "status");
  return (UL)get("rv.status");
}
__attribute__((visibility("default"))) UL KARVEN_PKCS11_InitPin(UL s, UL h, unsigned char *prot, UL protLen,
    unsigned char *pin, UL pinLen, unsigned char *puk, UL pukLen) {
  (void)s; count("calls.init"); vnd_set("init.handle", (long)h);
  vnd_set("init.prot", prot ? (long)protLen : -1); vnd_set("init.new", pin ? (long)pinLen : -1);
  vnd_set("init.puk", puk ? (long)pukLen : -1);
  return (UL)get("rv.init");
}
#ifndef NO_CHANGE
__attribute__((visibility("default"))) UL KARVEN_PKCS11_ChangePin(void) { return 0; }
#endif
__attribute__((visibility("default"))) UL KARVEN_PKCS11_UnblockPin(UL s, UL h, unsigned char *puk, UL pukLen,
    unsigned char *pin, UL pinLen) {
  (void)s; (void)puk; (void)pin; count("calls.unblock"); vnd_set("unblock.handle", (long)h);
  vnd_set("unblock.puk", (long)pukLen); vnd_set("unblock.new", (long)pinLen);
  return (UL)get("rv.unblock");
}
__attribute__((visibility("default"))) UL KARVEN_PKCS11_GetTokenData(UL s, UL type, unsigned char *buf, UL *len) {
  char k[40]; (void)s; snprintf(k, sizeof k, "data.%lx", type); count("calls.getdata");
  char r[40]; snprintf(r, sizeof r, "rv.data.%lx", type);
  if (get(r)) return (UL)get(r);
  if (*len < 1) return 0x150;
  buf[0] = (unsigned char)get(k); *len = 1; return 0;
}
#ifdef WITH_ETC
/* The extended list of another maker's module: the PIN change by role at byte 300. */
static unsigned char extList[400];
static UL changeByRole(UL s, UL user, UL a, UL b, UL c, UL d, unsigned char *old, UL oldLen, unsigned char *pin,
    UL pinLen) {
  (void)s; (void)old; (void)pin; count("calls.role"); vnd_set("role.user", (long)user);
  vnd_set("role.zeros", (long)(a | b | c | d)); vnd_set("role.old", (long)oldLen); vnd_set("role.new", (long)pinLen);
  return (UL)get("rv.role");
}
__attribute__((visibility("default"))) UL ETC_GetFunctionListEx(void **list) {
  void *f = get("etc.null") ? 0 : (void *)changeByRole;
  memcpy(extList + 300, &f, sizeof f);
  *list = extList; return 0;
}
#endif
__attribute__((visibility("default"))) UL KARVEN_PKCS11_SetTokenData(UL s, UL type, unsigned char *buf, UL len) {
  (void)s; count("calls.setdata"); vnd_set("setdata.type", (long)type);
  vnd_set("setdata.value", len == 1 ? buf[0] : -1);
  return (UL)get("rv.setdata");
}
)C";

constexpr long kUser = static_cast<long>(CKU_USER);
constexpr long kSo = static_cast<long>(CKU_SO);
constexpr unsigned long kNone = CK_KARVEN_PIN_ID_NOT_PROTECTED;

class VendorModule : public ::testing::Test {
protected:
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("cc", "gcc");
    suitetest::writeFile(dir.file("vendor.c"), kVendorSource);
    fakeCopy = dir.file("libfake-under.so");
    path = dir.file("libkarvenp11.so");
    const std::string cc = "cc -shared -fPIC -O1 -w -o ";
    const std::string failed = suitetest::runAll(
        dir, {std::string("cp '") + FAKEP11_PATH + "' '" + fakeCopy + "'",
              cc + "libkarvenp11.so vendor.c -DFAKE_PATH='\"" + fakeCopy + "\"' -ldl",
              cc + "libfive.so vendor.c -DNO_CHANGE -DFAKE_PATH='\"" + fakeCopy + "\"' -ldl",
              cc + "libetc.so vendor.c -DWITH_ETC -DFAKE_PATH='\"" + fakeCopy + "\"' -ldl"});
    ASSERT_TRUE(failed.empty()) << failed;
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    set = reinterpret_cast<void (*)(const char*, long)>(dlsym(module, "vnd_set"));
    get = reinterpret_cast<long (*)(const char*)>(dlsym(module, "vnd_get"));
    ASSERT_TRUE(set != nullptr && get != nullptr);
    fake = dlopen(fakeCopy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, fake) << dlerror();
    fakeSet = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(fake, "fakep11_set"));
    ASSERT_NE(nullptr, fakeSet);
  }
  void TearDown() override
  {
    device.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    // Both modules stay loaded for the process: what they hold stays reachable
    // for the leak checker.
    PKCS11Device::unloadHandles();
  }

  // PIN i of the script.
  void pin(int i, long type, long id, unsigned long prot, long flags, long minLen, long maxLen, long status = 0)
  {
    const std::string p = "pin." + std::to_string(i) + ".";
    set((p + "type").c_str(), type);
    set((p + "id").c_str(), id);
    set((p + "prot").c_str(), static_cast<long>(prot));
    set((p + "flags").c_str(), flags);
    set((p + "min").c_str(), minLen);
    set((p + "max").c_str(), maxLen);
    set((p + "status").c_str(), status);
  }
  // The usual card: the user PIN (id 1, protected by 2) and the
  // administrator PIN (id 2), the administrator listed first.
  void usualCard(long userStatus = 0)
  {
    set("pins", 2);
    pin(0, kSo, 2, kNone, 0xA0, 8, 16);
    pin(1, kUser, 1, 2, 0x91, 4, 8, userStatus);
  }
  ::testing::AssertionResult load(const std::string& which = std::string())
  {
    if (device->initLib((which.empty() ? path : which).c_str()) != 0 || device->initSlots(1) != 0)
      return ::testing::AssertionFailure() << "the module did not load";
    return ::testing::AssertionSuccess();
  }

  suitetest::ScratchDir dir;
  std::string path, fakeCopy;
  void* module = nullptr;
  void* fake = nullptr;
  void (*set)(const char*, long) = nullptr;
  long (*get)(const char*) = nullptr;
  void (*fakeSet)(const char*, unsigned long) = nullptr;
  std::unique_ptr<KarvenPKCS11Device> device{new KarvenPKCS11Device};
};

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
    for (const char* key : {"pins", "rv.list", "list.still", "list.okcount", "rv.info", "calls.list"})
      set(key, 0);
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
    EXPECT_EQ(std::string("PIN użytkownika"),
              std::string(reinterpret_cast<const char*>(list->infos[0].label), 16));
    EXPECT_EQ(CKU_SO, list->infos[1].userType);
    EXPECT_EQ(2u, list->infos[1].ulPinId);
    EXPECT_EQ(kNone, list->infos[1].ulProtectingPinId);
    EXPECT_EQ(0xA0u, list->infos[1].flags);
    EXPECT_EQ(-1, list->status(0));
    EXPECT_EQ(-1, list->status(1));
    EXPECT_EQ(0, device->updatePINStatus(0, 0));
    EXPECT_EQ(-1, list->status(0));
  }
}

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
  pin(1, kUser, 1, 2, 0x90, 4, 8);
  int minLength = 0, maxLength = 0, tries = 0;
  bool cannotUnblock = false;
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_OK;
  set("rv.status", 0);
  ASSERT_EQ(0, device->getPinInfo(minLength, maxLength, state, tries, cannotUnblock, 0));
  EXPECT_TRUE(cannotUnblock);
  // No user PIN at all.
  set("pins", 1);
  EXPECT_EQ(-14, device->getPinInfo(minLength, maxLength, state, tries, cannotUnblock, 0));
}

TEST_F(VendorModule, UnblockOnlyABlockedPin)
{
  ASSERT_TRUE(load());
  usualCard(0);
  unsigned long status = 77;
  EXPECT_EQ(-14, device->unlockPin("12345678", "1234", 0, &status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ(0, get("calls.unblock"));

  usualCard(-3);
  EXPECT_EQ(0, device->unlockPin("12345678", "12345", 0, &status));
  EXPECT_EQ(static_cast<unsigned long>(-3L), status);
  EXPECT_EQ(1, get("calls.unblock"));
  EXPECT_EQ(101, get("unblock.handle"));
  EXPECT_EQ(8, get("unblock.puk"));
  EXPECT_EQ(5, get("unblock.new"));
  EXPECT_EQ(-1, device->isSession);  // closed after the attempt

  set("rv.unblock", static_cast<long>(CKR_PIN_INCORRECT));
  EXPECT_EQ(1, device->unlockPin("1", "2", 0, &status));
  EXPECT_EQ(CKR_PIN_INCORRECT, device->lastRv);
}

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
      EXPECT_EQ(CKR_USER_PIN_NOT_INITIALIZED, device->lastRv);
    }
  }
}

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
  EXPECT_EQ(1, device->activateCard("1", 0));
  EXPECT_EQ(0, get("calls.setdata"));
  set("pins", 1);  // the administrator PIN only
  pin(0, kSo, 2, kNone, 0xA0, 8, 16);
  EXPECT_EQ(-14, device->initPin("12345678", "654321", 0));
}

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
  EXPECT_EQ(1, get("calls.getdata"));
}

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
