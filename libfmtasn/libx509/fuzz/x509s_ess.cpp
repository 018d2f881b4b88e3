// ESS signing-certificate values read from hostile BER: what reads writes and
// measures consistently and re-reads to the same octets. The first octet picks
// the type.
#include <cstdint>

#include "tools/fuzz/roundtrip.h"
#include "essattr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 4) {
    case 0:
        fuzzsupport::roundTrip<ESSCertID>(data + 1, size - 1);
        break;
    case 1:
        fuzzsupport::roundTrip<ESSCertIDV2>(data + 1, size - 1);
        break;
    case 2:
        fuzzsupport::roundTrip<SigningCertificate>(data + 1, size - 1);
        break;
    default:
        fuzzsupport::roundTrip<SigningCertificateV2>(data + 1, size - 1);
        break;
    }
    return 0;
}
