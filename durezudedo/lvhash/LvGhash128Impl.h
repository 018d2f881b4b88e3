// GHASH with PCLMULQDQ, the portable product and the run-time choice between
// them (internal to the crypto libraries; GCM reaches the state through it).
//
// Without carry-less multiply the table memory of LvGhash128 holds H alone
// (kGhashPortableWords words, in the polynomial order of ghash_portable.cpp).
// With the carry-less path on it holds the clmul layout, written by
// setHashConst:
//   words [2i, 2i+1]   H^(i+1), i < kGhashPowers, as a bit-reflected 128-bit
//                      value in the form the carry-less multiplier takes
//   word  2*kGhashPowers + i   the two halves of H^(i+1) xored (Karatsuba)
// and, from word kGhashWideOffset on, the same for the 256-bit kernels, which
// multiply two blocks at once (m = 1 .. kGhashWidePairs):
//   words [off + 4(m-1), +4)        H^(2m) then H^(2m-1): one 256-bit pair
//   words [off + 4(kGhashWidePairs + m-1), +4)   their Karatsuba words, each
//                                   followed by a zero word (the same pairing)
// The switch must not change while a hash key is set; the tests flip it only
// between objects.
#ifndef LV_GHASH128_IMPL_H
#define LV_GHASH128_IMPL_H

#include <cstddef>
#include <cstdint>

#include "LvGhash128.h"

namespace lvghash {

constexpr unsigned int kGhashPowers = 8;
constexpr unsigned int kGhashWidePairs = 8;  // H^1 .. H^16
constexpr unsigned int kGhashWideOffset = 3 * kGhashPowers;
constexpr unsigned int kGhashPortableWords = 2;

// True when the PCLMULQDQ kernels run; decided once from lvcpu::features().
bool clmulActive();
bool clmulSupported();
// Test hook: switches the kernels off or back on (only when supported).
void setClmulForTest(bool on);

// Kernels (ghash_clmul.cpp).
void clmulSetKey(const unsigned char *h, uint64_t *powers);
// y = (y xor x_1) * H ... over whole blocks; y in GHASH's byte order.
void clmulBlocks(const uint64_t *powers, unsigned char *y, const unsigned char *data, size_t blocks);
// x = x * H.
void clmulMul(const uint64_t *powers, unsigned char *x);

// The same without carry-less multiply (ghash_portable.cpp), in constant time.
void portableSetKey(const unsigned char *h, uint64_t *key);
void portableBlocks(const uint64_t *key, unsigned char *y, const unsigned char *data, size_t blocks);
void portableMul(const uint64_t *key, unsigned char *x);

}  // namespace lvghash

// What GCM's bulk loop needs of a GHASH object.
struct LvGhash128Access {
    static const uint64_t *powers(const LvGhash128 &g) { return g.table; }
    static unsigned char *state(LvGhash128 &g) { return g.digest; }
    static unsigned int buffered(const LvGhash128 &g) { return g.bufferedOctets; }
    static void addDataOctets(LvGhash128 &g, uint64_t octets) { g.dataBits += 8 * octets; }
};

#endif
