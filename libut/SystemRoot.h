// The folder under which the suite's system paths lie ("/opt/morvelan_signer/...",
// "/etc/morvelan/..."): empty in a product build, so that every path reads as
// written; a test tree points it into itself (the CMake value
// SUITE_SYSTEM_ROOT), so that two trees never share a system folder.
#ifndef LIBUT_SYSTEMROOT_H
#define LIBUT_SYSTEMROOT_H

#include <string>

// The folder itself, without a closing '/'; "" in a product build.
const char* suiteSystemRoot();

// What a test tree appends to the system-wide names it uses (shared-memory
// objects): "." and a hash of its system folder; "" in a product build.
const char* suiteSystemTag();

// The absolute system path `path` (e.g. "/etc/morvelan/mrvprofiles.conf")
// under that folder.
std::string suiteSystemPath(const char* path);

#endif
