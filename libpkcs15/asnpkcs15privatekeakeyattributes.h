// PrivateKEAKeyAttributes: the type attributes of a KEA private-key entry (its parameters in the X9.42 form).
#ifndef LIBPKCS15_ASNPKCS15PRIVATEKEAKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PRIVATEKEAKEYATTRIBUTES_H

#include "asnpkcs15dsakeyattributes.h"
#include "libfmtasn/libx509/dhparam.h"

class ASNPkcs15PrivateKEAKeyAttributes : public ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters> {
public:
    explicit ASNPkcs15PrivateKEAKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PrivateKEAKeyAttributes() override;
    ASNPkcs15PrivateKEAKeyAttributes& operator=(const ASNPkcs15PrivateKEAKeyAttributes& other)
    {
        ASNPkcs15DsaKeyAttributes<ASNinteger, X942DomainParameters>::operator=(other);
        return *this;
    }
};

#endif
