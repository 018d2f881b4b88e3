// The software key store of a key-file profile.
#include "keymgr.h"

// The key store is not available in this build yet: every operation answers
// that the store cannot be opened.
int KeyManager::saveKey(const std::string&) { return 6; }
int KeyManager::changePin(const std::string&, const std::string& newPin) { return saveKey(newPin); }
int KeyManager::loadKey(const std::string&) { return 6; }
int KeyManager::saveNewSeed() { return 0; }
