// The Vorta hardware device interface and the key manager's device calls. This
// build has no Vorta devices: every device call answers 0 without effect, so
// the compatibility check fails and no device is ever found.
#ifndef SRC_VORTA_H
#define SRC_VORTA_H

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

class KeyManager {
public:
  // Initialises the key device of the context's profile again; the code goes
  // back to the caller unchanged (0: nothing to initialise here).
  long deviceInit();
  // Waits for a Vorta device to appear, polling once a second for about five
  // seconds; true when one is there. Without a compatible device interface
  // there is nothing to wait for and it answers false at once.
  bool waitForVorta();
};

#endif
