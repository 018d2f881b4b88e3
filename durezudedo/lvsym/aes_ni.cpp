// AES with the AES-NI instructions: key expansion, blocks, CBC and CTR. Every
// function carries its own target attribute; the rest of the library is built
// for the baseline processor and calls in here only when aesNiActive().
#include <immintrin.h>

#include <cstring>

#include "LvAesImpl.h"
#include "LvAesNiKeys.h"

#define LV_AESNI __attribute__((target("aes,sse2,ssse3,sse4.1")))

namespace lvaes {

namespace {

constexpr size_t kWide = 8;  // blocks in flight: covers the AESENC latency

LV_AESNI inline __m128i load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
LV_AESNI inline void store(void *p, __m128i v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }

// The S-box on each octet of w, through AESKEYGENASSIST (which reads word 1).
LV_AESNI inline uint32_t subWord(uint32_t w) {
    const __m128i x = _mm_set_epi32(0, 0, static_cast<int>(w), 0);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_aeskeygenassist_si128(x, 0)));
}

LV_AESNI inline __m128i encryptOne(const __m128i *k, unsigned int rounds, __m128i b) {
    b = _mm_xor_si128(b, k[0]);
    for (unsigned int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, k[r]);
    return _mm_aesenclast_si128(b, k[rounds]);
}

LV_AESNI inline __m128i decryptOne(const __m128i *k, unsigned int rounds, __m128i b) {
    b = _mm_xor_si128(b, k[0]);
    for (unsigned int r = 1; r < rounds; ++r) b = _mm_aesdec_si128(b, k[r]);
    return _mm_aesdeclast_si128(b, k[rounds]);
}

#define LV_ROUNDS8(op, b, k, rounds)                                    \
    for (unsigned int r_ = 1; r_ < (rounds); ++r_) {                    \
        const __m128i kr_ = (k)[r_];                                    \
        for (size_t j_ = 0; j_ < kWide; ++j_) b[j_] = op(b[j_], kr_);   \
    }

LV_AESNI inline uint64_t loadBe64(const LvOctet *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

LV_AESNI inline void storeBe64(LvOctet *p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The counter block from its value as two 64-bit halves, then the increment.
LV_AESNI inline __m128i nextCounter(uint64_t &hi, uint64_t &lo, __m128i swap) {
    const __m128i v = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    if (++lo == 0) ++hi;
    return _mm_shuffle_epi8(v, swap);
}

}  // namespace

LV_AESNI void niExpandEncrypt(const LvOctet *key, unsigned int nk, unsigned int rounds, uint32_t *rk) {
    // The word recurrence of the table code, with the S-box from the instruction.
    const unsigned int total = 4 * (rounds + 1);
    for (unsigned int i = 0; i < nk; ++i) std::memcpy(rk + i, key + 4 * i, 4);
    uint32_t rcon = 1;
    for (unsigned int i = nk; i < total; ++i) {
        uint32_t temp = rk[i - 1];
        if (i % nk == 0) {
            temp = subWord((temp >> 8) | (temp << 24)) ^ rcon;
            rcon = ((rcon << 1) ^ ((rcon >> 7) * 0x1B)) & 0xFF;
        } else if (nk > 6 && i % nk == 4) {
            temp = subWord(temp);
        }
        rk[i] = rk[i - nk] ^ temp;
    }
}

LV_AESNI void niExpandDecrypt(const uint32_t *enc, unsigned int rounds, uint32_t *dec) {
    store(dec, load(enc + 4 * rounds));
    for (unsigned int r = 1; r < rounds; ++r) store(dec + 4 * r, _mm_aesimc_si128(load(enc + 4 * (rounds - r))));
    store(dec + 4 * rounds, load(enc));
}

LV_AESNI void niEncryptBlocks(const uint32_t *rk, unsigned int rounds, const LvOctet *in, LvOctet *out,
                              size_t blocks) {
    const NiRoundKeys keys(rk, rounds);
    const __m128i *k = keys.k;
    for (; blocks >= kWide; blocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
        __m128i b[kWide];
        for (size_t j = 0; j < kWide; ++j) b[j] = _mm_xor_si128(load(in + 16 * j), k[0]);
        LV_ROUNDS8(_mm_aesenc_si128, b, k, rounds);
        for (size_t j = 0; j < kWide; ++j) store(out + 16 * j, _mm_aesenclast_si128(b[j], k[rounds]));
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) store(out, encryptOne(k, rounds, load(in)));
}

// One block with the round keys read from the schedule as each round needs
// them: no copy of the schedule to wipe, which is most of a lone block's time.
LV_AESNI void niEncryptOne(const uint32_t *rk, unsigned int rounds, const LvOctet *in, LvOctet *out) {
    __m128i b = _mm_xor_si128(load(in), load(rk));
    for (unsigned int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, load(rk + 4 * r));
    store(out, _mm_aesenclast_si128(b, load(rk + 4 * rounds)));
}

LV_AESNI void niDecryptOne(const uint32_t *rk, unsigned int rounds, const LvOctet *in, LvOctet *out) {
    __m128i b = _mm_xor_si128(load(in), load(rk));
    for (unsigned int r = 1; r < rounds; ++r) b = _mm_aesdec_si128(b, load(rk + 4 * r));
    store(out, _mm_aesdeclast_si128(b, load(rk + 4 * rounds)));
}

LV_AESNI void niDecryptBlocks(const uint32_t *rk, unsigned int rounds, const LvOctet *in, LvOctet *out,
                              size_t blocks) {
    const NiRoundKeys keys(rk, rounds);
    const __m128i *k = keys.k;
    for (; blocks >= kWide; blocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
        __m128i b[kWide];
        for (size_t j = 0; j < kWide; ++j) b[j] = _mm_xor_si128(load(in + 16 * j), k[0]);
        LV_ROUNDS8(_mm_aesdec_si128, b, k, rounds);
        for (size_t j = 0; j < kWide; ++j) store(out + 16 * j, _mm_aesdeclast_si128(b[j], k[rounds]));
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) store(out, decryptOne(k, rounds, load(in)));
}

namespace {

// The chained modes (CBC encryption, CBC-MAC) wait for each block before the
// next: the chain carries one xor (the input's xor with the first round key
// is made beside it) and the rounds of the key's size, unrolled (R = 0: any
// number of rounds, counted). `out` null: no output (the MAC).
template <unsigned int R>
LV_AESNI inline __m128i chainBlocks(const __m128i *k, unsigned int rounds, __m128i c, const LvOctet *in,
                                    LvOctet *out, size_t blocks) {
    const unsigned int last = R != 0 ? R : rounds;
    for (; blocks > 0; --blocks, in += 16) {
        __m128i t = _mm_xor_si128(load(in), k[0]);
        __asm__("" : "+x"(t));  // kept apart: the compiler would put both xors on the chain
        c = _mm_xor_si128(c, t);
        for (unsigned int r = 1; r < last; ++r) c = _mm_aesenc_si128(c, k[r]);
        c = _mm_aesenclast_si128(c, k[last]);
        if (out != nullptr) {
            store(out, c);
            out += 16;
        }
    }
    return c;
}

LV_AESNI inline __m128i chainRun(const __m128i *k, unsigned int rounds, __m128i c, const LvOctet *in,
                                 LvOctet *out, size_t blocks) {
    switch (rounds) {
        case 10: return chainBlocks<10>(k, rounds, c, in, out, blocks);
        case 12: return chainBlocks<12>(k, rounds, c, in, out, blocks);
        case 14: return chainBlocks<14>(k, rounds, c, in, out, blocks);
        default: return chainBlocks<0>(k, rounds, c, in, out, blocks);
    }
}

}  // namespace

LV_AESNI void niCbcEncrypt(const uint32_t *rk, unsigned int rounds, LvOctet *iv, const LvOctet *in, LvOctet *out,
                           size_t blocks) {
    const NiRoundKeys keys(rk, rounds);
    store(iv, chainRun(keys.k, rounds, load(iv), in, out, blocks));
}

LV_AESNI void niCbcMac(const uint32_t *rk, unsigned int rounds, LvOctet *chain, const LvOctet *in, size_t blocks) {
    const NiRoundKeys keys(rk, rounds);
    store(chain, chainRun(keys.k, rounds, load(chain), in, nullptr, blocks));
}

LV_AESNI void niCbcDecrypt(const uint32_t *rk, unsigned int rounds, LvOctet *iv, const LvOctet *in, LvOctet *out,
                           size_t blocks) {
    const NiRoundKeys keys(rk, rounds);
    const __m128i *k = keys.k;
    __m128i prev = load(iv);
    for (; blocks >= kWide; blocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
        __m128i c[kWide], b[kWide];
        // All ciphertext is read before any output is written: in may equal out.
        for (size_t j = 0; j < kWide; ++j) {
            c[j] = load(in + 16 * j);
            b[j] = _mm_xor_si128(c[j], k[0]);
        }
        LV_ROUNDS8(_mm_aesdec_si128, b, k, rounds);
        for (size_t j = 0; j < kWide; ++j) {
            b[j] = _mm_aesdeclast_si128(b[j], k[rounds]);
            store(out + 16 * j, _mm_xor_si128(b[j], j ? c[j - 1] : prev));
        }
        prev = c[kWide - 1];
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        const __m128i c = load(in);
        store(out, _mm_xor_si128(decryptOne(k, rounds, c), prev));
        prev = c;
    }
    store(iv, prev);
}

LV_AESNI void niCtr128(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const LvOctet *in, LvOctet *out,
                       size_t blocks) {
    const NiRoundKeys keys(rk, rounds);
    const __m128i *k = keys.k;
    uint64_t hi = loadBe64(counter), lo = loadBe64(counter + 8);
    const __m128i swap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (; blocks >= kWide; blocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
        __m128i b[kWide];
        for (size_t j = 0; j < kWide; ++j) b[j] = _mm_xor_si128(nextCounter(hi, lo, swap), k[0]);
        LV_ROUNDS8(_mm_aesenc_si128, b, k, rounds);
        for (size_t j = 0; j < kWide; ++j)
            store(out + 16 * j, _mm_xor_si128(_mm_aesenclast_si128(b[j], k[rounds]), load(in + 16 * j)));
    }
    for (; blocks > 0; --blocks, in += 16, out += 16)
        store(out, _mm_xor_si128(encryptOne(k, rounds, nextCounter(hi, lo, swap)), load(in)));
    storeBe64(counter, hi);
    storeBe64(counter + 8, lo);
}

}  // namespace lvaes
