// IssuerAndSerialNumber (RFC 5652, 10.2.4): the issuer's distinguished name and
// the certificate's serial number, naming a signer or a recipient.
#ifndef LIBX509_ISSUERSERIAL_H
#define LIBX509_ISSUERSERIAL_H

#include "asnseql.h"
#include "asnint.h"
#include "dname.h"

class IssuerAndSerialNumber : public ASNsequenceF {
public:
    IssuerAndSerialNumber();
    ~IssuerAndSerialNumber() override;

    IssuerAndSerialNumber& operator=(const IssuerAndSerialNumber& other);

    // Accepts the issuer and the serial number under a non-universal tag too
    // and writes that tag back.
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    DistinguishedName issuer;
    ASNinteger serialNumber;
};

#endif
