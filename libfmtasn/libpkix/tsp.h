// Time-stamp protocol structures (RFC 3161): the message imprint, the request,
// the response and the token information carried inside the token's
// SignedData. Each type holds, reads, writes, measures, digests and copies
// itself; optional members carry a public presence flag, and a member whose
// flag is clear is neither written, measured nor digested.
#ifndef LIBPKIX_TSP_H
#define LIBPKIX_TSP_H

#include "accuracy.h"
#include "algid.h"
#include "asnbool.h"
#include "asnexpl.h"
#include "asngent.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "continfo/continfo.h"
#include "gennames.h"
#include "pkistatus.h"
#include "signeddata.h"
#include "x509ext.h"

// MessageImprint ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, hashedMessage OCTET STRING }
class MessageImprint : public ASNsequenceF {
public:
    MessageImprint();
    ~MessageImprint() override;

    MessageImprint& operator=(const MessageImprint& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    AlgorithmIdentifier hashAlgorithm;
    ASNoctstr hashedMessage;
};

// TimeStampReq ::= SEQUENCE { version INTEGER, messageImprint, reqPolicy OID OPTIONAL,
//     nonce INTEGER OPTIONAL, certReq BOOLEAN DEFAULT FALSE, extensions [0] IMPLICIT OPTIONAL }
class TimeStampRequest : public ASNsequenceF {
public:
    TimeStampRequest();
    ~TimeStampRequest() override;

    TimeStampRequest& operator=(const TimeStampRequest& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger version;
    MessageImprint messageImprint;
    ASNobjectId reqPolicy;
    bool reqPolicyPresent;
    ASNinteger nonce;
    bool noncePresent;
    ASNbool certReq;
    bool certReqPresent;
    Extensions extensions;
    bool extensionsPresent;
};

// TimeStampResp ::= SEQUENCE { status PKIStatusInfo, timeStampToken ContentInfo OPTIONAL }
class TimeStampResponse : public ASNsequenceF {
public:
    TimeStampResponse();
    ~TimeStampResponse() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    PKIStatusInfo status;
    ContentInfo<SignedData> timeStampToken;
    int timeStampTokenPresent;

private:
    TimeStampResponse(const TimeStampResponse&) = delete;
    TimeStampResponse& operator=(const TimeStampResponse&) = delete;
};

// TSTInfo ::= SEQUENCE { version, policy, messageImprint, serialNumber, genTime,
//     accuracy OPTIONAL, ordering BOOLEAN DEFAULT FALSE, nonce OPTIONAL,
//     tsa [0] GeneralName OPTIONAL, extensions [1] IMPLICIT OPTIONAL }
class TimeStampTokenInfo : public ASNsequenceF {
public:
    TimeStampTokenInfo();
    ~TimeStampTokenInfo() override;

    TimeStampTokenInfo& operator=(const TimeStampTokenInfo& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger version;
    ASNobjectId policy;
    MessageImprint messageImprint;
    ASNinteger serialNumber;
    ASNgenTime genTime;
    Accuracy accuracy;
    int accuracyPresent;
    ASNbool ordering;
    int orderingPresent;
    ASNinteger nonce;
    int noncePresent;
    ASNexpl<GeneralName> tsa;
    int tsaPresent;
    Extensions extensions;
    int extensionsPresent;
};

#endif
