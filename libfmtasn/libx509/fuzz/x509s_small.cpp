// IssuerAndSerialNumber, IssuerSerial, Accuracy, PKIStatusInfo and
// InfoTypeAndValue read from hostile BER: what reads writes and measures
// consistently and re-reads to the same octets. The first octet picks the type.
#include <cstdint>

#include "tools/fuzz/roundtrip.h"
#include "accuracy.h"
#include "issuerserial.h"
#include "pkistatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 5) {
    case 0:
        fuzzsupport::roundTrip<IssuerAndSerialNumber>(data + 1, size - 1);
        break;
    case 1:
        fuzzsupport::roundTrip<IssuerSerial>(data + 1, size - 1);
        break;
    case 2:
        fuzzsupport::roundTrip<Accuracy>(data + 1, size - 1);
        break;
    case 3:
        fuzzsupport::roundTrip<PKIStatusInfo>(data + 1, size - 1);
        break;
    default:
        fuzzsupport::roundTrip<InfoTypeAndValue>(data + 1, size - 1);
        break;
    }
    return 0;
}
