#include "asnunsupported.h"

ASNunsupported::ASNunsupported(unsigned char tag, unsigned char defaultTag)
    : ASNobject(tag), defaultTag_(defaultTag)
{
    // Recognised in the primitive and the constructed form alike, so that
    // either reaches read_contents and is refused there.
    flags |= ASN_FLAG_CONSTRUCTED;
}

ASNunsupported::~ASNunsupported() = default;

long ASNunsupported::read_contents(GenericFile*, long) { return EASN_NDEF; }

long ASNunsupported::write_contents(GenericFile*) const { return EASN_NDEF; }

long ASNunsupported::write(GenericFile*) const { return EASN_NDEF; }
