// Exponentiation in Montgomery form on words (not public): fixed windows for
// secret exponents, left to right for one-word public exponents.
#ifndef LVALGEBRA_LVMONTEXP_H
#define LVALGEBRA_LVMONTEXP_H

#include "lvlong.h"

// r = x^e mod m (below m) for odd m of n words (top word non-zero); e has eWords
// words and is read as a number of `bits` bits (bits ≥ its length, so that the
// number of windows depends only on the bits asked for). one = W^n mod m; the
// power's base is x·rr·W^(−n): x < m plain with rr = W^(2n) mod m, or x in
// Montgomery form (x·W^n mod m) with rr = one. The sequence of products and of
// memory reads does not depend on x or e. r must not overlap the inputs.
void longMontExpFixed(LvWord* r, const LvWord* x, const LvWord* e, LvWordLen eWords,
                      unsigned int bits, const LvWord* m, LvWord mp, const LvWord* one,
                      const LvWord* rr, LvWordLen n);

// Two powers as longMontExpFixed, rA = xA^eA mod mA and rB = xB^eB mod mB, for
// odd moduli of the same n words (top words non-zero), xA < mA and xB < mB, side
// by side in one pass where the processor has a kernel for the pair
// (longMontExpPairServes: AVX-512 IFMA at n = 16 words, the halves of RSA-2048).
// Both run the same windows, over the larger of bitsA and bitsB. Returns false,
// with nothing written, where that kernel does not serve; the caller then takes
// longMontExpFixed for each.
bool longMontExpPairServes(const LvWord* mA, const LvWord* mB, LvWordLen n);
bool longMontExpFixedPair(LvWord* rA, LvWord* rB, const LvWord* xA, const LvWord* xB,
                          const LvWord* eA, LvWordLen eAWords, unsigned int bitsA,
                          const LvWord* eB, LvWordLen eBWords, unsigned int bitsB,
                          const LvWord* mA, LvWord mpA, const LvWord* oneA, const LvWord* rrA,
                          const LvWord* mB, LvWord mpB, const LvWord* oneB, const LvWord* rrB,
                          LvWordLen n);

// r = x^e mod m for a public one-word exponent e, m odd of n words (top word
// non-zero), x < m and rr = W^(2n) mod m: left to right on the bits of e, with the
// values kept in n words as in longMontExpFixed. The time follows e, not x. r must
// not overlap x.
void longMontExpPublic(LvWord* r, const LvWord* x, LvWord e, const LvWord* m, LvWord mp,
                       const LvWord* rr, LvWordLen n);

// r = a·b·W^(−n) mod m, below m, for a < W^n and b < m (m odd of n words, top
// word non-zero): one product and a masked subtraction, with no branch and no
// memory index on a or b. r may be a or b.
void longMontMulCt(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp,
                   LvWordLen n);

// r = t mod m for the 2n words of t, with rr = W^(2n) mod m: one Montgomery
// reduction and one product, with no branch and no memory index on t. r must not
// overlap t.
void longModWideCt(LvWord* r, const LvWord* t, const LvWord* m, LvWord mp, const LvWord* rr,
                   LvWordLen n);

// r = table[d] for `size` entries of n words, reading every entry under a mask
// that no compiler can turn back into a branch on d (mont_select.cpp).
void longSelectEntry(LvWord* r, const LvWord* table, unsigned int size, LvWord d, LvWordLen n);

// r = table[d] for `size` entries of n words (n a multiple of four), reading every
// entry, with AVX2 vectors (mont_select_avx2.cpp; only where the processor has AVX2).
void longSelectEntryAvx2(LvWord* r, const LvWord* table, unsigned int size, LvWord d,
                         LvWordLen n);

// mu = floor(W^(2c) / m) in c + 1 words for m of c words (top word non-zero),
// by long division bit by bit with a masked subtraction per bit: no branch and
// no memory index on m. Returns false, with mu not valid, for m = W^(c−1), whose
// reciprocal needs c + 2 words.
bool longReciprocalCt(LvWord* mu, const LvWord* m, LvWordLen c);

// r = x mod m (c words, below m) for the 2c words of x, with mu from
// longReciprocalCt: Barrett's reduction, two products and two masked
// subtractions, with no branch and no memory index on x, m or mu.
void longBarrettCt(LvWord* r, const LvWord* x, const LvWord* m, const LvWord* mu, LvWordLen c);

// The Montgomery reduction of the 2n words of t into t[0..n), not yet below m;
// returns the carry out of the top word (0 or 1).
LvWord longMontgomeryReductionCarry(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n);

#endif
