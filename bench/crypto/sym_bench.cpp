// Cipher modes, MACs and PBKDF2: our session objects against libcrypto's EVP
// ciphers, EVP_MAC and PKCS5_PBKDF2_HMAC over the same data.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "LvAesImpl.h"
#include "LvBcMac.h"
#include "LvCpu.h"
#include "LvEcbCbc.h"
#include "LvFeedbackModes.h"
#include "LvGcm128.h"
#include "LvHmac.h"
#include "LvMgf.h"

namespace {

// Which AES and GCM kernels our side runs, in the report's context.
const bool kAesPathContext = [] {
    benchmark::AddCustomContext("aes_path", std::string(lvaes::pathName()) + " (cpu: " + lvcpu::describe() + ")");
    // Tested from the widest kernel down, and the first active one names the path: where both are
    // active the 256-bit one is reported.
    const char *gcm = lvaes::gcmVaesActive()    ? "vaes+vpclmulqdq 256-bit, 16 blocks interleaved"
                      : lvaes::gcmClmulActive() ? "aesni+pclmul, 8 blocks interleaved"
                                                : "portable tables";
    benchmark::AddCustomContext("gcm_path", gcm);
    return true;
}();

// Repeatable octets, with the seed keeping the inputs apart: 1 for cipher keys, 2 for IVs, 3 for
// data, 4 for additional data, 5 and 6 for MAC key and message, 7 and 8 for password and salt.
// Seed 1 starts 131, 138; seed 2 starts 262 - 256 = 6, then 13.
std::vector<LvOctet> pattern(size_t n, unsigned seed) {
    std::vector<LvOctet> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<LvOctet>(seed * 131 + i * 7);
    return v;
}

// Valid only where the benchmark's argument is a size in octets. The PBKDF2 runs pass an iteration
// count and report items instead.
void setBytes(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One whole session (init, step, finish) per iteration.
void runOursMode(benchmark::State &state, LvSymEnc &mode, LvSymEncDir dir) {
    auto key = pattern(16, 1), iv = pattern(16, 2);
    const size_t bytes = static_cast<size_t>(state.range(0));
    auto in = pattern(bytes, 3);
    // The 32 spare octets leave room for two more AES blocks than the input needs.
    std::vector<LvOctet> out(bytes + 32);
    // The key is set once, outside the timing, while runOpensslMode hands its key over in every
    // iteration.
    mode.setKey(key.data(), 16);
    for (auto _ : state) {
        unsigned n = mode.process(dir, iv.data(), 16, in.data(), static_cast<unsigned>(bytes), out.data());
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat memory as read and written here, so the stores into out cannot
        // be dropped.
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void runOpensslMode(benchmark::State &state, const EVP_CIPHER *cipher, bool enc) {
    auto key = pattern(16, 1), iv = pattern(16, 2);
    const size_t bytes = static_cast<size_t>(state.range(0));
    auto in = pattern(bytes, 3);
    std::vector<LvOctet> out(bytes + 32);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        // Each iteration starts a new message: this call restores the IV, which the previous
        // message's chaining or counter has replaced.
        EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), enc ? 1 : 0);
        // Matches the unpadded modes of our side. With padding left on, CBC encryption would
        // append a block, 16400 octets for 16384, and decryption would check the last block for
        // padding that the pattern does not carry.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(bytes));
        EVP_CipherFinal_ex(ctx, out.data() + n, &m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    setBytes(state);
}

void BM_Aes128CbcEncrypt_Ours(benchmark::State &state) {
    LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE);
    runOursMode(state, cbc, LV_SYM_ENC_DIR_ENCRYPT);
}
void BM_Aes128CbcEncrypt_OpenSSL(benchmark::State &state) { runOpensslMode(state, EVP_aes_128_cbc(), true); }
void BM_Aes128CbcDecrypt_Ours(benchmark::State &state) {
    // The input is the plain pattern, not real ciphertext. Without padding CBC decrypts any whole
    // number of blocks, so the work is the same.
    LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE);
    runOursMode(state, cbc, LV_SYM_ENC_DIR_DECRYPT);
}
void BM_Aes128CbcDecrypt_OpenSSL(benchmark::State &state) { runOpensslMode(state, EVP_aes_128_cbc(), false); }
void BM_Aes128Ctr_Ours(benchmark::State &state) {
    // One direction is enough for CTR: encryption and decryption both XOR the same keystream.
    LvCtr ctr(LV_BC_ALGO_AES, 16, LV_SYM_ENC_PAD_NONE);
    runOursMode(state, ctr, LV_SYM_ENC_DIR_ENCRYPT);
}
void BM_Aes128Ctr_OpenSSL(benchmark::State &state) { runOpensslMode(state, EVP_aes_128_ctr(), true); }

// GCM: a 12-octet IV, 16 octets of additional data, the data and the tag.
void runOursGcm(benchmark::State &state, unsigned keyOctets) {
    // A 12-octet IV is the length GCM puts straight into its counter block; other lengths would
    // have to be hashed first.
    auto key = pattern(keyOctets, 1), iv = pattern(12, 2), aad = pattern(16, 4);
    const size_t bytes = static_cast<size_t>(state.range(0));
    auto in = pattern(bytes, 3);
    std::vector<LvOctet> out(bytes + 32);
    LvGcm128 gcm;
    gcm.setKey(key.data(), keyOctets);
    for (auto _ : state) {
        gcm.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), 12);
        // The order is fixed by GCM: its hash takes in the additional data before the ciphertext,
        // so that data is closed off before the first step, and the tag is read only after finish.
        gcm.stepAAD(aad.data(), 16);
        gcm.finishAAD();
        unsigned n = gcm.step(in.data(), static_cast<unsigned>(bytes), out.data());
        // finish writes behind what step has already produced, and n ends as the total output
        // length.
        n += gcm.finish(out.data() + n);
        LvOctMem tag = gcm.getAuthTag();
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(static_cast<const LvOctet *>(tag));
    }
    setBytes(state);
}

// EVP_EncryptInit_ex gets no key length and reads as many octets as the cipher needs, so keyOctets
// must match the cipher: 16 for AES-128, 32 for AES-256.
void runOpensslGcm(benchmark::State &state, const EVP_CIPHER *cipher, unsigned keyOctets) {
    auto key = pattern(keyOctets, 1), iv = pattern(12, 2), aad = pattern(16, 4);
    const size_t bytes = static_cast<size_t>(state.range(0));
    auto in = pattern(bytes, 3);
    std::vector<LvOctet> out(bytes + 32), tag(16);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data());
        // A null output buffer marks the input as additional data. This call also sets n, but the
        // next one overwrites it with the ciphertext length, which the final call uses as its
        // offset.
        EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), 16);
        EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(bytes));
        EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
        // The tag exists only once the final call has run.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
        benchmark::DoNotOptimize(tag.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    setBytes(state);
}

void BM_Aes128Gcm_Ours(benchmark::State &state) { runOursGcm(state, 16); }
void BM_Aes128Gcm_OpenSSL(benchmark::State &state) { runOpensslGcm(state, EVP_aes_128_gcm(), 16); }
void BM_Aes256Gcm_Ours(benchmark::State &state) { runOursGcm(state, 32); }
void BM_Aes256Gcm_OpenSSL(benchmark::State &state) { runOpensslGcm(state, EVP_aes_256_gcm(), 32); }

void runOursMac(benchmark::State &state, LvMac &mac, size_t keyOctets) {
    auto key = pattern(keyOctets, 5);
    const size_t bytes = static_cast<size_t>(state.range(0));
    auto in = pattern(bytes, 6);
    // Keyed once before the loop, so each iteration covers the message alone, as on the libcrypto
    // side.
    mac.setKey(key.data(), static_cast<unsigned>(keyOctets));
    for (auto _ : state) {
        mac.process(in.data(), static_cast<unsigned>(bytes));
        benchmark::DoNotOptimize(mac.getMacPtr());
    }
    setBytes(state);
}

// One helper for both MACs: param and value name the underlying primitive, a digest for HMAC and a
// cipher for CMAC.
void runOpensslMac(benchmark::State &state, const char *macName, const char *param, const char *value,
                   size_t keyOctets) {
    auto key = pattern(keyOctets, 5);
    const size_t bytes = static_cast<size_t>(state.range(0));
    auto in = pattern(bytes, 6);
    EVP_MAC *m = EVP_MAC_fetch(nullptr, macName, nullptr);
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(m);
    // Length 0 makes the constructor measure the string itself. The array has to finish with the
    // end marker, as no count is passed along with it.
    OSSL_PARAM params[2] = {OSSL_PARAM_construct_utf8_string(param, const_cast<char *>(value), 0),
                            OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx, key.data(), keyOctets, params);
    unsigned char out[64];
    size_t n = 0;
    for (auto _ : state) {
        // A null key keeps the one set before the loop and only restarts the computation; without
        // this call a finished context could not take the next message.
        EVP_MAC_init(ctx, nullptr, 0, nullptr);  // same key, new message
        EVP_MAC_update(ctx, in.data(), bytes);
        EVP_MAC_final(ctx, out, &n, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(m);
    setBytes(state);
}

void BM_HmacSha256_Ours(benchmark::State &state) {
    LvHmac hmac(LV_HASH_DHF_ALGO_SHA256);
    runOursMac(state, hmac, 32);
}
void BM_HmacSha256_OpenSSL(benchmark::State &state) {
    runOpensslMac(state, "HMAC", OSSL_MAC_PARAM_DIGEST, "SHA256", 32);
}
void BM_AesCmac_Ours(benchmark::State &state) {
    LvAesCmac cmac;
    runOursMac(state, cmac, 16);
}
void BM_AesCmac_OpenSSL(benchmark::State &state) {
    runOpensslMac(state, "CMAC", OSSL_MAC_PARAM_CIPHER, "AES-128-CBC", 16);
}

// PBKDF2-HMAC-SHA256, 32-octet key: items are HMAC iterations.
void BM_Pbkdf2HmacSha256_Ours(benchmark::State &state) {
    const int iterations = static_cast<int>(state.range(0));
    // key starts empty and is passed as a vector to be filled. The libcrypto version writes
    // through a raw pointer and therefore needs its 32 octets allocated beforehand.
    std::vector<unsigned char> password = pattern(12, 7), salt = pattern(16, 8), key;
    for (auto _ : state) {
        LvPBKDF2::pbkdf2(LV_HASH_DHF_ALGO_SHA256, password, salt, iterations, 32, key);
        benchmark::DoNotOptimize(key.data());
    }
    // Two different counts: state.iterations() is the number of derivations, iterations the PBKDF2
    // parameter. Five derivations at 10000 report 50000 items. The 32-octet key is exactly one
    // SHA-256 output, so only one PBKDF2 block is computed.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * iterations);
}

void BM_Pbkdf2HmacSha256_OpenSSL(benchmark::State &state) {
    const int iterations = static_cast<int>(state.range(0));
    std::vector<unsigned char> password = pattern(12, 7), salt = pattern(16, 8), key(32);
    for (auto _ : state) {
        // The lengths 12 and 16 are written out and must follow the sizes given to pattern above.
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(password.data()), 12, salt.data(), 16, iterations,
                          EVP_sha256(), 32, key.data());
        benchmark::DoNotOptimize(key.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * iterations);
}

}  // namespace

// The size must stay a multiple of 16 because the CBC runs use no padding: 16384 octets are 1024
// blocks.
BENCHMARK(BM_Aes128CbcEncrypt_Ours)->Arg(16384);
BENCHMARK(BM_Aes128CbcEncrypt_OpenSSL)->Arg(16384);
BENCHMARK(BM_Aes128CbcDecrypt_Ours)->Arg(16384);
BENCHMARK(BM_Aes128CbcDecrypt_OpenSSL)->Arg(16384);
BENCHMARK(BM_Aes128Ctr_Ours)->Arg(16384);
BENCHMARK(BM_Aes128Ctr_OpenSSL)->Arg(16384);
BENCHMARK(BM_Aes128Gcm_Ours)->Arg(16384);
BENCHMARK(BM_Aes128Gcm_OpenSSL)->Arg(16384);
BENCHMARK(BM_Aes256Gcm_Ours)->Arg(16384);
BENCHMARK(BM_Aes256Gcm_OpenSSL)->Arg(16384);
BENCHMARK(BM_HmacSha256_Ours)->Arg(64)->Arg(16384);
BENCHMARK(BM_HmacSha256_OpenSSL)->Arg(64)->Arg(16384);
BENCHMARK(BM_AesCmac_Ours)->Arg(16384);
BENCHMARK(BM_AesCmac_OpenSSL)->Arg(16384);
// Here the argument is the PBKDF2 iteration count, not a data size.
BENCHMARK(BM_Pbkdf2HmacSha256_Ours)->Arg(10000);
BENCHMARK(BM_Pbkdf2HmacSha256_OpenSSL)->Arg(10000);
