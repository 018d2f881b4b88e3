// SHA-384/512 compression with the message schedule on AVX2, two blocks at a
// time: each vector holds words t, t+1 of one block in its low 128-bit lane
// and the same two words of the next block in its high lane, so that every
// shuffle stays inside a lane and one step makes two words of each block. The
// W + K words of a pair are kept in a buffer; while the rounds of a pair run
// (in general registers, BMI2 rotations), the schedule of the following pair
// is made step by step between them, where it costs the rounds little.
// Only this unit is compiled for AVX2 and BMI2 (function target attribute); it
// runs only after the processor flags said so. No branch or index depends on
// the data: only on the block count.
#include <immintrin.h>

#include <cstdint>

#include "LvSha512Impl.h"
#include "LvTypes.h"

#define LV_AVX2_TARGET __attribute__((target("avx2,bmi2")))

namespace {

// A pair's schedule: w[s] holds words 2s, 2s+1 of both blocks, wk[s] the same
// plus the round constants; the rounds read wk as 64-bit words.
struct PairSchedule {
    __m256i w[40];
    __m256i wk[40];
};

LV_AVX2_TARGET inline uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

LV_AVX2_TARGET inline __m256i rotrV(__m256i x, int n) {
    return _mm256_or_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
}

// sigma0: rotr 1, rotr 8 (an octet shuffle), shr 7.
LV_AVX2_TARGET inline __m256i sigma0V(__m256i x) {
    const __m256i rot8 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8,
                                          1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
    return _mm256_xor_si256(_mm256_xor_si256(rotrV(x, 1), _mm256_shuffle_epi8(x, rot8)), _mm256_srli_epi64(x, 7));
}

LV_AVX2_TARGET inline __m256i sigma1V(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(rotrV(x, 19), rotrV(x, 61)), _mm256_srli_epi64(x, 6));
}

// Words 2s, 2s+1 of both blocks (s < 8): the message, big-endian.
LV_AVX2_TARGET inline void loadStep(PairSchedule &p, const unsigned char *b0, const unsigned char *b1, int s) {
    const __m256i bswap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                           7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b0 + 16 * s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(b1 + 16 * s)), 1);
    x = _mm256_shuffle_epi8(x, bswap);
    const __m256i k = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(lvSha512K + 2 * s)));
    _mm256_store_si256(p.w + s, x);
    _mm256_store_si256(p.wk + s, _mm256_add_epi64(x, k));
}

// Words t = 2s and t+1 of both blocks (8 <= s < 40) from the sixteen before;
// last holds the two made by the step before, so that the chain from step to
// step stays in a register. Returns the new words.
LV_AVX2_TARGET inline __m256i schedStep(PairSchedule &p, int s, __m256i last) {
    const __m256i x0 = _mm256_load_si256(p.w + s - 8);  // W[t-16], W[t-15]
    const __m256i x1 = _mm256_load_si256(p.w + s - 7);  // W[t-14], W[t-13]
    const __m256i x4 = _mm256_load_si256(p.w + s - 4);  // W[t-8], W[t-7]
    const __m256i x5 = _mm256_load_si256(p.w + s - 3);  // W[t-6], W[t-5]
    const __m256i w15 = _mm256_alignr_epi8(x1, x0, 8);  // W[t-15], W[t-14]
    const __m256i w7 = _mm256_alignr_epi8(x5, x4, 8);   // W[t-7], W[t-6]
    __m256i x = _mm256_add_epi64(_mm256_add_epi64(x0, w7), _mm256_add_epi64(sigma0V(w15), sigma1V(last)));
    const __m256i k = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(lvSha512K + 2 * s)));
    _mm256_store_si256(p.w + s, x);
    _mm256_store_si256(p.wk + s, _mm256_add_epi64(x, k));
    return x;
}

// The message words of a pair, the first eight steps of its schedule.
LV_AVX2_TARGET inline void loadPair(PairSchedule &p, const unsigned char *b0, const unsigned char *b1) {
    for (int s = 0; s < 8; ++s) loadStep(p, b0, b1, s);
}

}  // namespace

#define S512_BS0(x) (rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39))
#define S512_BS1(x) (rotr(x, 14) ^ rotr(x, 18) ^ rotr(x, 41))
#define S512_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// One round; rk[k] holds W + K of the round. The new e is d + h + W + K (ready
// long before e is) + Ch + Sigma1, so that e waits for e only through Sigma1
// and one addition. Maj(a, b, c) = (a & (b ^ c)) + (b & c), the two parts
// having no bit in common, where b and c are known a round before a. The new
// a is the new e minus the old d plus Sigma0 and Maj, which saves computing
// the round's T1 on its own. (ab and bc serve the other round below.)
#define S512_ROUND(a, b, c, d, e, f, g, h, k, ab, bc)       \
    {                                                       \
        uint64_t r = (b & c) - d;                           \
        uint64_t x = d + h + rk[k];                         \
        x += S512_CH(e, f, g);                              \
        d = x + S512_BS1(e);                                \
        r += a & (b ^ c);                                   \
        h = (r + d) + S512_BS0(a);                          \
    }
// The same round in fewer instructions, its chains a step longer: T1 = h +
// W + K + Ch + Sigma1, Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), where b ^ c is
// the a ^ b of the round before (ab and bc alternate). It suits the rounds
// that share the processor with a denser schedule.
#define S512_ROUND_FEW(a, b, c, d, e, f, g, h, k, ab, bc)         \
    {                                                             \
        uint64_t t1 = h + S512_BS1(e) + S512_CH(e, f, g) + rk[k]; \
        ab = a ^ b;                                               \
        d += t1;                                                  \
        h = t1 + S512_BS0(a) + (b ^ (ab & bc));                   \
    }
// Four rounds; word j of the eight is at rk[4 * (j / 2) + j % 2] (the other
// block's words sit between).
#define S512_FOUR_A(R)                                  \
    R(a, b, c, d, e, f, g, h, 0, ab0, ab1)  \
    R(h, a, b, c, d, e, f, g, 1, ab1, ab0)  \
    R(g, h, a, b, c, d, e, f, 4, ab0, ab1)  \
    R(f, g, h, a, b, c, d, e, 5, ab1, ab0)
#define S512_FOUR_B(R)                                  \
    R(e, f, g, h, a, b, c, d, 8, ab0, ab1)  \
    R(d, e, f, g, h, a, b, c, 9, ab1, ab0)  \
    R(c, d, e, f, g, h, a, b, 12, ab0, ab1) \
    R(b, c, d, e, f, g, h, a, 13, ab1, ab0)

namespace {

// The 80 rounds of one block of a pair (lane 0 or 1 of cur), with the steps
// s .. end - 1 of the schedule of next, PER of them every four rounds. With
// PER = 2, next may be cur itself: the steps then stay sixteen words ahead of
// the rounds.
template <int PER>
LV_AVX2_TARGET __attribute__((always_inline)) inline void rounds80(const PairSchedule &cur, int lane, uint64_t (&state)[8],
                                                                   PairSchedule &next, int s, int end) {
    const uint64_t *rk = reinterpret_cast<const uint64_t *>(cur.wk) + 2 * lane;
    // The rounds read the words through a pointer the compiler cannot see
    // through, so that they take them from memory rather than moving them
    // out of vector registers one by one.
    __asm__("" : "+r"(rk));
    const uint64_t *const stop = rk + 160;
    __m256i last = s < end ? _mm256_load_si256(next.w + s - 1) : _mm256_setzero_si256();
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    [[maybe_unused]] uint64_t ab0, ab1 = b ^ c;  // for the shorter round
    for (; rk != stop; rk += 16) {
        if constexpr (PER == 1) {
            S512_FOUR_A(S512_ROUND)
        } else {
            S512_FOUR_A(S512_ROUND_FEW)
        }
        for (int i = 0; i < PER; ++i)
            if (s < end) last = schedStep(next, s++, last);
        if constexpr (PER == 1) {
            S512_FOUR_B(S512_ROUND)
        } else {
            S512_FOUR_B(S512_ROUND_FEW)
        }
        for (int i = 0; i < PER; ++i)
            if (s < end) last = schedStep(next, s++, last);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

LV_AVX2_TARGET void lvSha512BlocksAvx2(const unsigned char *data, size_t count, unsigned long long *state) {
    if (!count) return;
    // The schedule holds the message (HMAC keys, KDF secrets): both buffers
    // are cleared before return, the second only where it was used.
    const bool twoBuffers = count > 2;
    // The chaining value in registers from block to block (the rounds are
    // inlined), so that no block waits for the one before through memory.
    uint64_t st[8];
    for (int i = 0; i < 8; ++i) st[i] = state[i];
    PairSchedule buf[2];
    PairSchedule *cur = &buf[0], *next = &buf[1];
    // The first pair makes its own schedule during its first block's rounds
    // and the next pair's during its second's; after that, each pair's
    // rounds make the next pair's schedule. A lone last block fills both
    // lanes; only the first lane's rounds run.
    loadPair(*cur, data, data + (count >= 2 ? 128 : 0));
    rounds80<2>(*cur, 0, st, *cur, 8, 40);
    bool first = true;
    while (count) {
        const size_t n = count >= 2 ? 2 : 1;
        const unsigned char *nextData = data + 128 * n;
        const size_t left = count - n;
        if (left) loadPair(*next, nextData, nextData + (left >= 2 ? 128 : 0));
        const int end = left ? 40 : 8;
        if (first) {
            if (n == 2) rounds80<2>(*cur, 1, st, *next, 8, end);
        } else {
            rounds80<1>(*cur, 0, st, *next, 8, left ? 28 : 8);
            if (n == 2) rounds80<1>(*cur, 1, st, *next, 28, end);
        }
        first = false;
        PairSchedule *t = cur;
        cur = next;
        next = t;
        data = nextData;
        count = left;
    }
    for (int i = 0; i < 8; ++i) state[i] = st[i];
    if (twoBuffers) {
        lvSecureZero(buf, sizeof buf);
    } else {
        // In two pieces, a size that the C library clears with vector stores
        // rather than a string instruction slow to start: short messages.
        lvSecureZero(buf[0].w, sizeof buf[0].w);
        lvSecureZero(buf[0].wk, sizeof buf[0].wk);
    }
}
