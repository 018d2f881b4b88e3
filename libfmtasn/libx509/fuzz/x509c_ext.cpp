// Extension values from hostile BER: the first octet picks Extension,
// Extensions, BasicConstraints, PrivateKeyUsagePeriod or AuthorityKeyIdentifier;
// whatever reads writes, measures and re-reads consistently.
#include "x509c_fuzz_util.h"
#include "x509ext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 5) {
    case 0:
        x509cRoundTrip<Extension>(p, n, 0);
        break;
    case 1:
        x509cRoundTrip<Extensions>(p, n, 0);
        break;
    case 2:
        x509cRoundTrip<BasicConstraints>(p, n, 0);
        break;
    case 3:
        x509cRoundTrip<PrivateKeyUsagePeriod>(p, n, 0);
        break;
    default:
        x509cRoundTrip<AuthorityKeyIdentifier>(p, n, 0);
        break;
    }
    return 0;
}
