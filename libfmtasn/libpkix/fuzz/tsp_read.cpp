// Time-stamp requests, responses and token information read from hostile BER:
// what reads must write, measure what it writes, and re-read to the same
// octets. The first octet picks the type.
#include <cstdint>

#include "MemFile.h"
#include "tsp.h"

#define FUZZ_CHECK(cond)      \
    do {                      \
        if (!(cond))          \
            __builtin_trap(); \
    } while (0)

namespace {

template <class T>
void check(const uint8_t* data, size_t size)
{
    T v;
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<long>(size), 0, 0);
    if (v.read(&in, static_cast<long>(size), 0) <= 0)
        return;
    MemFile out;
    FUZZ_CHECK(v.write(&out) > 0);
    FUZZ_CHECK(v.getLength() == static_cast<long>(out.len));
    T again;
    MemFile in2(out.pBuf, static_cast<long>(out.len), 0, 0);
    FUZZ_CHECK(again.read(&in2, static_cast<long>(out.len), 0) == static_cast<long>(out.len));
    MemFile out2;
    FUZZ_CHECK(again.write(&out2) > 0);
    FUZZ_CHECK(out2.len == out.len && std::equal(out.pBuf, out.pBuf + out.len, out2.pBuf));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        check<TimeStampRequest>(data + 1, size - 1);
        break;
    case 1:
        check<TimeStampResponse>(data + 1, size - 1);
        break;
    default:
        check<TimeStampTokenInfo>(data + 1, size - 1);
        break;
    }
    return 0;
}
