// The round trip every PKCS#15 fuzz target runs on a value read from hostile
// DER: write it, read that back and write again (both writes equal), and copy
// it (the copy writes the same octets). Anything else aborts.
#ifndef LIBPKCS15_FUZZ_PKCS15_ROUNDTRIP_H
#define LIBPKCS15_FUZZ_PKCS15_ROUNDTRIP_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MemFile.h"
#include "libfmtasn/libasn/asnbase.h"

namespace {

bool p15EncodeTo(const ASNobject& v, std::vector<char>& out)
{
    out.clear();
    MemFile m;
    if (v.write(&m) <= 0)
        return false;
    const unsigned char* p = m[0];
    out.assign(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(p) + m.length());
    return static_cast<long>(out.size()) == v.getLength();
}

struct P15NoVisit {
    template <class T>
    void operator()(const T&) const
    {
    }
};

// `make` builds an empty value; `visit` is called on each value read.
template <class Make, class Visit = P15NoVisit>
void p15RoundTrip(const uint8_t* data, size_t size, Make make, Visit visit = Visit())
{
    auto v = make();
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (v->read(&in, static_cast<long>(size), 0) <= 0)
        return;
    visit(*v);
    std::vector<char> first, second, copied;
    if (!p15EncodeTo(*v, first))
        abort();
    auto again = make();
    if (again->readFromBuff(first.data(), static_cast<long>(first.size()), 0) != static_cast<long>(first.size()))
        abort();
    visit(*again);
    if (!p15EncodeTo(*again, second) || second != first)
        abort();
    auto c = make();
    *c = *v;
    if (!p15EncodeTo(*c, copied) || copied != first)
        abort();
}

}  // namespace

#endif
