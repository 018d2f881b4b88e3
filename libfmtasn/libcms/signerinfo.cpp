// Signer information: reading (definite, indefinite, streamed), writing,
// copying, the digest of the signed attributes, and ContentHints.
#define ASN_UNIT "libfmtasn/libcms/sgnrinfo"

#include "signerinfo.h"

#include <memory>
#include <new>

#include "MemFile.h"
#include "asnany.h"
#include "asnassert.h"
#include "cmsparts.h"
#include "seqparts.h"

using cmsparts::decodeResult;

SignerInfo::StreamCtx::~StreamCtx() {}

// A new object uses the issuer and serial number form of sid and has neither attribute set. The
// implicit tags are fixed here: 0x80 is a primitive [0], while 0xA0 and 0xA1 are the constructed
// [0] and [1] that the readers compare against.
SignerInfo::SignerInfo()
    : ASNsequenceF(0x30), version(0), issuerAndSerialNumber(), subjectKeyIdentifier(0x80), sidIsKeyId(0),
      digestAlgorithm(0x30), signedAttrs(0xA0), signedAttrsPresent(0), signatureAlgorithm(0x30), signature(0),
      unsignedAttrs(0xA1), unsignedAttrsPresent(0)
{
}

SignerInfo::~SignerInfo() {}

SignerInfo& SignerInfo::operator=(const SignerInfo& other)
{
    // Self-assignment returns early, before any member is assigned onto itself.
    if (this == &other)
        return *this;
    version = other.version;
    issuerAndSerialNumber = other.issuerAndSerialNumber;
    // The tag is assigned separately, so the copy ends with the source's identifier octet whatever
    // the member assignment does with it. The same goes for the key identifier below.
    issuerAndSerialNumber.tag = other.issuerAndSerialNumber.tag;
    subjectKeyIdentifier = other.subjectKeyIdentifier;
    subjectKeyIdentifier.tag = other.subjectKeyIdentifier.tag;
    sidIsKeyId = other.sidIsKeyId;
    digestAlgorithm = other.digestAlgorithm;
    signatureAlgorithm = other.signatureAlgorithm;
    signature = other.signature;
    signedAttrs = other.signedAttrs;
    unsignedAttrs = other.unsignedAttrs;
    signedAttrsPresent = other.signedAttrsPresent;
    unsignedAttrsPresent = other.unsignedAttrsPresent;
    takeLengthForms(other);
    return *this;
}

// Resolves the CHOICE in one place. Writing, length and digest go through it, so they agree on
// which alternative is encoded.
const ASNobject& SignerInfo::sid() const
{
    if (sidIsKeyId)
        return subjectKeyIdentifier;
    return issuerAndSerialNumber;
}

// The sid is an IssuerAndSerialNumber (a SEQUENCE) or a [0] IMPLICIT OCTET
// STRING, told apart by the whole identifier octet.
long SignerInfo::takeSid(const ASNany& element)
{
    // 0x80 is the primitive form of [0]. A constructed 0xA0 does not match and ends in
    // EASN_NOMATCH below.
    if (element.tag == 0x80) {
        long r = decodeResult(subjectKeyIdentifier.readAny(&element));
        // The key identifier becomes the selected alternative only once it has decoded
        // successfully.
        if (r == 1)
            sidIsKeyId = 1;
        return r;
    }
    sidIsKeyId = 0;
    if (element.tag != 0x30)
        return EASN_NOMATCH;
    return decodeResult(issuerAndSerialNumber.readAny(&element));
}

// ---------------------------------------------------------------------------
// Writing

long SignerInfo::write_contents(GenericFile* file) const
{
    // The components go out in the order of the SignerInfo SEQUENCE, with nullptr in the place of
    // an absent optional set. lenOfBody and digestOfBody must cover the same components under the
    // same two flags, so a new field has to be added in all three.
    return seqparts::write(file, {&version,
                                  &sid(),
                                  &digestAlgorithm,
                                  signedAttrsPresent ? &signedAttrs : nullptr,
                                  &signatureAlgorithm,
                                  &signature,
                                  unsignedAttrsPresent ? &unsignedAttrs : nullptr});
}

long SignerInfo::lenOfBody() const
{
    // The mandatory components are summed first. Order does not matter for a length, unlike in
    // write_contents and digestOfBody.
    long n = version.getLength() + sid().getLength() + digestAlgorithm.getLength() +
             signatureAlgorithm.getLength() + signature.getLength();
    if (signedAttrsPresent)
        n += signedAttrs.getLength();
    if (unsignedAttrsPresent)
        n += unsignedAttrs.getLength();
    return n;
}

// Feeds the components to the hash in the order in which write_contents emits them. Changing one
// order without the other would make the digest differ from that of the written encoding.
void SignerInfo::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    sid().computeDigest(hash);
    digestAlgorithm.computeDigest(hash);
    if (signedAttrsPresent)
        signedAttrs.computeDigest(hash);
    signatureAlgorithm.computeDigest(hash);
    signature.computeDigest(hash);
    if (unsignedAttrsPresent)
        unsignedAttrs.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// The signed attributes as signed

template <class Fn>
void SignerInfo::withSetTag(Fn fn)
{
    // In the message the set carries the implicit tag 0xA0, but CMS signs it as an explicit SET
    // OF. For the duration of fn the first octet is therefore 0x31 (universal 17, constructed),
    // and afterwards it is 0xA0 again.
    const unsigned char savedTag = signedAttrs.tag;
    const unsigned int savedFlags = signedAttrs.flags;
    // The signature covers the DER SET: universal tag, definite length.
    signedAttrs.tag = 0x31;
    signedAttrs.flags &= ~static_cast<unsigned int>(ASN_FLAG_NDEF);
    // Restoring in a destructor also covers an exception thrown by fn. Without it a later
    // write_contents would emit 0x31 where readers expect 0xA0.
    struct Restore {
        SignerInfo* self;
        unsigned char tag;
        unsigned int flags;
        ~Restore()
        {
            self->signedAttrs.tag = tag;
            self->signedAttrs.flags = flags;
        }
    } restore{this, savedTag, savedFlags};
    fn();
}

// Writes the bytes that the signature covers, not the form found inside the message. A sort result
// other than 1 is returned as it is and nothing is written; otherwise the result is that of the
// write.
long SignerInfo::encodeSignedAttrs(GenericFile* out, bool sortFirst)
{
    if (sortFirst) {
        int s = signedAttrs.sort();
        if (s != 1)
            return s;
        // The held order now is the DER order: keep writing in it.
        signedAttrs.keepReadOrder = true;
    }
    long r = 0;
    withSetTag([&] { r = signedAttrs.write(out); });
    return r;
}

// Digests the same SET form that encodeSignedAttrs writes. A failed sort is reported by an
// exception here, because the return value carries the result of computeDigest.
int SignerInfo::digestSignedAttrs(LvHashAlgo algo, unsigned char* buf, long bufLen, bool sortFirst)
{
    if (sortFirst) {
        int s = signedAttrs.sort();
        if (s != 1)
            throw std::bad_alloc();
        // This setting outlasts the call: withSetTag puts back only the tag and the flags.
        signedAttrs.keepReadOrder = true;
    }
    int r = 0;
    withSetTag([&] { r = signedAttrs.computeDigest(algo, buf, bufLen); });
    return r;
}

// ---------------------------------------------------------------------------
// Reading whole

long SignerInfo::read_contents(GenericFile* file, long length)
{
    // Both flags are cleared before anything is read, so an object that is read again does not
    // keep reporting attributes from its previous value.
    signedAttrsPresent = 0;
    unsignedAttrsPresent = 0;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = version.read(file, length, f);
    if (used <= 0)
        return used;

    // The tag of the sid is not known in advance, so the element is captured whole and takeSid
    // decodes it from memory.
    ASNany element(TAG_ANY);
    // Each read is limited to what remains of the contents. With length 100 and a version encoded
    // as 02 01 01, used is 3 and this element may take at most 97 bytes.
    long r = element.read(file, length - used, 0);
    if (r <= 0)
        return r;
    used += r;
    long d = takeSid(element);
    if (d != 1)
        return d;

    r = digestAlgorithm.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;

    // The signed attributes are optional, so this element is either that set or already the
    // signature algorithm. Its tag decides.
    ASNany next(TAG_ANY);
    r = next.read(file, length - used, 0);
    if (r <= 0)
        return r;
    used += r;
    if (next.tag == 0xA0) {  // [0] IMPLICIT SET OF
        d = decodeResult(signedAttrs.readAny(&next));
        if (d != 1)
            return d;
        signedAttrsPresent = 1;
        r = signatureAlgorithm.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
    } else {
        // The captured element is itself the signature algorithm. Its bytes are already counted in
        // used, so nothing is added here.
        d = decodeResult(signatureAlgorithm.readAny(&next));
        if (d != 1)
            return d;
    }

    r = signature.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;

    // With a definite length, leftover bytes are the only sign that unsigned attributes follow.
    if (used < length) {
        r = unsignedAttrs.read(file, length - used, f);
        if (r <= 0)
            return r;
        // The set takes any context number on reading: only [1] is it.
        if (unsignedAttrs.tag != 0xA1) {
            // The expected tag is put back before failing, so the object does not keep the foreign
            // one for a later write.
            unsignedAttrs.tag = 0xA1;
            return EASN_NOMATCH;
        }
        unsignedAttrsPresent = 1;
        used += r;
    }
    // The components must fill the contents exactly; a byte left over after the unsigned
    // attributes makes the value fail to match.
    return used == length ? 1 : EASN_NOMATCH;
}

// Same component order as read_contents, but with no length to compare against: the end is found
// by looking for the end-of-contents octets, and maxLen only bounds the reading.
long SignerInfo::read_ndfl_contents(GenericFile* file, long maxLen)
{
    signedAttrsPresent = 0;
    unsignedAttrsPresent = 0;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = 0;
    // Each step must leave room for the end-of-contents octets.
    long r = cmsparts::readNdefNext(version, file, maxLen, used, f);
    if (r <= 0)
        return r;

    ASNany element(TAG_ANY);
    r = cmsparts::readNdefNext(element, file, maxLen, used, 0);
    if (r <= 0)
        return r;
    long d = takeSid(element);
    if (d != 1)
        return d;

    r = cmsparts::readNdefNext(digestAlgorithm, file, maxLen, used, f);
    if (r <= 0)
        return r;

    ASNany next(TAG_ANY);
    r = cmsparts::readNdefNext(next, file, maxLen, used, 0);
    if (r <= 0)
        return r;
    if (next.tag == 0xA0) {  // [0] IMPLICIT SET OF
        d = decodeResult(signedAttrs.readAny(&next));
        if (d != 1)
            return d;
        signedAttrsPresent = 1;
        r = cmsparts::readNdefNext(signatureAlgorithm, file, maxLen, used, f);
        if (r <= 0)
            return r;
    } else {
        d = decodeResult(signatureAlgorithm.readAny(&next));
        if (d != 1)
            return d;
    }

    r = cmsparts::readNdefNext(signature, file, maxLen, used, f);
    if (r <= 0)
        return r;

    // A negative result is a failure, 0 means another element follows, and otherwise the contents
    // end here without unsigned attributes.
    int end = isNdefEnd(file);
    if (end < 0)
        return EASN_NOMATCH;
    if (end == 0) {
        // Capturing the element first lets its tag be checked before unsignedAttrs is touched, so
        // no tag has to be put back as in read_contents.
        ASNany tail(TAG_ANY);
        r = cmsparts::readNdefNext(tail, file, maxLen, used, 0);
        if (r <= 0)
            return r;
        if (tail.tag != 0xA1)
            return EASN_NOMATCH;
        d = decodeResult(unsignedAttrs.readAny(&tail));
        if (d != 1)
            return d;
        unsignedAttrsPresent = 1;
        // Nothing may follow the unsigned attributes except the end-of-contents octets.
        if (isNdefEnd(file) != 1)
            return EASN_NOMATCH;
    }
    return cmsparts::passEndOfContents(file);
}

// ---------------------------------------------------------------------------
// Streaming read

void SignerInfo::allocateStreamCtx()
{
    // An existing context is kept, because it holds the phase and the byte counts of a read in
    // progress.
    if (streamCtx == nullptr)
        streamCtx = new StreamCtx();
}

// A state machine whose position lives in the stream context, so a call that returns early can be
// continued by the next one. Phases 1, 5 and 9 read a header to choose a branch; the others read
// one component. With an issuer sid and both attribute sets the path is 0, 1, 2, 4, 5, 6, 7, 8, 9,
// 10.
long SignerInfo::doReadContents(GenericFile* in, long len, GenericFile* out)
{
    // allocateStreamCtx must have run before this point.
    ASN_ASSERT(streamCtx != NULL);
    StreamCtx* c = static_cast<StreamCtx*>(streamCtx);
    if (cmsparts::emptyContents(*c, len))
        return 1;
    // Hands the collected header to the component that it selects.
    auto handOver = [&](ASNobject& part) -> long { return cmsparts::handOverHeader(*c, c->length, len, part, *out); };
    auto step = [&](ASNobject& part, int next) -> long {
        return cmsparts::readStepTo(*c, part, *in, *out, c->length, len, next);
    };

    for (;;) {
        long r;
        switch (c->phase) {
        case 0:
            if ((r = step(version, 1)) != 1)
                return r;
            break;
        case 1: {
            int h = c->readHeader(in);
            if (h <= 0)
                return h;
            const unsigned char id = c->headerBytes[0];
            ASNobject* part;
            if (id == 0x80) {
                // The phase moves on before the header is handed over. If handOver does not return
                // 1, the next call resumes in the component's own phase instead of reading a
                // second header.
                c->phase = 3;
                part = &subjectKeyIdentifier;
            } else if (id == 0x30) {
                c->phase = 2;
                part = &issuerAndSerialNumber;
            } else {
                return EASN_NOMATCH;
            }
            if ((r = handOver(*part)) != 1)
                return r;
            break;
        }
        case 2:
            if ((r = step(issuerAndSerialNumber, 4)) != 1)
                return r;
            // The choice is recorded only when the component is complete. Phases 2 and 3 both
            // continue at 4.
            sidIsKeyId = 0;
            break;
        case 3:
            if ((r = step(subjectKeyIdentifier, 4)) != 1)
                return r;
            sidIsKeyId = 1;
            break;
        case 4:
            if ((r = step(digestAlgorithm, 5)) != 1)
                return r;
            break;
        case 5: {
            int h = c->readHeader(in);
            if (h <= 0)
                return h;
            ASNobject* part;
            // A SEQUENCE here means that the signed attributes are absent, so phase 6 is skipped.
            if (c->headerBytes[0] == 0x30) {
                c->phase = 7;
                part = &signatureAlgorithm;
            } else if (c->headerBytes[0] == 0xA0) {
                c->phase = 6;
                part = &signedAttrs;
            } else {
                return EASN_NOMATCH;
            }
            if ((r = handOver(*part)) != 1)
                return r;
            break;
        }
        case 6:
            if ((r = step(signedAttrs, 7)) != 1)
                return r;
            signedAttrsPresent = 1;
            break;
        case 7:
            if ((r = step(signatureAlgorithm, 8)) != 1)
                return r;
            break;
        case 8:
            if ((r = step(signature, 9)) != 1)
                return r;
            // With a definite length fully used there are no unsigned attributes. Going on to
            // phase 9 would read a header that belongs to whatever follows this value.
            if (c->length == len) {
                c->consumed = len;
                return 1;
            }
            break;
        case 9: {
            int h = c->readHeader(in);
            if (h <= 0)
                return h;
            // The header just read may be the end-of-contents octets rather than a component, so
            // this is tested before the tag is compared with 0xA1.
            if (cmsparts::takesEndOfContents(*c, len))
                return cmsparts::finishContents(*c, c->length, len, 11);
            if (c->headerBytes[0] != 0xA1)
                return EASN_NOMATCH;
            c->phase = 10;
            if ((r = handOver(unsignedAttrs)) != 1)
                return r;
            break;
        }
        case 10:
            if ((r = step(unsignedAttrs, 11)) != 1)
                return r;
            unsignedAttrsPresent = 1;
            return cmsparts::finishContents(*c, c->length, len, 11);
        // Phase 11 has no case of its own, so a finished read has to leave the loop through
        // finishContents.
        default:
            return EASN_NOMATCH;
        }
    }
}

// ---------------------------------------------------------------------------
// ContentHints

ContentHints::ContentHints() : ASNsequenceF(0x30), contentDescription(0), descriptionPresent(0), contentType(0) {}

ContentHints::~ContentHints() {}

ContentHints& ContentHints::operator=(const ContentHints& other)
{
    if (this == &other)
        return *this;
    descriptionPresent = other.descriptionPresent;
    contentDescription = other.contentDescription;
    contentType = other.contentType;
    takeLengthForms(other);
    return *this;
}

// The description is optional and the content type is not, so the first element is captured and
// its tag shows which of the two it is.
long ContentHints::read_contents(GenericFile* file, long length)
{
    descriptionPresent = 0;
    long used = 0;
    std::unique_ptr<ASNany> element(new ASNany(TAG_ANY));
    long r = element->read(file, length, 0);
    if (r <= 0)
        return r;
    used += r;
    // 12 is the universal tag of UTF8String.
    if (element->tag == 12) {
        // The description counts as present whatever its decoding gives.
        descriptionPresent = 1;
        contentDescription.readAny(element.get());
        // The first capture now holds the description, so a fresh one that accepts any tag is
        // needed for the content type.
        element.reset(new ASNany(TAG_ANY));
        r = element->read(file, length - used, 0);
        if (r <= 0)
            return r;
        used += r;
    }
    // The element held here is the second one if a description came first, otherwise the first.
    // For example, a 6-byte description and an 11-byte object identifier give used = 17, which
    // must equal length.
    long d = decodeResult(contentType.readAny(element.get()));
    if (d != 1)
        return d;
    return used == length ? 1 : EASN_NOMATCH;
}

long ContentHints::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {descriptionPresent ? &contentDescription : nullptr, &contentType});
}

long ContentHints::lenOfBody() const
{
    return contentType.getLength() + seqparts::lengthIf(descriptionPresent, contentDescription);
}

void ContentHints::digestOfBody(LvHash* hash) const
{
    // The description comes before the content type, as in write_contents.
    seqparts::digestIf(descriptionPresent, contentDescription, hash);
    contentType.computeDigest(hash);
}
