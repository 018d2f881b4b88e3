// PublicDHKeyAttributes: the type attributes of a DH public key.
#ifndef LIBPKCS15_ASNPKCS15PUBLICDHKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PUBLICDHKEYATTRIBUTES_H

#include "asnpkcs15dsakeyattributes.h"
#include "asnpkcs15dhpublickeychoice.h"
#include "libfmtasn/libx509/dhparam.h"

class ASNPkcs15PublicDHKeyAttributes : public ASNPkcs15DsaKeyAttributes<ASNPkcs15DHPublicKeyChoice, X942DomainParameters> {
public:
    explicit ASNPkcs15PublicDHKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PublicDHKeyAttributes() override;
    ASNPkcs15PublicDHKeyAttributes& operator=(const ASNPkcs15PublicDHKeyAttributes& other)
    {
        ASNPkcs15DsaKeyAttributes<ASNPkcs15DHPublicKeyChoice, X942DomainParameters>::operator=(other);
        return *this;
    }
    // Comparing the template part is enough because this class holds no state of its own. A field
    // added here would have to join both this and the assignment.
    bool operator==(const ASNPkcs15PublicDHKeyAttributes& other) const
    {
        return ASNPkcs15DsaKeyAttributes<ASNPkcs15DHPublicKeyChoice, X942DomainParameters>::operator==(other);
    }
    bool operator!=(const ASNPkcs15PublicDHKeyAttributes& other) const { return !(*this == other); }
};

#endif
