// AES-CTR on VAES with 256-bit vectors: sixteen counter blocks, two per
// register, go through the rounds together. Fewer than sixteen blocks are left
// to the AES-NI kernel.
#include <cstring>

#include "LvAesImpl.h"
#include "LvAesVaes.h"

namespace lvaes {

namespace {

LV_VAES inline uint64_t loadBe64(const LvOctet *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

LV_VAES inline void storeBe64(LvOctet *p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The counter value as (lo, hi) 64-bit words in one 128-bit half, then the increment.
LV_VAES inline __m128i nextValue(uint64_t &hi, uint64_t &lo) {
    const __m128i v = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    if (++lo == 0) ++hi;
    return v;
}

}  // namespace

LV_VAES void vaesCtr128(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const LvOctet *in, LvOctet *out,
                        size_t blocks) {
    if (blocks >= kVaesBlocks) {
        const VaesRoundKeys keys(rk, rounds);
        const __m256i *k = keys.k;
        uint64_t hi = loadBe64(counter), lo = loadBe64(counter + 8);
        const __m256i step = _mm256_set_epi64x(0, 2, 0, 2);
        for (; blocks >= kVaesBlocks; blocks -= kVaesBlocks, in += 16 * kVaesBlocks, out += 16 * kVaesBlocks) {
            __m256i b[kVaesRegs];
            if (lo <= UINT64_MAX - (kVaesBlocks - 1)) {
                // No carry into the high word within these blocks: add in the vector.
                __m256i v = _mm256_add_epi64(
                    _mm256_broadcastsi128_si256(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo))),
                    _mm256_set_epi64x(0, 1, 0, 0));
                for (size_t j = 0; j < kVaesRegs; ++j) {
                    b[j] = _mm256_xor_si256(reverseHalves(v), k[0]);
                    v = _mm256_add_epi64(v, step);
                }
                lo += kVaesBlocks;
                if (lo < kVaesBlocks) ++hi;
            } else {
                for (size_t j = 0; j < kVaesRegs; ++j) {
                    const __m128i a = nextValue(hi, lo);
                    b[j] = _mm256_xor_si256(reverseHalves(_mm256_set_m128i(nextValue(hi, lo), a)), k[0]);
                }
            }
            for (unsigned int r = 1; r < rounds; ++r) {
                const __m256i kr = k[r];
                for (size_t j = 0; j < kVaesRegs; ++j) b[j] = _mm256_aesenc_epi128(b[j], kr);
            }
            // Each pair is read before it is written: out may lie a block or more before in.
            for (size_t j = 0; j < kVaesRegs; ++j) {
                const __m256i ks = _mm256_aesenclast_epi128(b[j], k[rounds]);
                store256(out + 32 * j, _mm256_xor_si256(ks, load256(in + 32 * j)));
            }
        }
        storeBe64(counter, hi);
        storeBe64(counter + 8, lo);
    }
    if (blocks) niCtr128(rk, rounds, counter, in, out, blocks);
}

}  // namespace lvaes
