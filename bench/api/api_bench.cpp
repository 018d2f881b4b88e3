// The system bundle /etc/ssl/certs/ca-certificates.crt read whole into
// certificates: mrvAllocateCertsFromFileAPI against a PEM_read_bio_X509 loop
// over a file BIO. Both open the file and parse every certificate each round;
// items are certificates, bytes the file's size.
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <fstream>
#include <memory>

#include "src/api/crtapi.h"

namespace {

const char kBundle[] = "/etc/ssl/certs/ca-certificates.crt";

std::int64_t bundleSize()
{
  std::ifstream f(kBundle, std::ios::binary | std::ios::ate);
  return f ? static_cast<std::int64_t>(f.tellg()) : 0;
}

void BM_LoadCertBundle_Ours(benchmark::State& state)
{
  const std::int64_t size = bundleSize();
  if (size == 0) {
    state.SkipWithError("no system bundle");
    return;
  }
  long count = 0;
  for (auto _ : state) {
    CertificateList* list = nullptr;
    if (mrvAllocateCertsFromFileAPI(kBundle, 1, &list) != 0) {
      state.SkipWithError("bundle not read");
      return;
    }
    mrvNofCertsOnListAPI(list, &count);
    benchmark::DoNotOptimize(list);
    delete list;
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_LoadCertBundle_OpenSSL(benchmark::State& state)
{
  const std::int64_t size = bundleSize();
  if (size == 0) {
    state.SkipWithError("no system bundle");
    return;
  }
  long count = 0;
  for (auto _ : state) {
    BIO* bio = BIO_new_file(kBundle, "rb");
    if (bio == nullptr) {
      state.SkipWithError("bundle not opened");
      return;
    }
    count = 0;
    for (X509* x; (x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) != nullptr; ++count) {
      benchmark::DoNotOptimize(x);
      X509_free(x);
    }
    BIO_free(bio);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_LoadCertBundle_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCertBundle_OpenSSL)->Unit(benchmark::kMillisecond);

}  // namespace
