// The cost of an entry point's frame with the logger off: the 64-byte digest
// through the entry point against its implementation called directly. In the
// module's build the frame is the call trace; the two should run at nearly the
// same speed (goal: the entry at 0.97 of the implementation or better).
#include <benchmark/benchmark.h>

#include <cstring>

#include "libut/Logger.h"
#include "src/api/core/hashapi.h"

namespace {

constexpr long kSha256 = 3;

template <int (*Hash)(const void*, long, long, void*, long*)>
void hashMem(benchmark::State& state)
{
  if (Logger::get().enabled) {
    state.SkipWithError("the logger is on (logger.conf in the working directory)");
    return;
  }
  unsigned char data[64];
  std::memset(data, 0x5A, sizeof data);
  unsigned char digest[64];
  for (auto _ : state) {
    long len = sizeof digest;
    const int rc = Hash(data, sizeof data, kSha256, digest, &len);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof data));
}

int tracedHashMem(const void* data, long length, long algorithm, void* out, long* outLength)
{
  return mrvHashMem(data, length, algorithm, out, outLength);
}

void BM_TraceOff_HashMem(benchmark::State& state) { hashMem<&tracedHashMem>(state); }
void BM_Untraced_HashMem(benchmark::State& state) { hashMem<&mrvHashMemAPI>(state); }

BENCHMARK(BM_TraceOff_HashMem);
BENCHMARK(BM_Untraced_HashMem);

}  // namespace
