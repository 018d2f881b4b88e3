#include "digestinfo.h"

DigestInfo::DigestInfo() : ASNsequenceF(0x30), digestAlgorithm(0x30), digest(0) {}

DigestInfo::~DigestInfo() {}

DigestInfo& DigestInfo::operator=(const DigestInfo& other)
{
    if (this == &other)
        return *this;
    digestAlgorithm = other.digestAlgorithm;
    digest = other.digest;
    takeLengthForms(other);
    return *this;
}

bool DigestInfo::operator==(const DigestInfo& other) const
{
    return digestAlgorithm == other.digestAlgorithm && digest == other.digest;
}

long DigestInfo::read_contents(GenericFile* file, long length)
{
    // Both components are required: empty contents are a mismatch.
    if (length <= 0)
        return EASN_NOMATCH;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    const long r = digestAlgorithm.read(file, length, f);
    if (r <= 0)
        return r;
    if (r >= length)
        return EASN_NOMATCH;
    const long r2 = digest.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long DigestInfo::write_contents(GenericFile* file) const
{
    long r = digestAlgorithm.write(file);
    if (r <= 0)
        return r;
    r = digest.write(file);
    return r <= 0 ? r : 1;
}

long DigestInfo::lenOfBody() const { return digestAlgorithm.getLength() + digest.getLength(); }

void DigestInfo::digestOfBody(LvHash* hash) const
{
    digestAlgorithm.computeDigest(hash);
    digest.computeDigest(hash);
}
