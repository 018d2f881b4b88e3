// X509CertificateAttributes: where the certificate is (a path to its card
// file, or the certificate itself), and the subject, issuer and serial number
// an entry may repeat from it. The issuer [0] is held as received, in its
// implicit or explicit tagging, and written back the same way.
#ifndef LIBPKCS15_ASNPKCS15X509CERTIFICATEATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15X509CERTIFICATEATTRIBUTES_H

#include "asnpkcs15objectvalue.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnseql.h"

class ASNPkcs15X509CertificateAttributes : public ASNsequenceF {
public:
    explicit ASNPkcs15X509CertificateAttributes(unsigned char tag = 0x30);
    ~ASNPkcs15X509CertificateAttributes() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Refuses a constant target; the value is copied through its encoding
    // (std::bad_alloc when that fails), the optional fields where present.
    ASNPkcs15X509CertificateAttributes& operator=(const ASNPkcs15X509CertificateAttributes& other);

    ASNPkcs15ObjectValue<ASNany> value;
    ASNany subject;
    // [0] Name, implicitly ([0] around the RDNs) or explicitly ([0] around a
    // SEQUENCE) tagged.
    ASNany issuer;
    ASNinteger serialNumber;
    bool wasSubject;
    bool wasIssuer;
    bool wasSerialNumber;

    // Whether the issuer is held in its explicit form.
    bool issuerIsExplicit() const;
};

#endif
