// Usage: key usage bits and extended key usages (a certificate's trustedUsage).
#ifndef LIBPKCS15_ASNPKCS15USAGE_H
#define LIBPKCS15_ASNPKCS15USAGE_H

#include "libfmtasn/libasn/asnbitst.h"
#include "libfmtasn/libasn/asnobjid.h"
#include "asnpkcs15util.h"
#include "libfmtasn/libasn/asnseql.h"

class ASNPkcs15Usage : public ASNsequenceF {
public:
    explicit ASNPkcs15Usage(unsigned char tag = 0);
    ~ASNPkcs15Usage() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    ASNPkcs15Usage& operator=(const ASNPkcs15Usage& other);
    // Key-usage bits compared as the first 32 named bits; identifiers in order.
    bool operator==(const ASNPkcs15Usage& other) const;
    bool operator!=(const ASNPkcs15Usage& other) const { return !(*this == other); }

    ASNbitstr keyUsage;
    ASNPkcs15DerList<ASNobjectId> extKeyUsage;

    bool wasKeyUsage;
    bool wasExtKeyUsage;
};

#endif
