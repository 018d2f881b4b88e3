// The OCSP request (RFC 6960, 4.1): OCSPRequest with its signed body
// TBSRequest, the single Request, the certificate identifier CertID and the
// optional Signature. The classes hold and encode what their users fill in;
// they compute no CertID, add no nonce and look nothing up. A request is read
// with the read flags its caller gives and is signed and verified with the
// certificate's family of operations over tbsRequest.
#ifndef LIBOCSP_OCSPREQ_H
#define LIBOCSP_OCSPREQ_H

#include "LvHash.h"
#include "LvMgf.h"
#include "algid.h"
#include "asnbitst.h"
#include "asnexpl.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "gennames.h"
#include "signcert.h"
#include "x509ext.h"

class LvRbg;

// CertID ::= SEQUENCE { hashAlgorithm, issuerNameHash OCTET STRING,
//                       issuerKeyHash OCTET STRING, serialNumber INTEGER }
class CertID : public ASNsequenceF {
public:
    CertID();
    ~CertID() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    AlgorithmIdentifier hashAlgorithm;
    // Hash of the DER of the issuer's name.
    ASNoctstr issuerNameHash;
    // Hash of the issuer's subjectPublicKey BIT STRING value (without the
    // unused-bits octet).
    ASNoctstr issuerKeyHash;
    ASNinteger serialNumber;
};

// Request ::= SEQUENCE { reqCert CertID, singleRequestExtensions [0] EXPLICIT Extensions OPTIONAL }
class Request : public ASNsequenceF {
public:
    explicit Request(unsigned char tag = 0x30);
    ~Request() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    CertID reqCert;
    ASNexpl<ASNsequenceList<Extension>> singleRequestExtensions;
    bool singleRequestExtensionsPresent;
};

// Signature ::= SEQUENCE { signatureAlgorithm, signature BIT STRING,
//                          certs [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
class Signature : public ASNsequenceF {
public:
    Signature();
    ~Signature() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    AlgorithmIdentifier signatureAlgorithm;
    ASNbitstr signature;
    ASNexpl<ASNsequenceList<SignedCertificate>> certs;
    bool certsPresent;
};

// TBSRequest ::= SEQUENCE { version [0] EXPLICIT Version DEFAULT v1,
//     requestorName [1] EXPLICIT GeneralName OPTIONAL, requestList SEQUENCE OF Request,
//     requestExtensions [2] EXPLICIT Extensions OPTIONAL }
// The version is written whenever it is present, whatever its value.
class TBSRequest : public ASNsequenceF {
public:
    TBSRequest();
    ~TBSRequest() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNexpl<ASNinteger> version;
    bool versionPresent;
    ASNexpl<GeneralName> requestorName;
    bool requestorNamePresent;
    ASNsequenceList<Request> requestList;
    ASNexpl<ASNsequenceList<Extension>> requestExtensions;
    bool requestExtensionsPresent;
};

// OCSPRequest ::= SEQUENCE { tbsRequest, optionalSignature [0] EXPLICIT Signature OPTIONAL }
class OCSPRequest : public ASNsequenceF {
public:
    explicit OCSPRequest(unsigned char tag = 0x30);
    ~OCSPRequest() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Signing over tbsRequest: only the Signature's identifier and BIT STRING
    // are set, and optionalSignature becomes present when the result is 1.
    // Results as for certificates signed with keys held in memory.
    int signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                   unsigned long saltLength);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg);

    // Verification: 1 valid. The key-specific forms give -1 for an unsigned
    // request; verify(SubPubKeyInfo&) gives -3 for an empty signature.
    int verify(SubPubKeyInfo& key) const;
    int verify(SignedCertificate& signer) const;
    int verifyRSA(RSAPublicKey& key) const;
    int verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const;
    int verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const;
    int verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const;
    int verifyDSA(DSAPublicKey& key, const DSAParameters& params) const;

    TBSRequest tbsRequest;
    ASNexpl<Signature> optionalSignature;
    bool optionalSignaturePresent;
};

#endif
