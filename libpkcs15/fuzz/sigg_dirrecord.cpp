// SigG templates and templates with exchanged identifier and label tags from
// hostile DER, chosen by a leading byte. A SigG template goes through the
// round trip of pkcs15_roundtrip.h; the other is written as a plain template
// of its own length.
#include <cstdlib>
#include <memory>
#include <new>

#include "MemFile.h"
#include "libpkcs15/asnsiggdirrecord.h"
#include "pkcs15_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    try {
        if (data[0] & 1) {
            ASNPkcs15DIRRecord_Cryptotech r(0x61);
            MemFile in(const_cast<uint8_t*>(data + 1), static_cast<long>(size - 1), 0, 0);
            if (r.read(&in, static_cast<long>(size - 1), 0) > 0) {
                if (!r.isPkcs15Aid())
                    abort();
                MemFile out;
                if (r.write(&out) <= 0 || static_cast<long>(out.length()) != r.getLength())
                    abort();
            }
        } else {
            p15RoundTrip(data + 1, size - 1, [] { return std::make_unique<ASNSigGDirRecord>(); },
                         [](const ASNSigGDirRecord& r) {
                             unsigned short ids[4];
                             r.getPath(ids, 4);
                             r.getPath(nullptr, 0);
                         });
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
