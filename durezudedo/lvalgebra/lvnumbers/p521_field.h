// Arithmetic modulo p = 2^521 − 1 on nine unsaturated limbs: limbs 0 … 7 hold
// 58 bits, limb 8 holds 57, value = Σ l_i·2^(58i). Since 2^521 ≡ 1, a column of
// the product at 2^(58k) with k ≥ 9 folds to 2^(58(k−9))·2 (2^522 ≡ 2), so the
// product needs no separate reduction, and additions carry nothing between
// limbs until the next normalisation. Every routine runs the same instructions
// for every value (no branch and no memory index depends on the operands).
//
// Bounds: the inputs of every routine have limbs below 2^60 and limb 8 below
// 2^59; every result has limbs below 2^59 + 2^11 and limb 8 below 2^57 + 8
// ("weak" form, which sub and neg need of what they subtract).
// canonical() gives the unique representative below p with every limb within
// its width. Results may alias operands.
#ifndef LVALGEBRA_P521_FIELD_H
#define LVALGEBRA_P521_FIELD_H

#include "lvlong.h"

namespace lvp521 {

typedef unsigned __int128 u128;

const unsigned kLimbs = 9;
const LvWord kM58 = (LvWord(1) << 58) - 1;
const LvWord kM57 = (LvWord(1) << 57) - 1;

#if defined(__GNUC__)
#define LV_P521_INLINE inline __attribute__((always_inline))
#else
#define LV_P521_INLINE inline
#endif

// Keeps a limb in a general register: the loops below are short, and a vector
// load of limbs just stored one by one cannot be forwarded from the stores and
// stalls.
LV_P521_INLINE LvWord reg(LvWord x) {
#if defined(__GNUC__)
    __asm__("" : "+r"(x));
#endif
    return x;
}

// One carry pass: every limb to its width, the carry out of limb 8 (worth
// 2^521 ≡ 1) back into limb 0.
LV_P521_INLINE void carry(LvWord* l) {
#pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) {
        l[i + 1] += l[i] >> 58;
        l[i] &= kM58;
    }
    const LvWord c = l[8] >> 57;
    l[8] &= kM57;
    l[0] += c;
}

// The same carries taken all at once from the limbs as they are (no chain from
// limb to limb): limbs below 2^61 come out below their widths plus 8.
LV_P521_INLINE void carryWide(LvWord* l) {
    LvWord c[kLimbs];
    for (unsigned i = 0; i < 8; ++i) c[i] = reg(l[i] >> 58);
    c[8] = l[8] >> 57;
    for (unsigned i = 0; i < 8; ++i) l[i] = reg(l[i] & kM58);
    l[8] &= kM57;
    l[0] += c[8];
    for (unsigned i = 1; i < kLimbs; ++i) l[i] = reg(l[i] + c[i - 1]);
}

// The unique representative below p: two passes leave every limb within its
// width (a value below 2^521), and p itself, the only such value ≥ p, becomes
// 0: x + 1 carries out of bit 521 exactly when x = p.
LV_P521_INLINE void canonical(LvWord* r, const LvWord* a) {
    LvWord l[kLimbs];
    for (unsigned i = 0; i < kLimbs; ++i) l[i] = reg(a[i]);
    carry(l);
    carry(l);
    LvWord t = l[0] + 1;
#pragma GCC unroll 8
    for (unsigned i = 1; i < kLimbs; ++i) t = l[i] + (t >> 58);
    // t is now limb 8 of x + 1 with its carry in; bit 57 is the carry out.
    const LvWord isP = LvWord(0) - (t >> 57);
    for (unsigned i = 0; i < kLimbs; ++i) r[i] = reg(l[i] & ~isP);
}

// All ones when a ≡ 0, else 0. One carry pass leaves limbs 1 … 8 within their
// widths and limb 0 below 2^58 + 16, a value below 2p: a ≡ 0 exactly when
// the limbs are those of 0 or those of p (every limb all ones), and both are
// tested on every limb.
LV_P521_INLINE LvWord zeroMask(const LvWord* a) {
    LvWord l[kLimbs];
    for (unsigned i = 0; i < kLimbs; ++i) l[i] = reg(a[i]);
    carry(l);
    // Each limb through a register: an OR of the limbs done in vector registers
    // would load pairs of words just stored one by one, which stalls.
    LvWord z = 0, q = l[8] ^ kM57;
    for (unsigned i = 0; i < 8; ++i) q |= reg(l[i]) ^ kM58;
    for (unsigned i = 0; i < kLimbs; ++i) z |= reg(l[i]);
    // (x − 1) >> 63 is 1 exactly for x = 0 (both are below 2^63).
    return LvWord(0) - (((z - 1) >> 63) | ((q - 1) >> 63));
}

// From nine saturated words (any value below 2^576: the bits above 521 are
// worth 2^521 ≡ 1 each and are added at the bottom).
LV_P521_INLINE void fromWords(LvWord* l, const LvWord* w) {
    LvWord t[kLimbs];
    t[0] = w[0] & kM58;
#pragma GCC unroll 8
    for (unsigned i = 1; i < 8; ++i) {
        const unsigned bit = 58 * i, j = bit / 64, o = bit % 64;
        t[i] = ((w[j] >> o) | (w[j + 1] << (64 - o))) & kM58;
    }
    t[8] = ((w[7] >> 16) | (w[8] << 48)) & kM57;
    t[0] += w[8] >> 9;
    for (unsigned i = 0; i < kLimbs; ++i) l[i] = reg(t[i]);
}

// To nine saturated words, fully reduced (below p).
LV_P521_INLINE void toWords(LvWord* w, const LvWord* a) {
    LvWord l[kLimbs];
    canonical(l, a);
    LvWord o[kLimbs] = {};
#pragma GCC unroll 9
    for (unsigned i = 0; i < kLimbs; ++i) {
        const unsigned bit = 58 * i, j = bit / 64, s = bit % 64;
        o[j] |= l[i] << s;
        if (s + 58 > 64 && j + 1 < kLimbs) o[j + 1] |= l[i] >> (64 - s);
    }
    for (unsigned i = 0; i < kLimbs; ++i) w[i] = reg(o[i]);
}

LV_P521_INLINE void add(LvWord* r, const LvWord* a, const LvWord* b) {
    LvWord l[kLimbs];
    for (unsigned i = 0; i < kLimbs; ++i) l[i] = reg(a[i] + b[i]);
    carryWide(l);
    for (unsigned i = 0; i < kLimbs; ++i) r[i] = reg(l[i]);
}

// a·k for a small constant k (1 … 4) in one carry pass, in place of a chain of
// additions: a weak-form a times 4 has limbs below 2^61 + 2^13 (limb 8 below
// 2^59 + 32), whose carries are at most 8, so the result is weak again.
LV_P521_INLINE void scale(LvWord* r, const LvWord* a, LvWord k) {
    LvWord l[kLimbs];
    for (unsigned i = 0; i < kLimbs; ++i) l[i] = reg(a[i] * k);
    carryWide(l);
    for (unsigned i = 0; i < kLimbs; ++i) r[i] = reg(l[i]);
}

// a + b and a − b of weak-form operands without the carry pass, only as a
// factor of mul or sqr: the sum's limbs stay below 2^60 + 2^12, the
// difference's below 2^60 + 2^59 + 2^11. A column sums at most 17 limb
// products, so the square of a sum, the product of a difference and a sum,
// and the product of either with a weak-form value stay below 2^125 a column
// and give a weak-form result (the square of a difference is beyond it).
LV_P521_INLINE void addLazy(LvWord* r, const LvWord* a, const LvWord* b) {
    for (unsigned i = 0; i < kLimbs; ++i) r[i] = reg(a[i] + b[i]);
}

LV_P521_INLINE void subLazy(LvWord* r, const LvWord* a, const LvWord* b) {
    for (unsigned i = 0; i < 8; ++i) r[i] = reg(a[i] + (4 * kM58 - b[i]));
    r[8] = reg(a[8] + (4 * kM57 - b[8]));
}

// a − b as a + 4p − b limb by limb: 4p has limbs 2^60 − 4 (and 2^59 − 4 on top),
// at least every limb of a weak-form b.
LV_P521_INLINE void sub(LvWord* r, const LvWord* a, const LvWord* b) {
    LvWord l[kLimbs];
    for (unsigned i = 0; i < 8; ++i) l[i] = reg(a[i] + (4 * kM58 - b[i]));
    l[8] = a[8] + (4 * kM57 - b[8]);
    carryWide(l);
    for (unsigned i = 0; i < kLimbs; ++i) r[i] = reg(l[i]);
}

LV_P521_INLINE void neg(LvWord* r, const LvWord* a) {
    LvWord l[kLimbs];
    for (unsigned i = 0; i < 8; ++i) l[i] = reg(4 * kM58 - a[i]);
    l[8] = 4 * kM57 - a[8];
    carryWide(l);
    for (unsigned i = 0; i < kLimbs; ++i) r[i] = reg(l[i]);
}

// a/2: halving modulo 2^521 − 1 rotates by one bit. Limb i + 1's low bit goes to
// the top of limb i, and limb 0's (worth 2^−1 ≡ 2^520) to bit 56 of limb 8;
// exact for any limbs, tight or not.
LV_P521_INLINE void half(LvWord* r, const LvWord* a) {
    LvWord l[kLimbs];
    for (unsigned i = 0; i < 8; ++i) l[i] = reg((a[i] >> 1) + ((a[i + 1] & 1) << 57));
    l[8] = (a[8] >> 1) + ((a[0] & 1) << 56);
    carryWide(l);
    for (unsigned i = 0; i < kLimbs; ++i) r[i] = reg(l[i]);
}

// The nine columns of a product as 128-bit sums (each below 2^125) into limbs
// without a chain from column to column: the part of column k above its width
// goes as two words to the next two limbs (bits 58 … 115 and the rest); above
// limb 8 a unit is worth 2^521 ≡ 1, and one limb further up 2^522 ≡ 2.
LV_P521_INLINE void settleColumns(LvWord* r, const u128* t) {
    LvWord lo[kLimbs], hi[kLimbs], l[kLimbs];
#pragma GCC unroll 9
    for (unsigned k = 0; k < kLimbs; ++k) {
        const unsigned w = k == 8 ? 57 : 58;
        const u128 c = t[k] >> w;
        l[k] = reg(LvWord(t[k]) & ((LvWord(1) << w) - 1));
        lo[k] = reg(LvWord(c) & kM58);
        hi[k] = reg(LvWord(c >> 58));
    }
    l[0] += lo[8] + 2 * hi[7];
    l[1] += lo[0] + hi[8];
#pragma GCC unroll 7
    for (unsigned k = 2; k < kLimbs; ++k) l[k] += lo[k - 1] + hi[k - 2];
    // Limb 8 back to its width (its carry is at most 3), so that it stays below
    // what sub and neg take off.
    l[0] += l[8] >> 57;
    l[8] &= kM57;
    for (unsigned i = 0; i < kLimbs; ++i) r[i] = reg(l[i]);
}

LV_P521_INLINE void mul(LvWord* r, const LvWord* a, const LvWord* b) {
    LvWord b2[kLimbs];
    for (unsigned i = 0; i < kLimbs; ++i) b2[i] = reg(b[i] << 1);
    u128 t[kLimbs];
#pragma GCC unroll 9
    for (unsigned k = 0; k < kLimbs; ++k) {
        u128 s = 0;
#pragma GCC unroll 9
        for (unsigned i = 0; i <= k; ++i) s += u128(a[i]) * b[k - i];
#pragma GCC unroll 9
        for (unsigned i = k + 1; i < kLimbs; ++i) s += u128(a[i]) * b2[k + kLimbs - i];
        t[k] = s;
    }
    settleColumns(r, t);
}

// The square: each cross product once with a doubled factor, the folded
// columns with one more doubling.
LV_P521_INLINE void sqr(LvWord* r, const LvWord* a) {
    LvWord a2[kLimbs], a4[kLimbs];
    for (unsigned i = 0; i < kLimbs; ++i) {
        a2[i] = reg(a[i] << 1);
        a4[i] = reg(a[i] << 2);
    }
    u128 t[kLimbs];
#pragma GCC unroll 9
    for (unsigned k = 0; k < kLimbs; ++k) {
        u128 s = 0;
        // Columns k (i + j = k) and k + 9 (folded, times 2), with i < j.
#pragma GCC unroll 9
        for (unsigned i = 0; 2 * i < k; ++i) s += u128(a2[i]) * a[k - i];
        if (k % 2 == 0) s += u128(a[k / 2]) * a[k / 2];
#pragma GCC unroll 9
        for (unsigned i = k + 1; 2 * i < k + kLimbs; ++i) s += u128(a4[i]) * a[k + kLimbs - i];
        if ((k + kLimbs) % 2 == 0) s += u128(a2[(k + kLimbs) / 2]) * a[(k + kLimbs) / 2];
        t[k] = s;
    }
    settleColumns(r, t);
}

// r := a^(2^n) for n ≥ 1.
LV_P521_INLINE void sqrTimes(LvWord* r, const LvWord* a, unsigned n) {
    sqr(r, a);
    for (unsigned i = 1; i < n; ++i) sqr(r, r);
}

// 1/a as a^(p − 2) = a^(2^521 − 3), 0 for a = 0: with x_k = a^(2^k − 1),
// x_519 from x_256, x_7 and their doublings, then a^((2^519 − 1)·4 + 1).
// 520 squarings and 13 products, the same for every value.
inline void inv(LvWord* r, const LvWord* a) {
    LvWord x1[kLimbs], x2[kLimbs], x3[kLimbs], x7[kLimbs], t[kLimbs], u[kLimbs];
    for (unsigned i = 0; i < kLimbs; ++i) x1[i] = reg(a[i]);
    sqr(t, x1);
    mul(x2, t, x1);
    sqr(t, x2);
    mul(x3, t, x1);
    sqrTimes(t, x3, 3);
    mul(t, t, x3);  // x6
    sqr(t, t);
    mul(x7, t, x1);
    sqr(t, x7);
    mul(u, t, x1);  // x8
    for (unsigned k = 8; k < 512; k *= 2) {
        sqrTimes(t, u, k);
        mul(u, t, u);  // x_2k
    }
    sqrTimes(t, u, 7);
    mul(t, t, x7);  // x519
    sqrTimes(t, t, 2);
    mul(r, t, x1);
}

}  // namespace lvp521

#endif
