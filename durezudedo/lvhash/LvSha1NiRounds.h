// The four-round group of SHA-1 on the x86 SHA extensions, for the units
// compiled for them (the hash and the stitched CBC seal). Works on the
// caller's locals: abcd, e[2] and the message words m[4].
#ifndef LVHASH_LVSHA1NIROUNDS_H
#define LVHASH_LVSHA1NIROUNDS_H

#include <immintrin.h>

// Four rounds of group g (rounds 4g..4g+3) with message words m[g & 3]; e[g & 1]
// takes E (rotated from A four rounds back) plus the words, e[(g + 1) & 1]
// keeps A for the next group. The schedule for group k is built over groups
// k-3 (msg1), k-2 (xor) and k-1 (msg2).
#define LV_SHA1_NI_GROUP(g)                                                                             \
    {                                                                                                   \
        if ((g) == 0)                                                                                   \
            e[0] = _mm_add_epi32(e[0], m[0]);                                                           \
        else                                                                                            \
            e[(g) & 1] = _mm_sha1nexte_epu32(e[(g) & 1], m[(g) & 3]);                                   \
        e[((g) + 1) & 1] = abcd;                                                                        \
        if ((g) >= 3 && (g) <= 18) m[((g) + 1) & 3] = _mm_sha1msg2_epu32(m[((g) + 1) & 3], m[(g) & 3]); \
        abcd = _mm_sha1rnds4_epu32(abcd, e[(g) & 1], (g) / 5);                                          \
        if ((g) >= 1 && (g) <= 16) m[((g) + 3) & 3] = _mm_sha1msg1_epu32(m[((g) + 3) & 3], m[(g) & 3]); \
        if ((g) >= 2 && (g) <= 17) m[((g) + 2) & 3] = _mm_xor_si128(m[((g) + 2) & 3], m[(g) & 3]);     \
    }

// All twenty groups: the eighty rounds of one block.
#define LV_SHA1_NI_ALL_GROUPS()                                                               \
    LV_SHA1_NI_GROUP(0) LV_SHA1_NI_GROUP(1) LV_SHA1_NI_GROUP(2) LV_SHA1_NI_GROUP(3)           \
    LV_SHA1_NI_GROUP(4) LV_SHA1_NI_GROUP(5) LV_SHA1_NI_GROUP(6) LV_SHA1_NI_GROUP(7)           \
    LV_SHA1_NI_GROUP(8) LV_SHA1_NI_GROUP(9) LV_SHA1_NI_GROUP(10) LV_SHA1_NI_GROUP(11)         \
    LV_SHA1_NI_GROUP(12) LV_SHA1_NI_GROUP(13) LV_SHA1_NI_GROUP(14) LV_SHA1_NI_GROUP(15)       \
    LV_SHA1_NI_GROUP(16) LV_SHA1_NI_GROUP(17) LV_SHA1_NI_GROUP(18) LV_SHA1_NI_GROUP(19)

#endif
