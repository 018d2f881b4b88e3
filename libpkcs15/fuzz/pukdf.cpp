// A public-key directory file from hostile DER: every entry goes through the
// round trip of pkcs15_roundtrip.h, equals its copy, and answers its typed
// getters and the key of its value, raw or SubjectPublicKeyInfo.
#include <memory>
#include <new>

#include "libpkcs15/asnpkcs15dhpublickeychoice.h"
#include "libpkcs15/asnpkcs15publickeytype.h"
#include "pkcs15_roundtrip.h"

namespace {

// p15RoundTrip calls this on the value first read and again on the one read back from its
// encoding, so both must survive each getter. The results are dropped; only the copy check can
// abort.
void visitKey(const ASNPkcs15PublicKeyType& k)
{
    k.getKeyType();
    k.getTypeAttributesPtr();
    k.getCommonObjectAttributesPtr();
    k.getCommonKeyAttributesPtr();
    k.getCommonPublicKeyAttributesPtr();
    k.wasSubClassAttributes();
    k.getKeyParams();
    // getKey is called only when the direct alternative is the chosen one, told by comparing
    // addresses.
    if (const ASNPkcs15PublicRSAKeyAttributes* a = k.getRsaKeyAttributesPtr()) {
        if (a->value.getChosen() == &a->value.direct)
            a->value.direct.getKey();
        (void)static_cast<unsigned long long>(a->modulusLength);
    }
    if (const ASNPkcs15PublicECKeyAttributes* a = k.getEcKeyAttributesPtr())
        if (a->value.getChosen() == &a->value.direct)
            a->value.direct.getKey();
    ASNPkcs15PublicKeyType copy(0x30);
    copy = k;
    // Equality is asked in both directions, so an operator== that ignores something on one side is
    // caught too.
    if (!(copy == k) || !(k == copy))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t offset = 0;
    // A DER element needs at least a tag and a length octet, hence offset + 2.
    for (int n = 0; n < 64 && offset + 2 <= size; ++n) {
        // The probe only measures the entry: r is its length, and the round trip then gets exactly
        // those octets.
        ASNPkcs15PublicKeyType probe(0x30);
        MemFile in(const_cast<uint8_t*>(data + offset), static_cast<long>(size - offset), 0, 0);
        long r;
        try {
            r = probe.read(&in, static_cast<long>(size - offset), 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        // Zero would never advance the loop, and r beyond the rest would push offset past size and
        // wrap size - offset.
        if (r <= 0 || static_cast<size_t>(r) > size - offset)
            break;
        try {
            p15RoundTrip(data + offset, static_cast<size_t>(r),
                         [] { return std::make_unique<ASNPkcs15PublicKeyType>(0x30); }, visitKey);
        } catch (const std::bad_alloc&) {
        }
        // Skips the entry even when its round trip ran out of memory, since r is already known.
        offset += static_cast<size_t>(r);
    }
    // The same octets as the key CHOICEs on their own.
    try {
        p15RoundTrip(data, size, [] { return std::make_unique<ASNPkcs15ObjectValue<ASNPkcs15DHPublicKeyChoice>>(); },
                     [](const ASNPkcs15ObjectValue<ASNPkcs15DHPublicKeyChoice>& v) {
                         if (v.getChosen() == &v.direct)
                             v.direct.getKey();
                     });
        p15RoundTrip(data, size,
                     [] { return std::make_unique<ASNPkcs15ObjectValue<ASNPkcs15DSAPublicKeyChoice>>(); },
                     [](const ASNPkcs15ObjectValue<ASNPkcs15DSAPublicKeyChoice>& v) {
                         if (v.getChosen() == &v.direct)
                             v.direct.getKey();
                     });
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
