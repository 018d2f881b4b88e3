// The Vorta hardware device interface (the key manager's device calls are
// KeyManager::deviceInit and waitForVorta, defined with it). This
// build has no Vorta devices: every device call answers 0 without effect, so
// the compatibility check fails and no device is ever found.
#ifndef SRC_VORTA_H
#define SRC_VORTA_H

#include "keymgr.h"

// Sizes of the records the device interface fills.
constexpr int VORTA_DEVICE_RECORD_SIZE = 360;
constexpr int VORTA_CARD_RECORD_SIZE = 97;

// Non-zero when the device interface is compatible with `version`.
int VtIsCompatible(int version);
// The record of device `deviceNumber` into `record` (360 bytes); non-zero on success.
int VtGetVortaInfo(int flags, int deviceNumber, unsigned char* record);
// The card record of a device (97 bytes); non-zero on success.
int VtGetTMRInfo(const unsigned char* deviceRecord, int flags, int reserved, unsigned char* cardRecord);
// The last device error.
int VtGetLastError();


#endif
