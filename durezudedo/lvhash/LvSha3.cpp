#include "LvSha3.h"

#include "LvCpu.h"
#include "LvKeccakRounds.h"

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

void keccakPortable(uint64_t *lanes, const uint64_t *rc) { lvKeccakRounds(lanes, rc); }

typedef void (*KeccakFn)(uint64_t *, const uint64_t *);

// Chosen once: the BMI2 unit when the processor has BMI1/BMI2.
KeccakFn keccakImpl() {
    static const KeccakFn fn = lvcpu::features().bmi2 ? lvKeccakF1600Bmi2 : keccakPortable;
    return fn;
}

}  // namespace

// ---------------------------------------------------------------- sponge

Keccakp1600::Keccakp1600() : absorbeLimit(0), absorbeLen(0), outputOctets(0), padByte(0x06), squeezeOffset(0) {
    std::memcpy(roundConstants, RC, sizeof roundConstants);
    clear();
}

Keccakp1600::~Keccakp1600() { clear(); }

void Keccakp1600::clear() {
    lvSecureZero(lanes, sizeof lanes);
    lvSecureZero(absorbeBuf, sizeof absorbeBuf);
    absorbeLen = 0;
    squeezeOffset = 0;
}

void Keccakp1600::set(unsigned int octets, int rateLanes) {
    clear();
    outputOctets = octets;
    absorbeLimit = rateLanes;
    padByte = 0x06;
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

void Keccakp1600::addpadding() {
    const int r = absorbeLimit * 8;
    const int n = absorbeLen;
    absorbeBuf[n] = padByte;
    std::memset(absorbeBuf + n + 1, 0, r - n - 1);
    // When the domain byte is the last of the block it takes the 0x80 as well.
    absorbeBuf[r - 1] ^= 0x80;
    processAbsorbeBuf();
    squeezeOffset = 0;
}

void Keccakp1600::sha3pad() { addpadding(); }

void Keccakp1600::squeezeNext(unsigned char *out, size_t length) {
    const int r = absorbeLimit * 8;
    if (r <= 0) return;
    while (length > 0) {
        if (squeezeOffset == r) {
            f();
            squeezeOffset = 0;
        }
        size_t take = static_cast<size_t>(r - squeezeOffset);
        if (take > length) take = length;
        // Lanes are little-endian: octet i of the block is byte i % 8 of lane i / 8.
        for (size_t i = 0; i < take;) {
            const int pos = squeezeOffset + static_cast<int>(i);
            if ((pos & 7) == 0 && take - i >= 8) {
                lvStore64le(out + i, lanes[pos >> 3]);
                i += 8;
            } else {
                out[i] = static_cast<unsigned char>(lanes[pos >> 3] >> (8 * (pos & 7)));
                ++i;
            }
        }
        out += take;
        length -= take;
        squeezeOffset += static_cast<int>(take);
    }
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

// The 24 rounds; the BMI2 build of the same code where the processor has it.
void Keccakp1600::f() { keccakImpl()(lanes, roundConstants); }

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
