// Post-quantum signing against the classical alternative (no ML-DSA peer runs
// in C++ here): ML-DSA-65 signing beside libcrypto's RSA-3072 signing and
// ML-DSA-65 verification beside its ECDSA P-384 verification; SHAKE128/256
// throughput against libcrypto's SHAKE, 16 KiB inputs with 16/32 output octets.
#if defined(SUITE_MODULE_BUILD)

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "lvhash.h"
#include "lvml_dsa.h"

namespace {

// The size decides how much is hashed and the content is fixed, so both SHAKE sides absorb
// identical octets in each run.
std::vector<unsigned char> input(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 131 + 7);
    return v;
}

// One ML-DSA-65 key pair, security level 3 being that parameter set. Constructing it generates the
// keys, so the benchmarks do so before their loops.
struct MlDsa65 {
    LvMLDSAPrivateKey sk;
    LvMLDSAPublicKey pk;
    MlDsa65()
    {
        // Parentheses matter here: they give 32 octets of 0x42, while braces would give a vector
        // of two elements. The seed is passed on as a bare pointer, so its length must be the 32
        // octets that ML-DSA key generation takes.
        std::vector<char> seed(32, 0x42);
        LvMLDSAPrivateKey::generate(LvCryptoMech::LV_NIST_SECURITY_LEVEL_3, pk, sk, seed.data());
    }
};

const std::vector<char> kMessage(32, 'm');  // a digest-sized message, as certificates sign

void BM_MlDsa65Sign_Ours(benchmark::State& st)
{
    MlDsa65 k;
    // The empty context string of ML-DSA. It is an input of the signature, so signing and
    // verifying must be given the same one.
    const std::vector<char> ctx;
    for (auto _ : st)
        benchmark::DoNotOptimize(k.sk.sign(kMessage, ctx));
    st.SetItemsProcessed(st.iterations());
}

void BM_MlDsa65Verify_Ours(benchmark::State& st)
{
    MlDsa65 k;
    const std::vector<char> ctx;
    // Signed once before the loop, so only verification is timed.
    const std::vector<char> sig = k.sk.sign(kMessage, ctx);
    for (auto _ : st)
        benchmark::DoNotOptimize(k.pk.verify(kMessage, sig, ctx));
    st.SetItemsProcessed(st.iterations());
}

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::vector<unsigned char> evpSign(EVP_PKEY* key, const std::vector<unsigned char>& msg)
{
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    size_t n = 0;
    EVP_DigestSignInit(c, nullptr, EVP_sha256(), nullptr, key);
    // With a null buffer this call only reports the largest possible signature size. The second
    // call signs and sets n to the length really written, which for ECDSA can be shorter because
    // its DER integers vary, hence the resize.
    EVP_DigestSign(c, nullptr, &n, msg.data(), msg.size());
    std::vector<unsigned char> sig(n);
    EVP_DigestSign(c, sig.data(), &n, msg.data(), msg.size());
    sig.resize(n);
    EVP_MD_CTX_free(c);
    return sig;
}

void BM_Rsa3072Sign_OpenSSL(benchmark::State& st)
{
    // The function is variadic and reads the RSA size as a size_t, so the cast is required: a
    // plain int may have another width. For an EC key the extra argument is a curve name instead.
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(3072)), EVP_PKEY_free);
    const std::vector<unsigned char> msg(kMessage.begin(), kMessage.end());
    for (auto _ : st)
        benchmark::DoNotOptimize(evpSign(key.get(), msg));
    st.SetItemsProcessed(st.iterations());
}

void BM_EcdsaP384Verify_OpenSSL(benchmark::State& st)
{
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"), EVP_PKEY_free);
    const std::vector<unsigned char> msg(kMessage.begin(), kMessage.end());
    const std::vector<unsigned char> sig = evpSign(key.get(), msg);
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    for (auto _ : st) {
        EVP_DigestVerifyInit(c, nullptr, EVP_sha384(), nullptr, key.get());
        benchmark::DoNotOptimize(EVP_DigestVerify(c, sig.data(), sig.size(), msg.data(), msg.size()));
    }
    EVP_MD_CTX_free(c);
    st.SetItemsProcessed(st.iterations());
}

void shakeOurs(benchmark::State& st, LvHashAlgo algo)
{
    const std::vector<unsigned char> data = input(static_cast<size_t>(st.range(0)));
    // No output length is passed on this side, so the object's own length applies and has to fit
    // the 32 octets of out.
    std::unique_ptr<LvHash> h(lvHashCreateObject(algo));
    unsigned char out[32];
    for (auto _ : st) {
        h->process(data.data(), static_cast<unsigned int>(data.size()));
        h->getHash(0, out);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// outLen must not exceed the 32 octets of out; the callers pass 16 and 32.
void shakeTheirs(benchmark::State& st, const char* name, size_t outLen)
{
    const std::vector<unsigned char> data = input(static_cast<size_t>(st.range(0)));
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char out[32];
    for (auto _ : st) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinalXOF(ctx, out, outLen);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    // Only the absorbed input counts as bytes processed, not the output squeezed.
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_Shake128_Ours(benchmark::State& s) { shakeOurs(s, LV_HASH_DHF_ALGO_SHAKE128); }
void BM_Shake128_OpenSSL(benchmark::State& s) { shakeTheirs(s, "SHAKE128", 16); }
void BM_Shake256_Ours(benchmark::State& s) { shakeOurs(s, LV_HASH_DHF_ALGO_SHAKE256); }
void BM_Shake256_OpenSSL(benchmark::State& s) { shakeTheirs(s, "SHAKE256", 32); }

}  // namespace

BENCHMARK(BM_MlDsa65Sign_Ours);
BENCHMARK(BM_Rsa3072Sign_OpenSSL);
BENCHMARK(BM_MlDsa65Verify_Ours);
BENCHMARK(BM_EcdsaP384Verify_OpenSSL);
// SHAKE128 absorbs 168 octets per permutation and SHAKE256 136. An input of 64 octets therefore
// needs one, and 16384 need 98 and 121; the short outputs need no further permutation.
BENCHMARK(BM_Shake128_Ours)->Arg(64)->Arg(16384);
BENCHMARK(BM_Shake128_OpenSSL)->Arg(64)->Arg(16384);
BENCHMARK(BM_Shake256_Ours)->Arg(64)->Arg(16384);
BENCHMARK(BM_Shake256_OpenSSL)->Arg(64)->Arg(16384);

#endif
