// Path: a card file named by its chain of 16-bit file identifiers, optionally
// with an offset and a length of the data inside it.
#ifndef LIBPKCS15_ASNPKCS15PATH_H
#define LIBPKCS15_ASNPKCS15PATH_H

#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libasn/asnseql.h"

class ASNPkcs15Path : public ASNsequenceF {
public:
    explicit ASNPkcs15Path(unsigned char tag = 0);
    ~ASNPkcs15Path() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Number of identifiers (null ids), -1 for an odd path, -2 when `capacity`
    // is too small.
    int getPath(unsigned short* ids, int capacity) const;
    bool setPath(const unsigned short* ids, int count);
    int setIndexAndLength(unsigned long index, unsigned long length);
    bool build(const unsigned short* ids, int count, unsigned long index, unsigned long length);
    ASNPkcs15Path& operator=(const ASNPkcs15Path& other);

    ASNoctstr path;
    ASNinteger index;
    ASNinteger length;

    bool wasIndex;
    bool wasLength;
};

#endif
