// IssuerAndSerialNumber, IssuerSerial, Accuracy, PKIStatusInfo and
// InfoTypeAndValue read from hostile BER: what reads writes and measures
// consistently and re-reads to the same octets. The first octet picks the type.
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "accuracy.h"
#include "issuerserial.h"
#include "pkistatus.h"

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
    FUZZ_CHECK(out2.len == out.len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 5) {
    case 0:
        check<IssuerAndSerialNumber>(data + 1, size - 1);
        break;
    case 1:
        check<IssuerSerial>(data + 1, size - 1);
        break;
    case 2:
        check<Accuracy>(data + 1, size - 1);
        break;
    case 3:
        check<PKIStatusInfo>(data + 1, size - 1);
        break;
    default:
        check<InfoTypeAndValue>(data + 1, size - 1);
        break;
    }
    return 0;
}
