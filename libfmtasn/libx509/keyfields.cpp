// Field runs and component helpers of the key and domain structures.
#include "keyfields.h"

#include <cstring>
#include <new>

#include "StrUtils.h"

namespace keyfields {

long readField(const ASNobject& holder, GenericFile* file, long length, ASNobject& field, long& consumed)
{
    const long left = length - consumed;
    // An exhausted container has no room for another field (a negative limit
    // would leave the read unbounded).
    if (left <= 0)
        return EASN_NOMATCH;
    const long r = field.read(file, left, static_cast<unsigned char>(holder.flags & 0xFF));
    if (r > 0)
        consumed += r;
    return r;
}

long readFields(const ASNobject& holder, GenericFile* file, long length, ASNobject* const* fields, int count,
                long* consumedOut)
{
    long consumed = 0;
    for (int i = 0; i < count; ++i) {
        const long r = readField(holder, file, length, *fields[i], consumed);
        if (r <= 0)
            return r;
    }
    if (consumedOut)
        *consumedOut = consumed;
    return consumed == length ? 1 : EASN_NOMATCH;
}

long writeFields(GenericFile* file, const ASNobject* const* fields, int count)
{
    for (int i = 0; i < count; ++i) {
        const long r = fields[i]->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long lengthOfFields(const ASNobject* const* fields, int count)
{
    long n = 0;
    for (int i = 0; i < count; ++i)
        n += fields[i]->getLength();
    return n;
}

void digestFields(LvHash* hash, const ASNobject* const* fields, int count)
{
    for (int i = 0; i < count; ++i)
        fields[i]->computeDigest(hash);
}

const unsigned char* octetsOf(const ASNinteger& v)
{
    return reinterpret_cast<const unsigned char*>(v.getMemory());
}

unsigned int countOf(const ASNinteger& v)
{
    const long n = v.getContentsLength();
    if (n <= 0 || octetsOf(v) == nullptr)
        return 0;
    return static_cast<unsigned int>(n);
}

std::size_t significantOctets(const ASNinteger& v)
{
    std::size_t rest = 0;
    const unsigned int n = countOf(v);
    if (n == 0)
        return 0;
    NormalizeInt(octetsOf(v), n, &rest);
    return rest;
}

bool sameOctets(const ASNinteger& a, const ASNinteger& b)
{
    const unsigned int na = countOf(a), nb = countOf(b);
    if (na != nb)
        return false;
    return na == 0 || std::memcmp(octetsOf(a), octetsOf(b), na) == 0;
}

bool copyInteger(ASNinteger& to, const ASNinteger& from)
{
    try {
        to = from;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void rethrow(const LvException& e) { throw ZirizException(e.what()); }

}  // namespace keyfields
