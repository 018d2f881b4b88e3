// PrivateECKeyAttributes: the type attributes of an EC private-key entry.
#ifndef LIBPKCS15_ASNPKCS15PRIVATEECKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PRIVATEECKEYATTRIBUTES_H

#include "asnpkcs15dsakeyattributes.h"
#include "libfmtasn/libx509/ecdomain.h"

class ASNPkcs15PrivateECKeyAttributes : public ASNPkcs15DsaKeyAttributes<ASNinteger, ECDomainParameters> {
public:
    explicit ASNPkcs15PrivateECKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PrivateECKeyAttributes() override;
    ASNPkcs15PrivateECKeyAttributes& operator=(const ASNPkcs15PrivateECKeyAttributes& other)
    {
        ASNPkcs15DsaKeyAttributes<ASNinteger, ECDomainParameters>::operator=(other);
        return *this;
    }
};

#endif
