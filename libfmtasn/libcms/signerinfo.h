// SignerInfo: one signer of a signed-data message (who signed, with which
// digest and signature algorithms, over which signed attributes, the
// signature value and the unsigned attributes added later), read whole, with
// indefinite lengths or in chunks while a large message streams, and written
// in DER. ContentHints is the value of the contentHints signed attribute.
#ifndef LIBCMS_SIGNERINFO_H
#define LIBCMS_SIGNERINFO_H

#include <cstdint>

#include "LvHash.h"
#include "algid.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "asnsetl.h"
#include "asnstr.h"
#include "attribute.h"
#include "issuerserial.h"

class SignerInfo : public ASNsequenceF {
public:
    // Streaming state: the phase of the chunk-by-chunk read and the contents
    // octets accumulated so far.
    //  0 version, 1 identifier header, 2 issuerAndSerialNumber,
    //  3 subjectKeyIdentifier, 4 digestAlgorithm, 5 header after it,
    //  6 signed attributes, 7 signatureAlgorithm, 8 signature,
    //  9 header after the signature, 10 unsigned attributes.
    class StreamCtx : public ASNStreamCtx {
    public:
        StreamCtx() : phase(0), length(0) {}
        ~StreamCtx() override;

        int phase;
        long length;
    };

    SignerInfo();
    ~SignerInfo() override;

    // Deep copy of every component and both presence flags. Throws
    // std::bad_alloc, leaving the target set empty, when an attribute cannot
    // be appended.
    SignerInfo& operator=(const SignerInfo& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    void digestOfBody(LvHash* hash) const override;
    void allocateStreamCtx() override;
    long doReadContents(GenericFile* in, long len, GenericFile* out) override;

    // The signed attributes as they are signed: a universal SET (0x31)
    // instead of the [0] they are written with, always in definite length.
    // A signer passes sortFirst = true: the attributes are put into DER order
    // and kept in it, so that the SignerInfo written later holds the signed
    // bytes. A verifier passes false and gets the set in its held order (the
    // received order after a whole read, DER order after a streaming read or
    // a change). Bytes written, or the writing's failure.
    long encodeSignedAttrs(GenericFile* out, bool sortFirst);
    // The digest of that encoding into `buf` (at least the digest length);
    // 1. A bad buffer or an unknown hash raises ZirizException.
    int digestSignedAttrs(LvHashAlgo algo, unsigned char* buf, long bufLen, bool sortFirst);

    ASNinteger version;
    IssuerAndSerialNumber issuerAndSerialNumber;
    ASNoctstr subjectKeyIdentifier;
    // 0: issuerAndSerialNumber identifies the signer; 1: subjectKeyIdentifier.
    std::int32_t sidIsKeyId;
    AlgorithmIdentifier digestAlgorithm;
    ASNsetList<Attribute> signedAttrs;
    std::int32_t signedAttrsPresent;
    AlgorithmIdentifier signatureAlgorithm;
    ASNoctstr signature;
    ASNsetList<Attribute> unsignedAttrs;
    std::int32_t unsignedAttrsPresent;

private:
    const ASNobject& sid() const;
    // Decodes an element read whole into the identifier it names.
    long takeSid(const ASNany& element);
    // Swaps the [0] of the signed attributes for SET (and definite length)
    // while `fn` runs.
    template <class Fn>
    void withSetTag(Fn fn);
};

// ContentHints (RFC 2634, 2.9): SEQUENCE { contentDescription UTF8String
// OPTIONAL, contentType OBJECT IDENTIFIER }.
class ContentHints : public ASNsequenceF {
public:
    ContentHints();
    ~ContentHints() override;

    ContentHints& operator=(const ContentHints& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNUtf8String contentDescription;
    std::int32_t descriptionPresent;
    ASNobjectId contentType;
};

#endif
