// The installation key: 16 bytes shared by every program of the suite that reads
// the same profile files, kept in a key file of the installation.
//
// It only obfuscates the passwords stored in profiles: it hides them from casual
// reading of a profile file, but anyone who can read the key file can recover
// them.
#ifndef SRC_INSTKEY_H
#define SRC_INSTKEY_H

#include <string>

#include "LvOctMem.h"

enum { INSTALLATION_KEY_OCTETS = 16 };

// Names the key file for the whole process; null (or empty) returns to the
// environment variable MRV_INSTALL_KEY_FILE, then to "~/.mrvinstall.key".
void setInstallationKeyFile(const char* path);

// The key file in force, with a leading "~/" replaced by HOME ("/" when unset).
std::string installationKeyFilePath();

// The 16 key bytes. A missing key file is made from fresh random bytes (mode
// 0600); when another process makes it at the same time, its key is used. A
// file that is not exactly 16 bytes long is refused with std::runtime_error.
// The key of a path is read once and kept until another path is in force.
LvOctMem installationKey();

#endif
