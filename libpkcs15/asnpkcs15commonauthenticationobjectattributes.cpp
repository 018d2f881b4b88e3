// Handles a SEQUENCE in which all three members are optional, each with a presence flag beside it.
// Reading fills the members through a tag table, and writing, length and digest then follow the
// flags in one fixed order. A member's value means something only while its flag is true, and
// comparison and assignment keep to that rule. build() translates null and all-ones arguments into
// absent members.
#define ASN_UNIT "libpkcs15/asnpkcs15commonauthenticationobjectattributes"
#include "asnpkcs15commonauthenticationobjectattributes.h"

#include <new>

#include "asnpkcs15util.h"

ASNPkcs15CommonAuthObjectAttributes::ASNPkcs15CommonAuthObjectAttributes(unsigned char tag)
    : ASNsequenceF(tag), authId(0), authReference(0), seIdentifier(0x80), wasAuthId(false),
      wasAuthReference(false), wasSeIdentifier(false)
{
}

// Copies the contents under a tag of the caller's choosing: the assignment carries over the
// members and flags but not the tag of the sequence itself.
ASNPkcs15CommonAuthObjectAttributes::ASNPkcs15CommonAuthObjectAttributes(
    const ASNPkcs15CommonAuthObjectAttributes& other, unsigned char tag)
    : ASNPkcs15CommonAuthObjectAttributes(tag)
{
    *this = other;
}

ASNPkcs15CommonAuthObjectAttributes::~ASNPkcs15CommonAuthObjectAttributes() = default;

void ASNPkcs15CommonAuthObjectAttributes::clean()
{
    authId.clean();
    authReference.clean();
    seIdentifier.clean();
    // This tag is what separates seIdentifier from authReference. Both are INTEGERs, and with the
    // ordinary tag 0x02 a lone seIdentifier would read back as authReference.
    seIdentifier.tag = 0x80;
    wasAuthId = wasAuthReference = wasSeIdentifier = false;
}

long ASNPkcs15CommonAuthObjectAttributes::read_contents(GenericFile* file, long length)
{
    // Forgets the members found by an earlier read. The old values themselves are not emptied, so
    // look at the flags before using them.
    wasAuthId = wasAuthReference = wasSeIdentifier = false;
    Pkcs15Cursor cur(file, length);
    Pkcs15Optional m[] = {
        {0x04, 0x24, &authId, &wasAuthId, false, nullptr, nullptr},
        {0x02, 0, &authReference, &wasAuthReference, false, nullptr, nullptr},
        // Implicit only: an explicit [0] around an INTEGER is refused.
        {0x80, 0xA0, &seIdentifier, &wasSeIdentifier, false, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 3, 3);
}

long ASNPkcs15CommonAuthObjectAttributes::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(authId, wasAuthId, file)) <= 0 ||
        (r = pkcs15Write(authReference, wasAuthReference, file)) <= 0 ||
        (r = pkcs15Write(seIdentifier, wasSeIdentifier, file)) <= 0)
        return r;
    return 1;
}

// Gives 0 when no member is present, which is a legal empty sequence here.
long ASNPkcs15CommonAuthObjectAttributes::lenOfBody() const
{
    return pkcs15Len(authId, wasAuthId) + pkcs15Len(authReference, wasAuthReference) +
           pkcs15Len(seIdentifier, wasSeIdentifier);
}

void ASNPkcs15CommonAuthObjectAttributes::digestOfBody(LvHash* hash) const
{
    if (wasAuthId)
        authId.computeDigest(hash);
    if (wasAuthReference)
        authReference.computeDigest(hash);
    if (wasSeIdentifier)
        seIdentifier.computeDigest(hash);
}

// A null id leaves authId out, whereas a non-null id with length 0 makes it present but empty.
// Returns 1, or 0 when the octets cannot be stored or memory runs out.
int ASNPkcs15CommonAuthObjectAttributes::build(const unsigned char* id, unsigned long length,
                                               unsigned long reference, unsigned long se)
{
    PKCS15_ASSERT_NOT_CONST();
    try {
        authId.clean();
        wasAuthId = id != nullptr;
        if (wasAuthId && length != 0 && authId.build(reinterpret_cast<const char*>(id), length) != 1) {
            wasAuthId = false;
            return 0;
        }
        // Only the full width of unsigned long counts as absent: where that type has 64 bits,
        // 0xFFFFFFFF is an ordinary reference. Zero is a valid reference too.
        wasAuthReference = reference != ~0UL;
        authReference.clean();
        if (wasAuthReference)
            authReference = static_cast<unsigned long long>(reference);
        wasSeIdentifier = se != ~0UL;
        seIdentifier.clean();
        seIdentifier.tag = 0x80;
        if (wasSeIdentifier)
            seIdentifier = static_cast<unsigned long long>(se);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

ASNPkcs15CommonAuthObjectAttributes& ASNPkcs15CommonAuthObjectAttributes::operator=(
    const ASNPkcs15CommonAuthObjectAttributes& other)
{
    // Checked before the self-assignment test, so the rule for constant objects applies even to x
    // = x.
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    // Empties everything first, because only members present in other are copied below and the
    // rest must not keep old values.
    clean();
    wasAuthId = other.wasAuthId;
    wasAuthReference = other.wasAuthReference;
    wasSeIdentifier = other.wasSeIdentifier;
    if (wasAuthId)
        authId = other.authId;
    if (wasAuthReference)
        authReference = other.authReference;
    if (wasSeIdentifier)
        seIdentifier = other.seIdentifier;
    return *this;
}

bool ASNPkcs15CommonAuthObjectAttributes::operator==(const ASNPkcs15CommonAuthObjectAttributes& o) const
{
    // Presence has to agree before values are compared, so an absent member never equals a present
    // one holding zero. Leftover values behind false flags play no part.
    if (wasAuthId != o.wasAuthId || wasAuthReference != o.wasAuthReference ||
        wasSeIdentifier != o.wasSeIdentifier)
        return false;
    if (wasAuthId && !(authId == o.authId))
        return false;
    // The cast selects the octet string comparison, so integers too large for a machine type can
    // be compared as well.
    if (wasAuthReference && !(static_cast<const ASNoctstr&>(authReference) == o.authReference))
        return false;
    if (wasSeIdentifier && !(static_cast<const ASNoctstr&>(seIdentifier) == o.seIdentifier))
        return false;
    return true;
}
