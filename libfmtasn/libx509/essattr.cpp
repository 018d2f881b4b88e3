/*
 * Handles the bodies of four SEQUENCE types whose outer identifier, 0x30, is given to the
 * ASNsequenceF base. The two ESSCertID types are the list elements of the two signing-certificate
 * types, which get their behaviour from one shared template. Each type ends in an optional element
 * governed by a bool, and writing, measuring, hashing and copying consult that same bool. Reading
 * mostly goes through seqparts::readWithOptionalTail; ESSCertIDV2 reads step by step because its
 * first element may be absent too.
 */
#include "essattr.h"

#include "asnany.h"
#include "asnoids.h"
#include "seqparts.h"

using seqparts::convert;
using seqparts::readFlags;
using seqparts::readNext;

// --- ESSCertID ---------------------------------------------------------------

ESSCertID::ESSCertID() : ASNsequenceF(0x30), certHash(0), issuerSerial(), issuerSerialPresent(false) {}

ESSCertID::~ESSCertID() {}

ESSCertID& ESSCertID::operator=(const ESSCertID& other)
{
    if (this != &other) {
        certHash = other.certHash;
        issuerSerialPresent = other.issuerSerialPresent;
        // When the source has no issuerSerial, the target's old value stays in memory, but the
        // cleared flag keeps it out of the output, length and digest.
        if (issuerSerialPresent)
            issuerSerial = other.issuerSerial;
    }
    // Outside the guard, so it also runs on self-assignment.
    takeLengthForms(other);
    return *this;
}

long ESSCertID::read_contents(GenericFile* file, long length)
{
    return seqparts::readWithOptionalTail(file, length, readFlags(*this), certHash, issuerSerial, issuerSerialPresent);
}

long ESSCertID::write_contents(GenericFile* file) const
{
    // A null entry stands for an absent element, which keeps the order fixed without a second
    // call.
    return seqparts::write(file, {&certHash, issuerSerialPresent ? &issuerSerial : nullptr});
}

// Must count exactly what write_contents emits, under the same condition, or the encoded length
// would not match the body.
long ESSCertID::lenOfBody() const
{
    return certHash.getLength() + (issuerSerialPresent ? issuerSerial.getLength() : 0);
}

// Elements are hashed in the order they are written; swapping them would change the digest.
void ESSCertID::digestOfBody(LvHash* hash) const
{
    certHash.computeDigest(hash);
    if (issuerSerialPresent)
        issuerSerial.computeDigest(hash);
}

// --- ESSCertIDV2 -------------------------------------------------------------

ESSCertIDV2::ESSCertIDV2() : ASNsequenceF(0x30), hashAlgorithm(), certHash(0), issuerSerial(), issuerSerialPresent(false)
{
}

ESSCertIDV2::~ESSCertIDV2() {}

ESSCertIDV2& ESSCertIDV2::operator=(const ESSCertIDV2& other)
{
    if (this != &other) {
        hashAlgorithm = other.hashAlgorithm;
        certHash = other.certHash;
        issuerSerialPresent = other.issuerSerialPresent;
        if (issuerSerialPresent)
            issuerSerial = other.issuerSerial;
    }
    takeLengthForms(other);
    return *this;
}

// Returns 1 only when the elements end exactly at length; codes of 0 or below from the helpers go
// back to the caller unchanged. Members are filled as reading proceeds, so a failed read can leave
// the object partly changed.
long ESSCertIDV2::read_contents(GenericFile* file, long length)
{
    if (length <= 0)
        return EASN_NOMATCH;
    const unsigned char f = readFlags(*this);
    // The element is read generically first because its tag must be known before a member can be
    // chosen to receive it.
    ASNany first(TAG_ANY);
    long used = first.read(file, length, f);
    if (used <= 0)
        return used;
    // hashAlgorithm is optional: the first element is it (a SEQUENCE) or the
    // certHash (a primitive OCTET STRING), told apart by the whole identifier.
    if (first.tag == 0x30) {
        const long c = convert(hashAlgorithm, first);
        if (c != 1)
            return c;
        if (used >= length)
            return used == length ? 1 : EASN_NOMATCH;
        const long r = readNext(certHash, file, length, used, f);
        if (r <= 0)
            return r;
    } else if (first.tag == 0x04) {
        // For example, a 34-octet body 04 20 plus 32 hash octets gives used = 34: SHA-256 is
        // filled in, the octets go to certHash, the tail is skipped and the result is 1.
        hashAlgorithm.algorithm = OID_SHA256;
        const long c = convert(certHash, first);
        if (c != 1)
            return c;
    } else {
        // The constructed OCTET STRING identifier 0x24 ends up here as well, since only 0x04 is
        // accepted.
        return EASN_NOMATCH;
    }
    if (used < length) {
        const long r = readNext(issuerSerial, file, length, used, f);
        if (r <= 0)
            return r;
        // Set only after the element has been read, so a failure above does not mark it present.
        issuerSerialPresent = true;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long ESSCertIDV2::write_contents(GenericFile* file) const
{
    // hashAlgorithm is passed unconditionally, so a value read without it is written back longer
    // than it was.
    return seqparts::write(file, {&hashAlgorithm, &certHash, issuerSerialPresent ? &issuerSerial : nullptr});
}

long ESSCertIDV2::lenOfBody() const
{
    return hashAlgorithm.getLength() + certHash.getLength() + (issuerSerialPresent ? issuerSerial.getLength() : 0);
}

void ESSCertIDV2::digestOfBody(LvHash* hash) const
{
    hashAlgorithm.computeDigest(hash);
    certHash.computeDigest(hash);
    if (issuerSerialPresent)
        issuerSerial.computeDigest(hash);
}

// --- SigningCertificate and SigningCertificateV2 -------------------------------

template <class CertId>
void SigningCertificateOf<CertId>::copyFrom(const SigningCertificateOf& other)
{
    if (this == &other)
        return;
    // certs goes first: if its copy throws, the target's policies and flag are still untouched.
    certs = other.certs;
    policiesPresent = other.policiesPresent;
    if (policiesPresent)
        policies = other.policies;
}

template <class CertId>
long SigningCertificateOf<CertId>::read_contents(GenericFile* file, long length)
{
    return seqparts::readWithOptionalTail(file, length, readFlags(*this), certs, policies, policiesPresent);
}

template <class CertId>
long SigningCertificateOf<CertId>::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&certs, policiesPresent ? &policies : nullptr});
}

template <class CertId>
long SigningCertificateOf<CertId>::lenOfBody() const
{
    return certs.getLength() + (policiesPresent ? policies.getLength() : 0);
}

template <class CertId>
void SigningCertificateOf<CertId>::digestOfBody(LvHash* hash) const
{
    certs.computeDigest(hash);
    if (policiesPresent)
        policies.computeDigest(hash);
}

// The template's members are defined in this source file, so other sources link against these two
// instantiations. They must stay below the definitions, and a new CertId type needs its own line.
template class SigningCertificateOf<ESSCertID>;
template class SigningCertificateOf<ESSCertIDV2>;

SigningCertificate::SigningCertificate() {}

SigningCertificate::~SigningCertificate() {}

// The source is a non-const reference, so a const object or a temporary cannot be assigned from.
SigningCertificate& SigningCertificate::operator=(SigningCertificate& other)
{
    copyFrom(other);
    return *this;
}

SigningCertificateV2::SigningCertificateV2() {}

SigningCertificateV2::~SigningCertificateV2() {}

SigningCertificateV2& SigningCertificateV2::operator=(SigningCertificateV2& other)
{
    copyFrom(other);
    return *this;
}
