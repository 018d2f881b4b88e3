// GCM's bulk loop on VAES and VPCLMULQDQ with 256-bit vectors: sixteen
// counter blocks, two per register, go through the AES rounds while sixteen
// ciphertext blocks are multiplied by H^16 .. H^1 two at a time; one reduction
// per sixteen blocks. Fewer than sixteen blocks are left to the 128-bit loop,
// which continues from the same counter and hash value.
#include <cstring>

#include "LvAesImpl.h"
#include "LvAesVaes.h"
#include "LvGhash128Impl.h"
#include "LvGhashClmul.h"

namespace lvaes {

namespace {

using lvghash::kGhashWideOffset;
using lvghash::kGhashWidePairs;
static_assert(kGhashWidePairs == kVaesRegs, "one power pair per register of blocks");

LV_VAES inline uint32_t loadBe32(const LvOctet *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// Both halves' products summed, unreduced (as lvghash::clmul::Acc).
struct Acc2 {
    __m256i lo, hi, mid;
};

// Two blocks of x times the pair m of powers (H^(2m) low, H^(2m-1) high).
LV_VAES inline void mulAdd2(Acc2 &a, __m256i x, const uint64_t *wide, unsigned int m, bool first) {
    const __m256i h = load256(wide + 4 * (m - 1));
    const __m256i hk = load256(wide + 4 * (kGhashWidePairs + m - 1));
    const __m256i lo = _mm256_clmulepi64_epi128(x, h, 0x00);
    const __m256i hi = _mm256_clmulepi64_epi128(x, h, 0x11);
    const __m256i xk = _mm256_xor_si256(x, _mm256_shuffle_epi32(x, 0x4E));
    const __m256i mid = _mm256_clmulepi64_epi128(xk, hk, 0x00);
    if (first) {
        a.lo = lo;
        a.hi = hi;
        a.mid = mid;
    } else {
        a.lo = _mm256_xor_si256(a.lo, lo);
        a.hi = _mm256_xor_si256(a.hi, hi);
        a.mid = _mm256_xor_si256(a.mid, mid);
    }
}

LV_VAES inline __m128i fold(__m256i v) {
    return _mm_xor_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

LV_VAES inline __m128i reduce2(const Acc2 &a) {
    lvghash::clmul::Acc n;
    n.lo = fold(a.lo);
    n.hi = fold(a.hi);
    n.mid = fold(a.mid);
    return lvghash::clmul::reduce(n);
}

// The running value (reversed) added to the first block of a group.
LV_VAES inline __m256i addState(__m256i x, __m128i s) {
    return _mm256_xor_si256(x, _mm256_zextsi128_si256(s));
}

template <bool kEncrypt>
LV_VAES void bulk(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers, LvOctet *xi,
                  const LvOctet *in, LvOctet *out, size_t blocks) {
    if (blocks >= kVaesBlocks) {
        const VaesRoundKeys keys(rk, rounds);
        const __m256i *k = keys.k;
        const uint64_t *wide = powers + kGhashWideOffset;
        uint32_t n = loadBe32(counter + 12);
        // The counter with its last word in host order, so that a 32-bit add
        // steps it modulo 2^32; the shuffle puts that word back big-endian.
        const __m128i c0 = _mm_insert_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(counter)),
                                            static_cast<int>(n), 3);
        __m256i ctr = _mm256_add_epi32(_mm256_broadcastsi128_si256(c0), _mm256_set_epi32(2, 0, 0, 0, 1, 0, 0, 0));
        const __m256i step = _mm256_set_epi32(2, 0, 0, 0, 2, 0, 0, 0);
        const __m256i toBe = _mm256_broadcastsi128_si256(
            _mm_set_epi8(12, 13, 14, 15, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
        __m128i s = lvghash::clmul::reverse(_mm_loadu_si128(reinterpret_cast<const __m128i *>(xi)));
        // Encryption hashes the previous sixteen ciphertext blocks while it
        // makes the next; decryption hashes the ciphertext it is decrypting.
        __m256i x[kVaesRegs];
        bool pending = false;
        for (; blocks >= kVaesBlocks; blocks -= kVaesBlocks, in += 16 * kVaesBlocks, out += 16 * kVaesBlocks) {
            __m256i b[kVaesRegs];
            for (size_t j = 0; j < kVaesRegs; ++j) {
                b[j] = _mm256_xor_si256(_mm256_shuffle_epi8(ctr, toBe), k[0]);
                ctr = _mm256_add_epi32(ctr, step);
            }
            n += kVaesBlocks;
            if (!kEncrypt)
                for (size_t j = 0; j < kVaesRegs; ++j) x[j] = reverseHalves(load256(in + 32 * j));
            const bool hashing = !kEncrypt || pending;
            if (hashing) x[0] = addState(x[0], s);
            Acc2 acc{};
            // AES-128 has nine full rounds: the first eight take one product
            // each. x[0], which carries the last reduction, goes last, so that
            // reduction can still be finishing while the rounds start.
            for (size_t r = 1; r <= kVaesRegs; ++r) {
                const __m256i kr = k[r];
                for (size_t j = 0; j < kVaesRegs; ++j) b[j] = _mm256_aesenc_epi128(b[j], kr);
                if (hashing) mulAdd2(acc, x[kVaesRegs - r], wide, static_cast<unsigned>(r), r == 1);
            }
            for (unsigned int r = kVaesRegs + 1; r < rounds; ++r) {
                const __m256i kr = k[r];
                for (size_t j = 0; j < kVaesRegs; ++j) b[j] = _mm256_aesenc_epi128(b[j], kr);
            }
            // Each pair is read before it is written: out may lie a block or more before in.
            for (size_t j = 0; j < kVaesRegs; ++j) {
                const __m256i o = _mm256_xor_si256(_mm256_aesenclast_epi128(b[j], k[rounds]), load256(in + 32 * j));
                store256(out + 32 * j, o);
                if (kEncrypt) x[j] = reverseHalves(o);
            }
            if (hashing) s = reduce2(acc);
            pending = true;
        }
        if (kEncrypt) {
            Acc2 acc{};
            x[0] = addState(x[0], s);
            for (size_t j = 0; j < kVaesRegs; ++j) mulAdd2(acc, x[j], wide, kVaesRegs - j, j == 0);
            s = reduce2(acc);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(xi), lvghash::clmul::reverse(s));
        const uint32_t be = __builtin_bswap32(n);
        std::memcpy(counter + 12, &be, 4);
    }
    if (blocks) (kEncrypt ? gcmClmulEncrypt : gcmClmulDecrypt)(rk, rounds, counter, powers, xi, in, out, blocks);
}

}  // namespace

LV_VAES void gcmVaesEncrypt(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
                            LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks) {
    bulk<true>(rk, rounds, counter, powers, xi, in, out, blocks);
}

LV_VAES void gcmVaesDecrypt(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
                            LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks) {
    bulk<false>(rk, rounds, counter, powers, xi, in, out, blocks);
}

}  // namespace lvaes
