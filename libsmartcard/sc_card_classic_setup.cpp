// Installation of the ClassIC applet on a GlobalPlatform card.
#include <cstring>

#include "StrUtils.h"
#include "sc_card_classic.h"

namespace {

constexpr unsigned int kInstallParams = 23;

bool validKeyRef(unsigned char r) { return r < 32 || r == 0xFF; }

}  // namespace

long SCCard_ClassIC::WriteInstallParams(unsigned char* buffer, unsigned int bufferLength, unsigned char systemKeyRef,
                                        unsigned char macKeyRef, unsigned char encKeyRef, const unsigned char* key,
                                        unsigned int keyLength, unsigned int parameter1, unsigned int parameter2)
{
  if (parameter1 < 1 || parameter1 > 127 || parameter2 < 8 || parameter2 > 127)
    return SC_E_BAD_PARAMS;
  if (key != nullptr && keyLength != 16)
    return SC_E_INVALID_KEY_LENGTH;
  if (!validKeyRef(systemKeyRef) || !validKeyRef(macKeyRef) || !validKeyRef(encKeyRef))
    return SC_E_BAD_PARAMS;
  if (buffer == nullptr)
    return kInstallParams;
  if (bufferLength < kInstallParams)
    return SC_E_INSUFFICIENT_BUFFER;
  buffer[0] = 0xC9;
  buffer[1] = 0x15;
  buffer[2] = static_cast<unsigned char>(parameter1);
  buffer[3] = static_cast<unsigned char>(parameter2);
  buffer[4] = systemKeyRef;
  buffer[5] = macKeyRef;
  buffer[6] = encKeyRef;
  if (key != nullptr) {
    std::memcpy(buffer + 7, key, 16);
  } else if (!GetDefaultGpKey(buffer + 7)) {
    return SC_E_BAD_PARAMS;
  }
  return kInstallParams;
}

long SCCard_ClassIC::InitializeCardClassIC(unsigned char systemKeyRef, unsigned char macKeyRef,
                                           unsigned char encKeyRef, const unsigned char* key, unsigned int keyLength,
                                           unsigned int parameter1, unsigned int parameter2, bool selectable)
{
  InvalidateFreeSpace();
  const long r = GPInstallClassICApplet(systemKeyRef, macKeyRef, encKeyRef, key, keyLength, parameter1, parameter2,
                                        selectable);
  if (r == SC_CardStatus(0x6D00) || (r >= 0 && lastSW == 0x6D00))
    return SC_E_ALREADY_INITIALIZED;
  return r;
}
