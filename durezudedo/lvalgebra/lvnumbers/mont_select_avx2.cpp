// The masked table read of the fixed-window exponentiation with 256-bit AVX2
// vectors: every entry is read, the one asked for is kept by a mask. Called only
// when the processor has AVX2, for entries of a multiple of four words.
#include "lvmontexp.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// Up to 32 words (eight vectors) per pass over the table.
template <unsigned V>
__attribute__((target("avx2"))) inline void selectPass(LvWord* r, const LvWord* table,
                                                       unsigned int size, LvWord d,
                                                       LvWordLen n) {
    // The loops over the vectors are unrolled so that the accumulators stay in
    // registers (kept in memory, every entry waited for the previous one's store).
    __m256i acc[V];
#pragma GCC unroll 8
    for (unsigned q = 0; q < V; ++q) acc[q] = _mm256_setzero_si256();
    const __m256i want = _mm256_set1_epi64x((long long)d);
    for (unsigned int j = 0; j < size; ++j) {
        const __m256i mask = _mm256_cmpeq_epi64(_mm256_set1_epi64x((long long)j), want);
        const LvWord* entry = table + (size_t)j * n;
#pragma GCC unroll 8
        for (unsigned q = 0; q < V; ++q) {
            const __m256i v = _mm256_loadu_si256((const __m256i*)(entry + 4 * q));
            acc[q] = _mm256_or_si256(acc[q], _mm256_and_si256(v, mask));
        }
    }
#pragma GCC unroll 8
    for (unsigned q = 0; q < V; ++q) _mm256_storeu_si256((__m256i*)(r + 4 * q), acc[q]);
}

}  // namespace

__attribute__((target("avx2"))) void longSelectEntryAvx2(LvWord* r, const LvWord* table,
                                                         unsigned int size, LvWord d,
                                                         LvWordLen n) {
    LvWordLen i = 0;
    for (; i + 32 <= n; i += 32) selectPass<8>(r + i, table + i, size, d, n);
    switch ((n - i) / 4) {
        case 7: selectPass<7>(r + i, table + i, size, d, n); break;
        case 6: selectPass<6>(r + i, table + i, size, d, n); break;
        case 5: selectPass<5>(r + i, table + i, size, d, n); break;
        case 4: selectPass<4>(r + i, table + i, size, d, n); break;
        case 3: selectPass<3>(r + i, table + i, size, d, n); break;
        case 2: selectPass<2>(r + i, table + i, size, d, n); break;
        case 1: selectPass<1>(r + i, table + i, size, d, n); break;
        default: break;
    }
}

#endif
