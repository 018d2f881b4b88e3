// GCM's bulk loop with AES-NI and PCLMULQDQ: eight counter blocks go through
// the AES rounds while eight ciphertext blocks are multiplied by the powers of
// H, so the two units work side by side; one reduction per eight blocks.
#include <cstring>

#include "LvAesImpl.h"
#include "LvAesNiKeys.h"
#include "LvGhash128Impl.h"
#include "LvGhashClmul.h"

#define LV_GCM_ISA __attribute__((target("aes,pclmul,sse2,ssse3,sse4.1")))

namespace lvaes {

namespace {

using namespace lvghash::clmul;
constexpr unsigned int kWide = lvghash::kGhashPowers;

LV_GCM_ISA inline uint32_t loadBe32(const LvOctet *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// Counter block n: the first 12 octets of the counter and n as the last word.
LV_GCM_ISA inline __m128i counterBlock(__m128i base, uint32_t n) {
    return _mm_insert_epi32(base, static_cast<int>(__builtin_bswap32(n)), 3);
}

LV_GCM_ISA inline __m128i encryptOne(const __m128i *k, unsigned int rounds, __m128i b) {
    b = _mm_xor_si128(b, k[0]);
    for (unsigned int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, k[r]);
    return _mm_aesenclast_si128(b, k[rounds]);
}

// One GHASH step of a single block.
LV_GCM_ISA inline __m128i hashOne(__m128i s, __m128i x, const uint64_t *powers) {
    Acc a;
    mulAdd(a, _mm_xor_si128(s, reverse(x)), load(powers), powers[2 * kWide], true);
    return reduce(a);
}

// Eight keystream blocks in b through the rounds; with x, eight blocks
// (reversed, the running value already on x[0]) multiplied alongside.
LV_GCM_ISA inline void roundsWithHash(__m128i *b, const __m128i *k, unsigned int rounds, const __m128i *x,
                                      const uint64_t *powers, Acc &acc) {
    const uint64_t *kk = powers + 2 * kWide;
    for (unsigned int r = 1; r < rounds; ++r) {
        const __m128i kr = k[r];
        for (unsigned int j = 0; j < kWide; ++j) b[j] = _mm_aesenc_si128(b[j], kr);
        if (x && r <= kWide) {
            const unsigned int j = r - 1, e = kWide - 1 - j;
            mulAdd(acc, x[j], load(powers + 2 * e), kk[e], j == 0);
        }
    }
}

template <bool kEncrypt>
LV_GCM_ISA void bulk(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers, LvOctet *xi,
                     const LvOctet *in, LvOctet *out, size_t blocks) {
    const NiRoundKeys keys(rk, rounds);
    const __m128i *k = keys.k;
    const __m128i base = load(counter);
    uint32_t n = loadBe32(counter + 12);
    __m128i s = reverse(load(xi));
    // Encryption hashes the previous eight ciphertext blocks while it makes
    // the next; decryption hashes the ciphertext it is decrypting.
    __m128i x[kWide];
    bool pending = false;
    for (; blocks >= kWide; blocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
        __m128i b[kWide], c[kWide];
        for (unsigned int j = 0; j < kWide; ++j) b[j] = _mm_xor_si128(counterBlock(base, n + 1 + j), k[0]);
        n += kWide;
        for (unsigned int j = 0; j < kWide; ++j) c[j] = load(in + 16 * j);
        Acc acc;
        if (kEncrypt) {
            if (pending) x[0] = _mm_xor_si128(x[0], s);
            roundsWithHash(b, k, rounds, pending ? x : nullptr, powers, acc);
        } else {
            for (unsigned int j = 0; j < kWide; ++j) x[j] = reverse(c[j]);
            x[0] = _mm_xor_si128(x[0], s);
            roundsWithHash(b, k, rounds, x, powers, acc);
        }
        for (unsigned int j = 0; j < kWide; ++j) {
            const __m128i o = _mm_xor_si128(_mm_aesenclast_si128(b[j], k[rounds]), c[j]);
            store(out + 16 * j, o);
            if (kEncrypt) c[j] = o;
        }
        if (kEncrypt) {
            if (pending) s = reduce(acc);
            for (unsigned int j = 0; j < kWide; ++j) x[j] = reverse(c[j]);
            pending = true;
        } else {
            s = reduce(acc);
        }
    }
    if (pending) {
        Acc acc;
        x[0] = _mm_xor_si128(x[0], s);
        const uint64_t *kk = powers + 2 * kWide;
        for (unsigned int j = 0; j < kWide; ++j) {
            const unsigned int e = kWide - 1 - j;
            mulAdd(acc, x[j], load(powers + 2 * e), kk[e], j == 0);
        }
        s = reduce(acc);
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        const __m128i c = load(in);
        const __m128i o = _mm_xor_si128(encryptOne(k, rounds, counterBlock(base, ++n)), c);
        store(out, o);
        s = hashOne(s, kEncrypt ? o : c, powers);
    }
    store(xi, reverse(s));
    const uint32_t be = __builtin_bswap32(n);
    std::memcpy(counter + 12, &be, 4);
}

}  // namespace

LV_GCM_ISA void gcmClmulEncrypt(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
                                LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks) {
    bulk<true>(rk, rounds, counter, powers, xi, in, out, blocks);
}

LV_GCM_ISA void gcmClmulDecrypt(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
                                LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks) {
    bulk<false>(rk, rounds, counter, powers, xi, in, out, blocks);
}

}  // namespace lvaes
