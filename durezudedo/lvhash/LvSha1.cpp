#include "LvSha1.h"

#include <atomic>
#include <cstring>

#include "LvCpu.h"
#include "LvException.h"
#include "LvMdPad.h"
#include "LvSha1Impl.h"

namespace {
// The compression the process chose (below).
void sha1Blocks(const unsigned char *data, size_t count, unsigned int *state);

const unsigned int SHA1_OID[] = {6, 1, 3, 14, 3, 2, 26};
const unsigned char SHA1_OID_DER[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
const unsigned int SHA1_IV[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
}  // namespace

LvSha1::LvSha1() : h{0, 0, 0, 0, 0}, countLow(0), countHigh(0) {
    digest = LvOctMem(20u);
    blockBuffer = LvOctMem(64u);
}

LvSha1::~LvSha1() {
    lvSecureZero(h, sizeof h);
    lvSecureZero(&countLow, sizeof countLow);
    lvSecureZero(&countHigh, sizeof countHigh);
}

bool LvSha1::checkRquirements() const {
    if (securityOptions() & LV_SECURITY_OPTION_NO_MD5_SHA1) return false;
    return static_cast<int>(securityLevel()) <= 80;
}

LvHash *LvSha1::copyObject() const { return new LvSha1(*this); }
LvHashAlgo LvSha1::getHashAlgo() const { return LV_HASH_DHF_ALGO_SHA1; }
const char *LvSha1::getHashAlgoName() const { return "SHA-1"; }
const unsigned int *LvSha1::getHashAlgoOid() const { return SHA1_OID; }
const unsigned char *LvSha1::getHashAlgoOidDer() const { return SHA1_OID_DER; }
unsigned int LvSha1::getHashOctets() const { return 20; }
unsigned int LvSha1::getBlockOctets() const { return 64; }

void LvSha1::ivInstall() { ivInstall(SHA1_IV); }

void LvSha1::ivInstall(const unsigned int iv[5]) {
    for (int i = 0; i < 5; ++i) h[i] = iv[i];
    countLow = countHigh = 0;
}

void LvSha1::transform(const unsigned char *block) {
    roundFunction(block);
    updateCounter(64);
}

// As the generic step, but whole blocks of the input go to the compression in
// one call.
void LvSha1::step(const unsigned char *data, unsigned int length) {
    if (!started) LV_THROW(LvFsmException, "Nie wykonano funkcji init.", "LvDhf::step");
    unsigned char *buf = blockBuffer;
    if (bufferedOctets != 0 && length >= 64 - bufferedOctets) {
        unsigned int fill = 64 - bufferedOctets;
        std::memcpy(buf + bufferedOctets, data, fill);
        transform(buf);
        bufferedOctets = 0;
        data += fill;
        length -= fill;
    }
    if (bufferedOctets == 0 && length >= 64) {
        unsigned int count = length / 64;
        sha1Blocks(data, count, h);
        updateCounter(count * 64);
        data += size_t(count) * 64;
        length -= count * 64;
    }
    if (length) {
        std::memcpy(buf + bufferedOctets, data, length);
        bufferedOctets += length;
    }
}

void LvSha1::finalTransform() {
    unsigned int n = bufferedOctets;
    updateCounter(n);
    lvMdFinalBlocks(blockBuffer, n, countLow, countHigh, true,
                    [this](const unsigned char *b) { roundFunction(b); });
    encode(h, digest, 20);
}

void LvSha1::updateCounter(unsigned int octets) {
    uint32_t before = countLow;
    countLow += octets;
    if (countLow < before) ++countHigh;
}

void LvSha1::encode(const unsigned int *words, unsigned char *out, unsigned int octets) const {
    for (unsigned int i = 0; i < octets / 4; ++i) lvStore32be(out + 4 * i, words[i]);
}

// Message schedule kept in a 16-word ring: w[t & 15].
#define SHA1_W(t) \
    (w[(t) & 15] = lvRotl32(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define SHA1_R(a, b, c, d, e, fn, k, wt)           \
    e += lvRotl32(a, 5) + (fn) + (k) + (wt);       \
    b = lvRotl32(b, 30);
#define SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_PAR(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

#define SHA1_R0(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_CH(b, c, d), 0x5A827999, w[t])
#define SHA1_R1(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_CH(b, c, d), 0x5A827999, SHA1_W(t))
#define SHA1_R2(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_PAR(b, c, d), 0x6ED9EBA1, SHA1_W(t))
#define SHA1_R3(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_MAJ(b, c, d), 0x8F1BBCDC, SHA1_W(t))
#define SHA1_R4(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_PAR(b, c, d), 0xCA62C1D6, SHA1_W(t))

#define SHA1_FIVE(R, t)            \
    R(a, b, c, d, e, (t) + 0)      \
    R(e, a, b, c, d, (t) + 1)      \
    R(d, e, a, b, c, (t) + 2)      \
    R(c, d, e, a, b, (t) + 3)      \
    R(b, c, d, e, a, (t) + 4)

void lvSha1BlocksPortable(const unsigned char *data, size_t count, unsigned int *h) {
    for (; count; --count, data += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = lvLoad32be(data + 4 * i);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        SHA1_FIVE(SHA1_R0, 0)
        SHA1_FIVE(SHA1_R0, 5)
        SHA1_FIVE(SHA1_R0, 10)
        SHA1_R0(a, b, c, d, e, 15)
        SHA1_R1(e, a, b, c, d, 16)
        SHA1_R1(d, e, a, b, c, 17)
        SHA1_R1(c, d, e, a, b, 18)
        SHA1_R1(b, c, d, e, a, 19)
        SHA1_FIVE(SHA1_R2, 20)
        SHA1_FIVE(SHA1_R2, 25)
        SHA1_FIVE(SHA1_R2, 30)
        SHA1_FIVE(SHA1_R2, 35)
        SHA1_FIVE(SHA1_R3, 40)
        SHA1_FIVE(SHA1_R3, 45)
        SHA1_FIVE(SHA1_R3, 50)
        SHA1_FIVE(SHA1_R3, 55)
        SHA1_FIVE(SHA1_R4, 60)
        SHA1_FIVE(SHA1_R4, 65)
        SHA1_FIVE(SHA1_R4, 70)
        SHA1_FIVE(SHA1_R4, 75)
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}

// ---------------------------------------------------------------- compression choice

namespace {

typedef void (*BlocksFn)(const unsigned char *, size_t, unsigned int *);

void resolveBlocks(const unsigned char *data, size_t count, unsigned int *state);

// The process-wide compression: resolveBlocks until the first block.
std::atomic<BlocksFn> blocksImpl{resolveBlocks};

bool cpuHasSha() {
    const lvcpu::Features &f = lvcpu::features();
    return f.sha && f.sse41;
}

void choose() { blocksImpl.store(cpuHasSha() ? lvSha1BlocksSimd : lvSha1BlocksPortable, std::memory_order_relaxed); }

void resolveBlocks(const unsigned char *data, size_t count, unsigned int *state) {
    choose();
    blocksImpl.load(std::memory_order_relaxed)(data, count, state);
}

void sha1Blocks(const unsigned char *data, size_t count, unsigned int *state) {
    blocksImpl.load(std::memory_order_relaxed)(data, count, state);
}

}  // namespace

void LvSha1::roundFunction(const unsigned char *block) { sha1Blocks(block, 1, h); }

void LvSha1::iterateDigest(unsigned char *digest, long times) {
    if (times <= 0) return;
    if (lvSha1SimdActive()) {
        lvSha1IterateSimd(digest, times);
        return;
    }
    // A 20-octet message: the digest, 0x80, zeros and the length of 160 bits.
    unsigned char block[64] = {};
    std::memcpy(block, digest, 20);
    block[20] = 0x80;
    block[63] = 0xA0;
    unsigned int state[5];
    for (long k = 0; k < times; ++k) {
        std::memcpy(state, SHA1_IV, sizeof state);
        sha1Blocks(block, 1, state);
        for (int i = 0; i < 5; ++i) lvStore32be(block + 4 * i, state[i]);
    }
    std::memcpy(digest, block, 20);
    lvSecureZero(block, sizeof block);
    lvSecureZero(state, sizeof state);
}

bool lvSha1SimdSupported() { return cpuHasSha(); }

bool lvSha1SimdActive() {
    BlocksFn f = blocksImpl.load();
    if (f == resolveBlocks) {
        choose();
        f = blocksImpl.load();
    }
    return f == lvSha1BlocksSimd;
}

bool lvSha1SelectForTests(LvSha1Choice choice) {
    switch (choice) {
        case LV_SHA1_PORTABLE:
            blocksImpl.store(lvSha1BlocksPortable);
            return true;
        case LV_SHA1_SIMD:
            if (!cpuHasSha()) return false;
            blocksImpl.store(lvSha1BlocksSimd);
            return true;
        default:
            choose();
            return true;
    }
}
