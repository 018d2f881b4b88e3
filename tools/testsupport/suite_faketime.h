// Test support: shell commands run on a faked clock by preloading libfaketime
// itself. The faketime wrapper is not used: it names a semaphore after its own
// process id and refuses to run when one left behind by a killed run carries
// the same number, which made tests fail at random.
#pragma once

#include <string>

namespace suitetest {

inline constexpr const char* kFaketimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// A prefix for a shell command: the simple command after it runs with the
// clock `faked` in libfaketime's own form ("+2d", "-2d" move it; an absolute
// "2027-01-05 15:00:00" holds it there).
inline std::string fakeClock(const std::string& faked)
{
  return std::string("LD_PRELOAD=") + kFaketimeLib + " FAKETIME='" + faked + "' ";
}

// A prefix for a shell command: its clock starts at `when`, any text that
// `date -d` reads ("2021-01-01 00:00:00", "1 day ago"), and runs on from there.
inline std::string fakeClockFrom(const std::string& when)
{
  return std::string("LD_PRELOAD=") + kFaketimeLib + " FAKETIME=\"@$(date -d '" + when +
         "' '+%Y-%m-%d %H:%M:%S')\" ";
}

}  // namespace suitetest
