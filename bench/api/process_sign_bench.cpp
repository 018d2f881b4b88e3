// Signing one 1 MiB file as a whole process, start-up included: our
// one-file program over the C interface (api_sign_once: key file, log-in,
// detached CMS with SHA-256, end) against `openssl cms -sign -binary -md
// sha256 -outform DER` with the same key, each started afresh per signature.
// Items are signatures; rss_mib is the peak resident set of the signing
// process and cpu_s its processor time, both from the wait4 of its own parent
// (bench_process.h, runChild), also pinned to one core. BM_CmsCliCrossCheck
// has openssl verify api_sign_once's signature. Our program syncs its output
// before it ends; the second peer row (_OpenSSLSynced) syncs openssl's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "api_bench_support.h"

namespace {

using namespace apibench;

constexpr std::int64_t kFileBytes = std::int64_t(1) << 20;

// The content file, made once beside the key material.
const std::string& contentFile()
{
  static const std::string path = [] {
    const std::string p = msgMaterial().dir + "/process_sign_1mib.bin";
    return benchcontent::writeRepeated(p.c_str(), contentBlock(), kFileBytes) ? p : std::string();
  }();
  return path;
}

// With `synced`, that output is made durable after each process, as ours is.
void runEach(benchmark::State& state, const std::string& program, const std::vector<std::string>& args,
             const std::string* synced = nullptr)
{
  if (!msgMaterial().failed.empty() || contentFile().empty()) {
    state.SkipWithError(msgMaterial().failed.empty() ? "the content file could not be written"
                                                     : msgMaterial().failed.c_str());
    return;
  }
  benchprocess::Totals totals;
  for (auto _ : state) {
    benchprocess::Usage used;
    if (!benchprocess::runChild(BENCH_PEAK_LAUNCH, program, args, used)) {
      state.SkipWithError((program + " failed").c_str());
      return;
    }
    if (synced != nullptr && !syncFile(*synced)) {
      state.SkipWithError(("the output of " + program + " could not be synced").c_str());
      return;
    }
    totals.add(used);
  }
  state.SetItemsProcessed(state.iterations());
  totals.report(state);
}

void BM_ProcessSign1MiB_Ours(benchmark::State& state)
{
  const MsgMaterial& mm = msgMaterial();
  ::setenv("MRV_KEY_PASSWORD", kKeyPin, 1);
  runEach(state, API_SIGN_ONCE, {mm.dir + "/signer.p12", contentFile(), mm.dir + "/process_sign_ours.p7s"});
}

void BM_ProcessSign1MiB_OpenSSL(benchmark::State& state)
{
  const MsgMaterial& mm = msgMaterial();
  runEach(state, "openssl",
          {"cms", "-sign", "-binary", "-md", "sha256", "-in", contentFile(), "-signer", mm.dir + "/signer.pem",
           "-inkey", mm.dir + "/signer.key", "-outform", "DER", "-out", mm.dir + "/process_sign_openssl.p7s"});
}

void BM_ProcessSign1MiB_OpenSSLSynced(benchmark::State& state)
{
  const MsgMaterial& mm = msgMaterial();
  const std::string out = mm.dir + "/process_sign_openssl_synced.p7s";
  runEach(state, "openssl",
          {"cms", "-sign", "-binary", "-md", "sha256", "-in", contentFile(), "-signer", mm.dir + "/signer.pem",
           "-inkey", mm.dir + "/signer.key", "-outform", "DER", "-out", out},
          &out);
}

const auto shape = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
BENCH_METERED(BM_ProcessSign1MiB_Ours, shape);
BENCH_METERED(BM_ProcessSign1MiB_OpenSSL, shape);
BENCH_METERED(BM_ProcessSign1MiB_OpenSSLSynced, shape);

}  // namespace
