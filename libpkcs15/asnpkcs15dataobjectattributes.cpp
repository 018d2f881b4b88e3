#include "asnpkcs15dataobjectattributes.h"

#include <new>

ASNPkcs15DataObjectAttributes::ASNPkcs15DataObjectAttributes(unsigned char tag)
    : ASNPkcs15ObjectValue<ASNany>(tag)
{
}

ASNPkcs15DataObjectAttributes::~ASNPkcs15DataObjectAttributes() = default;

long ASNPkcs15DataObjectAttributes::read_contents(GenericFile* file, long length)
{
    return ASNPkcs15ObjectValue<ASNany>::read_contents(file, length);
}

ASNPkcs15DataObjectAttributes& ASNPkcs15DataObjectAttributes::operator=(const ASNPkcs15DataObjectAttributes& other)
{
    ASNPkcs15ObjectValue<ASNany>::operator=(other);
    return *this;
}
