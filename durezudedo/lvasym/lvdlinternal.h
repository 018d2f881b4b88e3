// Helpers shared by the discrete-logarithm units of this library (not
// installed): seed arithmetic, signature element coding and the steps of the
// signatures that follow a secret nonce.
#ifndef LVASYM_LVDLINTERNAL_H
#define LVASYM_LVDLINTERNAL_H

#include "LvOctMem.h"
#include "lvnumbers/lvn.h"
#include "lvnumbers/lvzn.h"

class LvRbg;

namespace lvdl {

// Big-endian seed + 1 modulo 2^(8·len).
void incrementSeed(unsigned char* s, unsigned int len);
// Big-endian s + v modulo 2^(8·len).
void addToSeed(unsigned char* s, unsigned int len, unsigned long long v);

// One DER INTEGER element (tag, length, minimal contents with a leading 00
// for a set top bit) of v: its total length, and the element at out when out
// is not null.
unsigned int integerElementLen(const LvN& v);
unsigned int writeIntegerElement(const LvN& v, unsigned char* out);

// Splits r ‖ s (two BER elements) inside [sig, sig + len): false when either
// element does not lie within the signature or octets remain after s.
bool splitSignature(const unsigned char* sig, unsigned int len, const unsigned char*& r, unsigned int& rLen,
                    const unsigned char*& s, unsigned int& sLen);

// Draws of a random value before a generator that never gives a usable one
// (rejection probability below 1/2 per draw for every allowed domain) is
// reported as broken instead of looping.
const unsigned kMaxDraws = 1000;
// Throws LvInternalErrorException once draws reaches kMaxDraws.
void countDraw(unsigned& draws);

// a^(-1) modulo a prime modulus by Fermat's little theorem, a^(n-2), as a
// secret power (LvZn::secretExp): neither the products nor the memory reads
// follow a secret a (a nonce). Moduli without Montgomery data take the
// library's division; a zero raises the division's exception.
LvZn invertModPrime(const LvZn& a);

// The words of a secret residue modulo q (q.digits() words, q odd with
// Montgomery data of the plain kind), handled without a branch or a memory
// index on its value: the DSA nonce and its inverse.
// k = the big-endian draw modulo q, for a draw of at most twice the words of q.
void reduceDraw(LvWord* k, const unsigned char* draw, unsigned int len, const LvModulus& q);
// r = a^(-1) mod q for a in (0, q), q prime: a^(q-2) over the fixed windows
// of lvmontk::inverseFixed, the kernel the binary constant-time check follows.
void invertSecret(LvWord* r, const LvWord* a, const LvModulus& q);
// r = v mod q for a secret v (a private key) of at most twice the words of
// q, by a Montgomery reduction and one product; a longer v (whose length is
// public) takes the division.
void reduceSecret(LvWord* r, const LvN& v, const LvModulus& q);
// a = a + b mod q for a, b below q, with a masked subtraction.
void addModCt(LvWord* a, const LvWord* b, const LvModulus& q);
// e = k + q or k + 2q, whichever has bit bits(q) set (k below q; e has
// q.digits() + 1 words): the padded nonce of a secret multiple, whose length
// bits(q) + 1 does not depend on k, chosen by mask.
void padNonce(LvWord* e, const LvWord* k, const LvModulus& q);

// A private value x in [2, q − 2] (q.digits() words): draws of len octets
// (at most twice the words of q), each reduced modulo q as reduceDraw does,
// drawn again while out of that range; the range is checked by masks and only
// whether a draw is kept is published. The draws are counted (countDraw).
void drawPrivate(LvWord* x, LvRbg* rbg, unsigned int len, const LvModulus& q);
// x in [2, 2^bits) (ceil(bits / 64) words): draws of whole words (as
// LvN::random takes them) with the bits above `bits` cleared, drawn again
// while below 2, checked the same way.
void drawShortPrivate(LvWord* x, LvRbg* rbg, unsigned int bits);
// The number of the words w[0 .. n) kept on all n words: no leading zero word
// is dropped, so its length does not follow a secret value.
LvN fixedNumber(const LvWord* w, unsigned int n);

// The leftmost bits of a digest as a number (FIPS 186-4 4.6, X9.62).
LvN digestToNumber(const unsigned char* digest, unsigned int digestLen, unsigned int orderBits);

// floor(sqrt(v)), by Newton's method from above in at most bits(v) + 2 steps.
LvN integerSqrt(const LvN& v);

// The cofactor of a curve over a field of q elements whose base point has
// the order n: floor((sqrt(q) + 1)^2 / n), exactly floor((q + 1 + s) / n) with
// s = floor(sqrt(4q)) (no multiple of n lies between q + 1 + s and the real
// value, which is below q + 2 + s). 0 for n = 0.
LvN curveCofactor(const LvN& q, const LvN& n);

}  // namespace lvdl

#endif
