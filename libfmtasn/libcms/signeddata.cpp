// SignedData: copying, clearing, writing (whole and streaming) and reading
// (definite, indefinite, chunk by chunk), and the revocation-information
// choice.
#define ASN_UNIT "libfmtasn/libcms/sgndata"

#include "signeddata.h"

#include <new>

#include "asnassert.h"
#include "cmschoice.h"
#include "cmsparts.h"
#include "seqparts.h"

namespace {

using cmsparts::decodeResult;

const unsigned int kReadStateFlags = ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY;

}  // namespace

// ---------------------------------------------------------------------------
// Revocation information

OtherRevocationInfoFormat::OtherRevocationInfoFormat(unsigned char t)
    : ASNsequenceF(t), otherRevInfoFormat(0), otherRevInfo(TAG_ANY)
{
}

OtherRevocationInfoFormat::~OtherRevocationInfoFormat() {}

OtherRevocationInfoFormat& OtherRevocationInfoFormat::operator=(const OtherRevocationInfoFormat& other)
{
    if (this == &other)
        return *this;
    otherRevInfoFormat = other.otherRevInfoFormat;
    otherRevInfo = other.otherRevInfo;
    takeLengthForms(other);
    return *this;
}

long OtherRevocationInfoFormat::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long r = otherRevInfoFormat.read(file, length, f);
    if (r <= 0)
        return r;
    long r2 = otherRevInfo.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long OtherRevocationInfoFormat::write_contents(GenericFile* file) const
{
    long r = otherRevInfoFormat.write(file);
    if (r <= 0)
        return r;
    r = otherRevInfo.write(file);
    return r <= 0 ? r : 1;
}

long OtherRevocationInfoFormat::lenOfBody() const
{
    return otherRevInfoFormat.getLength() + otherRevInfo.getLength();
}

void OtherRevocationInfoFormat::digestOfBody(LvHash* hash) const
{
    otherRevInfoFormat.computeDigest(hash);
    otherRevInfo.computeDigest(hash);
}

RevocationInfoChoice::RevocationInfoChoice(unsigned char t) : ASNchoice(t), crl(), other(0xA1)
{
    m_list[0] = &crl;
    m_list[1] = &other;
    m_list[2] = nullptr;
}

RevocationInfoChoice::~RevocationInfoChoice() {}

RevocationInfoChoice& RevocationInfoChoice::operator=(const RevocationInfoChoice& other)
{
    ASNchoice::operator=(other);
    return *this;
}

ASNobject** RevocationInfoChoice::getAllowedList() const { return const_cast<ASNobject**>(m_list); }

// ---------------------------------------------------------------------------
// SignedData: construction, copying, clearing

SignedDataStreamCtx::SignedDataStreamCtx() : phase(0), writePhase(0), length(0) {}

SignedDataStreamCtx::~SignedDataStreamCtx() {}

SignedData::SignedData(unsigned char t)
    : ASNsequenceF(t), version(0), digestAlgorithms(0), encapContentInfo(0), certificates(0xA0),
      certificatesPresent(false), crls(0xA1), crlsPresent(false), signerInfos(0)
{
}

SignedData::SignedData(const SignedData& other) : SignedData(0x30)
{
    version = other.version;
    digestAlgorithms = other.digestAlgorithms;
    encapContentInfo.contentType = other.encapContentInfo.contentType;
    encapContentInfo.contentPresent = other.encapContentInfo.contentPresent;
    if (other.encapContentInfo.contentPresent) {
        const ASNexpl<ASNoctstr>& src = other.encapContentInfo.content;
        ASNexpl<ASNoctstr>& dst = encapContentInfo.content;
        dst.tag = src.tag;
        // The copy holds its own octets: no view of the source's input.
        dst.flags = src.flags & ~kReadStateFlags;
        dst.inner.tag = src.inner.tag;
        dst.inner = src.inner;
    }
    certificatesPresent = other.certificatesPresent;
    if (certificatesPresent)
        certificates = other.certificates;
    crlsPresent = other.crlsPresent;
    if (crlsPresent)
        crls = other.crls;
    signerInfos = other.signerInfos;
    takeLengthForms(other);
}

SignedData::~SignedData() {}

void SignedData::clean()
{
    digestAlgorithms.clean();
    certificates.clean();
    crls.clean();
    signerInfos.clean();
    version.clean();
    certificatesPresent = false;
    crlsPresent = false;
}

// ---------------------------------------------------------------------------
// Writing

long SignedData::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&version,
                                  &digestAlgorithms,
                                  &encapContentInfo,
                                  certificatesPresent ? &certificates : nullptr,
                                  crlsPresent ? &crls : nullptr,
                                  &signerInfos});
}

long SignedData::lenOfBody() const
{
    return seqparts::length({&version, &digestAlgorithms, &encapContentInfo, &signerInfos}) +
           seqparts::lengthIf(certificatesPresent, certificates) + seqparts::lengthIf(crlsPresent, crls);
}

void SignedData::digestOfBody(LvHash* hash) const
{
    seqparts::digest(hash, {&version, &digestAlgorithms, &encapContentInfo});
    seqparts::digestIf(certificatesPresent, certificates, hash);
    seqparts::digestIf(crlsPresent, crls, hash);
    signerInfos.computeDigest(hash);
}

void SignedData::allocateStreamCtx()
{
    if (streamCtx == nullptr)
        streamCtx = new SignedDataStreamCtx();
}

long SignedData::doWriteContents(GenericFile* in, bool isLast, GenericFile* out)
{
    ASN_ASSERT(streamCtx != NULL);
    SignedDataStreamCtx* c = static_cast<SignedDataStreamCtx*>(streamCtx);
    return cmsparts::runWritePhases(*c, 6, 1, [&](int phase) -> long {
        switch (phase) {
        case 0:
            // The components around the content are small and complete: they
            // are written at once, so that the first call already passes on
            // to the content.
            return version.write(out);
        case 1:
            return digestAlgorithms.write(out);
        case 2:
            return encapContentInfo.doWriteData(*in, isLast, out);
        case 3:
            return cmsparts::writeIfPresent(certificatesPresent, certificates, out);
        case 4:
            return cmsparts::writeIfPresent(crlsPresent, crls, out);
        default:
            return signerInfos.write(out);
        }
    });
}

// ---------------------------------------------------------------------------
// Reading whole

long SignedData::takeCertificates(const ASNsetList<CertificateChoices>& choices)
{
    certificates.clean();
    for (__ListPosition* p = choices.GetHeadPosition(); p != nullptr;) {
        const CertificateChoices* choice = ASNsetList<CertificateChoices>::GetNext(p);
        // Attribute certificates and other formats are not kept.
        if (choice->getChosenIndex() != 0)
            continue;
        SignedCertificate* cert = new (std::nothrow) SignedCertificate();
        if (cert == nullptr)
            return EASN_MEM;
        try {
            *cert = choice->certificate;
        } catch (const std::bad_alloc&) {
            delete cert;
            return EASN_MEM;
        }
        if (certificates.Add(cert) != 1) {
            delete cert;
            return EASN_MEM;
        }
    }
    return 1;
}

long SignedData::takeElement(const ASNany& element, ASNsetList<CertificateChoices>& choices, bool& certsRead,
                             bool& crlsRead, bool& signersRead, bool ndef)
{
    // The certificate and revocation sets are [0] and [1] IMPLICIT SET OF:
    // only their constructed context identifiers, as the streamed reader
    // takes them; any other identifier is for the signer infos to judge.
    if ((element.tag & 0xC0) == 0x80 && element.tag != 0xA0 && element.tag != 0xA1)
        return EASN_NOMATCH;
    if (element.tag == 0xA0) {
        // With definite length the certificates come before the crls.
        if (certsRead || (!ndef && crlsRead))
            return EASN_NOMATCH;
        choices.keepElementEncodings = true;
        long r = decodeResult(choices.readAny(&element));
        if (r != 1)
            return r;
        certsRead = true;
        certificatesPresent = true;
        return 1;
    }
    if (element.tag == 0xA1) {
        if (crlsRead)
            return EASN_NOMATCH;
        // A CRL keeps its received octets: its signature covers them.
        crls.keepElementEncodings = true;
        crlsPresent = true;
        long r = decodeResult(crls.readAny(&element));
        if (r != 1)
            return r;
        crlsRead = true;
        return 1;
    }
    long r = decodeResult(signerInfos.readAny(&element));
    if (r != 1)
        return r;
    signersRead = true;
    return 1;
}

long SignedData::read_contents(GenericFile* file, long length)
{
    this->clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = 0;
    ASNobject* head[3] = {&version, &digestAlgorithms, &encapContentInfo};
    for (ASNobject* part : head) {
        long r = part->read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
    }
    ASNsetList<CertificateChoices> choices(0xA0);
    bool certsRead = false, crlsRead = false, signersRead = false;
    // At most certificates, crls and signerInfos, in that order.
    for (int i = 0; i < 3 && !signersRead; ++i) {
        ASNany element(TAG_ANY);
        long r = element.read(file, length - used, 0);
        if (r <= 0)
            return r;
        used += r;
        r = takeElement(element, choices, certsRead, crlsRead, signersRead, false);
        if (r != 1)
            return r;
    }
    if (certsRead) {
        long r = takeCertificates(choices);
        if (r != 1)
            return r;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long SignedData::read_ndfl_contents(GenericFile* file, long maxLen)
{
    this->clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = 0;
    ASNobject* head[3] = {&version, &digestAlgorithms, &encapContentInfo};
    for (ASNobject* part : head) {
        // Each leaves room for the end-of-contents octets.
        long r = cmsparts::readNdefNext(*part, file, maxLen, used, f);
        if (r <= 0)
            return r;
    }
    ASNsetList<CertificateChoices> choices(0xA0);
    bool certsRead = false, crlsRead = false, signersRead = false;
    for (;;) {
        int end = isNdefEnd(file);
        if (end < 0)
            return EASN_NOMATCH;
        if (end == 1) {
            const long passed = cmsparts::passEndOfContents(file);
            if (passed != 1)
                return passed;
            return certsRead ? takeCertificates(choices) : 1;
        }
        if (signersRead)
            return EASN_NOMATCH;
        ASNany element(TAG_ANY);
        long r = cmsparts::readNdefNext(element, file, maxLen, used, 0);
        if (r <= 0)
            return r;
        r = takeElement(element, choices, certsRead, crlsRead, signersRead, true);
        if (r != 1)
            return r;
    }
}

// ---------------------------------------------------------------------------
// Streaming read

long SignedData::doReadContents(GenericFile* in, long len, GenericFile* out)
{
    ASN_ASSERT(streamCtx != NULL);
    SignedDataStreamCtx* c = static_cast<SignedDataStreamCtx*>(streamCtx);
    if (cmsparts::emptyContents(*c, len))
        return 1;
    auto step = [&](ASNobject& part, int next) -> long {
        return cmsparts::readStepTo(*c, part, *in, *out, c->length, len, next);
    };
    auto handOver = [&](ASNobject& part) -> long { return cmsparts::handOverHeader(*c, c->length, len, part, *out); };
    // The next element's header; 2 when the indefinite contents end there.
    auto header = [&]() -> long {
        // The octets after a definite length belong to the enclosing value.
        if (len != -1 && c->length >= len)
            return EASN_NOMATCH;
        int h = c->readHeader(in);
        if (h <= 0)
            return h;
        if (cmsparts::takesEndOfContents(*c, len)) {
            cmsparts::finishContents(*c, c->length, len, 9);
            return 2;
        }
        return 1;
    };

    for (;;) {
        long r;
        switch (c->phase) {
        case 0:
            if ((r = step(version, 1)) != 1)
                return r;
            break;
        case 1:
            if ((r = step(digestAlgorithms, 2)) != 1)
                return r;
            break;
        case 2:
            if ((r = step(encapContentInfo, 3)) != 1)
                return r;
            break;
        case 3:
        case 5: {
            if ((r = header()) != 1)
                return r == 2 ? 1 : r;
            const unsigned char id = c->headerBytes[0];
            ASNobject* part;
            if ((id & 0xC0) == 0x80) {
                const unsigned number = id & 0x1F;
                if (!(id & 0x20))
                    return EASN_NOMATCH;
                if (number == 0 && c->phase == 3) {
                    c->phase = 4;
                    part = &certificates;
                } else if (number == 1) {
                    c->phase = 6;
                    part = &crls;
                } else {
                    return EASN_NOMATCH;
                }
            } else {
                c->phase = 8;
                part = &signerInfos;
            }
            if ((r = handOver(*part)) != 1)
                return r;
            break;
        }
        case 4:
            if ((r = step(certificates, 5)) != 1)
                return r;
            certificatesPresent = true;
            break;
        case 6:
            if ((r = step(crls, 7)) != 1)
                return r;
            crlsPresent = true;
            break;
        case 7:
            if ((r = header()) != 1)
                return r == 2 ? 1 : r;
            c->phase = 8;
            if ((r = handOver(signerInfos)) != 1)
                return r;
            break;
        case 8:
            if ((r = step(signerInfos, 9)) != 1)
                return r;
            return cmsparts::finishContents(*c, c->length, len, 9);
        default:
            return EASN_NOMATCH;
        }
    }
}
