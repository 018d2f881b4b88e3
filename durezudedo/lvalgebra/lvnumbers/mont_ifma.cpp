// The fixed-window exponentiation on 52-bit limbs with the AVX-512 IFMA
// multiply-adds (VPMADD52LUQ/HUQ on 256-bit vectors), for moduli of 16, 24 and
// 32 words, and two such powers side by side on 512-bit vectors for two moduli
// of 16 words (the CRT halves of RSA-2048). Called only when lvcpu::hasIfma is
// set. The values are converted to 52-bit limbs once, at the start, and back
// once, at the end.
//
// A modulus of n words takes L = 64n/52 rounded up limbs, and the Montgomery
// radix is R = 2^(52L) ≥ 16·W^n > 4m. The products are "almost" reduced: for
// a, b < 2m, a·b·R^(−1) + m < 2m, so no product needs a subtraction, and the
// limbs are left unnormalised (up to 64 bits) inside a product only.
#include <cstring>

#include "LvWordMem.h"
#include "lvaddmul_cpu.h"
#include "lvmontexp.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define LV_IFMA_TARGET __attribute__((target("avx512ifma,avx512vl,avx512f,avx2")))

namespace {

const LvWord MASK52 = ((LvWord)1 << 52) - 1;

// r = a·b·R^(−1) mod m, below 2m, in L limbs of 52 bits (the V = L rounded up to
// four lanes, the lanes from L on zero); a and b below 2m in normalised limbs.
// The loop runs over the limbs of b: each step adds the low halves of a·b[i] and
// of m·q (q making lane 0 a multiple of 2^52), moves every lane down by one with
// lane 0's carry into the new lane 0, and adds the high halves there. The lanes
// stay below 2^61 (four terms below 2^52 per step, at most 40 steps).
template <unsigned V>
LV_IFMA_TARGET void amm52(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m,
                          LvWord mp, unsigned L) {
    // The terms of a·b[i] and those of m·q go to two accumulators.
    __m256i x[V], y[V], av[V], mv[V];
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k) {
        x[k] = _mm256_setzero_si256();
        y[k] = _mm256_setzero_si256();
        av[k] = _mm256_loadu_si256((const __m256i*)(a + 4 * k));
        mv[k] = _mm256_loadu_si256((const __m256i*)(m + 4 * k));
    }
    // Lane 0 is also followed in a general register (s): the next q comes from
    // scalar products of the two low limbs, not from the vectors, so the step
    // from one q to the next is a few scalar multiplications long.
    const LvWord a0 = a[0], a1 = a[1], m0 = m[0], m1 = m[1];
    LvWord s = 0;
    for (unsigned i = 0; i < L; ++i) {
        const LvWord bw = b[i];
        const __m256i bi = _mm256_set1_epi64x((long long)bw);
        // Lane 1 before this step, for the next step's lane 0.
        const LvWord lane1 = (LvWord)_mm256_extract_epi64(x[0], 1) +
                             (LvWord)_mm256_extract_epi64(y[0], 1);
        const unsigned __int128 ab0 = (unsigned __int128)a0 * bw;
        const LvWord t = s + ((LvWord)ab0 & MASK52);
        const LvWord q = (t * mp) & MASK52;
        const __m256i qv = _mm256_set1_epi64x((long long)q);
#pragma GCC unroll 16
        for (unsigned k = 0; k < V; ++k) {
            x[k] = _mm256_madd52lo_epu64(x[k], av[k], bi);
            y[k] = _mm256_madd52lo_epu64(y[k], mv[k], qv);
        }
        const unsigned __int128 mq0 = (unsigned __int128)m0 * q;
        // t + (m0·q mod 2^52) is a multiple of 2^52: the carry out of it is t's top
        // plus one when t's low 52 bits are not zero, known before the product.
        const LvWord carry = (t >> 52) + (((t & MASK52) + MASK52) >> 52);
        s = lane1 + ((a1 * bw) & MASK52) + ((m1 * q) & MASK52) + carry + (LvWord)(ab0 >> 52) +
            (LvWord)(mq0 >> 52);
        // The sum moves down one lane. Lane 0 is read only through s, so the carry
        // stays there and the vectors' lane 0 is left out of date.
        const __m256i zero = _mm256_setzero_si256();
#pragma GCC unroll 16
        for (unsigned k = 0; k < V; ++k) x[k] = _mm256_add_epi64(x[k], y[k]);
#pragma GCC unroll 16
        for (unsigned k = 0; k < V; ++k) {
            x[k] = _mm256_alignr_epi64(k + 1 < V ? x[k + 1] : zero, x[k], 1);
            x[k] = _mm256_madd52hi_epu64(x[k], av[k], bi);
            y[k] = _mm256_madd52hi_epu64(zero, mv[k], qv);
        }
    }
    LvWord out[4 * V];
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k)
        _mm256_storeu_si256((__m256i*)(out + 4 * k), _mm256_add_epi64(x[k], y[k]));
    out[0] = s;
    // The value is below 2m < R: the carries end within the L limbs.
    LvWord c = 0;
    for (unsigned j = 0; j < 4 * V; ++j) {
        const LvWord v = out[j] + c;
        r[j] = v & MASK52;
        c = v >> 52;
    }
}

// r = table[d] for `size` entries of 4V words, reading every entry under masks.
template <unsigned V>
LV_IFMA_TARGET void select52(LvWord* r, const LvWord* table, unsigned size, LvWord d) {
    __m256i acc[V];
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k) acc[k] = _mm256_setzero_si256();
    const __m256i want = _mm256_set1_epi64x((long long)d);
    for (unsigned j = 0; j < size; ++j) {
        const __m256i mask = _mm256_cmpeq_epi64(_mm256_set1_epi64x((long long)j), want);
        const LvWord* entry = table + (size_t)j * 4 * V;
#pragma GCC unroll 16
        for (unsigned k = 0; k < V; ++k) {
            const __m256i v = _mm256_loadu_si256((const __m256i*)(entry + 4 * k));
            acc[k] = _mm256_or_si256(acc[k], _mm256_and_si256(v, mask));
        }
    }
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k) _mm256_storeu_si256((__m256i*)(r + 4 * k), acc[k]);
}

// Two products side by side for two moduli of the same limb count, in one pass:
// the vectors are 512 bits wide, the low half holding four limbs of the first
// value (A) and the high half the same four limbs of the second (B), so that the
// k-th vector of a pair value holds limbs 4k..4k+3 of both (pairIndex). The
// steps sum what those of amm52 sum (in another order, below), each half on its
// own b[i] and q; the two scalar
// chains that make the next q are independent, so that each fills the other's
// latencies. V vectors of 512 bits; the lanes from L on zero in both halves.
inline unsigned pairIndex(unsigned limb, unsigned half) { return 8 * (limb / 4) + 4 * half + limb % 4; }

// (m·q + t) >> 52 for m and q below 2^52: the product's two words and the
// sum's carry.
inline LvWord above52(LvWord m, LvWord q, LvWord t) {
    const unsigned __int128 p = (unsigned __int128)m * q;
    unsigned long long lo, hi;
    const unsigned char c = _addcarry_u64(0, (LvWord)p, t, &lo);
    _addcarry_u64(c, (LvWord)(p >> 64), 0, &hi);
    return (LvWord)(lo >> 52) | (LvWord)(hi << 12);
}

// L, the limbs of each half, is a template argument: the six register
// arguments then carry everything, and no argument is read from the stack.
//
// The work of a step is kept short in instructions and off the chain from one
// q to the next: the products of b with a0 and a1, which the general registers
// need, are taken for all steps beforehand on vectors; limb 0 and the high
// half of m0·q take one product and one sum; the low products of a·b[i] are
// added after the move, from a moved down one limb beforehand, so that the
// sum's own chain is a multiply-add, the move and an addition, and the other
// products form beside it.
template <unsigned V, unsigned L>
LV_IFMA_TARGET void amm52x2(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m,
                            LvWord mpA, LvWord mpB) {
    __m512i x[V], av[V], an[V], mv[V];
    const __m512i zero = _mm512_setzero_si512();
    // For every limb i of b, in the pair layout: ab0 the low half of a0·b[i],
    // ab1 the low half of a1·b[i] plus the high half of a0·b[i].
    alignas(64) LvWord ab0[8 * V], ab1[8 * V];
    {
        const __m512i a0 = _mm512_mask_set1_epi64(_mm512_set1_epi64((long long)a[0]), 0xF0,
                                                  (long long)a[4]);
        const __m512i a1 = _mm512_mask_set1_epi64(_mm512_set1_epi64((long long)a[1]), 0xF0,
                                                  (long long)a[5]);
#pragma GCC unroll 16
        for (unsigned k = 0; k < V; ++k) {
            const __m512i bk = _mm512_loadu_si512((const void*)(b + 8 * k));
            _mm512_store_si512((void*)(ab0 + 8 * k), _mm512_madd52lo_epu64(zero, bk, a0));
            _mm512_store_si512((void*)(ab1 + 8 * k),
                               _mm512_madd52hi_epu64(_mm512_madd52lo_epu64(zero, bk, a1), bk, a0));
        }
    }
    // One lane down in each half, the top lane of each half from the next vector.
    const __m512i down = _mm512_set_epi64(12, 7, 6, 5, 8, 3, 2, 1);
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k) {
        x[k] = zero;
        av[k] = _mm512_loadu_si512((const void*)(a + 8 * k));
        mv[k] = _mm512_loadu_si512((const void*)(m + 8 * k));
    }
    // a moved down one limb: lane k holds the limb whose low products land there
    // after the move.
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k)
        an[k] = _mm512_permutex2var_epi64(av[k], down, k + 1 < V ? av[k + 1] : zero);
    const LvWord m0A = m[0], m1A = m[1], m0B = m[4], m1B = m[5];
    // Lane 0 of each half, in general registers; the vectors' lane 0 is left
    // without the carries out of it.
    LvWord sA = 0, sB = 0;
    for (unsigned i = 0; i < L; ++i) {
        const unsigned iA = pairIndex(i, 0), iB = pairIndex(i, 1);
        const __m512i bi = _mm512_mask_set1_epi64(_mm512_set1_epi64((long long)b[iA]), 0xF0,
                                                  (long long)b[iB]);
        // Lane 1 before this step, for the next step's lane 0. Masked
        // extractions with a zero source (the unmasked forms take an undefined
        // one, which GCC 12 reports as uninitialised).
        const __m128i z128 = _mm_setzero_si128();
        const LvWord lane1A =
            (LvWord)_mm_extract_epi64(_mm512_mask_extracti32x4_epi32(z128, 0xF, x[0], 0), 1);
        const LvWord lane1B =
            (LvWord)_mm_extract_epi64(_mm512_mask_extracti32x4_epi32(z128, 0xF, x[0], 2), 1);
        const LvWord tA = sA + ab0[iA], tB = sB + ab0[iB];
        const LvWord qA = (tA * mpA) & MASK52, qB = (tB * mpB) & MASK52;
        const __m512i qv =
            _mm512_mask_set1_epi64(_mm512_set1_epi64((long long)qA), 0xF0, (long long)qB);
        __m512i hi[V];
#pragma GCC unroll 16
        for (unsigned k = 0; k < V; ++k) {
            x[k] = _mm512_madd52lo_epu64(x[k], mv[k], qv);
            hi[k] = _mm512_madd52hi_epu64(
                _mm512_madd52hi_epu64(_mm512_madd52lo_epu64(zero, an[k], bi), av[k], bi), mv[k],
                qv);
        }
        // Limb 0 plus m0·q is a multiple of 2^52; what lies above goes to limb 1.
        const LvWord upA = above52(m0A, qA, tA), upB = above52(m0B, qB, tB);
        const LvWord lA = (m1A * qA) & MASK52, lB = (m1B * qB) & MASK52;
        sA = lane1A + ab1[iA] + lA + upA;
        sB = lane1B + ab1[iB] + lB + upB;
        // The sum moves down one lane. Lane 0 is read only through s, so the carry
        // stays there and the vectors' lane 0 is left out of date.
#pragma GCC unroll 16
        for (unsigned k = 0; k < V; ++k)
            x[k] = _mm512_add_epi64(
                _mm512_permutex2var_epi64(x[k], down, k + 1 < V ? x[k + 1] : zero), hi[k]);
    }
    LvWord out[8 * V];
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k) _mm512_storeu_si512((void*)(out + 8 * k), x[k]);
    out[0] = sA;
    out[4] = sB;
    // The two carry chains side by side.
    LvWord cA = 0, cB = 0;
#pragma GCC unroll 64
    for (unsigned j = 0; j < 4 * V; ++j) {
        const LvWord vA = out[pairIndex(j, 0)] + cA, vB = out[pairIndex(j, 1)] + cB;
        r[pairIndex(j, 0)] = vA & MASK52;
        r[pairIndex(j, 1)] = vB & MASK52;
        cA = vA >> 52;
        cB = vB >> 52;
    }
}

// r = table[dA] in the A halves and table[dB] in the B halves, for `size`
// entries of 8V words, reading every entry under masks.
template <unsigned V>
LV_IFMA_TARGET void select52x2(LvWord* r, const LvWord* table, unsigned size, LvWord dA,
                                    LvWord dB) {
    __m512i acc[V];
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k) acc[k] = _mm512_setzero_si512();
    const __m512i want =
        _mm512_mask_set1_epi64(_mm512_set1_epi64((long long)dA), 0xF0, (long long)dB);
    for (unsigned j = 0; j < size; ++j) {
        const __mmask8 mask = _mm512_cmpeq_epi64_mask(_mm512_set1_epi64((long long)j), want);
        const LvWord* entry = table + (size_t)j * 8 * V;
#pragma GCC unroll 16
        for (unsigned k = 0; k < V; ++k) {
            const __m512i v = _mm512_loadu_si512((const void*)(entry + 8 * k));
            acc[k] = _mm512_mask_or_epi64(acc[k], mask, acc[k], v);
        }
    }
#pragma GCC unroll 16
    for (unsigned k = 0; k < V; ++k) _mm512_storeu_si512((void*)(r + 8 * k), acc[k]);
}

// n words to `lanes` limbs of 52 bits (the limbs past the value zero).
void to52(LvWord* r, const LvWord* a, LvWordLen n, unsigned lanes) {
    for (unsigned j = 0; j < lanes; ++j) {
        const unsigned bit = 52 * j, word = bit / 64, shift = bit % 64;
        LvWord v = word < n ? a[word] >> shift : 0;
        if (shift > 12 && word + 1 < n) v |= a[word + 1] << (64 - shift);
        r[j] = v & MASK52;
    }
}

// Normalised limbs to n words (the value below W^n).
void from52(LvWord* r, const LvWord* a, LvWordLen n, unsigned lanes) {
    std::memset(r, 0, sizeof(LvWord) * n);
    for (unsigned j = 0; j < lanes; ++j) {
        const unsigned bit = 52 * j, word = bit / 64, shift = bit % 64;
        if (word < n) r[word] |= a[j] << shift;
        if (shift > 12 && word + 1 < n) r[word + 1] |= a[j] >> (64 - shift);
    }
}

inline LvWord expBits(const LvWord* e, LvWordLen eWords, unsigned from, unsigned w) {
    LvWord d = 0;
    for (unsigned k = w; k-- > 0;) {
        const unsigned bit = from + k;
        const LvWordLen word = bit / 64;
        const LvWord b = word < eWords ? (e[word] >> (bit % 64)) & 1 : 0;
        d = (d << 1) | b;
    }
    return d;
}

template <unsigned V>
void expIfma(LvWord* r, const LvWord* base, const LvWord* one, const LvWord* e,
             LvWordLen eWords, unsigned bits, unsigned w, const LvWord* m, LvWord mp,
             LvWordLen n) {
    const unsigned L = (64 * n + 51) / 52, lanes = 4 * V, size = 1u << w;
    LvWordMem mem((size + 4) * lanes);
    LvWord* table = mem.getWords();
    LvWord* acc = table + (size_t)size * lanes;
    LvWord* sel = acc + lanes;
    LvWord* m52 = sel + lanes;
    LvWord* tmp = m52 + lanes;
    const LvWord mp52 = mp & MASK52;
    to52(m52, m, n, lanes);
    to52(table, one, n, lanes);
    to52(table + lanes, base, n, lanes);
    for (unsigned j = 2; j < size; ++j) {
        LvWord* entry = table + (size_t)j * lanes;
        if (j % 2 == 0) {
            const LvWord* h = table + (size_t)(j / 2) * lanes;
            amm52<V>(entry, h, h, m52, mp52, L);
        } else {
            amm52<V>(entry, table + (size_t)(j - 1) * lanes, table + lanes, m52, mp52, L);
        }
    }
    const unsigned windows = (bits + w - 1) / w;
    select52<V>(acc, table, size, expBits(e, eWords, (windows - 1) * w, w));
    for (unsigned j = windows - 1; j-- > 0;) {
        select52<V>(sel, table, size, expBits(e, eWords, j * w, w));
        for (unsigned k = 0; k < w; ++k) amm52<V>(acc, acc, acc, m52, mp52, L);
        amm52<V>(acc, acc, sel, m52, mp52, L);
    }
    // Out of Montgomery form: the product with the plain 1 is at most m.
    std::memset(sel, 0, sizeof(LvWord) * lanes);
    sel[0] = 1;
    amm52<V>(tmp, acc, sel, m52, mp52, L);
    from52(r, tmp, n, lanes);
}

// The two powers of montExpFixedIfmaPair in pair values (amm52x2): the same
// windows for both, over the longer of the two bit lengths (the shorter
// exponent reads as leading zero windows).
template <unsigned V>
void expIfmaX2(LvWord* rA, LvWord* rB, const LvWord* baseA, const LvWord* baseB,
               const LvWord* oneA, const LvWord* oneB, const LvWord* eA, LvWordLen eAWords,
               const LvWord* eB, LvWordLen eBWords, unsigned bits, unsigned w, const LvWord* mA,
               LvWord mpA, const LvWord* mB, LvWord mpB, LvWordLen n) {
    // The pair serves 16-word halves only: 20 limbs of 52 bits each.
    constexpr unsigned kPairLimbs = 4 * V;
    if ((64 * n + 51) / 52 != kPairLimbs)
        return;
    const unsigned lanes = 4 * V, words = 8 * V, size = 1u << w;
    LvWordMem mem((size + 4) * words + 2 * lanes);
    LvWord* table = mem.getWords();
    LvWord* acc = table + (size_t)size * words;
    LvWord* sel = acc + words;
    LvWord* m52 = sel + words;
    LvWord* tmp = m52 + words;
    LvWord* halfA = tmp + words;
    LvWord* halfB = halfA + lanes;
    // n words of each half into the pair layout, and back.
    auto pack = [&](LvWord* r, const LvWord* a, const LvWord* b) {
        to52(halfA, a, n, lanes);
        to52(halfB, b, n, lanes);
        for (unsigned j = 0; j < lanes; ++j) {
            r[pairIndex(j, 0)] = halfA[j];
            r[pairIndex(j, 1)] = halfB[j];
        }
    };
    const LvWord mpA52 = mpA & MASK52, mpB52 = mpB & MASK52;
    pack(m52, mA, mB);
    pack(table, oneA, oneB);
    pack(table + words, baseA, baseB);
    for (unsigned j = 2; j < size; ++j) {
        LvWord* entry = table + (size_t)j * words;
        if (j % 2 == 0) {
            const LvWord* h = table + (size_t)(j / 2) * words;
            amm52x2<V, kPairLimbs>(entry, h, h, m52, mpA52, mpB52);
        } else {
            amm52x2<V, kPairLimbs>(entry, table + (size_t)(j - 1) * words, table + words, m52, mpA52,
                                   mpB52);
        }
    }
    const unsigned windows = (bits + w - 1) / w;
    const unsigned top = (windows - 1) * w;
    select52x2<V>(acc, table, size, expBits(eA, eAWords, top, w), expBits(eB, eBWords, top, w));
    for (unsigned j = windows - 1; j-- > 0;) {
        select52x2<V>(sel, table, size, expBits(eA, eAWords, j * w, w),
                      expBits(eB, eBWords, j * w, w));
        for (unsigned k = 0; k < w; ++k) amm52x2<V, kPairLimbs>(acc, acc, acc, m52, mpA52, mpB52);
        amm52x2<V, kPairLimbs>(acc, acc, sel, m52, mpA52, mpB52);
    }
    // Out of Montgomery form in both halves: the product with the plain 1.
    std::memset(sel, 0, sizeof(LvWord) * words);
    sel[pairIndex(0, 0)] = 1;
    sel[pairIndex(0, 1)] = 1;
    amm52x2<V, kPairLimbs>(tmp, acc, sel, m52, mpA52, mpB52);
    for (unsigned j = 0; j < lanes; ++j) {
        halfA[j] = tmp[pairIndex(j, 0)];
        halfB[j] = tmp[pairIndex(j, 1)];
    }
    from52(rA, halfA, n, lanes);
    from52(rB, halfB, n, lanes);
}

}  // namespace

namespace lvcpu {

unsigned ifmaRadixShift(LvWordLen n) { return 52 * ((64 * n + 51) / 52) - 64 * n; }

bool ifmaServes(LvWordLen n) { return n == 16 || n == 24 || n == 32; }

void montExpFixedIfma(LvWord* r, const LvWord* base, const LvWord* one, const LvWord* e,
                      LvWordLen eWords, unsigned bits, unsigned w, const LvWord* m, LvWord mp,
                      LvWordLen n) {
    switch (n) {
        case 16: expIfma<5>(r, base, one, e, eWords, bits, w, m, mp, n); break;
        case 24: expIfma<8>(r, base, one, e, eWords, bits, w, m, mp, n); break;
        case 32: expIfma<10>(r, base, one, e, eWords, bits, w, m, mp, n); break;
        default: break;
    }
}

bool ifmaServesPair(LvWordLen n) { return n == 16; }

void montExpFixedIfmaPair(LvWord* rA, LvWord* rB, const LvWord* baseA, const LvWord* baseB,
                          const LvWord* oneA, const LvWord* oneB, const LvWord* eA,
                          LvWordLen eAWords, const LvWord* eB, LvWordLen eBWords, unsigned bits,
                          unsigned w, const LvWord* mA, LvWord mpA, const LvWord* mB, LvWord mpB,
                          LvWordLen n) {
    if (n == 16)
        expIfmaX2<5>(rA, rB, baseA, baseB, oneA, oneB, eA, eAWords, eB, eBWords, bits, w, mA, mpA,
                     mB, mpB, n);
}

void montMulIfma(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp,
                 LvWordLen n) {
    const unsigned L = (64 * n + 51) / 52;
    LvWord a52[40], b52[40], m52[40], r52[40];
    const unsigned lanes = (L + 3) / 4 * 4;
    to52(a52, a, n + 1, lanes);
    to52(b52, b, n + 1, lanes);
    to52(m52, m, n, lanes);
    switch (n) {
        case 16: amm52<5>(r52, a52, b52, m52, mp & MASK52, L); break;
        case 24: amm52<8>(r52, a52, b52, m52, mp & MASK52, L); break;
        case 32: amm52<10>(r52, a52, b52, m52, mp & MASK52, L); break;
        default: break;
    }
    from52(r, r52, n + 1, lanes);
}

}  // namespace lvcpu

#endif
