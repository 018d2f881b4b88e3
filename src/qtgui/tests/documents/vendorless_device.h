#pragma once
// The card tools' device as a module without the maker's functions sees it:
// it keeps the self-loading initLib and answers -13 to every vendor
// operation.
#include <string>

#include "documents/pkcs11extdev.h"

class VendorlessDevice : public PKCS11ExtDevice {
public:
  int unlockPin(const std::string&, const std::string&, int, unsigned long*) override { return -13; }
  int initCard(const std::string&, const std::string&, const std::string&, int, unsigned long*, bool*) override
  {
    return -13;
  }
  int getPinInfo(int&, int&, PKCS11Device::PINState&, int&, bool&, int) override { return -13; }
  int setProxy(const std::string&, int, const std::string&, const std::string&) override { return -13; }
  int initPin(const std::string&, const std::string&, int) override { return -13; }
  int getTokenData(bool&, bool&, bool&) override { return -13; }
  int activateCard(const std::string&, int) override { return -13; }
  int getPinState(PKCS11Device::PINState&, int) override { return -13; }
};
