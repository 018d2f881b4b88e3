// Carry-less multiplication helpers of GHASH, shared by the GHASH kernels and
// GCM's bulk loop (internal; include only from a unit built for these
// instructions). The field is worked in its bit-reflected form: a block with
// its octets reversed is a polynomial with x^i at bit i, and the hash key is
// taken times x once at setup, so a product needs no bit shifts before its
// reduction (two folds by the reduction constant). Products of several blocks
// with powers of H are summed unreduced and reduced once (Karatsuba, three
// multiplications each).
#ifndef LV_GHASH_CLMUL_H
#define LV_GHASH_CLMUL_H

#include <immintrin.h>

#include <cstdint>

#define LV_CLMUL __attribute__((target("pclmul,sse2,ssse3,sse4.1")))

namespace lvghash {
namespace clmul {

LV_CLMUL inline __m128i load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
LV_CLMUL inline void store(void *p, __m128i v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }
LV_CLMUL inline __m128i reverse(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// 256-bit product as three 128-bit parts, before the middle is folded in.
struct Acc {
    // Zero to begin with: the first mulAdd of a group assigns them anyway, but
    // the optimiser cannot always see that.
    __m128i lo{}, hi{}, mid{};
};

LV_CLMUL inline void mulAdd(Acc &a, __m128i x, __m128i h, uint64_t hk, bool first) {
    const __m128i lo = _mm_clmulepi64_si128(x, h, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, h, 0x11);
    const __m128i xk = _mm_xor_si128(x, _mm_shuffle_epi32(x, 0x4E));
    const __m128i mid = _mm_clmulepi64_si128(xk, _mm_cvtsi64_si128(static_cast<long long>(hk)), 0x00);
    if (first) {
        a.lo = lo;
        a.hi = hi;
        a.mid = mid;
    } else {
        a.lo = _mm_xor_si128(a.lo, lo);
        a.hi = _mm_xor_si128(a.hi, hi);
        a.mid = _mm_xor_si128(a.mid, mid);
    }
}

// The sum times x^-128 modulo the field polynomial.
LV_CLMUL inline __m128i reduce(const Acc &a) {
    const __m128i mid = _mm_xor_si128(a.mid, _mm_xor_si128(a.lo, a.hi));
    __m128i lo = _mm_xor_si128(a.lo, _mm_slli_si128(mid, 8));
    const __m128i hi = _mm_xor_si128(a.hi, _mm_srli_si128(mid, 8));
    const __m128i poly = _mm_set_epi64x(static_cast<long long>(0xC200000000000000ULL), 1);
    __m128i t = _mm_clmulepi64_si128(lo, poly, 0x10);
    lo = _mm_xor_si128(_mm_shuffle_epi32(lo, 0x4E), t);
    t = _mm_clmulepi64_si128(lo, poly, 0x10);
    lo = _mm_xor_si128(_mm_shuffle_epi32(lo, 0x4E), t);
    return _mm_xor_si128(lo, hi);
}

LV_CLMUL inline uint64_t karatsubaKey(__m128i h) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_xor_si128(h, _mm_shuffle_epi32(h, 0x4E))));
}

}  // namespace clmul
}  // namespace lvghash

#endif
