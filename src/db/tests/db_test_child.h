#pragma once
// Runs this test binary once more as a child process that performs one database
// action and exits with its result, before any test of the child runs. A fresh
// process reads the crash hook's environment anew. A child that acts as another
// user is only forked (see asNobody below).
#include <string>
#include <utility>
#include <vector>

struct DbChildResult {
  bool exited = false;  // ended by _exit/exit rather than by a signal
  int code = -1;        // the exit status, when exited
};

// Actions (arguments in order):
//  "imports-set" dir name number: sets the import number of a certificate server
//    in the file store of dir; 0 done, 1 exception.
//  "isdbcreated" dir: exits with the state of the file database in dir.
// With `asNobody` (the caller is root) the forked child becomes uid and gid
// 65534 and acts without executing the binary again; it exits with
// kCannotBecomeNobody when the system does not let it change identity.
constexpr int kCannotBecomeNobody = 124;
DbChildResult runDbChild(const std::string& action, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         bool asNobody = false);
