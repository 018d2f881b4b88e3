// CertificateChoices: one element of the certificate set of a signed-data
// message. An X.509 certificate is decoded; the other kinds (extended,
// attribute and other certificates) are held as received.
#ifndef LIBCMS_CMSCHOICE_H
#define LIBCMS_CMSCHOICE_H

#include "asnany.h"
#include "asnchoice.h"
#include "signcert.h"

// A certificate kind held undecoded under its context tag; its default tag
// is SEQUENCE.
class CertChoiceRaw : public ASNany {
public:
    explicit CertChoiceRaw(unsigned char tag);
    ~CertChoiceRaw() override;

    // Only an element under this alternative's own tag (constructed or not)
    // is taken; any other is a mismatch.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
};

class CertificateChoices : public ASNchoice {
public:
    explicit CertificateChoices(unsigned char tag = 0);
    ~CertificateChoices() override;

    CertificateChoices& operator=(const CertificateChoices& other);

    // certificate, extendedCertificate [0], v1AttrCert [1], v2AttrCert [2],
    // other [3], then null.
    ASNobject** getAllowedList() const override;

    SignedCertificate certificate;
    CertChoiceRaw extendedCertificate;
    CertChoiceRaw v1AttrCert;
    CertChoiceRaw v2AttrCert;
    CertChoiceRaw other;

private:
    ASNobject* m_list[6];
};

#endif
