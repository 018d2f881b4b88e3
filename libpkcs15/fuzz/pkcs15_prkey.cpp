// Private-key directory entries from hostile DER: each entry goes through the
// round trip of pkcs15_roundtrip.h and every accessor is asked on what was read.
#include <memory>
#include <new>

#include "libpkcs15/asnpkcs15privatekeytype.h"
#include "pkcs15_roundtrip.h"

namespace {

void askEverything(const ASNPkcs15PrivateKeyType& k)
{
    k.getKeyType();
    k.getCommonObjectAttributesPtr();
    k.getCommonKeyAttributesPtr();
    k.getCommonPrivateKeyAttributesPtr();
    k.wasSubClassAttributes();
    k.getTypeAttributesPtr();
    k.getRsaKeyAttributesPtr();
    k.getEcKeyAttributesPtr();
    k.getDhKeyAttributesPtr();
    k.getDsaKeyAttributesPtr();
    k.getKeaKeyAttributesPtr();
    if (k.getCommonKeyAttributesPtr() != nullptr)
        k.getKeyReference();
    k.getKeyObjectValueType();
    k.getObjectValuePath();
    k.getKeyValue();
    k.getIndirectDataPointer();
    k.getAlgorithmInfoReference();
    k.areKeyParamsAvailable();
    k.getKeyParams();
    k.getKeyLength();
    k.getPublicKeyOperations();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        p15RoundTrip(data, size, [] { return std::make_unique<ASNPkcs15PrivateKeyType>(0x30); }, askEverything);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
