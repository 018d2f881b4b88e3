// EF.TokenInfo records from hostile DER: read, write, read back, write again
// and copy must all give the same octets; a record that used every input
// octet in DER form is written back as it came.
#include <cstdlib>
#include <new>

#include "libpkcs15/asnpkcs15tokeninfo.h"
#include "pkcs15_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        p15RoundTrip(data, size, [] { return std::make_unique<ASNPkcs15TokenInfo>(0x30); });
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
