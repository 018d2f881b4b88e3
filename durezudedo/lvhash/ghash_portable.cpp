// GHASH without carry-less multiply: the product by H in GF(2^128) from
// integer multiplications on masked operands, no table and no branch or
// memory index derived from H or the data (checked in the binary by
// tools/ctcheck/ctbin.py, lvalgebra/tests/ct/kernels.list).
//
// The field elements are held as polynomials with the coefficient of x^i in
// bit i of word i / 64 (GHASH's own order is the reverse within each half),
// so that the shifts of the reduction run the usual way.
#include <cstddef>
#include <cstdint>

#include "LvGhash128Impl.h"

namespace lvghash {

namespace {

inline uint64_t load64be(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

inline void store64be(unsigned char *p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

inline uint64_t reverseBits(uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
    x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
    x = ((x >> 8) & 0x00FF00FF00FF00FFULL) | ((x & 0x00FF00FF00FF00FFULL) << 8);
    x = ((x >> 16) & 0x0000FFFF0000FFFFULL) | ((x & 0x0000FFFF0000FFFFULL) << 16);
    return (x >> 32) | (x << 32);
}

// The carry-less product of two 32-bit polynomials. Each operand is split into
// four classes of every fourth bit; an integer product of two classes sums at
// most 8 terms per column, so the carries stay in the three bits between two
// columns and the lowest bit of each column is the sum in GF(2).
inline uint64_t clmul32(uint32_t a, uint32_t b) {
    constexpr uint64_t m0 = 0x1111111111111111ULL, m1 = m0 << 1, m2 = m0 << 2, m3 = m0 << 3;
    const uint64_t x = a, y = b;
    const uint64_t x0 = x & m0, x1 = x & m1, x2 = x & m2, x3 = x & m3;
    const uint64_t y0 = y & m0, y1 = y & m1, y2 = y & m2, y3 = y & m3;
    const uint64_t z0 = (x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1);
    const uint64_t z1 = (x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2);
    const uint64_t z2 = (x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3);
    const uint64_t z3 = (x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0);
    return (z0 & m0) | (z1 & m1) | (z2 & m2) | (z3 & m3);
}

// 64 × 64 → 128 bits, Karatsuba over the 32-bit halves.
inline void clmul64(uint64_t a, uint64_t b, uint64_t &hi, uint64_t &lo) {
    const uint32_t a0 = static_cast<uint32_t>(a), a1 = static_cast<uint32_t>(a >> 32);
    const uint32_t b0 = static_cast<uint32_t>(b), b1 = static_cast<uint32_t>(b >> 32);
    const uint64_t l = clmul32(a0, b0), h = clmul32(a1, b1);
    const uint64_t m = clmul32(a0 ^ a1, b0 ^ b1) ^ l ^ h;
    lo = l ^ (m << 32);
    hi = h ^ (m >> 32);
}

// r = a · b mod x^128 + x^7 + x^2 + x + 1 (words low first).
inline void mulReduce(const uint64_t a[2], const uint64_t b[2], uint64_t r[2]) {
    uint64_t lh, ll, hh, hl, mh, ml;
    clmul64(a[0], b[0], lh, ll);
    clmul64(a[1], b[1], hh, hl);
    clmul64(a[0] ^ a[1], b[0] ^ b[1], mh, ml);
    mh ^= lh ^ hh;
    ml ^= ll ^ hl;
    uint64_t p0 = ll, p1 = lh ^ ml, p2 = hl ^ mh;
    const uint64_t p3 = hh;
    // x^128 = x^7 + x^2 + x + 1: the top word folds into the two below it,
    // then the next one into the lowest two.
    p1 ^= p3 ^ (p3 << 1) ^ (p3 << 2) ^ (p3 << 7);
    p2 ^= (p3 >> 63) ^ (p3 >> 62) ^ (p3 >> 57);
    p0 ^= p2 ^ (p2 << 1) ^ (p2 << 2) ^ (p2 << 7);
    p1 ^= (p2 >> 63) ^ (p2 >> 62) ^ (p2 >> 57);
    r[0] = p0;
    r[1] = p1;
}

}  // namespace

void portableSetKey(const unsigned char *h, uint64_t *key) {
    key[0] = reverseBits(load64be(h));
    key[1] = reverseBits(load64be(h + 8));
}

void portableMul(const uint64_t *key, unsigned char *x) {
    const uint64_t v[2] = {reverseBits(load64be(x)), reverseBits(load64be(x + 8))};
    uint64_t r[2];
    mulReduce(v, key, r);
    store64be(x, reverseBits(r[0]));
    store64be(x + 8, reverseBits(r[1]));
}

void portableBlocks(const uint64_t *key, unsigned char *y, const unsigned char *data, size_t blocks) {
    // The state stays in the polynomial order over the run.
    uint64_t s[2] = {reverseBits(load64be(y)), reverseBits(load64be(y + 8))};
    for (size_t i = 0; i < blocks; ++i, data += 16) {
        s[0] ^= reverseBits(load64be(data));
        s[1] ^= reverseBits(load64be(data + 8));
        mulReduce(s, key, s);
    }
    store64be(y, reverseBits(s[0]));
    store64be(y + 8, reverseBits(s[1]));
}

}  // namespace lvghash
