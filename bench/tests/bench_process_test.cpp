// The figures of a measured process (bench/bench_process.h, runChild): the
// peak and processor time of that process alone, taken by its own parent,
// whatever the peak of the program that starts it; a failed start or a
// failing exit is no figure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../bench_process.h"

namespace {

TEST(BenchRunChild, TheChildsOwnPeakWhateverTheStartersPeak)
{
  // The starter's own peak well above the child's: a figure that carried it
  // reads 160 MiB or more.
  std::vector<unsigned char> own(std::size_t(160) << 20);
  std::memset(own.data(), 0x5a, own.size());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    benchprocess::Usage used;
    ASSERT_TRUE(benchprocess::runChild(BENCH_PEAK_LAUNCH, BENCH_TOUCH_MIB, {"64"}, used));
    EXPECT_GE(used.peakKiB, 64 * 1024);
    EXPECT_LE(used.peakKiB, 70 * 1024);
    EXPECT_GT(used.cpuSeconds, 0.0);
  }
  EXPECT_EQ(0x5a, own[own.size() / 2]);
}

TEST(BenchRunChild, NoFigureFromAFailedRun)
{
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a failing exit status", BENCH_TOUCH_MIB, {"0"}},
      {"a program that does not exist", "/nonexistent/bench-program", {}},
      {"a launcher that does not exist", BENCH_TOUCH_MIB, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    benchprocess::Usage used;
    const std::string launcher =
        std::strcmp(c.what, "a launcher that does not exist") == 0 ? "/nonexistent/launcher" : BENCH_PEAK_LAUNCH;
    EXPECT_FALSE(benchprocess::runChild(launcher, c.program, c.args, used));
  }
}

}  // namespace
