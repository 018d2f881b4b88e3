// The round trip most fuzz targets check: a value that reads from hostile BER
// writes, measures what it writes, and re-reads to the same octets.
#ifndef TOOLS_FUZZ_ROUNDTRIP_H
#define TOOLS_FUZZ_ROUNDTRIP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "MemFile.h"

#define FUZZ_CHECK(cond)      \
    do {                      \
        if (!(cond))          \
            __builtin_trap(); \
    } while (0)

namespace fuzzsupport {

// Reads a T from the input; when that succeeds, checks the round trip and
// returns true.
template <class T>
bool roundTrip(const uint8_t* data, size_t size, unsigned char readFlags = 0)
{
    T v;
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<long>(size), 0, 0);
    if (v.read(&in, static_cast<long>(size), readFlags) <= 0)
        return false;
    MemFile out;
    FUZZ_CHECK(v.write(&out) > 0);
    FUZZ_CHECK(v.getLength() == static_cast<long>(out.len));
    T again;
    MemFile in2(out.pBuf, static_cast<long>(out.len), 0, 0);
    FUZZ_CHECK(again.read(&in2, static_cast<long>(out.len), 0) == static_cast<long>(out.len));
    MemFile out2;
    FUZZ_CHECK(again.write(&out2) > 0);
    FUZZ_CHECK(out2.len == out.len && std::equal(out.pBuf, out.pBuf + out.len, out2.pBuf));
    return true;
}

} // namespace fuzzsupport

#endif
