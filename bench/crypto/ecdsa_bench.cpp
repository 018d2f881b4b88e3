// ECDSA sign and verify on P-256, P-384, P-521 and brainpoolP256r1, ECDH on
// P-256 and DSA-2048/256 sign and verify, against libcrypto on the same keys.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "lvdsa.h"
#include "lvgeneraldh.h"
#include "lvgeneraldsa.h"
#include "lvstandarizedecckeydomains.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The three tables are parallel: entry i names the same curve as our domain, as libcrypto's group
// name and as the label in the report.
const LvGeneralDsaKeyDomain* const kDomains[] = {&LV_ECC_KEY_DOMAIN_FIPS186_P256, &LV_ECC_KEY_DOMAIN_FIPS186_P384,
                                                 &LV_ECC_KEY_DOMAIN_FIPS186_P521,
                                                 &LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1};
const char* const kCurves[] = {"prime256v1", "secp384r1", "secp521r1", "brainpoolP256r1"};
const char* const kLabels[] = {"P-256", "P-384", "P-521", "brainpoolP256r1"};

// All key generation and signing on our side draws from this one generator. It is seeded on the
// first call only, with the same 32 octets in every run, and later calls continue its stream.
LvRbg* rbg() {
    static LvRbgHashIso18031 g;
    static bool seeded = false;
    if (!seeded) {
        const LvOctet seed[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
        g.init(seed, sizeof seed);
        seeded = true;
    }
    return &g;
}

// One key pair of ours and the same key in libcrypto.
struct EcKey {
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey priv;
    EVP_PKEY* evp = nullptr;
    // The digest is 32 octets on every curve. On P-384 and P-521 it is shorter than the group
    // order, so ECDSA has nothing to truncate.
    Bytes digest = Bytes(32, 0xA5);
    Bytes ourSig, theirSig;

    explicit EcKey(int i) {
        // The key is generated on our side and then imported into libcrypto as octets, so both
        // sides sign and verify with the same pair.
        generateKeyPair(pub, priv, kDomains[i], rbg());
        Bytes q(pub.getKeyOctets()), d(priv.getKeyOctets());
        // The buffers start at the size the key reports and are cut to the length actually
        // written, since the lengths go on to libcrypto as they are.
        q.resize(pub.getH(q.data(), (unsigned)q.size()));
        d.resize(priv.getLogH(d.data(), (unsigned)d.size()));
        OSSL_PARAM_BLD* b = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_utf8_string(b, OSSL_PKEY_PARAM_GROUP_NAME, kCurves[i], 0);
        OSSL_PARAM_BLD_push_octet_string(b, OSSL_PKEY_PARAM_PUB_KEY, q.data(), q.size());
        BIGNUM* bn = BN_bin2bn(d.data(), (int)d.size(), nullptr);
        // The builder keeps only a pointer to bn until OSSL_PARAM_BLD_to_param copies the value,
        // so bn must not be freed before that call. The same holds for the octets in q.
        OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_PRIV_KEY, bn);
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(b);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
        EVP_PKEY_fromdata_init(ctx);
        // EVP_PKEY_KEYPAIR makes the import take the group, the public and the private key
        // together. The new EVP_PKEY belongs to this object.
        EVP_PKEY_fromdata(ctx, &evp, EVP_PKEY_KEYPAIR, params);
        EVP_PKEY_CTX_free(ctx);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(b);
        BN_free(bn);
        LvGeneralDsaSig s;
        s.setPrivateKey(&priv);
        s.setRbg(rbg());
        // Both signatures are made once here, for the verify benchmarks. The buffer has the
        // maximum size first and is then cut to the length sign returns.
        ourSig.resize(s.getMaxSignatureOctets());
        ourSig.resize(s.sign(digest.data(), 32, ourSig.data(), (unsigned)ourSig.size()));
        ctx = EVP_PKEY_CTX_new(evp, nullptr);
        EVP_PKEY_sign_init(ctx);
        size_t len = 0;
        // A null output buffer asks for the largest possible length. The second call stores the
        // actual one, which can be smaller because DER integers vary in length.
        EVP_PKEY_sign(ctx, nullptr, &len, digest.data(), 32);
        theirSig.resize(len);
        EVP_PKEY_sign(ctx, theirSig.data(), &len, digest.data(), 32);
        theirSig.resize(len);
        EVP_PKEY_CTX_free(ctx);
    }
    ~EcKey() { EVP_PKEY_free(evp); }
};

// Creates the key for curve i on first use and keeps it, so that sign, verify and ECDH runs share
// it. i must be 0 to 3.
EcKey& ecKey(int i) {
    static std::unique_ptr<EcKey> keys[4];
    if (!keys[i]) keys[i].reset(new EcKey(i));
    return *keys[i];
}

void BM_EcdsaSign_Ours(benchmark::State& st) {
    EcKey& k = ecKey((int)st.range(0));
    st.SetLabel(kLabels[st.range(0)]);
    LvGeneralDsaSig s;
    s.setPrivateKey(&k.priv);
    s.setRbg(rbg());
    // The buffer is allocated once at the maximum size, which keeps allocation of the output out
    // of the loop.
    Bytes sig(s.getMaxSignatureOctets());
    for (auto _ : st) benchmark::DoNotOptimize(s.sign(k.digest.data(), 32, sig.data(), (unsigned)sig.size()));
    st.SetItemsProcessed(st.iterations());
}

void BM_EcdsaSign_OpenSSL(benchmark::State& st) {
    EcKey& k = ecKey((int)st.range(0));
    st.SetLabel(kLabels[st.range(0)]);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.evp, nullptr);
    EVP_PKEY_sign_init(ctx);
    // Large enough for the longest case here: on P-521 a DER signature has two integers of up to
    // 68 octets with their headers and a 3-octet sequence header, 139 in all.
    Bytes sig(160);
    for (auto _ : st) {
        // len is the capacity on entry and the signature length on return. Without the reset, a
        // short signature would shrink the room offered to the next call.
        size_t len = sig.size();
        benchmark::DoNotOptimize(EVP_PKEY_sign(ctx, sig.data(), &len, k.digest.data(), 32));
    }
    EVP_PKEY_CTX_free(ctx);
    st.SetItemsProcessed(st.iterations());
}

void BM_EcdsaVerify_Ours(benchmark::State& st) {
    EcKey& k = ecKey((int)st.range(0));
    st.SetLabel(kLabels[st.range(0)]);
    LvGeneralDsaSig v;
    v.setPublicKey(&k.pub);
    // Each library verifies the signature it made itself, so the two encodings need not agree.
    for (auto _ : st)
        benchmark::DoNotOptimize(v.verify(k.digest.data(), 32, k.ourSig.data(), (unsigned)k.ourSig.size()));
    st.SetItemsProcessed(st.iterations());
}

void BM_EcdsaVerify_OpenSSL(benchmark::State& st) {
    EcKey& k = ecKey((int)st.range(0));
    st.SetLabel(kLabels[st.range(0)]);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.evp, nullptr);
    EVP_PKEY_verify_init(ctx);
    for (auto _ : st)
        benchmark::DoNotOptimize(EVP_PKEY_verify(ctx, k.theirSig.data(), k.theirSig.size(), k.digest.data(), 32));
    EVP_PKEY_CTX_free(ctx);
    st.SetItemsProcessed(st.iterations());
}

// ECDH on P-256 against a second key of the same curve.
void BM_EcdhP256_Ours(benchmark::State& st) {
    EcKey& a = ecKey(0);
    // ecKey(0) would return the same cached key as a, so the peer is built directly. It differs
    // from a because the shared generator has moved on. Being static, it is made only once, even
    // if the function is run repeatedly.
    static EcKey b(0);
    LvGeneralDhSecret dh;
    dh.setPrivateKey(&a.priv);
    dh.setPublicKey(&b.pub);
    for (auto _ : st) dh.generateSecret();
    st.SetItemsProcessed(st.iterations());
}

void BM_EcdhP256_OpenSSL(benchmark::State& st) {
    EcKey& a = ecKey(0);
    static EcKey b(0);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(a.evp, nullptr);
    EVP_PKEY_derive_init(ctx);
    // The peer can only be set after derive_init. Doing it before the loop keeps libcrypto's check
    // of the peer key out of the timing.
    EVP_PKEY_derive_set_peer(ctx, b.evp);
    // The P-256 secret is the x coordinate of the shared point: 256 bits, or 32 octets.
    Bytes z(32);
    for (auto _ : st) {
        size_t len = z.size();
        benchmark::DoNotOptimize(EVP_PKEY_derive(ctx, z.data(), &len));
    }
    EVP_PKEY_CTX_free(ctx);
    st.SetItemsProcessed(st.iterations());
}

// DSA-2048/256: a domain generated by libcrypto, used by both.
struct DsaKey {
    // Declared before the two keys that are given its address, so it is destroyed after them.
    LvDsaKeyDomain domain;
    LvDsaPublicKey pub;
    LvDsaPrivateKey priv;
    EVP_PKEY* evp = nullptr;
    Bytes digest = Bytes(32, 0x5A);
    Bytes ourSig, theirSig;

    // Returns the number big-endian at its minimal length, without leading zeros. b must start as
    // null so that the getter allocates it, and it is freed here after the copy.
    static Bytes bnBytes(EVP_PKEY* k, const char* name) {
        BIGNUM* b = nullptr;
        EVP_PKEY_get_bn_param(k, name, &b);
        Bytes o(BN_num_bytes(b));
        BN_bn2bin(b, o.data());
        BN_free(b);
        return o;
    }

    // Works in the opposite direction to EcKey: libcrypto generates the domain and the key, and
    // the numbers are then copied into our objects.
    DsaKey() {
        EVP_PKEY_CTX* pc = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
        EVP_PKEY_paramgen_init(pc);
        // Both sizes must be set between paramgen_init and paramgen: p gets 2048 bits and q 256.
        EVP_PKEY_CTX_set_dsa_paramgen_bits(pc, 2048);
        EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pc, 256);
        EVP_PKEY* params = nullptr;
        EVP_PKEY_paramgen(pc, &params);
        // The key context is made from the generated parameters, so the key belongs to that
        // domain.
        EVP_PKEY_CTX* kc = EVP_PKEY_CTX_new(params, nullptr);
        EVP_PKEY_keygen_init(kc);
        EVP_PKEY_keygen(kc, &evp);
        const Bytes p = bnBytes(evp, OSSL_PKEY_PARAM_FFC_P), q = bnBytes(evp, OSSL_PKEY_PARAM_FFC_Q),
                    g = bnBytes(evp, OSSL_PKEY_PARAM_FFC_G), y = bnBytes(evp, OSSL_PKEY_PARAM_PUB_KEY),
                    x = bnBytes(evp, OSSL_PKEY_PARAM_PRIV_KEY);
        domain.setP(p.data(), (unsigned)p.size());
        domain.setQ(q.data(), (unsigned)q.size());
        domain.setG(g.data(), (unsigned)g.size());
        // Comes after P, Q and G are set and before the keys are given the domain.
        domain.setValidWithoutValidation();
        pub.setDomain(&domain);
        pub.setY(y.data(), (unsigned)y.size());
        priv.setDomain(&domain);
        priv.setX(x.data(), (unsigned)x.size());
        priv.setY(y.data(), (unsigned)y.size());
        LvDsaSig s;
        // The algorithm matches the 32-octet digest, which sign receives ready-made.
        s.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
        s.setPrivateKey(&priv);
        s.setRbg(rbg());
        ourSig.resize(s.getMaxSignatureOctets());
        ourSig.resize(s.sign(digest.data(), 32, ourSig.data(), (unsigned)ourSig.size()));
        EVP_PKEY_CTX* sc = EVP_PKEY_CTX_new(evp, nullptr);
        EVP_PKEY_sign_init(sc);
        size_t len = 0;
        EVP_PKEY_sign(sc, nullptr, &len, digest.data(), 32);
        theirSig.resize(len);
        EVP_PKEY_sign(sc, theirSig.data(), &len, digest.data(), 32);
        theirSig.resize(len);
        EVP_PKEY_CTX_free(sc);
        EVP_PKEY_CTX_free(kc);
        EVP_PKEY_CTX_free(pc);
        // evp holds what it needs itself, so the parameter object can go while the key lives on.
        EVP_PKEY_free(params);
    }
    ~DsaKey() { EVP_PKEY_free(evp); }
};

// Parameter generation has to search for large primes, so the key is built once, on first use, and
// shared by all the DSA benchmarks.
DsaKey& dsaKey() {
    static DsaKey k;
    return k;
}

void BM_Dsa2048Sign_Ours(benchmark::State& st) {
    DsaKey& k = dsaKey();
    LvDsaSig s;
    s.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    s.setPrivateKey(&k.priv);
    s.setRbg(rbg());
    Bytes sig(s.getMaxSignatureOctets());
    for (auto _ : st) benchmark::DoNotOptimize(s.sign(k.digest.data(), 32, sig.data(), (unsigned)sig.size()));
    st.SetItemsProcessed(st.iterations());
}

void BM_Dsa2048Sign_OpenSSL(benchmark::State& st) {
    DsaKey& k = dsaKey();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.evp, nullptr);
    EVP_PKEY_sign_init(ctx);
    // With a 256-bit q each DER integer takes at most 35 octets with its header, so a signature
    // has at most 72 and fits.
    Bytes sig(100);
    for (auto _ : st) {
        size_t len = sig.size();
        benchmark::DoNotOptimize(EVP_PKEY_sign(ctx, sig.data(), &len, k.digest.data(), 32));
    }
    EVP_PKEY_CTX_free(ctx);
    st.SetItemsProcessed(st.iterations());
}

void BM_Dsa2048Verify_Ours(benchmark::State& st) {
    DsaKey& k = dsaKey();
    LvDsaSig v;
    v.setPublicKey(&k.pub);
    for (auto _ : st)
        benchmark::DoNotOptimize(v.verify(k.digest.data(), 32, k.ourSig.data(), (unsigned)k.ourSig.size()));
    st.SetItemsProcessed(st.iterations());
}

void BM_Dsa2048Verify_OpenSSL(benchmark::State& st) {
    DsaKey& k = dsaKey();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.evp, nullptr);
    EVP_PKEY_verify_init(ctx);
    for (auto _ : st)
        benchmark::DoNotOptimize(EVP_PKEY_verify(ctx, k.theirSig.data(), k.theirSig.size(), k.digest.data(), 32));
    EVP_PKEY_CTX_free(ctx);
    st.SetItemsProcessed(st.iterations());
}

// The argument picks the curve through the parallel tables. The ECDH and DSA benchmarks take none,
// because their key is fixed.
BENCHMARK(BM_EcdsaSign_Ours)->DenseRange(0, 3);
BENCHMARK(BM_EcdsaSign_OpenSSL)->DenseRange(0, 3);
BENCHMARK(BM_EcdsaVerify_Ours)->DenseRange(0, 3);
BENCHMARK(BM_EcdsaVerify_OpenSSL)->DenseRange(0, 3);
BENCHMARK(BM_EcdhP256_Ours);
BENCHMARK(BM_EcdhP256_OpenSSL);
BENCHMARK(BM_Dsa2048Sign_Ours);
BENCHMARK(BM_Dsa2048Sign_OpenSSL);
BENCHMARK(BM_Dsa2048Verify_Ours);
BENCHMARK(BM_Dsa2048Verify_OpenSSL);

}  // namespace
