// EF.DIR records of other kinds than the plain application template: the
// SigG application's template (identifier D2 76 00 00 66 01) and the record
// some cards write with the identifier and label tags exchanged.
#ifndef LIBPKCS15_ASNSIGGDIRRECORD_H
#define LIBPKCS15_ASNSIGGDIRRECORD_H

#include "asnpkcs15dirrecord.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnstr.h"

extern const unsigned char asnSigGAppName[];
extern const unsigned int asnSigGAppNameLength;

class ASNSigGDirRecord : public ASNsequenceF {
public:
    ASNSigGDirRecord();
    ~ASNSigGDirRecord() override;
    void clean() override;
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Identifier D2 76 00 00 66 01, path 3F00 DF01, the label when given.
    bool build(const char* labelText);
    // A new record built as above, owned by the caller; null on failure.
    static ASNSigGDirRecord* createNew(const char* labelText);

    // Number of path entries; -1 for an odd byte count, -2 when `ids` holds
    // fewer than needed, 0 for an empty path.
    int getPath(unsigned short* ids, int capacity) const;
    bool setPath(const unsigned short* ids, int count);

    ASNSigGDirRecord& operator=(const ASNSigGDirRecord& other);

    ASNoctstr aid;
    ASNUtf8String label;
    ASNoctstr path;
    ASNany discretionary;

    bool wasLabel;
    bool wasDiscretionary;
};

// A DIR record read with 0x4F as its label and 0x50 as its application
// identifier, which must be the PKCS#15 one. It writes as a plain record.
class ASNPkcs15DIRRecord_Cryptotech : public ASNPkcs15DIRRecord {
public:
    explicit ASNPkcs15DIRRecord_Cryptotech(unsigned char tag = 0x61) : ASNPkcs15DIRRecord(tag) {}
    ~ASNPkcs15DIRRecord_Cryptotech() override;
    long read_contents(GenericFile* file, long length) override;
};

#endif
