// EF.DIR records and their discretionary data from hostile DER, chosen by a
// leading byte; each goes through the round trip of pkcs15_roundtrip.h.
#include <memory>
#include <new>

#include "libpkcs15/asnpkcs15dirrecord.h"
#include "pkcs15_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    try {
        if (data[0] & 1) {
            p15RoundTrip(data + 1, size - 1, [] { return std::make_unique<ASNPkcs15DDO>(0x73); });
        } else {
            p15RoundTrip(data + 1, size - 1, [] { return std::make_unique<ASNPkcs15DIRRecord>(0x61); },
                         [](const ASNPkcs15DIRRecord& r) {
                             unsigned short ids[8];
                             r.getPath(ids, 8);
                             r.getPath(nullptr, 0);
                             r.isPkcs15Aid();
                             r.isIso781615Aid();
                             r.ddo.isValidPkcs15();
                         });
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
