// Small steps shared by the OCSP structures: reading a component from the
// rest of a SEQUENCE's contents, decoding one from an element read as ANY,
// and writing, measuring and digesting a run of components of which the
// optional ones are present or not. Internal to the OCSP library.
#ifndef LIBOCSP_OCSPPARTS_H
#define LIBOCSP_OCSPPARTS_H

#include <initializer_list>

#include "asnany.h"
#include "asnbase.h"

namespace ocspparts {

inline unsigned char readFlagsOf(const ASNobject& o) { return static_cast<unsigned char>(o.flags & 0xFF); }

// One component of a SEQUENCE: the object and whether it is written.
struct Part {
    const ASNobject* object;
    bool present;
};

inline long writeParts(GenericFile* file, std::initializer_list<Part> parts)
{
    for (const Part& p : parts) {
        if (!p.present)
            continue;
        const long r = p.object->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

inline long lengthOfParts(std::initializer_list<Part> parts)
{
    long n = 0;
    for (const Part& p : parts)
        if (p.present)
            n += p.object->getLength();
    return n;
}

inline void digestParts(LvHash* hash, std::initializer_list<Part> parts)
{
    for (const Part& p : parts)
        if (p.present)
            p.object->computeDigest(hash);
}

// Reads the next component from a SEQUENCE's contents of which `used` of
// `length` octets are consumed; `used` grows by what was read. A component
// that would start past the end does not fit (0).
inline long readNext(ASNobject& part, GenericFile* file, long length, long& used, unsigned char readFlags)
{
    if (used >= length)
        return EASN_NOMATCH;
    const long r = part.read(file, length - used, readFlags);
    if (r <= 0)
        return r;
    used += r;
    return 1;
}

// Decodes `part` from the contents of `element` with read flags 0; the value
// must fill the contents exactly. 1, 0 when it does not fit, -2 for memory.
inline long readWhole(ASNobject& part, const ASNany& element)
{
    const long n = element.lenOfBody();
    if (n <= 0)
        return EASN_NOMATCH;
    const long r = part.readFromBuff(element.getMemory(), n, 0);
    if (r == EASN_MEM)
        return EASN_MEM;
    return r == n ? 1 : EASN_NOMATCH;
}

}  // namespace ocspparts

#endif
