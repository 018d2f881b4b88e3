// Padding shared by the 64-octet-block hashes with a 64-bit length field
// (MD5, RIPEMD-128/160, SHA-1). Internal to the hash library.
#ifndef LV_MD_PAD_H
#define LV_MD_PAD_H

#include <cstring>

#include "LvHash.h"

// Pads the n buffered octets of buf (the counter already includes them),
// writes the bit length and compresses the last block or blocks.
template <class Round>
void lvMdFinalBlocks(unsigned char *buf, unsigned int n, uint32_t lowOctets, uint32_t highOctets,
                     bool bigEndian, Round round) {
    buf[n] = 0x80;
    if (n > 55) {
        std::memset(buf + n + 1, 0, 63 - n);
        round(buf);
        std::memset(buf, 0, 56);
    } else {
        std::memset(buf + n + 1, 0, 55 - n);
    }
    uint32_t highBits = (highOctets << 3) | (lowOctets >> 29);
    uint32_t lowBits = lowOctets << 3;
    if (bigEndian) {
        lvStore32be(buf + 56, highBits);
        lvStore32be(buf + 60, lowBits);
    } else {
        lvStore32le(buf + 56, lowBits);
        lvStore32le(buf + 60, highBits);
    }
    round(buf);
}

#endif
