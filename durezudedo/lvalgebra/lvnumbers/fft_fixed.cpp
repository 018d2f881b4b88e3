// Reduction for the two FFT primes by pseudo-Mersenne folds. It runs in
// variable time: no key, nonce or signature arithmetic of the suite works
// modulo these primes (the NIST primes' constant-time reductions are in
// fixed_primes.cpp and p521_fixed.cpp).
#include <cstdint>

#include "lvmulfixed.h"
#include "lvspecial.h"

const LvWord FFT_P544[9] = {0xFFFFFFFF00000001ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull,
                            0xFFFFFFFFull};
// 2^1088 − 2^416 + 2^256 + 1: the run of ones from bit 416 up, bit 256 and bit 0.
const LvWord FFT_P1088[17] = {0x0000000000000001ull, 0, 0, 0, 0x0000000000000001ull, 0,
                              0xFFFFFFFF00000000ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull,
                              ~0ull, ~0ull, ~0ull, ~0ull};

namespace {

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

LV_SPECIAL_DEF(fft_p544, 9)
LV_SPECIAL_DEF(fft_p1088, 17)
#undef LV_SPECIAL_DEF
