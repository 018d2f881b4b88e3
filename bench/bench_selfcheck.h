// The self-check of the memory figures of the whole-process pairs, a row of
// each benchmark program that has such pairs (and so of the smoke run): a
// child that touches a known 64 MiB, run through the same helper as the
// pairs' sides (benchprocess::runChild) from a benchmark process whose own
// peak is well above that, must read 64 to 70 MiB. A figure that carried
// the benchmark program's own peak, or read another child's, reads more;
// one taken from the wrong process reads next to nothing.
#ifndef BENCH_BENCH_SELFCHECK_H
#define BENCH_BENCH_SELFCHECK_H

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_process.h"

namespace benchselfcheck {

inline void childPeak(benchmark::State& state)
{
  // This process's own peak goes to 160 MiB and stays there meanwhile.
  constexpr std::size_t kOwn = std::size_t(160) << 20;
  std::vector<unsigned char> own(kOwn);
  std::memset(own.data(), 0x5a, own.size());
  benchmark::DoNotOptimize(own.data());
  benchprocess::Totals totals;
  for (auto _ : state) {
    benchprocess::Usage used;
    if (!benchprocess::runChild(BENCH_PEAK_LAUNCH, BENCH_TOUCH_MIB, {"64"}, used)) {
      state.SkipWithError("the 64 MiB child did not run");
      return;
    }
    const double mib = static_cast<double>(used.peakKiB) / 1024.0;
    if (mib < 64.0 || mib > 70.0) {
      state.SkipWithError(("the 64 MiB child reads " + std::to_string(mib) + " MiB").c_str());
      return;
    }
    totals.add(used);
  }
  totals.report(state);
}

}  // namespace benchselfcheck

#endif
