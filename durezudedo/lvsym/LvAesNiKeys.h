// The round keys of an AES schedule loaded for the AES-NI kernels (internal to
// this library); they are wiped when the kernel is done. Only SSE2 loads and
// stores, so any kernel's target covers them.
#ifndef LV_AES_NI_KEYS_H
#define LV_AES_NI_KEYS_H

#include <emmintrin.h>

#include <cstdint>

namespace lvaes {

struct NiRoundKeys {
    __m128i k[15];  // 15 is the most AES needs
    NiRoundKeys(const uint32_t *rk, unsigned int rounds) {
        for (unsigned int r = 0; r <= rounds; ++r) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + 4 * r));
    }
    ~NiRoundKeys() {
        volatile __m128i *v = k;
        for (int r = 0; r < 15; ++r) v[r] = _mm_setzero_si128();
    }
    NiRoundKeys(const NiRoundKeys &) = delete;
    NiRoundKeys &operator=(const NiRoundKeys &) = delete;
};

}  // namespace lvaes

#endif
