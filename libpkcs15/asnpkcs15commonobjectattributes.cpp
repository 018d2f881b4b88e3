// Encodes and decodes the optional attributes shared by PKCS#15 objects, along with a flags bit
// string that can carry contents the ordinary decoder refuses. Reading sets a presence flag beside
// each member it fills; writing, length, digest, copy and comparison then consult those flags
// before touching a member. The flags element is tried as a normal BIT STRING first and offered to
// keepRaw only on a no-match. Writing, length and digest must cover the same members in the same
// order, or the encoded length and the digest stop matching the octets written.
#define ASN_UNIT "libpkcs15/asnpkcs15commonobjectattributes"
#include "asnpkcs15commonobjectattributes.h"

#include <cstring>
#include <new>

#include "asnpkcs15util.h"

// Drops the raw form along with the bits, because raw left on would make the write, length and
// digest methods answer from the old octets.
void ASNPkcs15ObjectFlags::clean()
{
    ASNbitstr::clean();
    raw = false;
    rawContents.clear();
}

// Accepts empty contents or a single octet from 1 to 127: 0x07 is kept, while 0x00, 0x80 and
// anything of two octets or more are refused. A refusal leaves the object as it was.
bool ASNPkcs15ObjectFlags::keepRaw(const char* contents, long length)
{
    // The length is tested before contents[0] is read, so empty contents are never dereferenced.
    // The cast makes 0x80 compare as 128 whether or not char is signed.
    const bool tolerated =
        length == 0 || (length == 1 && static_cast<unsigned char>(contents[0]) >= 1 &&
                        static_cast<unsigned char>(contents[0]) <= 127);
    if (!tolerated)
        return false;
    // Clears bits a refused decode may have left, so the raw form shows no named bit.
    ASNbitstr::clean();
    rawContents.assign(contents, static_cast<std::size_t>(length));
    raw = true;
    return true;
}

long ASNPkcs15ObjectFlags::write_contents(GenericFile* file) const
{
    if (!raw)
        return ASNbitstr::write_contents(file);
    // Empty raw contents need no write and still count as success.
    if (!rawContents.empty() && file->write(rawContents.size(), rawContents.data()) != 0)
        return EASN_FILE;
    return 1;
}

long ASNPkcs15ObjectFlags::lenOfBody() const
{
    // Has to equal what write_contents emits: 0 or 1 octets in the raw form.
    return raw ? static_cast<long>(rawContents.size()) : ASNbitstr::lenOfBody();
}

void ASNPkcs15ObjectFlags::digestOfBody(LvHash* hash) const
{
    if (!raw) {
        ASNbitstr::digestOfBody(hash);
        return;
    }
    if (!rawContents.empty())
        updateDigest(rawContents.data(), static_cast<long>(rawContents.size()), hash);
}

ASNPkcs15ObjectFlags& ASNPkcs15ObjectFlags::operator=(const ASNPkcs15ObjectFlags& other)
{
    // Without this check, self-assignment would clear rawContents before copying from it.
    if (this == &other)
        return *this;
    raw = false;
    rawContents.clear();
    if (other.raw) {
        ASNbitstr::clean();
        raw = true;
        rawContents = other.rawContents;
    } else {
        // raw is already off here, so the copied bits are what later writes use.
        pkcs15Assign(*this, other);
    }
    return *this;
}

bool ASNPkcs15ObjectFlags::operator==(const ASNPkcs15ObjectFlags& other) const
{
    // A raw value never equals a decoded one, even when neither has a named bit set, because their
    // encodings differ.
    if (raw != other.raw)
        return false;
    return raw ? rawContents == other.rawContents : ASNbitstr::operator==(other);
}

ASNPkcs15CommonObjectAttributes::ASNPkcs15CommonObjectAttributes(unsigned char tag)
    : ASNsequenceF(tag), label(0), flags_(0), authId(0), userConsent(0), accessControlRules(0x30),
      wasLabel(false), wasFlags(false), wasAuthId(false), wasUserConsent(false),
      wasAccessControlRules(false)
{
}

ASNPkcs15CommonObjectAttributes::~ASNPkcs15CommonObjectAttributes() = default;

void ASNPkcs15CommonObjectAttributes::clean()
{
    label.clean();
    flags_.clean();
    authId.clean();
    userConsent.clean();
    accessControlRules.clean();
    wasLabel = wasFlags = wasAuthId = wasUserConsent = wasAccessControlRules = false;
}

long ASNPkcs15CommonObjectAttributes::read_contents(GenericFile* file, long length)
{
    // Only the presence flags are reset here; a value left in a member is ignored while its flag
    // is false.
    wasLabel = wasFlags = wasAuthId = wasUserConsent = wasAccessControlRules = false;
    Pkcs15Cursor cur(file, length);
    // The rows follow the order in which write_contents emits the members. The counts in the call
    // below are literals, so adding a row means revisiting them too.
    Pkcs15Optional m[] = {
        {0x0C, 0, &label, &wasLabel, false, nullptr, nullptr},
        {0x03, 0, &flags_, &wasFlags, false,
         [this](const ASNany& e) -> int {
             // Ensures that a raw form from an earlier read cannot outlive a successful decode of
             // this element.
             flags_.clean();
             int r = flags_.readAny(&e);
             // Only a no-match falls back to keepRaw; other errors go to the caller. An element
             // whose sole content octet is 0x07, once refused by the decoder, is kept and reported
             // as read with 1.
             if (r == EASN_NOMATCH && flags_.keepRaw(e.getMemory(), e.lenOfBody()))
                 return 1;
             return r;
         },
         nullptr},
        {0x04, 0x24, &authId, &wasAuthId, false, nullptr, nullptr},
        {0x02, 0, &userConsent, &wasUserConsent, false, nullptr, nullptr},
        {0x30, 0, &accessControlRules, &wasAccessControlRules, false,
         [this](const ASNany& e) -> int {
             // Stored whole without looking inside, so its inner structure is not checked here.
             accessControlRules = e;
             return 1;
         },
         nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 5, 5);
}

long ASNPkcs15CommonObjectAttributes::write_contents(GenericFile* file) const
{
    long r;
    // The chain stops at the first result of 0 or less, and r carries that result out.
    if ((r = pkcs15Write(label, wasLabel, file)) <= 0 || (r = pkcs15Write(flags_, wasFlags, file)) <= 0 ||
        (r = pkcs15Write(authId, wasAuthId, file)) <= 0 ||
        (r = pkcs15Write(userConsent, wasUserConsent, file)) <= 0 ||
        (r = pkcs15Write(accessControlRules, wasAccessControlRules, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15CommonObjectAttributes::lenOfBody() const
{
    return pkcs15Len(label, wasLabel) + pkcs15Len(flags_, wasFlags) + pkcs15Len(authId, wasAuthId) +
           pkcs15Len(userConsent, wasUserConsent) + pkcs15Len(accessControlRules, wasAccessControlRules);
}

void ASNPkcs15CommonObjectAttributes::digestOfBody(LvHash* hash) const
{
    if (wasLabel)
        label.computeDigest(hash);
    if (wasFlags)
        flags_.computeDigest(hash);
    if (wasAuthId)
        authId.computeDigest(hash);
    if (wasUserConsent)
        userConsent.computeDigest(hash);
    if (wasAccessControlRules)
        accessControlRules.computeDigest(hash);
}

// Absence is marked per argument: a null label, flagWord 0xFFFFFFFF, a null or zero-length authId,
// and consent 0. An empty label and flagWord 0 therefore count as present. For build("Key", 3,
// nullptr, 0, 1) the result has a label, both named flags and consent 1, but no authId.
// accessControlRules is left untouched. When 0 is returned, members handled earlier already hold
// their new values.
int ASNPkcs15CommonObjectAttributes::build(const char* labelText, unsigned long flagWord,
                                           const unsigned char* authIdBytes, unsigned long authIdLength,
                                           int consent)
{
    PKCS15_ASSERT_NOT_CONST();
    try {
        wasLabel = labelText != nullptr;
        if (wasLabel)
            label = labelText;
        else
            label.clean();
        // The absent mark is exactly 0xFFFFFFFF, also where unsigned long is 64 bits wide.
        wasFlags = flagWord != 0xFFFFFFFFUL;
        flags_.clean();
        if (wasFlags && flags_.build(flagWord) != 1)
            return 0;
        wasAuthId = authIdBytes != nullptr && authIdLength != 0;
        authId.clean();
        if (wasAuthId &&
            authId.build(reinterpret_cast<const char*>(authIdBytes), authIdLength) != 1)
            return 0;
        wasUserConsent = consent != 0;
        userConsent.clean();
        // Going through unsigned int prevents sign extension: with a 32-bit int, -1 becomes
        // 4294967295 and not the largest 64-bit value.
        if (wasUserConsent)
            userConsent = static_cast<unsigned long long>(static_cast<unsigned int>(consent));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

ASNPkcs15CommonObjectAttributes& ASNPkcs15CommonObjectAttributes::operator=(
    const ASNPkcs15CommonObjectAttributes& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    // Empties every member first, since those absent in other are not assigned below.
    clean();
    wasLabel = other.wasLabel;
    wasFlags = other.wasFlags;
    wasAuthId = other.wasAuthId;
    wasUserConsent = other.wasUserConsent;
    wasAccessControlRules = other.wasAccessControlRules;
    if (wasLabel)
        label = other.label;
    if (wasFlags)
        flags_ = other.flags_;
    if (wasAuthId)
        authId = other.authId;
    if (wasUserConsent)
        userConsent = other.userConsent;
    if (wasAccessControlRules)
        accessControlRules = other.accessControlRules;
    return *this;
}

bool ASNPkcs15CommonObjectAttributes::operator==(const ASNPkcs15CommonObjectAttributes& o) const
{
    // Presence is compared first, so an absent member never equals a present one and the checks
    // below need to test only one side's flag.
    if (wasLabel != o.wasLabel || wasFlags != o.wasFlags || wasAuthId != o.wasAuthId ||
        wasUserConsent != o.wasUserConsent || wasAccessControlRules != o.wasAccessControlRules)
        return false;
    if (wasLabel && !(label == o.label))
        return false;
    if (wasFlags && !(flags_ == o.flags_))
        return false;
    if (wasAuthId && !(authId == o.authId))
        return false;
    // The cast makes the comparison go through the ASNoctstr interface of the integer.
    if (wasUserConsent && !(static_cast<const ASNoctstr&>(userConsent) == o.userConsent))
        return false;
    if (wasAccessControlRules && !(accessControlRules == o.accessControlRules))
        return false;
    return true;
}
