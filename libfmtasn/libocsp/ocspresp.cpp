#include "ocspresp.h"

#include <new>

#include "MemFile.h"
#include "asnany.h"
#include "ocspparts.h"
#include "ocspsign.h"

using ocspparts::Parts;
using ocspparts::readEach;
using ocspparts::readEachThenTail;
using ocspparts::readFlagsOf;
using ocspparts::readTail;
using ocspparts::readWhole;

namespace {

// Source unit and lines named by the assertion texts of the basic response's
// DSA operations.
const char kUnit[] = "libfmtasn/libocsp/basicocspresponse";
const int kSignDsaLine = 390;
const int kVerifyDsaLine = 447;

// A failed decoding of a component from an element's contents: memory
// exhaustion stays what it is, anything else is a mismatch.
long decodeFailure(long r) { return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH; }

// The first octet of what follows in the stream, which stays where it is;
// 1 when there is one, else a read result.
long peekOctet(GenericFile* file, unsigned char& b)
{
    const std::int64_t pos = file->get_pos();
    std::uint64_t got = 0;
    if (file->read(1, &b, &got) == -1)
        return EASN_FILE;
    if (file->set_pos(pos) != 0)
        return EASN_FILE;
    return got == 1 ? 1 : EASN_NOMATCH;
}

bool isStatusTag(unsigned char t) { return t == 0x80 || t == 0xA1 || t == 0x82; }

}  // namespace

// ---------------------------------------------------------------------------
// ResponseBytes

ResponseBytes::ResponseBytes() : ASNsequenceF(0x30), responseType(), response(0) {}

ResponseBytes::~ResponseBytes() {}

long ResponseBytes::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    long used = 0;
    const long r = readEach(file, length, used, f, {&responseType, &response});
    if (r <= 0)
        return r;
    return used == length ? 1 : EASN_NOMATCH;
}

namespace {

Parts<2> partsOf(const ResponseBytes& o)
{
    return {{{&o.responseType, true}, {&o.response, true}}};
}

}  // namespace

long ResponseBytes::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long ResponseBytes::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void ResponseBytes::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// OCSPResponse

OCSPResponse::OCSPResponse(unsigned char tag)
    : ASNsequenceF(tag), responseStatus(0), responseBytes(0xA0), responseBytesPresent(false)
{
}

OCSPResponse::~OCSPResponse() {}

long OCSPResponse::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    return ASNobject::read(file, maxLen, readFlags == 0 ? 3 : readFlags);
}

long OCSPResponse::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    responseBytesPresent = false;
    long used = 0;
    return readEachThenTail(file, length, used, f, {&responseStatus}, responseBytes, responseBytesPresent);
}

namespace {

Parts<2> partsOf(const OCSPResponse& o)
{
    return {{{&o.responseStatus, true}, {&o.responseBytes, o.responseBytesPresent}}};
}

}  // namespace

long OCSPResponse::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long OCSPResponse::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void OCSPResponse::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// ResponderID

ResponderID::ResponderID(unsigned char tag) : ASNchoice(tag), byName(0xA1), byKey(0xA2), m_list() { getAllowedList(); }

ResponderID::~ResponderID() {}

ASNobject** ResponderID::getAllowedList() const
{
    ResponderID* self = const_cast<ResponderID*>(this);
    m_list[0] = &self->byName;
    m_list[1] = &self->byKey;
    m_list[2] = nullptr;
    return m_list;
}

ResponderID& ResponderID::operator=(const ResponderID& other)
{
    if (this == &other)
        return *this;
    copyFrom(other);
    // The alternative that is not chosen carries its value along too.
    const int chosen = other.getChosenIndex();
    byName.tag = other.byName.tag;
    byKey.tag = other.byKey.tag;
    if (chosen != 0)
        byName.inner = other.byName.inner;
    if (chosen != 1)
        byKey.inner = other.byKey.inner;
    takeLengthForms(other);
    return *this;
}

int ResponderID::readAny(const ASNany* any)
{
    if (flags & ASN_FLAG_EXPLICIT)
        return ASNchoice::readAny(any);
    // Both alternatives are EXPLICIT: only their constructed identifiers.
    const unsigned char t = any->tag;
    ASNobject* wrapper = nullptr;
    ASNobject* inner = nullptr;
    if (t == 0xA1) {
        wrapper = &byName;
        inner = &byName.inner;
    } else if (t == 0xA2) {
        wrapper = &byKey;
        inner = &byKey.inner;
    } else {
        return EASN_NOMATCH;
    }
    ASNEXPL_ASSERT(!(wrapper->flags & ASN_FLAG_CONST), "!( flags & ASN_FLAG_CONST )");
    m_chosenObject = nullptr;
    const long r = readWhole(*inner, *any);
    if (r <= 0)
        return static_cast<int>(r);
    setChosen(wrapper);
    return 1;
}

// ---------------------------------------------------------------------------
// RevokedInfo

RevokedInfo::RevokedInfo(unsigned char tag)
    : ASNsequenceF(tag), revocationTime(0), revocationReason(0xA0), revocationReasonPresent(false)
{
}

RevokedInfo::~RevokedInfo() {}

long RevokedInfo::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    revocationReasonPresent = false;
    long used = 0;
    return readEachThenTail(file, length, used, f, {&revocationTime}, revocationReason, revocationReasonPresent);
}

namespace {

Parts<2> partsOf(const RevokedInfo& o)
{
    return {{{&o.revocationTime, true}, {&o.revocationReason, o.revocationReasonPresent}}};
}

}  // namespace

long RevokedInfo::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long RevokedInfo::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void RevokedInfo::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// CertStatus

CertStatus::CertStatus() : ASNchoice(0), good(0x80), revoked(0xA1), unknown(0x82), m_list() { getAllowedList(); }

CertStatus::~CertStatus() {}

ASNobject** CertStatus::getAllowedList() const
{
    CertStatus* self = const_cast<CertStatus*>(this);
    m_list[0] = &self->good;
    m_list[1] = &self->revoked;
    m_list[2] = &self->unknown;
    m_list[3] = nullptr;
    return m_list;
}

// The status is not extensible: an element of another tag is not taken for
// one of the alternatives (which would accept any context tag).
long CertStatus::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    unsigned char b = 0;
    const long p = peekOctet(file, b);
    if (p > 0 && isStatusTag(b))
        return ASNchoice::read(file, maxLen, readFlags);
    resetAfterFailedRead();
    return p <= 0 ? p : EASN_NOMATCH;
}

int CertStatus::readAny(const ASNany* any)
{
    if (!isStatusTag(any->tag))
        return EASN_NOMATCH;
    return ASNchoice::readAny(any);
}

// ---------------------------------------------------------------------------
// SingleResponse

SingleResponse::SingleResponse()
    : ASNsequenceF(0x30), certID(), certStatus(), thisUpdate(0), nextUpdate(0xA0), nextUpdatePresent(false),
      singleExtensions(0xA1), singleExtensionsPresent(false)
{
}

SingleResponse::~SingleResponse() {}

long SingleResponse::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    nextUpdatePresent = false;
    singleExtensionsPresent = false;
    long used = 0;
    long r = readEach(file, length, used, f, {&certID, &certStatus, &thisUpdate});
    if (r <= 0)
        return r;
    if (used == length)
        return 1;
    ASNany element(TAG_ANY);
    r = element.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    // [0] nextUpdate and [1] singleExtensions are EXPLICIT.
    if (element.tag == 0xA0) {
        r = readWhole(nextUpdate.inner, element);
        if (r <= 0)
            return decodeFailure(r);
        nextUpdatePresent = true;
        return readTail(singleExtensions, singleExtensionsPresent, file, length, used, f);
    } else {
        if (element.tag != 0xA1)
            return EASN_NOMATCH;
        r = readWhole(singleExtensions.inner, element);
        if (r <= 0)
            return decodeFailure(r);
        singleExtensionsPresent = true;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

namespace {

Parts<5> partsOf(const SingleResponse& o)
{
    return {{{&o.certID, true},
             {&o.certStatus, true},
             {&o.thisUpdate, true},
             {&o.nextUpdate, o.nextUpdatePresent},
             {&o.singleExtensions, o.singleExtensionsPresent}}};
}

}  // namespace

long SingleResponse::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long SingleResponse::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void SingleResponse::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// ResponseData

ResponseData::ResponseData(unsigned char tag)
    : ASNsequenceF(tag), version(0xA0), versionPresent(false), responderID(0), producedAt(0), responses(0),
      responseExtensions(0xA1), responseExtensionsPresent(false)
{
}

ResponseData::~ResponseData() {}

long ResponseData::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    versionPresent = false;
    responseExtensionsPresent = false;
    long used = 0;
    // [version] responderID: at most two leading elements.
    bool responderRead = false;
    for (int i = 0; i < 2 && !responderRead; ++i) {
        if (used >= length)
            return EASN_NOMATCH;
        ASNany element(TAG_ANY);
        long r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        // [0] version and the responder's [1] and [2] are EXPLICIT.
        const unsigned char t = element.tag;
        if (t == 0xA0) {
            if (versionPresent)
                return EASN_NOMATCH;
            r = readWhole(version.inner, element);
            if (r <= 0)
                return r;
            versionPresent = true;
        } else if (t == 0xA1 || t == 0xA2) {
            r = responderID.readAny(&element);
            if (r != 1)
                return r;
            responderRead = true;
        } else {
            return EASN_NOMATCH;
        }
    }
    if (!responderRead)
        return EASN_NOMATCH;
    return readEachThenTail(file, length, used, f, {&producedAt, &responses}, responseExtensions,
                            responseExtensionsPresent);
}

namespace {

Parts<5> partsOf(const ResponseData& o)
{
    return {{{&o.version, o.versionPresent},
             {&o.responderID, true},
             {&o.producedAt, true},
             {&o.responses, true},
             {&o.responseExtensions, o.responseExtensionsPresent}}};
}

}  // namespace

long ResponseData::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long ResponseData::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void ResponseData::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// BasicOCSPResponse

BasicOCSPResponse::BasicOCSPResponse(unsigned char tag)
    : ASNsequenceF(tag), tbsResponseData(0x30), signatureAlgorithm(0x30), signature(0), certs(0xA0),
      certsPresent(false)
{
}

BasicOCSPResponse::BasicOCSPResponse(const BasicOCSPResponse& other) : BasicOCSPResponse(other.tag)
{
    *this = other;
}

BasicOCSPResponse::~BasicOCSPResponse() {}

BasicOCSPResponse& BasicOCSPResponse::operator=(const BasicOCSPResponse& other)
{
    if (this == &other)
        return *this;
    if (other.flags & ASN_FLAG_CONST) {
        const long n = other.getLength();
        const MemFile& kept = other.getEncoding();
        if (kept.pBuf != nullptr && n > 0) {
            MemFile view(kept.pBuf + other.getEncodingOffset(), n, 0, 0);
            read(&view, n, 3);
            return *this;
        }
    }
    // Values cannot be assigned into parts that write kept octets.
    const ASNobject* kept[] = {this,
                               &tbsResponseData,
                               &tbsResponseData.version,
                               &tbsResponseData.responderID.byName,
                               &tbsResponseData.responderID.byKey,
                               &tbsResponseData.responseExtensions,
                               &certs};
    for (const ASNobject* p : kept)
        ASNEXPL_ASSERT(!(p->flags & ASN_FLAG_CONST), "!( flags & ASN_FLAG_CONST )");
    copyFields(other);
    takeLengthForms(other);
    return *this;
}

void BasicOCSPResponse::copyFields(const BasicOCSPResponse& other)
{
    ResponseData& t = tbsResponseData;
    const ResponseData& s = other.tbsResponseData;
    t.tag = s.tag;
    t.version.tag = s.version.tag;
    t.version.inner = s.version.inner;
    t.responderID = s.responderID;
    t.producedAt = s.producedAt;

    t.responses.clean();
    for (__ListPosition* p = s.responses.GetHeadPosition(); p != nullptr;) {
        const SingleResponse* from = TypedPointerList<SingleResponse>::GetNext(p);
        SingleResponse* to = nullptr;
        try {
            to = asnAddNewElement<SingleResponse>(t.responses);
        } catch (...) {
            t.responses.clean();
            throw std::bad_alloc();
        }
        to->certID.hashAlgorithm = from->certID.hashAlgorithm;
        to->certID.issuerNameHash = from->certID.issuerNameHash;
        to->certID.issuerKeyHash = from->certID.issuerKeyHash;
        to->certID.serialNumber = from->certID.serialNumber;
        const CertStatus& fs = from->certStatus;
        to->certStatus.revoked.revocationTime = fs.revoked.revocationTime;
        to->certStatus.revoked.revocationReason.tag = fs.revoked.revocationReason.tag;
        to->certStatus.revoked.revocationReason.inner = fs.revoked.revocationReason.inner;
        to->certStatus.revoked.revocationReasonPresent = fs.revoked.revocationReasonPresent;
        const int chosen = fs.getChosenIndex();
        if (chosen >= 0)
            to->certStatus.setChosenIndex(chosen);
        to->thisUpdate = from->thisUpdate;
        // The wrappers keep the tags they were read with, as the source writes them.
        to->nextUpdate.tag = from->nextUpdate.tag;
        to->nextUpdate.inner = from->nextUpdate.inner;
        to->singleExtensions.tag = from->singleExtensions.tag;
        to->singleExtensions.inner = from->singleExtensions.inner;
        to->nextUpdatePresent = from->nextUpdatePresent;
        to->singleExtensionsPresent = from->singleExtensionsPresent;
    }
    t.responseExtensions.tag = s.responseExtensions.tag;
    t.responseExtensions.inner = s.responseExtensions.inner;
    t.versionPresent = s.versionPresent;
    t.responseExtensionsPresent = s.responseExtensionsPresent;

    signatureAlgorithm = other.signatureAlgorithm;
    signature = other.signature;
    certs.tag = other.certs.tag;
    certs.inner = other.certs.inner;
    certsPresent = other.certsPresent;
}

long BasicOCSPResponse::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    return ASNobject::read(file, maxLen, readFlags == 0 ? 3 : readFlags);
}

long BasicOCSPResponse::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    certsPresent = false;
    long used = 0;
    return readEachThenTail(file, length, used, f, {&tbsResponseData, &signatureAlgorithm, &signature}, certs,
                            certsPresent);
}

namespace {

Parts<4> partsOf(const BasicOCSPResponse& o)
{
    return {{{&o.tbsResponseData, true},
             {&o.signatureAlgorithm, true},
             {&o.signature, true},
             {&o.certs, o.certsPresent}}};
}

}  // namespace

long BasicOCSPResponse::write_contents(GenericFile* file) const { return ocspparts::writeParts(file, partsOf(*this)); }

long BasicOCSPResponse::lenOfBody() const { return ocspparts::lengthOfParts(partsOf(*this)); }

void BasicOCSPResponse::digestOfBody(LvHash* hash) const { ocspparts::digestParts(hash, partsOf(*this)); }

// ---------------------------------------------------------------------------
// Signing and verifying

namespace {

ocspsign::Signed signedParts(BasicOCSPResponse& r)
{
    return {r.tbsResponseData, r.signatureAlgorithm, r.signature, kUnit, kSignDsaLine, kVerifyDsaLine};
}

ocspsign::Verified verifiedParts(const BasicOCSPResponse& r)
{
    return {r.tbsResponseData, r.signatureAlgorithm, r.signature, kUnit, kVerifyDsaLine};
}

}  // namespace

int BasicOCSPResponse::signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return ocspsign::signRSAPkcs(signedParts(*this), key, hash, rbg);
}

int BasicOCSPResponse::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                  unsigned long saltLength)
{
    return ocspsign::signRSAPss(signedParts(*this), key, hash, rbg, mgf, mgfHash, saltLength);
}

int BasicOCSPResponse::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return ocspsign::signRSAPss(signedParts(*this), key, hash, rbg);
}

int BasicOCSPResponse::signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return ocspsign::signDSA(signedParts(*this), key, hash, rbg);
}

int BasicOCSPResponse::signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    return ocspsign::signECDSA(signedParts(*this), key, domain, hash, rbg);
}

int BasicOCSPResponse::verify(SubPubKeyInfo& key) const { return ocspsign::verify(verifiedParts(*this), key); }

int BasicOCSPResponse::verify(SignedCertificate& responder) const
{
    return verify(responder.tbsCertificate.subjectPublicKeyInfo);
}

int BasicOCSPResponse::verifyRSA(RSAPublicKey& key) const { return ocspsign::verifyRSA(verifiedParts(*this), key); }

int BasicOCSPResponse::verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const
{
    return ocspsign::verifyECDSA(verifiedParts(*this), key, domain);
}

int BasicOCSPResponse::verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const
{
    return ocspsign::verifyECDSA(verifiedParts(*this), key, namedCurve);
}

int BasicOCSPResponse::verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const
{
    return ocspsign::verifyECDSA(verifiedParts(*this), key, params);
}

int BasicOCSPResponse::verifyDSA(DSAPublicKey& key, const DSAParameters& params) const
{
    return ocspsign::verifyDSA(verifiedParts(*this), key, params);
}
