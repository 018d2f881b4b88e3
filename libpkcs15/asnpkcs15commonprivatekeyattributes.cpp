// Encodes and decodes the optional subject and key identifiers of a private key. A leading
// SEQUENCE becomes subjectName if it decodes as a Name and re-encodes identically, and otherwise
// is held unparsed in rawSubject. A read sets at most one of these two, and the write, length and
// digest methods prefer the Name, so a single subject element is emitted, ahead of the
// identifiers. Presence of the Name and the identifiers is packed into one word, while the raw
// subject has its own flag.
#define ASN_UNIT "libpkcs15/asnpkcs15commonprivatekeyattributes"
#include "asnpkcs15commonprivatekeyattributes.h"

#include <new>

#include "asnpkcs15util.h"

ASNPkcs15CommonPrivateKeyAttributes::ASNPkcs15CommonPrivateKeyAttributes(unsigned char tag)
    : ASNsequenceF(tag), subjectName(0x30), keyIdentifiers(0x80), rawSubject(TAG_ANY), presence(0),
      wasRawSubject(false)
{
}

ASNPkcs15CommonPrivateKeyAttributes::~ASNPkcs15CommonPrivateKeyAttributes() = default;

void ASNPkcs15CommonPrivateKeyAttributes::clean()
{
    subjectName.clean();
    keyIdentifiers.clean();
    // The tagging form is switched back too, so an object that held explicitly tagged identifiers
    // does not carry that form into its next use.
    keyIdentifiers.setExplicitTagsOff();
    rawSubject.clean();
    presence = 0;
    wasRawSubject = false;
}

long ASNPkcs15CommonPrivateKeyAttributes::read_contents(GenericFile* file, long length)
{
    clean();
    Pkcs15Cursor cur(file, length);
    // Takes at most two elements; whether the input ended properly is left to cur.result().
    for (int n = 0; n < 2 && !cur.done(); ++n) {
        ASNany e(TAG_ANY);
        long r = cur.readElement(e);
        if (r < 1)
            return r;
        if (e.tag == 0x30) {
            // Testing for key identifiers as well enforces the order: 0x30 then 0xA0 is accepted,
            // 0xA0 then 0x30 is not.
            if (wasSubjectName() || wasRawSubject || wasKeyIdentifiers())
                return EASN_NOMATCH;
            int rr = subjectName.readAny(&e);
            if (rr == 1 && subjectName.getLength() == r) {
                // Kept as a Name only when it writes back the same octets.
                std::vector<char> a, b;
                if (subjectName.writeToVector(a) > 0 && e.writeToVector(b) > 0 && a == b) {
                    setWasSubjectName(true);
                    continue;
                }
                rr = EASN_NOMATCH;
            }
            // Both a no-match and a Name that does not reproduce the element continue to the raw
            // path. If a 30-octet element decodes to a Name of length 28, rr is still 1 and the 30
            // octets are kept raw. Other errors, such as lack of memory, must not be mistaken for
            // an unusual subject.
            if (rr != EASN_NOMATCH && rr != 1)
                return rr;
            subjectName.clean();
            try {
                rawSubject = e;
            } catch (const std::bad_alloc&) {
                return EASN_MEM;
            }
            wasRawSubject = true;
        } else if ((e.tag & ~0x20) == 0x80) {
            // Masking out the constructed bit 0x20 brings both 0x80 and 0xA0 here.
            if (wasKeyIdentifiers())
                return EASN_NOMATCH;
            int rr = pkcs15ReadAny(keyIdentifiers, e, true);
            if (rr != 1)
                return rr;
            // The decoded identifiers must account for the full length of the element, otherwise
            // the read is refused.
            if (keyIdentifiers.getLength() != r)
                return EASN_NOMATCH;
            setWasKeyIdentifiers(true);
        } else {
            return EASN_NOMATCH;
        }
    }
    return cur.result();
}

long ASNPkcs15CommonPrivateKeyAttributes::write_contents(GenericFile* file) const
{
    long r;
    // The raw subject is written only when no Name is present. lenOfBody and digestOfBody make the
    // same choice and must change together with this.
    if ((r = pkcs15Write(subjectName, wasSubjectName(), file)) <= 0 ||
        (r = pkcs15Write(rawSubject, wasRawSubject && !wasSubjectName(), file)) <= 0 ||
        (r = pkcs15Write(keyIdentifiers, wasKeyIdentifiers(), file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15CommonPrivateKeyAttributes::lenOfBody() const
{
    return pkcs15Len(subjectName, wasSubjectName()) + pkcs15Len(rawSubject, wasRawSubject && !wasSubjectName()) +
           pkcs15Len(keyIdentifiers, wasKeyIdentifiers());
}

void ASNPkcs15CommonPrivateKeyAttributes::digestOfBody(LvHash* hash) const
{
    if (wasSubjectName())
        subjectName.computeDigest(hash);
    else if (wasRawSubject)
        rawSubject.computeDigest(hash);
    if (wasKeyIdentifiers())
        keyIdentifiers.computeDigest(hash);
}

ASNPkcs15CommonPrivateKeyAttributes& ASNPkcs15CommonPrivateKeyAttributes::operator=(
    const ASNPkcs15CommonPrivateKeyAttributes& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    presence = other.presence;
    wasRawSubject = other.wasRawSubject;
    if (other.wasSubjectName())
        pkcs15Assign(subjectName, other.subjectName);
    if (other.wasKeyIdentifiers()) {
        // clean() has just switched explicit tagging off, so it is restored from the source before
        // the value is assigned.
        if (other.keyIdentifiers.getFlags() & ASN_FLAG_EXPLICIT)
            keyIdentifiers.setExplicitTagsOn();
        keyIdentifiers = other.keyIdentifiers;
    }
    if (other.wasRawSubject)
        rawSubject = other.rawSubject;
    return *this;
}

bool ASNPkcs15CommonPrivateKeyAttributes::operator==(const ASNPkcs15CommonPrivateKeyAttributes& o) const
{
    // Compares the whole word, which works because the setters store only 0x0001 and 0x0100.
    // Writing 0x0002 directly would also read as a present subject, yet compare unequal to 0x0001.
    if (presence != o.presence || wasRawSubject != o.wasRawSubject)
        return false;
    if (wasSubjectName() && !(subjectName == o.subjectName))
        return false;
    if (wasKeyIdentifiers() && !(keyIdentifiers == o.keyIdentifiers))
        return false;
    if (wasRawSubject && !(rawSubject == o.rawSubject))
        return false;
    return true;
}
