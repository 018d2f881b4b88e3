// PrivateDSAKeyAttributes: the type attributes of a DSA private-key entry (its parameters in the X9.42 form).
#ifndef LIBPKCS15_ASNPKCS15PRIVATEDSAKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PRIVATEDSAKEYATTRIBUTES_H

#include "asnpkcs15dsakeyattributes.h"
#include "libfmtasn/libx509/dhparam.h"

class ASNPkcs15PrivateDSAKeyAttributes : public ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters> {
public:
    explicit ASNPkcs15PrivateDSAKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PrivateDSAKeyAttributes() override;
    ASNPkcs15PrivateDSAKeyAttributes& operator=(const ASNPkcs15PrivateDSAKeyAttributes& other)
    {
        ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters>::operator=(other);
        return *this;
    }
};

#endif
