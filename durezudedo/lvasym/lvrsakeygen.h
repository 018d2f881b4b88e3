// RSA key generation from strong primes (Gordon's construction).
#ifndef LVASYM_LVRSAKEYGEN_H
#define LVASYM_LVRSAKEYGEN_H

#include "lvnumbers/lvn.h"
#include "lvrsakeys.h"

class LvRbg;

// Public-exponent choice: 0-1: 3, 2-3: 5, 4-5: 17, 6-7: 257, 8-9: 65537,
// 10-13: a random probable prime below 2^64, 2^128, 2^256, 2^512,
// 14 and above: a random probable prime about as long as lcm(p - 1, q - 1).
typedef int LvRsaPublicExponent;

void generateKeyPair(LvRsaPublicKey& publicKey, LvRsaPrivateKey& privateKey, unsigned int keyBits, LvRbg* rbg,
                     LvRsaPublicExponent publicExponent, int (*interrupt)(void*) = 0, void* interruptCtx = 0);
// A prime of exactly bits bits with p ≡ 1 (mod p1) and p ≡ -1 (mod p2).
LvN strongPrime(unsigned int bits, const LvN& p1, const LvN& p2, LvRbg* rbg, int (*interrupt)(void*) = 0,
                void* interruptCtx = 0);
// A probable prime in [2^100, 2^101 + 10000).
LvN largePrimeFactor(LvRbg* rbg);
// Whether the private key inverts the public key on a random block.
bool isComplementaryKeyPair(LvRsaPublicKey& publicKey, LvRsaPrivateKey& privateKey, LvRbg* rbg);

#endif
