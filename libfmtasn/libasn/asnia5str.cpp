// IA5String: any octets are read and written back as read; only IA5 text is
// built.
#include "asnstr.h"

#include <new>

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

long IA5String::markRead(long r)
{
    if (r == 1)
        flags |= ASN_FLAG_READ_CONTENTS;
    return r;
}

long IA5String::read_contents(GenericFile* file, long len)
{
    flags &= ~ASN_FLAG_READ_CONTENTS;
    return markRead(ASNoctstr::read_contents(file, len));
}

long IA5String::read_ndfl_contents(GenericFile* file, long maxLen)
{
    flags &= ~ASN_FLAG_READ_CONTENTS;
    return markRead(ASNoctstr::read_ndfl_contents(file, maxLen));
}

long IA5String::doReadContents(GenericFile* in, long len, GenericFile* out)
{
    flags &= ~ASN_FLAG_READ_CONTENTS;
    return markRead(ASNoctstr::doReadContents(in, len, out));
}

// Read contents go back out unchanged: a name received from others must keep
// its octets (and so its signature). Only built contents are checked here.
long IA5String::write_contents(GenericFile* file) const
{
    if (!holdsReadContents() && !isIA5(getMemory(), length))
        throw ASNexception(kNotIA5);
    return ASNoctstr::write_contents(file);
}

int IA5String::build(const char* src, unsigned long count)
{
    flags &= ~ASN_FLAG_READ_CONTENTS;
    if (count > 0 && (src == nullptr || !isIA5(src, static_cast<long>(count))))
        return -1;
    return ASNoctstr::build(src, count);
}

IA5String& IA5String::operator=(const IA5String& other)
{
    return *this = static_cast<const ASNoctstr&>(other);
}

IA5String& IA5String::operator=(const ASNoctstr& other)
{
    if (this == &other)
        return *this;
    const IA5String* read = dynamic_cast<const IA5String*>(&other);
    if (read != nullptr && read->holdsReadContents()) {
        // A copy of read contents keeps them, unchecked, as the source does.
        if ((other.tag & 0x20) && other.getSegmentCount() > 0) {
            ASNoctstr::operator=(other);
        } else if (ASNoctstr::build(other.getMemory(), static_cast<unsigned long>(other.lenOfBody())) <= 0) {
            throw std::bad_alloc();
        }
        flags |= ASN_FLAG_READ_CONTENTS;
        return *this;
    }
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
