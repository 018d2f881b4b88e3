// LvRsaSig: the public operation RSAVP1 and the raw comparison.
#include "LvException.h"
#include "lvrsaprivateop.h"
#include "lvrsasig.h"

// Recovers the block inside a signature with the public key, for the padded schemes too, and
// compares it with a raw digest for the unpadded one. A false result or an LvInvException from the
// recovery makes verify answer false.
bool LvRsaSig::publicOperation(const LvOctet* signature, unsigned int signatureLen, LvOctMem& out) const {
    if (!publicKey || !publicKey->isReady())
        LV_THROW(LvNotInitException, "There is no key or it is not ready to verification.",
                 "bool LvRsaSig::publicOperation(const LvOctet*, unsigned int, LvOctMem&) const");
    const unsigned int k = keyOctets();
    if (signatureLen > k)
        LV_THROW(LvMessageToLongException, "Signature you are trying verify is too long.",
                 "bool LvRsaSig::publicOperation(const LvOctet*, unsigned int, LvOctMem&) const");
    const LvModulus& n = publicKey->getN();
    const LvN s(signature, signatureLen, 0);
    // RFC 8017 8.2.2: a representative not below n is "signature invalid", not reduced.
    if (s >= n) return false;
    const LvN& e = publicKey->getE();
    // Sized after the range check, so out stays untouched when the signature is rejected.
    out.reallocate(k);
    lvrsa_detail::publicPower(s, e, n).asOctetString(out, k, true);
    return true;
}

bool LvRsaSig::verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                      unsigned int signatureLen) {
    LvOctMem m;
    try {
        if (!publicOperation(signature, signatureLen, m)) return false;
    } catch (const LvInvException&) {
        return false;
    }
    // Compare as integers: leading zero octets of either side do not matter.
    const unsigned int k = m.count();
    // With k = 256 and digest 00 00 12 34, start becomes 2 and emLen 2; em is then 254 zero octets
    // followed by 12 34.
    unsigned int start = 0;
    while (start < digestLen && digest[start] == 0) ++start;
    const unsigned int emLen = digestLen - start;
    // Must precede the padding loop, whose unsigned k - emLen would wrap around.
    if (emLen > k) return false;
    LvOctMem em(k);
    for (unsigned int i = 0; i < k - emLen; ++i) em[i] = 0;
    for (unsigned int i = 0; i < emLen; ++i) em[k - emLen + i] = digest[start + i];
    return lvrsa_detail::ctEqual(m, em, k);
}
