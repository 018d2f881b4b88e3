// A private-key directory file from hostile DER: every entry in it goes
// through the round trip of pkcs15_roundtrip.h; the common private-key
// attributes compare equal to their copy, and RSA components export.
#include <memory>
#include <new>

#include "libfmtasn/libx509/rsaprkey.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "libpkcs15/asnpkcs15privatekeytype.h"
#include "pkcs15_roundtrip.h"

namespace {

void visitKey(const ASNPkcs15PrivateKeyType& k)
{
    k.getKeyLength();
    k.getPublicKeyOperations();
    const ASNPkcs15CommonPrivateKeyAttributes* cpk = k.getCommonPrivateKeyAttributesPtr();
    if (cpk != nullptr) {
        ASNPkcs15CommonPrivateKeyAttributes copy;
        copy = *cpk;
        if (!(copy == *cpk))
            abort();
    }
    const ASNPkcs15RSAPrivateKeyObject* v = k.getRsaKeyValue();
    if (v != nullptr) {
        RSAPublicKey pub;
        RSAPrivateKey prv;
        const bool hasPublic = v->isPresent(0) && v->isPresent(1);
        if (v->pubExport(pub) != hasPublic)
            abort();
        v->prvExport(prv);
        ASNPkcs15RSAPrivateKeyObject copy;
        copy = *v;
        if (!(copy == *v))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Entries one after another, as in the file; at most 64 of them.
    size_t offset = 0;
    for (int n = 0; n < 64 && offset + 2 <= size; ++n) {
        ASNPkcs15PrivateKeyType probe(0x30);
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
                         [] { return std::make_unique<ASNPkcs15PrivateKeyType>(0x30); }, visitKey);
        } catch (const std::bad_alloc&) {
        }
        offset += static_cast<size_t>(r);
    }
    return 0;
}
