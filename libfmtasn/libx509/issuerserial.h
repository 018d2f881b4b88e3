// IssuerAndSerialNumber (RFC 5652, 10.2.4): the issuer's distinguished name and
// the certificate's serial number, naming a signer or a recipient.
#ifndef LIBX509_ISSUERSERIAL_H
#define LIBX509_ISSUERSERIAL_H

#include "asnseql.h"
#include "asnint.h"
#include "dname.h"
#include "gennames.h"

class IssuerAndSerialNumber : public ASNsequenceF {
public:
    IssuerAndSerialNumber();
    ~IssuerAndSerialNumber() override;

    IssuerAndSerialNumber& operator=(const IssuerAndSerialNumber& other);

    // The issuer and the serial number under their universal identifiers;
    // any other identifier is refused.
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    DistinguishedName issuer;
    ASNinteger serialNumber;
};

// IssuerSerial of the ESS signing-certificate attributes (RFC 2634, RFC 5035):
// the issuer as GeneralNames and the serial number. An issuer given as a bare
// Name is kept in that form for writing, and is also listed in the
// GeneralNames as a directoryName.
class IssuerSerial : public ASNsequenceF {
public:
    IssuerSerial();
    ~IssuerSerial() override;

    // Throws std::bad_alloc, leaving the GeneralNames empty, when a name cannot
    // be appended.
    IssuerSerial& operator=(const IssuerSerial& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNsequenceList<GeneralName> issuer;
    ASNinteger serial;
    DistinguishedName bareIssuer;
    bool issuerIsBareName;

private:
    const ASNobject& writtenIssuer() const;
};

#endif
