// Paths of the database directory and of the key files, with a leading "~/"
// standing for the home directory of the HOME environment variable ("/" when it
// is not set); the registry hooks, which have no work on this platform; and the
// MIME type of a file extension.
#ifndef MISC_PATHUTILS_H
#define MISC_PATHUTILS_H

#include <cstddef>
#include <string>

// The path with "~" of a leading "~/" replaced by the home directory; other paths
// unchanged. Copies the result with its terminator and answers 1, or answers 0
// and writes nothing when it does not fit in `size` octets.
int buildDBDirectory(const char* path, char* output, std::size_t size);
// The same expansion; answers 0, or 3 and writes nothing when the result does not
// fit in `size` octets.
int buildSftFilePath(const char* path, char* output, std::size_t size);

// The registry path of a software-key configuration value. This platform keeps
// no registry: it answers 3 and writes nothing.
int buildSftRegValuePath(const char* name, char* output, std::size_t size);
// Deletes a value of the system registry. This platform keeps no registry: it
// does nothing and answers 0.
int deleteRegValue(const char* name);
// Grants access to a value of the system registry; does nothing and answers 0.
int regValueAccess(const char* name, bool flag);
// The installation directory as the system registry records it. This platform
// keeps no registry: it answers 0 and leaves `out` untouched.
int getInstDir(std::string& out);

#endif
