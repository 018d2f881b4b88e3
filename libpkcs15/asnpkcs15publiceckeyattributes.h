// PublicECKeyAttributes: the type attributes of an EC public-key entry.
#ifndef LIBPKCS15_ASNPKCS15PUBLICECKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PUBLICECKEYATTRIBUTES_H

#include "asnpkcs15dsakeyattributes.h"
#include "asnpkcs15ecpublickeychoice.h"
#include "libfmtasn/libx509/ecdomain.h"

// Uses the same template as the DH and DSA attributes, but with EC domain parameters.
// ASNPkcs15PublicKeyType::getKeyParams() reaches those parameters through the keyInfo member that
// the template provides.
class ASNPkcs15PublicECKeyAttributes : public ASNPkcs15DsaKeyAttributes<ASNPkcs15ECPublicKeyChoice, ECDomainParameters> {
public:
    explicit ASNPkcs15PublicECKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15PublicECKeyAttributes() override;
    ASNPkcs15PublicECKeyAttributes& operator=(const ASNPkcs15PublicECKeyAttributes& other)
    {
        ASNPkcs15DsaKeyAttributes<ASNPkcs15ECPublicKeyChoice, ECDomainParameters>::operator=(other);
        return *this;
    }
    // Delegates to the template because no state is added here. ASNPkcs15PublicKeyType relies on
    // this operator when it compares the type attributes of two EC entries.
    bool operator==(const ASNPkcs15PublicECKeyAttributes& other) const
    {
        return ASNPkcs15DsaKeyAttributes<ASNPkcs15ECPublicKeyChoice, ECDomainParameters>::operator==(other);
    }
    bool operator!=(const ASNPkcs15PublicECKeyAttributes& other) const { return !(*this == other); }
};

#endif
