#define ASN_UNIT "libpkcs15/asnpkcs15operations"
#include "asnpkcs15operations.h"

ASNPkcs15Operations::ASNPkcs15Operations(unsigned char tag, unsigned long flagWord)
    : ASNbitstr(tag < 0x40 ? 0x03 : tag)
{
    build(flagWord);
}

ASNPkcs15Operations::~ASNPkcs15Operations() = default;

ASNPkcs15Operations& ASNPkcs15Operations::operator=(const ASNPkcs15Operations& other)
{
    ASNbitstr::operator=(other);
    return *this;
}

ASNPkcs15Operations& ASNPkcs15Operations::operator=(unsigned long flagWord)
{
    clean();
    build(flagWord);
    return *this;
}

ASNPkcs15Operations::operator unsigned long() const
{
    return static_cast<unsigned long>(static_cast<unsigned int>(getBitFlags()));
}

bool ASNPkcs15Operations::operator==(const ASNPkcs15Operations& other) const
{
    if (getBitCount() > 32 || other.getBitCount() > 32)
        return ASNbitstr::operator==(other);
    return static_cast<unsigned long>(*this) == static_cast<unsigned long>(other);
}

bool ASNPkcs15Operations::operator==(unsigned long v) const { return static_cast<unsigned long>(*this) == v; }

unsigned long ASNPkcs15Operations::operator&(unsigned long v) const { return static_cast<unsigned long>(*this) & v; }

unsigned long ASNPkcs15Operations::operator|(unsigned long v) const { return static_cast<unsigned long>(*this) | v; }

ASNPkcs15Operations& ASNPkcs15Operations::operator&=(unsigned long v) { return *this = (*this & v); }

ASNPkcs15Operations& ASNPkcs15Operations::operator|=(unsigned long v) { return *this = (*this | v); }
