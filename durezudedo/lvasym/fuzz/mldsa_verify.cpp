// Fuzz target: ML-DSA verification of hostile keys, signatures, contexts and
// messages. Octet 0 picks the level (mod 3) and whether the key comes from the
// input (even) or is the fixed key of the 32 × 0x2A seed (odd); octet 1 is the
// context length; then the context, the key (input keys only), the signature
// and the message, each as far as the input reaches.
// Built in the module's build only.
#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <vector>

#include "LvException.h"
#include "lvml_dsa.h"

namespace {

const LvCryptoMech::NISTSecurityLevel kLevels[3] = {LvCryptoMech::LV_NIST_SECURITY_LEVEL_2,
                                                    LvCryptoMech::LV_NIST_SECURITY_LEVEL_3,
                                                    LvCryptoMech::LV_NIST_SECURITY_LEVEL_5};

const LvMLDSAPublicKey& fixedKey(int i)
{
    static LvMLDSAPublicKey keys[3];
    static bool made = false;
    if (!made) {
        const std::vector<char> seed(32, 0x2A);
        for (int j = 0; j < 3; ++j) {
            LvMLDSAPrivateKey sk;
            LvMLDSAPrivateKey::generate(kLevels[j], keys[j], sk, seed.data());
        }
        made = true;
    }
    return keys[i];
}

std::vector<char> take(const uint8_t*& p, size_t& left, size_t n)
{
    n = std::min(n, left);
    std::vector<char> v(p, p + n);
    p += n;
    left -= n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int level = data[0] % 3;
    const bool inputKey = (data[0] / 3) % 2 == 0;
    const size_t ctxLen = data[1];
    const uint8_t* p = data + 2;
    size_t left = size - 2;
    const std::vector<char> ctx = take(p, left, ctxLen);
    const int pkBytes = LvMLDSAPrivateKey::getPublicKeyBytes(kLevels[level]);
    const int sigBytes = LvMLDSAPrivateKey::getSignatureBytes(kLevels[level]);
    LvMLDSAPublicKey key;
    if (inputKey) {
        const std::vector<char> raw = take(p, left, static_cast<size_t>(pkBytes));
        try {
            key.set(raw.data(), static_cast<int>(raw.size()));
        } catch (const LvException&) {
            return 0;  // no ML-DSA key length
        }
    } else {
        key = fixedKey(level);
    }
    const std::vector<char> sig = take(p, left, static_cast<size_t>(sigBytes));
    const std::vector<char> msg = take(p, left, left);
    (void)key.verify(msg, sig, ctx);
    return 0;
}
