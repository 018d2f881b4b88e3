#include "issuerserial.h"

#include <new>

#include "asnany.h"

IssuerAndSerialNumber::IssuerAndSerialNumber() : ASNsequenceF(0x30), issuer(0x30), serialNumber(0) {}

IssuerAndSerialNumber::~IssuerAndSerialNumber() {}

IssuerAndSerialNumber& IssuerAndSerialNumber::operator=(const IssuerAndSerialNumber& other)
{
    if (this == &other)
        return *this;
    issuer = other.issuer;
    serialNumber = other.serialNumber;
    takeLengthForms(other);
    return *this;
}

long IssuerAndSerialNumber::read_contents(GenericFile* file, long length)
{
    // The issuer is a Name and the serial an INTEGER, under their universal
    // identifiers only.
    issuer.flags &= ~ASN_FLAG_TAGGED;
    serialNumber.flags &= ~ASN_FLAG_TAGGED;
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

IssuerSerial::IssuerSerial() : ASNsequenceF(0x30), issuer(0x30), serial(0), bareIssuer(0x30), issuerIsBareName(false)
{
}

IssuerSerial::~IssuerSerial() {}

IssuerSerial& IssuerSerial::operator=(const IssuerSerial& other)
{
    if (this == &other)
        return *this;
    issuer.Clean();
    for (__ListPosition* p = other.issuer.GetHeadPosition(); p != nullptr;) {
        const GeneralName* src = other.issuer.GetNext(p);
        GeneralName* dst = new GeneralName();
        try {
            issuer.AddTail(dst);
        } catch (...) {
            delete dst;
            issuer.Clean();
            throw std::bad_alloc();
        }
        *dst = *src;
    }
    serial = other.serial;
    issuerIsBareName = other.issuerIsBareName;
    bareIssuer = other.bareIssuer;
    takeLengthForms(other);
    return *this;
}

const ASNobject& IssuerSerial::writtenIssuer() const
{
    if (issuerIsBareName)
        return bareIssuer;
    return issuer;
}

long IssuerSerial::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    ASNany element(TAG_ANY);
    const long r = element.read(file, length, f);
    if (r <= 0)
        return r;
    issuer.Clean();
    issuerIsBareName = false;
    if (issuer.readAny(&element) != 1) {
        // Not GeneralNames: try a bare Name, which some encoders put there.
        issuer.Clean();
        const int pr = bareIssuer.readAny(&element);
        // Neither form: -1; memory ran out while parsing: 0.
        if (pr != 1)
            return pr == EASN_MEM ? EASN_NOMATCH : EASN_FILE;
        issuerIsBareName = true;
        GeneralName* gn = new GeneralName();
        try {
            issuer.AddTail(gn);
        } catch (...) {
            delete gn;
            return EASN_MEM;
        }
        gn->build(bareIssuer);
    }
    if (r >= length)
        return EASN_NOMATCH;
    const long r2 = serial.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long IssuerSerial::write_contents(GenericFile* file) const
{
    long r = writtenIssuer().write(file);
    if (r <= 0)
        return r;
    r = serial.write(file);
    return r <= 0 ? r : 1;
}

long IssuerSerial::lenOfBody() const { return writtenIssuer().getLength() + serial.getLength(); }

void IssuerSerial::digestOfBody(LvHash* hash) const
{
    writtenIssuer().computeDigest(hash);
    serial.computeDigest(hash);
}
