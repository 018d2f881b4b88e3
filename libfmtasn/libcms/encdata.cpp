// EncryptedData: version and encrypted content info, definite and indefinite.
#include "encdata.h"

#include "cmsparts.h"

EncryptedData::EncryptedData() : ASNsequenceF(0), version(0) {}

EncryptedData::~EncryptedData() {}

long EncryptedData::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long r = version.read(file, length, f);
    if (r <= 0)
        return r;
    if (r >= length)
        return EASN_NOMATCH;
    long r2 = encryptedContentInfo.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long EncryptedData::read_ndfl_contents(GenericFile* file, long limit)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = version.read(file, limit, f);
    if (used <= 0)
        return used;
    if (!cmsparts::roomForEnd(used, limit))
        return EASN_NOMATCH;
    long r = encryptedContentInfo.read(file, limit < 1 ? limit : limit - used, f);
    if (r <= 0)
        return r;
    used += r;
    if (!cmsparts::roomForEnd(used, limit))
        return EASN_NOMATCH;
    return cmsparts::expectEndOfContents(*this, file);
}

long EncryptedData::write_contents(GenericFile* file) const
{
    long r = version.write(file);
    if (r <= 0)
        return r;
    r = encryptedContentInfo.write(file);
    return r <= 0 ? r : 1;
}

long EncryptedData::lenOfBody() const { return version.getLength() + encryptedContentInfo.getLength(); }

void EncryptedData::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    encryptedContentInfo.computeDigest(hash);
}
