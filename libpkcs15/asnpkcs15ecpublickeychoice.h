// EC public key of a public-key entry: the ECPoint OCTET STRING, or a
// SubjectPublicKeyInfo of an EC key algorithm.
#ifndef LIBPKCS15_ASNPKCS15ECPUBLICKEYCHOICE_H
#define LIBPKCS15_ASNPKCS15ECPUBLICKEYCHOICE_H

#include "asnpkcs15publickeychoice.h"
#include "libfmtasn/libasn/asnocstr.h"

class ASNPkcs15ECPublicKeyChoice : public ASNPkcs15PublicKeyChoice<ASNoctstr> {
public:
    explicit ASNPkcs15ECPublicKeyChoice(unsigned char tag = 0);
    ~ASNPkcs15ECPublicKeyChoice() override;

    // The point: raw, or copied into raw from an EC SubjectPublicKeyInfo
    // (which stays chosen).
    const ASNoctstr* getKey() const override;

    bool build(const ASNoctstr& point);
    bool build(const unsigned char* point, unsigned long length);
    ASNPkcs15ECPublicKeyChoice& operator=(const ASNoctstr& point);
    ASNPkcs15ECPublicKeyChoice& operator=(const ASNPkcs15ECPublicKeyChoice& other)
    {
        ASNPkcs15PublicKeyChoice<ASNoctstr>::operator=(other);
        return *this;
    }
};

#endif
