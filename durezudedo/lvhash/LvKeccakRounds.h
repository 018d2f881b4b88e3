// The Keccak-f[1600] permutation with the five step mappings fused, lane by
// lane; included by the portable unit and by the BMI2 unit, which compiles
// the same code for andn and rorx.
#ifndef LV_KECCAK_ROUNDS_H
#define LV_KECCAK_ROUNDS_H

#include <cstdint>

#include "LvHash.h"

__attribute__((always_inline)) static inline void lvKeccakRounds(uint64_t *a_, const uint64_t *rc_) {
    uint64_t c0, c1, c2, c3, c4, d0, d1, d2, d3, d4;
    uint64_t b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16, b17, b18, b19, b20, b21, b22, b23, b24;
    uint64_t a0 = a_[0], a1 = a_[1], a2 = a_[2], a3 = a_[3], a4 = a_[4], a5 = a_[5], a6 = a_[6], a7 = a_[7], a8 = a_[8], a9 = a_[9], a10 = a_[10], a11 = a_[11], a12 = a_[12], a13 = a_[13], a14 = a_[14], a15 = a_[15], a16 = a_[16], a17 = a_[17], a18 = a_[18], a19 = a_[19], a20 = a_[20], a21 = a_[21], a22 = a_[22], a23 = a_[23], a24 = a_[24];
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
        a0 ^= rc_[round];
    }
    a_[0] = a0;
    a_[1] = a1;
    a_[2] = a2;
    a_[3] = a3;
    a_[4] = a4;
    a_[5] = a5;
    a_[6] = a6;
    a_[7] = a7;
    a_[8] = a8;
    a_[9] = a9;
    a_[10] = a10;
    a_[11] = a11;
    a_[12] = a12;
    a_[13] = a13;
    a_[14] = a14;
    a_[15] = a15;
    a_[16] = a16;
    a_[17] = a17;
    a_[18] = a18;
    a_[19] = a19;
    a_[20] = a20;
    a_[21] = a21;
    a_[22] = a22;
    a_[23] = a23;
    a_[24] = a24;
}

#endif
