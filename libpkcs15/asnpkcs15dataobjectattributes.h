// DataObjectAttributes: the value of a data object: a path to the card file
// that holds the data, or the data itself kept as one opaque element.
#ifndef LIBPKCS15_ASNPKCS15DATAOBJECTATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15DATAOBJECTATTRIBUTES_H

#include "asnpkcs15objectvalue.h"

class ASNPkcs15DataObjectAttributes : public ASNPkcs15ObjectValue<ASNany> {
public:
    explicit ASNPkcs15DataObjectAttributes(unsigned char tag = 0);
    ~ASNPkcs15DataObjectAttributes() override;
    long read_contents(GenericFile* file, long length) override;
    ASNPkcs15DataObjectAttributes& operator=(const ASNPkcs15DataObjectAttributes& other);
};

#endif
