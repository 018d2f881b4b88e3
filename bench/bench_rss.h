// Resident-set readings for the memory counters of the benchmarks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Runs `body` per iteration with the peak resident set measured from its
// start, then `finish(state, baseKiB)`; `body` answers false on failure with
// the reason in `why`, which ends the benchmark with that error.
template <class State, class Body, class Finish>
void measurePeak(State& state, Body body, Finish finish)
{
  resetPeakRss();
  const long base = rssKiB("VmHWM");
  for (auto _ : state) {
    (void)_;
    std::string why;
    if (!body(why)) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  finish(state, base);
}

}  // namespace benchrss
