// Fast reduction for the special primes: the NIST primes (FIPS 186-4, D.2),
// the secp160r1 field prime and the two FFT primes.
#include "lvmulfixed.h"
#include "lvspecial.h"
#include "lvwordops.h"

using namespace lvw;

const LvWord SECG_P160[3] = {0xFFFFFFFF7FFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull};
const LvWord FIPS_P192[3] = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull};
const LvWord FIPS_P224[4] = {0x0000000000000001ull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFFull,
                             0x00000000FFFFFFFFull};
const LvWord FIPS_P256[4] = {0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull, 0x0000000000000000ull,
                             0xFFFFFFFF00000001ull};
const LvWord FIPS_P384[6] = {0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFEull,
                             0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};
const LvWord FIPS_P521[9] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, 0x1FFull};
const LvWord FFT_P544[9] = {0xFFFFFFFF00000001ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull,
                            0xFFFFFFFFull};
// 2^1088 − 2^416 + 2^256 + 1: the run of ones from bit 416 up, bit 256 and bit 0.
const LvWord FFT_P1088[17] = {0x0000000000000001ull, 0, 0, 0, 0x0000000000000001ull, 0,
                              0xFFFFFFFF00000000ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull,
                              ~0ull, ~0ull, ~0ull, ~0ull};

namespace {

// ---- NIST primes of 224, 256 and 384 bits: signed sums of 32-bit pieces ----------

// One term of a FIPS 186-4 D.2 sum: a coefficient and, for each 32-bit limb of the
// result (least significant first), the index of the product's limb, or −1 for 0.
struct Term {
    int coef;
    signed char limb[12];
};

const Term P224_TERMS[] = {
    {+1, {0, 1, 2, 3, 4, 5, 6}},
    {+1, {-1, -1, -1, 7, 8, 9, 10}},
    {+1, {-1, -1, -1, 11, 12, 13, -1}},
    {-1, {7, 8, 9, 10, 11, 12, 13}},
    {-1, {11, 12, 13, -1, -1, -1, -1}},
};
const Term P256_TERMS[] = {
    {+1, {0, 1, 2, 3, 4, 5, 6, 7}},
    {+2, {-1, -1, -1, 11, 12, 13, 14, 15}},
    {+2, {-1, -1, -1, 12, 13, 14, 15, -1}},
    {+1, {8, 9, 10, -1, -1, -1, 14, 15}},
    {+1, {9, 10, 11, 13, 14, 15, 13, 8}},
    {-1, {11, 12, 13, -1, -1, -1, 8, 10}},
    {-1, {12, 13, 14, 15, -1, -1, 9, 11}},
    {-1, {13, 14, 15, 8, 9, 10, -1, 12}},
    {-1, {14, 15, -1, 9, 10, 11, -1, 13}},
};
const Term P384_TERMS[] = {
    {+1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {+2, {-1, -1, -1, -1, 21, 22, 23, -1, -1, -1, -1, -1}},
    {+1, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {+1, {21, 22, 23, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    {+1, {-1, 23, -1, 20, 12, 13, 14, 15, 16, 17, 18, 19}},
    {+1, {-1, -1, -1, -1, 20, 21, 22, 23, -1, -1, -1, -1}},
    {+1, {20, -1, -1, 21, 22, 23, -1, -1, -1, -1, -1, -1}},
    {-1, {23, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
    {-1, {-1, 20, 21, 22, 23, -1, -1, -1, -1, -1, -1, -1}},
    {-1, {-1, -1, -1, 23, 23, -1, -1, -1, -1, -1, -1, -1}},
};

inline uint32_t limbOf(const LvWord* t, int i) { return (uint32_t)(t[i / 2] >> (32 * (i % 2))); }

// value (L 32-bit limbs) ± prime, returns the carry (+1) or borrow (−1) out of the top.
template <unsigned L>
int addLimbs(uint32_t* v, const uint32_t* p, bool subtract) {
    int64_t c = 0;
    for (unsigned i = 0; i < L; ++i) {
        int64_t s = (int64_t)v[i] + (subtract ? -(int64_t)p[i] : (int64_t)p[i]) + c;
        v[i] = (uint32_t)s;
        c = s >> 32;
    }
    return (int)c;
}

template <unsigned L>
bool geqLimbs(const uint32_t* v, const uint32_t* p) {
    for (unsigned i = L; i-- > 0;)
        if (v[i] != p[i]) return v[i] > p[i];
    return true;
}

// Sums the terms into L limbs with a signed carry k, then brings the value
// v + k·2^(32L) into [0, p): add p while negative, subtract p while positive
// (each carry or borrow moves k), then once more while v ≥ p.
template <unsigned L, unsigned NT>
void reduceNist(LvWord* t, const Term (&terms)[NT], const LvWord* prime) {
    int64_t acc[L] = {};
    for (const Term& term : terms)
        for (unsigned i = 0; i < L; ++i)
            if (term.limb[i] >= 0) acc[i] += term.coef * (int64_t)limbOf(t, term.limb[i]);
    uint32_t v[L], p[L];
    int64_t c = 0;
    for (unsigned i = 0; i < L; ++i) {
        int64_t s = acc[i] + c;
        v[i] = (uint32_t)s;
        c = s >> 32;
        p[i] = limbOf(prime, (int)i);
    }
    int k = (int)c;
    // |k| is bounded by the number of terms; each step moves it by one.
    for (int guard = 0; k < 0 && guard < 16; ++guard) k += addLimbs<L>(v, p, false);
    for (int guard = 0; k > 0 && guard < 16; ++guard) k += addLimbs<L>(v, p, true);
    for (int guard = 0; guard < 4 && geqLimbs<L>(v, p); ++guard) addLimbs<L>(v, p, true);
    for (unsigned i = 0; i < (L + 1) / 2; ++i) {
        LvWord w = v[2 * i];
        if (2 * i + 1 < L) w |= (LvWord)v[2 * i + 1] << 32;
        t[i] = w;
    }
}

// ---- pseudo-Mersenne folding for the FFT primes -----------------------------------

// One fold term: value += sign·(H << shift), H the part of the value above `bits`.
struct Fold {
    int sign;
    unsigned shift;
};

// Folds t (tw words) at `bits` until it fits, then subtracts p while ≥ p. Each fold
// adds more than it subtracts, so the value stays non-negative.
template <unsigned C, unsigned NF>
void reduceFold(LvWord* t, unsigned tw, unsigned bits, const Fold (&folds)[NF],
                const LvWord* prime) {
    const unsigned W = 2 * C + 2;
    LvWord v[W] = {}, h[W], s[W];
    longAssign(v, t, tw);
    for (int round = 0; round < 8; ++round) {
        longAssign(h, v, W);
        longBitShr(h, W, bits);
        if (longEqualsZero(h, W)) break;
        // v = low `bits` bits of v
        const unsigned wb = bits / 64, rb = bits % 64;
        if (rb) v[wb] &= ((LvWord)1 << rb) - 1; else v[wb] = 0;
        for (unsigned i = wb + 1; i < W; ++i) v[i] = 0;
        for (const Fold& f : folds) {
            longAssign(s, h, W);
            if (f.shift) longBitShl(s, W, f.shift);
            if (f.sign > 0) longAdd(v, s, W, 0); else longSub(v, s, W, 0);
        }
    }
    for (int guard = 0; guard < 4 && longvCmp(v, W, prime, C) >= 0; ++guard)
        longvSub(v, W, prime, C, 0);
    longAssign(t, v, C);
}

}  // namespace

void reduction_secg_p160(LvWord* t) {
    // 2^160 ≡ 2^31 + 1: t = L + H·2^160 ≡ L + H + H·2^31.
    LvWord H[3] = {(t[2] >> 32) | (t[3] << 32), (t[3] >> 32) | (t[4] << 32), t[4] >> 32};
    t[2] &= 0xFFFFFFFFull;
    t[3] = 0;
    t[4] = 0;
    LvWord S[3] = {t[0], t[1], t[2]};
    longAdd(S, H, 3, 0);
    LvWord H31[4] = {H[0] << 31, (H[1] << 31) | (H[0] >> 33), (H[2] << 31) | (H[1] >> 33),
                     H[2] >> 33};
    // The part E of H·2^31 at and above bit 160 folds once more: E·2^160 ≡ E + E·2^31.
    const LvWord E = (H31[2] >> 32) | (H31[3] << 32);
    H31[2] &= 0xFFFFFFFFull;
    longAdd(S, H31, 3, 0);
    const LvWord EE[3] = {E + (E << 31), 0, 0};  // E < 2^31: no carry
    longAdd(S, EE, 3, 0);
    for (int guard = 0; guard < 4 && longCmp(S, SECG_P160, 3) >= 0; ++guard)
        longSub(S, SECG_P160, 3, 0);
    longAssign(t, S, 3);
}

void reduction_fips_p192(LvWord* t) {
    // t0..t2 + (t3, t3, 0) + (0, t4, t4) + (t5, t5, t5), words least significant first.
    LvWord s[3] = {t[0], t[1], t[2]};
    const LvWord a[3] = {t[3], t[3], 0}, b[3] = {0, t[4], t[4]}, d[3] = {t[5], t[5], t[5]};
    LvWord count = longAdd(s, a, 3, 0);
    count += longAdd(s, b, 3, 0);
    count += longAdd(s, d, 3, 0);
    for (int guard = 0; count && guard < 8; ++guard) count -= longSub(s, FIPS_P192, 3, 0);
    if (longCmp(s, FIPS_P192, 3) >= 0) longSub(s, FIPS_P192, 3, 0);
    longAssign(t, s, 3);
    t[3] = t[4] = t[5] = 0;
}

void reduction_fips_p224(LvWord* t) {
    LvWord in[7];
    longAssign(in, t, 7);
    t[4] = t[5] = t[6] = 0;
    reduceNist<7>(in, P224_TERMS, FIPS_P224);
    longAssign(t, in, 4);
}

void reduction_fips_p256(LvWord* t) {
    reduceNist<8>(t, P256_TERMS, FIPS_P256);
    t[4] = t[5] = t[6] = t[7] = 0;
}

void reduction_fips_p384(LvWord* t) {
    reduceNist<12>(t, P384_TERMS, FIPS_P384);
    for (int i = 6; i < 12; ++i) t[i] = 0;
}

void reduction_fips_p521(LvWord* t) {
    // 2^521 ≡ 1: the low 521 bits plus the value shifted right by 521.
    LvWord hi[9];
    for (int i = 0; i < 9; ++i) hi[i] = (t[8 + i] >> 9) | (t[9 + i] << 55);
    LvWord lo[9];
    longAssign(lo, t, 9);
    lo[8] &= 0x1FF;
    longAdd(lo, hi, 9, 0);
    for (int guard = 0; guard < 4 && longCmp(lo, FIPS_P521, 9) >= 0; ++guard)
        longSub(lo, FIPS_P521, 9, 0);
    longAssign(t, lo, 9);
}

void reduction_fft_p544(LvWord* t) {
    // 2^544 ≡ 2^32 − 1.
    static const Fold folds[] = {{+1, 32}, {-1, 0}};
    reduceFold<9>(t, 18, 544, folds, FFT_P544);
}

void reduction_fft_p1088(LvWord* t) {
    // 2^1088 ≡ 2^416 − 2^256 − 1.
    static const Fold folds[] = {{+1, 416}, {-1, 256}, {-1, 0}};
    reduceFold<17>(t, 34, 1088, folds, FFT_P1088);
}

#define LV_SPECIAL_DEF(name, N)                                             \
    void mul_##name(LvWord* r, const LvWord* a, const LvWord* b) {          \
        mul_classic##N(r, a, b);                                            \
        reduction_##name(r);                                                \
    }                                                                       \
    void sqr_##name(LvWord* r, const LvWord* a) {                           \
        sqr_classic##N(r, a);                                               \
        reduction_##name(r);                                                \
    }

LV_SPECIAL_DEF(secg_p160, 3)
LV_SPECIAL_DEF(fips_p192, 3)
LV_SPECIAL_DEF(fips_p224, 4)
LV_SPECIAL_DEF(fips_p256, 4)
LV_SPECIAL_DEF(fips_p384, 6)
LV_SPECIAL_DEF(fips_p521, 9)
LV_SPECIAL_DEF(fft_p544, 9)
LV_SPECIAL_DEF(fft_p1088, 17)
