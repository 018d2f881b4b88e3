// SHA-1 compression on the x86 SHA extensions. Only this unit is compiled for
// them (function target attribute); it runs only after the processor flags
// said so.
#include <immintrin.h>

#include "LvSha1Impl.h"
#include "LvSha1NiRounds.h"

#define LV_SHA1_TARGET __attribute__((target("sha,sse4.1")))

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
        LV_SHA1_NI_ALL_GROUPS()
        e[0] = _mm_sha1nexte_epu32(e[0], saveE);
        abcd = _mm_add_epi32(abcd, saveAbcd);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<unsigned int>(_mm_extract_epi32(e[0], 3));
}

LV_SHA1_TARGET void lvSha1IterateSimd(unsigned char *digest, long times) {
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    const __m128i iv = _mm_set_epi32(0x67452301, static_cast<int>(0xEFCDAB89), static_cast<int>(0x98BADCFE),
                                     0x10325476);
    const __m128i ivE = _mm_set_epi32(static_cast<int>(0xC3D2E1F0), 0, 0, 0);
    // W5 = 0x80000000 beside W4, and W15 = 160, the length in bits.
    const __m128i pad = _mm_set_epi32(0, static_cast<int>(0x80000000), 0, 0);
    const __m128i length = _mm_set_epi32(0, 0, 0, 0xA0);
    // The digest A..D is W0..W3 in the layout of the state (A in the top
    // lane) and E, with zeros below it, is W4: each round's result is the next
    // round's message without leaving the registers.
    __m128i words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(digest)), reverse);
    __m128i last = _mm_set_epi32(static_cast<int>((static_cast<unsigned int>(digest[16]) << 24) |
                                                  (static_cast<unsigned int>(digest[17]) << 16) |
                                                  (static_cast<unsigned int>(digest[18]) << 8) | digest[19]),
                                 0, 0, 0);
    for (long k = 0; k < times; ++k) {
        __m128i abcd = iv;
        __m128i e[2];
        e[0] = ivE;
        e[1] = _mm_setzero_si128();
        __m128i m[4];
        m[0] = words;
        m[1] = _mm_or_si128(last, pad);
        m[2] = _mm_setzero_si128();
        m[3] = length;
        LV_SHA1_NI_ALL_GROUPS()
        // sha1nexte keeps the lanes below E from ivE: zeros.
        last = _mm_sha1nexte_epu32(e[0], ivE);
        words = _mm_add_epi32(abcd, iv);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(digest), _mm_shuffle_epi8(words, reverse));
    const unsigned int e = static_cast<unsigned int>(_mm_extract_epi32(last, 3));
    digest[16] = static_cast<unsigned char>(e >> 24);
    digest[17] = static_cast<unsigned char>(e >> 16);
    digest[18] = static_cast<unsigned char>(e >> 8);
    digest[19] = static_cast<unsigned char>(e);
}
