// AES-CBC encryption interleaved with HMAC-SHA1 on AES-NI and the SHA
// extensions. Every function carries its own target attribute; the library
// calls in here only when LvAesCbcHmacSha1::available().
#include <immintrin.h>

#include <cstring>

#include "LvAesNiKeys.h"
#include "LvCbcHmacSha1Impl.h"
#include "LvSha1NiRounds.h"

#define LV_CS_TARGET __attribute__((target("aes,sha,sse2,ssse3,sse4.1")))

namespace lvcbcsha1 {

namespace {

LV_CS_TARGET inline __m128i load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
LV_CS_TARGET inline void store(void *p, __m128i v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }

#define LV_CS_GROUP(g) LV_SHA1_NI_GROUP(g)

#define LV_CS_FIVE(a) LV_CS_GROUP(a) LV_CS_GROUP(a + 1) LV_CS_GROUP(a + 2) LV_CS_GROUP(a + 3) LV_CS_GROUP(a + 4)

// One CBC block j of the current four: c = E(c ^ in[j]).
#define LV_CS_AES(j)                                                               \
    {                                                                              \
        __m128i b = _mm_xor_si128(_mm_xor_si128(c, load(in + 16 * (j))), k[0]);   \
        for (unsigned int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, k[r]);   \
        c = _mm_aesenclast_si128(b, k[rounds]);                                    \
        store(out + 16 * (j), c);                                                  \
    }

// The SHA-1 state as the instructions want it: A..D with A in the top lane,
// E in the top lane of e0.
struct State {
    __m128i abcd, e0;
};

LV_CS_TARGET inline State loadState(const uint32_t *s) {
    return {_mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)), 0x1B),
            _mm_set_epi32(static_cast<int>(s[4]), 0, 0, 0)};
}

LV_CS_TARGET inline void storeState(const State &st, uint32_t *s) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(s), _mm_shuffle_epi32(st.abcd, 0x1B));
    s[4] = static_cast<uint32_t>(_mm_extract_epi32(st.e0, 3));
}

LV_CS_TARGET inline __m128i byteReverse() { return _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL); }

LV_CS_TARGET void blocks(State &st, const LvOctet *data, size_t count) {
    const __m128i reverse = byteReverse();
    __m128i abcd = st.abcd;
    __m128i e[2] = {st.e0, _mm_setzero_si128()};
    for (; count; --count, data += 64) {
        const __m128i saveAbcd = abcd, saveE = e[0];
        __m128i m[4];
        for (int i = 0; i < 4; ++i) m[i] = _mm_shuffle_epi8(load(data + 16 * i), reverse);
        LV_CS_FIVE(0)
        LV_CS_FIVE(5)
        LV_CS_FIVE(10)
        LV_CS_FIVE(15)
        e[0] = _mm_sha1nexte_epu32(e[0], saveE);
        abcd = _mm_add_epi32(abcd, saveAbcd);
    }
    st.abcd = abcd;
    st.e0 = e[0];
}

// CBC over `count` blocks from `in` to `out`, the chain in c; with it, SHA-1
// over `shaCount` 64-octet blocks from `sha`: one SHA-1 block for each four
// CBC blocks while both last, then the rest of either alone.
LV_CS_TARGET void stitch(const __m128i *k, unsigned int rounds, __m128i &c, const LvOctet *in, LvOctet *out,
                         size_t count, State &st, const LvOctet *sha, size_t shaCount) {
    const __m128i reverse = byteReverse();
    __m128i abcd = st.abcd;
    __m128i e[2] = {st.e0, _mm_setzero_si128()};
    for (; count >= 4 && shaCount > 0; count -= 4, --shaCount, in += 64, out += 64, sha += 64) {
        const __m128i saveAbcd = abcd, saveE = e[0];
        __m128i m[4];
        for (int i = 0; i < 4; ++i) m[i] = _mm_shuffle_epi8(load(sha + 16 * i), reverse);
        LV_CS_AES(0)
        LV_CS_FIVE(0)
        LV_CS_AES(1)
        LV_CS_FIVE(5)
        LV_CS_AES(2)
        LV_CS_FIVE(10)
        LV_CS_AES(3)
        LV_CS_FIVE(15)
        e[0] = _mm_sha1nexte_epu32(e[0], saveE);
        abcd = _mm_add_epi32(abcd, saveAbcd);
    }
    st.abcd = abcd;
    st.e0 = e[0];
    blocks(st, sha, shaCount);
    for (; count > 0; --count, in += 16, out += 16) {
        __m128i b = _mm_xor_si128(_mm_xor_si128(c, load(in)), k[0]);
        for (unsigned int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, k[r]);
        c = _mm_aesenclast_si128(b, k[rounds]);
        store(out, c);
    }
}

inline void putBE32(LvOctet *p, uint32_t v) {
    p[0] = static_cast<LvOctet>(v >> 24);
    p[1] = static_cast<LvOctet>(v >> 16);
    p[2] = static_cast<LvOctet>(v >> 8);
    p[3] = static_cast<LvOctet>(v);
}

// `len` octets of `tail` (less than 64) closed with the SHA-1 padding for a
// message of `total` octets: one or two blocks into `st`.
LV_CS_TARGET void finish(State &st, LvOctet *tail, size_t len, uint64_t total) {
    tail[len++] = 0x80;
    const size_t size = len + 8 <= 64 ? 64 : 128;
    std::memset(tail + len, 0, size - len);
    const uint64_t bits = total * 8;
    for (int i = 0; i < 8; ++i) tail[size - 1 - i] = static_cast<LvOctet>(bits >> (8 * i));
    blocks(st, tail, size / 64);
}

void wipe(void *p, size_t n) {
    volatile LvOctet *v = static_cast<volatile LvOctet *>(p);
    while (n--) *v++ = 0;
}

}  // namespace

LV_CS_TARGET void padState(const LvOctet block[64], uint32_t state[5]) {
    static const uint32_t kInit[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    State st = loadState(kInit);
    blocks(st, block, 1);
    storeState(st, state);
}

LV_CS_TARGET void seal(const uint32_t *rk, unsigned int rounds, const uint32_t inner[5], const uint32_t outer[5],
                       const LvOctet *prefix, unsigned int prefixOctets, const LvOctet *in, size_t n,
                       unsigned int pad, const LvOctet iv[16], LvOctet *out, LvOctet mac[20]) {
    const lvaes::NiRoundKeys keys(rk, rounds);
    const __m128i *k = keys.k;
    State st = loadState(inner);
    // The MAC's message after the key block: prefix || in. Its first block
    // joins the prefix to the first plaintext octets; the blocks after it
    // lie in the plaintext itself.
    const uint64_t message = uint64_t(prefixOctets) + n;
    LvOctet work[128];
    size_t hashed = 0;  // plaintext octets in the state
    if (message >= 64) {
        if (prefixOctets != 0) std::memcpy(work, prefix, prefixOctets);
        if (prefixOctets != 64) std::memcpy(work + prefixOctets, in, 64 - prefixOctets);
        blocks(st, work, 1);
        hashed = 64 - prefixOctets;
    }
    const size_t shaCount = message >= 64 ? (n - hashed) / 64 : 0;
    const size_t cbcCount = n / 16;
    __m128i c = load(iv);
    stitch(k, rounds, c, in, out, cbcCount, st, in + hashed, shaCount);
    hashed += 64 * shaCount;

    size_t tail = 0;
    if (message < 64) {
        if (prefixOctets != 0) std::memcpy(work, prefix, prefixOctets);
        tail = prefixOctets;
    }
    if (n != hashed) std::memcpy(work + tail, in + hashed, n - hashed);
    finish(st, work, tail + (n - hashed), 64 + message);
    uint32_t h[5];
    storeState(st, h);
    for (int i = 0; i < 5; ++i) putBE32(work + 4 * i, h[i]);
    State os = loadState(outer);
    finish(os, work, 20, 64 + 20);
    storeState(os, h);
    for (int i = 0; i < 5; ++i) putBE32(mac + 4 * i, h[i]);

    // The last plaintext octets, the MAC and the padding, encrypted on the
    // same chain.
    LvOctet last[16 + 20 + 256];
    const size_t rest = n - 16 * cbcCount;
    if (rest != 0) std::memcpy(last, in + 16 * cbcCount, rest);
    std::memcpy(last + rest, mac, 20);
    std::memset(last + rest + 20, static_cast<int>(pad), pad + 1);
    const size_t lastBlocks = (rest + 20 + pad + 1) / 16;
    LvOctet *o = out + 16 * cbcCount;
    for (size_t i = 0; i < lastBlocks; ++i) {
        __m128i b = _mm_xor_si128(_mm_xor_si128(c, load(last + 16 * i)), k[0]);
        for (unsigned int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, k[r]);
        c = _mm_aesenclast_si128(b, k[rounds]);
        store(o + 16 * i, c);
    }
    wipe(work, sizeof work);
    wipe(last, sizeof last);
    wipe(h, sizeof h);
    st = State{_mm_setzero_si128(), _mm_setzero_si128()};
    os = st;
}

}  // namespace lvcbcsha1
