// The store of the seal service's authentication token, kept outside the
// calling process so that one token serves every process of the user: a
// POSIX shared-memory object, or a file in a folder the caller names. Both
// carry the token's text as it is; nothing here looks into it.
#ifndef PKCS11IMPL_SEALAUTHENTICATIONTOKEN_H
#define PKCS11IMPL_SEALAUTHENTICATIONTOKEN_H

#include <cstddef>
#include <string>

namespace connector {

// The store's name: the shared-memory object is "/" + this name, the file
// form is this name inside the caller's folder.
extern const std::string SHARED_MEMORY_NAME;

// Size of the shared-memory object: the token, then NUL bytes to the end.
constexpr std::size_t SHARED_MEMORY_SIZE = 10000;
// Largest token file that is read; a bigger one holds no token.
constexpr std::size_t TOKEN_FILE_MAX = 16 * 1024;

// Stores `token` in the shared-memory object (mode 0600). False when the
// object cannot be created, opened, sized or mapped, when it belongs to
// another user, or when the token does not fit (10000 bytes or more).
bool setToken(const std::string& token);

// The token in the shared-memory object, up to its first NUL byte. Empty
// when there is none, or when the object is not the caller's or others may
// write it.
std::string getToken();

// Removes the shared-memory object's name; true also when it did not exist.
bool removeToken();

// Writes `token` as the whole content of the token file in `folder` (mode
// 0600). True when the file could be opened for writing; false also for a
// token over 16 KiB or a file of another user.
bool setToken(const std::string& token, const std::string& folder);

// The whole content of the token file in `folder`. Empty when the file is
// missing, empty, not a regular file, not the caller's, writable by group or
// others, or over 16 KiB.
std::string getTokenFromFile(const std::string& folder);

}  // namespace connector

#endif
