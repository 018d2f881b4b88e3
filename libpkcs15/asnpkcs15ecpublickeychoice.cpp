#define ASN_UNIT "libpkcs15/asnpkcs15ecpublickeychoice"
#include "asnpkcs15ecpublickeychoice.h"

#include <new>

ASNPkcs15ECPublicKeyChoice::ASNPkcs15ECPublicKeyChoice(unsigned char tag)
    : ASNPkcs15PublicKeyChoice<ASNoctstr>(tag, 0x04, 0x30)
{
}

ASNPkcs15ECPublicKeyChoice::~ASNPkcs15ECPublicKeyChoice() = default;

const ASNoctstr* ASNPkcs15ECPublicKeyChoice::getKey() const
{
    if (getChosen() == &raw)
        return &raw;
    if (getChosen() != &spki || !spki.isEcKey())
        return nullptr;
    unsigned long n = 0;
    const unsigned char* p = spki.keyOctets(n);
    if (p == nullptr || n == 0)
        return nullptr;
    if (raw.build(reinterpret_cast<const char*>(p), n) != 1)
        return nullptr;
    return &raw;
}

bool ASNPkcs15ECPublicKeyChoice::build(const ASNoctstr& point)
{
    raw = point;
    setChosen(&raw);
    return true;
}

bool ASNPkcs15ECPublicKeyChoice::build(const unsigned char* point, unsigned long length)
{
    if (raw.build(reinterpret_cast<const char*>(point), point != nullptr ? length : 0) != 1)
        throw std::bad_alloc();
    setChosen(&raw);
    return true;
}

ASNPkcs15ECPublicKeyChoice& ASNPkcs15ECPublicKeyChoice::operator=(const ASNoctstr& point)
{
    build(point);
    return *this;
}
