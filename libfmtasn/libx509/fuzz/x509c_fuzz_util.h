// Shared property of the certificate and extension fuzz targets: whatever
// reads writes as many octets as it measures, and its DER reads back to the
// same DER.
#ifndef X509C_FUZZ_UTIL_H
#define X509C_FUZZ_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "MemFile.h"
#include "asnbase.h"
#include "asnocstr.h"

#define X509C_FUZZ_CHECK(cond)                                                  \
    do {                                                                        \
        if (!(cond)) {                                                          \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, \
                         __LINE__);                                             \
            std::abort();                                                       \
        }                                                                       \
    } while (0)

// Reads `data` into a T with `flags`; when it reads, checks the write, the
// length and the round trip through a second object. Returns the read result.
// A character string read with octets outside its set is refused by the
// writer with ASNexception, as designed; such a value ends the check.
template <class T>
long x509cRoundTrip(const uint8_t* data, size_t size, unsigned char flags)
{
    T v;
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<long>(size), 0, 0);
    const long r = v.read(&in, static_cast<long>(size), flags);
    if (r <= 0)
        return r;
    X509C_FUZZ_CHECK(r <= static_cast<long>(size));
    MemFile out;
    long w;
    try {
        w = v.write(&out);
    } catch (const ASNexception&) {
        return r;
    }
    X509C_FUZZ_CHECK(w > 0);
    X509C_FUZZ_CHECK(v.getLength() == static_cast<long>(out.len));
    T again;
    MemFile in2(out.pBuf, static_cast<long>(out.len), 0, 0);
    X509C_FUZZ_CHECK(again.read(&in2, static_cast<long>(out.len), 0) == static_cast<long>(out.len));
    MemFile out2;
    X509C_FUZZ_CHECK(again.write(&out2) > 0);
    X509C_FUZZ_CHECK(out2.len == out.len);
    for (long i = 0; i < static_cast<long>(out.len); ++i)
        X509C_FUZZ_CHECK(out.pBuf[i] == out2.pBuf[i]);
    return r;
}

#endif
