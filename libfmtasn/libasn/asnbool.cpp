// BOOLEAN: one octet, kept as read.
#define ASN_UNIT "libfmtasn/libasn/asnbool"

#include "asnbool.h"

#include "asnassert.h"

ASNbool::ASNbool(unsigned char t) : ASNobject((t & 0xC0) ? t : 0x01), value(-1) {}

ASNbool::~ASNbool() {}

long ASNbool::read_contents(GenericFile* file, long len)
{
    if (len != 1)
        return EASN_NOMATCH;
    unsigned char b = 0;
    unsigned long got = 0;
    int r = asnReadFully(file, 1, &b, &got);
    if (r != 1)
        return r;
    value = static_cast<signed char>(b);
    return 1;
}

long ASNbool::write_contents(GenericFile* file) const
{
    if (file->write(1, &value) != 0)
        return EASN_FILE;
    return 1;
}

void ASNbool::digestOfBody(LvHash* hash) const
{
    updateDigest(reinterpret_cast<const char*>(&value), 1, hash);
}

ASNbool& ASNbool::operator=(int v)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    value = v != 0 ? -1 : 0;
    return *this;
}

ASNbool& ASNbool::operator=(const ASNbool& other)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    value = other.value;
    return *this;
}
