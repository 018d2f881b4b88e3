#include "cards/IdPrimePKCS11Device.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// CKF_USER_PIN_TO_BE_CHANGED of the token flags.
constexpr CK_FLAGS kUserPinToBeChanged = 0x00080000UL;

using GetFunctionListExFn = CK_RV (*)(void**);
using ChangePinByRoleFn = CK_RV (*)(CK_SESSION_HANDLE, CK_USER_TYPE, CK_ULONG, CK_ULONG, CK_ULONG, CK_ULONG,
                                    CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR, CK_ULONG);

CK_UTF8CHAR_PTR utf8(const void* text) { return static_cast<CK_UTF8CHAR_PTR>(const_cast<void*>(text)); }

CK_ULONG length(int n) { return n > 0 ? static_cast<CK_ULONG>(n) : 0; }

}  // namespace

IdPrimePKCS11Device::IdPrimePKCS11Device() : extFunctionList(nullptr) {}

IdPrimePKCS11Device::~IdPrimePKCS11Device() = default;

int IdPrimePKCS11Device::initLib(const char* path)
{
  extFunctionList = nullptr;
  const int rc = PKCS11ExtDevice::initLib(path);
  if (rc != 0)
    return rc;
  if (path != nullptr && module && module->handle != nullptr) {
    if (auto getEx = reinterpret_cast<GetFunctionListExFn>(dlsym(module->handle, "ETC_GetFunctionListEx"))) {
      void* list = nullptr;
      if (getEx(&list) == CKR_OK)
        extFunctionList = list;
    }
  }
  return 0;
}

int IdPrimePKCS11Device::changePIN(const unsigned char* oldPin, int oldLength, const unsigned char* newPin,
                                   int newLength, unsigned int userType)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  ChangePinByRoleFn change = nullptr;
  if (extFunctionList != nullptr)
    std::memcpy(&change, static_cast<const unsigned char*>(extFunctionList) + kChangePinOffset, sizeof change);
  // No extended list, or no function in it at that place.
  if (change == nullptr) {
    lastRv = CKR_FUNCTION_NOT_SUPPORTED;
    return E_P11D_PKCS;
  }
  try {
    lastRv = change(hSession, userType, 0, 0, 0, 0, utf8(oldPin), length(oldLength), utf8(newPin), length(newLength));
  } catch (...) {
    lastRv = CKR_GENERAL_ERROR;
  }
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}

int IdPrimePKCS11Device::getPinState(PKCS11Device::PINState& state, int slotIndex)
{
  CK_TOKEN_INFO info;
  std::memset(&info, 0, sizeof info);
  if (const int rc = getTokenInfo(slotIndex, &info))
    return rc;
  state = (info.flags & kUserPinToBeChanged) != 0 ? PINSTATE_NOT_INITIALIZED : PINSTATE_OK;
  return 0;
}

int IdPrimePKCS11Device::initPin(const std::string& soPin, const std::string& newPin, int slotIndex)
{
  if (isSession != slotIndex) {
    if (isSession != -1)
      (void)closeSession();
    if (const int rc = openSession(slotIndex, 0))
      return rc;
  }
  if (const int rc = login(soPin.data(), static_cast<int>(soPin.size()), CKU_SO))
    return rc;
  if (!module)
    return E_P11D_NO_SESSION;
  lastRv = module->functions.C_InitPIN(hSession, utf8(newPin.data()), newPin.size());
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}
