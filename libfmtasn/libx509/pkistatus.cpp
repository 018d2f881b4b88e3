/*
 * Reads, writes, measures and hashes two ASN.1 sequences with optional trailing fields: a status
 * with optional text and failure bits, and a type with an optional value of any kind. Optional
 * fields are plain members paired with a presence flag, which a reader sets once the field has
 * been decoded. Writing, length and digest all consult the same flags, so they have to agree on
 * which fields count. Callers that fill in an optional field by hand must set its flag too, or it
 * is left out.
 */
#include "pkistatus.h"

namespace {

// Result of converting an element read as ANY (1, -1 mismatch, 0 out of
// memory) as a read result.
long conversionResult(int c)
{
    if (c == 1)
        return 1;
    // The readers pass on results of 0 or less as failures, so running out of memory gets its own
    // code here and stays distinct from a mismatch.
    return c == 0 ? EASN_MEM : EASN_NOMATCH;
}

}  // namespace

PKIStatusInfo::PKIStatusInfo()
    : ASNsequenceF(0x30), status(0), statusString(0x30), failInfo(0), statusStringPresent(false),
      failInfoPresent(false)
{
}

PKIStatusInfo::~PKIStatusInfo() {}

// An optional field that is absent in other is not copied. The old content stays in this object,
// but the cleared flag keeps it out of the encoding, length and digest.
PKIStatusInfo& PKIStatusInfo::operator=(const PKIStatusInfo& other)
{
    if (this == &other)
        return *this;
    statusStringPresent = other.statusStringPresent;
    failInfoPresent = other.failInfoPresent;
    status = other.status;
    if (other.statusStringPresent)
        statusString = other.statusString;
    if (other.failInfoPresent)
        failInfo = other.failInfo;
    takeLengthForms(other);
    return *this;
}

// Only the status is mandatory. In a body of 20 octets, a status of 3 and a text of 13 bring used
// to 16, and failure bits of 4 complete it. A body of 3 octets ends after the status.
long PKIStatusInfo::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = status.read(file, length, f);
    if (used <= 0)
        return used;
    if (used == length)
        return 1;
    if (used > length)
        return EASN_NOMATCH;
    // Either optional field may come next, so the element is read as ANY and its tag decides.
    ASNany element(TAG_ANY);
    const long r = element.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    // Tag 0x03 is a BIT STRING, the failure bits with no text before them. They are the last
    // field, so the body must end here.
    if (element.tag == 0x03) {
        const long c = conversionResult(failInfo << element);
        if (c != 1)
            return c;
        failInfoPresent = true;
        return used == length ? 1 : EASN_NOMATCH;
    }
    const long c = conversionResult(statusString << element);
    if (c != 1)
        return c;
    statusStringPresent = true;
    if (used < length) {
        const long r2 = failInfo.read(file, length - used, f);
        if (r2 <= 0)
            return r2;
        used += r2;
        failInfoPresent = true;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long PKIStatusInfo::write_contents(GenericFile* file) const
{
    long r = status.write(file);
    if (r <= 0)
        return r;
    if (statusStringPresent) {
        r = statusString.write(file);
        if (r <= 0)
            return r;
    }
    if (failInfoPresent) {
        r = failInfo.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

// Uses the same flags as write_contents, so the length matches what is written.
long PKIStatusInfo::lenOfBody() const
{
    return status.getLength() + (statusStringPresent ? statusString.getLength() : 0) +
           (failInfoPresent ? failInfo.getLength() : 0);
}

void PKIStatusInfo::digestOfBody(LvHash* hash) const
{
    status.computeDigest(hash);
    if (statusStringPresent)
        statusString.computeDigest(hash);
    if (failInfoPresent)
        failInfo.computeDigest(hash);
}

InfoTypeAndValue::InfoTypeAndValue() : ASNsequenceF(0x30), infoType(0), infoValue(TAG_ANY), infoValuePresent(false) {}

InfoTypeAndValue::~InfoTypeAndValue() {}

// Unlike PKIStatusInfo, this copies the value even when its flag says it is absent.
InfoTypeAndValue& InfoTypeAndValue::operator=(const InfoTypeAndValue& other)
{
    if (this == &other)
        return *this;
    infoType = other.infoType;
    infoValue = other.infoValue;
    infoValuePresent = other.infoValuePresent;
    takeLengthForms(other);
    return *this;
}

// The type may fill the body alone. Otherwise one value of any type must take up exactly the rest:
// with length 12 and a type of 10 octets, the value has to be 2 octets, as a NULL is.
long InfoTypeAndValue::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    const long r = infoType.read(file, length, f);
    if (r <= 0)
        return r;
    if (r == length)
        return 1;
    if (r > length)
        return EASN_NOMATCH;
    const long r2 = infoValue.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    infoValuePresent = true;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long InfoTypeAndValue::write_contents(GenericFile* file) const
{
    long r = infoType.write(file);
    if (r <= 0)
        return r;
    if (infoValuePresent) {
        r = infoValue.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long InfoTypeAndValue::lenOfBody() const
{
    return infoType.getLength() + (infoValuePresent ? infoValue.getLength() : 0);
}

// An absent value adds nothing to the hash, in line with write_contents.
void InfoTypeAndValue::digestOfBody(LvHash* hash) const
{
    infoType.computeDigest(hash);
    if (infoValuePresent)
        infoValue.computeDigest(hash);
}
