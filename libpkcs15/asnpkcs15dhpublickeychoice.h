// DH and DSA public keys of a public-key entry: the public value as an
// INTEGER, or a SubjectPublicKeyInfo.
#ifndef LIBPKCS15_ASNPKCS15DHPUBLICKEYCHOICE_H
#define LIBPKCS15_ASNPKCS15DHPUBLICKEYCHOICE_H

#include "asnpkcs15publickeychoice.h"
#include "libfmtasn/libasn/asnint.h"

// Shared by the DH and DSA key CHOICEs: raw INTEGER and building from it.
class ASNPkcs15IntegerPublicKeyChoice : public ASNPkcs15PublicKeyChoice<ASNinteger> {
public:
    explicit ASNPkcs15IntegerPublicKeyChoice(unsigned char tag) : ASNPkcs15PublicKeyChoice<ASNinteger>(tag, 0x02, 0x30)
    {
    }
    bool build(const ASNinteger& value);
    // Non-negative INTEGER of the unsigned big-endian bytes.
    bool build(const unsigned char* value, unsigned long length);
};

class ASNPkcs15DHPublicKeyChoice : public ASNPkcs15IntegerPublicKeyChoice {
public:
    explicit ASNPkcs15DHPublicKeyChoice(unsigned char tag = 0);
    ~ASNPkcs15DHPublicKeyChoice() override;
    // The public value: raw, or decoded into raw from a PKCS#3 or X9.42
    // SubjectPublicKeyInfo.
    const ASNinteger* getKey() const override;
    ASNPkcs15DHPublicKeyChoice& operator=(const ASNinteger& value)
    {
        build(value);
        return *this;
    }
    ASNPkcs15DHPublicKeyChoice& operator=(const ASNPkcs15DHPublicKeyChoice& other)
    {
        ASNchoice::operator=(other);
        return *this;
    }
};

class ASNPkcs15DSAPublicKeyChoice : public ASNPkcs15IntegerPublicKeyChoice {
public:
    explicit ASNPkcs15DSAPublicKeyChoice(unsigned char tag = 0);
    ~ASNPkcs15DSAPublicKeyChoice() override;
    // The public value: raw, or the decoded key of a DSA SubjectPublicKeyInfo.
    const ASNinteger* getKey() const override;
    ASNPkcs15DSAPublicKeyChoice& operator=(const ASNinteger& value)
    {
        build(value);
        return *this;
    }
    ASNPkcs15DSAPublicKeyChoice& operator=(const ASNPkcs15DSAPublicKeyChoice& other)
    {
        ASNchoice::operator=(other);
        return *this;
    }
};

#endif
