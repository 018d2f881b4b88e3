// SET base: identifier rule, the assertion texts of the set unit and the DER
// comparison of two encodings.
#define ASN_UNIT "libfmtasn/libasn/asnsetl"

#include "asnsetl.h"

#include <string>

#include "ZirizException.h"

void asnSetlAssertFailed(const char* expr, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in " ASN_UNIT, line);
}

ASNsetF::ASNsetF(unsigned char t) : ASNobject(t), keepReadOrder(false)
{
    if ((t & 0xC0) == 0)
        tag = 0x31;
    flags |= ASN_FLAG_CONSTRUCTED;
}

ASNsetF::~ASNsetF() {}

int asnSetCompareEntries(const void* pa, const void* pb)
{
    const ASNsetEntry* a = static_cast<const ASNsetEntry*>(pa);
    const ASNsetEntry* b = static_cast<const ASNsetEntry*>(pb);
    const long m = a->length < b->length ? a->length : b->length;
    int c = std::memcmp(a->start, b->start, static_cast<std::size_t>(m));
    if (c != 0)
        return c;
    if (a->length > m) {
        for (long i = m; i < a->length; ++i)
            if (a->start[i] != 0)
                return 1;
        return 0;
    }
    if (b->length > m) {
        for (long i = m; i < b->length; ++i)
            if (b->start[i] != 0)
                return -1;
        return 0;
    }
    return 0;
}
