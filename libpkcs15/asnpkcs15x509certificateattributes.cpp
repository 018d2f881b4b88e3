#define ASN_UNIT "libpkcs15/asnpkcs15x509certificateattributes"
#include "asnpkcs15x509certificateattributes.h"

#include "MemFile.h"
#include "asnpkcs15util.h"

ASNPkcs15X509CertificateAttributes::ASNPkcs15X509CertificateAttributes(unsigned char tag)
    : ASNsequenceF(tag), value(0), subject(0x30), issuer(0xA0), serialNumber(0), wasSubject(false), wasIssuer(false),
      wasSerialNumber(false)
{
}

ASNPkcs15X509CertificateAttributes::~ASNPkcs15X509CertificateAttributes() = default;

void ASNPkcs15X509CertificateAttributes::clean()
{
    value.clean();
    subject.clean();
    issuer.clean();
    serialNumber.clean();
    wasSubject = wasIssuer = wasSerialNumber = false;
}

long ASNPkcs15X509CertificateAttributes::read_contents(GenericFile* file, long length)
{
    Pkcs15Cursor cur(file, length);
    long r = cur.readMember(value);
    if (r < 1)
        return r;
    wasSubject = wasIssuer = wasSerialNumber = false;
    if (cur.done())
        return cur.result();
    Pkcs15Optional m[] = {
        {0x30, 0, &subject, &wasSubject, false,
         [this](const ASNany& e) -> int {
             subject = e;
             return 1;
         },
         nullptr},
        {0xA0, 0x80, &issuer, &wasIssuer, false,
         [this](const ASNany& e) -> int {
             issuer = e;
             return 1;
         },
         nullptr},
        {0x02, 0, &serialNumber, &wasSerialNumber, false, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 3, 3);
}

long ASNPkcs15X509CertificateAttributes::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(value, true, file)) <= 0 || (r = pkcs15Write(subject, wasSubject, file)) <= 0 ||
        (r = pkcs15Write(issuer, wasIssuer, file)) <= 0 ||
        (r = pkcs15Write(serialNumber, wasSerialNumber, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15X509CertificateAttributes::lenOfBody() const
{
    return value.getLength() + pkcs15Len(subject, wasSubject) + pkcs15Len(issuer, wasIssuer) +
           pkcs15Len(serialNumber, wasSerialNumber);
}

void ASNPkcs15X509CertificateAttributes::digestOfBody(LvHash* hash) const
{
    value.computeDigest(hash);
    if (wasSubject)
        subject.computeDigest(hash);
    if (wasIssuer)
        issuer.computeDigest(hash);
    if (wasSerialNumber)
        serialNumber.computeDigest(hash);
}

bool ASNPkcs15X509CertificateAttributes::issuerIsExplicit() const
{
    // Explicit: the contents are one SEQUENCE that fills them.
    const long n = issuer.lenOfBody();
    const char* body = issuer.getMemory();
    if (!wasIssuer || body == nullptr || n < 2 || static_cast<unsigned char>(body[0]) != 0x30)
        return false;
    MemFile in(const_cast<char*>(body), n, 0, 0);
    ASNany inner(TAG_ANY);
    return inner.read(&in, n, 0) == n;
}

ASNPkcs15X509CertificateAttributes& ASNPkcs15X509CertificateAttributes::operator=(
    const ASNPkcs15X509CertificateAttributes& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    wasSubject = other.wasSubject;
    wasIssuer = other.wasIssuer;
    wasSerialNumber = other.wasSerialNumber;
    value = other.value;
    if (wasSubject)
        subject = other.subject;
    if (wasIssuer)
        issuer = other.issuer;
    if (wasSerialNumber)
        serialNumber = other.serialNumber;
    return *this;
}
