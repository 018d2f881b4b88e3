// A secret-key directory file from hostile DER: every entry goes through the
// round trip of pkcs15_roundtrip.h and answers its alternative, algorithm,
// key length and key-type identifier.
#include <memory>
#include <new>

#include "libpkcs15/asnpkcs15secretkeytype.h"
#include "pkcs15_roundtrip.h"

namespace {

void visitKey(const ASNPkcs15SecretKeyType& k)
{
    k.getChosenIndex();
    k.getKeyAlgo();
    k.getKeyLength();
    k.getAlgoObjectId();
    k.getChosenTag();
    k.getCommonObjectAttributesPtr();
    k.getCommonKeyAttributesPtr();
    k.getCommonSecretKeyAttributesPtr();
    k.getObjectValuePtr();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t offset = 0;
    for (int n = 0; n < 64 && offset + 2 <= size; ++n) {
        ASNPkcs15SecretKeyType probe(0x30);
        MemFile in(const_cast<uint8_t*>(data + offset), static_cast<long>(size - offset), 0, 0);
        long r;
        try {
            r = probe.read(&in, static_cast<long>(size - offset), 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (r <= 0 || static_cast<size_t>(r) > size - offset)
            break;
        try {
            p15RoundTrip(data + offset, static_cast<size_t>(r),
                         [] { return std::make_unique<ASNPkcs15SecretKeyType>(0x30); }, visitKey);
        } catch (const std::bad_alloc&) {
        }
        offset += static_cast<size_t>(r);
    }
    return 0;
}
