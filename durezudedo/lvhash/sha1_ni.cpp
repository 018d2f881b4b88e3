// SHA-1 compression on the x86 SHA extensions. Only this unit is compiled for
// them (function target attribute); it runs only after the processor flags
// said so.
#include <immintrin.h>

#include "LvSha1Impl.h"

#define LV_SHA1_TARGET __attribute__((target("sha,sse4.1")))

// Four rounds of group g (rounds 4g..4g+3) with message words m[g & 3]; e[g & 1]
// takes E (rotated from A four rounds back) plus the words, e[(g + 1) & 1]
// keeps A for the next group. The schedule for group k is built over groups
// k-3 (msg1), k-2 (xor) and k-1 (msg2).
#define LV_SHA1_GROUP(g)                                                                   \
    {                                                                                      \
        if ((g) == 0)                                                                      \
            e[0] = _mm_add_epi32(e[0], m[0]);                                              \
        else                                                                               \
            e[(g) & 1] = _mm_sha1nexte_epu32(e[(g) & 1], m[(g) & 3]);                      \
        e[((g) + 1) & 1] = abcd;                                                           \
        if ((g) >= 3 && (g) <= 18) m[((g) + 1) & 3] = _mm_sha1msg2_epu32(m[((g) + 1) & 3], m[(g) & 3]); \
        abcd = _mm_sha1rnds4_epu32(abcd, e[(g) & 1], (g) / 5);                             \
        if ((g) >= 1 && (g) <= 16) m[((g) + 3) & 3] = _mm_sha1msg1_epu32(m[((g) + 3) & 3], m[(g) & 3]); \
        if ((g) >= 2 && (g) <= 17) m[((g) + 2) & 3] = _mm_xor_si128(m[((g) + 2) & 3], m[(g) & 3]); \
    }

LV_SHA1_TARGET void lvSha1BlocksSimd(const unsigned char *data, size_t count, unsigned int *state) {
    // Words with W0 (and A) in the top lane, as the instructions want them.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    __m128i e[2];
    e[0] = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    e[1] = _mm_setzero_si128();

    for (; count; --count, data += 64) {
        const __m128i saveAbcd = abcd, saveE = e[0];
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), reverse);
        LV_SHA1_GROUP(0)
        LV_SHA1_GROUP(1)
        LV_SHA1_GROUP(2)
        LV_SHA1_GROUP(3)
        LV_SHA1_GROUP(4)
        LV_SHA1_GROUP(5)
        LV_SHA1_GROUP(6)
        LV_SHA1_GROUP(7)
        LV_SHA1_GROUP(8)
        LV_SHA1_GROUP(9)
        LV_SHA1_GROUP(10)
        LV_SHA1_GROUP(11)
        LV_SHA1_GROUP(12)
        LV_SHA1_GROUP(13)
        LV_SHA1_GROUP(14)
        LV_SHA1_GROUP(15)
        LV_SHA1_GROUP(16)
        LV_SHA1_GROUP(17)
        LV_SHA1_GROUP(18)
        LV_SHA1_GROUP(19)
        e[0] = _mm_sha1nexte_epu32(e[0], saveE);
        abcd = _mm_add_epi32(abcd, saveAbcd);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<unsigned int>(_mm_extract_epi32(e[0], 3));
}
