// Data-object directory entries and data-object values from hostile DER,
// chosen by a leading byte; each goes through the round trip of
// pkcs15_roundtrip.h.
#include <memory>
#include <new>

#include "libpkcs15/asnpkcs15commondataobjectattributes.h"
#include "libpkcs15/asnpkcs15dataobjectattributes.h"
#include "libpkcs15/asnpkcs15object.h"
#include "libfmtasn/libasn/asnbool.h"
#include "pkcs15_roundtrip.h"

namespace {
typedef ASNPkcs15Object<ASNPkcs15CommonDataObjectAttributes, ASNnull, ASNPkcs15DataObjectAttributes> DataEntry;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    try {
        if (data[0] & 1)
            p15RoundTrip(data + 1, size - 1, [] { return std::make_unique<ASNPkcs15DataObjectAttributes>(0); });
        else
            p15RoundTrip(data + 1, size - 1, [] { return std::make_unique<DataEntry>(0x30); });
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
