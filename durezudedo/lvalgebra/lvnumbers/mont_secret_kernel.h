// Powers by a secret exponent modulo a public odd modulus, and inverses of a
// secret modulo a public prime, on plain words with the caller's scratch: the
// DSA nonce's g^k mod p and k^(-1) mod q, and the ECDSA nonce's inverse
// through lvdl::invertSecret. mont_secret_kernel.cpp is an object of its own
// for the binary constant-time check, which follows every instruction these
// run: the Montgomery products are its own or the MULX/ADX and IFMA kernels,
// the table is read by longSelectEntry.
#ifndef LVALGEBRA_LVNUMBERS_MONT_SECRET_KERNEL_H
#define LVALGEBRA_LVNUMBERS_MONT_SECRET_KERNEL_H

#include <cstddef>

#include "lvlong.h"

namespace lvmontk {

// The window width of a power over `bits` exponent bits, as in
// longMontExpFixed (0 bits count as 1).
inline unsigned windowBits(unsigned bits) { return bits > 768 ? 5 : bits > 160 ? 4 : bits > 40 ? 3 : 1; }

// Words of scratch powFixed takes: the table of 2^w entries, the
// accumulator, the selected entry and the product's 2n + 2.
inline size_t powScratch(unsigned n, unsigned bits) {
    return (size_t(1) << windowBits(bits)) * n + 4 * size_t(n) + 2;
}

// r = x^e mod m, below m, for odd m of n words (top word non-zero), x < m and
// rr = W^(2n) mod m; e has eWords words and is read as a number of `bits` bits
// (bits at least its length, so that the windows follow the bits asked for
// only). Neither the products nor the memory reads follow x or e. w holds
// powScratch(n, bits) words (left holding secrets: the caller clears it); r
// must not overlap the inputs.
void powFixed(LvWord* r, const LvWord* x, const LvWord* e, unsigned eWords, unsigned bits, const LvWord* m,
              LvWord mp, const LvWord* rr, unsigned n, LvWord* w);

// Words of scratch inverseFixed takes: the power's and the exponent m − 2.
inline size_t inverseScratch(unsigned n, unsigned bits) { return powScratch(n, bits) + n; }

// r = a^(m − 2) mod m for m as above of `bits` bits (m > 2): the inverse of a
// in (0, m) for a prime m by Fermat's little theorem, the public exponent over
// the secret base (0 for a = 0). w holds inverseScratch(n, bits) words.
void inverseFixed(LvWord* r, const LvWord* a, const LvWord* m, LvWord mp, const LvWord* rr, unsigned n,
                  unsigned bits, LvWord* w);

// r = a·b mod m, below m, for a and b below m (m odd of n words, top word
// non-zero, rr = W^(2n) mod m): two Montgomery products, each followed by a
// masked subtraction. w holds 4n + 2 words; r must not overlap the inputs.
void mulModFixed(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp, const LvWord* rr,
                 unsigned n, LvWord* w);

// Words of scratch finishPrivate takes for a public exponent of eBits bits.
inline size_t finishScratch(unsigned n, unsigned eBits) {
    const size_t pw = powScratch(n, eBits);
    return 2 * size_t(n) + (pw > 4 * size_t(n) + 2 ? pw : 4 * size_t(n) + 2);
}

// The end of an RSA private operation on n words throughout, whatever the
// result's value: m = s·b mod m for the masked power s and the unmasking
// factor b (both below m), m^e mod m compared with the input x (below m),
// and m written as the k big-endian octets of out, leading zeros included
// (k at most 8n and at least the octets of m). Returns all ones when m^e = x,
// else 0. Neither the products, nor the memory reads, nor the octets written
// follow s, b or the result; the exponent e (eWords words, read as eBits
// bits) is public. w holds finishScratch(n, eBits) words (left holding
// secrets: the caller clears it).
LvWord finishPrivate(unsigned char* out, unsigned k, const LvWord* s, const LvWord* b, const LvWord* x,
                     const LvWord* e, unsigned eWords, unsigned eBits, const LvWord* m, LvWord mp, const LvWord* rr,
                     unsigned n, LvWord* w);

}  // namespace lvmontk

#endif
