// NULL: empty contents.
#include "asnbool.h"

// A tag without class bits becomes 0x05, the universal NULL tag.
ASNnull::ASNnull(unsigned char t) : ASNobject((t & 0xC0) ? t : 0x05) {}

ASNnull::~ASNnull() {}

long ASNnull::read_contents(GenericFile*, long len) { return len == 0 ? 1 : EASN_NOMATCH; }
