// PrivateRSAKeyAttributes: the type attributes of an RSA private-key entry.
#ifndef LIBPKCS15_ASNPKCS15PRIVATERSAKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PRIVATERSAKEYATTRIBUTES_H

#include "asnpkcs15rsakeyattributes.h"
#include "asnpkcs15rsaprivatekeyobject.h"

// Fixes the value type of the RSA attribute template to the private key object. It adds no data,
// so decoding, encoding, length and digest all run in the template.
class ASNPkcs15PrivateRSAKeyAttributes : public ASNPkcs15RsaKeyAttributes<ASNPkcs15RSAPrivateKeyObject> {
public:
    explicit ASNPkcs15PrivateRSAKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PrivateRSAKeyAttributes() override;
    // Returns the derived type; the template does the copying and raises ZirizException when this
    // object is flagged constant.
    ASNPkcs15PrivateRSAKeyAttributes& operator=(const ASNPkcs15PrivateRSAKeyAttributes& other)
    {
        ASNPkcs15RsaKeyAttributes<ASNPkcs15RSAPrivateKeyObject>::operator=(other);
        return *this;
    }
};

#endif
