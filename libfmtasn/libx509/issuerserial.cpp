#include "issuerserial.h"

IssuerAndSerialNumber::IssuerAndSerialNumber() : ASNsequenceF(0x30), issuer(0x30), serialNumber(0) {}

IssuerAndSerialNumber::~IssuerAndSerialNumber() {}

IssuerAndSerialNumber& IssuerAndSerialNumber::operator=(const IssuerAndSerialNumber& other)
{
    if (this == &other)
        return *this;
    issuer = other.issuer;
    serialNumber = other.serialNumber;
    return *this;
}

long IssuerAndSerialNumber::read_contents(GenericFile* file, long length)
{
    flags |= ASN_FLAG_TAGGED;
    issuer.flags |= ASN_FLAG_TAGGED;
    serialNumber.flags |= ASN_FLAG_TAGGED;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    const long r = issuer.read(file, length, f);
    if (r <= 0)
        return r;
    if (r >= length)
        return EASN_NOMATCH;
    const long r2 = serialNumber.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long IssuerAndSerialNumber::write_contents(GenericFile* file) const
{
    long r = issuer.write(file);
    if (r <= 0)
        return r;
    r = serialNumber.write(file);
    return r <= 0 ? r : 1;
}

long IssuerAndSerialNumber::lenOfBody() const { return issuer.getLength() + serialNumber.getLength(); }

void IssuerAndSerialNumber::digestOfBody(LvHash* hash) const
{
    issuer.computeDigest(hash);
    serialNumber.computeDigest(hash);
}
