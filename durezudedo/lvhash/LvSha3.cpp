#include "LvSha3.h"

#include <cstring>
#include <memory>

namespace {

const uint64_t RC[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808AULL, 0x8000000080008000ULL,
    0x000000000000808BULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008AULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000AULL,
    0x000000008000808BULL, 0x800000000000008BULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800AULL, 0x800000008000000AULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// Rotation offsets of rho, lane x + 5y.
const int RHO[25] = {0, 1, 62, 28, 27, 36, 44, 6, 55, 20, 3, 10, 43, 25, 39, 41, 45, 15, 21, 8, 18, 2, 61, 56, 14};

const unsigned int SHA3_OID[4][9] = {{2, 16, 840, 1, 101, 3, 4, 2, 7},
                                     {2, 16, 840, 1, 101, 3, 4, 2, 8},
                                     {2, 16, 840, 1, 101, 3, 4, 2, 9},
                                     {2, 16, 840, 1, 101, 3, 4, 2, 10}};
const unsigned char SHA3_OID_DER[4][11] = {
    {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x07},
    {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x08},
    {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x09},
    {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x0A}};
const char *const SHA3_NAMES[4] = {"SHA-3-224", "SHA-3-256", "SHA-3-384", "SHA-3-512"};

// 0..3 for 28, 32, 48, 64 digest octets; -1 otherwise.
int variant(unsigned int octets) {
    switch (octets) {
        case 28: return 0;
        case 32: return 1;
        case 48: return 2;
        case 64: return 3;
        default: return -1;
    }
}

}  // namespace

// ---------------------------------------------------------------- sponge

Keccakp1600::Keccakp1600() : absorbeLimit(0), absorbeLen(0), outputOctets(0) {
    std::memcpy(roundConstants, RC, sizeof roundConstants);
    clear();
}

Keccakp1600::~Keccakp1600() { clear(); }

void Keccakp1600::clear() {
    lvSecureZero(lanes, sizeof lanes);
    lvSecureZero(absorbeBuf, sizeof absorbeBuf);
    absorbeLen = 0;
}

void Keccakp1600::set(unsigned int octets, int rateLanes) {
    clear();
    outputOctets = octets;
    absorbeLimit = rateLanes;
}

void Keccakp1600::setSha3_224() { set(28, 18); }
void Keccakp1600::setSha3_256() { set(32, 17); }
void Keccakp1600::setSha3_384() { set(48, 13); }
void Keccakp1600::setSha3_512() { set(64, 9); }
void Keccakp1600::setAbsorbeLimit(int n) { absorbeLimit = n; }

void Keccakp1600::xorBlock(const unsigned char *block) {
    for (int i = 0; i < absorbeLimit; ++i) lanes[i] ^= lvLoad64le(block + 8 * i);
}

void Keccakp1600::absorbe(const unsigned char *data, int length) {
    const int r = absorbeLimit * 8;
    if (length <= 0 || r <= 0) return;
    if (absorbeLen > 0) {
        if (length < r - absorbeLen) {
            std::memcpy(absorbeBuf + absorbeLen, data, length);
            absorbeLen += length;
            return;
        }
        int fill = r - absorbeLen;
        std::memcpy(absorbeBuf + absorbeLen, data, fill);
        processAbsorbeBuf();
        data += fill;
        length -= fill;
    }
    while (length >= r) {
        xorBlock(data);
        f();
        data += r;
        length -= r;
    }
    if (length) std::memcpy(absorbeBuf, data, length);
    absorbeLen = length;
}

void Keccakp1600::processAbsorbeBuf() {
    xorBlock(absorbeBuf);
    absorbeLen = 0;
    f();
}

void Keccakp1600::sha3pad() {
    const int r = absorbeLimit * 8;
    const int n = absorbeLen;
    absorbeBuf[n] = 0x06;
    std::memset(absorbeBuf + n + 1, 0, r - n - 1);
    absorbeBuf[r - 1] ^= 0x80;
    processAbsorbeBuf();
}

void Keccakp1600::squieze(unsigned char *out, int length) {
    const int r = absorbeLimit * 8;
    unsigned char block[200];
    while (length > r) {
        toBytes(block);
        std::memcpy(out, block, r);
        f();
        out += r;
        length -= r;
    }
    if (length > 0) {
        toBytes(block);
        std::memcpy(out, block, length);
    }
    lvSecureZero(block, sizeof block);
}

void Keccakp1600::fromBytes(const unsigned char *in) {
    for (int i = 0; i < 25; ++i) lanes[i] = lvLoad64le(in + 8 * i);
}

void Keccakp1600::toBytes(unsigned char *out) const {
    for (int i = 0; i < 25; ++i) lvStore64le(out + 8 * i, lanes[i]);
}

void Keccakp1600::theta() {
    uint64_t c[5], d[5];
    for (int x = 0; x < 5; ++x) c[x] = lanes[x] ^ lanes[x + 5] ^ lanes[x + 10] ^ lanes[x + 15] ^ lanes[x + 20];
    for (int x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ lvRotl64(c[(x + 1) % 5], 1);
    for (int i = 0; i < 25; ++i) lanes[i] ^= d[i % 5];
}

void Keccakp1600::rho() {
    for (int i = 1; i < 25; ++i) lanes[i] = lvRotl64(lanes[i], RHO[i]);
}

void Keccakp1600::pi() {
    uint64_t b[25];
    // A'[x, y] = A[(x + 3y) mod 5, x]
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) b[x + 5 * y] = lanes[(x + 3 * y) % 5 + 5 * x];
    std::memcpy(lanes, b, sizeof b);
}

void Keccakp1600::chi() {
    uint64_t b[25];
    std::memcpy(b, lanes, sizeof b);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            lanes[x + 5 * y] = b[x + 5 * y] ^ (~b[(x + 1) % 5 + 5 * y] & b[(x + 2) % 5 + 5 * y]);
}

void Keccakp1600::iota(int round) { lanes[0] ^= roundConstants[round]; }

void Keccakp1600::rnd(int round) {
    theta();
    rho();
    pi();
    chi();
    iota(round);
}

// The 24 rounds with the five step mappings fused, lane by lane.
void Keccakp1600::f() {
    uint64_t c0, c1, c2, c3, c4, d0, d1, d2, d3, d4;
    uint64_t b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16, b17, b18, b19, b20, b21, b22, b23, b24;
    uint64_t a0 = lanes[0], a1 = lanes[1], a2 = lanes[2], a3 = lanes[3], a4 = lanes[4], a5 = lanes[5], a6 = lanes[6], a7 = lanes[7], a8 = lanes[8], a9 = lanes[9], a10 = lanes[10], a11 = lanes[11], a12 = lanes[12], a13 = lanes[13], a14 = lanes[14], a15 = lanes[15], a16 = lanes[16], a17 = lanes[17], a18 = lanes[18], a19 = lanes[19], a20 = lanes[20], a21 = lanes[21], a22 = lanes[22], a23 = lanes[23], a24 = lanes[24];
    for (int round = 0; round < 24; ++round) {
        c0 = a0 ^ a5 ^ a10 ^ a15 ^ a20;
        c1 = a1 ^ a6 ^ a11 ^ a16 ^ a21;
        c2 = a2 ^ a7 ^ a12 ^ a17 ^ a22;
        c3 = a3 ^ a8 ^ a13 ^ a18 ^ a23;
        c4 = a4 ^ a9 ^ a14 ^ a19 ^ a24;
        d0 = c4 ^ lvRotl64(c1, 1);
        d1 = c0 ^ lvRotl64(c2, 1);
        d2 = c1 ^ lvRotl64(c3, 1);
        d3 = c2 ^ lvRotl64(c4, 1);
        d4 = c3 ^ lvRotl64(c0, 1);
        b0 = a0 ^ d0;
        b10 = lvRotl64(a1 ^ d1, 1);
        b20 = lvRotl64(a2 ^ d2, 62);
        b5 = lvRotl64(a3 ^ d3, 28);
        b15 = lvRotl64(a4 ^ d4, 27);
        b16 = lvRotl64(a5 ^ d0, 36);
        b1 = lvRotl64(a6 ^ d1, 44);
        b11 = lvRotl64(a7 ^ d2, 6);
        b21 = lvRotl64(a8 ^ d3, 55);
        b6 = lvRotl64(a9 ^ d4, 20);
        b7 = lvRotl64(a10 ^ d0, 3);
        b17 = lvRotl64(a11 ^ d1, 10);
        b2 = lvRotl64(a12 ^ d2, 43);
        b12 = lvRotl64(a13 ^ d3, 25);
        b22 = lvRotl64(a14 ^ d4, 39);
        b23 = lvRotl64(a15 ^ d0, 41);
        b8 = lvRotl64(a16 ^ d1, 45);
        b18 = lvRotl64(a17 ^ d2, 15);
        b3 = lvRotl64(a18 ^ d3, 21);
        b13 = lvRotl64(a19 ^ d4, 8);
        b14 = lvRotl64(a20 ^ d0, 18);
        b24 = lvRotl64(a21 ^ d1, 2);
        b9 = lvRotl64(a22 ^ d2, 61);
        b19 = lvRotl64(a23 ^ d3, 56);
        b4 = lvRotl64(a24 ^ d4, 14);
        a0 = b0 ^ (~b1 & b2);
        a1 = b1 ^ (~b2 & b3);
        a2 = b2 ^ (~b3 & b4);
        a3 = b3 ^ (~b4 & b0);
        a4 = b4 ^ (~b0 & b1);
        a5 = b5 ^ (~b6 & b7);
        a6 = b6 ^ (~b7 & b8);
        a7 = b7 ^ (~b8 & b9);
        a8 = b8 ^ (~b9 & b5);
        a9 = b9 ^ (~b5 & b6);
        a10 = b10 ^ (~b11 & b12);
        a11 = b11 ^ (~b12 & b13);
        a12 = b12 ^ (~b13 & b14);
        a13 = b13 ^ (~b14 & b10);
        a14 = b14 ^ (~b10 & b11);
        a15 = b15 ^ (~b16 & b17);
        a16 = b16 ^ (~b17 & b18);
        a17 = b17 ^ (~b18 & b19);
        a18 = b18 ^ (~b19 & b15);
        a19 = b19 ^ (~b15 & b16);
        a20 = b20 ^ (~b21 & b22);
        a21 = b21 ^ (~b22 & b23);
        a22 = b22 ^ (~b23 & b24);
        a23 = b23 ^ (~b24 & b20);
        a24 = b24 ^ (~b20 & b21);
        a0 ^= roundConstants[round];
    }
    lanes[0] = a0;
    lanes[1] = a1;
    lanes[2] = a2;
    lanes[3] = a3;
    lanes[4] = a4;
    lanes[5] = a5;
    lanes[6] = a6;
    lanes[7] = a7;
    lanes[8] = a8;
    lanes[9] = a9;
    lanes[10] = a10;
    lanes[11] = a11;
    lanes[12] = a12;
    lanes[13] = a13;
    lanes[14] = a14;
    lanes[15] = a15;
    lanes[16] = a16;
    lanes[17] = a17;
    lanes[18] = a18;
    lanes[19] = a19;
    lanes[20] = a20;
    lanes[21] = a21;
    lanes[22] = a22;
    lanes[23] = a23;
    lanes[24] = a24;
}

// ---------------------------------------------------------------- LvSha3

LvSha3::LvSha3(int hashBits) : sponge(nullptr) {
    sponge = new Keccakp1600();
    setHashBits(hashBits);
}

LvSha3::LvSha3(const LvSha3 &o) : LvHash(), sponge(new Keccakp1600(*o.sponge)) {
    digest = o.digest;
    started = o.started;
    ready = o.ready;
}

LvSha3 &LvSha3::operator=(const LvSha3 &o) {
    if (this != &o) {
        *sponge = *o.sponge;
        digest = o.digest;
        started = o.started;
        ready = o.ready;
    }
    return *this;
}

LvSha3::~LvSha3() {
    sponge->clear();
    delete sponge;
}

LvHash *LvSha3::copyObject() const { return new LvSha3(*this); }

void LvSha3::setHashBits(int hashBits) {
    switch (hashBits) {
        case 224:
            digest.reallocate(28u);
            sponge->setSha3_224();
            break;
        case 384:
            digest.reallocate(48u);
            sponge->setSha3_384();
            break;
        case 512:
            digest.reallocate(64u);
            sponge->setSha3_512();
            break;
        default:
            digest.reallocate(32u);
            sponge->setSha3_256();
            break;
    }
}

bool LvSha3::init() {
    sponge->clear();
    started = true;
    ready = false;
    return true;
}

void LvSha3::step(const unsigned char *data, unsigned int length) {
    // The sponge counts in signed 32-bit numbers: feed long input in parts.
    const unsigned int part = 1u << 30;
    while (length > part) {
        sponge->absorbe(data, static_cast<int>(part));
        data += part;
        length -= part;
    }
    sponge->absorbe(data, static_cast<int>(length));
}

void LvSha3::finish() {
    sponge->sha3pad();
    sponge->squieze(digest, static_cast<int>(digest.count()));
    started = false;
    ready = true;
}

void LvSha3::process(const unsigned char *data, unsigned int length) {
    init();
    step(data, length);
    finish();
}

int LvSha3::getHashScheme() const { return LV_HASH_SCHEME_DHF; }
const char *LvSha3::getHashSchemeName() const { return "DHF"; }

LvHashAlgo LvSha3::getHashAlgo() const {
    int v = variant(digest.count());
    return v < 0 ? static_cast<LvHashAlgo>(0) : static_cast<LvHashAlgo>(LV_HASH_DHF_ALGO_SHA3_224 + v);
}

const char *LvSha3::getHashAlgoName() const {
    int v = variant(digest.count());
    return v < 0 ? nullptr : SHA3_NAMES[v];
}

const unsigned int *LvSha3::getHashAlgoOid() const {
    int v = variant(digest.count());
    return v < 0 ? nullptr : SHA3_OID[v];
}

const unsigned char *LvSha3::getHashAlgoOidDer() const {
    int v = variant(digest.count());
    return v < 0 ? nullptr : SHA3_OID_DER[v];
}

unsigned int LvSha3::getHashOctets() const { return digest.count(); }
unsigned int LvSha3::getBlockOctets() const { return 200 - 2 * digest.count(); }
