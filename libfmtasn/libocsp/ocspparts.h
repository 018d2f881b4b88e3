// Small steps shared by the OCSP structures: reading components from the
// rest of a SEQUENCE's contents (required ones and an optional last one),
// decoding one from an element read as ANY, and writing, measuring and
// digesting a run of components of which the optional ones are present or
// not. Internal to the OCSP library.
#ifndef LIBOCSP_OCSPPARTS_H
#define LIBOCSP_OCSPPARTS_H

#include <array>
#include <cstddef>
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

// The components of one structure in order; each structure names its list
// once and writes, measures and digests from it.
template <std::size_t N>
using Parts = std::array<Part, N>;

template <std::size_t N>
long writeParts(GenericFile* file, const Parts<N>& parts)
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

template <std::size_t N>
long lengthOfParts(const Parts<N>& parts)
{
    long n = 0;
    for (const Part& p : parts)
        if (p.present)
            n += p.object->getLength();
    return n;
}

template <std::size_t N>
void digestParts(LvHash* hash, const Parts<N>& parts)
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

// Reads the required components in order, each with readNext: 1, or the
// first failing read's result.
inline long readEach(GenericFile* file, long length, long& used, unsigned char readFlags,
                     std::initializer_list<ASNobject*> parts)
{
    for (ASNobject* p : parts) {
        const long r = readNext(*p, file, length, used, readFlags);
        if (r <= 0)
            return r;
    }
    return 1;
}

// When octets are left, reads the optional last component `tail` and marks
// it present; what was read must then fill `length` (1, else 0 or the
// tail's failing result). A tagged tail takes any context number on reading:
// only its own identifier is it.
inline long readTail(ASNobject& tail, bool& present, GenericFile* file, long length, long& used,
                     unsigned char readFlags)
{
    if (used < length) {
        const unsigned char expected = tail.tag;
        const long r = readNext(tail, file, length, used, readFlags);
        if (r <= 0)
            return r;
        if (tail.tag != expected) {
            tail.tag = expected;
            return EASN_NOMATCH;
        }
        present = true;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

// The required components, then the optional last one.
inline long readEachThenTail(GenericFile* file, long length, long& used, unsigned char readFlags,
                             std::initializer_list<ASNobject*> parts, ASNobject& tail, bool& present)
{
    const long r = readEach(file, length, used, readFlags, parts);
    if (r <= 0)
        return r;
    return readTail(tail, present, file, length, used, readFlags);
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

// Decodes a component that may stand once: a second one does not fit (0);
// the first is marked present and decoded with readWhole.
inline long readOnce(ASNobject& part, bool& present, const ASNany& element)
{
    if (present)
        return EASN_NOMATCH;
    present = true;
    return readWhole(part, element);
}

}  // namespace ocspparts

#endif
