// CommonDataObjectAttributes: application name and OID of a data object, with
// the iD member of the newer card layouts.
#ifndef LIBPKCS15_ASNPKCS15COMMONDATAOBJECTATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15COMMONDATAOBJECTATTRIBUTES_H

#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libasn/asnseql.h"
#include "libfmtasn/libasn/asnstr.h"

class ASNPkcs15CommonDataObjectAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15CommonDataObjectAttributes(unsigned char tag = 0);
    ~ASNPkcs15CommonDataObjectAttributes() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNPkcs15CommonDataObjectAttributes& operator=(const ASNPkcs15CommonDataObjectAttributes& other);

    ASNUtf8String applicationName;
    ASNobjectId applicationOID;
    ASNoctstr iD;

    bool wasApplicationName;
    bool wasApplicationOID;
    bool wasID;
    // Not encoded: allows a value with neither applicationName nor applicationOID.
    bool bAllowEmptyContents;

private:
    void checkWritable() const;
};

#endif
