// The module's secure-messaging key sets for IAS-ECC applications keyed by
// a static symmetric key: one set per cipher, chosen by cipher alone. The
// sets come from the key-set file when one is configured, else from the
// module's default table.
#ifndef PKCS11IMPL_SMKEYSETS_H
#define PKCS11IMPL_SMKEYSETS_H

#include <string>

#include "PtrList.h"
#include "libsmartcard/sc_crypto.h"
#include "libsmartcard/sc_cryptotypes.h"

// Fills the key-set list from the default table. Returns true.
bool initializeSmKeys();

// The first key set of `cipher`, from the start or after `after`; null when
// there is none, or `after` is not in the list or is its last set.
SCSymKeySet* karvenGetLibrarySmKeyset(SCBcAlgo cipher, const SCSymKeySet* after);

// Replaces the key sets by those of a file: one set a line, "cipher
// identifier key second" (cipher 3DES_112, AES or AES256 or its number;
// identifier decimal or 0x-hex; key and second value in hex, the second
// twice as long as the key). Blank lines and lines starting with '#' are
// skipped. The file must be a regular file owned by the user that nobody
// else can read. A null or empty path restores the default sets. On any
// refusal the sets stay as they were and `error` says why; the key bytes
// never reach it.
bool loadSmKeySetFile(const char* path, std::string* error);

#endif
