// Block-cipher throughput over a buffer of blocks, like with like: our
// one-block transform called for each block against libcrypto's ECB (no
// padding) called for each block of the same buffer (our block ciphers have
// no multi-block call; the modes above them have their own benchmarks).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "LvDes.h"
#include "LvRijndael.h"

namespace {

std::vector<LvOctet> pattern(size_t n, unsigned seed) {
    std::vector<LvOctet> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<LvOctet>(seed * 131 + i * 7);
    return v;
}

void runOurs(benchmark::State &state, LvBc &bc, size_t keyOctets) {
    auto key = pattern(keyOctets, 1);
    bc.setKey(key.data(), static_cast<unsigned>(keyOctets), LV_KEY_EXPANSION_ENCRYPT);
    const size_t bytes = static_cast<size_t>(state.range(0));
    const size_t block = bc.getBlockOctets();
    // From one buffer into another, as the libcrypto side does: an
    // iteration does not wait for the one before.
    auto in = pattern(bytes, 2);
    std::vector<LvOctet> out(bytes);
    for (auto _ : state) {
        for (size_t i = 0; i + block <= bytes; i += block) bc.encryptBlock(in.data() + i, out.data() + i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void runOpenssl(benchmark::State &state, const EVP_CIPHER *cipher, size_t keyOctets) {
    const int block = EVP_CIPHER_block_size(cipher);
    auto key = pattern(keyOctets, 1);
    const size_t bytes = static_cast<size_t>(state.range(0));
    auto in = pattern(bytes, 2);
    std::vector<LvOctet> out(bytes + 32);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx || EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        state.SkipWithError("cipher unavailable");
        EVP_CIPHER_CTX_free(ctx);
        return;
    }
    int n = 0;
    for (auto _ : state) {
        for (size_t i = 0; i + static_cast<size_t>(block) <= bytes; i += static_cast<size_t>(block))
            EVP_EncryptUpdate(ctx, out.data() + i, &n, in.data() + i, block);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Aes128Encrypt_Ours(benchmark::State &state) {
    LvAes aes;
    runOurs(state, aes, 16);
}
void BM_Aes128Encrypt_OpenSSL(benchmark::State &state) { runOpenssl(state, EVP_aes_128_ecb(), 16); }

void BM_Aes256Encrypt_Ours(benchmark::State &state) {
    LvAes aes;
    runOurs(state, aes, 32);
}
void BM_Aes256Encrypt_OpenSSL(benchmark::State &state) { runOpenssl(state, EVP_aes_256_ecb(), 32); }

void BM_TdesEncrypt_Ours(benchmark::State &state) {
    LvTdes tdes;
    runOurs(state, tdes, 24);
}
void BM_TdesEncrypt_OpenSSL(benchmark::State &state) { runOpenssl(state, EVP_des_ede3_ecb(), 24); }

}  // namespace

BENCHMARK(BM_Aes128Encrypt_Ours)->Arg(16)->Arg(4096);
BENCHMARK(BM_Aes128Encrypt_OpenSSL)->Arg(16)->Arg(4096);
BENCHMARK(BM_Aes256Encrypt_Ours)->Arg(16)->Arg(4096);
BENCHMARK(BM_Aes256Encrypt_OpenSSL)->Arg(16)->Arg(4096);
BENCHMARK(BM_TdesEncrypt_Ours)->Arg(8)->Arg(4096);
BENCHMARK(BM_TdesEncrypt_OpenSSL)->Arg(8)->Arg(4096);
