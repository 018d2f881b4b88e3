// PublicDSAKeyAttributes: the type attributes of a DSA public key (X9.42 domain parameters).
#ifndef LIBPKCS15_ASNPKCS15PUBLICDSAKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PUBLICDSAKEYATTRIBUTES_H

#include "asnpkcs15dsakeyattributes.h"
#include "asnpkcs15dhpublickeychoice.h"
#include "libfmtasn/libx509/dhparam.h"

// Differs from the DH attributes only in the key choice it passes to the shared template; the
// domain parameter type is the same. With no data or coding methods added, the template determines
// the encoding.
class ASNPkcs15PublicDSAKeyAttributes : public ASNPkcs15DsaKeyAttributes<ASNPkcs15DSAPublicKeyChoice, X942DomainParameters> {
public:
    explicit ASNPkcs15PublicDSAKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PublicDSAKeyAttributes() override;
    ASNPkcs15PublicDSAKeyAttributes& operator=(const ASNPkcs15PublicDSAKeyAttributes& other)
    {
        ASNPkcs15DsaKeyAttributes<ASNPkcs15DSAPublicKeyChoice, X942DomainParameters>::operator=(other);
        return *this;
    }
    // Looks at the template part only, which is the whole state here. The inequality below negates
    // this result, so the two cannot disagree.
    bool operator==(const ASNPkcs15PublicDSAKeyAttributes& other) const
    {
        return ASNPkcs15DsaKeyAttributes<ASNPkcs15DSAPublicKeyChoice, X942DomainParameters>::operator==(other);
    }
    bool operator!=(const ASNPkcs15PublicDSAKeyAttributes& other) const { return !(*this == other); }
};

#endif
