#pragma once
// The device class of the suite's own PKCS#11 module: the standard client of
// PKCS11ExtDevice plus the module's vendor functions (PIN list, PIN
// information and status, PIN initialisation and unblocking, token data),
// bound by name when the module is loaded. The PIN list of every slot is read
// afresh by each operation that needs it.
#include <memory>
#include <string>

#include "documents/pkcs11extdev.h"
#include "libpkcs11obj/pkcs11karven.h"

// The PIN list of one token: handles, descriptions and last statuses in the
// same order. Statuses are the module's CKS_KARVEN_PIN_* values (read as
// signed: tries left 1..n, 0 OK, -1 unavailable, -2 not initialised, -3
// blocked).
struct KP11_PINInfo {
  KP11_PINInfo();

  // Replaces the three arrays by fresh ones of n entries; false (the old
  // arrays kept) when they cannot be allocated.
  bool reallocate(unsigned long n);
  long status(unsigned long index) const { return static_cast<long>(statuses[index]); }

  std::unique_ptr<CK_ULONG[]> handles;
  std::unique_ptr<CK_KARVEN_PIN_INFO[]> infos;
  std::unique_ptr<CK_ULONG[]> statuses;
  unsigned long count;
  unsigned long capacity;
  // The list was made up from the token information (the module gave none).
  bool standardPins;
};

class KarvenPKCS11Device : public PKCS11ExtDevice {
public:
  // Room for the PINs of one token that the module may ask for; a larger
  // count is not believed and the standard list is used.
  static constexpr unsigned long kMaxPins = 64;

  KarvenPKCS11Device();
  ~KarvenPKCS11Device() override;
  KarvenPKCS11Device(const KarvenPKCS11Device&) = delete;
  KarvenPKCS11Device& operator=(const KarvenPKCS11Device&) = delete;

  using PKCS11ExtDevice::initLib;
  int initLib(const char* path) override;
  int getLastError() override;

  int unlockPin(const std::string& puk, const std::string& newPin, int slotIndex, unsigned long* pinStatus) override;
  int initCard(const std::string& transportPin, const std::string& newPin, const std::string& newPuk, int slotIndex,
               unsigned long* pinStatus, bool* pinExpired) override;
  int getPinInfo(int& minLength, int& maxLength, PKCS11Device::PINState& state, int& triesLeft, bool& cannotUnblock,
                 int slotIndex) override;
  int setProxy(const std::string& host, int port, const std::string& user, const std::string& password) override;
  int initPin(const std::string& soPin, const std::string& newPin, int slotIndex) override;
  int getTokenData(bool& notActivated, bool& agentAuthenticated, bool& cloudToken) override;
  int activateCard(const std::string& code, int slotIndex) override;
  int getPinState(PKCS11Device::PINState& state, int slotIndex) override;

  // The PIN lists of every slot of the last listing, read through the open
  // session.
  int getPINList();
  // Reads the status of PIN `index` of slot `slot` into its entry.
  int updatePINStatus(int slot, unsigned long index);
  // Index of the first user / security-officer PIN of the slot; -1 when none.
  int findUserPinIndex(int slot) const;
  int findAdminPinIndex(int slot) const;
  // The slot's PIN list as last read; null before the first reading.
  const KP11_PINInfo* pinInfo(int slot) const;
  // All six PIN functions were found in the module.
  bool hasVendorPinFunctions() const { return vendorPinFunctions; }

  // One token data item of one byte; 0, -6, -9, -13, -1 or 1.
  int readTokenDataByte(CK_ATTRIBUTE_TYPE type, unsigned char& value);
  int writeTokenDataByte(CK_ATTRIBUTE_TYPE type, unsigned char value);

  // The vendor functions as the module exports them.
  using GetPinListFn = CK_RV (*)(CK_SESSION_HANDLE, CK_ULONG*, CK_ULONG*);
  using GetPinInfoFn = CK_RV (*)(CK_SESSION_HANDLE, CK_ULONG, CK_KARVEN_PIN_INFO*);
  using GetPinStatusFn = CK_RV (*)(CK_SESSION_HANDLE, CK_ULONG, CK_ULONG*);
  using InitPinFn = CK_RV (*)(CK_SESSION_HANDLE, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*,
                              CK_ULONG);
  using UnblockPinFn = CK_RV (*)(CK_SESSION_HANDLE, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG);
  using GetTokenDataFn = CK_RV (*)(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG*);
  using SetTokenDataFn = CK_RV (*)(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG);

private:
  void unbind();
  bool bind();
  int fillPINList(int slot);
  int createStandardPINs(KP11_PINInfo& list, int slot);
  static void moveAdmPINtoEnd(KP11_PINInfo& list);
  // The device's session on the slot, opened when it has none there.
  int sessionOn(int slotIndex, bool readOnly);
  // Maps a vendor call's answer (kept as lastRv) to a device result.
  int vendorResult(CK_RV rv);
  // Sets PIN `index` of the slot's vendor list to `pin` through the
  // module's own call.
  int setListedPin(int slotIndex, int index, const std::string& pin);

  GetPinListFn KARVEN_PKCS11_GetPinList;
  GetPinInfoFn KARVEN_PKCS11_GetPinInfo;
  GetPinStatusFn KARVEN_PKCS11_GetPinStatus;
  InitPinFn KARVEN_PKCS11_InitPin;
  void* KARVEN_PKCS11_ChangePin;
  UnblockPinFn KARVEN_PKCS11_UnblockPin;
  GetTokenDataFn KARVEN_PKCS11_GetTokenData;
  SetTokenDataFn KARVEN_PKCS11_SetTokenData;
  void* KARVEN_PKCS11_GetVersionString;
  bool vendorPinFunctions;
  std::unique_ptr<KP11_PINInfo[]> pinInfos;
  int pinInfoCount;
};
