// Fuzz target: splitting composite signatures and public keys, and restoring
// composite private keys, from hostile octets. The first octet picks the
// composite identifier. Splits that succeed join back to the input.
// Built in the module's build only.
#include <cstddef>
#include <cstdint>

#include <cstdlib>
#include <vector>

#include "compsig.h"
#include "LvRbgHashIso18031.h"

static const char* const kCompositeSplitOids[] = {"1.3.6.1.5.5.7.6.37", "1.3.6.1.5.5.7.6.38", "1.3.6.1.5.5.7.6.39",
                                                  "1.3.6.1.5.5.7.6.40", "1.3.6.1.5.5.7.6.45", "1.3.6.1.5.5.7.6.46",
                                                  "1.3.6.1.5.5.7.6.49", "1.3.6.1.5.5.7.6.54"};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const ASNobjectId oid(kCompositeSplitOids[data[0] % (sizeof kCompositeSplitOids / sizeof kCompositeSplitOids[0])]);
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(oid, p))
        abort();
    const char* body = reinterpret_cast<const char*>(data + 1);
    const long n = static_cast<long>(size - 1);
    ASNbitstr bits;
    bits.build(body, n, 0);

    ASNbitstr ml, trad;
    if (CompositeSignature::deserialize(p.keyAlgorithm, bits, ml, trad)) {
        const std::vector<char> a(ml.getMemory() + 1, ml.getMemory() + ml.getContentsLength());
        const std::vector<char> b(trad.getMemory() + 1, trad.getMemory() + trad.getContentsLength());
        if (CompositeSignature::serialize(a, b) != std::vector<char>(body, body + n))
            abort();
    }
    MLDSAPublicKey mlKey;
    if (p.tradAlgorithm == 3) {
        ECPublicKey ec;
        if (CompositeSignaturePublicKey::deserialize(p.keyAlgorithm, bits, mlKey, ec)) {
            ASNbitstr joined;
            CompositeSignaturePublicKey::serialize(mlKey, ec, joined);
            if (joined.getContentsLength() != n + 1 ||
                std::vector<char>(joined.getMemory() + 1, joined.getMemory() + n + 1) != std::vector<char>(body, body + n))
                abort();
        }
    } else {
        RSAPublicKey rsa;
        CompositeSignaturePublicKey::deserialize(p.keyAlgorithm, bits, mlKey, rsa);
    }

    // Only inputs that could be a seed and a short key: key restoring derives
    // an ML-DSA key, which is slow.
    if (n > 32 && n < 600) {
        static LvRbgHashIso18031* rbg = [] {
            auto* r = new LvRbgHashIso18031();
            static const LvOctet seed[32] = {9};
            r->init(seed, sizeof seed);
            return r;
        }();
        CompositeSignatureIPrivateKeySoft key(rbg);
        key.setAlgo(oid);
        ASNoctstr octets;
        octets.build(body, static_cast<unsigned long>(n));
        if (key.deserialize(octets)) {
            ASNoctstr out;
            key.serialize(out);
        }
    }
    return 0;
}
