#include "tsp.h"

#include "MemFile.h"
#include "asnany.h"
#include "seqparts.h"

using seqparts::digestIf;
using seqparts::isContext;
using seqparts::lengthIf;

// --- MessageImprint ---------------------------------------------------------

MessageImprint::MessageImprint() : ASNsequenceF(0x30), hashAlgorithm(), hashedMessage(0) {}

MessageImprint::~MessageImprint() {}

MessageImprint& MessageImprint::operator=(const MessageImprint& other)
{
    if (this != &other) {
        hashAlgorithm = other.hashAlgorithm;
        hashedMessage = other.hashedMessage;
    }
    takeLengthForms(other);
    return *this;
}

long MessageImprint::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, seqparts::readFlags(*this), {&hashAlgorithm, &hashedMessage});
}

long MessageImprint::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&hashAlgorithm, &hashedMessage});
}

long MessageImprint::lenOfBody() const
{
    return hashAlgorithm.getLength() + hashedMessage.getLength();
}

void MessageImprint::digestOfBody(LvHash* hash) const
{
    hashAlgorithm.computeDigest(hash);
    hashedMessage.computeDigest(hash);
}

// --- TimeStampRequest -------------------------------------------------------

TimeStampRequest::TimeStampRequest()
    : ASNsequenceF(0x30), version(0), messageImprint(), reqPolicy(0), reqPolicyPresent(false), nonce(0),
      noncePresent(false), certReq(0), certReqPresent(false), extensions(0xA0), extensionsPresent(false)
{
    certReq = false;
}

TimeStampRequest::~TimeStampRequest() {}

TimeStampRequest& TimeStampRequest::operator=(const TimeStampRequest& other)
{
    if (this == &other)
        return *this;
    version = other.version;
    messageImprint = other.messageImprint;
    reqPolicyPresent = other.reqPolicyPresent;
    noncePresent = other.noncePresent;
    certReqPresent = other.certReqPresent;
    extensionsPresent = other.extensionsPresent;
    if (reqPolicyPresent)
        reqPolicy = other.reqPolicy;
    if (noncePresent)
        nonce = other.nonce;
    if (certReqPresent)
        certReq = other.certReq;
    if (extensionsPresent)
        extensions = other.extensions;
    takeLengthForms(other);
    return *this;
}

long TimeStampRequest::read_contents(GenericFile* file, long length)
{
    const unsigned char f = seqparts::readFlags(*this);
    long used = 0;
    long r = seqparts::readNext(version, file, length, used, f);
    if (r <= 0)
        return r;
    r = seqparts::readNext(messageImprint, file, length, used, f);
    if (r <= 0)
        return r;
    for (int taken = 0; taken < 4 && used < length; ++taken) {
        ASNany element(TAG_ANY);
        const long n = element.read(file, length - used, f);
        if (n <= 0)
            return n;
        used += n;
        const unsigned char t = element.tag;
        if (t == 0x06) {
            (void)(reqPolicy << element);
            reqPolicyPresent = true;
        } else if (t == 0x02) {
            (void)(nonce << element);
            noncePresent = true;
        } else if (t == 0x01) {
            (void)(certReq << element);
            certReqPresent = true;
        } else if (t == 0xA0) {  // [0] IMPLICIT Extensions
            const long c = seqparts::convert(extensions, element);
            if (c != 1)
                return c;
            extensionsPresent = true;
        } else {
            return EASN_NOMATCH;
        }
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long TimeStampRequest::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&version, &messageImprint, reqPolicyPresent ? &reqPolicy : nullptr,
                                  noncePresent ? &nonce : nullptr, certReqPresent ? &certReq : nullptr,
                                  extensionsPresent ? &extensions : nullptr});
}

long TimeStampRequest::lenOfBody() const
{
    return version.getLength() + messageImprint.getLength() + lengthIf(reqPolicyPresent, reqPolicy) +
           lengthIf(noncePresent, nonce) + lengthIf(certReqPresent, certReq) +
           lengthIf(extensionsPresent, extensions);
}

void TimeStampRequest::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    messageImprint.computeDigest(hash);
    digestIf(reqPolicyPresent, reqPolicy, hash);
    digestIf(noncePresent, nonce, hash);
    digestIf(certReqPresent, certReq, hash);
    digestIf(extensionsPresent, extensions, hash);
}

// --- TimeStampResponse ------------------------------------------------------

TimeStampResponse::TimeStampResponse() : ASNsequenceF(0x30), status(), timeStampToken(), timeStampTokenPresent(0)
{
    timeStampToken.contentPresent = 0;
}

TimeStampResponse::~TimeStampResponse() {}

long TimeStampResponse::read_contents(GenericFile* file, long length)
{
    return seqparts::readWithOptionalTail(file, length, seqparts::readFlags(*this), status, timeStampToken,
                                          timeStampTokenPresent);
}

long TimeStampResponse::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&status, timeStampTokenPresent != 0 ? &timeStampToken : nullptr});
}

long TimeStampResponse::lenOfBody() const
{
    return status.getLength() + lengthIf(timeStampTokenPresent != 0, timeStampToken);
}

void TimeStampResponse::digestOfBody(LvHash* hash) const
{
    status.computeDigest(hash);
    digestIf(timeStampTokenPresent != 0, timeStampToken, hash);
}

// --- TimeStampTokenInfo -----------------------------------------------------

TimeStampTokenInfo::TimeStampTokenInfo()
    : ASNsequenceF(0x30), version(0), policy(0), messageImprint(), serialNumber(0), genTime(0), accuracy(),
      accuracyPresent(0), ordering(0), orderingPresent(0), nonce(0), noncePresent(0), tsa(0xA0), tsaPresent(0),
      extensions(0xA1), extensionsPresent(0)
{
    ordering = false;
}

TimeStampTokenInfo::~TimeStampTokenInfo() {}

TimeStampTokenInfo& TimeStampTokenInfo::operator=(const TimeStampTokenInfo& other)
{
    if (this == &other)
        return *this;
    version = other.version;
    policy = other.policy;
    messageImprint = other.messageImprint;
    serialNumber = other.serialNumber;
    genTime = other.genTime;
    accuracyPresent = other.accuracyPresent;
    orderingPresent = other.orderingPresent;
    noncePresent = other.noncePresent;
    tsaPresent = other.tsaPresent;
    extensionsPresent = other.extensionsPresent;
    if (accuracyPresent)
        accuracy = other.accuracy;
    if (orderingPresent)
        ordering = other.ordering;
    if (noncePresent)
        nonce = other.nonce;
    if (tsaPresent) {
        ASNEXPL_ASSERT(!(tsa.getFlags() & ASN_FLAG_CONST), "!( flags & ASN_FLAG_CONST )");
        tsa.setFlags(other.tsa.getFlags());
        tsa.tag = other.tsa.tag;
        tsa.inner = other.tsa.inner;
    }
    if (extensionsPresent)
        extensions = other.extensions;
    takeLengthForms(other);
    return *this;
}

long TimeStampTokenInfo::read_contents(GenericFile* file, long length)
{
    const unsigned char f = seqparts::readFlags(*this);
    ASNobject* mandatory[5] = {&version, &policy, &messageImprint, &serialNumber, &genTime};
    long used = 0;
    for (ASNobject* m : mandatory) {
        const long r = seqparts::readNext(*m, file, length, used, f);
        if (r <= 0)
            return r;
    }
    for (int taken = 0; taken < 5 && used < length; ++taken) {
        ASNany element(TAG_ANY);
        const long n = element.read(file, length - used, f);
        if (n <= 0)
            return n;
        used += n;
        const unsigned char t = element.tag;
        if (t == 0x30) {
            (void)(accuracy << element);
            accuracyPresent = 1;
        } else if (t == 0x01) {
            (void)(ordering << element);
            orderingPresent = 1;
        } else if (t == 0x02) {
            (void)(nonce << element);
            noncePresent = 1;
        } else if (t == 0xA0) {  // [0] GeneralName, a CHOICE: explicit
            ASNEXPL_ASSERT(!(tsa.getFlags() & ASN_FLAG_CONST), "!( flags & ASN_FLAG_CONST )");
            MemFile contents(const_cast<char*>(element.getMemory()), element.lenOfBody(), 0);
            const long r = tsa.inner.read(&contents, element.lenOfBody(), 0);
            if (r == EASN_MEM)
                return r;
            if (r <= 0 || r != element.lenOfBody())
                return EASN_NOMATCH;
            tsaPresent = 1;
        } else if (t == 0xA1) {  // [1] IMPLICIT Extensions
            const long c = seqparts::convert(extensions, element);
            if (c != 1)
                return c;
            extensionsPresent = 1;
        } else if (isContext(t)) {
            return EASN_NOMATCH;
        } else if (taken == 0) {
            return EASN_NOMATCH;
        }
        // Other universal, application or private elements after the first
        // optional one are skipped.
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long TimeStampTokenInfo::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&version, &policy, &messageImprint, &serialNumber, &genTime,
                                  accuracyPresent != 0 ? &accuracy : nullptr,
                                  orderingPresent != 0 ? &ordering : nullptr, noncePresent != 0 ? &nonce : nullptr,
                                  tsaPresent != 0 ? &tsa : nullptr, extensionsPresent != 0 ? &extensions : nullptr});
}

long TimeStampTokenInfo::lenOfBody() const
{
    return version.getLength() + policy.getLength() + messageImprint.getLength() + serialNumber.getLength() +
           genTime.getLength() + lengthIf(accuracyPresent != 0, accuracy) + lengthIf(orderingPresent != 0, ordering) +
           lengthIf(noncePresent != 0, nonce) + lengthIf(tsaPresent != 0, tsa) +
           lengthIf(extensionsPresent != 0, extensions);
}

void TimeStampTokenInfo::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    policy.computeDigest(hash);
    messageImprint.computeDigest(hash);
    serialNumber.computeDigest(hash);
    genTime.computeDigest(hash);
    digestIf(accuracyPresent != 0, accuracy, hash);
    digestIf(orderingPresent != 0, ordering, hash);
    digestIf(noncePresent != 0, nonce, hash);
    digestIf(tsaPresent != 0, tsa, hash);
    digestIf(extensionsPresent != 0, extensions, hash);
}
