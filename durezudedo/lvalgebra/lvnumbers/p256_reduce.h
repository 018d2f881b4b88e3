// The P-256 reduction (not public), shared by the portable product routines
// (fixed_primes.cpp) and the MULX/ADX ones (p256_adx.cpp): the eight words of a
// product go to the residue in [0, p) in registers, with no memory access that
// depends on the value (the carry correction is a product and a masked negation).
#ifndef LVALGEBRA_P256_REDUCE_H
#define LVALGEBRA_P256_REDUCE_H

#include <cstdint>

#include "lvlong.h"

namespace lvp256 {

typedef unsigned __int128 dword;

constexpr LvWord kP[4] = {0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull, 0x0000000000000000ull,
                          0xFFFFFFFF00000001ull};

// 2^256 − p: adding k times it to the low four words takes k·p off
// v + k·2^256 without changing it mod p.
constexpr LvWord kC[4] = {0x0000000000000001ull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFFull,
                          0x00000000FFFFFFFEull};

// Keeps x in a general register (no vector select, no scheduling of the shifts
// that form it into a carry chain).
static inline LvWord reg(LvWord x) {
#if defined(__GNUC__)
    __asm__("" : "+r"(x));
#endif
    return x;
}

static inline LvWord adc(LvWord a, LvWord b, LvWord& c) {
    const dword s = (dword)a + b + c;
    c = (LvWord)(s >> 64);
    return (LvWord)s;
}

static inline LvWord sbb(LvWord a, LvWord b, LvWord& br) {
    const dword d = (dword)a - b - br;
    br = (LvWord)(d >> 64) & 1;
    return (LvWord)d;
}

// All ones when a == b, else 0, without a branch or a flag-to-register compare.
static inline LvWord eqMask(LvWord a, LvWord b) {
    const LvWord d = reg(a ^ b);
    return ((d | (0 - d)) >> 63) - 1;
}

// k·(2^256 − p) mod 2^256 for a carry k ∈ [−4, 4]: |k| times the constant
// (products, which take the same time for every value), negated by mask when
// k < 0.
static inline void carryRow(LvWord* kc, int64_t k) {
    const LvWord neg = (LvWord)(k >> 63);
    const LvWord m = ((LvWord)k ^ neg) - neg;
    LvWord hi = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const dword x = (dword)kC[i] * m + hi;
        kc[i] = (LvWord)x;
        hi = (LvWord)(x >> 64);
    }
    LvWord c = neg & 1;
    for (unsigned i = 0; i < 4; ++i) kc[i] = adc(kc[i] ^ neg, 0, c);
}

static inline int64_t lo32(LvWord w) { return (int64_t)(uint32_t)w; }
static inline int64_t hi32(LvWord w) { return (int64_t)(w >> 32); }

// Two 32-bit limbs of a signed limb sum as one word; s carries the rest onwards.
// (s >> 32 on a negative sum is an arithmetic shift with GCC and clang.)
static inline LvWord packLimbs(int64_t& s, int64_t next) {
    const LvWord lo = (uint32_t)s;
    s = (s >> 32) + next;
    const LvWord w = lo | ((LvWord)(uint32_t)s << 32);
    s >>= 32;
    return w;
}

// r[0..4) := t[0..8) mod p over the 32-bit limbs c0 … c15:
// s1 + 2s2 + 2s3 + s4 + s5 − s6 − s7 − s8 − s9. r may be t.
static inline void reduce(LvWord* r, const LvWord* t) {
    const int64_t c0 = lo32(t[0]), c1 = hi32(t[0]), c2 = lo32(t[1]), c3 = hi32(t[1]);
    const int64_t c4 = lo32(t[2]), c5 = hi32(t[2]), c6 = lo32(t[3]), c7 = hi32(t[3]);
    const int64_t c8 = lo32(t[4]), c9 = hi32(t[4]), c10 = lo32(t[5]), c11 = hi32(t[5]);
    const int64_t c12 = lo32(t[6]), c13 = hi32(t[6]), c14 = lo32(t[7]), c15 = hi32(t[7]);
    const int64_t a0 = c0 + c8 + c9 - c11 - c12 - c13 - c14;
    const int64_t a1 = c1 + c9 + c10 - c12 - c13 - c14 - c15;
    const int64_t a2 = c2 + c10 + c11 - c13 - c14 - c15;
    const int64_t a3 = c3 + 2 * c11 + 2 * c12 + c13 - c8 - c9 - c15;
    const int64_t a4 = c4 + 2 * c12 + 2 * c13 + c14 - c9 - c10;
    const int64_t a5 = c5 + 2 * c13 + 2 * c14 + c15 - c10 - c11;
    const int64_t a6 = c6 + c13 + 3 * c14 + 2 * c15 - c8 - c9;
    const int64_t a7 = c7 + c8 + 3 * c15 - c10 - c11 - c12 - c13;
    int64_t s = a0;
    LvWord v[4];
    v[0] = packLimbs(s, a1);
    s += a2;
    v[1] = packLimbs(s, a3);
    s += a4;
    v[2] = packLimbs(s, a5);
    s += a6;
    v[3] = packLimbs(s, a7);
    // s is the signed carry k ∈ [−4, 4] above bit 256. Taking k·p off leaves a
    // value in (−p, 2p): add p when it went negative, subtract p when still ≥ p.
    LvWord kc[4];
    carryRow(kc, s);
    for (unsigned i = 0; i < 4; ++i) v[i] = reg(v[i]);
    LvWord cy = 0;
    for (unsigned i = 0; i < 4; ++i) v[i] = adc(v[i], kc[i], cy);
    LvWord top = cy - (LvWord)((uint64_t)s >> 63);
    const LvWord neg = (LvWord)((int64_t)top >> 63);
    cy = 0;
    for (unsigned i = 0; i < 4; ++i) v[i] = adc(v[i], kP[i] & neg, cy);
    top += cy;  // 0 or 1 now
    LvWord d[4];
    LvWord br = 0;
    for (unsigned i = 0; i < 4; ++i) d[i] = sbb(v[i], kP[i], br);
    // Below p exactly when the subtraction borrows past the top.
    const LvWord keep = (LvWord)0 - (br & (top ^ 1));
    for (unsigned i = 0; i < 4; ++i) r[i] = reg((v[i] & keep) | (d[i] & ~keep));
}

}  // namespace lvp256

#endif
