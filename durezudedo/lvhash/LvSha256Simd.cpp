// SHA-256 compression on the x86 SHA extensions. Only this unit is compiled
// for them (function target attribute); it runs only after CPUID said so.
#include <immintrin.h>

#include <cstdint>

#include "LvSha256Impl.h"

#define LV_SHA_TARGET __attribute__((target("sha,sse2")))

namespace {

// Big-endian 32-bit words from 16 octets, with SSE2 shifts only.
LV_SHA_TARGET inline __m128i loadBe(const unsigned char *p) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    x = _mm_shufflelo_epi16(x, 0xB1);
    x = _mm_shufflehi_epi16(x, 0xB1);
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// (hi:lo) >> 4 octets: words lo[1..3], hi[0].
LV_SHA_TARGET inline __m128i align4(__m128i hi, __m128i lo) {
    return _mm_or_si128(_mm_srli_si128(lo, 4), _mm_slli_si128(hi, 12));
}

alignas(16) const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

}  // namespace

// Four rounds of group i: message words w[i & 3] (rounds 4i..4i+3). Along the
// way the schedule is advanced: w[(i+1) & 3] becomes words 4(i+1).. when i >= 3,
// and msg1 of the next pair is prepared when 1 <= i <= 12.
#define LV_SHA_GROUP(i)                                                                 \
    {                                                                                   \
        __m128i m = _mm_add_epi32(w[(i) & 3], _mm_load_si128(reinterpret_cast<const __m128i *>(K + 4 * (i)))); \
        s1 = _mm_sha256rnds2_epu32(s1, s0, m);                                          \
        if ((i) >= 3 && (i) <= 14) {                                                    \
            __m128i t = align4(w[(i) & 3], w[((i) + 3) & 3]);                           \
            w[((i) + 1) & 3] = _mm_add_epi32(w[((i) + 1) & 3], t);                      \
            w[((i) + 1) & 3] = _mm_sha256msg2_epu32(w[((i) + 1) & 3], w[(i) & 3]);      \
        }                                                                               \
        m = _mm_shuffle_epi32(m, 0x0E);                                                 \
        s0 = _mm_sha256rnds2_epu32(s0, s1, m);                                          \
        if ((i) >= 1 && (i) <= 12) w[((i) + 3) & 3] = _mm_sha256msg1_epu32(w[((i) + 3) & 3], w[(i) & 3]); \
    }

LV_SHA_TARGET void lvSha256BlocksSimd(const unsigned char *data, size_t count, unsigned int *state) {
    // State as the instructions want it: s0 = ABEF, s1 = CDGH (high to low lanes).
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
    __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
    __m128i cdab = _mm_shuffle_epi32(abcd, 0xB1);
    __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    __m128i s0 = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(hgfe), _mm_castsi128_pd(cdab), 1));
    __m128i s1 = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(hgfe), _mm_castsi128_pd(cdab), 2));

    for (; count; --count, data += 64) {
        const __m128i save0 = s0, save1 = s1;
        __m128i w[4];
        w[0] = loadBe(data);
        w[1] = loadBe(data + 16);
        w[2] = loadBe(data + 32);
        w[3] = loadBe(data + 48);
        LV_SHA_GROUP(0)
        LV_SHA_GROUP(1)
        LV_SHA_GROUP(2)
        LV_SHA_GROUP(3)
        LV_SHA_GROUP(4)
        LV_SHA_GROUP(5)
        LV_SHA_GROUP(6)
        LV_SHA_GROUP(7)
        LV_SHA_GROUP(8)
        LV_SHA_GROUP(9)
        LV_SHA_GROUP(10)
        LV_SHA_GROUP(11)
        LV_SHA_GROUP(12)
        LV_SHA_GROUP(13)
        LV_SHA_GROUP(14)
        LV_SHA_GROUP(15)
        s0 = _mm_add_epi32(s0, save0);
        s1 = _mm_add_epi32(s1, save1);
    }

    __m128i feba = _mm_shuffle_epi32(s0, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(s1, 0xB1);
    abcd = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(feba), _mm_castsi128_pd(dchg), 2));
    efgh = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(feba), _mm_castsi128_pd(dchg), 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), abcd);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), efgh);
}
