// Certificate type attributes and trusted usage from hostile DER: the round
// trip of pkcs15_roundtrip.h for both; a usage equals its copy.
#include <memory>
#include <new>

#include "libpkcs15/asnpkcs15usage.h"
#include "libpkcs15/asnpkcs15x509certificateattributes.h"
#include "pkcs15_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        p15RoundTrip(data, size, [] { return std::make_unique<ASNPkcs15X509CertificateAttributes>(0x30); },
                     [](const ASNPkcs15X509CertificateAttributes& a) { a.issuerIsExplicit(); });
        const unsigned char tag = size > 0 ? data[0] : 0x30;
        p15RoundTrip(data, size, [tag] { return std::make_unique<ASNPkcs15Usage>(tag == 0xA0 || tag == 0xA1 ? tag : 0x30); },
                     [tag](const ASNPkcs15Usage& u) {
                         ASNPkcs15Usage copy(tag == 0xA0 || tag == 0xA1 ? tag : 0x30);
                         copy = u;
                         if (!(copy == u))
                             abort();
                     });
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
