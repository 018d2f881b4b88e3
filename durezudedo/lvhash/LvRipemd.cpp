#include "LvRipemd.h"

#include "LvMdPad.h"

namespace {

const unsigned int RMD128_OID[] = {6, 1, 0, 10118, 3, 0, 50};
const unsigned char RMD128_OID_DER[] = {0x06, 0x06, 0x28, 0xCF, 0x06, 0x03, 0x00, 0x32};
const unsigned int RMD160_OID[] = {6, 1, 0, 10118, 3, 0, 49};
const unsigned char RMD160_OID_DER[] = {0x06, 0x06, 0x28, 0xCF, 0x06, 0x03, 0x00, 0x31};

// Message word selection and rotation amounts, left and right lines.
const uint8_t RL[80] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                        10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                        2,  7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                        14, 5,  6,  2,  4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
const uint8_t RR[80] = {5,  14, 7,  0,  9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7,
                        0,  13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,  15, 5,  1,  3,  7,  14, 6,  9,
                        11, 8,  12, 2,  10, 0,  4,  13, 8,  6,  4,  1,  3,  11, 15, 0,  5,  12, 2,  13,
                        9,  7,  10, 14, 12, 15, 10, 4,  1,  5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
const uint8_t SL[80] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                        11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                        14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                        8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
const uint8_t SR[80] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                        12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                        12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                        12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

inline uint32_t f(int j, uint32_t x, uint32_t y, uint32_t z) {
    switch (j) {
        case 0: return x ^ y ^ z;
        case 1: return (x & y) | (~x & z);
        case 2: return (x | ~y) ^ z;
        case 3: return (x & z) | (y & ~z);
        default: return x ^ (y | ~z);
    }
}

void encodeLe(const uint32_t *words, unsigned char *out, unsigned int octets) {
    for (unsigned int i = 0; i < octets / 4; ++i) lvStore32le(out + 4 * i, words[i]);
}

void decodeLe(const unsigned char *in, unsigned int octets, uint32_t *words) {
    for (unsigned int i = 0; i < octets / 4; ++i) words[i] = lvLoad32le(in + 4 * i);
}

void addCounter(uint32_t &low, uint32_t &high, unsigned int octets) {
    uint32_t before = low;
    low += octets;
    if (low < before) ++high;
}

}  // namespace

// ---------------------------------------------------------------- RIPEMD-128

LvRipemd128::LvRipemd128() : h{0, 0, 0, 0}, countLow(0), countHigh(0) {
    digest = LvOctMem(16u);
    blockBuffer = LvOctMem(64u);
}

LvRipemd128::~LvRipemd128() {
    lvSecureZero(h, sizeof h);
    lvSecureZero(&countLow, sizeof countLow);
    lvSecureZero(&countHigh, sizeof countHigh);
}

bool LvRipemd128::checkRquirements() const {
    if (standards() & LV_STANDARD_FIPS) return false;
    if (securityOptions() & LV_SECURITY_OPTION_NO_128_BIT_DIGEST) return false;
    return static_cast<int>(securityLevel()) <= 0;
}

LvHash *LvRipemd128::copyObject() const { return new LvRipemd128(*this); }
LvHashAlgo LvRipemd128::getHashAlgo() const { return LV_HASH_DHF_ALGO_RIPEMD128; }
const char *LvRipemd128::getHashAlgoName() const { return "RIPEMD-128"; }
const unsigned int *LvRipemd128::getHashAlgoOid() const { return RMD128_OID; }
const unsigned char *LvRipemd128::getHashAlgoOidDer() const { return RMD128_OID_DER; }
unsigned int LvRipemd128::getHashOctets() const { return 16; }
unsigned int LvRipemd128::getBlockOctets() const { return 64; }

void LvRipemd128::ivInstall() {
    h[0] = 0x67452301;
    h[1] = 0xEFCDAB89;
    h[2] = 0x98BADCFE;
    h[3] = 0x10325476;
    countLow = countHigh = 0;
}

void LvRipemd128::transform(const unsigned char *block) {
    roundFunction(block);
    updateCounter(64);
}

void LvRipemd128::finalTransform() {
    unsigned int n = bufferedOctets;
    updateCounter(n);
    lvMdFinalBlocks(blockBuffer, n, countLow, countHigh, false,
                    [this](const unsigned char *b) { roundFunction(b); });
    encode(h, digest, 16);
}

void LvRipemd128::updateCounter(unsigned int octets) { addCounter(countLow, countHigh, octets); }
void LvRipemd128::encode(const uint32_t *w, unsigned char *out, unsigned int n) const { encodeLe(w, out, n); }
void LvRipemd128::decode(const unsigned char *in, unsigned int n, uint32_t *w) const { decodeLe(in, n, w); }

void LvRipemd128::roundFunction(const unsigned char *block) {
    static const uint32_t KL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
    static const uint32_t KR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};
    uint32_t x[16];
    decode(block, 64, x);
    uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3];
    uint32_t ar = h[0], br = h[1], cr = h[2], dr = h[3];
    for (int j = 0; j < 64; ++j) {
        int r = j / 16;
        uint32_t t = lvRotl32(al + f(r, bl, cl, dl) + x[RL[j]] + KL[r], SL[j]);
        al = dl;
        dl = cl;
        cl = bl;
        bl = t;
        t = lvRotl32(ar + f(3 - r, br, cr, dr) + x[RR[j]] + KR[r], SR[j]);
        ar = dr;
        dr = cr;
        cr = br;
        br = t;
    }
    uint32_t t = h[1] + cl + dr;
    h[1] = h[2] + dl + ar;
    h[2] = h[3] + al + br;
    h[3] = h[0] + bl + cr;
    h[0] = t;
}

// ---------------------------------------------------------------- RIPEMD-160

LvRipemd160::LvRipemd160() : h{0, 0, 0, 0, 0}, countLow(0), countHigh(0) {
    digest = LvOctMem(20u);
    blockBuffer = LvOctMem(64u);
}

LvRipemd160::~LvRipemd160() {
    lvSecureZero(h, sizeof h);
    lvSecureZero(&countLow, sizeof countLow);
    lvSecureZero(&countHigh, sizeof countHigh);
}

bool LvRipemd160::checkRquirements() const {
    if (standards() & LV_STANDARD_FIPS) return false;
    return static_cast<int>(securityLevel()) <= 80;
}

LvHash *LvRipemd160::copyObject() const { return new LvRipemd160(*this); }
LvHashAlgo LvRipemd160::getHashAlgo() const { return LV_HASH_DHF_ALGO_RIPEMD160; }
const char *LvRipemd160::getHashAlgoName() const { return "RIPEMD-160"; }
const unsigned int *LvRipemd160::getHashAlgoOid() const { return RMD160_OID; }
const unsigned char *LvRipemd160::getHashAlgoOidDer() const { return RMD160_OID_DER; }
unsigned int LvRipemd160::getHashOctets() const { return 20; }
unsigned int LvRipemd160::getBlockOctets() const { return 64; }

void LvRipemd160::ivInstall() {
    h[0] = 0x67452301;
    h[1] = 0xEFCDAB89;
    h[2] = 0x98BADCFE;
    h[3] = 0x10325476;
    h[4] = 0xC3D2E1F0;
    countLow = countHigh = 0;
}

void LvRipemd160::transform(const unsigned char *block) {
    roundFunction(block);
    updateCounter(64);
}

void LvRipemd160::finalTransform() {
    unsigned int n = bufferedOctets;
    updateCounter(n);
    lvMdFinalBlocks(blockBuffer, n, countLow, countHigh, false,
                    [this](const unsigned char *b) { roundFunction(b); });
    encode(h, digest, 20);
}

void LvRipemd160::updateCounter(unsigned int octets) { addCounter(countLow, countHigh, octets); }
void LvRipemd160::encode(const uint32_t *w, unsigned char *out, unsigned int n) const { encodeLe(w, out, n); }
void LvRipemd160::decode(const unsigned char *in, unsigned int n, uint32_t *w) const { decodeLe(in, n, w); }

void LvRipemd160::roundFunction(const unsigned char *block) {
    static const uint32_t KL[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
    static const uint32_t KR[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};
    uint32_t x[16];
    decode(block, 64, x);
    uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3], el = h[4];
    uint32_t ar = h[0], br = h[1], cr = h[2], dr = h[3], er = h[4];
    for (int j = 0; j < 80; ++j) {
        int r = j / 16;
        uint32_t t = lvRotl32(al + f(r, bl, cl, dl) + x[RL[j]] + KL[r], SL[j]) + el;
        al = el;
        el = dl;
        dl = lvRotl32(cl, 10);
        cl = bl;
        bl = t;
        t = lvRotl32(ar + f(4 - r, br, cr, dr) + x[RR[j]] + KR[r], SR[j]) + er;
        ar = er;
        er = dr;
        dr = lvRotl32(cr, 10);
        cr = br;
        br = t;
    }
    uint32_t t = h[1] + cl + dr;
    h[1] = h[2] + dl + er;
    h[2] = h[3] + el + ar;
    h[3] = h[4] + al + br;
    h[4] = h[0] + bl + cr;
    h[0] = t;
}
