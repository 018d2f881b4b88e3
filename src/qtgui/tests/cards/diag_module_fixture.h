#pragma once
// A module that shows SoftHSM's tokens the way other readers and makers show
// theirs, built by the test: its calls go to SoftHSM, and a script (texts set
// through the export dm_set) rewrites what the slot and token records say or
// makes calls fail. Keys, with <p> the slot's position among the slots with a
// token:
//  - "desc.<p>", "maker.<p>": the slot's description and manufacturer;
//  - "label.<p>", "tmaker.<p>", "model.<p>", "serial.<p>": the token's
//    fields (blank-padded to their widths);
//  - "minpin.<p>": the token's minimum PIN length (decimal);
//  - "mem.<p>": the four memory sizes CK_UNAVAILABLE_INFORMATION (SoftHSM's
//    own answer), "memsize.<p>": all four this decimal number;
//  - "tokenfail.<p>", "slotfail.<p>": C_GetTokenInfo / C_GetSlotInfo refuse;
//  - "slots.none": no slot at all; "slots.fail", "slots.tokenfail": the
//    listing of all slots / of the slots with a token refuses;
//    "slots.nocard": the slots hold no token.
#include <dlfcn.h>

#include <string>

#include "softhsm_fixture.h"

namespace cardtest {

inline const char* const kDiagModuleSource = R"C(
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <p11-kit/pkcs11.h>
static struct { char key[40]; char value[80]; } script[64];
static int used;
__attribute__((visibility("default"))) void dm_set(const char *key, const char *value) {
  for (int i = 0; i < used; ++i)
    if (strcmp(script[i].key, key) == 0) { strncpy(script[i].value, value, 79); return; }
  if (used == 64) return;
  strncpy(script[used].key, key, 39); strncpy(script[used].value, value, 79); ++used;
}
__attribute__((visibility("default"))) void dm_reset(void) { used = 0; }
static const char *get(const char *key) {
  for (int i = 0; i < used; ++i) if (strcmp(script[i].key, key) == 0) return script[i].value;
  return 0;
}
static const char *at(const char *what, long pos) {
  char k[40]; snprintf(k, sizeof k, "%s.%ld", what, pos); return get(k);
}

static CK_FUNCTION_LIST real, ours;

static void put(CK_UTF8CHAR *field, size_t size, const char *text) {
  memset(field, ' ', size); memcpy(field, text, strlen(text) < size ? strlen(text) : size);
}
/* The slot's position in SoftHSM's list of slots with a token; -1 without. */
static long position(CK_SLOT_ID slot) {
  CK_SLOT_ID ids[32]; CK_ULONG n = 32;
  if (real.C_GetSlotList(CK_TRUE, ids, &n) != CKR_OK) return -1;
  for (CK_ULONG i = 0; i < n; ++i) if (ids[i] == slot) return (long)i;
  return -1;
}
static CK_RV slotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
  if (get("slots.none")) { *count = 0; return CKR_OK; }
  if (!present && get("slots.fail")) return CKR_DEVICE_ERROR;
  if (present && get("slots.tokenfail")) return CKR_DEVICE_ERROR;
  if (present && get("slots.nocard")) { *count = 0; return CKR_OK; }
  return real.C_GetSlotList(present, list, count);
}
static CK_RV slotInfo(CK_SLOT_ID slot, CK_SLOT_INFO *info) {
  long p = position(slot);
  if (at("slotfail", p)) return CKR_DEVICE_ERROR;
  CK_RV rv = real.C_GetSlotInfo(slot, info);
  if (rv != CKR_OK) return rv;
  const char *t;
  if ((t = at("desc", p))) put(info->slotDescription, sizeof info->slotDescription, t);
  if ((t = at("maker", p))) put(info->manufacturerID, sizeof info->manufacturerID, t);
  return CKR_OK;
}
static CK_RV tokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO *info) {
  long p = position(slot);
  if (at("tokenfail", p)) return CKR_DEVICE_ERROR;
  CK_RV rv = real.C_GetTokenInfo(slot, info);
  if (rv != CKR_OK) return rv;
  const char *t;
  if ((t = at("label", p))) put(info->label, sizeof info->label, t);
  if ((t = at("tmaker", p))) put(info->manufacturerID, sizeof info->manufacturerID, t);
  if ((t = at("model", p))) put(info->model, sizeof info->model, t);
  if ((t = at("serial", p))) put(info->serialNumber, sizeof info->serialNumber, t);
  if ((t = at("minpin", p))) info->ulMinPinLen = strtoul(t, 0, 10);
  if ((t = at("memsize", p))) {
    info->ulTotalPublicMemory = info->ulFreePublicMemory = strtoul(t, 0, 10);
    info->ulTotalPrivateMemory = info->ulFreePrivateMemory = strtoul(t, 0, 10);
  }
  if (at("mem", p)) {
    info->ulTotalPublicMemory = info->ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
    info->ulTotalPrivateMemory = info->ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
  }
  return CKR_OK;
}
static CK_RV getFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  void *hsm = dlopen(SOFTHSM_PATH, RTLD_NOW);
  typedef CK_RV (*GetFn)(CK_FUNCTION_LIST_PTR_PTR);
  GetFn fn = hsm ? (GetFn)dlsym(hsm, "C_GetFunctionList") : 0;
  CK_FUNCTION_LIST_PTR theirs = 0;
  if (!fn || fn(&theirs) != CKR_OK) return CKR_GENERAL_ERROR;
  real = *theirs; ours = *theirs;
  ours.C_GetFunctionList = getFunctionList;
  ours.C_GetSlotList = slotList; ours.C_GetSlotInfo = slotInfo; ours.C_GetTokenInfo = tokenInfo;
  *list = &ours;
  return CKR_OK;
}
__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  return getFunctionList(list);
}
)C";

// SoftHSM behind the rewriting module, built in the test's folder under
// `fileName` (a name with "IDPrimePKCS11" makes it an IDPrime module).
class DiagModule : public SoftHsmTest {
protected:
  void SetUp() override
  {
    SoftHsmTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("cc", "gcc");
    suitetest::writeFile(dir.file("diagmodule.c"), kDiagModuleSource);
    modulePath = dir.file(fileName());
    std::string out;
    ASSERT_TRUE(suitetest::run(dir,
                               std::string("cc -shared -fPIC -O1 -w -I/usr/include/p11-kit-1 -o '") + modulePath +
                                   "' diagmodule.c -DSOFTHSM_PATH='\"" + kSoftHsm + "\"' -ldl",
                               out))
        << out;
    // Stays loaded for the process, so that what it holds stays reachable
    // for the leak checker once the device lets it go.
    module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, module) << dlerror();
    setText = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(module, "dm_set"));
    resetScript = reinterpret_cast<void (*)()>(dlsym(module, "dm_reset"));
    ASSERT_TRUE(setText != nullptr && resetScript != nullptr);
    resetScript();
  }
  virtual std::string fileName() const { return "libdiagmodule.so"; }

  void set(const std::string& key, const std::string& value = "1") { setText(key.c_str(), value.c_str()); }
  QString path() const { return QString::fromStdString(modulePath); }

  std::string modulePath;
  void* module = nullptr;
  void (*setText)(const char*, const char*) = nullptr;
  void (*resetScript)() = nullptr;
};

}  // namespace cardtest
