/*
 * Implements DES and three triple-DES variants on one table-driven core. _setKey may refuse a key
 * and otherwise stores it, _expandKey turns each 8-octet DES key into 32 schedule words, and the
 * block methods walk these words forwards to encrypt and backwards to decrypt; a key must
 * therefore be expanded before a block is processed. The triple ciphers keep three schedules in a
 * row for tripleEncrypt and tripleDecrypt. They differ in the order in which the words are stored
 * and, for the whitened form, in the XORs before and after the three stages.
 */
#include "LvDes.h"

#include <cstring>

#include "LvBcOctets.h"
#include "LvException.h"

// Arcs of the system's private enterprise number 32473 in the DER forms: 81 FD 59.
const uint32_t LV_DES_OID[] = {6, 1, 3, 14, 3, 2, 6};
// 0x2B joins the arcs 1 and 3 as 40 * 1 + 3.
const LvOctet LV_DES_OID_DER[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x06};
const uint32_t LV_TDES_OID[] = {6, 1, 0, 18033, 3, 1, 1};
// 18033 is 1 * 16384 + 12 * 128 + 113, which gives 0x81 0x8C 0x71; the top bit is set on all
// octets but the last.
const LvOctet LV_TDES_OID_DER[] = {0x06, 0x07, 0x28, 0x81, 0x8C, 0x71, 0x03, 0x01, 0x01};
const uint32_t LV_DES_EEE_OID[] = {9, 1, 3, 6, 1, 4, 1, 32473, 4, 1};
const LvOctet LV_DES_EEE_OID_DER[] = {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01,
                                      0x81, 0xFD, 0x59, 0x04, 0x01};
const uint32_t LV_DES_XEEEX_OID[] = {9, 1, 3, 6, 1, 4, 1, 32473, 4, 2};
const LvOctet LV_DES_XEEEX_OID_DER[] = {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01,
                                        0x81, 0xFD, 0x59, 0x04, 0x02};

namespace {

// FIPS 46-3 tables; bit positions count from 1 at the most significant bit.
constexpr unsigned char IP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28,
                                  20, 12, 4,  62, 54, 46, 38, 30, 22, 14, 6,  64, 56,
                                  48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,
                                  1,  59, 51, 43, 35, 27, 19, 11, 3,  61, 53, 45, 37,
                                  29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// Bit k + 1 of the round output comes from bit P[k] of the joined S-box outputs.
constexpr unsigned char P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                 26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                 3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// The first 28 entries fill C, the other 28 fill D. Multiples of 8, the parity bits of the key, do
// not occur, so they have no influence on the schedule.
constexpr unsigned char PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Positions in the 56 bits of C followed by D; each run of six entries makes the key bits of one
// S-box.
constexpr unsigned char PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                   23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                   41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                   44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations of C and D before each round key is taken. They add up to 28, a full turn of each
// half.
constexpr unsigned char SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box is stored as four rows of 16 values, found at row * 16 + col.
constexpr unsigned char SBOX[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4, 13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15, 13, 8, 11, 5,  6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9, 8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7, 1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2, 7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0, 4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2, 15, 8,  6,  1, 4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8, 1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// The 4 weak and 12 semi-weak keys of NIST SP 800-67.
constexpr LvOctet WEAK_KEYS[16][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1}, {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E},
    {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E}, {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
    {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1}, {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
    {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE}, {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
    {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1}, {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
    {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE}, {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
    {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE}, {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1}};

// The tables are computed at compile time and need constexpr rotations, which the helpers in lvbc
// are not.
constexpr uint32_t rotl1(uint32_t x) { return (x << 1) | (x >> 31); }
constexpr uint32_t rotr1(uint32_t x) { return (x >> 1) | (x << 31); }

// The round function keeps both halves rotated left by one bit, so that every
// 6-bit group of the expansion sits at an octet boundary of either the half or
// the half rotated by four more bits. The tables below absorb that rotation:
// the initial permutation produces rotated halves, the S-box tables (S combined
// with P) produce rotated output and the final permutation undoes it.
struct DesTables {
    // Entry [s][v] is S-box s applied to the 6-bit group v, already permuted by P and rotated left
    // by one bit.
    uint32_t sp[8][64];
    uint64_t ip[8][256];  // per input octet: rotl1(L) << 32 | rotl1(R)
    uint64_t fp[8][256];  // per octet of rotl1(R16) << 32 | rotl1(L16): the output block
};

// pos64 runs from 1 for the top bit to 64 for the lowest; 0 would shift by 64, which is undefined.
constexpr uint64_t bitAt(unsigned pos64) { return uint64_t(1) << (64 - pos64); }

// Each entry covers one octet or one 6-bit group alone. That is enough because a permutation moves
// every bit independently of the others, so the parts can be looked up separately and joined
// afterwards.
constexpr DesTables makeDesTables() {
    DesTables t{};
    for (unsigned s = 0; s < 8; ++s) {
        for (unsigned v = 0; v < 64; ++v) {
            // The outer two bits of the group choose the row, the middle four the column. v = 27,
            // binary 011011, gives row 1 and column 13; in the first box that is the value 5.
            unsigned row = ((v >> 4) & 2) | (v & 1);
            unsigned col = (v >> 1) & 15;
            // Box 0 supplies the top four bits of the word and box 7 the lowest four, the order in
            // which P counts them.
            uint32_t pre = uint32_t(SBOX[s][row * 16 + col]) << (28 - 4 * s);
            uint32_t out = 0;
            for (unsigned k = 0; k < 32; ++k)
                if (pre & (uint32_t(1) << (32 - P[k]))) out |= uint32_t(1) << (31 - k);
            t.sp[s][v] = rotl1(out);
        }
    }
    // Inverse of IP: where each input bit goes.
    unsigned char ipTo[65] = {};
    // IP lists the source of each output bit, while the table needs the target of each input bit.
    // IP[0] = 58 gives ipTo[58] = 1: bit 0x40 of the last octet moves to the very top.
    for (unsigned k = 0; k < 64; ++k) ipTo[IP[k]] = static_cast<unsigned char>(k + 1);
    for (unsigned j = 0; j < 8; ++j) {
        for (unsigned b = 0; b < 256; ++b) {
            uint64_t out = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (b & (0x80u >> bit)) out |= bitAt(ipTo[8 * j + bit + 1]);
            t.ip[j][b] = (uint64_t(rotl1(uint32_t(out >> 32))) << 32) | rotl1(uint32_t(out));
            // The final permutation is IP^-1: output bit IP[k] takes pre-output bit k.
            uint64_t rot = uint64_t(b) << (56 - 8 * j);
            // The halves arrive rotated left by one bit and are turned back before the permutation
            // is applied.
            uint64_t pre = (uint64_t(rotr1(uint32_t(rot >> 32))) << 32) | rotr1(uint32_t(rot));
            uint64_t fout = 0;
            for (unsigned k = 0; k < 64; ++k)
                if (pre & bitAt(k + 1)) fout |= bitAt(IP[k]);
            t.fp[j][b] = fout;
        }
    }
    return t;
}

// Takes 34 KiB: 2 KiB for the S-boxes and 16 KiB for each of the two permutations.
constexpr DesTables T = makeDesTables();

// The eight entries set disjoint bits, so OR is enough to join them.
inline uint64_t initialPermutation(const LvOctet *in) {
    uint64_t x = lvbc::loadBe64(in);
    return T.ip[0][x >> 56] | T.ip[1][(x >> 48) & 0xFF] | T.ip[2][(x >> 40) & 0xFF] |
           T.ip[3][(x >> 32) & 0xFF] | T.ip[4][(x >> 24) & 0xFF] | T.ip[5][(x >> 16) & 0xFF] |
           T.ip[6][(x >> 8) & 0xFF] | T.ip[7][x & 0xFF];
}

// r goes into the upper half because DES outputs R16 before L16; this is the swap that rounds16
// leaves out.
inline void finalPermutation(uint32_t l, uint32_t r, LvOctet *out) {
    uint64_t x = (uint64_t(r) << 32) | l;
    lvbc::storeBe64(out, T.fp[0][x >> 56] | T.fp[1][(x >> 48) & 0xFF] | T.fp[2][(x >> 40) & 0xFF] |
                             T.fp[3][(x >> 32) & 0xFF] | T.fp[4][(x >> 24) & 0xFF] |
                             T.fp[5][(x >> 16) & 0xFF] | T.fp[6][(x >> 8) & 0xFF] |
                             T.fp[7][x & 0xFF]);
}

// Looks up all eight S-boxes from two words. Turning r right by four bits brings groups 0, 2, 4
// and 6 to octet boundaries, where k[0] has their key bits; groups 1, 3, 5 and 7 already lie there
// in r itself and use k[1]. The mask 0x3F drops the two bits of each octet that belong to a
// neighbouring group.
inline uint32_t feistel(uint32_t r, const unsigned int *k) {
    uint32_t w = lvbc::rotr32(r, 4) ^ k[0];
    uint32_t f = T.sp[6][w & 0x3F] ^ T.sp[4][(w >> 8) & 0x3F] ^ T.sp[2][(w >> 16) & 0x3F] ^
                 T.sp[0][(w >> 24) & 0x3F];
    w = r ^ k[1];
    return f ^ T.sp[7][w & 0x3F] ^ T.sp[5][(w >> 8) & 0x3F] ^ T.sp[3][(w >> 16) & 0x3F] ^
           T.sp[1][(w >> 24) & 0x3F];
}

// Sixteen rounds without the final swap; k walks by Step words per round.
template <int Step>
inline void rounds16(uint32_t &l, uint32_t &r, const unsigned int *k) {
    // Each pass does two rounds with l and r in exchanged roles, which saves moving the halves
    // after every round.
    for (int i = 0; i < 8; ++i) {
        l ^= feistel(r, k);
        k += Step;
        r ^= feistel(l, k);
        k += Step;
    }
}

// Three stages; between two stages the halves trade places (the permutations cancel).
template <int Step>
inline void rounds48(uint32_t &l, uint32_t &r, const unsigned int *k) {
    rounds16<Step>(l, r, k);
    rounds16<Step>(r, l, k + 16 * Step);
    rounds16<Step>(l, r, k + 32 * Step);
}

// The input is read completely before the callers write their output, so in and out may be the
// same block.
inline void splitIp(const LvOctet *in, uint32_t &l, uint32_t &r) {
    uint64_t x = initialPermutation(in);
    l = uint32_t(x >> 32);
    r = uint32_t(x);
}

}  // namespace

// ---------------------------------------------------------------- LvDes

LvDes::LvDes() : LvDes(true, false) {}

LvDes::LvDes(bool weakKeyCheck_, bool parityCheck_)
    : parityCheck(parityCheck_), weakKeyCheck(weakKeyCheck_), roundKeys() {}

LvDes::LvDes(const LvDes &other)
    : LvBc(other), parityCheck(other.parityCheck), weakKeyCheck(other.weakKeyCheck) {
    // The expanded words are copied as they are and not computed again from the key.
    std::memcpy(roundKeys, other.roundKeys, sizeof roundKeys);
}

// The key can be worked out from the round keys, so they are cleared like the key itself.
LvDes::~LvDes() { lvSecureZero(roundKeys, sizeof roundKeys); }

LvBc *LvDes::copyObject() const { return new LvDes(*this); }
LvBcAlgo LvDes::getId() const { return LV_BC_ALGO_DES; }
const char *LvDes::getName() const { return "DES"; }
unsigned int LvDes::getBlockOctets() const { return 8; }
unsigned int LvDes::getKeyMinOctets() const { return 8; }
unsigned int LvDes::getKeyMaxOctets() const { return 8; }
unsigned int LvDes::getKeyStepOctets() const { return 0; }
const uint32_t *LvDes::getOid() const { return LV_DES_OID; }
const LvOctet *LvDes::getOidDer() const { return LV_DES_OID_DER; }
// Both directions use the same roundKeys; decryption only reads them from the other end.
bool LvDes::_hasSeparateExpandedKeys() { return false; }

void LvDes::_setKey(const LvOctet *k, unsigned int octets) {
    // Both checks come before the assignment, so a refused key leaves the stored one in place.
    if (weakKeyCheck && isWeakKey(k, 1))
        LV_THROW(LvWeakKeyException, "Wykryto słaby lub półsłaby klucz.", "LvDes::_setKey");
    if (parityCheck && !hasOddParity(k, 1))
        LV_THROW(LvInvalidKeyException, "Wykryto klucz o niewłaściwej parzystości.",
                 "LvDes::_setKey");
    key = LvOctMem(k, octets, true);
}

void LvDes::_expandKey() { buildSchedule(key, roundKeys); }

void LvDes::_encryptBlock(LvOctet *in, LvOctet *out) { _encryptBlock(in, out, roundKeys); }
void LvDes::_decryptBlock(LvOctet *in, LvOctet *out) { _decryptBlock(in, out, roundKeys); }

void LvDes::_encryptBlock(LvOctet *in, LvOctet *out, unsigned int *schedule) {
    uint32_t l, r;
    splitIp(in, l, r);
    rounds16<2>(l, r, schedule);
    finalPermutation(l, r, out);
}

void LvDes::_decryptBlock(LvOctet *in, LvOctet *out, unsigned int *schedule) {
    uint32_t l, r;
    splitIp(in, l, r);
    // Begins at words 30 and 31, the pair of round 16, and goes back two words per round. A
    // Feistel network undoes itself when its round keys come in reverse order, so the rounds need
    // no second version.
    rounds16<-2>(l, r, schedule + 30);
    finalPermutation(l, r, out);
}

// Expects three schedules of 32 words each, one after another. Whether a stage encrypts or
// decrypts is not decided here but by the order in which the words of its schedule were stored.
void LvDes::tripleEncrypt(const LvOctet *in, LvOctet *out, const unsigned int *schedules) {
    uint32_t l, r;
    splitIp(in, l, r);
    rounds48<2>(l, r, schedules);
    finalPermutation(l, r, out);
}

void LvDes::tripleDecrypt(const LvOctet *in, LvOctet *out, const unsigned int *schedules) {
    uint32_t l, r;
    splitIp(in, l, r);
    // 94 is the first word of the last pair in 96. With a step of -2 the stages begin at words 94,
    // 62 and 30, so the third schedule comes first and each is read backwards.
    rounds48<-2>(l, r, schedules + 94);
    finalPermutation(l, r, out);
}

// Returns true if any of the count keys of 8 octets is in the list, false for a count of 0.
bool LvDes::isWeakKey(const LvOctet *keys, unsigned int count) {
    for (unsigned int n = 0; n < count; ++n) {
        const LvOctet *k = keys + 8 * n;
        for (const auto &weak : WEAK_KEYS) {
            unsigned diff = 0;
            // The mask leaves out the parity bit of each octet, so eight zero octets match the
            // entry made of 0x01 octets.
            for (int i = 0; i < 8; ++i) diff |= (k[i] ^ weak[i]) & 0xFE;
            if (diff == 0) return true;
        }
    }
    return false;
}

// Rewrites the lowest bit of each octet so that the number of ones becomes odd: 0x00 becomes 0x01,
// and 0x03 becomes 0x02, because its upper seven bits already hold a single one.
void LvDes::setOddParity(LvOctet *keys, unsigned int count) {
    for (unsigned int i = 0; i < 8 * count; ++i) {
        unsigned v = keys[i] & 0xFE;
        unsigned ones = static_cast<unsigned>(__builtin_popcount(v));
        keys[i] = static_cast<LvOctet>(v | ((ones & 1) ? 0 : 1));
    }
}

// One octet with an even number of ones makes the whole result false. Key bits are tested here,
// not changed.
bool LvDes::hasOddParity(const LvOctet *keys, unsigned int count) {
    for (unsigned int i = 0; i < 8 * count; ++i)
        if ((__builtin_popcount(keys[i]) & 1) == 0) return false;
    return true;
}

// Joins the eight 6-bit groups of a round key in pairs, the first of each pair on top: 0x3F and
// 0x01 give 0xFC1.
void LvDes::rp6to12(const LvOctet *roundKey, unsigned short *out) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned short>((roundKey[2 * i] << 6) ^ roundKey[2 * i + 1]);
}

// Each round takes 8 octets of input and fills 4 elements of out.
void LvDes::roundKeys6to12(const LvOctet *roundKeys_, unsigned short *out, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) rp6to12(roundKeys_ + 8 * i, out + 4 * i);
}

// Collects the two 28-bit halves bit by bit, first table entry on top. Key bits count from 1 at
// the top of octet 0, hence the - 1: entry 57 becomes 56, the top bit of octet 7.
void LvDes::pc1(const LvOctet *k, uint32_t &c, uint32_t &d) {
    c = 0;
    d = 0;
    for (unsigned i = 0; i < 28; ++i) {
        unsigned bc = PC1[i] - 1, bd = PC1[i + 28] - 1;
        c = (c << 1) | ((k[bc >> 3] >> (7 - (bc & 7))) & 1);
        d = (d << 1) | ((k[bd >> 3] >> (7 - (bd & 7))) & 1);
    }
}

// Rotates each 28-bit half within the low 28 bits of its word. The mask removes what was pushed
// above them: 0x8000001 turned by 1 gives 0x0000003.
void LvDes::ls(uint32_t &c, uint32_t &d, unsigned int bits) {
    c = ((c << bits) | (c >> (28 - bits))) & 0x0FFFFFFF;
    d = ((d << bits) | (d >> (28 - bits))) & 0x0FFFFFFF;
}

// Writes eight octets with one 6-bit group each, the upper two bits zero. Position p of the 56
// bits is found at bit 56 - p.
void LvDes::pc2(uint32_t c, uint32_t d, LvOctet *groups) {
    const uint64_t cd = (uint64_t(c) << 28) | d;  // bit 1 of C..D is bit 55
    for (unsigned g = 0; g < 8; ++g) {
        unsigned v = 0;
        for (unsigned i = 0; i < 6; ++i) v = (v << 1) | ((cd >> (56 - PC2[6 * g + i])) & 1);
        groups[g] = static_cast<LvOctet>(v);
    }
}

// out needs room for 128 octets, 8 for each round. The rotations accumulate, so the round keys
// have to be produced in this order.
void LvDes::sched16(LvOctet *out, const LvOctet *k) {
    uint32_t c, d;
    pc1(k, c, d);
    for (unsigned i = 0; i < 16; ++i) {
        ls(c, d, SHIFTS[i]);
        pc2(c, d, out + 8 * i);
    }
    // c and d together hold the 56 effective key bits, so they are cleared before the stack is
    // given up.
    lvSecureZero(&c, sizeof c);
    lvSecureZero(&d, sizeof d);
}

// Packs the groups of each round into two words, one group per octet, in the layout that feistel
// expects. schedule has to hold 32 words.
void LvDes::buildSchedule(const LvOctet *k, unsigned int *schedule) {
    LvOctet g[128];
    sched16(g, k);
    for (unsigned i = 0; i < 16; ++i) {
        const LvOctet *r = g + 8 * i;
        // Groups 0, 2, 4, 6 meet the half rotated by four bits, 1, 3, 5, 7 the half itself.
        schedule[2 * i] = (uint32_t(r[0]) << 24) | (uint32_t(r[2]) << 16) | (uint32_t(r[4]) << 8) | r[6];
        schedule[2 * i + 1] = (uint32_t(r[1]) << 24) | (uint32_t(r[3]) << 16) | (uint32_t(r[5]) << 8) | r[7];
    }
    lvSecureZero(g, sizeof g);
}

// Exchanges the pairs of rounds 1 and 16, 2 and 15 and so on: words 0 and 1 go to 30 and 31, and
// in the last pass 14 and 15 go to 16 and 17. The two words of a pair keep their order, since each
// belongs to its own set of S-boxes. A second call restores the schedule.
void LvDes::reverseSchedule(unsigned int *schedule) {
    for (unsigned i = 0; i < 8; ++i) {
        unsigned int *a = schedule + 2 * i, *b = schedule + 30 - 2 * i;
        unsigned int t0 = a[0], t1 = a[1];
        a[0] = b[0];
        a[1] = b[1];
        b[0] = t0;
        b[1] = t1;
    }
}

// ---------------------------------------------------------------- LvTdes

LvTdes::LvTdes() : LvTdes(true, false) {}
LvTdes::LvTdes(bool weakKeyCheck_, bool parityCheck_)
    : LvDes(weakKeyCheck_, parityCheck_), schedules() {}
LvTdes::~LvTdes() { lvSecureZero(schedules, sizeof schedules); }

// A copy starts without a key.
LvBc *LvTdes::copyObject() const {
    // The new object begins with zeroed schedules and takes over only symValue, so setKey has to
    // be called on it before it can process blocks.
    LvTdes *c = new LvTdes();
    c->symValue = symValue;
    return c;
}
LvBcAlgo LvTdes::getId() const { return LV_BC_ALGO_TDES; }
const char *LvTdes::getName() const { return "TDES"; }
unsigned int LvTdes::getKeyMinOctets() const { return 24; }
unsigned int LvTdes::getKeyMaxOctets() const { return 24; }
unsigned int LvTdes::getKeyStepOctets() const { return 0; }
const uint32_t *LvTdes::getOid() const { return LV_TDES_OID; }
const LvOctet *LvTdes::getOidDer() const { return LV_TDES_OID_DER; }

void LvTdes::_setKey(const LvOctet *k, unsigned int octets) {
    // Tests the three 8-octet parts one by one; a single weak part refuses the whole key.
    if (weakKeyCheck && isWeakKey(k, 3))
        LV_THROW(LvWeakKeyException, "Wykryto słaby lub półsłaby klucz.", "LvTdes::_setKey");
    key = LvOctMem(k, octets, true);
}

void LvTdes::_expandKey() {
    const LvOctet *k = key;
    buildSchedule(k, schedules);
    buildSchedule(k + 8, schedules + 32);
    buildSchedule(k + 16, schedules + 64);
    // The middle schedule is stored backwards, so tripleEncrypt decrypts in its second stage and
    // the cipher is E-D-E. tripleDecrypt reads that schedule backwards again and encrypts there.
    // With three equal parts the first two stages cancel and single DES remains.
    reverseSchedule(schedules + 32);
}

void LvTdes::_encryptBlock(LvOctet *in, LvOctet *out) { tripleEncrypt(in, out, schedules); }
void LvTdes::_decryptBlock(LvOctet *in, LvOctet *out) { tripleDecrypt(in, out, schedules); }

// ---------------------------------------------------------------- LvDesEee

LvDesEee::LvDesEee() : LvDesEee(true, false) {}
LvDesEee::LvDesEee(bool weakKeyCheck_, bool parityCheck_)
    : LvDes(weakKeyCheck_, parityCheck_), schedules() {}
LvDesEee::~LvDesEee() { lvSecureZero(schedules, sizeof schedules); }

LvBc *LvDesEee::copyObject() const {
    LvDesEee *c = new LvDesEee();
    c->symValue = symValue;
    return c;
}
LvBcAlgo LvDesEee::getId() const { return LV_BC_ALGO_DES_EEE; }
const char *LvDesEee::getName() const { return "DES-EEE"; }
unsigned int LvDesEee::getKeyMinOctets() const { return 24; }
unsigned int LvDesEee::getKeyMaxOctets() const { return 24; }
unsigned int LvDesEee::getKeyStepOctets() const { return 0; }
const uint32_t *LvDesEee::getOid() const { return LV_DES_EEE_OID; }
const LvOctet *LvDesEee::getOidDer() const { return LV_DES_EEE_OID_DER; }

void LvDesEee::_setKey(const LvOctet *k, unsigned int octets) {
    if (weakKeyCheck && isWeakKey(k, 3))
        LV_THROW(LvWeakKeyException, "Wykryto słaby lub półsłaby klucz.", "LvDesEee::_setKey");
    key = LvOctMem(k, octets, true);
}

// No schedule is reversed, so all three stages encrypt, and tripleDecrypt undoes them from the
// third part to the first.
void LvDesEee::_expandKey() {
    const LvOctet *k = key;
    buildSchedule(k, schedules);
    buildSchedule(k + 8, schedules + 32);
    buildSchedule(k + 16, schedules + 64);
}

void LvDesEee::_encryptBlock(LvOctet *in, LvOctet *out) { tripleEncrypt(in, out, schedules); }
void LvDesEee::_decryptBlock(LvOctet *in, LvOctet *out) { tripleDecrypt(in, out, schedules); }

// ---------------------------------------------------------------- LvDesXeeex

LvDesXeeex::LvDesXeeex() : LvDesXeeex(true, false) {}
LvDesXeeex::LvDesXeeex(bool weakKeyCheck_, bool parityCheck_)
    : LvDesEee(weakKeyCheck_, parityCheck_), preWhiteningKey(), postWhiteningKey() {}
// Only the whitening keys are cleared here; the destructor of LvDesEee does the same for the
// schedules.
LvDesXeeex::~LvDesXeeex() {
    lvSecureZero(preWhiteningKey, sizeof preWhiteningKey);
    lvSecureZero(postWhiteningKey, sizeof postWhiteningKey);
}

LvBc *LvDesXeeex::copyObject() const {
    LvDesXeeex *c = new LvDesXeeex();
    c->symValue = symValue;
    return c;
}
LvBcAlgo LvDesXeeex::getId() const { return LV_BC_ALGO_DES_XEEEX; }
const char *LvDesXeeex::getName() const { return "DES-XEEEX"; }
unsigned int LvDesXeeex::getKeyMinOctets() const { return 40; }
unsigned int LvDesXeeex::getKeyMaxOctets() const { return 40; }
unsigned int LvDesXeeex::getKeyStepOctets() const { return 0; }
const uint32_t *LvDesXeeex::getOid() const { return LV_DES_XEEEX_OID; }
const LvOctet *LvDesXeeex::getOidDer() const { return LV_DES_XEEEX_OID_DER; }

void LvDesXeeex::_setKey(const LvOctet *k, unsigned int octets) {
    // The whitening keys are not DES keys and are not tested.
    if (weakKeyCheck && isWeakKey(k + 8, 3))
        LV_THROW(LvWeakKeyException, "Wykryto słaby lub półsłaby klucz.", "LvDesXeeex::_setKey");
    key = LvOctMem(k, octets, true);
}

// The 40 octets are split into 8 for the whitening before the cipher, three DES keys at offsets 8,
// 16 and 24, and 8 for the whitening after it.
void LvDesXeeex::_expandKey() {
    const LvOctet *k = key;
    std::memcpy(preWhiteningKey, k, 8);
    std::memcpy(postWhiteningKey, k + 32, 8);
    buildSchedule(k + 8, schedules);
    buildSchedule(k + 16, schedules + 32);
    buildSchedule(k + 24, schedules + 64);
}

void LvDesXeeex::_encryptBlock(LvOctet *in, LvOctet *out) {
    // The whitened input goes into a local block so that in is not changed. It is cleared at the
    // end because, together with the plaintext, it would reveal the whitening key.
    LvOctet t[8];
    for (int i = 0; i < 8; ++i) t[i] = in[i] ^ preWhiteningKey[i];
    tripleEncrypt(t, out, schedules);
    for (int i = 0; i < 8; ++i) out[i] ^= postWhiteningKey[i];
    lvSecureZero(t, sizeof t);
}

void LvDesXeeex::_decryptBlock(LvOctet *in, LvOctet *out) {
    LvOctet t[8];
    // Takes the layers off in reverse: the post-whitening key comes off the ciphertext first, and
    // the pre-whitening key is removed after the three stages.
    for (int i = 0; i < 8; ++i) t[i] = in[i] ^ postWhiteningKey[i];
    tripleDecrypt(t, out, schedules);
    for (int i = 0; i < 8; ++i) out[i] ^= preWhiteningKey[i];
    lvSecureZero(t, sizeof t);
}
