// Hash throughput against libcrypto's EVP interface, 64-octet and 16 KiB inputs
// (SHA-384/512 also 1 KiB).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "LvSha1Impl.h"
#include "LvSha256Impl.h"
#include "LvSha512Impl.h"
#include "lvhash.h"

namespace {

// Which compression each SHA family runs in this process.
const bool shaPathRegistered = [] {
    // The initialiser runs before main, so the entry is already registered when the library prints
    // its report context. The throughput of our SHA runs depends on these kernels, and figures
    // from two machines compare only if the strings agree.
    std::string path = std::string("sha1=") + (lvSha1SimdActive() ? "sha-ni" : "portable") +
                       " sha256=" + (lvSha256SimdSupported() ? "sha-ni" : "portable") +
                       " sha512=" + (lvSha512Avx2Active() ? "avx2" : "portable");
    benchmark::AddCustomContext("sha_path", path);
    return true;
}();

// Repeatable data, so that both sides hash the same octets. The cast keeps the low eight bits: i =
// 0, 1, 2 gives 7, 138 and 269 - 256 = 13.
std::vector<unsigned char> input(size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 131 + 7);
    return v;
}

// The argument of the registration arrives as state.range(0), the input size in octets. Data and
// hash object are made before the loop, so neither allocation is timed. The 64 octets of out fit
// SHA-512, the longest digest run here.
void ours(benchmark::State &state, LvHashAlgo id) {
    std::vector<unsigned char> data = input(static_cast<size_t>(state.range(0)));
    std::unique_ptr<LvHash> h(lvHashCreateObject(id));
    unsigned char out[64];
    for (auto _ : state) {
        h->process(data.data(), static_cast<unsigned int>(data.size()));
        h->getHash(0, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void theirs(benchmark::State &state, const char *name) {
    std::vector<unsigned char> data = input(static_cast<size_t>(state.range(0)));
    // Fetched once up front, which keeps the algorithm lookup by name out of the timed loop.
    EVP_MD *md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    for (auto _ : state) {
        // A finalised context takes no more data until it is initialised again, so this call
        // belongs to the cost of every message.
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, out, &n);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Sha1_Ours(benchmark::State &s) { ours(s, LV_HASH_DHF_ALGO_SHA1); }
void BM_Sha1_OpenSSL(benchmark::State &s) { theirs(s, "SHA1"); }
void BM_Sha256_Ours(benchmark::State &s) { ours(s, LV_HASH_DHF_ALGO_SHA256); }
void BM_Sha256_OpenSSL(benchmark::State &s) { theirs(s, "SHA256"); }
void BM_Sha384_Ours(benchmark::State &s) { ours(s, LV_HASH_DHF_ALGO_SHA384); }
void BM_Sha384_OpenSSL(benchmark::State &s) { theirs(s, "SHA384"); }
void BM_Sha512_Ours(benchmark::State &s) { ours(s, LV_HASH_DHF_ALGO_SHA512); }
void BM_Sha512_OpenSSL(benchmark::State &s) { theirs(s, "SHA512"); }
void BM_Sha3_256_Ours(benchmark::State &s) { ours(s, LV_HASH_DHF_ALGO_SHA3_256); }
void BM_Sha3_256_OpenSSL(benchmark::State &s) { theirs(s, "SHA3-256"); }
void BM_Md5_Ours(benchmark::State &s) { ours(s, LV_HASH_DHF_ALGO_MD5); }
void BM_Md5_OpenSSL(benchmark::State &s) { theirs(s, "MD5"); }

}  // namespace

BENCHMARK(BM_Sha1_Ours)->Arg(64)->Arg(16384);
BENCHMARK(BM_Sha1_OpenSSL)->Arg(64)->Arg(16384);
BENCHMARK(BM_Sha256_Ours)->Arg(64)->Arg(16384);
BENCHMARK(BM_Sha256_OpenSSL)->Arg(64)->Arg(16384);
// These two hashes work on 128-octet blocks with at least 17 octets of padding: 64 octets take one
// compression, 1024 take nine and 16384 take 129.
BENCHMARK(BM_Sha384_Ours)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_Sha384_OpenSSL)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_Sha512_Ours)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_Sha512_OpenSSL)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_Sha3_256_Ours)->Arg(64)->Arg(16384);
BENCHMARK(BM_Sha3_256_OpenSSL)->Arg(64)->Arg(16384);
BENCHMARK(BM_Md5_Ours)->Arg(64)->Arg(16384);
BENCHMARK(BM_Md5_OpenSSL)->Arg(64)->Arg(16384);
