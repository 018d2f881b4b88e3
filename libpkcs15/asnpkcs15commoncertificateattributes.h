// CommonCertificateAttributes: the iD linking a certificate to its key, its CA
// flag, key identifiers, the hash of an out-of-band certificate and trust.
#ifndef LIBPKCS15_ASNPKCS15COMMONCERTIFICATEATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15COMMONCERTIFICATEATTRIBUTES_H

#include "asnpkcs15keyidentifier.h"
#include "asnpkcs15keyidentifiers.h"
#include "asnpkcs15usage.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnbool.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libasn/asnseql.h"

class ASNPkcs15CommonCertificateAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15CommonCertificateAttributes(unsigned char tag = 0);
    ~ASNPkcs15CommonCertificateAttributes() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNPkcs15CommonCertificateAttributes& operator=(const ASNPkcs15CommonCertificateAttributes& other);

    ASNoctstr iD;
    ASNbool authority;
    ASNPkcs15KeyIdentifier identifier;
    // Held as received: [0] OOBCertHash, implicit or explicit.
    ASNany certHash;
    ASNPkcs15Usage trustedUsage;
    ASNPkcs15KeyIdentifiers identifiers;
    ASNbool implicitTrust;

    bool wasAuthority;
    bool wasIdentifier;
    bool wasCertHash;
    bool wasTrustedUsage;
    bool wasIdentifiers;
    bool wasImplicitTrust;

private:
    void resetTagging();
};

#endif
