// PrintableString: checked when built and when read.
#include "asnstr.h"

#include <climits>
#include <cstring>

ASNprintableString::ASNprintableString(unsigned char t) : ASNoctstr((t & 0xC0) ? t : 19)
{
    defaultTag = 19;
}

ASNprintableString::~ASNprintableString() {}

bool ASNprintableString::isValid(const char* text, unsigned long count)
{
    if (text == nullptr)
        return count == 0 || count == ULONG_MAX;
    if (count == ULONG_MAX)
        count = std::strlen(text);
    for (unsigned long i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            continue;
        if (c != 0 && std::strchr(" '()+,-./:=?", c) != nullptr)
            continue;
        return false;
    }
    return true;
}

bool ASNprintableString::validate() const
{
    return isValid(getMemory(), static_cast<unsigned long>(length));
}

long ASNprintableString::read_contents(GenericFile* file, long len)
{
    long r = ASNoctstr::read_contents(file, len);
    if (r != 1)
        return r;
    return validate() ? 1 : EASN_NOMATCH;
}

int ASNprintableString::build(const char* src, unsigned long count)
{
    if (!isValid(src, count))
        return 0;
    return ASNoctstr::build(src, count);
}
