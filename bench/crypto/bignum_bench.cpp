// Modular exponentiation and multiplication: LvZn against OpenSSL's BIGNUM
// (BN_mod_exp / BN_mod_mul_montgomery with a BN_CTX, Montgomery arithmetic), and
// the RSA private exponentiation with the CRT: LvZn modulo an LvModulus with RSA
// data against OpenSSL's raw RSA private operation (no padding).
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

#include "lvalgebra.h"

namespace {

// Fixed odd operands, generated once per size from a deterministic BIGNUM stream.
struct Operands {
    BIGNUM* m;
    BIGNUM* x;
    BIGNUM* e;
};

// The caller owns the three BIGNUMs and must free them. Only lengths and ranges are fixed here: m
// has exactly `bits` bits, and x lies in [0, m).
Operands makeOperands(int bits, bool fullExponent) {
    Operands o;
    o.m = BN_new();
    o.x = BN_new();
    o.e = BN_new();
    // The modulus must be odd, because Montgomery reduction needs an inverse of m modulo a power
    // of two. The two set top bits keep its length at exactly `bits`.
    BN_rand(o.m, bits, BN_RAND_TOP_TWO, BN_RAND_BOTTOM_ODD);
    BN_rand_range(o.x, o.m);
    if (fullExponent) {
        // Only the length of e is fixed, not its size relative to m, so e can be larger than the
        // modulus.
        BN_rand(o.e, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
    } else {
        // 65537 is 2^16 + 1, so plain square-and-multiply needs just 16 squarings and one
        // multiplication.
        BN_set_word(o.e, 65537);
    }
    return o;
}

LvN toN(const BIGNUM* b) {
    // The spare octet keeps the buffer non-empty when b is zero, since BN_num_bytes is then 0. The
    // length passed on is the one BN_bn2bin returns: a 2048-bit value gets 257 octets of room and
    // uses 256.
    std::vector<unsigned char> oct(BN_num_bytes(b) + 1);
    const int len = BN_bn2bin(b, oct.data());
    return LvN(oct.data(), (unsigned)len, 0);
}

void expOurs(benchmark::State& state, bool full) {
    const int bits = (int)state.range(0);
    Operands o = makeOperands(bits, full);
    // The modulus and operands are built before the loop, so their preparation is not timed.
    LvModulus m(toN(o.m), LV_MODULUS_MONTGOMERY);
    LvZn x(toN(o.x), m);
    const LvN e = toN(o.e);
    for (auto _ : state) {
        LvZn r = x ^ e;
        benchmark::DoNotOptimize(r.getV().getWords());
    }
    state.SetItemsProcessed(state.iterations());
    BN_free(o.m);
    BN_free(o.x);
    BN_free(o.e);
}

// `secret`: the exponent flagged BN_FLG_CONSTTIME (OpenSSL's constant-time path).
void expOpenSSL(benchmark::State& state, bool full, bool secret = false) {
    const int bits = (int)state.range(0);
    Operands o = makeOperands(bits, full);
    // The flag has to be on the exponent before the loop, because BN_mod_exp looks at it to choose
    // its path.
    if (secret)
        BN_set_flags(o.e, BN_FLG_CONSTTIME);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* r = BN_new();
    for (auto _ : state) {
        // This call has no parameter for a prepared Montgomery context, so the setup for m is
        // repeated, and timed, in each iteration.
        BN_mod_exp(r, o.x, o.e, o.m, ctx);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    BN_free(r);
    BN_CTX_free(ctx);
    BN_free(o.m);
    BN_free(o.x);
    BN_free(o.e);
}

// The same full-length power with the exponent as a secret (non-CRT RSA, DH, DSA
// keys): our fixed windows with masked table reads against OpenSSL's constant-time
// exponentiation (the exponent flagged BN_FLG_CONSTTIME).
void BM_ModExpSecret_Ours(benchmark::State& state) {
    const int bits = (int)state.range(0);
    Operands o = makeOperands(bits, true);
    LvModulus m(toN(o.m), LV_MODULUS_MONTGOMERY);
    const LvZn x(toN(o.x), m);
    const LvN e = toN(o.e);
    for (auto _ : state) {
        // secretExp works in place, so each iteration starts from a new copy of x. Without it,
        // every result would become the next base. The copy is part of the measured time.
        LvZn r(x);
        // makeOperands sets the top bit of both e and m at the same length, so e has exactly
        // m.bits() bits.
        r.secretExp(e, m.bits());
        benchmark::DoNotOptimize(r.getV().getWords());
    }
    state.SetItemsProcessed(state.iterations());
    BN_free(o.m);
    BN_free(o.x);
    BN_free(o.e);
}

void BM_ModExpSecret_OpenSSL(benchmark::State& state) { expOpenSSL(state, true, true); }

void BM_ModExp_Ours(benchmark::State& state) { expOurs(state, true); }
void BM_ModExp_OpenSSL(benchmark::State& state) { expOpenSSL(state, true); }
void BM_ModExpF4_Ours(benchmark::State& state) { expOurs(state, false); }
void BM_ModExpF4_OpenSSL(benchmark::State& state) { expOpenSSL(state, false); }

void BM_ModMul_Ours(benchmark::State& state) {
    const int bits = (int)state.range(0);
    Operands o = makeOperands(bits, true);
    LvModulus m(toN(o.m), LV_MODULUS_MONTGOMERY);
    // e has full length but may exceed m, so it is reduced before it becomes a residue.
    LvZn x(toN(o.x), m), y(toN(o.e) % m, m);
    for (auto _ : state) {
        // Each product is an input of the next one, so this measures a chain of dependent
        // multiplications rather than independent ones that could overlap.
        x *= y;
        benchmark::DoNotOptimize(x.getV().getWords());
    }
    state.SetItemsProcessed(state.iterations());
    BN_free(o.m);
    BN_free(o.x);
    BN_free(o.e);
}

void BM_ModMul_OpenSSL(benchmark::State& state) {
    const int bits = (int)state.range(0);
    Operands o = makeOperands(bits, true);
    BN_CTX* ctx = BN_CTX_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    // The Montgomery constants for m are computed once here, which leaves only the multiplication
    // in the loop.
    BN_MONT_CTX_set(mont, o.m, ctx);
    BIGNUM* y = BN_new();
    BN_mod(y, o.e, o.m, ctx);
    // BN_mod_mul_montgomery returns a·b·R^-1 mod m. With both inputs converted, xR and yR give
    // xyR, which is again in Montgomery form and can be fed straight back in.
    BN_to_montgomery(o.x, o.x, mont, ctx);
    BN_to_montgomery(y, y, mont, ctx);
    for (auto _ : state) {
        BN_mod_mul_montgomery(o.x, o.x, y, mont, ctx);
        benchmark::DoNotOptimize(o.x);
    }
    state.SetItemsProcessed(state.iterations());
    BN_free(y);
    BN_MONT_CTX_free(mont);
    BN_CTX_free(ctx);
    BN_free(o.m);
    BN_free(o.x);
    BN_free(o.e);
}


// An RSA key of the given size from OpenSSL, with its numbers.
struct RsaKey {
    EVP_PKEY* pkey = nullptr;
    // These must start as null: EVP_PKEY_get_bn_param allocates a BIGNUM when it finds a null
    // pointer. The destructor frees them.
    BIGNUM *n = nullptr, *d = nullptr, *p = nullptr, *q = nullptr, *qinv = nullptr;
    explicit RsaKey(int bits) {
        pkey = EVP_RSA_gen((unsigned)bits);
        EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d);
        EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1, &p);
        EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2, &q);
        EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, &qinv);
    }
    ~RsaKey() {
        BN_free(n);
        BN_free(d);
        BN_free(p);
        BN_free(q);
        BN_free(qinv);
        EVP_PKEY_free(pkey);
    }
    // A copy would hold the same raw pointers, and the second destructor would free them again.
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;
};

// A message block below the modulus: the modulus's octets with the top one cleared.
std::vector<unsigned char> rsaBlock(const BIGNUM* n) {
    // The block keeps the full length of n, as RSA without padding requires. For 2048 bits that is
    // 256 octets; clearing the first leaves a value below 2^2040, while n is at least 2^2047.
    std::vector<unsigned char> b((size_t)BN_num_bytes(n));
    BN_bn2bin(n, b.data());
    b[0] = 0;
    b.back() ^= 0x5A;
    return b;
}

void BM_ModExpCrt_Ours(benchmark::State& state) {
    RsaKey k((int)state.range(0));
    LvModulus n(toN(k.n), LV_MODULUS_MONTGOMERY);
    LvModulus p(toN(k.p), LV_MODULUS_MONTGOMERY | LV_MODULUS_PRIME);
    LvModulus q(toN(k.q), LV_MODULUS_MONTGOMERY | LV_MODULUS_PRIME);
    // The order of the primes matters: the coefficient is q^-1 mod p, so p comes first. This must
    // precede the loop for the power modulo n to have the CRT data.
    n.setRsaData(p, q, toN(k.qinv));
    const LvN d = toN(k.d);
    const std::vector<unsigned char> block = rsaBlock(k.n);
    LvZn x(LvN(block.data(), (unsigned)block.size(), 0), n);
    for (auto _ : state) {
        LvZn r = x ^ d;
        benchmark::DoNotOptimize(r.getV().getWords());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ModExpCrt_OpenSSL(benchmark::State& state) {
    RsaKey k((int)state.range(0));
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.pkey, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    // The padding can only be set once the decrypt operation is initialised. With none, the call
    // is the bare power modulo n.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    const std::vector<unsigned char> block = rsaBlock(k.n);
    std::vector<unsigned char> out(block.size());
    for (auto _ : state) {
        // len carries the buffer size in and the written size out, so it is set again for each
        // call.
        size_t len = out.size();
        EVP_PKEY_decrypt(ctx, out.data(), &len, block.data(), block.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    EVP_PKEY_CTX_free(ctx);
}

}  // namespace

BENCHMARK(BM_ModExp_Ours)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExp_OpenSSL)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpSecret_Ours)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpSecret_OpenSSL)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpF4_Ours)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpF4_OpenSSL)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
// 256 bits is the size of a common elliptic-curve field. The time unit stays at the default
// nanoseconds, as one such product is far shorter than a microsecond.
BENCHMARK(BM_ModMul_Ours)->Arg(256);
BENCHMARK(BM_ModMul_OpenSSL)->Arg(256);
BENCHMARK(BM_ModExpCrt_Ours)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpCrt_OpenSSL)->Arg(2048)->Unit(benchmark::kMicrosecond);
