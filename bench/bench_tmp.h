// Scratch folders of the benchmarks: below TMPDIR when it is set, else
// /tmp, so that a run pointed at a scratch disk keeps its inputs, outputs and
// keys there and nothing of it lands in the build tree.
#pragma once

#include <stdlib.h>

#include <string>

namespace benchtmp {

// A new folder "<TMPDIR or /tmp>/<prefix>XXXXXX" (mode 0700); empty when it
// could not be made.
inline std::string makeDir(const std::string& prefix)
{
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
  if (mkdtemp(&tmpl[0]) == nullptr)
    return std::string();
  return tmpl;
}

}  // namespace benchtmp
