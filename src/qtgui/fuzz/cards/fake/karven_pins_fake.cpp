// The module of the karven_pins fuzz target: enough standard calls for slots,
// tokens and sessions, and the suite's vendor calls (PIN lists, PIN records,
// statuses, PIN set-up and token data), every answer taken in call order from
// the bytes the target hands over with karven_pins_feed(). Once the bytes are
// used up every call fails, so any sequence of calls ends.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "libpkcs11obj/pkcs11karven.h"
#include "src/pkcs11/pkcs11.h"

namespace {

const unsigned char* input = nullptr;
std::size_t left = 0;
CK_ULONG slots = 0;
CK_ULONG nextSession = 1;

// The next input byte; 0xFF once the input is used up.
unsigned next()
{
  if (left == 0)
    return 0xFF;
  --left;
  return *input++;
}

// An answer: mostly success, else one of the codes the device tells apart.
CK_RV answer()
{
  static const CK_RV kAnswers[] = {CKR_OK, CKR_BUFFER_TOO_SMALL, CKR_PIN_EXPIRED, CKR_FUNCTION_NOT_SUPPORTED,
                                   CKR_ATTRIBUTE_SENSITIVE, CKR_ATTRIBUTE_TYPE_INVALID, CKR_PIN_INCORRECT,
                                   CKR_PIN_LOCKED, CKR_DEVICE_ERROR};
  const unsigned b = next();
  if (b == 0xFF)
    return CKR_DEVICE_ERROR;
  if (b < 0x80)
    return CKR_OK;
  return kAnswers[b % (sizeof kAnswers / sizeof kAnswers[0])];
}

template <std::size_t N>
void text(CK_UTF8CHAR (&field)[N], const char* value)
{
  std::memset(field, ' ', N);
  std::memcpy(field, value, std::min(N, std::strlen(value)));
}

bool validSlot(CK_SLOT_ID id) { return id >= 1 && id <= slots; }

// Every other call is not offered.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define KP_STUB(name, args) \
  CK_RV stub_##name args { return CKR_FUNCTION_NOT_SUPPORTED; }
SUITE_P11_FUNCTIONS(KP_STUB)
#undef KP_STUB
#pragma GCC diagnostic pop

CK_RV initialize(CK_VOID_PTR) { return CKR_OK; }
CK_RV finalize(CK_VOID_PTR) { return CKR_OK; }
CK_RV getInfo(CK_INFO_PTR info)
{
  std::memset(info, 0, sizeof *info);
  text(info->manufacturerID, "karven_pins");
  text(info->libraryDescription, "karven_pins");
  return CKR_OK;
}
CK_RV getSlotList(CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
  if (list == nullptr) {
    *count = slots;
    return CKR_OK;
  }
  if (*count < slots) {
    *count = slots;
    return CKR_BUFFER_TOO_SMALL;
  }
  for (CK_ULONG i = 0; i < slots; ++i)
    list[i] = i + 1;
  *count = slots;
  return CKR_OK;
}
CK_RV getSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO_PTR info)
{
  if (!validSlot(id))
    return CKR_SLOT_ID_INVALID;
  std::memset(info, 0, sizeof *info);
  text(info->slotDescription, (next() & 1) != 0 ? "tolvo cloud" : "fuzz reader");
  text(info->manufacturerID, "karven_pins");
  info->flags = CKF_TOKEN_PRESENT;
  return CKR_OK;
}
CK_RV getTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO_PTR info)
{
  if (!validSlot(id))
    return CKR_SLOT_ID_INVALID;
  const CK_RV rv = answer();
  if (rv != CKR_OK)
    return rv;
  std::memset(info, 0, sizeof *info);
  text(info->label, "card");
  text(info->manufacturerID, "karven_pins");
  text(info->model, (next() & 1) != 0 ? "tolvo" : "IAS");
  text(info->serialNumber, "0001");
  info->ulMinPinLen = next();
  info->ulMaxPinLen = next();
  info->flags = (next() & 1) != 0 ? 0x00080000UL : 0;  // CKF_USER_PIN_TO_BE_CHANGED
  info->ulSessionCount = next() & 1;
  return CKR_OK;
}
CK_RV openSession(CK_SLOT_ID id, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR session)
{
  if (!validSlot(id))
    return CKR_SLOT_ID_INVALID;
  *session = (id << 16) | (nextSession++ & 0xFFFF);
  return CKR_OK;
}
CK_RV closeSession(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV closeAllSessions(CK_SLOT_ID) { return CKR_OK; }
CK_RV login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR_PTR, CK_ULONG) { return answer(); }
CK_RV logout(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV findObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG) { return CKR_OK; }
CK_RV findObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR found, CK_ULONG max, CK_ULONG_PTR count)
{
  *count = max > 0 && (next() & 1) != 0 ? 1 : 0;
  if (*count == 1)
    found[0] = 7;
  return CKR_OK;
}
CK_RV findObjectsFinal(CK_SESSION_HANDLE) { return CKR_OK; }

CK_FUNCTION_LIST makeList()
{
  CK_FUNCTION_LIST l;
  l.version = {2, 40};
#define KP_FIELD(name, args) l.name = &stub_##name;
  SUITE_P11_FUNCTIONS(KP_FIELD)
#undef KP_FIELD
  l.C_Initialize = &initialize;
  l.C_Finalize = &finalize;
  l.C_GetInfo = &getInfo;
  l.C_GetSlotList = &getSlotList;
  l.C_GetSlotInfo = &getSlotInfo;
  l.C_GetTokenInfo = &getTokenInfo;
  l.C_OpenSession = &openSession;
  l.C_CloseSession = &closeSession;
  l.C_CloseAllSessions = &closeAllSessions;
  l.C_Login = &login;
  l.C_Logout = &logout;
  l.C_FindObjectsInit = &findObjectsInit;
  l.C_FindObjects = &findObjects;
  l.C_FindObjectsFinal = &findObjectsFinal;
  return l;
}

CK_FUNCTION_LIST functionList = makeList();

}  // namespace

#define KP_EXPORT extern "C" __attribute__((visibility("default")))

// The first byte is the number of slots (0 to 4), the rest the answers.
KP_EXPORT void karven_pins_feed(const unsigned char* data, std::size_t size)
{
  input = data;
  left = size;
  slots = size > 0 ? next() % 5 : 0;
}

KP_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
  functionList.C_GetFunctionList = &C_GetFunctionList;
  *list = &functionList;
  return CKR_OK;
}

// The PIN list: an answer, then a count (0 to 255). The count is honest
// (too small a buffer gets CKR_BUFFER_TOO_SMALL) unless the answer's byte
// says the module claims it without the room for it.
KP_EXPORT CK_RV KARVEN_PKCS11_GetPinList(CK_SESSION_HANDLE, CK_ULONG* handles, CK_ULONG* count)
{
  const CK_RV rv = answer();
  const CK_ULONG pins = next();
  const bool claims = (next() & 1) != 0;
  if (rv != CKR_OK && rv != CKR_BUFFER_TOO_SMALL)
    return rv;
  if (rv == CKR_BUFFER_TOO_SMALL || handles == nullptr || (*count < pins && !claims)) {
    *count = pins;
    return CKR_BUFFER_TOO_SMALL;
  }
  const CK_ULONG written = std::min(*count, pins);
  for (CK_ULONG i = 0; i < written; ++i)
    handles[i] = 100 + i;
  *count = pins;
  return CKR_OK;
}

KP_EXPORT CK_RV KARVEN_PKCS11_GetPinInfo(CK_SESSION_HANDLE, CK_ULONG, CK_KARVEN_PIN_INFO* info)
{
  const CK_RV rv = answer();
  if (rv != CKR_OK)
    return rv;
  if (info == nullptr || info->ulStructSize != 112)
    return CKR_ARGUMENTS_BAD;
  info->ulPinId = next();
  const unsigned type = next() % 3;
  info->userType = type == 2 ? 0xABEC1001UL : type;
  text(info->label, "PIN");
  info->ulMinLen = static_cast<CK_BYTE>(next());
  info->ulMaxLen = static_cast<CK_BYTE>(next());
  const unsigned prot = next();
  info->ulProtectingPinId = prot >= 0x80 ? CK_KARVEN_PIN_ID_NOT_PROTECTED : prot;
  info->flags = next();
  return CKR_OK;
}

// A status is a signed byte: tries left, 0 OK, -1 unavailable, -2 not
// initialised, -3 blocked, and values no card gives.
KP_EXPORT CK_RV KARVEN_PKCS11_GetPinStatus(CK_SESSION_HANDLE, CK_ULONG, CK_ULONG* status)
{
  const CK_RV rv = answer();
  *status = static_cast<CK_ULONG>(static_cast<long>(static_cast<signed char>(next())));
  return rv;
}

KP_EXPORT CK_RV KARVEN_PKCS11_InitPin(CK_SESSION_HANDLE, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG,
                                      CK_UTF8CHAR*, CK_ULONG)
{
  return answer();
}

KP_EXPORT CK_RV KARVEN_PKCS11_ChangePin(CK_SESSION_HANDLE, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG)
{
  return answer();
}

KP_EXPORT CK_RV KARVEN_PKCS11_UnblockPin(CK_SESSION_HANDLE, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG)
{
  return answer();
}

KP_EXPORT CK_RV KARVEN_PKCS11_GetTokenData(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE* buffer, CK_ULONG* length)
{
  const CK_RV rv = answer();
  if (rv != CKR_OK)
    return rv;
  if (*length < 1)
    return CKR_BUFFER_TOO_SMALL;
  buffer[0] = static_cast<CK_BYTE>(next() % 3);
  *length = 1;
  return CKR_OK;
}

KP_EXPORT CK_RV KARVEN_PKCS11_SetTokenData(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG)
{
  return answer();
}

KP_EXPORT CK_RV KARVEN_PKCS11_GetVersionString(char*, CK_ULONG*) { return CKR_FUNCTION_NOT_SUPPORTED; }
