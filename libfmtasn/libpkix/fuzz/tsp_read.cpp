// Time-stamp requests, responses and token information read from hostile BER:
// what reads must write, measure what it writes, and re-read to the same
// octets. The first octet picks the type.
#include <cstdint>

#include "tools/fuzz/roundtrip.h"
#include "tsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        fuzzsupport::roundTrip<TimeStampRequest>(data + 1, size - 1);
        break;
    case 1:
        fuzzsupport::roundTrip<TimeStampResponse>(data + 1, size - 1);
        break;
    default:
        fuzzsupport::roundTrip<TimeStampTokenInfo>(data + 1, size - 1);
        break;
    }
    return 0;
}
