// Test support: the sanitizer runtimes this program runs with, for LD_PRELOAD
// of a child that is not sanitised itself (pkcs11-tool, openssl, a Python): a
// sanitised library of ours loaded there needs them first. gcc's runtimes are
// libasan and libubsan; clang's is one shared runtime, libclang_rt.asan.
#pragma once

#include <fstream>
#include <set>
#include <string>

namespace suitetest {

// The runtimes mapped into this process, joined by ':' (empty without
// sanitizers).
inline std::string sanitizerRuntimes()
{
  std::set<std::string> libs;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos)
      continue;
    const std::string file = line.substr(slash);
    const std::string base = file.substr(file.rfind('/') + 1);
    if (base.rfind("libasan.", 0) == 0 || base.rfind("libubsan.", 0) == 0 ||
        base.rfind("libclang_rt.asan-", 0) == 0)
      libs.insert(file);
  }
  std::string out;
  for (const std::string& l : libs)
    out += (out.empty() ? "" : ":") + l;
  return out;
}

}  // namespace suitetest
