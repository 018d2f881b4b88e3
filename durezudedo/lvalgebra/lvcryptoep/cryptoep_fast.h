// Inside the special-prime curves: field arithmetic on a fixed word count as
// inline code (branch-free conditional corrections, the fused product and
// reduction of each prime) and the point formulas and multiple loops built on it,
// one instance per prime. The field function table and point_addition /
// point_doubling of LvCryptoEp are thin entries into these.
#ifndef LVALGEBRA_CRYPTOEP_FAST_H
#define LVALGEBRA_CRYPTOEP_FAST_H

#include "lvcryptoep/lvcryptoep.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <x86intrin.h>
#endif

class LvCryptoEpPoint;

namespace lvcryptoep {
// The longest scalar nafSum takes (a table of bits(p) + 3 entries allows at most
// bits(p) + 1 ≤ 522 bits).
const unsigned kNafMaxBits = 1023;

// A scalar as the multiple loops read it: its n words and the bit length the
// loops run over. For a secret scalar that is its padded length, fixed by the
// caller, never read from its value.
struct Scalar {
    const LvWord* w;
    unsigned n;
    unsigned bits;
};
}  // namespace lvcryptoep

// The fast entries of one prime. Point arrays have the layout of LvCryptoEpPoint:
// seven slots of 3k words (X, Y, Z, T3 … T6).
struct LvCryptoEpFast {
    void (*add)(const LvCryptoEp& c, LvWord* P, const LvWord* Q, int sign);
    void (*dbl)(const LvCryptoEp& c, LvWord* P);
    // R := the sum over the non-adjacent form of e of ±2^i·G, from the table of
    // 2^i·G; the digits 0 … bits(e) are visited. With secret, one masked
    // addition per pair of positions; else one addition per nonzero digit.
    void (*nafSum)(const LvCryptoEp& c, LvWord* R, const lvcryptoep::Scalar& e, LvCryptoEpPoint* const* multiples,
                   bool secret);
    // R := e·G by the left-to-right fixed window of width w over a bits;
    // table holds 2^w point arrays, entry j = j·G (entry 0 unused); every entry
    // is read by mask and every window adds.
    void (*window)(const LvCryptoEp& c, LvWord* R, const lvcryptoep::Scalar& e, unsigned a, unsigned w,
                   LvWord* table, const LvWord* G);
    // R := e·G from the precomputed table of j·128^i·G (signed 7-bit digits,
    // built on first use) when G (Z = 1) is the standard generator and b the
    // coefficient of the standard curve (a = −3 is checked), e below 2^258; else
    // false and R untouched. With secret every window reads its whole row by
    // masks and adds; else zero digits skip and the entry is read directly.
    // Null for primes without the table.
    bool (*comb)(const LvCryptoEp& c, LvWord* R, const lvcryptoep::Scalar& e, const LvWord* G, const LvWord* b,
                 bool secret);
    // r := 1/a as a^(p − 2) (a fixed chain of squarings and products, the same
    // steps for every value; 0 for a = 0). r and a hold k words and may be one.
    void (*inv)(LvWord* r, const LvWord* a);
    // R := e·G for a public e (variable time) by the width-5 non-adjacent form.
    void (*wnaf)(const LvCryptoEp& c, LvWord* R, const LvN& e, const LvWord* G);
    // Whether comb takes G (and the curve c) at all; null where comb is.
    bool (*combBase)(const LvCryptoEp& c, const LvWord* G);
};

#if defined(__GNUC__)
#define LV_CRYPTOEP_INLINE inline __attribute__((always_inline))
#else
#define LV_CRYPTOEP_INLINE inline
#endif

namespace lvcryptoep {

#if defined(__x86_64__) && defined(__GNUC__)
inline LvWord adc(LvWord a, LvWord b, unsigned char& c) {
    unsigned long long r;
    c = _addcarry_u64(c, a, b, &r);
    return LvWord(r);
}
inline LvWord sbb(LvWord a, LvWord b, unsigned char& c) {
    unsigned long long r;
    c = _subborrow_u64(c, a, b, &r);
    return LvWord(r);
}
#else
inline LvWord adc(LvWord a, LvWord b, unsigned char& c) {
    const unsigned __int128 s = (unsigned __int128)a + b + c;
    c = (unsigned char)(s >> 64);
    return LvWord(s);
}
inline LvWord sbb(LvWord a, LvWord b, unsigned char& c) {
    const unsigned __int128 d = (unsigned __int128)a - b - c;
    c = (unsigned char)((d >> 64) & 1);
    return LvWord(d);
}
#endif

// Keeps a word in a general register. The products and reductions store single
// words; a vector load of two of them just stored cannot be forwarded from the
// stores and stalls, so the short loops below must stay scalar.
inline LvWord scalar(LvWord x) {
#if defined(__GNUC__)
    __asm__("" : "+r"(x));
#endif
    return x;
}

// Residues modulo the prime P of K words. Results may alias operands: every word
// is read before the word of the same index is written. mul and sqr form the
// 2K-word product in words K to 3K−1 of r, so r needs 3K words and must not be
// the second operand's slot (it may be the first's: a value and its own slot);
// mulTo and sqrTo form it at r.
template <unsigned N, const LvWord* P, void (*MUL)(LvWord*, const LvWord*, const LvWord*),
          void (*SQR)(LvWord*, const LvWord*)>
struct Field {
    static constexpr unsigned K = N;
    // Residues are kept as the words of the point arrays themselves (a field
    // with another internal form converts at the entries, see load).
    static constexpr bool kWordForm = true;

    static LV_CRYPTOEP_INLINE void copy(LvWord* r, const LvWord* a) {
        for (unsigned i = 0; i < K; ++i) r[i] = scalar(a[i]);
    }
    static LV_CRYPTOEP_INLINE bool isZero(const LvWord* a) {
        LvWord d = 0;
        for (unsigned i = 0; i < K; ++i) d |= scalar(a[i]);
        return d == 0;
    }
    // All ones when a is zero, else 0, without a branch.
    static LV_CRYPTOEP_INLINE LvWord zeroMask(const LvWord* a) {
        LvWord d = 0;
        for (unsigned i = 0; i < K; ++i) d |= scalar(a[i]);
        return scalar(((d | (LvWord(0) - d)) >> 63) - 1);
    }
    static LV_CRYPTOEP_INLINE bool isOne(const LvWord* a) {
        LvWord d = scalar(a[0]) ^ 1;
        for (unsigned i = 1; i < K; ++i) d |= scalar(a[i]);
        return d == 0;
    }
    static LV_CRYPTOEP_INLINE bool equal(const LvWord* a, const LvWord* b) {
        LvWord d = 0;
        for (unsigned i = 0; i < K; ++i) d |= scalar(a[i]) ^ scalar(b[i]);
        return d == 0;
    }
    // r := a + b, less p when the sum carries out of K words or is at least p.
    static LV_CRYPTOEP_INLINE void add(LvWord* r, const LvWord* a, const LvWord* b) {
        LvWord s[K], t[K];
        unsigned char c = 0, br = 0;
        for (unsigned i = 0; i < K; ++i) s[i] = adc(a[i], b[i], c);
        for (unsigned i = 0; i < K; ++i) t[i] = sbb(s[i], P[i], br);
        // Keep the sum only when it neither carried nor reached p.
        const LvWord keep = LvWord(0) - LvWord((c ^ 1) & br);
        for (unsigned i = 0; i < K; ++i) r[i] = scalar((s[i] & keep) | (t[i] & ~keep));
    }
    // r := a − b, plus p when it borrows (the carry of that addition dropped).
    static LV_CRYPTOEP_INLINE void sub(LvWord* r, const LvWord* a, const LvWord* b) {
        LvWord d[K];
        unsigned char br = 0, c = 0;
        for (unsigned i = 0; i < K; ++i) d[i] = sbb(a[i], b[i], br);
        const LvWord mask = LvWord(0) - LvWord(br);
        for (unsigned i = 0; i < K; ++i) r[i] = adc(d[i], P[i] & mask, c);
    }
    // r := p − a, or 0 for a = 0.
    static LV_CRYPTOEP_INLINE void neg(LvWord* r, const LvWord* a) {
        LvWord nz = 0;
        for (unsigned i = 0; i < K; ++i) nz |= scalar(a[i]);
        const LvWord mask = LvWord(0) - LvWord(nz != 0);
        unsigned char br = 0;
        for (unsigned i = 0; i < K; ++i) r[i] = scalar(sbb(P[i], a[i], br) & mask);
    }
    // r := a/2 mod p, that is a·(p + 1)/2: (a + p)/2 for odd a, a/2 for even a.
    static LV_CRYPTOEP_INLINE void half(LvWord* r, const LvWord* a) {
        const LvWord mask = LvWord(0) - (a[0] & 1);
        LvWord s[K];
        unsigned char c = 0;
        for (unsigned i = 0; i < K; ++i) s[i] = adc(a[i], P[i] & mask, c);
        for (unsigned i = 0; i + 1 < K; ++i) r[i] = scalar((s[i] >> 1) | (s[i + 1] << 63));
        r[K - 1] = (s[K - 1] >> 1) | (LvWord(c) << 63);
    }
    // r := a·b and a² into a slot r of 3K words that holds neither operand: the
    // product is formed in place, with no copy on the chain of dependent products.
    static LV_CRYPTOEP_INLINE void mulTo(LvWord* r, const LvWord* a, const LvWord* b) { MUL(r, a, b); }
    static LV_CRYPTOEP_INLINE void sqrTo(LvWord* r, const LvWord* a) { SQR(r, a); }
    static LV_CRYPTOEP_INLINE void mul(LvWord* r, const LvWord* a, const LvWord* b) {
        MUL(r + K, a, b);
        copy(r, r + K);
    }
    static LV_CRYPTOEP_INLINE void sqr(LvWord* r, const LvWord* a) {
        SQR(r + K, a);
        copy(r, r + K);
    }
};

}  // namespace lvcryptoep

#endif
