// CommonAuthenticationObjectAttributes: iD, card reference and security
// environment of an authentication (PIN) object.
#ifndef LIBPKCS15_ASNPKCS15COMMONAUTHENTICATIONOBJECTATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15COMMONAUTHENTICATIONOBJECTATTRIBUTES_H

#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libasn/asnseql.h"

class ASNPkcs15CommonAuthObjectAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15CommonAuthObjectAttributes(unsigned char tag = 0);
    // The tag has no default, so this is not a copy constructor in the language's sense; callers
    // must say under which tag the copy is to be encoded.
    ASNPkcs15CommonAuthObjectAttributes(const ASNPkcs15CommonAuthObjectAttributes& other, unsigned char tag);
    ~ASNPkcs15CommonAuthObjectAttributes() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // authReference and seIdentifier equal to all ones stay absent.
    int build(const unsigned char* authId, unsigned long length, unsigned long authReference,
              unsigned long seIdentifier);
    // Keeps this object's own tag.
    ASNPkcs15CommonAuthObjectAttributes& operator=(const ASNPkcs15CommonAuthObjectAttributes& other);
    // Compares members and their presence; the tags of the two sequences are not considered.
    bool operator==(const ASNPkcs15CommonAuthObjectAttributes& other) const;
    bool operator!=(const ASNPkcs15CommonAuthObjectAttributes& other) const { return !(*this == other); }

    // May be present and empty, so test wasAuthId and not the length.
    ASNoctstr authId;
    ASNinteger authReference;
    ASNinteger seIdentifier;

    // Set these together with the members when filling the object without build(); they alone
    // decide what is encoded.
    bool wasAuthId;
    bool wasAuthReference;
    bool wasSeIdentifier;
};

#endif
