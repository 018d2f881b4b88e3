// LvRsaSig: the masked private operation RSASP1.
#include "LvException.h"
#include "lvrsaprivateop.h"
#include "lvrsasig.h"

// Turns an encoded message into a signature of exactly k octets, the modulus length, and serves
// raw signing here as well as the padded schemes. The input becomes a residue modulo n, is
// optionally masked, raised to the private power, unmasked and checked before it is written. The
// key hands out the mask pair and is told to drop it on failure.
unsigned int LvRsaSig::privateOperation(const LvOctet* m, unsigned int mLen, LvOctet* signature,
                                        unsigned int signatureLen) {
    const unsigned int k = keyOctets();
    if (!privateKey || !privateKey->isReadyToSign())
        LV_THROW(LvNotInitException, "There is no private key or it is not ready to sign.",
                 "unsigned int LvRsaSig::privateOperation(const LvOctet*, unsigned int, LvOctet*, unsigned int)");
    if (mLen > k)
        LV_THROW(LvMessageToLongException, "LV-MESSAGE-TO-LONG: Digest you are trying sign is too long.",
                 "unsigned int LvRsaSig::privateOperation(const LvOctet*, unsigned int, LvOctet*, unsigned int)");
    const LvModulus& n = privateKey->getN();
    const LvZn x(LvN(m, mLen, 0), n);
    // x keeps the unmasked input for the check below, while y may be multiplied by the mask.
    LvZn y(x);

    const bool masking = (options & LV_RSA_SIG_OPTION_MASKING) != 0;
    LvZn a, b;
    if (masking) {
        if (!rbg)
            LV_THROW(LvNotInitException, "There is no random bit generator and masking mode was chosen.",
                     "unsigned int LvRsaSig::privateOperation(const LvOctet*, unsigned int, LvOctet*, unsigned int)");
        privateKey->takeMask(rbg, a, b);
        y *= a;
    }
    try {
        LvZn s = lvrsa_detail::privatePower(*privateKey, y);
        // The power of x * a carries the factor a^d, which b has to cancel, so this must come
        // before the check against x.
        if (masking) s *= b;
        lvrsa_detail::checkPrivateResult(*privateKey, s, x);
        // Tested inside the try block, so with masking on a short buffer also discards the mask
        // pair.
        if (signatureLen < k)
            LV_THROW(LvArgumentRangeException, "There is too small buffer to write signature.",
                     "unsigned int LvRsaSig::privateOperation(const LvOctet*, unsigned int, LvOctet*, unsigned int)");
        s.asLvN().asOctetString(signature, k, true);
    } catch (...) {
        // A failed operation may come from a corrupted pair: draw a new one.
        if (masking) privateKey->dropMask();
        throw;
    }
    return k;
}

unsigned int LvRsaSig::sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                            unsigned int signatureLen) {
    return privateOperation(digest, digestLen, signature, signatureLen);
}
