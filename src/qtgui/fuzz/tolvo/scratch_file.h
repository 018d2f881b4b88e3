#pragma once
// The cloud-token file the configuration fuzz targets write: one per process,
// in a folder of its own made at the first call.
#include <stdlib.h>

#include <string>

#include "tools/fuzz/fuzz_check.h"

namespace tolvofuzz {

// `prefix` names the folder under /tmp ("<prefix>.XXXXXX").
inline const std::string& scratchFile(const char* prefix)
{
  static std::string path;
  if (path.empty()) {
    std::string dir = std::string("/tmp/") + prefix + ".XXXXXX";
    FUZZ_CHECK(::mkdtemp(&dir[0]) != nullptr);
    path = dir + "/novariCloud.ini";
  }
  return path;
}

}  // namespace tolvofuzz
