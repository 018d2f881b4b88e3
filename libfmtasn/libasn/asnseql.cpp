// SEQUENCE base: the identifier rule shared by the fixed SEQUENCE types.
#include "asnseql.h"

ASNsequenceF::ASNsequenceF(unsigned char t) : ASNobject(t)
{
    if ((t & 0xC0) == 0)
        tag = 0x30;
    else
        tag = static_cast<unsigned char>(t | 0x20);
    flags |= ASN_FLAG_CONSTRUCTED;
}

ASNsequenceF::~ASNsequenceF() {}
