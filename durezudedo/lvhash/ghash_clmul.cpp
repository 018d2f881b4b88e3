// GHASH with PCLMULQDQ (the arithmetic is in LvGhashClmul.h).
#include "LvGhash128Impl.h"
#include "LvGhashClmul.h"

namespace lvghash {

using namespace clmul;

LV_CLMUL void clmulSetKey(const unsigned char *h, uint64_t *powers) {
    // H reversed, times x: shift left one bit, fold the carry back in.
    const __m128i hr = reverse(load(h));
    uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(hr));
    uint64_t hi = static_cast<uint64_t>(_mm_extract_epi64(hr, 1));
    const uint64_t carry = hi >> 63;
    hi = (hi << 1) | (lo >> 63);
    lo <<= 1;
    const uint64_t mask = 0 - carry;
    hi ^= mask & 0xC200000000000000ULL;
    lo ^= mask & 1;
    const __m128i h1 = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    const uint64_t k1 = karatsubaKey(h1);
    uint64_t *wide = powers + kGhashWideOffset;
    __m128i p = h1;
    for (unsigned int i = 0; i < 2 * kGhashWidePairs; ++i) {
        if (i < kGhashPowers) {
            store(powers + 2 * i, p);
            powers[2 * kGhashPowers + i] = karatsubaKey(p);
        }
        // H^(i+1) goes to pair m = i/2 + 1: odd powers in the high half.
        const unsigned int at = 4 * (i / 2) + (i % 2 ? 0 : 2);
        store(wide + at, p);
        wide[4 * kGhashWidePairs + at] = karatsubaKey(p);
        wide[4 * kGhashWidePairs + at + 1] = 0;
        Acc a;
        mulAdd(a, p, h1, k1, true);
        p = reduce(a);
    }
}

LV_CLMUL void clmulBlocks(const uint64_t *powers, unsigned char *y, const unsigned char *data, size_t blocks) {
    const uint64_t *kk = powers + 2 * kGhashPowers;
    __m128i s = reverse(load(y));
    for (; blocks >= kGhashPowers; blocks -= kGhashPowers, data += 16 * kGhashPowers) {
        Acc a;
        // Block j meets H^(8 - j); the running value rides on the first block.
        for (unsigned int j = 0; j < kGhashPowers; ++j) {
            __m128i x = reverse(load(data + 16 * j));
            if (j == 0) x = _mm_xor_si128(x, s);
            const unsigned int e = kGhashPowers - 1 - j;
            mulAdd(a, x, load(powers + 2 * e), kk[e], j == 0);
        }
        s = reduce(a);
    }
    const __m128i h1 = load(powers);
    for (; blocks > 0; --blocks, data += 16) {
        Acc a;
        mulAdd(a, _mm_xor_si128(s, reverse(load(data))), h1, kk[0], true);
        s = reduce(a);
    }
    store(y, reverse(s));
}

LV_CLMUL void clmulMul(const uint64_t *powers, unsigned char *x) {
    Acc a;
    mulAdd(a, reverse(load(x)), load(powers), powers[2 * kGhashPowers], true);
    store(x, reverse(reduce(a)));
}

}  // namespace lvghash
