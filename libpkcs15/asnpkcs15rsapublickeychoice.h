// RSA public key of a public-key entry: RSAPublicKey, or a
// SubjectPublicKeyInfo [1] of any RSA key algorithm.
#ifndef LIBPKCS15_ASNPKCS15RSAPUBLICKEYCHOICE_H
#define LIBPKCS15_ASNPKCS15RSAPUBLICKEYCHOICE_H

#include "asnpkcs15publickeychoice.h"
#include "libfmtasn/libx509/rsapukey.h"

class ASNPkcs15RSAPublicKeyChoice : public ASNPkcs15PublicKeyChoice<RSAPublicKey> {
public:
    explicit ASNPkcs15RSAPublicKeyChoice(unsigned char tag = 0);
    ~ASNPkcs15RSAPublicKeyChoice() override;

    // The decoded key of an RSA SubjectPublicKeyInfo, or the raw key.
    const RSAPublicKey* getKey() const override;

    // Raw takes the key and spki an rsaEncryption form of it; raw chosen.
    bool build(const RSAPublicKey& key);
    // Sets the components given (unsigned big-endian); raw chosen, spki untouched.
    bool build(const unsigned char* modulus, unsigned long modulusLength, const unsigned char* exponent,
               unsigned long exponentLength);
    bool build(const ASNinteger* modulus, ASNinteger* exponent);
    ASNPkcs15RSAPublicKeyChoice& operator=(const RSAPublicKey& key);
    ASNPkcs15RSAPublicKeyChoice& operator=(const ASNPkcs15RSAPublicKeyChoice& other)
    {
        ASNPkcs15PublicKeyChoice<RSAPublicKey>::operator=(other);
        return *this;
    }
};

#endif
