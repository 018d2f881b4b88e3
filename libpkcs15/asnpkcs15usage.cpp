#define ASN_UNIT "libpkcs15/asnpkcs15usage"
#include "asnpkcs15usage.h"

#include "asnpkcs15util.h"

ASNPkcs15Usage::ASNPkcs15Usage(unsigned char tag)
    : ASNsequenceF(tag), keyUsage(0), extKeyUsage(0), wasKeyUsage(false), wasExtKeyUsage(false)
{
}

ASNPkcs15Usage::~ASNPkcs15Usage() = default;

void ASNPkcs15Usage::clean()
{
    keyUsage.clean();
    extKeyUsage.clean();
    wasKeyUsage = wasExtKeyUsage = false;
}

long ASNPkcs15Usage::read_contents(GenericFile* file, long length)
{
    clean();
    Pkcs15Cursor cur(file, length);
    Pkcs15Optional m[] = {
        {0x03, 0, &keyUsage, &wasKeyUsage, false, nullptr, nullptr},
        {0x30, 0, &extKeyUsage, &wasExtKeyUsage, false, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 2, 2);
}

long ASNPkcs15Usage::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(keyUsage, wasKeyUsage, file)) <= 0 ||
        (r = pkcs15Write(extKeyUsage, wasExtKeyUsage, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15Usage::lenOfBody() const
{
    return pkcs15Len(keyUsage, wasKeyUsage) + pkcs15Len(extKeyUsage, wasExtKeyUsage);
}

void ASNPkcs15Usage::digestOfBody(LvHash* hash) const
{
    if (wasKeyUsage)
        keyUsage.computeDigest(hash);
    if (wasExtKeyUsage)
        extKeyUsage.computeDigest(hash);
}

ASNPkcs15Usage& ASNPkcs15Usage::operator=(const ASNPkcs15Usage& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    wasKeyUsage = other.wasKeyUsage;
    wasExtKeyUsage = other.wasExtKeyUsage;
    if (wasKeyUsage)
        pkcs15Assign(keyUsage, other.keyUsage);
    if (wasExtKeyUsage)
        extKeyUsage = other.extKeyUsage;
    return *this;
}

bool ASNPkcs15Usage::operator==(const ASNPkcs15Usage& other) const
{
    if (wasKeyUsage != other.wasKeyUsage || wasExtKeyUsage != other.wasExtKeyUsage)
        return false;
    if (wasKeyUsage && keyUsage.getBitFlags() != other.keyUsage.getBitFlags())
        return false;
    if (!wasExtKeyUsage)
        return true;
    if (extKeyUsage.GetCount() != other.extKeyUsage.GetCount())
        return false;
    __ListPosition* a = extKeyUsage.GetHeadPosition();
    __ListPosition* b = other.extKeyUsage.GetHeadPosition();
    while (a != nullptr && b != nullptr) {
        const ASNobjectId* x = extKeyUsage.GetNext(a);
        const ASNobjectId* y = other.extKeyUsage.GetNext(b);
        if (x == nullptr || y == nullptr || !(*x == *y))
            return false;
    }
    return a == nullptr && b == nullptr;
}
