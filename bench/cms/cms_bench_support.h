// What the message benchmarks share: an output that counts and keeps nothing,
// and the resident-set readings of the memory counters.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GenericFile.h"
#include "../bench_rss.h"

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

using benchrss::resetPeakRss;
using benchrss::rssKiB;

}  // namespace cmsbench
