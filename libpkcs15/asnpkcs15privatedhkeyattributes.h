// PrivateDHKeyAttributes: the type attributes of a DH private-key entry.
#ifndef LIBPKCS15_ASNPKCS15PRIVATEDHKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PRIVATEDHKEYATTRIBUTES_H

#include "asnpkcs15dsakeyattributes.h"
#include "libfmtasn/libx509/dhparam.h"

class ASNPkcs15PrivateDHKeyAttributes : public ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters> {
public:
    explicit ASNPkcs15PrivateDHKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PrivateDHKeyAttributes() override;
    ASNPkcs15PrivateDHKeyAttributes& operator=(const ASNPkcs15PrivateDHKeyAttributes& other)
    {
        ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters>::operator=(other);
        return *this;
    }
};

#endif
