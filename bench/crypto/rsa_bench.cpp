// RSA sign (CRT, masked) and verify at 2048, 3072 and 4096 bits, RSA-2048 key
// generation against libcrypto; and primality proofs of 1024-, 2048- and
// 3072-bit primes, without a peer: libcrypto only tests primes
// probabilistically, which is not the same work.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>
#include <vector>

#include "../bench_smoke.h"
#include "bench_rsa_key.h"
#include "LvRbgHashIso18031.h"
#include "lvasym.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The one generator behind masked signing, key generation and the prime search. Function-local
// statics are initialised on first use, and r before the lambda that seeds it, so no caller sees
// it unseeded.
LvRbgHashIso18031& rbg() {
    static LvRbgHashIso18031 r;
    static const bool seeded = [] {
        // The octets not listed are zero-filled, so sizeof s is 32 whatever the list holds.
        const LvOctet s[32] = {0x62, 0x65, 0x6e, 0x63, 0x68};
        r.init(s, sizeof s);  // the generator adds operating-system entropy
        return true;
    }();
    (void)seeded;
    return r;
}

// The same RSA key in libcrypto's form and in ours. evp is an owned raw pointer that the
// destructor frees; a copy would free it twice, so copying is deleted.
struct KeyPair {
    KeyPair() = default;
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;
    ~KeyPair() { EVP_PKEY_free(evp); }
    EVP_PKEY* evp = nullptr;
    LvRsaPublicKey pub;
    LvRsaPrivateKey priv;
};

// One key of each size for the whole run, freed with the map at exit.
KeyPair& keyOf(int bits) {
    static std::map<int, std::unique_ptr<KeyPair>> keys;
    // Indexing inserts an empty pointer for a new size, which the test below takes as not yet
    // made. The reference stays valid while the entry is filled in. Callers fetch the key before
    // their loops, so its generation is never timed.
    std::unique_ptr<KeyPair>& k = keys[bits];
    if (k) return *k;
    k = std::make_unique<KeyPair>();
    k->evp = EVP_RSA_gen((unsigned)bits);
    benchrsa::loadPrivate(k->evp, k->priv);
    const Bytes n = benchrsa::bnParam(k->evp, OSSL_PKEY_PARAM_RSA_N), e = benchrsa::bnParam(k->evp, OSSL_PKEY_PARAM_RSA_E);
    k->pub.setN(n.data(), (unsigned)n.size());
    k->pub.setE(e.data(), (unsigned)e.size());
    return *k;
}

// Used as a finished SHA-256 digest: the signing and verifying calls get these 32 octets directly,
// and no message hashing is part of the measurement.
const Bytes DIGEST(32, 0x5a);

void BM_RsaSign_Ours(benchmark::State& st) {
    KeyPair& k = keyOf((int)st.range(0));
    LvRsaSigPkcsV15 sig;
    sig.setPrivateKey(&k.priv);
    // The masking option is set together with a generator below; signature() sets neither, as its
    // work is not timed.
    sig.setOptions(LV_RSA_SIG_OPTION_MASKING);
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    sig.setRbg(&rbg());
    Bytes out(sig.getMaxSignatureOctets());
    for (auto _ : st) benchmark::DoNotOptimize(sig.sign(DIGEST.data(), 32, out.data(), (unsigned)out.size()));
    st.SetItemsProcessed(st.iterations());
}

void BM_RsaSign_OpenSSL(benchmark::State& st) {
    KeyPair& k = keyOf((int)st.range(0));
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.evp, nullptr);
    // The operation has to be initialised before padding and digest can be set on the context.
    // Naming the digest makes libcrypto add the PKCS#1 v1.5 digest prefix and expect exactly 32
    // octets.
    EVP_PKEY_sign_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256());
    Bytes out(EVP_PKEY_get_size(k.evp));
    for (auto _ : st) {
        // len is both input and output: the buffer's capacity going in, the signature's length
        // coming out. It is set anew for each call.
        size_t len = out.size();
        benchmark::DoNotOptimize(EVP_PKEY_sign(ctx, out.data(), &len, DIGEST.data(), 32));
    }
    EVP_PKEY_CTX_free(ctx);
    st.SetItemsProcessed(st.iterations());
}

// Makes the input of both verify benchmarks. PKCS#1 v1.5 signatures are deterministic, so with the
// shared key both sides check the same octets.
Bytes signature(KeyPair& k) {
    LvRsaSigPkcsV15 sig;
    sig.setPrivateKey(&k.priv);
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    Bytes out(sig.getMaxSignatureOctets());
    sig.sign(DIGEST.data(), 32, out.data(), (unsigned)out.size());
    return out;
}

void BM_RsaVerify_Ours(benchmark::State& st) {
    KeyPair& k = keyOf((int)st.range(0));
    const Bytes s = signature(k);
    LvRsaSigPkcsV15 sig;
    sig.setPublicKey(&k.pub);
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    for (auto _ : st) benchmark::DoNotOptimize(sig.verify(DIGEST.data(), 32, s.data(), (unsigned)s.size()));
    st.SetItemsProcessed(st.iterations());
}

void BM_RsaVerify_OpenSSL(benchmark::State& st) {
    KeyPair& k = keyOf((int)st.range(0));
    const Bytes s = signature(k);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.evp, nullptr);
    EVP_PKEY_verify_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256());
    for (auto _ : st) benchmark::DoNotOptimize(EVP_PKEY_verify(ctx, s.data(), s.size(), DIGEST.data(), 32));
    EVP_PKEY_CTX_free(ctx);
    st.SetItemsProcessed(st.iterations());
}

void BM_RsaKeyGen_Ours(benchmark::State& st) {
    for (auto _ : st) {
        // Fresh key objects per iteration, so their construction and destruction are timed along
        // with the generation.
        LvRsaPublicKey pub;
        LvRsaPrivateKey priv;
        generateKeyPair(pub, priv, (unsigned)st.range(0), &rbg(), 8);
    }
    st.SetItemsProcessed(st.iterations());
}

void BM_RsaKeyGen_OpenSSL(benchmark::State& st) {
    for (auto _ : st) EVP_PKEY_free(EVP_RSA_gen((unsigned)st.range(0)));
    st.SetItemsProcessed(st.iterations());
}

// A fixed probable prime of the size, made once per run.
const LvN& primeOf(int bits) {
    static std::map<int, LvN> primes;
    auto it = primes.find(bits);
    if (it != primes.end()) return it->second;
    LvN x;
    x.random((unsigned)bits - 1, &rbg());
    // Adding 2^(bits-1) to a random number of bits-1 bits fixes the size: for 1024 the search
    // starts between 2^1023 and 2^1024.
    x += LvN(1, 1) << (unsigned)(bits - 1);
    // Map elements do not move when others are inserted, so the returned reference stays valid for
    // later calls.
    return primes[bits] = nextStrongPseudoPrime(x, &rbg());
}

void BM_PrimeProof(benchmark::State& st) {
    const LvN& p = primeOf((int)st.range(0));
    // Collects the answers of all iterations, so a single rejection turns the run into an error.
    bool proven = true;
    for (auto _ : st) {
        const bool r = isPrime(p);
        benchmark::DoNotOptimize(r);
        proven = proven && r;
    }
    // A fast answer that is wrong measures nothing.
    if (!proven) st.SkipWithError("the proof rejected a prime");
    st.SetItemsProcessed(st.iterations());
}

}  // namespace

BENCHMARK(BM_RsaSign_Ours)->Arg(2048)->Arg(3072)->Arg(4096);
BENCHMARK(BM_RsaSign_OpenSSL)->Arg(2048)->Arg(3072)->Arg(4096);
BENCHMARK(BM_RsaVerify_Ours)->Arg(2048)->Arg(3072)->Arg(4096);
BENCHMARK(BM_RsaVerify_OpenSSL)->Arg(2048)->Arg(3072)->Arg(4096);
// A fixed count replaces the library's own calibration. The prime search is random and its
// duration varies, so a mean over three runs is coarse.
BENCHMARK(BM_RsaKeyGen_Ours)->Arg(2048)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsaKeyGen_OpenSSL)->Arg(2048)->Iterations(3)->Unit(benchmark::kMillisecond);
// A proof takes seconds at 2048 bits and minutes at 3072: the smoke run
// proves the 1024-bit prime only.
const bool kPrimeProofs = [] {
    // Registered by a call instead of the macro because the argument list depends on the smoke
    // switch. As a static initialiser it runs before main, in time for the benchmarks to be
    // selected.
    auto* b = benchmark::RegisterBenchmark("BM_PrimeProof", BM_PrimeProof);
    b->Arg(1024);
    if (!benchsmoke::on()) b->Arg(2048)->Arg(3072);
    b->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();
