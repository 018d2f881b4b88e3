// Small steps shared by the readers of this library's structures: result
// mapping of readAny, and the header bookkeeping of the streaming readers.
// Used inside this library only.
#ifndef LIBCMS_CMSPARTS_H
#define LIBCMS_CMSPARTS_H

#include <cstddef>
#include <vector>

#include "asnbase.h"

namespace cmsparts {

// readAny results mapped to the read results: a mismatch is 0, memory -2.
inline long decodeResult(int r)
{
    if (r == 1)
        return 1;
    return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH;
}

// A constructed context-specific identifier [number].
inline bool isContextConstructed(unsigned char id, unsigned number)
{
    return (id & 0xE0) == 0xA0 && (id & 0x1F) == number;
}

// Contents length announced by a complete header collected by readHeader, -1
// for an indefinite length.
inline long announcedLength(const std::vector<unsigned char>& h)
{
    if (h.size() < 2 || h[1] == 0x80)
        return -1;
    if (h[1] < 0x80)
        return h[1];
    // More length octets than a readable value has: more than any container holds.
    if (h.size() > 6)
        return 0x7FFFFFFFFFFFL;
    unsigned long v = 0;
    for (std::size_t i = 2; i < h.size(); ++i)
        v = (v << 8) | h[i];
    return static_cast<long>(v);
}

inline bool isEndOfContents(const std::vector<unsigned char>& h)
{
    return h.size() == 2 && h[0] == 0 && h[1] == 0;
}

// Drops the collected header as the end-of-contents octets of the value.
inline void takeEndOfContents(ASNStreamCtx& c)
{
    c.headerBytes.clear();
    c.expectedHeaderSize = 1;
    c.eocCount = 2;
}

// Reads the next chunk of a component whose header has passed, counting its
// octets into `used`; a component that ran past a definite `len` is refused.
template <class Count>
long readStep(ASNobject& part, GenericFile& in, GenericFile& out, Count& used, long len)
{
    long r = part.doReadData(in, false, out);
    if (r <= 0)
        return r;
    used += r;
    return (len != -1 && used > len) ? EASN_NOMATCH : 1;
}

// Hands the header collected in `c` to the component that it selects, after
// `used` octets of contents of length `len` (-1: indefinite). A header
// announcing more than the contents leave is refused before the component's
// octets pass. 1 when handed over (the component may want more), else the
// component's failure.
inline long handOverHeader(ASNStreamCtx& c, long used, long len, ASNobject& part, GenericFile& out)
{
    const long headerSize = static_cast<long>(c.headerBytes.size());
    const long announced = announcedLength(c.headerBytes);
    if (len != -1 && (used + headerSize > len || (announced >= 0 && used + headerSize + announced > len)))
        return EASN_NOMATCH;
    long r = part.doReadData(reinterpret_cast<const char*>(c.headerBytes.data()), headerSize, false, out);
    c.headerBytes.clear();
    c.expectedHeaderSize = 1;
    if (r <= 0 && r != EASN_INCOMPLETE)
        return r;
    return 1;
}

}  // namespace cmsparts

#endif
