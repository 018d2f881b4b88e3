// What the message benchmarks share: an output that counts and keeps nothing,
// and the resident-set readings of the memory counters.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GenericFile.h"

namespace cmsbench {

// Counts what is written and keeps nothing, so that neither side pays for a
// growing output.
class Sink : public GenericFile {
public:
  short read(std::uint64_t, void*, std::uint64_t* n = nullptr) override
  {
    if (n != nullptr)
      *n = 0;
    return -1;
  }
  short write(std::uint64_t count, const void* buff) override
  {
    benchmark::DoNotOptimize(buff);
    written += count;
    return 0;
  }
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(written); }
  std::int64_t length() const override { return static_cast<std::int64_t>(written); }
  std::uint64_t written = 0;
};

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

// Starts the peak of the resident set again from the current size.
inline void resetPeakRss()
{
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f != nullptr) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace cmsbench
