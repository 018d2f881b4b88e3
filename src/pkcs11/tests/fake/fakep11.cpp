// A PKCS#11 module for tests only. It holds no keys: every answer is scripted
// by the test through the exported fakep11_* functions (or, for the fuzz
// target, drawn from a byte stream), and it counts the calls it gets. It never
// writes past a buffer it is given, whatever length it answers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "pkcs11.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  std::recursive_mutex m;
  std::map<std::string, unsigned long> knobs;
  std::vector<unsigned char> fuzz;
  std::size_t fuzzPos = 0;
  unsigned long findLeft = 0;
  CK_SESSION_HANDLE nextSession = 1;
  CK_OBJECT_HANDLE nextObject = 100;
};

State& st()
{
  static State* s = new State;  // never destroyed: usable from any exit path
  return *s;
}

unsigned long knob(const std::string& k, unsigned long def = 0)
{
  auto it = st().knobs.find(k);
  return it == st().knobs.end() ? def : it->second;
}

void setKnob(const std::string& k, unsigned long v) { st().knobs[k] = v; }

bool fuzzing() { return !st().fuzz.empty(); }

// The next byte of the fuzz stream (0 when it is used up).
unsigned long take()
{
  State& s = st();
  return s.fuzzPos < s.fuzz.size() ? s.fuzz[s.fuzzPos++] : 0;
}

unsigned long take16() { return (take() << 8) | take(); }

// Counts the call and answers the scripted failure of the function, if any.
CK_RV enter(const char* fn)
{
  std::string n(fn);
  ++st().knobs["calls." + n];
  auto it = st().knobs.find("rv." + n);
  if (it != st().knobs.end())
    return it->second;
  if (fuzzing() && (take() & 0x0F) == 0x0F)
    return take() == 0 ? CKR_DEVICE_REMOVED : CKR_FUNCTION_FAILED;
  return CKR_OK;
}

#define ENTER(fn)                              \
  std::lock_guard<std::recursive_mutex> g_(st().m); \
  if (CK_RV rv_ = enter(#fn))                  \
  return rv_

void padCopy(CK_UTF8CHAR* dst, std::size_t n, const char* src)
{
  std::memset(dst, ' ', n);
  std::memcpy(dst, src, std::min(n, std::strlen(src)));
}

// Writes an output of `len` bytes under the length protocol the test chose:
// mode 0 honest, 1 "too small" without a length, 2 success with a length above
// the buffer, 3 "unavailable" marker, 4 success with the true length when the
// buffer is too small (the buffer filled, the rest left out), honest otherwise.
CK_RV answer(const char* what, CK_BYTE_PTR out, CK_ULONG_PTR outLen, CK_ULONG len, unsigned long mode)
{
  if (fuzzing()) {
    len = take16();
    mode = take() % 4;
  }
  if (outLen == nullptr)
    return CKR_ARGUMENTS_BAD;
  const CK_ULONG cap = *outLen;
  if (out == nullptr) {
    *outLen = mode == 3 ? CK_UNAVAILABLE_INFORMATION : len;
    return CKR_OK;
  }
  switch (mode) {
  case 1:
    if (cap < len)
      return CKR_BUFFER_TOO_SMALL;
    break;
  case 2:
    for (CK_ULONG i = 0; i < cap; ++i)
      out[i] = static_cast<CK_BYTE>(i);
    *outLen = cap + 1 + len;
    return CKR_OK;
  case 3:
    *outLen = CK_UNAVAILABLE_INFORMATION;
    return CKR_OK;
  case 4:
    if (cap < len) {
      for (CK_ULONG i = 0; i < cap; ++i)
        out[i] = static_cast<CK_BYTE>(what[0] + i);
      *outLen = len;
      return CKR_OK;
    }
    break;
  default:
    break;
  }
  {
    if (cap < len) {
      *outLen = len;
      return CKR_BUFFER_TOO_SMALL;
    }
    for (CK_ULONG i = 0; i < len; ++i)
      out[i] = static_cast<CK_BYTE>(what[0] + i);
    *outLen = len;
    return CKR_OK;
  }
}

CK_RV C_Initialize(CK_VOID_PTR pInitArgs)
{
  ENTER(C_Initialize);
  setKnob("init.null", pInitArgs == nullptr ? 1 : 0);
  if (pInitArgs != nullptr) {
    const CK_C_INITIALIZE_ARGS* a = static_cast<const CK_C_INITIALIZE_ARGS*>(pInitArgs);
    setKnob("init.flags", a->flags);
    setKnob("init.mutexes", (a->CreateMutex || a->DestroyMutex || a->LockMutex || a->UnlockMutex) ? 1 : 0);
  }
  return knob("init.rv");
}

CK_RV C_Finalize(CK_VOID_PTR)
{
  ENTER(C_Finalize);
  return CKR_OK;
}

CK_RV C_GetInfo(CK_INFO_PTR info)
{
  ENTER(C_GetInfo);
  std::memset(info, 0, sizeof *info);
  info->cryptokiVersion = {2, 40};
  info->libraryVersion = {1, 7};
  padCopy(info->manufacturerID, 32, knob("lib.karven") ? "KARVEN" : "Fake Tokens");
  padCopy(info->libraryDescription, 32, knob("lib.karven") ? "KARVEN PKCS#11/cloud" : "Fake module");
  return CKR_OK;
}

// The identifier of slot entry i of n: 10, 11, ... in order; with
// "slots.descending" the other way round; with "slots.dup" = d the entries
// repeat d identifiers, not in order (n = 5, d = 3: 11 10 12 11 10).
CK_SLOT_ID slotId(CK_ULONG i, CK_ULONG n)
{
  if (const unsigned long d = knob("slots.dup"))
    return 10 + (n - 1 - i) % d;
  return knob("slots.descending") ? 10 + (n - 1 - i) : 10 + i;
}

// "slots" entries; "slots.grow" slots appear after each count query (a list
// growing between the calls); "slots.over" is added to the count of a
// successful fetch (entries beyond the room given are not written).
CK_RV C_GetSlotList(CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
  ENTER(C_GetSlotList);
  const CK_ULONG n = knob("slots", 1);
  if (list == nullptr) {
    *count = n;
    if (const unsigned long grow = knob("slots.grow"))
      setKnob("slots", n + grow);
    return CKR_OK;
  }
  if (*count < n) {
    *count = n;
    return CKR_BUFFER_TOO_SMALL;
  }
  for (CK_ULONG i = 0; i < n; ++i)
    list[i] = slotId(i, n);
  *count = n + knob("slots.over");
  return CKR_OK;
}

CK_RV C_GetSlotInfo(CK_SLOT_ID, CK_SLOT_INFO_PTR info)
{
  ENTER(C_GetSlotInfo);
  std::memset(info, 0, sizeof *info);
  padCopy(info->slotDescription, 64, knob("lib.karven") ? "tolvo" : "Fake reader");
  padCopy(info->manufacturerID, 32, "Fake Tokens");
  info->flags = CKF_TOKEN_PRESENT;
  return CKR_OK;
}

CK_RV C_GetTokenInfo(CK_SLOT_ID, CK_TOKEN_INFO_PTR info)
{
  ENTER(C_GetTokenInfo);
  std::memset(info, 0, sizeof *info);
  padCopy(info->label, 32, "fake token");
  padCopy(info->manufacturerID, 32, knob("token.maker") ? "Novari TRELK Sp. z o.o." : "Fake Tokens");
  padCopy(info->model, 16, knob("token.luna") ? "Luna model" : "FakeModel");
  padCopy(info->serialNumber, 16, "0001");
  info->flags = CKF_TOKEN_INITIALIZED | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED;
  if (knob("token.pinpad"))
    info->flags |= CKF_PROTECTED_AUTHENTICATION_PATH;
  info->flags = (info->flags | knob("token.flags.set")) & ~knob("token.flags.clear");
  return CKR_OK;
}

CK_RV C_GetMechanismList(CK_SLOT_ID, CK_MECHANISM_TYPE_PTR, CK_ULONG_PTR count)
{
  ENTER(C_GetMechanismList);
  *count = 0;
  return CKR_OK;
}

CK_RV C_GetMechanismInfo(CK_SLOT_ID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info)
{
  ENTER(C_GetMechanismInfo);
  if (type == CKM_RSA_PKCS_KEY_PAIR_GEN) {
    *info = {1024, 4096, CKF_GENERATE_KEY_PAIR | CKF_HW};
    return CKR_OK;
  }
  if (type == CKM_RSA_PKCS) {
    CK_FLAGS f = CKF_SIGN | CKF_VERIFY | CKF_ENCRYPT | CKF_DECRYPT;
    if (knob("mech.hw", 1))
      f |= CKF_HW;
    *info = {2048, 8192, f};
    return CKR_OK;
  }
  return CKR_MECHANISM_INVALID;
}

CK_RV C_InitToken(CK_SLOT_ID, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_InitPIN(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_SetPIN(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR, CK_ULONG)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV C_OpenSession(CK_SLOT_ID, CK_FLAGS flags, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR h)
{
  ENTER(C_OpenSession);
  setKnob("session.flags", flags);
  *h = st().nextSession++;
  return CKR_OK;
}

CK_RV C_CloseSession(CK_SESSION_HANDLE)
{
  ENTER(C_CloseSession);
  return CKR_OK;
}

CK_RV C_CloseAllSessions(CK_SLOT_ID)
{
  ENTER(C_CloseAllSessions);
  return CKR_OK;
}

CK_RV C_GetSessionInfo(CK_SESSION_HANDLE, CK_SESSION_INFO_PTR info)
{
  ENTER(C_GetSessionInfo);
  std::memset(info, 0, sizeof *info);
  return CKR_OK;
}

CK_RV C_GetOperationState(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_SetOperationState(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV C_Login(CK_SESSION_HANDLE, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG len)
{
  ENTER(C_Login);
  setKnob("login.user", user);
  setKnob("login.pin_null", pin == nullptr ? 1 : 0);
  setKnob("login.pin_len", len);
  if (user == CKU_CONTEXT_SPECIFIC)
    return knob("login.ctx_rv");
  return CKR_OK;
}

CK_RV C_Logout(CK_SESSION_HANDLE)
{
  ENTER(C_Logout);
  return CKR_OK;
}

// Records what the test asks about the last template: its size and the boolean
// attributes it carries (0 false, 1 true, 2 absent).
void recordTemplate(const std::string& prefix, CK_ATTRIBUTE_PTR t, CK_ULONG n)
{
  setKnob(prefix + ".count", n);
  const std::pair<const char*, CK_ATTRIBUTE_TYPE> bools[] = {
      {"token", CKA_TOKEN},   {"sensitive", CKA_SENSITIVE}, {"extractable", CKA_EXTRACTABLE},
      {"sign", CKA_SIGN},     {"decrypt", CKA_DECRYPT},     {"private", CKA_PRIVATE}};
  for (const auto& b : bools) {
    unsigned long v = 2;
    for (CK_ULONG i = 0; i < n; ++i)
      if (t[i].type == b.second && t[i].pValue != nullptr && t[i].ulValueLen == 1)
        v = *static_cast<const CK_BBOOL*>(t[i].pValue);
    setKnob(prefix + "." + b.first, v);
  }
}

CK_RV C_CreateObject(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n, CK_OBJECT_HANDLE_PTR h)
{
  ENTER(C_CreateObject);
  recordTemplate("create", t, n);
  *h = st().nextObject++;
  ++st().knobs["objects.live"];
  return CKR_OK;
}

CK_RV C_CopyObject(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV C_DestroyObject(CK_SESSION_HANDLE, CK_OBJECT_HANDLE)
{
  ENTER(C_DestroyObject);
  --st().knobs["objects.live"];
  return CKR_OK;
}

CK_RV C_GetObjectSize(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }

CK_RV C_GetAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n)
{
  ENTER(C_GetAttributeValue);
  CK_RV rv = CKR_OK;
  for (CK_ULONG i = 0; i < n; ++i) {
    CK_ULONG len = knob("attr.len", 100);
    if (t[i].type == CKA_VALUE && knob("derive.len") != 0)
      len = knob("derive.len");
    const CK_RV r = answer("a", static_cast<CK_BYTE_PTR>(t[i].pValue), &t[i].ulValueLen, len, knob("attr.mode"));
    if (r != CKR_OK)
      rv = r;
  }
  return rv;
}

CK_RV C_SetAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG)
{
  ENTER(C_SetAttributeValue);
  return CKR_OK;
}

CK_RV C_FindObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG n)
{
  ENTER(C_FindObjectsInit);
  setKnob("find.template", n);
  st().findLeft = fuzzing() ? take16() : knob("find.count", 1);
  return CKR_OK;
}

CK_RV C_FindObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR h, CK_ULONG max, CK_ULONG_PTR count)
{
  ENTER(C_FindObjects);
  const bool endless = knob("find.endless") != 0;
  CK_ULONG n = endless ? max : std::min(max, st().findLeft);
  if (fuzzing() && (take() & 0x3F) == 0x3F)
    n = max + take();  // more than the room given
  for (CK_ULONG i = 0; i < std::min(n, max); ++i)
    h[i] = st().nextObject++;
  if (!endless)
    st().findLeft -= std::min(n, st().findLeft);
  *count = n + knob("find.over");
  return CKR_OK;
}

CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE)
{
  ENTER(C_FindObjectsFinal);
  return CKR_OK;
}

CK_RV C_EncryptInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_Encrypt(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_EncryptUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}
CK_RV C_EncryptFinal(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }

CK_RV C_DecryptInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE)
{
  ENTER(C_DecryptInit);
  return CKR_OK;
}

CK_RV C_Decrypt(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR out, CK_ULONG_PTR outLen)
{
  ENTER(C_Decrypt);
  return answer("d", out, outLen, knob("decrypt.len", 32), knob("out.mode"));
}

CK_RV C_DecryptUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}
CK_RV C_DecryptFinal(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_DigestInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_Digest(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_DigestUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_DigestKey(CK_SESSION_HANDLE, CK_OBJECT_HANDLE) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_DigestFinal(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }

CK_RV C_SignInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR mech, CK_OBJECT_HANDLE)
{
  ENTER(C_SignInit);
  setKnob("sign.mech", mech->mechanism);
  return CKR_OK;
}

long long nowNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

CK_RV C_Sign(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR sig, CK_ULONG_PTR sigLen)
{
  ENTER(C_Sign);
  // Processes of a lock test log when they are inside the module.
  if (const char* logPath = std::getenv("FAKEP11_SIGNLOG")) {
    const long long start = nowNs();
    usleep(static_cast<useconds_t>(std::atol(std::getenv("FAKEP11_SIGN_SLEEP_US") ? std::getenv("FAKEP11_SIGN_SLEEP_US")
                                                                                   : "20000")));
    const long long end = nowNs();
    if (FILE* f = std::fopen(logPath, "a")) {
      std::fprintf(f, "%d %lld %lld\n", static_cast<int>(getpid()), start, end);
      std::fclose(f);
    }
  }
  return answer("s", sig, sigLen, knob("sign.len", 64), knob("out.mode"));
}

CK_RV C_SignUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_SignFinal(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_SignRecoverInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_SignRecover(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV C_VerifyInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE)
{
  ENTER(C_VerifyInit);
  return CKR_OK;
}

CK_RV C_Verify(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG)
{
  ENTER(C_Verify);
  return CKR_OK;
}

CK_RV C_VerifyUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_VerifyFinal(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_VerifyRecoverInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV C_VerifyRecover(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}
CK_RV C_DigestEncryptUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}
CK_RV C_DecryptDigestUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}
CK_RV C_SignEncryptUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}
CK_RV C_DecryptVerifyUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}
CK_RV C_GenerateKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR pub, CK_ULONG npub,
                        CK_ATTRIBUTE_PTR prv, CK_ULONG nprv, CK_OBJECT_HANDLE_PTR hPub, CK_OBJECT_HANDLE_PTR hPrv)
{
  ENTER(C_GenerateKeyPair);
  recordTemplate("genpub", pub, npub);
  recordTemplate("genprv", prv, nprv);
  *hPub = st().nextObject++;
  *hPrv = st().nextObject++;
  return CKR_OK;
}

CK_RV C_WrapKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR mech, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE, CK_BYTE_PTR out,
                CK_ULONG_PTR outLen)
{
  ENTER(C_WrapKey);
  setKnob("wrap.mech", mech->mechanism);
  return answer("w", out, outLen, knob("wrap.len", 40), knob("out.mode"));
}

CK_RV C_UnwrapKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR mech, CK_OBJECT_HANDLE, CK_BYTE_PTR, CK_ULONG,
                  CK_ATTRIBUTE_PTR t, CK_ULONG n, CK_OBJECT_HANDLE_PTR h)
{
  ENTER(C_UnwrapKey);
  setKnob("unwrap.mech", mech->mechanism);
  recordTemplate("unwrap", t, n);
  *h = st().nextObject++;
  return CKR_OK;
}

CK_RV C_DeriveKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG n,
                  CK_OBJECT_HANDLE_PTR h)
{
  ENTER(C_DeriveKey);
  recordTemplate("derive", t, n);
  *h = st().nextObject++;
  ++st().knobs["objects.live"];
  return CKR_OK;
}

CK_RV C_SeedRandom(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }

CK_RV C_GenerateRandom(CK_SESSION_HANDLE, CK_BYTE_PTR out, CK_ULONG len)
{
  ENTER(C_GenerateRandom);
  std::memset(out, 0x5A, len);
  return CKR_OK;
}

CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE) { return CKR_FUNCTION_NOT_PARALLEL; }
CK_RV C_CancelFunction(CK_SESSION_HANDLE) { return CKR_FUNCTION_NOT_PARALLEL; }
CK_RV C_WaitForSlotEvent(CK_FLAGS, CK_SLOT_ID_PTR, CK_VOID_PTR) { return CKR_FUNCTION_NOT_SUPPORTED; }

CK_RV getFunctionList(CK_FUNCTION_LIST_PTR_PTR pp);
CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR pp) { return getFunctionList(pp); }

CK_FUNCTION_LIST kList = {
    {2, 40},
#define FAKE_ENTRY(name, args) &name,
    SUITE_P11_FUNCTIONS(FAKE_ENTRY)
#undef FAKE_ENTRY
};

CK_RV getFunctionList(CK_FUNCTION_LIST_PTR_PTR pp)
{
  std::lock_guard<std::recursive_mutex> g(st().m);
  ++st().knobs["calls.C_GetFunctionList"];
  auto it = st().knobs.find("rv.C_GetFunctionList");
  if (it != st().knobs.end())
    return it->second;
  *pp = &kList;
  return CKR_OK;
}

}  // namespace

#ifndef FAKEP11_NO_FUNCTION_LIST
FAKE_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR pp) { return getFunctionList(pp); }
#endif

FAKE_EXPORT int KARVEN_PKCS_CLOUD_GetLastError()
{
  std::lock_guard<std::recursive_mutex> g(st().m);
  return static_cast<int>(knob("cloud.error"));
}

// The maker's proxy call: records the port and the lengths it was given
// ("proxy.port", "proxy.urlLength", "proxy.userLength", "proxy.passwordLength")
// and answers "rv.KARVEN_PKCS_CLOUD_SetRemoteProxy" or CKR_OK.
FAKE_EXPORT CK_RV KARVEN_PKCS_CLOUD_SetRemoteProxy(const char* url, CK_ULONG urlLength, CK_ULONG port, const char* user,
                                                   CK_ULONG userLength, const char* password, CK_ULONG passwordLength)
{
  ENTER(KARVEN_PKCS_CLOUD_SetRemoteProxy);
  setKnob("proxy.port", port);
  setKnob("proxy.urlLength", url != nullptr ? urlLength : 0);
  setKnob("proxy.userLength", user != nullptr ? userLength : 0);
  setKnob("proxy.passwordLength", password != nullptr ? passwordLength : 0);
  return CKR_OK;
}

// Script and counters. Keys: "rv.<function>" makes that function fail with the
// value; "calls.<function>" counts its calls; the other keys are named where
// they are read above.
FAKE_EXPORT void fakep11_reset()
{
  std::lock_guard<std::recursive_mutex> g(st().m);
  st().knobs.clear();
  st().fuzz.clear();
  st().fuzzPos = 0;
}

FAKE_EXPORT void fakep11_set(const char* key, unsigned long value)
{
  std::lock_guard<std::recursive_mutex> g(st().m);
  st().knobs[key] = value;
}

FAKE_EXPORT void fakep11_clear(const char* key)
{
  std::lock_guard<std::recursive_mutex> g(st().m);
  st().knobs.erase(key);
}

FAKE_EXPORT unsigned long fakep11_get(const char* key)
{
  std::lock_guard<std::recursive_mutex> g(st().m);
  return knob(key);
}

// Answers lengths, counts and failures from `data` until it is used up.
FAKE_EXPORT void fakep11_set_fuzz(const unsigned char* data, std::size_t size)
{
  std::lock_guard<std::recursive_mutex> g(st().m);
  st().fuzz.assign(data, data + size);
  st().fuzzPos = 0;
}
