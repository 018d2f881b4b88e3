// Inside the RSA schemes: the checked private exponentiation and helpers
// shared by signing and decryption.
#ifndef LVASYM_LVRSAPRIVATEOP_H
#define LVASYM_LVRSAPRIVATEOP_H

#include "lvnumbers/lvzn.h"
#include "lvrsakeys.h"

namespace lvrsa_detail {

// Bits of the masking random for a modulus of nBits bits.
unsigned int maskingBits(unsigned int nBits);

// A masking pair for the key: a = r^e, b = r^-1 (mod n) for a random r of
// maskingBits drawn from the generator, or from the operating system when
// rbg is null. Raises when the key has no public exponent.
void makeMask(const LvRsaPrivateKey& key, LvRbg* rbg, LvZn& a, LvZn& b);

// s = x^d mod n as a secret power over the bit length of n (modulo p and q
// separately when the key carries CRT data).
LvZn privatePower(const LvRsaPrivateKey& key, const LvZn& x);

// x^e mod n for 0 <= x < n and a public exponent e: on the words of n in its
// Montgomery form when e fits in a word (the RSA exponents), else through LvZn.
LvN publicPower(const LvN& x, const LvN& e, const LvModulus& n);

// Checks s^e = x before a private result leaves the scheme, so that a faulty
// key or a computation fault cannot hand out a value that reveals p or q.
void checkPrivateResult(const LvRsaPrivateKey& key, const LvZn& s, const LvZn& x);

// The unmasking of the masked power s by b (the masking pair's inverse as a
// number below n), the check of the result against the public key and its k
// big-endian octets into out, on the words of n throughout
// (lvmontk::finishPrivate): nothing of the result's value decides a length,
// a branch or an address, its leading zero octets included. x is the input
// below n. False, with nothing done, where n has no Montgomery form
// (an even modulus); raises LvInvalidKeyException when the check fails.
bool finishPrivateFixed(const LvRsaPrivateKey& key, const LvZn& s, const LvN& b, const LvN& x, LvOctet* out,
                        unsigned int k);

// Constant-time equality of two octet strings of the same length.
bool ctEqual(const LvOctet* a, const LvOctet* b, unsigned int len);

unsigned int numberOctets(const LvN& x, LvOctet* out, unsigned int outLen);

}  // namespace lvrsa_detail

#endif
