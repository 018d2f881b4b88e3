// RSA public key: modulus and public exponent.
#include "lvrsakeys.h"

namespace lvrsa_detail {

// Big-endian octets without leading zeros (one 0x00 for zero); 0 and nothing
// written when the buffer is too short.
unsigned int numberOctets(const LvN& x, LvOctet* out, unsigned int outLen) {
    // The false asks for the minimal length; rawEncrypt passes true instead, since it needs
    // exactly k octets.
    return x.asOctetString(out, outLen, false);
}

}  // namespace lvrsa_detail

using lvrsa_detail::numberOctets;

// Both numbers start at zero, so getKeyBits gives 0 and isReady is false until a modulus and an
// exponent are set.
LvRsaPublicKey::LvRsaPublicKey() : n(LvN(), LV_MODULUS_MONTGOMERY), e() {}
LvRsaPublicKey::LvRsaPublicKey(const LvN& nv, const LvN& ev) : n(nv, LV_MODULUS_MONTGOMERY), e(ev) {}
LvRsaPublicKey::~LvRsaPublicKey() {}

unsigned int LvRsaPublicKey::getKeyBits() const { return n == 0u ? 0 : n.bits(); }
// Ready means just that both numbers are nonzero; neither size nor parity is looked at here.
bool LvRsaPublicKey::isReady() const { return n != 0u && e != 0u; }
bool LvRsaPublicKey::isValid() const { return true; }

const LvModulus& LvRsaPublicKey::getN() const { return n; }
unsigned int LvRsaPublicKey::getN(LvOctet* out, unsigned int outLen) const { return numberOctets(n, out, outLen); }
const LvN& LvRsaPublicKey::getE() const { return e; }
unsigned int LvRsaPublicKey::getE(LvOctet* out, unsigned int outLen) const { return numberOctets(e, out, outLen); }

// Each setter replaces one number and leaves the other, so a new key needs both setN and setE
// before rawEncrypt accepts it.
void LvRsaPublicKey::setN(const char* text) { n = LvModulus(text, LV_MODULUS_MONTGOMERY); }
void LvRsaPublicKey::setN(const LvOctet* octets, unsigned int len) {
    n = LvModulus(octets, len, 0, LV_MODULUS_MONTGOMERY);
}
void LvRsaPublicKey::setE(const char* text) { e = LvN(text); }
void LvRsaPublicKey::setE(const LvOctet* octets, unsigned int len) { e = LvN(octets, len, 0); }
