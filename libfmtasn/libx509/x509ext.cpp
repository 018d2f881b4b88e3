/*
 * Decodes, encodes, copies and digests X.509 extensions, the list that holds them and the bodies
 * of three extension types. The readers take parts whose type is not known in advance as ASNany,
 * choose by the tag, convert the element to its typed field and accept the body only when its
 * parts fill the given length exactly. They return 1 on success and pass on any result of zero or
 * below from a nested read. For each type, write_contents, lenOfBody and digestOfBody have to pick
 * the same parts by the same conditions, so a new field must be added to all three. The lookup
 * functions return pointers to the extensions in the list, or null.
 */
#include "x509ext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "asnany.h"
#include "seqparts.h"

using seqparts::convert;
using seqparts::readFlags;

// ---------------------------------------------------------------------------
// Extension

// A fresh extension is not critical, as the DEFAULT FALSE of the field and
// clean() give it (a fresh ASNbool alone reads TRUE).
Extension::Extension() : ASNsequenceF(0x30), extnID(0), critical(0), extnValue(0) { critical = 0; }

Extension::~Extension() {}

Extension& Extension::operator=(const Extension& other)
{
    if (this == &other)
        return *this;
    extnID = other.extnID;
    // Any nonzero criticality in the source becomes 1 in the copy.
    critical = static_cast<int>(other.critical) != 0 ? 1 : 0;
    extnValue = other.extnValue;
    takeLengthForms(other);
    return *this;
}

// Criticality is compared by the same test that decides whether the field is written, so two
// extensions that differ only in how TRUE is stored are equal. Length forms take no part.
bool Extension::operator==(const Extension& other) const
{
    return extnID == other.extnID && isDefault_Critical() == other.isDefault_Critical() &&
           extnValue == other.extnValue;
}

void Extension::clean()
{
    extnID.clean();
    critical = 0;
    extnValue.clean();
}

// Here used counts the octets of the body consumed so far. For 06 03 55 1D 13 01 01 FF 04 02 30
// 00, length 12, it goes 5 after the identifier, 8 after the BOOLEAN and 12 after the value, and
// the result is 1.
long Extension::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlags(*this);
    long used = extnID.read(file, length, f);
    if (used <= 0)
        return used;
    // An identifier alone is no extension. The check also keeps the remaining length above zero
    // for the next read.
    if (used >= length)
        return EASN_NOMATCH;
    // The criticality may be absent, so the second element is read without assuming its type.
    ASNany element(TAG_ANY);
    long r = element.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    // Only the universal BOOLEAN is the criticality; anything else must be the
    // OCTET STRING of the value.
    if (element.tag == 0x01) {
        r = convert(critical, element);
        if (r <= 0)
            return r;
        // A BOOLEAN at the end of the body means the value is missing.
        if (used >= length)
            return EASN_NOMATCH;
        r = extnValue.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
    } else {
        // The object may have been read into before, so an absent field has to put the default
        // back.
        critical = 0;
        // The two top bits hold the tag class. 0x44 has the number of an OCTET STRING but gives
        // 0x40 here and is refused; a constructed 0x24 gets past this test and is left to convert.
        if ((element.tag & 0xC0) != 0)
            return EASN_NOMATCH;
        r = convert(extnValue, element);
        if (r <= 0)
            return r;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long Extension::write_contents(GenericFile* file) const
{
    // A null entry stands for a part that is left out. FALSE is the default and DER does not allow
    // a default value to be encoded.
    return seqparts::write(file, {&extnID, isDefault_Critical() ? nullptr : &critical, &extnValue});
}

long Extension::lenOfBody() const
{
    // The body in the example above gives 5 + 3 + 4 = 12; without criticality it would be 9.
    return extnID.getLength() + (isDefault_Critical() ? 0 : critical.getLength()) + extnValue.getLength();
}

void Extension::digestOfBody(LvHash* hash) const
{
    extnID.computeDigest(hash);
    if (!isDefault_Critical())
        critical.computeDigest(hash);
    extnValue.computeDigest(hash);
}

// Returns the first extension with that identifier, so a later repeat is not seen; findRepeated is
// there to detect one.
Extension* Extension::findExtension(const ASNsequenceList<Extension>& list, const ASNobjectId& oid)
{
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        Extension* e = TypedPointerList<Extension>::GetNext(p);
        if (e == nullptr)
            break;
        if (e->extnID == oid)
            return e;
    }
    return nullptr;
}

// Converts the text to its encoded octets once per thread and compares those with each identifier
// in the list. Null text and text that is no identifier both give null.
Extension* Extension::findExtension(const ASNsequenceList<Extension>& list, const char* dottedOid)
{
    if (dottedOid == nullptr)
        return nullptr;
    // The callers ask for a few fixed identifiers, many times over: each
    // thread keeps the encodings of the texts it converted (plain data, a
    // bounded number, a text that does not convert too).
    struct Converted {
        // Room for 47 characters and the terminator. Longer texts, or encodings above 40 octets,
        // are looked up without being kept.
        char text[48];
        unsigned char octets[40];
        std::size_t length;  // 0: the text is no identifier
    };
    // Separate storage for each thread makes locking unnecessary. Entries are never dropped or
    // moved, so a pointer to one stays valid during the search.
    thread_local Converted converted[16];
    thread_local std::size_t convertedCount = 0;
    const std::size_t textLength = std::strlen(dottedOid);
    const Converted* hit = nullptr;
    for (std::size_t i = 0; i < convertedCount && hit == nullptr; ++i)
        if (std::strcmp(converted[i].text, dottedOid) == 0)
            hit = &converted[i];
    if (hit == nullptr) {
        const std::vector<unsigned char> enc = ASNobjectId::convertOidTextToBin(dottedOid, nullptr);
        // Once sixteen texts are stored, each new one takes this path too: an ASNobjectId is built
        // for the single call and the other overload does the search.
        if (textLength >= sizeof converted[0].text || enc.size() > sizeof converted[0].octets ||
            convertedCount == sizeof converted / sizeof converted[0]) {
            ASNobjectId oid(0);
            if (oid.build(dottedOid) != 1)
                return nullptr;
            return findExtension(list, oid);
        }
        Converted& c = converted[convertedCount++];
        // The extra octet is the terminator, which the strcmp above relies on. The length check
        // has already made sure that it fits.
        std::memcpy(c.text, dottedOid, textLength + 1);
        if (!enc.empty())
            std::memcpy(c.octets, enc.data(), enc.size());
        c.length = enc.size();
        hit = &c;
    }
    // A text remembered as unconvertible ends here. Without this test it would match an extension
    // whose identifier is empty, since zero octets always compare equal.
    if (hit->length == 0)
        return nullptr;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        Extension* e = TypedPointerList<Extension>::GetNext(p);
        if (e == nullptr)
            break;
        if (e->extnID.lenOfBody() == static_cast<long>(hit->length) &&
            std::memcmp(e->extnID.getMemory(), hit->octets, hit->length) == 0)
            return e;
    }
    return nullptr;
}

// Finds the extension at which a front-to-back walk would first meet an identifier already seen.
// For identifiers A B B A, sorting gives the pairs A0 A3 and B1 B2; the later members are at 3 and
// 2, so the result is the second B. Without a repeat it is null.
const Extension* Extension::findRepeated(const ASNsequenceList<Extension>& list)
{
    // Sorted identifiers: a list of many extensions costs n log n, not n^2.
    struct Seen {
        // Points into the extension's own identifier, so the list must not change while these
        // records are in use.
        const unsigned char* octets;
        long length;
        // Position in the list. It breaks ties, because std::sort does not keep equal elements in
        // their original order.
        std::size_t order;
        const Extension* ext;
    };
    std::vector<Seen> seen;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        const Extension* e = TypedPointerList<Extension>::GetNext(p);
        if (e != nullptr)
            seen.push_back({e->extnID.getMemory(), e->extnID.lenOfBody(), seen.size(), e});
    }
    // Shorter identifiers sort first, which is not the numeric order of OIDs. It is enough here,
    // as equal ones only have to become neighbours.
    const auto before = [](const Seen& a, const Seen& b) {
        if (a.length != b.length)
            return a.length < b.length;
        // With empty identifiers memcmp is not called, as their pointers might be null.
        const int c = a.length == 0 ? 0 : std::memcmp(a.octets, b.octets, static_cast<std::size_t>(a.length));
        return c != 0 ? c < 0 : a.order < b.order;
    };
    std::sort(seen.begin(), seen.end(), before);
    const Seen* first = nullptr;
    // Starting at 1 means an empty list or a single extension has no pair to compare.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        const Seen& a = seen[i - 1];
        const Seen& b = seen[i];
        const bool same = a.length == b.length &&
                          (a.length == 0 || std::memcmp(a.octets, b.octets, static_cast<std::size_t>(a.length)) == 0);
        // In each pair b is the later one in the list. Among three equal identifiers the second
        // has the smallest order of the repeats, so it is the one kept.
        if (same && (first == nullptr || b.order < first->order))
            first = &b;
    }
    return first != nullptr ? first->ext : nullptr;
}

// ---------------------------------------------------------------------------
// Extensions

Extensions::Extensions(unsigned char tag) : ASNsequenceList<Extension>(tag) {}

Extensions::~Extensions() {}

Extensions& Extensions::operator=(const Extensions& other)
{
    ASNsequenceList<Extension>::operator=(other);
    takeLengthForms(other);
    return *this;
}

Extension* Extensions::findExtension(const ASNsequenceList<Extension>& list, const ASNobjectId& oid)
{
    return Extension::findExtension(list, oid);
}

Extension* Extensions::findExtension(const ASNobjectId& oid) const { return Extension::findExtension(*this, oid); }

Extension* Extensions::findExtension(const char* dottedOid) const
{
    return Extension::findExtension(*this, dottedOid);
}

// ---------------------------------------------------------------------------
// BasicConstraints

BasicConstraints::BasicConstraints() : ASNsequenceF(0x30), cA(0), pathLenConstraint(0), pathLenConstraintPresent(false)
{
}

BasicConstraints::~BasicConstraints() {}

BasicConstraints& BasicConstraints::operator=(const BasicConstraints& other)
{
    if (this == &other)
        return *this;
    cA = static_cast<int>(other.cA) != 0 ? 1 : 0;
    pathLenConstraintPresent = other.pathLenConstraintPresent;
    // An absent path length is cleared in the target, so no earlier value stays behind the flag.
    if (pathLenConstraintPresent)
        pathLenConstraint = other.pathLenConstraint;
    else
        pathLenConstraint.clean();
    takeLengthForms(other);
    return *this;
}

long BasicConstraints::read_contents(GenericFile* file, long length)
{
    // Everything is reset first, so an object used again does not carry over a field that the new
    // body omits.
    cA = 0;
    pathLenConstraintPresent = false;
    pathLenConstraint.clean();
    // An empty SEQUENCE is valid: cA takes its default FALSE and there is no path length.
    if (length == 0)
        return 1;
    const unsigned char f = readFlags(*this);
    ASNany element(TAG_ANY);
    long used = element.read(file, length, f);
    if (used <= 0)
        return used;
    long r;
    // For 01 01 FF 02 01 00 the BOOLEAN brings used to 3 and the INTEGER to 6. A body that starts
    // with the INTEGER is read as well; cA then stays 0.
    if (element.tag == 0x01) {
        r = convert(cA, element);
        if (r <= 0)
            return r;
        if (used < length) {
            ASNany second(TAG_ANY);
            long r2 = second.read(file, length - used, f);
            if (r2 <= 0)
                return r2;
            used += r2;
            // After cA only the path length can follow, so a second BOOLEAN is refused here.
            if (second.tag != 0x02)
                return EASN_NOMATCH;
            r = convert(pathLenConstraint, second);
            if (r <= 0)
                return r;
            // Set only after the conversion succeeded, so the flag never vouches for a value that
            // was not read.
            pathLenConstraintPresent = true;
        }
    } else if (element.tag == 0x02) {
        r = convert(pathLenConstraint, element);
        if (r <= 0)
            return r;
        pathLenConstraintPresent = true;
    } else {
        return EASN_NOMATCH;
    }
    // Octets left after the path length make the body invalid.
    return used == length ? 1 : EASN_NOMATCH;
}

long BasicConstraints::write_contents(GenericFile* file) const
{
    return seqparts::write(file,
                           {isDefault_cA() ? nullptr : &cA, pathLenConstraintPresent ? &pathLenConstraint : nullptr});
}

long BasicConstraints::lenOfBody() const
{
    // With cA set and a path length of 0 this is 3 + 3 = 6. With neither it is 0, the empty
    // SEQUENCE that read_contents accepts.
    return (isDefault_cA() ? 0 : cA.getLength()) + (pathLenConstraintPresent ? pathLenConstraint.getLength() : 0);
}

void BasicConstraints::digestOfBody(LvHash* hash) const
{
    if (!isDefault_cA())
        cA.computeDigest(hash);
    if (pathLenConstraintPresent)
        pathLenConstraint.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// PrivateKeyUsagePeriod

PrivateKeyUsagePeriod::PrivateKeyUsagePeriod()
    : ASNsequenceF(0x30), notBefore(0x80), notAfter(0x81), notBeforePresent(false), notAfterPresent(false)
{
}

PrivateKeyUsagePeriod::~PrivateKeyUsagePeriod() {}

// A time absent in the source leaves the target's old value in place. It has no effect on the
// encoding, length or digest, which look at the flags first.
PrivateKeyUsagePeriod& PrivateKeyUsagePeriod::operator=(const PrivateKeyUsagePeriod& other)
{
    if (this == &other)
        return *this;
    notBeforePresent = other.notBeforePresent;
    notAfterPresent = other.notAfterPresent;
    if (notBeforePresent)
        notBefore = other.notBefore;
    if (notAfterPresent)
        notAfter = other.notAfter;
    takeLengthForms(other);
    return *this;
}

long PrivateKeyUsagePeriod::read_contents(GenericFile* file, long length)
{
    notBeforePresent = false;
    notAfterPresent = false;
    // Unlike the other two types, this one needs at least one of its fields, so an empty body is
    // refused.
    if (length == 0)
        return EASN_NOMATCH;
    const unsigned char f = readFlags(*this);
    long used = 0;
    // At most two elements are read. A third leaves used below length and fails the check at the
    // end.
    for (int i = 0; i < 2 && used < length; ++i) {
        ASNany element(TAG_ANY);
        long r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        // Both times are primitive context-specific [0] and [1].
        ASNgenTime* part;
        bool* present;
        // The tag alone selects the field, so the times are taken in either order; write_contents
        // puts notBefore first.
        if (element.tag == 0x80) {
            part = &notBefore;
            present = &notBeforePresent;
        } else if (element.tag == 0x81) {
            part = &notAfter;
            present = &notAfterPresent;
        } else {
            return EASN_NOMATCH;
        }
        // The same tag a second time is refused instead of replacing the time already read.
        if (*present)
            return EASN_NOMATCH;
        r = convert(*part, element);
        if (r <= 0)
            return r;
        *present = true;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long PrivateKeyUsagePeriod::write_contents(GenericFile* file) const
{
    // The fields were constructed with the tags 0x80 and 0x81, so they are written under the same
    // tags the reader looks for.
    return seqparts::write(file, {notBeforePresent ? &notBefore : nullptr, notAfterPresent ? &notAfter : nullptr});
}

long PrivateKeyUsagePeriod::lenOfBody() const
{
    return (notBeforePresent ? notBefore.getLength() : 0) + (notAfterPresent ? notAfter.getLength() : 0);
}

void PrivateKeyUsagePeriod::digestOfBody(LvHash* hash) const
{
    if (notBeforePresent)
        notBefore.computeDigest(hash);
    if (notAfterPresent)
        notAfter.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// AuthorityKeyIdentifier

AuthorityKeyIdentifier::AuthorityKeyIdentifier()
    : ASNsequenceF(0x30), keyIdentifier(0x80), authorityCertIssuer(0xA1), authorityCertSerialNumber(0x82),
      keyIdentifierPresent(false), issuerAndSerialPresent(false)
{
}

AuthorityKeyIdentifier::~AuthorityKeyIdentifier() {}

// Issuer and serial number share one flag and are copied as a pair. Parts absent in the source are
// not copied, and the flags keep the target's old values out of use.
AuthorityKeyIdentifier& AuthorityKeyIdentifier::operator=(const AuthorityKeyIdentifier& other)
{
    if (this == &other)
        return *this;
    keyIdentifierPresent = other.keyIdentifierPresent;
    issuerAndSerialPresent = other.issuerAndSerialPresent;
    if (keyIdentifierPresent)
        keyIdentifier = other.keyIdentifier;
    if (issuerAndSerialPresent) {
        // The list's own assignment empties it and raises std::bad_alloc on failure.
        authorityCertIssuer = other.authorityCertIssuer;
        authorityCertSerialNumber = other.authorityCertSerialNumber;
    }
    takeLengthForms(other);
    return *this;
}

// Only parts that are present are compared, so leftover values behind a false flag do not matter.
// The issuer names are compared pairwise in list order: the same names in another order are not
// equal.
bool AuthorityKeyIdentifier::operator==(const AuthorityKeyIdentifier& other) const
{
    if (keyIdentifierPresent != other.keyIdentifierPresent)
        return false;
    if (keyIdentifierPresent && !(keyIdentifier == other.keyIdentifier))
        return false;
    if (issuerAndSerialPresent != other.issuerAndSerialPresent)
        return false;
    if (!issuerAndSerialPresent)
        return true;
    // With equal counts both positions run out together, so the loop below cannot stop early on a
    // shorter list.
    if (authorityCertIssuer.GetCount() != other.authorityCertIssuer.GetCount())
        return false;
    __ListPosition* a = authorityCertIssuer.GetHeadPosition();
    __ListPosition* b = other.authorityCertIssuer.GetHeadPosition();
    while (a != nullptr && b != nullptr) {
        const GeneralName* x = TypedPointerList<GeneralName>::GetNext(a);
        const GeneralName* y = TypedPointerList<GeneralName>::GetNext(b);
        if (!(*x == *y))
            return false;
    }
    return authorityCertSerialNumber == other.authorityCertSerialNumber;
}

long AuthorityKeyIdentifier::read_contents(GenericFile* file, long length)
{
    keyIdentifierPresent = false;
    issuerAndSerialPresent = false;
    authorityCertIssuer.clean();
    authorityCertSerialNumber.clean();
    // All parts are optional, so an empty body is valid and leaves both flags false.
    if (length == 0)
        return 1;
    const unsigned char f = readFlags(*this);
    // Issuer and serial are tracked separately while reading. The member flag is set only once
    // both are known to be there, so a failed read leaves it false.
    bool issuerSeen = false;
    bool serialSeen = false;
    long used = 0;
    // Three elements at most, one for each field; anything further is caught by the length check
    // at the end.
    for (int i = 0; i < 3 && used < length; ++i) {
        ASNany element(TAG_ANY);
        long r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        // [0] and [2] are IMPLICIT over primitive types, [1] over a SEQUENCE OF.
        switch (element.tag) {
        case 0x80:
            if (keyIdentifierPresent)
                return EASN_NOMATCH;
            r = convert(keyIdentifier, element);
            if (r <= 0)
                return r;
            keyIdentifierPresent = true;
            break;
        case 0xA1:
            if (issuerSeen)
                return EASN_NOMATCH;
            r = convert(authorityCertIssuer, element);
            if (r <= 0)
                return r;
            issuerSeen = true;
            break;
        case 0x82:
            // The serial number is accepted only after the issuer. The key identifier has no fixed
            // place, so 80 A1 82 and A1 82 80 are both read.
            if (!issuerSeen || serialSeen)
                return EASN_NOMATCH;
            r = convert(authorityCertSerialNumber, element);
            if (r <= 0)
                return r;
            serialSeen = true;
            break;
        default:
            return EASN_NOMATCH;
        }
    }
    // A serial without an issuer was already refused above, so this catches an issuer with no
    // serial number.
    if (issuerSeen != serialSeen)
        return EASN_NOMATCH;
    issuerAndSerialPresent = issuerSeen;
    return used == length ? 1 : EASN_NOMATCH;
}

long AuthorityKeyIdentifier::write_contents(GenericFile* file) const
{
    // The order is fixed here as [0], [1], [2], whatever order was read. Both entries of the pair
    // depend on one flag, so an issuer is never written without its serial number.
    return seqparts::write(file, {keyIdentifierPresent ? &keyIdentifier : nullptr,
                                  issuerAndSerialPresent ? &authorityCertIssuer : nullptr,
                                  issuerAndSerialPresent ? &authorityCertSerialNumber : nullptr});
}

long AuthorityKeyIdentifier::lenOfBody() const
{
    long n = keyIdentifierPresent ? keyIdentifier.getLength() : 0;
    if (issuerAndSerialPresent)
        n += authorityCertIssuer.getLength() + authorityCertSerialNumber.getLength();
    return n;
}

void AuthorityKeyIdentifier::digestOfBody(LvHash* hash) const
{
    if (keyIdentifierPresent)
        keyIdentifier.computeDigest(hash);
    // The pair is digested under the condition used for writing it, and in the same order, issuer
    // first.
    if (issuerAndSerialPresent) {
        authorityCertIssuer.computeDigest(hash);
        authorityCertSerialNumber.computeDigest(hash);
    }
}
