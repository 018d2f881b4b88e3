// Fuzz target: the MLDSAPrivateKey container from hostile DER. A value that
// reads must write back to its own encoding; a key of a valid length signs,
// and a [0] public key verifies that signature without crashing.
// Built in the module's build only.
#include <cstddef>
#include <cstdint>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "LvException.h"
#include "ZirizException.h"
#include "mldsakey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> in(data, data + size);
    MLDSAPrivateKey key;
    const long r = key.readFromVector(in, 0);
    if (r <= 0)
        return 0;
    std::vector<char> out;
    if (key.writeToVector(out) <= 0)
        abort();
    MLDSAPrivateKey again;
    if (again.readFromVector(out, 0) != static_cast<long>(out.size()) || again.hasPublicKey != key.hasPublicKey)
        abort();
    LvMLDSAPrivateKey sk;
    try {
        key >> sk;
    } catch (const std::runtime_error&) {
        return 0;  // not an ML-DSA private-key length
    }
    const std::vector<char> msg(1, 'm');
    const unsigned char rnd[32] = {0};
    const std::vector<char> sig = sk.sign(msg, std::vector<char>(), rnd);
    if (key.hasPublicKey)
        (void)key.publicKey.verifySignature(msg, sig, std::vector<char>());
    return 0;
}
