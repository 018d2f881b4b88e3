// Fast reduction for the special primes: the NIST primes (FIPS 186-4, D.2)
// below P-521 and the secp160r1 field prime. Their operands are secret (EC
// private scalars and nonces pass through them), so nothing here branches on
// or indexes by a value; the binary constant-time check covers this object (the
// FFT primes, public-size folding, are in fft_fixed.cpp).
#include <cstdint>

#include "lvmulfixed.h"
#include "lvspecial.h"
#include "lvwordops.h"
#include "p256_reduce.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <x86intrin.h>
#endif

using namespace lvw;

const LvWord SECG_P160[3] = {0xFFFFFFFF7FFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull};
const LvWord FIPS_P192[3] = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull};
const LvWord FIPS_P521[9] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, 0x1FFull};

namespace {

using lvw::dword;

// ---- carry primitives --------------------------------------------------------------

#if defined(__x86_64__) && defined(__GNUC__)
// The ADC/SBB intrinsics keep the carry in the flags across a chain.
inline LvWord adc(LvWord a, LvWord b, unsigned char& c) {
    unsigned long long r;
    c = _addcarry_u64(c, a, b, &r);
    return (LvWord)r;
}
inline LvWord sbb(LvWord a, LvWord b, unsigned char& c) {
    unsigned long long r;
    c = _subborrow_u64(c, a, b, &r);
    return (LvWord)r;
}
#else
inline LvWord adc(LvWord a, LvWord b, unsigned char& c) {
    const dword s = (dword)a + b + c;
    c = (unsigned char)(s >> 64);
    return (LvWord)s;
}
inline LvWord sbb(LvWord a, LvWord b, unsigned char& c) {
    const dword d = (dword)a - b - c;
    c = (unsigned char)((d >> 64) & 1);
    return (LvWord)d;
}
#endif

// (mask & a) | (~mask & b), kept in a general register: a vectorised select would
// reload words just stored one by one and stall on the store forwarding.
inline LvWord select(LvWord mask, LvWord a, LvWord b) {
    LvWord r = (a & mask) | (b & ~mask);
#if defined(__GNUC__)
    __asm__("" : "+r"(r));
#endif
    return r;
}

// Makes x a finished register value before a carry chain reads it, so that the
// shifts forming it are not scheduled between the ADC instructions (each would
// clobber the carry flag and force it to be saved and restored).
inline void settle(LvWord& x) {
#if defined(__GNUC__)
    __asm__("" : "+r"(x));
#else
    (void)x;
#endif
}

inline int64_t lo32(LvWord w) { return (int64_t)(uint32_t)w; }
inline int64_t hi32(LvWord w) { return (int64_t)(w >> 32); }

// Two 32-bit limbs of a signed limb sum as one word; s carries the rest onwards.
// (s >> 32 on a negative sum is an arithmetic shift with GCC and clang.)
inline LvWord packLimbs(int64_t& s, int64_t next) {
    const LvWord lo = (uint32_t)s;
    s = (s >> 32) + next;
    const LvWord w = lo | ((LvWord)(uint32_t)s << 32);
    s >>= 32;
    return w;
}

// ---- final corrections ---------------------------------------------------------------

// Residues k·(2^(64L) − p) mod 2^(64L) for the carries k ∈ [KMIN, KMAX] of a
// signed term sum: adding the entry of k to the low L words takes k·p off the
// value v + k·2^(64L) without changing it mod p.
template <unsigned L, int KMIN, int KMAX>
struct CarryTable {
    LvWord w[KMAX - KMIN + 1][L];
};

template <unsigned L, int KMIN, int KMAX>
constexpr CarryTable<L, KMIN, KMAX> makeCarryTable(const LvWord (&p)[L]) {
    CarryTable<L, KMIN, KMAX> t{};
    for (int k = KMIN; k <= KMAX; ++k) {
        // |k|·p mod 2^(64L), then negated when k > 0: −k·p ≡ k·(2^(64L) − p).
        const LvWord m = (LvWord)(k < 0 ? -k : k);
        LvWord c = 0;
        LvWord r[L] = {};
        for (unsigned i = 0; i < L; ++i) {
            const dword x = (dword)p[i] * m + c;
            r[i] = (LvWord)x;
            c = (LvWord)(x >> 64);
        }
        if (k > 0) {
            LvWord borrow = 0;
            for (unsigned i = 0; i < L; ++i) {
                const dword d = (dword)0 - r[i] - borrow;
                r[i] = (LvWord)d;
                borrow = (LvWord)(d >> 64) & 1;
            }
        }
        for (unsigned i = 0; i < L; ++i) t.w[k - KMIN][i] = r[i];
    }
    return t;
}

// The row of k (KMIN ≤ k ≤ KMAX, a secret carry count) read by masks over
// every row, so that which row it is shows in no address.
template <unsigned L, int KMIN, int KMAX>
inline void carryRow(LvWord* out, const CarryTable<L, KMIN, KMAX>& t, int64_t k) {
    for (unsigned i = 0; i < L; ++i) out[i] = 0;
    for (int j = KMIN; j <= KMAX; ++j) {
        const LvWord x = (LvWord)(k - j);
        LvWord m = (LvWord)0 - ((~x & (x - 1)) >> 63);  // all ones when k == j
        settle(m);
        for (unsigned i = 0; i < L; ++i) out[i] |= t.w[j - KMIN][i] & m;
    }
}

// v + k·2^(64L) (k = the signed carry count out of the top word) into [0, p) and
// into r: k·p is taken off at once through the table, which leaves a value within
// (−p, 2p) as a signed carry in {−1, 0, 1} over v; p is added when that is
// negative and subtracted when the value is still ≥ p. For primes of the form
// 2^(64L) − c with small c this is what adding or subtracting p once per unit of
// the count, followed by one more subtraction, gives; here it runs without
// branches.
template <unsigned L>
inline void finishCarry(LvWord* r, LvWord* v, int64_t k, const LvWord* kc, const LvWord* p) {
    for (unsigned i = 0; i < L; ++i) settle(v[i]);
    unsigned char cy = 0;
    for (unsigned i = 0; i < L; ++i) v[i] = adc(v[i], kc[i], cy);
    LvWord top = (LvWord)cy - (LvWord)(k < 0);
    const LvWord neg = (LvWord)((int64_t)top >> 63);
    cy = 0;
    for (unsigned i = 0; i < L; ++i) v[i] = adc(v[i], p[i] & neg, cy);
    top += cy;  // 0 or 1 now
    LvWord d[L];
    unsigned char br = 0;
    for (unsigned i = 0; i < L; ++i) d[i] = sbb(v[i], p[i], br);
    // The value is below p exactly when the subtraction borrows past the top.
    const LvWord keep = (LvWord)0 - ((LvWord)br & (top ^ 1));
    for (unsigned i = 0; i < L; ++i) r[i] = select(keep, v[i], d[i]);
}

// Subtracts p from the L words of v (below 2p) once if v ≥ p, into r.
template <unsigned L>
inline void subtractIfAtLeast(LvWord* r, const LvWord* v, const LvWord* p) {
    LvWord d[L];
    unsigned char br = 0;
    for (unsigned i = 0; i < L; ++i) d[i] = sbb(v[i], p[i], br);
    const LvWord keep = (LvWord)0 - (LvWord)br;
    for (unsigned i = 0; i < L; ++i) r[i] = select(keep, v[i], d[i]);
}

constexpr LvWord kP224[4] = {0x0000000000000001ull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFFull,
                             0x00000000FFFFFFFFull};
constexpr LvWord kP256[4] = {0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull, 0x0000000000000000ull,
                             0xFFFFFFFF00000001ull};
constexpr LvWord kP384[6] = {0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFEull,
                             0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};

// The carry k out of the top limb of a term sum is linear in the limbs, so its
// extremes are at limbs of 0 or all ones: k ∈ [−1, 1] for P-224 and [−1, 3] for
// P-384 (P-256, k ∈ [−4, 4], selects its row by masks in p256_reduce.h).
constexpr auto kP224Carry = makeCarryTable<4, -1, 1>(kP224);
constexpr auto kP384Carry = makeCarryTable<6, -1, 3>(kP384);

// ---- the reductions, inline so that the product routines below call them directly ----

// secp160r1: 2^160 ≡ 2^31 + 1. Reads words 0 … 4 (a product of two 160-bit values).
inline void redP160(LvWord* r, LvWord* t) {
    const LvWord h0 = (t[2] >> 32) | (t[3] << 32), h1 = (t[3] >> 32) | (t[4] << 32), h2 = t[4] >> 32;
    t[2] &= 0xFFFFFFFFull;
    t[3] = 0;
    t[4] = 0;
    // S = L + H + H·2^31, below 2^192: three words, no carry out.
    unsigned char cy = 0;
    LvWord s0 = adc(t[0], h0, cy), s1 = adc(t[1], h1, cy), s2 = adc(t[2], h2, cy);
    cy = 0;
    s0 = adc(s0, h0 << 31, cy);
    s1 = adc(s1, (h1 << 31) | (h0 >> 33), cy);
    s2 = adc(s2, (h2 << 31) | (h1 >> 33), cy);
    // The part E at and above bit 160 folds as E + E·2^31 (E < 2^32, so below 2^64);
    // a carry past bit 160 once more is at most 1.
    for (int round = 0; round < 2; ++round) {
        const LvWord e = s2 >> 32;
        s2 &= 0xFFFFFFFFull;
        cy = 0;
        s0 = adc(s0, e + (e << 31), cy);
        s1 = adc(s1, 0, cy);
        s2 = adc(s2, 0, cy);
    }
    const LvWord v[3] = {s0, s1, s2};  // below 2^160 < 2p
    subtractIfAtLeast<3>(r, v, SECG_P160);
}

// P-192: t0…t2 + (t3, t3, 0) + (0, t4, t4) + (t5, t5, t5), words least significant first.
inline void redP192(LvWord* r, LvWord* t) {
    unsigned char c1 = 0, c2 = 0, c3 = 0;
    LvWord v0 = adc(t[0], t[3], c1), v1 = adc(t[1], t[3], c1), v2 = adc(t[2], 0, c1);
    v1 = adc(v1, t[4], c2);
    v2 = adc(v2, t[4], c2);
    v0 = adc(v0, t[5], c3);
    v1 = adc(v1, t[5], c3);
    v2 = adc(v2, t[5], c3);
    const int64_t k = (int64_t)c1 + c2 + c3;  // the carry count, 0 … 3
    // k·2^192 ≡ k·(2^64 + 1).
    const LvWord kc[3] = {(LvWord)k, (LvWord)k, 0};
    LvWord v[3] = {v0, v1, v2};
    finishCarry<3>(r, v, k, kc, FIPS_P192);
    t[3] = t[4] = t[5] = 0;
}

// P-224 over the 32-bit limbs c0 … c13 of words 0 … 6: s1 + s2 + s3 − s4 − s5.
inline void redP224(LvWord* r, LvWord* t) {
    const int64_t c0 = lo32(t[0]), c1 = hi32(t[0]), c2 = lo32(t[1]), c3 = hi32(t[1]);
    const int64_t c4 = lo32(t[2]), c5 = hi32(t[2]), c6 = lo32(t[3]), c7 = hi32(t[3]);
    const int64_t c8 = lo32(t[4]), c9 = hi32(t[4]), c10 = lo32(t[5]), c11 = hi32(t[5]);
    const int64_t c12 = lo32(t[6]), c13 = hi32(t[6]);
    t[4] = t[5] = t[6] = 0;
    const int64_t a0 = c0 - c7 - c11;
    const int64_t a1 = c1 - c8 - c12;
    const int64_t a2 = c2 - c9 - c13;
    const int64_t a3 = c3 + c7 + c11 - c10;
    const int64_t a4 = c4 + c8 + c12 - c11;
    const int64_t a5 = c5 + c9 + c13 - c12;
    const int64_t a6 = c6 + c10 - c13;
    int64_t s = a0;
    LvWord v[4];
    v[0] = packLimbs(s, a1);
    s += a2;
    v[1] = packLimbs(s, a3);
    s += a4;
    v[2] = packLimbs(s, a5);
    s += a6;
    // The four words as a signed value: the carry k (−1 … 1) sits above bit 224.
    const int64_t k = s >> 32;
    v[3] = (LvWord)s;
    LvWord kc[4];
    carryRow(kc, kP224Carry, k);
    unsigned char cy = 0;
    for (int i = 0; i < 4; ++i) v[i] = adc(v[i], kc[i], cy);
    // Now within (−2^96, 2^224 + 2^96): add p when negative, subtract it when ≥ p.
    const LvWord neg = (LvWord)((int64_t)v[3] >> 63);
    cy = 0;
    for (int i = 0; i < 4; ++i) v[i] = adc(v[i], kP224[i] & neg, cy);
    subtractIfAtLeast<4>(r, v, kP224);
}

// P-256: the shared reduction (p256_reduce.h); words 4 … 7 are cleared.
inline void redP256(LvWord* r, LvWord* t) {
    lvp256::reduce(r, t);
    t[4] = t[5] = t[6] = t[7] = 0;
}

// P-384 over the 32-bit limbs c0 … c23:
// s1 + 2s2 + s3 + s4 + s5 + s6 + s7 − s8 − s9 − s10.
inline void redP384(LvWord* r, LvWord* t) {
    const int64_t c0 = lo32(t[0]), c1 = hi32(t[0]), c2 = lo32(t[1]), c3 = hi32(t[1]);
    const int64_t c4 = lo32(t[2]), c5 = hi32(t[2]), c6 = lo32(t[3]), c7 = hi32(t[3]);
    const int64_t c8 = lo32(t[4]), c9 = hi32(t[4]), c10 = lo32(t[5]), c11 = hi32(t[5]);
    const int64_t c12 = lo32(t[6]), c13 = hi32(t[6]), c14 = lo32(t[7]), c15 = hi32(t[7]);
    const int64_t c16 = lo32(t[8]), c17 = hi32(t[8]), c18 = lo32(t[9]), c19 = hi32(t[9]);
    const int64_t c20 = lo32(t[10]), c21 = hi32(t[10]), c22 = lo32(t[11]), c23 = hi32(t[11]);
    const int64_t a0 = c0 + c12 + c20 + c21 - c23;
    const int64_t a1 = c1 + c13 + c22 + c23 - c12 - c20;
    const int64_t a2 = c2 + c14 + c23 - c13 - c21;
    const int64_t a3 = c3 + c12 + c15 + c20 + c21 - c14 - c22 - c23;
    const int64_t a4 = c4 + c12 + c13 + c16 + c20 + 2 * c21 + c22 - c15 - 2 * c23;
    const int64_t a5 = c5 + c13 + c14 + c17 + c21 + 2 * c22 + c23 - c16;
    const int64_t a6 = c6 + c14 + c15 + c18 + c22 + 2 * c23 - c17;
    const int64_t a7 = c7 + c15 + c16 + c19 + c23 - c18;
    const int64_t a8 = c8 + c16 + c17 + c20 - c19;
    const int64_t a9 = c9 + c17 + c18 + c21 - c20;
    const int64_t a10 = c10 + c18 + c19 + c22 - c21;
    const int64_t a11 = c11 + c19 + c20 + c23 - c22;
    int64_t s = a0;
    LvWord v[6];
    v[0] = packLimbs(s, a1);
    s += a2;
    v[1] = packLimbs(s, a3);
    s += a4;
    v[2] = packLimbs(s, a5);
    s += a6;
    v[3] = packLimbs(s, a7);
    s += a8;
    v[4] = packLimbs(s, a9);
    s += a10;
    v[5] = packLimbs(s, a11);
    LvWord kc[6];
    carryRow(kc, kP384Carry, s);
    finishCarry<6>(r, v, s, kc, kP384);
    for (int i = 6; i < 12; ++i) t[i] = 0;
}

}  // namespace

const LvWord FIPS_P224[4] = {kP224[0], kP224[1], kP224[2], kP224[3]};
const LvWord FIPS_P256[4] = {kP256[0], kP256[1], kP256[2], kP256[3]};
const LvWord FIPS_P384[6] = {kP384[0], kP384[1], kP384[2], kP384[3], kP384[4], kP384[5]};

void reduction_secg_p160(LvWord* t) { redP160(t, t); }
void reduction_fips_p192(LvWord* t) { redP192(t, t); }
void reduction_fips_p224(LvWord* t) { redP224(t, t); }
void reduction_fips_p256(LvWord* t) { redP256(t, t); }
void reduction_fips_p384(LvWord* t) { redP384(t, t); }

// The NIST primes and secp160r1 below P-521 (P-521 is in p521_fixed.cpp): the unrolled product kernel, then
// the inline reduction.
#define LV_SPECIAL_FUSED_DEF(name, N, MUL, SQR, RED)                        \
    void mul_##name(LvWord* r, const LvWord* a, const LvWord* b) {          \
        MUL(r, a, b);                                                       \
        RED(r, r);                                                          \
    }                                                                       \
    void sqr_##name(LvWord* r, const LvWord* a) {                           \
        SQR(r, a);                                                          \
        RED(r, r);                                                          \
    }

LV_SPECIAL_FUSED_DEF(secg_p160, 3, mul_classic3, sqr_classic3, redP160)
LV_SPECIAL_FUSED_DEF(fips_p192, 3, mul_classic3, sqr_classic3, redP192)
LV_SPECIAL_FUSED_DEF(fips_p224, 4, mul_classic4, sqr_classic4, redP224)
LV_SPECIAL_FUSED_DEF(fips_p384, 6, mul_classic6, sqr_classic6, redP384)
#undef LV_SPECIAL_FUSED_DEF

// P-256: the MULX/ADX routines when the processor has them (chosen by the flag
// set once at start-up), else the portable product and the same reduction.
void mul_fips_p256(LvWord* r, const LvWord* a, const LvWord* b) {
#ifdef LV_HAVE_ADX_KERNEL
    if (lvcpu::hasMulxAdx) {
        lvcpu::mulP256Adx(r, a, b);
        return;
    }
#endif
    mul_classic4(r, a, b);
    redP256(r, r);
}

void sqr_fips_p256(LvWord* r, const LvWord* a) {
#ifdef LV_HAVE_ADX_KERNEL
    if (lvcpu::hasMulxAdx) {
        lvcpu::sqrP256Adx(r, a);
        return;
    }
#endif
    sqr_classic4(r, a);
    redP256(r, r);
}
