// The OCSP response (RFC 6960, 4.2): OCSPResponse with its ResponseBytes, the
// BasicOCSPResponse with its signed body ResponseData, the responder
// identifier ResponderID, the per-certificate SingleResponse with its status
// CertStatus and RevokedInfo. Responses read without explicit read flags keep
// an own copy of their octets and write them back unchanged; a basic response
// is copied, signed and verified with the certificate's family of operations
// over tbsResponseData. The classes hold the data: no lookup, matching or
// time checks.
#ifndef LIBOCSP_OCSPRESP_H
#define LIBOCSP_OCSPRESP_H

#include "LvHash.h"
#include "LvMgf.h"
#include "algid.h"
#include "asnbitst.h"
#include "asnbool.h"
#include "asnchoice.h"
#include "asnexpl.h"
#include "asngent.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "dname.h"
#include "ocspreq.h"
#include "signcert.h"
#include "x509ext.h"

class LvRbg;

// OCSPResponseStatus values of RFC 6960; the response holds the value as read.
enum OCSPResponseStatusEnum {
    OCSP_SUCCESSFUL = 0,
    OCSP_MALFORMED_REQUEST = 1,
    OCSP_INTERNAL_ERROR = 2,
    OCSP_TRY_LATER = 3,
    OCSP_SIG_REQUIRED = 5,
    OCSP_UNAUTHORIZED = 6
};

// ResponseBytes ::= SEQUENCE { responseType OBJECT IDENTIFIER, response OCTET STRING }
class ResponseBytes : public ASNsequenceF {
public:
    ResponseBytes();
    ~ResponseBytes() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId responseType;
    // The DER of a response of that type, not decoded here.
    ASNoctstr response;
};

// OCSPResponse ::= SEQUENCE { responseStatus ENUMERATED,
//                             responseBytes [0] EXPLICIT ResponseBytes OPTIONAL }
class OCSPResponse : public ASNsequenceF {
public:
    explicit OCSPResponse(unsigned char tag = 0x30);
    ~OCSPResponse() override;

    // Read flags 0 mean 3: the response keeps an own copy of its octets.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNenum responseStatus;
    ASNexpl<ResponseBytes> responseBytes;
    bool responseBytesPresent;
};

// ResponderID ::= CHOICE { byName [1] EXPLICIT Name, byKey [2] EXPLICIT KeyHash };
// chosen index 0 byName, 1 byKey.
class ResponderID : public ASNchoice {
public:
    explicit ResponderID(unsigned char tag = 0);
    ~ResponderID() override;

    // The chosen alternative, then both alternatives' values.
    ResponderID& operator=(const ResponderID& other);

    ASNobject** getAllowedList() const override;
    // An element tagged [1] or [2] (either form) whose contents are exactly one
    // Name or one OCTET STRING.
    int readAny(const ASNany* any) override;

    ASNexpl<DistinguishedName> byName;
    // SHA-1 of the responder's subjectPublicKey BIT STRING value.
    ASNexpl<ASNoctstr> byKey;

private:
    mutable ASNobject* m_list[3];
};

// RevokedInfo ::= SEQUENCE { revocationTime GeneralizedTime,
//                            revocationReason [0] EXPLICIT CRLReason OPTIONAL }
class RevokedInfo : public ASNsequenceF {
public:
    explicit RevokedInfo(unsigned char tag = 0x30);
    ~RevokedInfo() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNgenTime revocationTime;
    ASNexpl<ASNenum> revocationReason;
    bool revocationReasonPresent;
};

// CertStatus ::= CHOICE { good [0] IMPLICIT NULL, revoked [1] IMPLICIT RevokedInfo,
//                         unknown [2] IMPLICIT NULL }; chosen index 0, 1, 2.
class CertStatus : public ASNchoice {
public:
    CertStatus();
    ~CertStatus() override;

    ASNobject** getAllowedList() const override;
    // Only the three tags of the alternatives are read: 0x80, 0xA1, 0x82.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    int readAny(const ASNany* any) override;

    ASNnull good;
    RevokedInfo revoked;
    ASNnull unknown;

private:
    mutable ASNobject* m_list[4];
};

// SingleResponse ::= SEQUENCE { certID CertID, certStatus CertStatus,
//     thisUpdate GeneralizedTime, nextUpdate [0] EXPLICIT GeneralizedTime OPTIONAL,
//     singleExtensions [1] EXPLICIT Extensions OPTIONAL }
class SingleResponse : public ASNsequenceF {
public:
    SingleResponse();
    ~SingleResponse() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    CertID certID;
    CertStatus certStatus;
    ASNgenTime thisUpdate;
    ASNexpl<ASNgenTime> nextUpdate;
    bool nextUpdatePresent;
    ASNexpl<ASNsequenceList<Extension>> singleExtensions;
    bool singleExtensionsPresent;
};

// ResponseData ::= SEQUENCE { version [0] EXPLICIT Version DEFAULT v1,
//     responderID ResponderID, producedAt GeneralizedTime,
//     responses SEQUENCE OF SingleResponse,
//     responseExtensions [1] EXPLICIT Extensions OPTIONAL }
// The version is written whenever it is present, whatever its value.
class ResponseData : public ASNsequenceF {
public:
    explicit ResponseData(unsigned char tag = 0x30);
    ~ResponseData() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNexpl<ASNinteger> version;
    bool versionPresent;
    ResponderID responderID;
    ASNgenTime producedAt;
    ASNsequenceList<SingleResponse> responses;
    ASNexpl<ASNsequenceList<Extension>> responseExtensions;
    bool responseExtensionsPresent;
};

// BasicOCSPResponse ::= SEQUENCE { tbsResponseData ResponseData,
//     signatureAlgorithm AlgorithmIdentifier, signature BIT STRING,
//     certs [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
class BasicOCSPResponse : public ASNsequenceF
#if defined(SUITE_MODULE_BUILD)
    , public ISigned
#endif
{
public:
    explicit BasicOCSPResponse(unsigned char tag = 0x30);
    BasicOCSPResponse(const BasicOCSPResponse& other);
    ~BasicOCSPResponse() override;

    // A source that keeps its octets is re-read from them (read flags 3); any
    // other is copied component by component, which a target holding kept
    // octets refuses with the constant-object assertion. A list that cannot
    // grow is emptied and std::bad_alloc raised.
    BasicOCSPResponse& operator=(const BasicOCSPResponse& other);

    // Read flags 0 mean 3: the response keeps an own copy of its octets.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Signing over tbsResponseData: only signatureAlgorithm and signature are
    // set. Results as for certificates signed with keys held in memory.
    int signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                   unsigned long saltLength);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg);

    // Verification: 1 valid; -3 for an empty signature, -4 for an unknown
    // signature algorithm. The responder's certificate is the caller's choice.
    int verify(SubPubKeyInfo& key) const;
    int verify(SignedCertificate& responder) const;
    int verifyRSA(RSAPublicKey& key) const;
    int verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const;
    int verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const;
    int verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const;
    int verifyDSA(DSAPublicKey& key, const DSAParameters& params) const;

#if defined(SUITE_MODULE_BUILD)
    // ISigned: the signature covers tbsResponseData; no alternative signature.
    const ASNobject* getObjectToBeSigned() const override;
    ASNbitstr* getSignatureField() const override;
    std::list<AlgorithmIdentifier*> getAlgorithmIdentifierFields() const override;
#endif

    ResponseData tbsResponseData;
    AlgorithmIdentifier signatureAlgorithm;
    ASNbitstr signature;
    ASNexpl<ASNsequenceList<SignedCertificate>> certs;
    bool certsPresent;

private:
    void copyFields(const BasicOCSPResponse& other);
};

#endif
