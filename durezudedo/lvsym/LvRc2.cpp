/*
 * Expands a key of 1 to 128 octets into 64 sixteen-bit words and runs 8-octet blocks through them
 * in either direction. The setKey overloads check and store the key and its effective length in
 * bits, and _expandKey turns both into K. _encryptBlock walks K forward and _decryptBlock walks
 * the same K backward. The block methods check nothing and just read K, so a key must be set and
 * expanded first.
 */
#include "LvRc2.h"

#include <cstring>

#include "LvException.h"

const uint32_t LV_RC2_OID[] = {7, 1, 2, 840, 113549, 3, 3};
const LvOctet LV_RC2_OID_DER[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x03};

namespace {

// PITABLE of RFC 2268: a permutation of 0..255 from the digits of pi.
constexpr LvOctet PITABLE[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad};

// n must be 1 to 15. The operand is promoted to int, so the cast has to drop the bits above 16:
// rol16(0x8001, 1) forms 0x10003 and returns 0x0003.
inline uint16_t rol16(uint16_t x, unsigned n) { return static_cast<uint16_t>((x << n) | (x >> (16 - n))); }
inline uint16_t ror16(uint16_t x, unsigned n) { return static_cast<uint16_t>((x >> n) | (x << (16 - n))); }

}  // namespace

LvRc2::LvRc2() : effectiveKeyBits(0), K() {}

// The schedule is copied together with the effective length it was built from, so the two stay
// consistent.
LvRc2::LvRc2(const LvRc2 &other) : LvBc(other), effectiveKeyBits(other.effectiveKeyBits) {
    std::memcpy(K, other.K, sizeof K);
}

LvRc2::~LvRc2() { lvSecureZero(K, sizeof K); }

LvBc *LvRc2::copyObject() const { return new LvRc2(*this); }
LvBcAlgo LvRc2::getId() const { return LV_BC_ALGO_RC2; }
const char *LvRc2::getName() const { return "RC2"; }
unsigned int LvRc2::getBlockOctets() const { return 8; }
unsigned int LvRc2::getKeyMinOctets() const { return 1; }
unsigned int LvRc2::getKeyMaxOctets() const { return 128; }
unsigned int LvRc2::getKeyStepOctets() const { return 0; }
const uint32_t *LvRc2::getOid() const { return LV_RC2_OID; }
const LvOctet *LvRc2::getOidDer() const { return LV_RC2_OID_DER; }
bool LvRc2::_hasSeparateExpandedKeys() { return false; }

void LvRc2::setKey(const LvOctet *externalKey, unsigned int externalKeyOctets,
                   LvKeyExpansionOption expOption) {
    // A 16-octet key gives 128 effective bits. For 0 or more than 128 octets the overload called
    // here throws on the length before it looks at the bit count.
    setKey(externalKey, externalKeyOctets, 8 * externalKeyOctets, expOption);
}

void LvRc2::setKey(const LvOctet *externalKey, unsigned int externalKeyOctets,
                   unsigned int externalEffKeyBits, LvKeyExpansionOption expOption) {
    if (externalKeyOctets == 0 || externalKeyOctets > 128) {
        LV_THROW_ARGS(LvBadKeyLengthException, (externalKeyOctets, 1, 128, 0), "",
                      "void LvRc2::setKey(const LvOctet *externalKey, unsigned int "
                      "externalKeyOctets, unsigned int externalEffKeyBits, "
                      "LvKeyExpansionOption expOption)");
    }
    // An effective length outside 1..1024 bits would index outside the work
    // array; it is refused before anything of the object changes.
    if (externalEffKeyBits == 0 || externalEffKeyBits > 1024) {
        LV_THROW(LvArgumentRangeException, "Niepoprawna efektywna długość klucza.",
                 "void LvRc2::setKey(const LvOctet *externalKey, unsigned int "
                 "externalKeyOctets, unsigned int externalEffKeyBits, "
                 "LvKeyExpansionOption expOption)");
    }
    // _expandKey reads key and effectiveKeyBits, so both are stored before expandKey is called.
    key = LvOctMem(externalKey, externalKeyOctets, true);
    keySet = true;
    encKeyExpanded = false;
    decKeyExpanded = false;
    effectiveKeyBits = externalEffKeyBits;
    expandKey(expOption);
}

// Stretches the key to 128 octets, then rewrites the buffer from the back so that K depends on no
// more than effectiveKeyBits bits. The ranges checked in setKey keep the indices inside L.
void LvRc2::_expandKey() {
    LvOctet L[128];
    const unsigned int T = key.count();
    // T8 octets hold the effective bits and TM masks the first of them: 63 bits give T8 = 8 and TM
    // = 0x7F, 64 bits give T8 = 8 and TM = 0xFF.
    const unsigned int T8 = (effectiveKeyBits + 7) / 8;
    const unsigned int TM = (1u << (8 + effectiveKeyBits - 8 * T8)) - 1;
    std::memcpy(L, static_cast<const LvOctet *>(key), T);
    // Each new octet mixes the previous one with the one T places back: for T = 5, L[5] comes from
    // L[4] and L[0]. A 128-octet key skips the loop.
    for (unsigned int i = T; i < 128; ++i) L[i] = PITABLE[(L[i - 1] + L[i - T]) & 0xFF];
    L[128 - T8] = PITABLE[L[128 - T8] & TM];
    // Runs downward because each octet needs two that are already final above it: with T8 = 8 it
    // starts at L[119], from L[120] and L[127]. With T8 = 128 it does not run.
    for (int i = 127 - static_cast<int>(T8); i >= 0; --i) L[i] = PITABLE[L[i + 1] ^ L[i + T8]];
    for (int i = 0; i < 64; ++i) K[i] = static_cast<uint16_t>(L[2 * i] | (L[2 * i + 1] << 8));
    lvSecureZero(L, sizeof L);
}

// The whole block is loaded before anything is written, so in and out may be the same buffer.
void LvRc2::_encryptBlock(LvOctet *in, LvOctet *out) {
    uint16_t r0 = static_cast<uint16_t>(in[0] | (in[1] << 8));
    uint16_t r1 = static_cast<uint16_t>(in[2] | (in[3] << 8));
    uint16_t r2 = static_cast<uint16_t>(in[4] | (in[5] << 8));
    uint16_t r3 = static_cast<uint16_t>(in[6] | (in[7] << 8));
    const uint16_t *k = K;
    for (int round = 0; round < 16; ++round) {
        // Mixing round.
        r0 = rol16(static_cast<uint16_t>(r0 + k[0] + (r3 & r2) + (~r3 & r1)), 1);
        // Uses the r0 just updated, so the four statements cannot be reordered. Where a bit of r0
        // is 1 the bit of r3 is added, where it is 0 the bit of r2.
        r1 = rol16(static_cast<uint16_t>(r1 + k[1] + (r0 & r3) + (~r0 & r2)), 2);
        r2 = rol16(static_cast<uint16_t>(r2 + k[2] + (r1 & r0) + (~r1 & r3)), 3);
        r3 = rol16(static_cast<uint16_t>(r3 + k[3] + (r2 & r1) + (~r2 & r0)), 5);
        k += 4;
        // Mashing rounds after the fifth and the eleventh mixing round.
        if (round == 4 || round == 10) {
            // Six low bits of the neighbouring word pick the key word, so the index stays within
            // K: r3 = 0x1234 selects K[52].
            r0 = static_cast<uint16_t>(r0 + K[r3 & 63]);
            r1 = static_cast<uint16_t>(r1 + K[r0 & 63]);
            r2 = static_cast<uint16_t>(r2 + K[r1 & 63]);
            r3 = static_cast<uint16_t>(r3 + K[r2 & 63]);
        }
    }
    out[0] = static_cast<LvOctet>(r0);
    out[1] = static_cast<LvOctet>(r0 >> 8);
    out[2] = static_cast<LvOctet>(r1);
    out[3] = static_cast<LvOctet>(r1 >> 8);
    out[4] = static_cast<LvOctet>(r2);
    out[5] = static_cast<LvOctet>(r2 >> 8);
    out[6] = static_cast<LvOctet>(r3);
    out[7] = static_cast<LvOctet>(r3 >> 8);
}

void LvRc2::_decryptBlock(LvOctet *in, LvOctet *out) {
    uint16_t r0 = static_cast<uint16_t>(in[0] | (in[1] << 8));
    uint16_t r1 = static_cast<uint16_t>(in[2] | (in[3] << 8));
    uint16_t r2 = static_cast<uint16_t>(in[4] | (in[5] << 8));
    uint16_t r3 = static_cast<uint16_t>(in[6] | (in[7] << 8));
    const uint16_t *k = K + 60;
    for (int round = 15; round >= 0; --round) {
        // Reverse mixing round.
        r3 = static_cast<uint16_t>(ror16(r3, 5) - k[3] - (r2 & r1) - (~r2 & r0));
        // r3 is already restored, while r1 and r0 still hold what encryption used to compute r2,
        // so the same terms can be subtracted. This holds only in the order r3 to r0.
        r2 = static_cast<uint16_t>(ror16(r2, 3) - k[2] - (r1 & r0) - (~r1 & r3));
        r1 = static_cast<uint16_t>(ror16(r1, 2) - k[1] - (r0 & r3) - (~r0 & r2));
        r0 = static_cast<uint16_t>(ror16(r0, 1) - k[0] - (r3 & r2) - (~r3 & r1));
        k -= 4;
        // Reverse mashing rounds before the fifth and the eleventh reverse mixing round.
        if (round == 5 || round == 11) {
            // Encryption changed r3 last, from the new r2, so r3 is undone first, while r2 still
            // has that value.
            r3 = static_cast<uint16_t>(r3 - K[r2 & 63]);
            r2 = static_cast<uint16_t>(r2 - K[r1 & 63]);
            r1 = static_cast<uint16_t>(r1 - K[r0 & 63]);
            r0 = static_cast<uint16_t>(r0 - K[r3 & 63]);
        }
    }
    out[0] = static_cast<LvOctet>(r0);
    out[1] = static_cast<LvOctet>(r0 >> 8);
    out[2] = static_cast<LvOctet>(r1);
    out[3] = static_cast<LvOctet>(r1 >> 8);
    out[4] = static_cast<LvOctet>(r2);
    out[5] = static_cast<LvOctet>(r2 >> 8);
    out[6] = static_cast<LvOctet>(r3);
    out[7] = static_cast<LvOctet>(r3 >> 8);
}
