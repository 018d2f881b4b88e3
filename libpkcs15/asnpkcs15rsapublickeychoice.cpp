// Keeps one RSA public key in a choice between a raw key and a SubjectPublicKeyInfo. The builders
// and the key assignment fill the raw form and mark it as chosen in their last step, while getKey
// hands out the key from whichever form is chosen.
#define ASN_UNIT "libpkcs15/asnpkcs15rsapublickeychoice"
#include "asnpkcs15rsapublickeychoice.h"

#include <new>

ASNPkcs15RSAPublicKeyChoice::ASNPkcs15RSAPublicKeyChoice(unsigned char tag)
    : ASNPkcs15PublicKeyChoice<RSAPublicKey>(tag, 0x30, 0xA1)
{
}

ASNPkcs15RSAPublicKeyChoice::~ASNPkcs15RSAPublicKeyChoice() = default;

const RSAPublicKey* ASNPkcs15RSAPublicKeyChoice::getKey() const
{
    if (getChosen() == &raw)
        return &raw;
    // The pointer leads into this object, and the caller gets null when the chosen form is an info
    // whose key is not RSA.
    if (getChosen() == &spki && spki.isRsaKey())
        return &spki.rsaKey;
    return nullptr;
}

bool ASNPkcs15RSAPublicKeyChoice::build(const RSAPublicKey& key)
{
    raw = key;
    if (!spki.buildRSA(key))
        throw std::bad_alloc();
    setChosen(&raw);
    return true;
}

bool ASNPkcs15RSAPublicKeyChoice::build(const unsigned char* modulus, unsigned long modulusLength,
                                        const unsigned char* exponent, unsigned long exponentLength)
{
    // A null pointer skips its component, so a modulus given alone keeps the exponent set before.
    if (modulus != nullptr && !raw.setModulus(modulus, modulusLength))
        throw std::bad_alloc();
    if (exponent != nullptr && !raw.setPublicExponent(exponent, exponentLength))
        throw std::bad_alloc();
    setChosen(&raw);
    return true;
}

bool ASNPkcs15RSAPublicKeyChoice::build(const ASNinteger* modulus, ASNinteger* exponent)
{
    if (modulus != nullptr && !raw.setModulus(*modulus))
        throw std::bad_alloc();
    if (exponent != nullptr && !raw.setPublicExponent(*exponent))
        throw std::bad_alloc();
    setChosen(&raw);
    return true;
}

ASNPkcs15RSAPublicKeyChoice& ASNPkcs15RSAPublicKeyChoice::operator=(const RSAPublicKey& key)
{
    raw = key;
    setChosen(&raw);
    return *this;
}
