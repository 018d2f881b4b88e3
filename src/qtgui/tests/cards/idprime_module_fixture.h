#pragma once
// The stand-in of another maker's IDPrime module, built by the test under a
// file name containing "IDPrimePKCS11": its standard calls go to SoftHSM, with
//  - the token strings rewritten: every token shows the serial number of the
//    script's "serial" (two tokens of one card), and a SoftHSM token labelled
//    "<name>-sig" shows as "<name> (Digital Signature Pin)";
//  - CKF_USER_PIN_TO_BE_CHANGED on the token of slot position i when the
//    script holds "tbc.<i>";
//  - ETC_GetFunctionListEx, whose list holds at byte 300 the PIN change by
//    role (CKU_USER: C_SetPIN on the session; CKU_SO: the same logged in as
//    the security officer), absent with the script's "etc.null";
//  - refusals: "rv.<call>" answers that value instead of SoftHSM (calls
//    login, initpin, setpin, role, tokeninfo);
//  - a call log: "calls.<call>" counts, "role.user", "role.zeros",
//    "role.old" and "role.new" keep the last change by role's arguments;
//  - object writes and deletions: "create.first" and "destroy.first" hold
//    the position (1, 2, ...) of the first C_CreateObject and
//    C_DestroyObject among both; "fail.create" = N refuses the next N
//    C_CreateObject calls (CKR_DEVICE_MEMORY).
#include <dlfcn.h>

#include <memory>
#include <string>

#include "softhsm_fixture.h"

namespace cardtest {

inline const char* const kIdPrimeSource = R"C(
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <p11-kit/pkcs11.h>
static struct { char key[40]; long value; } script[64];
static int used;
static long *entry(const char *key) {
  for (int i = 0; i < used; ++i) if (strcmp(script[i].key, key) == 0) return &script[i].value;
  if (used == 64) return 0;
  strncpy(script[used].key, key, 39); script[used].value = 0; return &script[used++].value;
}
__attribute__((visibility("default"))) void idp_set(const char *key, long v) { long *p = entry(key); if (p) *p = v; }
__attribute__((visibility("default"))) long idp_get(const char *key) { long *p = entry(key); return p ? *p : 0; }
__attribute__((visibility("default"))) void idp_reset(void) { used = 0; }
static void count(const char *call) { char k[40]; snprintf(k, sizeof k, "calls.%s", call); idp_set(k, idp_get(k) + 1); }
static CK_RV refusal(const char *call) { char k[40]; snprintf(k, sizeof k, "rv.%s", call); return (CK_RV)idp_get(k); }

static CK_FUNCTION_LIST real, ours;

static void put(CK_UTF8CHAR *field, size_t size, const char *text) {
  memset(field, ' ', size); memcpy(field, text, strlen(text) < size ? strlen(text) : size);
}
static CK_RV tokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO *info) {
  count("tokeninfo");
  if (refusal("tokeninfo")) return refusal("tokeninfo");
  CK_RV rv = real.C_GetTokenInfo(slot, info);
  if (rv != CKR_OK) return rv;
  char serial[17]; snprintf(serial, sizeof serial, "IDP%013ld", idp_get("serial"));
  put(info->serialNumber, sizeof info->serialNumber, serial);
  char label[33]; memcpy(label, info->label, 32); label[32] = 0;
  for (int i = 31; i >= 0 && label[i] == ' '; --i) label[i] = 0;
  size_t n = strlen(label);
  if (n > 4 && strcmp(label + n - 4, "-sig") == 0) {
    label[n - 4] = 0;
    char shown[64]; snprintf(shown, sizeof shown, "%s (Digital Signature Pin)", label);
    put(info->label, sizeof info->label, shown);
  }
  /* The slot's position in the list of slots with a token. */
  CK_SLOT_ID ids[16]; CK_ULONG count16 = 16;
  if (real.C_GetSlotList(CK_TRUE, ids, &count16) == CKR_OK)
    for (CK_ULONG i = 0; i < count16; ++i) {
      char k[40]; snprintf(k, sizeof k, "tbc.%lu", i);
      if (ids[i] == slot && idp_get(k)) info->flags |= CKF_USER_PIN_TO_BE_CHANGED;
    }
  return CKR_OK;
}
static CK_RV login(CK_SESSION_HANDLE s, CK_USER_TYPE who, CK_UTF8CHAR *pin, CK_ULONG len) {
  count("login");
  return refusal("login") ? refusal("login") : real.C_Login(s, who, pin, len);
}
static CK_RV initPin(CK_SESSION_HANDLE s, CK_UTF8CHAR *pin, CK_ULONG len) {
  count("initpin");
  return refusal("initpin") ? refusal("initpin") : real.C_InitPIN(s, pin, len);
}
static CK_RV setPin(CK_SESSION_HANDLE s, CK_UTF8CHAR *old, CK_ULONG oldLen, CK_UTF8CHAR *pin, CK_ULONG len) {
  count("setpin");
  return refusal("setpin") ? refusal("setpin") : real.C_SetPIN(s, old, oldLen, pin, len);
}
static CK_RV changeByRole(CK_SESSION_HANDLE s, CK_USER_TYPE who, CK_ULONG a, CK_ULONG b, CK_ULONG c, CK_ULONG d,
    CK_UTF8CHAR *old, CK_ULONG oldLen, CK_UTF8CHAR *pin, CK_ULONG len) {
  count("role"); idp_set("role.user", (long)who); idp_set("role.zeros", (long)(a | b | c | d));
  idp_set("role.old", (long)oldLen); idp_set("role.new", (long)len);
  if (refusal("role")) return refusal("role");
  if (who == CKU_USER) return real.C_SetPIN(s, old, oldLen, pin, len);
  if (who != CKU_SO) return CKR_USER_TYPE_INVALID;
  CK_RV rv = real.C_Login(s, CKU_SO, old, oldLen);
  if (rv != CKR_OK) return rv;
  rv = real.C_SetPIN(s, old, oldLen, pin, len);
  real.C_Logout(s);
  return rv;
}
static void sequence(const char *first) {
  idp_set("seq", idp_get("seq") + 1);
  if (!idp_get(first)) idp_set(first, idp_get("seq"));
}
static CK_RV createObject(CK_SESSION_HANDLE s, CK_ATTRIBUTE_PTR t, CK_ULONG n, CK_OBJECT_HANDLE_PTR o) {
  count("create"); sequence("create.first");
  if (idp_get("fail.create") > 0) { idp_set("fail.create", idp_get("fail.create") - 1); return CKR_DEVICE_MEMORY; }
  return real.C_CreateObject(s, t, n, o);
}
static CK_RV destroyObject(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o) {
  count("destroy"); sequence("destroy.first");
  return real.C_DestroyObject(s, o);
}
static unsigned char extList[400];

static CK_RV getFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  void *hsm = dlopen(SOFTHSM_PATH, RTLD_NOW);
  typedef CK_RV (*GetFn)(CK_FUNCTION_LIST_PTR_PTR);
  GetFn get = hsm ? (GetFn)dlsym(hsm, "C_GetFunctionList") : 0;
  CK_FUNCTION_LIST_PTR theirs = 0;
  if (!get || get(&theirs) != CKR_OK) return CKR_GENERAL_ERROR;
  real = *theirs; ours = *theirs;
  ours.C_GetFunctionList = getFunctionList;
  ours.C_GetTokenInfo = tokenInfo; ours.C_Login = login; ours.C_InitPIN = initPin; ours.C_SetPIN = setPin;
  ours.C_CreateObject = createObject; ours.C_DestroyObject = destroyObject;
  *list = &ours;
  return CKR_OK;
}
__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  return getFunctionList(list);
}
__attribute__((visibility("default"))) CK_RV ETC_GetFunctionListEx(void **list) {
  count("etc");
  void *f = idp_get("etc.null") ? 0 : (void *)changeByRole;
  memcpy(extList + 300, &f, sizeof f);
  *list = extList; return CKR_OK;
}
)C";

// The vendor's module: the stand-in, whose change by role also knows the
// signature-PIN role (the user PIN of the card's "-sig" token) and the PUK
// role (the security officer's PIN), refuses one role on "rv.role.<hex>", and
// logs every change: "role.<n>.user", "role.<n>.sig" (1 when its session is
// on the qualified token's slot) and "role.<n>.rw".
// `source`: the stand-in's, or a test's copy of it with changes of its own.
inline std::string idPrimeVendorSource(std::string source = kIdPrimeSource)
{
  const auto patch = [&source](const std::string& at, const std::string& before, const std::string& after) {
    const std::size_t where = source.find(at);
    if (where == std::string::npos)
      return false;
    source.replace(where, at.size(), before + at + after);
    return true;
  };
  const bool patched =
      patch("static CK_RV changeByRole(", R"C(
static int onSigToken(CK_SLOT_ID slot) {
  CK_TOKEN_INFO info;
  if (real.C_GetTokenInfo(slot, &info) != CKR_OK) return 0;
  char label[33]; memcpy(label, info.label, 32); label[32] = 0;
  for (int j = 31; j >= 0 && label[j] == ' '; --j) label[j] = 0;
  size_t l = strlen(label);
  return l > 4 && strcmp(label + l - 4, "-sig") == 0;
}
static CK_RV sigPin(CK_UTF8CHAR *old, CK_ULONG oldLen, CK_UTF8CHAR *pin, CK_ULONG len) {
  CK_SLOT_ID ids[16]; CK_ULONG n = 16;
  if (real.C_GetSlotList(CK_TRUE, ids, &n) != CKR_OK) return CKR_GENERAL_ERROR;
  for (CK_ULONG i = 0; i < n; ++i) {
    if (!onSigToken(ids[i])) continue;
    CK_SESSION_HANDLE s;
    CK_RV rv = real.C_OpenSession(ids[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, 0, 0, &s);
    if (rv != CKR_OK) return rv;
    rv = real.C_SetPIN(s, old, oldLen, pin, len);
    real.C_CloseSession(s);
    return rv;
  }
  return CKR_TOKEN_NOT_PRESENT;
}
)C",
            "") &&
      patch("  if (refusal(\"role\")) return refusal(\"role\");", R"C(
  { long n = idp_get("calls.role") - 1; char k[40]; CK_SESSION_INFO si;
    snprintf(k, sizeof k, "role.%ld.user", n); idp_set(k, (long)who);
    if (real.C_GetSessionInfo(s, &si) == CKR_OK) {
      snprintf(k, sizeof k, "role.%ld.sig", n); idp_set(k, onSigToken(si.slotID));
      snprintf(k, sizeof k, "role.%ld.rw", n); idp_set(k, (si.flags & CKF_RW_SESSION) != 0);
    }
    snprintf(k, sizeof k, "rv.role.%lx", (unsigned long)who);
    if (idp_get(k)) return (CK_RV)idp_get(k); }
)C",
            "") &&
      patch("  if (who != CKU_SO) return CKR_USER_TYPE_INVALID;", R"C(
  if (who == 0x80000002UL) return sigPin(old, oldLen, pin, len);
  if (who == 0x80000003UL) who = CKU_SO;
)C",
            "");
  return patched ? source : std::string();
}

// SoftHSM behind the stand-in (built as libIDPrimePKCS11.so in the test's
// folder), its script reached through the exports.
class IdPrimeModule : public SoftHsmTest {
protected:
  void SetUp() override
  {
    SoftHsmTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("cc", "gcc");
    suitetest::writeFile(dir.file("idprime.c"), kIdPrimeSource);
    modulePath = dir.file("libIDPrimePKCS11.so");
    std::string out;
    ASSERT_TRUE(suitetest::run(dir,
                               std::string("cc -shared -fPIC -O1 -w -I/usr/include/p11-kit-1 -o '") + modulePath +
                                   "' idprime.c -DSOFTHSM_PATH='\"" + kSoftHsm + "\"' -ldl",
                               out))
        << out;
    // Stays loaded for the process: what it holds stays reachable for the
    // leak checker once the device lets it go.
    module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, module) << dlerror();
    set = reinterpret_cast<void (*)(const char*, long)>(dlsym(module, "idp_set"));
    get = reinterpret_cast<long (*)(const char*)>(dlsym(module, "idp_get"));
    auto reset = reinterpret_cast<void (*)()>(dlsym(module, "idp_reset"));
    ASSERT_TRUE(set != nullptr && get != nullptr && reset != nullptr);
    reset();
  }
  // The card of two tokens of one serial number: "<name>" and its signature
  // PIN's token "<name> (Digital Signature Pin)", each with its own PINs.
  ::testing::AssertionResult makeCard(const std::string& name, const std::string& userPin,
                                      const std::string& signaturePin)
  {
    if (auto r = makeToken(name, userPin); !r)
      return r;
    return makeToken(name + "-sig", signaturePin);
  }
  QString path() const { return QString::fromStdString(modulePath); }

  std::string modulePath;
  void* module = nullptr;
  void (*set)(const char*, long) = nullptr;
  long (*get)(const char*) = nullptr;
};

}  // namespace cardtest
