// Reading, writing, measuring and digesting the components of a fixed
// SEQUENCE in order. Used by the structure libraries built on this one.
#ifndef LIBX509_SEQPARTS_H
#define LIBX509_SEQPARTS_H

#include <initializer_list>

#include "asnany.h"
#include "asnbase.h"
#include "asnint.h"
#include "x509time.h"

namespace seqparts {

// Sign of an INTEGER from its content octets: -1, 0 or 1, whatever its size.
inline int integerSign(const ASNinteger& v)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
    const long n = v.getContentsLength();
    if (p == nullptr || n <= 0)
        return 0;
    if (p[0] & 0x80)
        return -1;
    for (long i = 0; i < n; ++i)
        if (p[i] != 0)
            return 1;
    return 0;
}

// Converts a raw element whose identifier octet the caller matched to the
// component's own, so that the component writes the element read: 1, EASN_MEM,
// or EASN_NOMATCH for every other failure.
inline long convertElement(const ASNany& element, ASNobject& component)
{
    const long r = component.readAny(&element);
    if (r == 1)
        return 1;
    return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH;
}

// A time from a raw element: a UTCTime (23) or a GeneralizedTime (24), kept in
// the form read.
inline long timeFromAny(const ASNany& element, X509time& time)
{
    const int number = element.tag;
    if (number != TAG_UTCT_TIME && number != TAG_GENERAL_TIME)
        return EASN_NOMATCH;
    time.setTag(static_cast<unsigned long>(number));
    time.setType(number == TAG_UTCT_TIME ? X509time::UTC_TIME : X509time::GENERALIZED_TIME);
    return convertElement(element, time);
}

// The flags a structure passes on to the reads of its components.
inline unsigned char readFlags(const ASNobject& o) { return static_cast<unsigned char>(o.getFlags() & 0xFF); }

// An identifier of context-specific class.
inline bool isContext(unsigned char t) { return (t & 0xC0) == 0x80; }

// Converts an element read as ANY into its component: 1, 0 for an element
// that does not fit, -2 when memory runs out.
inline long convert(ASNobject& part, const ASNany& element)
{
    const int c = (part << element);
    if (c == 1)
        return 1;
    return c == 0 ? EASN_MEM : EASN_NOMATCH;
}

// Reads one required component within the `length - used` octets left and
// counts it into `used`. No room left is a mismatch: a limit of 0 refuses
// the header, and a negative one would leave the read unbounded.
inline long readNext(ASNobject& part, GenericFile* file, long length, long& used, unsigned char f)
{
    if (used >= length)
        return EASN_NOMATCH;
    const long r = part.read(file, length - used, f);
    if (r > 0)
        used += r;
    return r;
}

// Reads a required component and, when octets are left, the optional one that
// follows it, then marks it present; together they must fill `length`.
template <class Flag>
long readWithOptionalTail(GenericFile* file, long length, unsigned char f, ASNobject& first, ASNobject& tail,
                          Flag& tailPresent)
{
    if (length <= 0)
        return EASN_NOMATCH;
    long used = 0;
    long r = readNext(first, file, length, used, f);
    if (r <= 0)
        return r;
    if (used == length)
        return 1;
    if (used > length)
        return EASN_NOMATCH;
    r = readNext(tail, file, length, used, f);
    if (r <= 0)
        return r;
    tailPresent = static_cast<Flag>(1);
    return used == length ? 1 : EASN_NOMATCH;
}

// Writes `o` when `present`: 1, or the write's non-positive result.
inline long writeIf(bool present, const ASNobject& o, GenericFile* file)
{
    if (!present)
        return 1;
    const long r = o.write(file);
    return r > 0 ? 1 : r;
}

inline long lengthIf(bool present, const ASNobject& o) { return present ? o.getLength() : 0; }

inline void digestIf(bool present, const ASNobject& o, LvHash* hash)
{
    if (present)
        o.computeDigest(hash);
}

// Reads the components in order within `length`; every component must be
// there. 1 when they fill `length` exactly, 0 when they do not, else the
// first failing component's result. A component is never read without room
// left (a negative limit would leave the read unbounded).
inline long read(GenericFile* file, long length, unsigned char flags, std::initializer_list<ASNobject*> parts)
{
    long done = 0;
    for (ASNobject* p : parts) {
        if (done >= length)
            return EASN_NOMATCH;
        const long r = p->read(file, length - done, flags);
        if (r <= 0)
            return r;
        done += r;
    }
    return done == length ? 1 : EASN_NOMATCH;
}

// Writes the components in order; a null entry is an absent optional one.
// 1, or the first non-positive write result.
inline long write(GenericFile* file, std::initializer_list<const ASNobject*> parts)
{
    for (const ASNobject* p : parts) {
        if (p == nullptr)
            continue;
        const long r = p->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

inline long length(std::initializer_list<const ASNobject*> parts)
{
    long n = 0;
    for (const ASNobject* p : parts)
        n += p->getLength();
    return n;
}

inline void digest(LvHash* hash, std::initializer_list<const ASNobject*> parts)
{
    for (const ASNobject* p : parts)
        p->computeDigest(hash);
}

}  // namespace seqparts

#endif
