// Fuzz target: OneAsymmetricKey from hostile BER. A key that reads writes an
// encoding that reads back to the same octets; its ML-DSA and composite
// getters answer with a result code.
// Built in the module's build only.
#include <cstddef>
#include <cstdint>

#include <cstdlib>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "oneasymkey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> in(data, data + size);
    OneAsymmetricKey key;
    if (key.readFromVector(in, 0) <= 0)
        return 0;
    std::vector<char> out;
    if (key.writeToVector(out) <= 0)
        abort();
    OneAsymmetricKey again;
    if (again.readFromVector(out, 0) != static_cast<long>(out.size()))
        abort();
    std::vector<char> out2;
    if (again.writeToVector(out2) <= 0 || out2 != out)
        abort();
    MLDSAPrivateKey ml;
    std::shared_ptr<MLDSAPublicKey> pub;
    const int m = key.getMLDSA(ml, &pub);
    if (m != 0 && m != 2 && m != 3)
        abort();
    // Restoring derives an ML-DSA key: only for short inputs, which stay fast.
    if (size < 700 && key.isCompositeKey()) {
        static LvRbgHashIso18031* rbg = [] {
            auto* r = new LvRbgHashIso18031();
            static const LvOctet seed[32] = {4};
            r->init(seed, sizeof seed);
            return r;
        }();
        CompositeSignatureIPrivateKeySoft comp(rbg);
        const int c = key.getComposite(comp);
        if (c != 0 && c != 2 && c != 3)
            abort();
    }
    OneAsymmetricKey copy;
    copy = key;
    return 0;
}
