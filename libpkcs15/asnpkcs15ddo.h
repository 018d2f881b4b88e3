// DDO: the discretionary data of an EF.DIR record, the union of the PKCS#15
// form (oid, ODF path, token information path, unused-space path) and the
// ISO/IEC 7816-15 form (oid, paths and the application's AID).
#ifndef LIBPKCS15_ASNPKCS15DDO_H
#define LIBPKCS15_ASNPKCS15DDO_H

#include "asnpkcs15path.h"
#include "libfmtasn/libasn/asnobjid.h"

class ASNPkcs15DDO : public ASNsequenceF {
public:
    explicit ASNPkcs15DDO(unsigned char tag = 0);
    ASNPkcs15DDO(const ASNPkcs15DDO& other, unsigned char tag);
    ~ASNPkcs15DDO() override;
    void clean() override;
    // Only its own tag number: the ASN.1 layer takes any of the class.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool isValidPkcs15() const { return wasOid && !wasAid; }
    bool isValidIso781615() const { return !wasUnusedPath; }

    ASNPkcs15DDO& operator=(const ASNPkcs15DDO& other);

    ASNobjectId oid;
    ASNPkcs15Path odfPath;
    ASNPkcs15Path tokenInfoPath;
    ASNPkcs15Path unusedPath;
    ASNoctstr aid;

    bool wasOid;
    bool wasOdfPath;
    bool wasTokenInfoPath;
    bool wasUnusedPath;
    bool wasAid;
    // The unused-space path came before the token information path: the
    // two are written back in the order they were read.
    bool unusedPathFirst;
};

#endif
