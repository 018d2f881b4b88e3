// Input sizes of the benchmarks. With SUITE_BENCH_SMOKE=1 (CI runs every
// benchmark once, to see that it still builds and runs) the large inputs
// (1 GiB files, 100 MB documents) shrink to a small one of the same form; a
// run without it measures the full sizes.
#pragma once

#include <cstdlib>
#include <cstring>

namespace benchsmoke {

inline bool on()
{
  static const bool smoke = [] {
    const char* v = std::getenv("SUITE_BENCH_SMOKE");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
  }();
  return smoke;
}

// `full` in a measuring run, `small` in the smoke run.
template <class T>
inline T size(T full, T small)
{
  return on() ? small : full;
}

}  // namespace benchsmoke
