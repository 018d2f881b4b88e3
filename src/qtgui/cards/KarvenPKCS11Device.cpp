#include "cards/KarvenPKCS11Device.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// A PIN description as a new entry holds it before the module fills it in.
void freshEntry(CK_KARVEN_PIN_INFO& info)
{
  std::memset(&info, 0, sizeof info);
  info.ulStructSize = sizeof(CK_KARVEN_PIN_INFO);
  info.ulPinId = 0;
  info.userType = static_cast<CK_USER_TYPE>(-1);
  std::memset(info.label, ' ', sizeof info.label);
  info.ulProtectingPinId = CK_KARVEN_PIN_ID_NOT_PROTECTED;
}

void setLabel(CK_KARVEN_PIN_INFO& info, const char* utf8)
{
  std::memset(info.label, ' ', sizeof info.label);
  std::memcpy(info.label, utf8, std::min(sizeof info.label, std::strlen(utf8)));
}

CK_BYTE lengthByte(CK_ULONG tokenValue)
{
  // CK_UNAVAILABLE_INFORMATION and other values that read as negative count as 0.
  const long asSigned = static_cast<long>(tokenValue);
  if (asSigned < 0)
    return 0;
  return static_cast<CK_BYTE>(std::min<long>(asSigned, 255));
}

CK_UTF8CHAR* utf8(const std::string& text)
{
  return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(text.data()));
}

template <class T>
T lookUp(void* handle, const char* name)
{
  return reinterpret_cast<T>(dlsym(handle, name));
}

}  // namespace

KP11_PINInfo::KP11_PINInfo() : count(0), capacity(0), standardPins(false) { (void)reallocate(10); }

bool KP11_PINInfo::reallocate(unsigned long n)
{
  std::unique_ptr<CK_ULONG[]> h(new (std::nothrow) CK_ULONG[n]());
  std::unique_ptr<CK_KARVEN_PIN_INFO[]> i(new (std::nothrow) CK_KARVEN_PIN_INFO[n]);
  std::unique_ptr<CK_ULONG[]> s(new (std::nothrow) CK_ULONG[n]());
  if (!h || !i || !s)
    return false;
  for (unsigned long k = 0; k < n; ++k)
    freshEntry(i[k]);
  handles = std::move(h);
  infos = std::move(i);
  statuses = std::move(s);
  capacity = n;
  count = std::min(count, n);
  return true;
}

KarvenPKCS11Device::KarvenPKCS11Device() : pinInfoCount(0) { unbind(); }

KarvenPKCS11Device::~KarvenPKCS11Device() { (void)initLib(static_cast<const char*>(nullptr)); }

void KarvenPKCS11Device::unbind()
{
  KARVEN_PKCS11_GetPinList = nullptr;
  KARVEN_PKCS11_GetPinInfo = nullptr;
  KARVEN_PKCS11_GetPinStatus = nullptr;
  KARVEN_PKCS11_InitPin = nullptr;
  KARVEN_PKCS11_ChangePin = nullptr;
  KARVEN_PKCS11_UnblockPin = nullptr;
  KARVEN_PKCS11_GetTokenData = nullptr;
  KARVEN_PKCS11_SetTokenData = nullptr;
  KARVEN_PKCS11_GetVersionString = nullptr;
  vendorPinFunctions = false;
  pinInfos.reset();
  pinInfoCount = 0;
}

bool KarvenPKCS11Device::bind()
{
  void* h = module ? module->handle : nullptr;
  if (h == nullptr)
    return false;
  // The six PIN functions in order; the first one missing ends the binding.
  if ((KARVEN_PKCS11_GetPinList = lookUp<GetPinListFn>(h, "KARVEN_PKCS11_GetPinList")) == nullptr ||
      (KARVEN_PKCS11_GetPinInfo = lookUp<GetPinInfoFn>(h, "KARVEN_PKCS11_GetPinInfo")) == nullptr ||
      (KARVEN_PKCS11_GetPinStatus = lookUp<GetPinStatusFn>(h, "KARVEN_PKCS11_GetPinStatus")) == nullptr ||
      (KARVEN_PKCS11_InitPin = lookUp<InitPinFn>(h, "KARVEN_PKCS11_InitPin")) == nullptr ||
      (KARVEN_PKCS11_ChangePin = dlsym(h, "KARVEN_PKCS11_ChangePin")) == nullptr ||
      (KARVEN_PKCS11_UnblockPin = lookUp<UnblockPinFn>(h, "KARVEN_PKCS11_UnblockPin")) == nullptr)
    return false;
  KARVEN_PKCS11_GetTokenData = lookUp<GetTokenDataFn>(h, "KARVEN_PKCS11_GetTokenData");
  KARVEN_PKCS11_SetTokenData = lookUp<SetTokenDataFn>(h, "KARVEN_PKCS11_SetTokenData");
  KARVEN_PKCS11_GetVersionString = dlsym(h, "KARVEN_PKCS11_GetVersionString");
  return true;
}

int KarvenPKCS11Device::initLib(const char* path)
{
  const int rc = PKCS11ExtDevice::initLib(path);
  unbind();
  if (path != nullptr)
    vendorPinFunctions = bind();
  return rc;
}

int KarvenPKCS11Device::getLastError()
{
  using GetLastErrorFn = int (*)();
  if (!module || module->handle == nullptr)
    return 0;
  auto fn = lookUp<GetLastErrorFn>(module->handle, "KARVEN_PKCS_CLOUD_GetLastError");
  return fn != nullptr ? fn() : 0;
}

int KarvenPKCS11Device::vendorResult(CK_RV rv)
{
  lastRv = rv;
  switch (rv) {
  case CKR_OK: return 0;
  case CKR_ATTRIBUTE_SENSITIVE:
  case CKR_ATTRIBUTE_TYPE_INVALID: return E_P11D_NO_ATTRIBUTE;
  case CKR_FUNCTION_NOT_SUPPORTED: return -13;
  case CKR_BUFFER_TOO_SMALL: return E_P11D_MEMORY;
  default: return E_P11D_PKCS;
  }
}

int KarvenPKCS11Device::sessionOn(int slotIndex, bool readOnly)
{
  if (isSession == slotIndex)
    return 0;
  if (isSession != -1)
    (void)closeSession();
  return openSession(slotIndex, readOnly ? 1 : 0);
}

// ---------------------------------------------------------------- PIN lists

int KarvenPKCS11Device::getPINList()
{
  if (!vendorPinFunctions)
    return -13;
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  pinInfos.reset();
  pinInfoCount = 0;
  if (slotNum <= 0)
    return 0;
  pinInfos.reset(new (std::nothrow) KP11_PINInfo[static_cast<std::size_t>(slotNum)]);
  if (!pinInfos)
    return E_P11D_MEMORY;
  pinInfoCount = slotNum;
  for (int slot = 0; slot < slotNum; ++slot)
    if (const int rc = fillPINList(slot))
      return rc;
  return 0;
}

int KarvenPKCS11Device::fillPINList(int slot)
{
  if (!pinInfos || slot < 0 || slot >= pinInfoCount)
    return E_P11D_PARAMS;
  KP11_PINInfo& list = pinInfos[static_cast<std::size_t>(slot)];
  list.standardPins = false;
  list.count = list.capacity;
  CK_ULONG n = list.capacity;
  CK_RV rv = KARVEN_PKCS11_GetPinList(hSession, list.handles.get(), &n);
  if (rv == CKR_BUFFER_TOO_SMALL && n <= kMaxPins) {
    // The module told the count it needs: one more call with room for it.
    if (!list.reallocate(n))
      return E_P11D_MEMORY;
    rv = KARVEN_PKCS11_GetPinList(hSession, list.handles.get(), &n);
  }
  // A count beyond the arrays is not believed: the arrays hold no such list.
  bool read = rv == CKR_OK && n <= list.capacity && n <= kMaxPins;
  if (read) {
    list.count = n;
    for (unsigned long i = 0; i < n && read; ++i) {
      list.infos[i].ulStructSize = sizeof(CK_KARVEN_PIN_INFO);
      rv = KARVEN_PKCS11_GetPinInfo(hSession, list.handles[i], &list.infos[i]);
      read = rv == CKR_OK;
    }
  }
  if (!read) {
    lastRv = rv;
    return createStandardPINs(list, slot);
  }
  moveAdmPINtoEnd(list);
  return 0;
}

int KarvenPKCS11Device::createStandardPINs(KP11_PINInfo& list, int slot)
{
  CK_TOKEN_INFO token;
  std::memset(&token, 0, sizeof token);
  (void)getTokenInfo(slot, &token);  // unreadable: lengths 0
  if (list.capacity < 2 && !list.reallocate(10))
    return E_P11D_MEMORY;
  list.count = 2;
  for (unsigned long i = 0; i < 2; ++i) {
    list.handles[i] = 0;
    list.statuses[i] = static_cast<CK_ULONG>(CKS_KARVEN_PIN_STATUS_UNAVAILABLE);
    freshEntry(list.infos[i]);
    list.infos[i].ulMinLen = lengthByte(token.ulMinPinLen);
    list.infos[i].ulMaxLen = lengthByte(token.ulMaxPinLen);
  }
  CK_KARVEN_PIN_INFO& user = list.infos[0];
  setLabel(user, "PIN użytkownika");
  user.userType = CKU_USER;
  user.ulPinId = 1;
  user.ulProtectingPinId = 2;
  user.flags = CKF_KARVEN_PIN_IS_USER_PIN | CKF_KARVEN_PIN_USED_FOR_LOG_IN;
  CK_KARVEN_PIN_INFO& admin = list.infos[1];
  setLabel(admin, "PIN aministratora");
  admin.userType = CKU_SO;
  admin.ulPinId = 2;
  admin.ulProtectingPinId = CK_KARVEN_PIN_ID_NOT_PROTECTED;
  admin.flags = CKF_KARVEN_PIN_IS_SO_PIN | CKF_KARVEN_PIN_USED_FOR_LOG_IN;
  list.standardPins = true;
  return 0;
}

void KarvenPKCS11Device::moveAdmPINtoEnd(KP11_PINInfo& list)
{
  if (list.count < 2)
    return;
  const unsigned long last = list.count - 1;
  for (unsigned long i = 0; i < last; ++i) {
    if (list.infos[i].userType != CKU_SO)
      continue;
    std::swap(list.handles[i], list.handles[last]);
    std::swap(list.infos[i], list.infos[last]);
    std::swap(list.statuses[i], list.statuses[last]);
    return;
  }
}

const KP11_PINInfo* KarvenPKCS11Device::pinInfo(int slot) const
{
  if (!pinInfos || slot < 0 || slot >= pinInfoCount)
    return nullptr;
  return &pinInfos[static_cast<std::size_t>(slot)];
}

namespace {

int firstOfType(const KP11_PINInfo* list, CK_USER_TYPE type)
{
  if (list == nullptr)
    return -1;
  for (unsigned long i = 0; i < list->count; ++i)
    if (list->infos[i].userType == type)
      return static_cast<int>(i);
  return -1;
}

}  // namespace

int KarvenPKCS11Device::findUserPinIndex(int slot) const { return firstOfType(pinInfo(slot), CKU_USER); }

int KarvenPKCS11Device::findAdminPinIndex(int slot) const { return firstOfType(pinInfo(slot), CKU_SO); }

int KarvenPKCS11Device::updatePINStatus(int slot, unsigned long index)
{
  if (!vendorPinFunctions)
    return -13;
  if (slot < 0 || slot >= slotNum)
    return E_P11D_SLOT_INDEX;
  if (isSession == -1 || !pinInfos || slot >= pinInfoCount)
    return E_P11D_NO_SESSION;
  KP11_PINInfo& list = pinInfos[static_cast<std::size_t>(slot)];
  if (index >= list.count)
    return E_P11D_PARAMS;
  if (list.standardPins) {
    list.statuses[index] = static_cast<CK_ULONG>(CKS_KARVEN_PIN_STATUS_UNAVAILABLE);
    return 0;
  }
  lastRv = KARVEN_PKCS11_GetPinStatus(hSession, list.handles[index], &list.statuses[index]);
  if (lastRv == CKR_OK)
    return 0;
  if (lastRv == CKR_FUNCTION_NOT_SUPPORTED) {
    list.statuses[index] = static_cast<CK_ULONG>(CKS_KARVEN_PIN_STATUS_UNAVAILABLE);
    return 0;
  }
  return E_P11D_PKCS;
}

// ---------------------------------------------------------------- PIN operations

int KarvenPKCS11Device::getPinInfo(int& minLength, int& maxLength, PKCS11Device::PINState& state, int& triesLeft,
                                   bool& cannotUnblock, int slotIndex)
{
  if (isSession != -1)
    (void)closeSession();
  if (const int rc = openSession(slotIndex, 0))
    return rc;
  if (const int rc = getPINList())
    return rc;
  const int user = findUserPinIndex(slotIndex);
  if (user < 0)
    return -14;
  const KP11_PINInfo& list = pinInfos[static_cast<std::size_t>(slotIndex)];
  const CK_KARVEN_PIN_INFO& info = list.infos[user];
  minLength = info.ulMinLen;
  maxLength = info.ulMaxLen;
  cannotUnblock = info.ulPinId != CK_KARVEN_PIN_ID_NOT_PROTECTED && info.ulPinId != info.ulProtectingPinId &&
                  (info.flags & CKF_KARVEN_PIN_CAN_BE_UNBLOCKED) == 0;
  const int read = updatePINStatus(slotIndex, static_cast<unsigned long>(user));
  const long status = list.status(static_cast<unsigned long>(user));
  const bool expired = read == E_P11D_PKCS && lastRv == CKR_PIN_EXPIRED;
  triesLeft = 0;
  if (read != 0 && !expired) {
    state = PINSTATE_UNKNOWN;
    return 0;
  }
  switch (status) {
  case CKS_KARVEN_PIN_BLOCKED: state = PINSTATE_BLOCKED; break;
  case CKS_KARVEN_PIN_NOT_INITIALIZED: state = PINSTATE_NOT_INITIALIZED; break;
  case CKS_KARVEN_PIN_STATUS_UNAVAILABLE: state = PINSTATE_UNKNOWN; break;
  case CKS_KARVEN_PIN_STATUS_OK: state = PINSTATE_OK; break;
  default:
    if (status > 0) {
      state = expired ? PINSTATE_EXPIRED : PINSTATE_OK;
      triesLeft = static_cast<int>(std::min<long>(status, 1L << 30));
    } else {
      state = PINSTATE_UNKNOWN;
    }
    break;
  }
  return 0;
}

int KarvenPKCS11Device::unlockPin(const std::string& puk, const std::string& newPin, int slotIndex,
                                  unsigned long* pinStatus)
{
  if (pinStatus != nullptr)
    *pinStatus = 0;
  if (const int rc = sessionOn(slotIndex, true))
    return rc;
  if (const int rc = getPINList())
    return rc;
  const int user = findUserPinIndex(slotIndex);
  if (user < 0)
    return -14;
  if (const int rc = updatePINStatus(slotIndex, static_cast<unsigned long>(user)))
    return rc;
  const KP11_PINInfo& list = pinInfos[static_cast<std::size_t>(slotIndex)];
  const long status = list.status(static_cast<unsigned long>(user));
  if (pinStatus != nullptr)
    *pinStatus = static_cast<unsigned long>(status);
  if (status != CKS_KARVEN_PIN_BLOCKED)
    return -14;
  int rc = E_P11D_PKCS;
  if (list.standardPins) {
    lastRv = CKR_FUNCTION_NOT_SUPPORTED;
  } else {
    lastRv = KARVEN_PKCS11_UnblockPin(hSession, list.handles[user], utf8(puk), puk.size(), utf8(newPin),
                                      newPin.size());
    if (lastRv == CKR_OK)
      rc = 0;
  }
  (void)closeSession();
  return rc;
}

int KarvenPKCS11Device::initCard(const std::string& transportPin, const std::string& newPin,
                                 const std::string& newPuk, int slotIndex, unsigned long* pinStatus,
                                 bool* pinExpired)
{
  if (const int rc = sessionOn(slotIndex, false))
    return rc;
  if (const int rc = getPINList())
    return rc;
  const int user = findUserPinIndex(slotIndex);
  if (user < 0)
    return -14;
  if (pinExpired != nullptr)
    *pinExpired = false;
  const int read = updatePINStatus(slotIndex, static_cast<unsigned long>(user));
  const KP11_PINInfo& list = pinInfos[static_cast<std::size_t>(slotIndex)];
  const long status = list.status(static_cast<unsigned long>(user));
  if (pinStatus != nullptr)
    *pinStatus = static_cast<unsigned long>(status);
  if (read != 0 && !(read == E_P11D_PKCS && lastRv == CKR_PIN_EXPIRED))
    return read;
  if (read != 0) {
    if (pinExpired != nullptr)
      *pinExpired = true;
    if (status >= CKS_KARVEN_PIN_LAST_TRY && status <= CKS_KARVEN_PIN_4_TRIES) {
      if (list.standardPins) {
        lastRv = CKR_FUNCTION_NOT_SUPPORTED;
        return E_P11D_PKCS;
      }
      lastRv = KARVEN_PKCS11_InitPin(hSession, list.handles[user], utf8(transportPin), transportPin.size(),
                                     utf8(newPin), newPin.size(), utf8(newPuk), newPuk.size());
      return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
    }
  }
  if (status == CKS_KARVEN_PIN_NOT_INITIALIZED || status == CKS_KARVEN_PIN_STATUS_UNAVAILABLE)
    return -14;
  lastRv = CKR_USER_PIN_NOT_INITIALIZED;
  return E_P11D_PKCS;
}

int KarvenPKCS11Device::initPin(const std::string& soPin, const std::string& newPin, int slotIndex)
{
  if (const int rc = sessionOn(slotIndex, false))
    return rc;
  if (const int rc = getPINList())
    return rc;
  const int user = findUserPinIndex(slotIndex);
  if (user < 0 || findAdminPinIndex(slotIndex) < 0)
    return -14;
  if (const int rc = login(soPin.data(), static_cast<int>(soPin.size()), CKU_SO))
    return rc;
  if (const int rc = setListedPin(slotIndex, user, newPin))
    return rc;
  return logout();
}

int KarvenPKCS11Device::activateCard(const std::string& code, int slotIndex)
{
  if (const int rc = getPINList())
    return rc;
  const int admin = findAdminPinIndex(slotIndex);
  if (findUserPinIndex(slotIndex) < 0 || admin < 0)
    return -14;
  if (const int rc = setListedPin(slotIndex, admin, code))
    return rc;
  return writeTokenDataByte(CKA_KARVEN_NOT_ACTIVATED, 0);
}

int KarvenPKCS11Device::setListedPin(int slotIndex, int index, const std::string& pin)
{
  const KP11_PINInfo& list = pinInfos[static_cast<std::size_t>(slotIndex)];
  // The standard list names no PIN objects the module's call could set.
  if (list.standardPins) {
    lastRv = CKR_FUNCTION_NOT_SUPPORTED;
    return E_P11D_PKCS;
  }
  lastRv = KARVEN_PKCS11_InitPin(hSession, list.handles[index], nullptr, 0, utf8(pin), pin.size(), nullptr, 0);
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}

// ---------------------------------------------------------------- token data

int KarvenPKCS11Device::readTokenDataByte(CK_ATTRIBUTE_TYPE type, unsigned char& value)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  if (KARVEN_PKCS11_GetTokenData == nullptr) {
    lastRv = CKR_FUNCTION_NOT_SUPPORTED;
    return -13;
  }
  CK_BYTE byte = 0;
  CK_ULONG length = 1;
  const int rc = vendorResult(KARVEN_PKCS11_GetTokenData(hSession, type, &byte, &length));
  value = byte;
  return rc;
}

int KarvenPKCS11Device::writeTokenDataByte(CK_ATTRIBUTE_TYPE type, unsigned char value)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  if (KARVEN_PKCS11_SetTokenData == nullptr) {
    lastRv = CKR_FUNCTION_NOT_SUPPORTED;
    return -13;
  }
  CK_BYTE byte = value;
  return vendorResult(KARVEN_PKCS11_SetTokenData(hSession, type, &byte, 1));
}

int KarvenPKCS11Device::getTokenData(bool& notActivated, bool& agentAuthenticated, bool& cloudToken)
{
  unsigned char value = 0;
  int rc = readTokenDataByte(CKA_KARVEN_NOVARI_TOKEN, value);
  if (rc != 0)
    return rc;
  // A flag is only ever set, never cleared: callers pass them false.
  if (value == 1)
    cloudToken = true;
  value = 0;
  rc = readTokenDataByte(CKA_KARVEN_NOT_ACTIVATED, value);
  if (rc != 0)
    return rc;
  if (value == 1)
    notActivated = true;
  value = 0;
  rc = readTokenDataByte(CKA_KARVEN_AGENT_AUTHENTICATED, value);
  if (rc == 0 && value == 1)
    agentAuthenticated = true;
  return rc;
}

int KarvenPKCS11Device::setProxy(const std::string& host, int port, const std::string& user,
                                 const std::string& password)
{
  using SetRemoteProxyFn = CK_RV (*)(const char*, CK_ULONG, CK_ULONG, const char*, CK_ULONG, const char*, CK_ULONG);
  if (!module || module->handle == nullptr)
    return -13;
  // Looked up at each call: the cloud part may be missing from a module.
  auto fn = lookUp<SetRemoteProxyFn>(module->handle, "KARVEN_PKCS_CLOUD_SetRemoteProxy");
  if (fn == nullptr)
    return -13;
  return vendorResult(fn(host.data(), host.size(), static_cast<CK_ULONG>(port), user.data(), user.size(),
                         password.data(), password.size()));
}

int KarvenPKCS11Device::getPinState(PKCS11Device::PINState&, int) { return -13; }
