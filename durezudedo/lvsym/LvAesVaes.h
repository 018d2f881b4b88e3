// Helpers of the 256-bit VAES kernels (internal to this library; include only
// from a unit built for these instructions): round keys broadcast to both
// halves of a register, wiped when the kernel is done, and the per-half byte
// shuffles the kernels share.
#ifndef LV_AES_VAES_H
#define LV_AES_VAES_H

#include <immintrin.h>

#include <cstdint>

#define LV_VAES __attribute__((target("vaes,vpclmulqdq,avx2,aes,pclmul,sse2,ssse3,sse4.1")))

namespace lvaes {

// Two blocks at a time move through the pipeline: 16 blocks in eight registers.
constexpr size_t kVaesRegs = 8;
constexpr size_t kVaesBlocks = 2 * kVaesRegs;

struct VaesRoundKeys {
    __m256i k[15];  // 15 is the most AES needs
    LV_VAES VaesRoundKeys(const uint32_t *rk, unsigned int rounds) {
        for (unsigned int r = 0; r <= rounds; ++r)
            k[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + 4 * r)));
    }
    LV_VAES ~VaesRoundKeys() {
        volatile __m256i *v = k;
        for (int r = 0; r < 15; ++r) v[r] = _mm256_setzero_si256();
    }
    VaesRoundKeys(const VaesRoundKeys &) = delete;
    VaesRoundKeys &operator=(const VaesRoundKeys &) = delete;
};

LV_VAES inline __m256i load256(const void *p) { return _mm256_loadu_si256(static_cast<const __m256i *>(p)); }
LV_VAES inline void store256(void *p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }

// Reverses the octets of each 128-bit half.
LV_VAES inline __m256i reverseHalves(__m256i v) {
    const __m256i m = _mm256_broadcastsi128_si256(
        _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    return _mm256_shuffle_epi8(v, m);
}

}  // namespace lvaes

#endif
