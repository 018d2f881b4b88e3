// IA5String: any octets are read; only IA5 text is built and written.
#include "asnstr.h"

#include "libfmtasn/libx509/ia5string.h"

namespace {

const char kNotIA5[] = "Przekazany ciąg znaków nie spełnia wymagań IA5String";

bool isIA5(const char* p, long n)
{
    // Checked in pieces: the shared check counts in int.
    while (n > 0) {
        int piece = n > 0x40000000L ? 0x40000000 : static_cast<int>(n);
        if (!isValidIA5String(p, piece))
            return false;
        p += piece;
        n -= piece;
    }
    return true;
}

}  // namespace

IA5String::IA5String(unsigned char t) : ASNoctstr(t) {}

IA5String::~IA5String() {}

long IA5String::write_contents(GenericFile* file) const
{
    if (!isIA5(getMemory(), length))
        throw ASNexception(kNotIA5);
    return ASNoctstr::write_contents(file);
}

int IA5String::build(const char* src, unsigned long count)
{
    if (count > 0 && (src == nullptr || !isIA5(src, static_cast<long>(count))))
        return -1;
    return ASNoctstr::build(src, count);
}

IA5String& IA5String::operator=(const ASNoctstr& other)
{
    ASNoctstr::operator=(other);
    if (!isIA5(getMemory(), length))
        throw ASNexception(kNotIA5);
    return *this;
}

IA5String& IA5String::operator=(const std::string& s)
{
    // A refused text is reported, not dropped silently.
    if (build(s) != 1 || !isIA5(getMemory(), length))
        throw ASNexception(kNotIA5);
    return *this;
}
