// Reading, writing, measuring and digesting the components of a fixed
// SEQUENCE in order. Used inside this library only.
#ifndef LIBX509_SEQPARTS_H
#define LIBX509_SEQPARTS_H

#include <initializer_list>

#include "asnbase.h"

namespace seqparts {

// Reads the components in order within `length`; every component must be
// there. 1 when they fill `length` exactly, 0 when they do not, else the
// first failing component's result. A component is never read without room
// left, since a read bounded by 0 would be unbounded.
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

inline long write(GenericFile* file, std::initializer_list<const ASNobject*> parts)
{
    for (const ASNobject* p : parts) {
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
