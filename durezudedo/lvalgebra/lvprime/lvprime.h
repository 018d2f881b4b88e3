// Primality of LvN: Rabin-Miller with random or fixed bases, the deterministic
// Jacobi-sums proof, sieved searches for the next (probable) prime and elements
// of prime and prime-power order modulo a prime.
#ifndef LVALGEBRA_LVPRIME_H
#define LVALGEBRA_LVPRIME_H

#include <cstdint>

#include "lvjacobisums.h"
#include "lvnumbers/lvn.h"

class LvRbg;

// The first 40,000 primes in increasing order, 2 to 479,909.
extern const uint32_t lvPrimes[40000];
extern const uint32_t lvPrimesCount;

// Rabin-Miller iterations for a number of the given bit length.
unsigned int lvRabinMillerIterations(unsigned int bits);

// Deterministic: the Jacobi-sums proof.
bool isPrime(const LvN& n);
// Rabin-Miller with lvRabinMillerIterations(bits) bases: random in [1, n - 1]
// with a generator, the first table primes without one (null).
bool isStrongPseudoPrime(const LvN& n, LvRbg* rbg);
// For numbers from outside (domain parameters, curve orders read from files):
// Rabin-Miller with 64 bases drawn from a generator seeded by the operating
// system, so a chosen composite passes with probability at most 4^-64 (the
// iteration counts above assume random candidates, not adversarial ones).
bool isProbablePrimeHostile(const LvN& n);
// True when n is a strong probable prime to every one of the count bases.
bool rabinMillerTest(const LvN& n, const LvN* bases, unsigned int count);
bool rabinMillerTest(const LvN& n, const LvN& base);

// The least number above n that passes the sieve and Rabin-Miller (bases drawn
// afresh per candidate, as for isStrongPseudoPrime).
LvN nextStrongPseudoPrime(const LvN& n, LvRbg* rbg);
// The least number above n that passes the sieve and isPrime.
LvN nextPrime(const LvN& n);

// For a prime p and a prime q dividing p - 1: an element of order q mod p.
LvN rootOfPrimeDegree(const LvN& p, const LvN& q);
// For p, q and k with q^k dividing p - 1: an element of order q^k mod p.
LvN rootOfPrimePowerDegree(const LvN& p, const LvN& q, unsigned int k);

#endif
