// Values of the ESS signed attributes that bind a CMS signature to the
// signer's certificate: SigningCertificate (RFC 2634) with ESSCertID and
// SigningCertificateV2 (RFC 5035) with ESSCertIDV2. They hold, read, write,
// measure, hash and copy the values; computing and checking the hashes is
// their users' business.
#ifndef LIBX509_ESSATTR_H
#define LIBX509_ESSATTR_H

#include "algid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "certpol.h"
#include "issuerserial.h"

// ESSCertID ::= SEQUENCE { certHash OCTET STRING (SHA-1), issuerSerial IssuerSerial OPTIONAL }
class ESSCertID : public ASNsequenceF {
public:
    ESSCertID();
    ~ESSCertID() override;

    ESSCertID& operator=(const ESSCertID& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNoctstr certHash;
    IssuerSerial issuerSerial;
    bool issuerSerialPresent;
};

// ESSCertIDv2 ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier DEFAULT id-sha256,
//                            certHash OCTET STRING, issuerSerial IssuerSerial OPTIONAL }
// The default applies on reading only; the algorithm is always written.
class ESSCertIDV2 : public ASNsequenceF {
public:
    ESSCertIDV2();
    ~ESSCertIDV2() override;

    ESSCertIDV2& operator=(const ESSCertIDV2& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    AlgorithmIdentifier hashAlgorithm;
    ASNoctstr certHash;
    IssuerSerial issuerSerial;
    bool issuerSerialPresent;
};

// The shape both signing-certificate values share: certs, then policies
// when present. Copying copies the identifiers, and the policies only when
// the source has them (a target's old policies then stay, unwritten); it
// throws std::bad_alloc, leaving the list concerned empty, when a list
// cannot grow.
template <class CertId>
class SigningCertificateOf : public ASNsequenceF {
public:
    SigningCertificateOf() : ASNsequenceF(0x30), certs(), policies(), policiesPresent(false) {}
    ~SigningCertificateOf() override {}

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNsequenceList<CertId> certs;
    ASNsequenceList<PolicyInformation> policies;
    bool policiesPresent;

protected:
    void copyFrom(const SigningCertificateOf& other);
};

// SigningCertificate ::= SEQUENCE { certs SEQUENCE OF ESSCertID,
//                                   policies SEQUENCE OF PolicyInformation OPTIONAL }
class SigningCertificate : public SigningCertificateOf<ESSCertID> {
public:
    SigningCertificate();
    ~SigningCertificate() override;

    SigningCertificate& operator=(SigningCertificate& other);
};

// SigningCertificateV2: the same shape with ESSCertIDV2 identifiers.
class SigningCertificateV2 : public SigningCertificateOf<ESSCertIDV2> {
public:
    SigningCertificateV2();
    ~SigningCertificateV2() override;

    SigningCertificateV2& operator=(SigningCertificateV2& other);
};

#endif
