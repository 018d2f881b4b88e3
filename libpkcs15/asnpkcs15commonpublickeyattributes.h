// CommonPublicKeyAttributes: the subject of a public key and its trusted usage
// [0], plus the key's EC domain parameters and public value, which this
// system keeps here for the attribute layer. The components may come in any
// order and are written in definition order.
#ifndef LIBPKCS15_ASNPKCS15COMMONPUBLICKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15COMMONPUBLICKEYATTRIBUTES_H

#include "asnpkcs15usage.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libx509/dname.h"
#include "libfmtasn/libx509/ecdomain.h"

class ASNPkcs15CommonPublicKeyAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15CommonPublicKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15CommonPublicKeyAttributes() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNPkcs15CommonPublicKeyAttributes& operator=(const ASNPkcs15CommonPublicKeyAttributes& other);
    bool operator==(const ASNPkcs15CommonPublicKeyAttributes& other) const;
    bool operator!=(const ASNPkcs15CommonPublicKeyAttributes& other) const { return !(*this == other); }

    DistinguishedName subjectName;
    ASNPkcs15Usage trustedUsage;
    // Untagged ECParameters, whatever else the record holds.
    ECDomainParameters domainParameters;
    ASNoctstr keyValue;

    bool wasSubjectName;
    bool wasTrustedUsage;
    bool wasDomainParameters;
    bool wasKeyValue;
};

#endif
