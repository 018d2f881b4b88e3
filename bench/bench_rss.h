// Resident-set readings for the memory counters of the benchmarks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace benchrss {

// Resident set in KiB: current (VmRSS) or peak (VmHWM).
inline long rssKiB(const char* field)
{
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr)
    return 0;
  char line[256];
  long v = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0 && line[n] == ':')
      v = std::strtol(line + n + 1, nullptr, 10);
  std::fclose(f);
  return v;
}

// Starts the peak of the resident set again from the current size, so that
// each benchmark measures its own growth.
inline void resetPeakRss()
{
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f != nullptr) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace benchrss
