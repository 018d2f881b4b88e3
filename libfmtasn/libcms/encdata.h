// EncryptedData of CMS: SEQUENCE { version INTEGER, encryptedContentInfo
// EncryptedContentInfo }. The optional unprotectedAttrs [1] is not held: an
// encoding that carries it does not read.
#ifndef LIBCMS_ENCDATA_H
#define LIBCMS_ENCDATA_H

#include "asnint.h"
#include "asnseql.h"
#include "enccontent.h"

class EncryptedData : public ASNsequenceF {
public:
    EncryptedData();
    ~EncryptedData() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger version;
    EncryptedContentInfo encryptedContentInfo;
};

#endif
