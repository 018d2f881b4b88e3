/*
 * Reads, writes, measures, digests, signs and verifies OCSP requests. Each structure reads its
 * components from a SEQUENCE's contents while counting the octets used, and refuses a value that
 * does not use them exactly. For output, a partsOf list pairs each component with its presence
 * flag, and writing, length and digest all walk that list, so the three agree on what is present
 * and in which order. Signing fills the fields inside optionalSignature and marks it present on
 * success; the verifyRSA, verifyDSA and verifyECDSA calls depend on that mark, which reading sets
 * as well.
 */
#include "ocspreq.h"

#include "asnany.h"
#include "ocspparts.h"
#include "ocspsign.h"

using ocspparts::Parts;
using ocspparts::readEach;
using ocspparts::readEachThenTail;
using ocspparts::readFlagsOf;
using ocspparts::readOnce;

namespace {

// Source unit and lines named by the assertion texts of the request's DSA operations.
const char kUnit[] = "libfmtasn/libocsp/ocsprequest";
// Fixed numbers rather than __LINE__, so moving code in this file does not change the assertion
// texts.
const int kSignDsaLine = 312;
const int kVerifyDsaLine = 374;

}  // namespace

// ---------------------------------------------------------------------------
// CertID

CertID::CertID() : ASNsequenceF(0x30), hashAlgorithm(0x30), issuerNameHash(0), issuerKeyHash(0), serialNumber(0) {}

CertID::~CertID() {}

long CertID::read_contents(GenericFile* file, long length)
{
    // The object's own read flags, low eight bits only, go on to the components, so they are read
    // in the same mode: flags of 0x103 pass on 3.
    const unsigned char f = readFlagsOf(*this);
    long used = 0;
    const long r = readEach(file, length, used, f, {&hashAlgorithm, &issuerNameHash, &issuerKeyHash, &serialNumber});
    if (r <= 0)
        return r;
    // Four components that take 58 octets of a 60 octet body leave used at 58, and the value is
    // refused instead of the last 2 octets being ignored. A missing component has already ended in
    // readEach with 0.
    return used == length ? 1 : EASN_NOMATCH;
}

namespace {

// The entries point into o and own nothing, so the list must not outlive the object. Their order
// is the order of encoding.
Parts<4> partsOf(const CertID& o)
{
    return {{{&o.hashAlgorithm, true}, {&o.issuerNameHash, true}, {&o.issuerKeyHash, true}, {&o.serialNumber, true}}};
}

}  // namespace

long CertID::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long CertID::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void CertID::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// Request

Request::Request(unsigned char tag)
    : ASNsequenceF(tag), reqCert(), singleRequestExtensions(0xA0), singleRequestExtensionsPresent(false)
{
}

Request::~Request() {}

long Request::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    // Nothing of an earlier read may look present in this one.
    singleRequestExtensionsPresent = false;
    long used = 0;
    // The extensions count as present only if octets remain after reqCert and they carry the
    // identifier set in the constructor, 0xA0; another context number gives 0.
    return readEachThenTail(file, length, used, f, {&reqCert}, singleRequestExtensions, singleRequestExtensionsPresent);
}

namespace {

Parts<2> partsOf(const Request& o)
{
    return {{{&o.reqCert, true}, {&o.singleRequestExtensions, o.singleRequestExtensionsPresent}}};
}

}  // namespace

long Request::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long Request::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void Request::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// Signature

Signature::Signature() : ASNsequenceF(0x30), signatureAlgorithm(0x30), signature(0), certs(0xA0), certsPresent(false) {}

Signature::~Signature() {}

long Signature::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    // Cleared first because the object can be read again: without this, a signature without
    // certificates would still write those of the previous reading.
    certsPresent = false;
    long used = 0;
    return readEachThenTail(file, length, used, f, {&signatureAlgorithm, &signature}, certs, certsPresent);
}

namespace {

Parts<3> partsOf(const Signature& o)
{
    return {{{&o.signatureAlgorithm, true}, {&o.signature, true}, {&o.certs, o.certsPresent}}};
}

}  // namespace

long Signature::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long Signature::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void Signature::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// TBSRequest

TBSRequest::TBSRequest()
    : ASNsequenceF(0x30), version(0xA0), versionPresent(false), requestorName(0xA1), requestorNamePresent(false),
      requestList(0), requestExtensions(0xA2), requestExtensionsPresent(false)
{
    version.inner = 0ULL;
}

TBSRequest::~TBSRequest() {}

// Reads each element as ANY first and lets its identifier choose the component, since the parts
// before the list may be missing or swapped. A failed read can leave some components and flags
// already set, so the object is to be used only after a result of 1.
long TBSRequest::read_contents(GenericFile* file, long length)
{
    // An empty body cannot hold the mandatory request list.
    if (length <= 0)
        return EASN_NOMATCH;
    const unsigned char f = readFlagsOf(*this);
    versionPresent = false;
    requestorNamePresent = false;
    requestExtensionsPresent = false;
    bool listRead = false;
    long used = 0;
    // version, requestorName, requestList and requestExtensions, the first
    // two in any order before or after the list, the extensions after it.
    for (int i = 0; i < 4 && used < length; ++i) {
        // The flags apply to this outer element only; the tagged components are then decoded from
        // its contents with flags 0.
        ASNany element(TAG_ANY);
        long r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        // The tagged parts are EXPLICIT: only constructed context identifiers.
        switch (element.tag) {
        case 0xA0:
            // Only the value inside the wrapper is decoded, and it must fill it: in A0 03 02 01 00
            // the INTEGER has to take all 3 octets. A version of 0 that was spelled out stays
            // marked present, so it is written again.
            r = readOnce(version.inner, versionPresent, element);
            if (r <= 0)
                return r;
            break;
        case 0xA1:
            r = readOnce(requestorName.inner, requestorNamePresent, element);
            if (r <= 0)
                return r;
            break;
        case 0x30:
            // A SEQUENCE: the request list.
            if (listRead)
                return EASN_NOMATCH;
            listRead = true;
            // Here 1 alone means success; any other result ends the read and is handed to the
            // caller.
            r = requestList.readAny(&element);
            if (r != 1)
                return r;
            break;
        case 0xA2:
            // Extensions ahead of the list are refused, which keeps the list before them.
            if (!listRead)
                return EASN_NOMATCH;
            r = readOnce(requestExtensions.inner, requestExtensionsPresent, element);
            if (r <= 0)
                return r;
            break;
        default:
            return EASN_NOMATCH;
        }
    }
    if (!listRead)
        return EASN_NOMATCH;
    // An absent version means 0. It is set again here because the object may still hold the value
    // of an earlier read.
    if (!versionPresent)
        version.inner = 0ULL;
    // The loop takes at most four elements, so a fifth leaves used below length and is refused
    // here.
    return used == length ? 1 : EASN_NOMATCH;
}

namespace {

// The order is fixed whatever order was read: elements that came as A1, A0, 30 are listed as A0,
// A1, 30. The list is always present, even when it has no entries.
Parts<4> partsOf(const TBSRequest& o)
{
    return {{{&o.version, o.versionPresent},
             {&o.requestorName, o.requestorNamePresent},
             {&o.requestList, true},
             {&o.requestExtensions, o.requestExtensionsPresent}}};
}

}  // namespace

long TBSRequest::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long TBSRequest::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void TBSRequest::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// OCSPRequest

OCSPRequest::OCSPRequest(unsigned char tag)
    : ASNsequenceF(tag), tbsRequest(), optionalSignature(0xA0), optionalSignaturePresent(false)
{
}

OCSPRequest::~OCSPRequest() {}

long OCSPRequest::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    // Without this reset, an unsigned request read into a used object would seem to carry the
    // earlier signature.
    optionalSignaturePresent = false;
    long used = 0;
    return readEachThenTail(file, length, used, f, {&tbsRequest}, optionalSignature, optionalSignaturePresent);
}

namespace {

Parts<2> partsOf(const OCSPRequest& o)
{
    return {{{&o.tbsRequest, true}, {&o.optionalSignature, o.optionalSignaturePresent}}};
}

}  // namespace

long OCSPRequest::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long OCSPRequest::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void OCSPRequest::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// Signing and verifying

namespace {

// Hands over the algorithm and signature fields inside optionalSignature even while it is not
// marked present, since signing is what fills them. The request must stay alive during the
// operation.
ocspsign::Signed signedParts(OCSPRequest& r)
{
    Signature& s = r.optionalSignature.inner;
    return {r.tbsRequest, s.signatureAlgorithm, s.signature, kUnit, kSignDsaLine, kVerifyDsaLine};
}

ocspsign::Verified verifiedParts(const OCSPRequest& r)
{
    const Signature& s = r.optionalSignature.inner;
    return {r.tbsRequest, s.signatureAlgorithm, s.signature, kUnit, kVerifyDsaLine};
}

// A successful signing makes the signature present.
int signedResult(OCSPRequest& r, int result)
{
    // The flag is set only for a result of 1. Any other result leaves it as it was, so a failed
    // first signing does not make the signature part of the output.
    if (result == 1)
        r.optionalSignaturePresent = true;
    return result;
}

}  // namespace

// The signing runs while the arguments are evaluated, so signedResult sees its finished result
// before it touches the presence flag. The other signing methods work the same way.
int OCSPRequest::signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signedResult(*this, ocspsign::signRSAPkcs(signedParts(*this), key, hash, rbg));
}

int OCSPRequest::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                            unsigned long saltLength)
{
    return signedResult(*this, ocspsign::signRSAPss(signedParts(*this), key, hash, rbg, mgf, mgfHash, saltLength));
}

int OCSPRequest::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signedResult(*this, ocspsign::signRSAPss(signedParts(*this), key, hash, rbg));
}

int OCSPRequest::signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signedResult(*this, ocspsign::signDSA(signedParts(*this), key, hash, rbg));
}

int OCSPRequest::signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    return signedResult(*this, ocspsign::signECDSA(signedParts(*this), key, domain, hash, rbg));
}

int OCSPRequest::verify(SubPubKeyInfo& key) const { return ocspsign::verify(verifiedParts(*this), key); }

// Takes only the subject public key from the certificate; whether that certificate may sign the
// request is not decided here.
int OCSPRequest::verify(SignedCertificate& signer) const
{
    return verify(signer.tbsCertificate.subjectPublicKeyInfo);
}

int OCSPRequest::verifyRSA(RSAPublicKey& key) const
{
    // With no signature present the fields hold only initial or leftover values, so -1 is returned
    // before they are looked at.
    if (!optionalSignaturePresent)
        return -1;
    return ocspsign::verifyRSA(verifiedParts(*this), key);
}

int OCSPRequest::verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const
{
    if (!optionalSignaturePresent)
        return -1;
    return ocspsign::verifyECDSA(verifiedParts(*this), key, domain);
}

int OCSPRequest::verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const
{
    if (!optionalSignaturePresent)
        return -1;
    return ocspsign::verifyECDSA(verifiedParts(*this), key, namedCurve);
}

// Picks the overload by the form of the parameters: 1 is an explicitly specified domain, 2 a named
// curve. Other forms give -2 without looking for a signature, so an unsigned request yields -1 for
// types 1 and 2 but -2 for type 3.
int OCSPRequest::verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const
{
    switch (params.getType()) {
    case 1:
        return verifyECDSA(key, params.specifiedDomain);
    case 2:
        return verifyECDSA(key, params.namedCurve);
    default:
        return -2;
    }
}

int OCSPRequest::verifyDSA(DSAPublicKey& key, const DSAParameters& params) const
{
    if (!optionalSignaturePresent)
        return -1;
    return ocspsign::verifyDSA(verifiedParts(*this), key, params);
}
