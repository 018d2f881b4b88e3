#pragma once
// The device class of every module other than the suite's own: the standard
// client of PKCS11ExtDevice, a PIN change by user type through the extended
// function list of modules that export ETC_GetFunctionListEx, the PIN state
// from the token flags and setting the user PIN as security officer. The
// suite's vendor operations answer -13.
#include <string>

#include "documents/pkcs11extdev.h"

class IdPrimePKCS11Device : public PKCS11ExtDevice {
public:
  // Byte offset of the PIN change by user type in the extended list.
  static constexpr std::size_t kChangePinOffset = 300;

  IdPrimePKCS11Device();
  ~IdPrimePKCS11Device() override;
  IdPrimePKCS11Device(const IdPrimePKCS11Device&) = delete;
  IdPrimePKCS11Device& operator=(const IdPrimePKCS11Device&) = delete;

  using PKCS11ExtDevice::initLib;
  int initLib(const char* path) override;
  using PKCS11ExtDevice::changePIN;
  int changePIN(const unsigned char* oldPin, int oldLength, const unsigned char* newPin, int newLength,
                unsigned int userType) override;
  int getLastError() override { return 0; }

  int unlockPin(const std::string&, const std::string&, int, unsigned long*) override { return -13; }
  int initCard(const std::string&, const std::string&, const std::string&, int, unsigned long*, bool*) override
  {
    return -13;
  }
  int getPinInfo(int&, int&, PKCS11Device::PINState&, int&, bool&, int) override { return -13; }
  int setProxy(const std::string&, int, const std::string&, const std::string&) override { return -13; }
  int initPin(const std::string& soPin, const std::string& newPin, int slotIndex) override;
  int getTokenData(bool&, bool&, bool&) override { return -13; }
  int activateCard(const std::string&, int) override { return -13; }
  int getPinState(PKCS11Device::PINState& state, int slotIndex) override;

  // The list ETC_GetFunctionListEx handed out; null without one.
  const void* extendedFunctionList() const { return extFunctionList; }

private:
  void* extFunctionList;
};
