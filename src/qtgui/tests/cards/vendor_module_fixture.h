#pragma once
// The suite's module as the card tests compile it: a small module whose
// standard calls go to a copy of the scripted fake module and whose vendor
// calls (PIN lists of any length or order, statuses, PIN initialisation and
// unblocking, token data, the extended list of another maker's modules)
// answer from its own script, recording what they were given. With the
// script key "byslot" set, statuses and token data are read per slot
// ("s<slot>.pin.<i>.status", "s<slot>.data.<type>"), the slot being the
// session handle divided by 0x10000 (SlotPatch numbers the sessions so).
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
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

namespace cardtest {


// The module: standard calls forwarded to the fake (FAKE_PATH), vendor calls
// from a key/value script set through vnd_set. PIN i has the handle 100 + i.
inline const char* const kVendorSource = R"C(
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
/* With "byslot", a key of the session's slot: s<slot>.<key>. */
static long bySlot(UL s, const char *key) {
  if (!get("byslot")) return get(key);
  char k[40]; snprintf(k, sizeof k, "s%lu.%s", s >> 16, key); return get(k);
}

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
  count("calls.status"); vnd_set("status.handle", (long)h);
  char k[40]; snprintf(k, sizeof k, "pin.%d.status", (int)(h - 100));
  *status = (UL)bySlot(s, k);
  return (UL)bySlot(s, "rv.status");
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
  char k[40]; snprintf(k, sizeof k, "data.%lx", type); count("calls.getdata");
  char r[40]; snprintf(r, sizeof r, "rv.data.%lx", type);
  if (bySlot(s, r)) return (UL)bySlot(s, r);
  if (*len < 1) return 0x150;
  buf[0] = (unsigned char)bySlot(s, k); *len = 1; return 0;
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

inline constexpr long kUser = static_cast<long>(CKU_USER);
inline constexpr long kSo = static_cast<long>(CKU_SO);
inline constexpr unsigned long kNone = CK_KARVEN_PIN_ID_NOT_PROTECTED;

// The module compiled in a test's folder over a copy of the fake, both
// loaded, and the entry points of their scripts.
struct ScriptedVendorModule {
  // Builds `name` (and each of `variants`: a file name and its compiler
  // options) and loads it with `dlFlags` besides RTLD_NOW | RTLD_LOCAL.
  ::testing::AssertionResult build(suitetest::ScratchDir& dir, const std::string& name, int dlFlags = 0,
                                   const std::vector<std::pair<std::string, std::string>>& variants = {})
  {
    suitetest::writeFile(dir.file("vendor.c"), kVendorSource);
    fakeCopy = dir.file("libfake-under.so");
    modulePath = dir.file(name);
    const std::string cc = "cc -shared -fPIC -O1 -w -o ";
    const std::string fakeDefine = " -DFAKE_PATH='\"" + fakeCopy + "\"' -ldl";
    std::vector<std::string> steps{std::string("cp '") + FAKEP11_PATH + "' '" + fakeCopy + "'",
                                   cc + name + " vendor.c" + fakeDefine};
    for (const auto& v : variants)
      steps.push_back(cc + v.first + " vendor.c " + v.second + fakeDefine);
    const std::string failed = suitetest::runAll(dir, steps);
    if (!failed.empty())
      return ::testing::AssertionFailure() << failed;
    module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL | dlFlags);
    if (module == nullptr)
      return ::testing::AssertionFailure() << dlerror();
    set = reinterpret_cast<void (*)(const char*, long)>(dlsym(module, "vnd_set"));
    get = reinterpret_cast<long (*)(const char*)>(dlsym(module, "vnd_get"));
    fake = dlopen(fakeCopy.c_str(), RTLD_NOW | RTLD_LOCAL | dlFlags);
    if (fake == nullptr)
      return ::testing::AssertionFailure() << dlerror();
    fakeSet = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(fake, "fakep11_set"));
    fakeGet = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(fake, "fakep11_get"));
    if (set == nullptr || get == nullptr || fakeSet == nullptr || fakeGet == nullptr)
      return ::testing::AssertionFailure() << "a script entry point is missing";
    return ::testing::AssertionSuccess();
  }

  std::string modulePath, fakeCopy;
  void* module = nullptr;
  void* fake = nullptr;
  void (*set)(const char*, long) = nullptr;
  long (*get)(const char*) = nullptr;
  void (*fakeSet)(const char*, unsigned long) = nullptr;
  unsigned long (*fakeGet)(const char*) = nullptr;
};

class VendorModule : public ::testing::Test, protected ScriptedVendorModule {
protected:
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("cc", "gcc");
    ASSERT_TRUE(build(dir, "libkarvenp11.so", 0, {{"libfive.so", "-DNO_CHANGE"}, {"libetc.so", "-DWITH_ETC"}}));
    ASSERT_NE(nullptr, qApp);
    prepare();
  }
  // What a fixture adds once the module is built and its scripts reachable.
  virtual void prepare() {}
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
  // The module's path under the name the card tests use.
  std::string& path = modulePath;
  std::unique_ptr<KarvenPKCS11Device> device{new KarvenPKCS11Device};
};

// What one slot's token shows instead of the fake's fixed records (empty
// texts and a negative count: the fake's own).
struct TokenLook {
  std::string label, maker, model, serial, utcTime;
  long sessions = -1;
};

// Patches the function list that the process keeps for a loaded module: its
// sessions are numbered by slot (slot id * 0x10000 + n), and the token
// records of the slots in `looks` (by slot id: the fake's first slot is 10)
// show those values. Stays until the module is loaded anew.
class SlotPatch {
public:
  static ::testing::AssertionResult install(const std::string& path)
  {
    std::shared_ptr<PKCS11LibInfo> record;
    if (!PKCS11Device::getHandle(path.c_str(), record) || !record)
      return ::testing::AssertionFailure() << "not loaded: " << path;
    if (record->functions.C_OpenSession != &openSession) {
      realOpen() = record->functions.C_OpenSession;
      realTokenInfo() = record->functions.C_GetTokenInfo;
      record->functions.C_OpenSession = &openSession;
      record->functions.C_GetTokenInfo = &tokenInfo;
    }
    return ::testing::AssertionSuccess();
  }
  static std::map<CK_SLOT_ID, TokenLook>& looks()
  {
    static std::map<CK_SLOT_ID, TokenLook> m;
    return m;
  }

private:
  using OpenFn = decltype(CK_FUNCTION_LIST::C_OpenSession);
  using TokenInfoFn = decltype(CK_FUNCTION_LIST::C_GetTokenInfo);
  static OpenFn& realOpen()
  {
    static OpenFn f = nullptr;
    return f;
  }
  static TokenInfoFn& realTokenInfo()
  {
    static TokenInfoFn f = nullptr;
    return f;
  }
  static CK_RV openSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR app, CK_NOTIFY notify,
                           CK_SESSION_HANDLE_PTR session)
  {
    static CK_ULONG next = 1;
    const CK_RV rv = realOpen()(slot, flags, app, notify, session);
    if (rv == CKR_OK)
      *session = (slot << 16) | (next++ & 0xFFFF);
    return rv;
  }
  template <std::size_t N>
  static void put(CK_UTF8CHAR (&field)[N], const std::string& text)
  {
    if (text.empty())
      return;
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
  }
  static CK_RV tokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info)
  {
    const CK_RV rv = realTokenInfo()(slot, info);
    auto it = looks().find(slot);
    if (rv != CKR_OK || it == looks().end())
      return rv;
    put(info->label, it->second.label);
    put(info->manufacturerID, it->second.maker);
    put(info->model, it->second.model);
    put(info->serialNumber, it->second.serial);
    if (!it->second.utcTime.empty()) {
      std::memset(info->utcTime, ' ', sizeof info->utcTime);
      std::memcpy(info->utcTime, it->second.utcTime.data(),
                  std::min(sizeof info->utcTime, it->second.utcTime.size()));
    }
    if (it->second.sessions >= 0)
      info->ulSessionCount = static_cast<CK_ULONG>(it->second.sessions);
    return rv;
  }
};

}  // namespace cardtest
