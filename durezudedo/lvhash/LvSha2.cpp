/*
 * Computes SHA-224, SHA-256, SHA-384 and SHA-512 over one shared buffering and padding layer. A
 * message runs through init(), which loads the starting values into h, then step(), which
 * compresses whole blocks and keeps the tail in shaBlock, then finish(), which pads, compresses
 * the rest and writes h into digest. After finish() the object refuses more input until init()
 * runs again. The compression itself is reached through process-wide atomic function pointers;
 * each first points at a resolver that checks the processor, stores the portable or vector routine
 * and forwards the call.
 */
#include "LvSha2.h"

#include <cstring>

#include "LvCpu.h"
#include "LvException.h"
#include "LvSha256Impl.h"
#include "LvSha512Impl.h"

// ---------------------------------------------------------------- family

LvSHA2Family::LvSHA2Family(unsigned int block, unsigned int lengthField, unsigned int digestOctets)
    : lengthFieldOctets(lengthField),
      shaBufferedOctets(0),
      shaBlockOctets(block),
      shaBlock(block),
      bitCount(0) {
    // Virtual calls made here would not reach the derived class, so the sizes come in as arguments
    // and the starting values wait for init().
    digest = LvOctMem(digestOctets);
    shaBlock.clear();
}

// Restarts the object for a new message, dropping whatever was buffered or counted. ivInstall()
// and getBlockOctets() are virtual, so the derived class decides the starting values and block
// size.
bool LvSHA2Family::init() {
    digest.clear();
    ivInstall();
    shaBufferedOctets = 0;
    shaBlockOctets = getBlockOctets();
    bitCount = 0;
    started = true;
    // Stays false until finish() has written the digest.
    ready = false;
    return true;
}

// Takes the message in pieces of any size. On return shaBufferedOctets is less than
// shaBlockOctets, which finalTransform() relies on to have room for the padding octet. Example
// with 64-octet blocks: with 60 buffered and 200 arriving, 4 complete the buffer, 192 are
// compressed as three blocks straight from data, and 4 stay buffered. A length of 0 changes
// nothing and data is not read.
void LvSHA2Family::step(const unsigned char *data, unsigned int length) {
    if (!started) LV_THROW(LvFsmException, "Nie wykonano funkcji init.", "LvSHA2Family::step");
    unsigned char *buf = shaBlock;
    // Tops up a partial block only if the new data can complete it; otherwise the data falls
    // through to the final copy, as when 20 octets join 10.
    if (shaBufferedOctets != 0 && length >= shaBlockOctets - shaBufferedOctets) {
        unsigned int fill = shaBlockOctets - shaBufferedOctets;
        std::memcpy(buf + shaBufferedOctets, data, fill);
        transform(buf);
        shaBufferedOctets = 0;
        data += fill;
        length -= fill;
    }
    // Whole blocks may bypass the buffer only when it is empty, or they would be hashed ahead of
    // older octets.
    if (shaBufferedOctets == 0 && length >= shaBlockOctets) {
        unsigned int count = length / shaBlockOctets;
        transformBlocks(data, count);
        data += count * shaBlockOctets;
        length -= count * shaBlockOctets;
    }
    // Fewer octets are left than the buffer has room for, so this copy cannot overrun it.
    if (length) {
        std::memcpy(buf + shaBufferedOctets, data, length);
        shaBufferedOctets += length;
    }
}

// Fallback that goes block by block, with transform() counting the bits. An override that calls
// the compression directly has to add to bitCount itself.
void LvSHA2Family::transformBlocks(const unsigned char *data, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) transform(data + size_t(i) * shaBlockOctets);
}

void LvSHA2Family::finish() { finish(0, 0); }

// Closes the message. Both checks come before any change, so a rejected call leaves the hash state
// as it was. A second finish() without init() throws, because started is cleared here.
void LvSHA2Family::finish(unsigned char lastOctet, int bitsLeft) {
    if (!started) LV_THROW(LvFsmException, "Nie wykonano funkcji init.", "LvSHA2Family::finish");
    // The cast turns a negative bitsLeft into a huge value, so one comparison covers both ends of
    // the range.
    if (static_cast<unsigned int>(bitsLeft) > 7)
        LV_THROW(LvFsmException, "bitsLeft musi być z przedziału <0,7>", "LvSHA2Family::finish");
    finalTransform(lastOctet, bitsLeft);
    started = false;
    ready = true;
}

void LvSHA2Family::process(const unsigned char *data, unsigned int length) { process(data, length, 0); }

// Hashes a complete message in one call, discarding any message in progress. With bitsLeft from 1
// to 7 the last octet is held back from step() and given to finish(), since only its top bits
// belong to the message: length 3 and bitsLeft 5 make 2 * 8 + 5 = 21 bits.
void LvSHA2Family::process(const unsigned char *data, unsigned int length, int bitsLeft) {
    init();
    if (bitsLeft == 0) {
        step(data, length);
        finish(0, 0);
        return;
    }
    // Without this check length - 1 would wrap to the largest unsigned value.
    if (length == 0)
        LV_THROW(LvArgumentRangeException, "No octet holds the final bits.",
                 "void LvSHA2Family::process(const unsigned char *data, unsigned int length, int bitsLeft)");
    step(data, length - 1);
    finish(data[length - 1], bitsLeft);
}

int LvSHA2Family::getHashScheme() const { return LV_HASH_SCHEME_DHF; }
const char *LvSHA2Family::getHashSchemeName() const { return "DHF"; }

// Compresses one message block and counts its bits. Padding blocks call roundFunction() directly
// instead, because they must not add to the message length.
void LvSHA2Family::transform(const unsigned char *block) {
    roundFunction(block);
    bitCount += uint64_t(shaBlockOctets) * 8;
}

void LvSHA2Family::finalTransform() { finalTransform(0, 0); }

// Pads the tail, appends the bit length and writes the digest. It compresses one block, or two
// when the length field no longer fits behind the padding bit. It leaves h and shaBufferedOctets
// in their final state, so init() has to run before the next message.
void LvSHA2Family::finalTransform(unsigned char lastOctet, int bitsLeft) {
    unsigned char *buf = shaBlock;
    const unsigned int b = shaBlockOctets, l = lengthFieldOctets;
    // Full blocks were counted when they were compressed; only the buffered tail is still missing
    // from the total.
    bitCount += uint64_t(shaBufferedOctets) * 8;
    if (bitsLeft == 0) {
        buf[shaBufferedOctets] = 0x80;
    } else {
        // Keeps the top bitsLeft bits, clears the rest and sets the bit right after them. For
        // lastOctet 0xB7 and bitsLeft 3: 0xB7 & 0xE0 = 0xA0, then | 0x10 gives 0xB0.
        buf[shaBufferedOctets] =
            static_cast<unsigned char>((lastOctet & ~(0xFFu >> bitsLeft)) | (0x80u >> bitsLeft));
        bitCount += static_cast<unsigned int>(bitsLeft);
    }
    unsigned int n = ++shaBufferedOctets;
    // For SHA-256 (b = 64, l = 8) a tail of 55 octets gives n = 56 and still fits; 56 gives n = 57
    // and needs a second block. For SHA-512 (b = 128, l = 16) the last tail that fits is 111
    // octets.
    if (n > b - l) {
        std::memset(buf + n, 0, b - n);
        roundFunction(buf);
        // The new block holds only zeros before the length. Clearing up to b - 8 also zeroes the
        // upper half of the 16-octet field of SHA-384 and SHA-512, since bitCount has just 64
        // bits.
        std::memset(buf, 0, b - 8);
    } else {
        std::memset(buf + n, 0, b - 8 - n);
    }
    encode(static_cast<unsigned long long>(bitCount), buf + b - 8);
    roundFunction(buf);
    writeHash();
}

// Writes octets / 4 big-endian words, so a size smaller than the state truncates it: 28 octets
// take seven of the eight SHA-256 words.
void LvSHA2Family::encode(const unsigned int *words, unsigned char *out, unsigned int octets) {
    for (unsigned int i = 0; i < octets / 4; ++i) lvStore32be(out + 4 * i, words[i]);
}

void LvSHA2Family::encode(unsigned long long value, unsigned char *out) { lvStore64be(out, value); }

// The 64-bit counterpart: 48 octets take six of the eight words for SHA-384.
void LvSHA2Family::encode(const unsigned long long *words, unsigned char *out, unsigned int octets) {
    for (unsigned int i = 0; i < octets / 8; ++i) lvStore64be(out + 8 * i, words[i]);
}

// Here count is in words, whereas the matching encode() takes octets.
void LvSHA2Family::decode(const unsigned char *in, unsigned int *words, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) words[i] = lvLoad32be(in + 4 * i);
}

void LvSHA2Family::decode(const unsigned char *in, unsigned long long *words, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) words[i] = lvLoad64be(in + 8 * i);
}

// ---------------------------------------------------------------- SHA-256 compression choice

namespace {

// Signature of the multi-block SHA-256 routines: data, number of 64-octet blocks, state of eight
// words.
typedef void (*BlocksFn)(const unsigned char *, size_t, unsigned int *);

void resolveBlocks(const unsigned char *data, size_t count, unsigned int *state);

// Constant-initialized, so a hash made during the static initialization of another unit already
// finds the resolver here.
std::atomic<BlocksFn> blocksImpl{resolveBlocks};

bool cpuHasSha() { return lvcpu::features().sha; }

// Makes the one choice of the process: both entry points agree.
void choose() {
    // Both pointers are set from the same flag. Relaxed order is enough: a thread that still sees
    // a resolver merely repeats the choice, and no other data is published through the pointers.
    bool simd = cpuHasSha();
    blocksImpl.store(simd ? lvSha256BlocksSimd : lvSha256BlocksPortable, std::memory_order_relaxed);
    LvSha256::impl.store(simd ? LvSha256::roundFunctionSIMD : LvSha256::roundFunctionDefault,
                         std::memory_order_relaxed);
}

// Runs for calls made before the choice is stored, then passes the same blocks on, so the first
// caller loses no data.
void resolveBlocks(const unsigned char *data, size_t count, unsigned int *state) {
    choose();
    blocksImpl.load(std::memory_order_relaxed)(data, count, state);
}

}  // namespace

// Single-block entry, used for padding and transform(); blocksImpl serves the whole blocks found
// by step(). One message can pass through both, so they have to work on the same layout of h.
std::atomic<LvSha256::Compression> LvSha256::impl{LvSha256::resolveImplementation};

void LvSha256::resolveImplementation(const unsigned char *block, unsigned int *state) {
    choose();
    impl.load(std::memory_order_relaxed)(block, state);
}

void LvSha256::roundFunctionDefault(const unsigned char *block, unsigned int *state) {
    lvSha256BlocksPortable(block, 1, state);
}

void LvSha256::roundFunctionSIMD(const unsigned char *block, unsigned int *state) {
    lvSha256BlocksSimd(block, 1, state);
}

bool lvSha256SimdSupported() { return cpuHasSha(); }

// The processor check for SIMD comes before either store, so a refused request leaves both
// pointers alone. Any value other than the two pins restores the automatic choice.
bool lvSha256SelectForTests(LvSha256Choice choice) {
    switch (choice) {
        case LV_SHA256_PORTABLE:
            blocksImpl.store(lvSha256BlocksPortable);
            LvSha256::impl.store(LvSha256::roundFunctionDefault);
            return true;
        case LV_SHA256_SIMD:
            if (!cpuHasSha()) return false;
            blocksImpl.store(lvSha256BlocksSimd);
            LvSha256::impl.store(LvSha256::roundFunctionSIMD);
            return true;
        default:
            choose();
            return true;
    }
}

// ---------------------------------------------------------------- SHA-256 portable

namespace {

// Round constants, one per round. The vector unit holds its own aligned copy.
const uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Selects y where x has a 1 bit and z where it has a 0: for x = 1, z ^ (y ^ z) = y; for x = 0, z
// remains.
#define S256_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Majority of the three bits at each position.
#define S256_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define S256_BS0(x) (lvRotr32(x, 2) ^ lvRotr32(x, 13) ^ lvRotr32(x, 22))
#define S256_BS1(x) (lvRotr32(x, 6) ^ lvRotr32(x, 11) ^ lvRotr32(x, 25))
// The schedule functions end in a plain shift, not a third rotation as in S256_BS0 and S256_BS1.
#define S256_SS0(x) (lvRotr32(x, 7) ^ lvRotr32(x, 18) ^ ((x) >> 3))
#define S256_SS1(x) (lvRotr32(x, 17) ^ lvRotr32(x, 19) ^ ((x) >> 10))
// One round, reading w[i] from the caller's scope. Only d and h are written: h becomes the new a
// and d the new e. The other six values just change names in the next call, which saves moving
// them. The arguments a to h must be plain variables, as they are assigned and not parenthesized.
#define S256_ROUND(a, b, c, d, e, f, g, h, i, k)                    \
    {                                                               \
        uint32_t t1 = h + S256_BS1(e) + S256_CH(e, f, g) + (k) + w[i]; \
        uint32_t t2 = S256_BS0(a) + S256_MAJ(a, b, c);              \
        d += t1;                                                    \
        h = t1 + t2;                                                \
    }
// Eight rounds with the variable names rotated by one each time. After the eighth every value is
// back under its own name, so these groups can follow each other directly.
#define S256_EIGHT(j)                                     \
    S256_ROUND(a, b, c, d, e, f, g, h, (j) + 0, K256[(j) + 0]) \
    S256_ROUND(h, a, b, c, d, e, f, g, (j) + 1, K256[(j) + 1]) \
    S256_ROUND(g, h, a, b, c, d, e, f, (j) + 2, K256[(j) + 2]) \
    S256_ROUND(f, g, h, a, b, c, d, e, (j) + 3, K256[(j) + 3]) \
    S256_ROUND(e, f, g, h, a, b, c, d, (j) + 4, K256[(j) + 4]) \
    S256_ROUND(d, e, f, g, h, a, b, c, (j) + 5, K256[(j) + 5]) \
    S256_ROUND(c, d, e, f, g, h, a, b, (j) + 6, K256[(j) + 6]) \
    S256_ROUND(b, c, d, e, f, g, h, a, (j) + 7, K256[(j) + 7])

}  // namespace

// Compresses count consecutive blocks into state and updates it after each one; a count of 0
// leaves it unchanged. Additions wrap modulo 2^32, as the algorithm requires.
void lvSha256BlocksPortable(const unsigned char *data, size_t count, unsigned int *state) {
    uint32_t w[64];
    for (; count; --count, data += 64) {
        for (int i = 0; i < 16; ++i) w[i] = lvLoad32be(data + 4 * i);
        // Expands 16 words to 64 in ascending order, because each word needs earlier ones: w[16]
        // comes from w[14], w[9], w[1] and w[0], and w[18] already needs w[16].
        for (int i = 16; i < 64; ++i) w[i] = S256_SS1(w[i - 2]) + w[i - 7] + S256_SS0(w[i - 15]) + w[i - 16];
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // The working variables change through all 64 rounds while state keeps the old chaining
        // value, which is added back afterwards.
        S256_EIGHT(0)
        S256_EIGHT(8)
        S256_EIGHT(16)
        S256_EIGHT(24)
        S256_EIGHT(32)
        S256_EIGHT(40)
        S256_EIGHT(48)
        S256_EIGHT(56)
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// ---------------------------------------------------------------- SHA-256 and SHA-224

namespace {
// The leading 9 equals the number of values after it, so the array carries its own length. Each
// OID and its DER form end in the same distinguishing value and have to be changed together.
const unsigned int SHA256_OID[] = {9, 2, 16, 840, 1, 101, 3, 4, 2, 1};
const unsigned char SHA256_OID_DER[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
const unsigned int SHA224_OID[] = {9, 2, 16, 840, 1, 101, 3, 4, 2, 4};
const unsigned char SHA224_OID_DER[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04};
const unsigned int SHA384_OID[] = {9, 2, 16, 840, 1, 101, 3, 4, 2, 2};
const unsigned char SHA384_OID_DER[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02};
const unsigned int SHA512_OID[] = {9, 2, 16, 840, 1, 101, 3, 4, 2, 3};
const unsigned char SHA512_OID_DER[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03};
}  // namespace

LvSha256::LvSha256() : LvSha256(32) {}
// Also serves LvSha224, which differs in digest size and starting values but shares block size,
// state and compression.
LvSha256::LvSha256(unsigned int digestOctets) : LvSHA2Family(64, 8, digestOctets), h{} {}
// Wipes the chaining state, and does so for LvSha224 objects too. An ordinary memset on a dying
// object may be dropped by the compiler as a dead store.
LvSha256::~LvSha256() { lvSecureZero(h, sizeof h); }

// The limit is half the digest length in bits, the generic collision strength: 256 / 2 = 128. The
// subclasses follow the same rule with 112, 192 and 256.
bool LvSha256::checkRquirements() const { return static_cast<int>(securityLevel()) <= 128; }
// Returns a new heap object that the caller owns. h, bitCount and shaBufferedOctets are copied
// along, so a message in progress is not reset.
LvHash *LvSha256::copyObject() const { return new LvSha256(*this); }
LvHashAlgo LvSha256::getHashAlgo() const { return LV_HASH_DHF_ALGO_SHA256; }
const char *LvSha256::getHashAlgoName() const { return "SHA-256"; }
const unsigned int *LvSha256::getHashAlgoOid() const { return SHA256_OID; }
const unsigned char *LvSha256::getHashAlgoOidDer() const { return SHA256_OID_DER; }
unsigned int LvSha256::getHashOctets() const { return 32; }
// init() copies this into shaBlockOctets, so it has to match the block size given to the base
// constructor, which sized shaBlock.
unsigned int LvSha256::getBlockOctets() const { return 64; }

void LvSha256::ivInstall() {
    static const unsigned int iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(h, iv, sizeof h);
}

// Does not touch bitCount; that is left to transform(), transformBlocks() and finalTransform().
void LvSha256::roundFunction(const unsigned char *block) { impl.load(std::memory_order_relaxed)(block, h); }

void LvSha256::transformBlocks(const unsigned char *data, unsigned int count) {
    blocksImpl.load(std::memory_order_relaxed)(data, count, h);
    // Widened before multiplying: 2^23 blocks (512 MiB) times 512 is 2^32, which would wrap to 0
    // in 32 bits.
    bitCount += uint64_t(count) * 512;
}

// getHashOctets() is virtual, so this one method writes eight words for SHA-256 and seven for
// SHA-224.
void LvSha256::writeHash() { encode(h, digest, getHashOctets()); }

LvSha224::LvSha224() : LvSha256(28) {}
bool LvSha224::checkRquirements() const { return static_cast<int>(securityLevel()) <= 112; }
// Needed although LvSha256 has a version: the inherited one would build an LvSha256 and lose the
// shorter digest and the other starting values.
LvHash *LvSha224::copyObject() const { return new LvSha224(*this); }
LvHashAlgo LvSha224::getHashAlgo() const { return LV_HASH_DHF_ALGO_SHA224; }
const char *LvSha224::getHashAlgoName() const { return "SHA-224"; }
const unsigned int *LvSha224::getHashAlgoOid() const { return SHA224_OID; }
const unsigned char *LvSha224::getHashAlgoOidDer() const { return SHA224_OID_DER; }
unsigned int LvSha224::getHashOctets() const { return 28; }

// Separate starting values, so a SHA-224 digest is not simply a shortened SHA-256 digest of the
// same message.
void LvSha224::ivInstall() {
    static const unsigned int iv[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                       0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
    std::memcpy(h, iv, sizeof h);
}

// ---------------------------------------------------------------- SHA-384 and SHA-512

// The round constants, aligned for the vector schedule's loads.
alignas(32) const uint64_t lvSha512K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

namespace {

#define S512_CH(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define S512_MAJ(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define S512_BS0(x) (lvRotr64(x, 28) ^ lvRotr64(x, 34) ^ lvRotr64(x, 39))
#define S512_BS1(x) (lvRotr64(x, 14) ^ lvRotr64(x, 18) ^ lvRotr64(x, 41))
#define S512_SS0(x) (lvRotr64(x, 1) ^ lvRotr64(x, 8) ^ ((x) >> 7))
#define S512_SS1(x) (lvRotr64(x, 19) ^ lvRotr64(x, 61) ^ ((x) >> 6))
// One round; w[j & 15] holds message word i (j = i mod 16, known at compile time).
#define S512_ROUND(a, b, c, d, e, f, g, h, i, j)                                  \
    {                                                                             \
        uint64_t t1 = h + S512_BS1(e) + S512_CH(e, f, g) + lvSha512K[i] + w[(j) & 15]; \
        d += t1;                                                                  \
        h = t1 + S512_BS0(a) + S512_MAJ(a, b, c);                                 \
    }
// Message word i >= 16 from the 16 before it, in place in the ring.
#define S512_SCHED(j) \
    (w[(j) & 15] += S512_SS1(w[((j) + 14) & 15]) + w[((j) + 9) & 15] + S512_SS0(w[((j) + 1) & 15]))
// i selects the round constant and j the ring slot. They are separate so that slots stay
// compile-time constants even when i is a loop variable.
#define S512_EIGHT(i, j)                             \
    S512_ROUND(a, b, c, d, e, f, g, h, (i) + 0, (j) + 0) \
    S512_ROUND(h, a, b, c, d, e, f, g, (i) + 1, (j) + 1) \
    S512_ROUND(g, h, a, b, c, d, e, f, (i) + 2, (j) + 2) \
    S512_ROUND(f, g, h, a, b, c, d, e, (i) + 3, (j) + 3) \
    S512_ROUND(e, f, g, h, a, b, c, d, (i) + 4, (j) + 4) \
    S512_ROUND(d, e, f, g, h, a, b, c, (i) + 5, (j) + 5) \
    S512_ROUND(c, d, e, f, g, h, a, b, (i) + 6, (j) + 6) \
    S512_ROUND(b, c, d, e, f, g, h, a, (i) + 7, (j) + 7)
// Refreshes eight ring slots, in ascending order because slot j + 2 reads the new value of slot j.
#define S512_SCHED8(j)                                                                               \
    S512_SCHED((j) + 0); S512_SCHED((j) + 1); S512_SCHED((j) + 2); S512_SCHED((j) + 3);             \
    S512_SCHED((j) + 4); S512_SCHED((j) + 5); S512_SCHED((j) + 6); S512_SCHED((j) + 7);

}  // namespace

// The compression shared by SHA-384 and SHA-512; the 80 message words are
// produced in a local 16-word ring as the rounds consume them.
void lvSha512BlocksPortable(const unsigned char *data, size_t count, unsigned long long *state) {
    // For word 16, slot 0 still holds word 0 and gains the terms from slots 14, 9 and 1. The slot
    // is free to overwrite because its round has already run.
    uint64_t w[16];
    for (; count; --count, data += 128) {
        for (int i = 0; i < 16; ++i) w[i] = lvLoad64be(data + 8 * i);
        uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        // The first 16 rounds use the loaded words as they are; the schedule starts at round 16.
        S512_EIGHT(0, 0)
        S512_EIGHT(8, 8)
        for (int i = 16; i < 80; i += 16) {
            // The ring is refreshed by halves, each just before its eight rounds. The second half
            // depends on the first: word 24 in slot 8 reads word 22 from slot 6 and word 17 from
            // slot 1.
            S512_SCHED8(0)
            S512_EIGHT(i, 0)
            S512_SCHED8(8)
            S512_EIGHT(i + 8, 8)
        }
        // Adds the old chaining value back in, modulo 2^64.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// ---------------------------------------------------------------- SHA-384/512 compression choice

namespace {

typedef void (*Blocks512Fn)(const unsigned char *, size_t, unsigned long long *);

void resolveBlocks512(const unsigned char *data, size_t count, unsigned long long *state);

// The process-wide compression: resolveBlocks512 until the first block.
std::atomic<Blocks512Fn> blocks512Impl{resolveBlocks512};

// Both features are required; a processor with AVX2 but without BMI2 gets the portable routine.
bool cpuHasAvx2() {
    const lvcpu::Features &f = lvcpu::features();
    return f.avx2 && f.bmi2;
}

void choose512() {
    blocks512Impl.store(cpuHasAvx2() ? lvSha512BlocksAvx2 : lvSha512BlocksPortable, std::memory_order_relaxed);
}

void resolveBlocks512(const unsigned char *data, size_t count, unsigned long long *state) {
    choose512();
    blocks512Impl.load(std::memory_order_relaxed)(data, count, state);
}

// Serves single padding blocks and long runs alike, so SHA-384 and SHA-512 need only one pointer.
void sha512Blocks(const unsigned char *data, size_t count, unsigned long long *state) {
    blocks512Impl.load(std::memory_order_relaxed)(data, count, state);
}

}  // namespace

bool lvSha512Avx2Supported() { return cpuHasAvx2(); }

// Makes the choice first if no block has been hashed yet, so the answer does not depend on earlier
// hashing. It also reflects a routine pinned by lvSha512SelectForTests().
bool lvSha512Avx2Active() {
    Blocks512Fn f = blocks512Impl.load();
    if (f == resolveBlocks512) {
        choose512();
        f = blocks512Impl.load();
    }
    return f == lvSha512BlocksAvx2;
}

// Affects SHA-384 and SHA-512 objects alike, including those already in the middle of a message. A
// refused AVX2 request keeps the current routine.
bool lvSha512SelectForTests(LvSha512Choice choice) {
    switch (choice) {
        case LV_SHA512_PORTABLE:
            blocks512Impl.store(lvSha512BlocksPortable);
            return true;
        case LV_SHA512_AVX2:
            if (!cpuHasAvx2()) return false;
            blocks512Impl.store(lvSha512BlocksAvx2);
            return true;
        default:
            choose512();
            return true;
    }
}

LvSha384::LvSha384() : LvSHA2Family(128, 16, 48), h{} {}
LvSha384::~LvSha384() { lvSecureZero(h, sizeof h); }
bool LvSha384::checkRquirements() const { return static_cast<int>(securityLevel()) <= 192; }
LvHash *LvSha384::copyObject() const { return new LvSha384(*this); }
LvHashAlgo LvSha384::getHashAlgo() const { return LV_HASH_DHF_ALGO_SHA384; }
const char *LvSha384::getHashAlgoName() const { return "SHA-384"; }
const unsigned int *LvSha384::getHashAlgoOid() const { return SHA384_OID; }
const unsigned char *LvSha384::getHashAlgoOidDer() const { return SHA384_OID_DER; }
unsigned int LvSha384::getHashOctets() const { return 48; }
unsigned int LvSha384::getBlockOctets() const { return 128; }

void LvSha384::ivInstall() {
    static const unsigned long long iv[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                                             0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                                             0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
    std::memcpy(h, iv, sizeof h);
}

void LvSha384::roundFunction(const unsigned char *block) { sha512Blocks(block, 1, h); }

void LvSha384::transformBlocks(const unsigned char *data, unsigned int count) {
    sha512Blocks(data, count, h);
    // 128 octets are 1024 bits; count is widened first for the same reason as in LvSha256.
    bitCount += uint64_t(count) * 1024;
}

// Six of the eight state words form the digest; the last two are left out.
void LvSha384::writeHash() { encode(h, digest, 48); }

LvSha512::LvSha512() : LvSHA2Family(128, 16, 64), h{} {}
LvSha512::~LvSha512() { lvSecureZero(h, sizeof h); }
bool LvSha512::checkRquirements() const { return static_cast<int>(securityLevel()) <= 256; }
LvHash *LvSha512::copyObject() const { return new LvSha512(*this); }
LvHashAlgo LvSha512::getHashAlgo() const { return LV_HASH_DHF_ALGO_SHA512; }
const char *LvSha512::getHashAlgoName() const { return "SHA-512"; }
const unsigned int *LvSha512::getHashAlgoOid() const { return SHA512_OID; }
const unsigned char *LvSha512::getHashAlgoOidDer() const { return SHA512_OID_DER; }
unsigned int LvSha512::getHashOctets() const { return 64; }
unsigned int LvSha512::getBlockOctets() const { return 128; }

void LvSha512::ivInstall() {
    static const unsigned long long iv[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                             0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                             0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
    std::memcpy(h, iv, sizeof h);
}

void LvSha512::roundFunction(const unsigned char *block) { sha512Blocks(block, 1, h); }

void LvSha512::transformBlocks(const unsigned char *data, unsigned int count) {
    sha512Blocks(data, count, h);
    bitCount += uint64_t(count) * 1024;
}

void LvSha512::writeHash() { encode(h, digest, 64); }
