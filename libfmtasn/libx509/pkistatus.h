// PKIStatusInfo (RFC 3161, RFC 4210) and InfoTypeAndValue (RFC 4210). The
// classes read, write, measure, hash and copy the values; they interpret none.
#ifndef LIBX509_PKISTATUS_H
#define LIBX509_PKISTATUS_H

#include "asnany.h"
#include "asnbitst.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnseql.h"

class PKIStatusInfo : public ASNsequenceF {
public:
    PKIStatusInfo();
    ~PKIStatusInfo() override;

    // Throws std::bad_alloc, leaving the strings empty, when the list cannot grow.
    PKIStatusInfo& operator=(const PKIStatusInfo& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger status;
    // PKIFreeText, each string held as received.
    ASNsequenceList<ASNany> statusString;
    ASNbitstr failInfo;
    bool statusStringPresent;
    bool failInfoPresent;
};

class InfoTypeAndValue : public ASNsequenceF {
public:
    InfoTypeAndValue();
    ~InfoTypeAndValue() override;

    InfoTypeAndValue& operator=(const InfoTypeAndValue& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId infoType;
    ASNany infoValue;
    bool infoValuePresent;
};

#endif
