// SHA-384/512 compression with the message schedule on AVX2: four words of
// the schedule per vector step, added to the round constants and kept in a
// small buffer that the rounds, in general registers (BMI2 rotations), read.
// Only this unit is compiled for AVX2 and BMI2 (function target attribute); it
// runs only after the processor flags said so.
#include <immintrin.h>

#include <cstdint>

#include "LvSha512Impl.h"

#define LV_AVX2_TARGET __attribute__((target("avx2,bmi2")))

namespace {

LV_AVX2_TARGET inline uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

LV_AVX2_TARGET inline __m256i rotrV(__m256i x, int n) {
    return _mm256_or_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
}

// sigma0 on four words: rotr 1, rotr 8 (an octet shuffle), shr 7.
LV_AVX2_TARGET inline __m256i sigma0V(__m256i x) {
    const __m256i rot8 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8,
                                          1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
    return _mm256_xor_si256(_mm256_xor_si256(rotrV(x, 1), _mm256_shuffle_epi8(x, rot8)), _mm256_srli_epi64(x, 7));
}

LV_AVX2_TARGET inline __m256i sigma1V(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(rotrV(x, 19), rotrV(x, 61)), _mm256_srli_epi64(x, 6));
}

// The next four words W[t..t+3] from x0 = W[t-16..t-13] .. x3 = W[t-4..t-1].
LV_AVX2_TARGET inline __m256i nextWords(__m256i x0, __m256i x1, __m256i x2, __m256i x3) {
    // W[t-15..t-12] and W[t-7..t-4]: the four words one further on.
    __m256i w15 = _mm256_alignr_epi8(_mm256_permute2x128_si256(x0, x1, 0x21), x0, 8);
    __m256i w7 = _mm256_alignr_epi8(_mm256_permute2x128_si256(x2, x3, 0x21), x2, 8);
    __m256i t = _mm256_add_epi64(_mm256_add_epi64(x0, w7), sigma0V(w15));
    // The two low words take sigma1 of W[t-2], W[t-1]; the two high ones of
    // the two words just made. The other half is zero, and sigma1(0) = 0.
    t = _mm256_add_epi64(t, sigma1V(_mm256_permute2x128_si256(x3, x3, 0x81)));
    return _mm256_add_epi64(t, sigma1V(_mm256_permute2x128_si256(t, t, 0x08)));
}

}  // namespace

#define S512_BS0(x) (rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39))
#define S512_BS1(x) (rotr(x, 14) ^ rotr(x, 18) ^ rotr(x, 41))
#define S512_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// One round; rk[i & 15] holds W[i] + K[i]. Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)),
// where b ^ c is the a ^ b of the round before: ab and bc alternate.
#define S512_ROUND(a, b, c, d, e, f, g, h, i, ab, bc)                 \
    {                                                                 \
        uint64_t t1 = h + S512_BS1(e) + S512_CH(e, f, g) + rk[(i) & 15]; \
        ab = a ^ b;                                                   \
        d += t1;                                                      \
        h = t1 + S512_BS0(a) + (b ^ (ab & bc));                       \
    }
#define S512_FOUR_A(i)                                  \
    S512_ROUND(a, b, c, d, e, f, g, h, (i) + 0, ab0, ab1) \
    S512_ROUND(h, a, b, c, d, e, f, g, (i) + 1, ab1, ab0) \
    S512_ROUND(g, h, a, b, c, d, e, f, (i) + 2, ab0, ab1) \
    S512_ROUND(f, g, h, a, b, c, d, e, (i) + 3, ab1, ab0)
#define S512_FOUR_B(i)                                  \
    S512_ROUND(e, f, g, h, a, b, c, d, (i) + 0, ab0, ab1) \
    S512_ROUND(d, e, f, g, h, a, b, c, (i) + 1, ab1, ab0) \
    S512_ROUND(c, d, e, f, g, h, a, b, (i) + 2, ab0, ab1) \
    S512_ROUND(b, c, d, e, f, g, h, a, (i) + 3, ab1, ab0)
// Words 4q..4q+3 of the schedule into x[q & 3], and W + K into wk.
#define S512_SCHED(q)                                                                          \
    {                                                                                          \
        x[(q) & 3] = nextWords(x[(q) & 3], x[((q) + 1) & 3], x[((q) + 2) & 3], x[((q) + 3) & 3]); \
        _mm256_store_si256(reinterpret_cast<__m256i *>(wk + 4 * ((q) & 3)),                    \
                           _mm256_add_epi64(x[(q) & 3], _mm256_load_si256(reinterpret_cast<const __m256i *>(lvSha512K + 4 * (q))))); \
    }
// Eight rounds 8p..8p+7, and the schedule four groups ahead when there is one.
#define S512_EIGHT(p)                          \
    S512_FOUR_A(8 * (p))                       \
    if (2 * (p) + 4 < 20) S512_SCHED(2 * (p) + 4) \
    S512_FOUR_B(8 * (p) + 4)                   \
    if (2 * (p) + 5 < 20) S512_SCHED(2 * (p) + 5)

LV_AVX2_TARGET void lvSha512BlocksAvx2(const unsigned char *data, size_t count, unsigned long long *state) {
    // Big-endian 64-bit words: reverse the octets of each.
    const __m256i bswap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                           7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    alignas(32) uint64_t wk[16];
    // The rounds read the buffer through a pointer the compiler cannot see
    // through, so that they take the words from memory rather than moving
    // them out of the vector registers one by one.
    const uint64_t *rk = wk;
    __asm__("" : "+r"(rk));
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (; count; --count, data += 128) {
        uint64_t ab0, ab1 = b ^ c;
        __m256i x[4];
        for (int q = 0; q < 4; ++q) {
            x[q] = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + 32 * q)), bswap);
            _mm256_store_si256(reinterpret_cast<__m256i *>(wk + 4 * q),
                               _mm256_add_epi64(x[q], _mm256_load_si256(reinterpret_cast<const __m256i *>(lvSha512K + 4 * q))));
        }
        S512_EIGHT(0)
        S512_EIGHT(1)
        S512_EIGHT(2)
        S512_EIGHT(3)
        S512_EIGHT(4)
        S512_EIGHT(5)
        S512_EIGHT(6)
        S512_EIGHT(7)
        S512_EIGHT(8)
        S512_EIGHT(9)
        a = state[0] += a;
        b = state[1] += b;
        c = state[2] += c;
        d = state[3] += d;
        e = state[4] += e;
        f = state[5] += f;
        g = state[6] += g;
        h = state[7] += h;
    }
}
