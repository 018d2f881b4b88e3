// PublicRSAKeyAttributes: the type attributes of an RSA public-key entry.
#ifndef LIBPKCS15_ASNPKCS15PUBLICRSAKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PUBLICRSAKEYATTRIBUTES_H

#include "asnpkcs15rsakeyattributes.h"
#include "asnpkcs15rsapublickeychoice.h"

// Fixes the value type of the RSA attribute template to the public key choice. The template holds
// all the state and does the coding; ASNPkcs15PublicKeyType embeds this class as the
// typeAttributes of its rsaKey.
class ASNPkcs15PublicRSAKeyAttributes : public ASNPkcs15RsaKeyAttributes<ASNPkcs15RSAPublicKeyChoice> {
public:
    explicit ASNPkcs15PublicRSAKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PublicRSAKeyAttributes() override;
    ASNPkcs15PublicRSAKeyAttributes& operator=(const ASNPkcs15PublicRSAKeyAttributes& other)
    {
        ASNPkcs15RsaKeyAttributes<ASNPkcs15RSAPublicKeyChoice>::operator=(other);
        return *this;
    }
    // Forwards to the template, which ignores keyInfo when neither side has it.
    bool operator==(const ASNPkcs15PublicRSAKeyAttributes& other) const
    {
        return ASNPkcs15RsaKeyAttributes<ASNPkcs15RSAPublicKeyChoice>::operator==(other);
    }
    bool operator!=(const ASNPkcs15PublicRSAKeyAttributes& other) const { return !(*this == other); }
};

#endif
