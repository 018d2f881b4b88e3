// LvRsaSig: the public operation RSAVP1 and the raw comparison.
#include "LvException.h"
#include "lvrsaprivateop.h"
#include "lvrsasig.h"
#include "lvnumbers/lvlong.h"

namespace {

// s^e mod n for an odd one-word e > 1 on a modulus in Montgomery form: the powers
// run in Montgomery form and the last product takes s itself, so the result comes
// out plain without a conversion.
LvN publicPower(const LvN& s, unsigned int e, const LvModulus& n) {
    const unsigned int c = n.digits();
    const LvWord* m = n.words();
    const LvWord mf = n.getMontFactor();
    const LvMontMul mul = n.getMontMul();
    const LvMontSqr sqr = n.getMontSqr();
    const LvZn sm(s, n);
    const LvWord* sr = sm.getV().getWords();
    LvWordMem mem(4 * c);
    LvWord* x = mem.getWords();
    LvWord* plain = x + c;
    LvWord* t = plain + c;
    longAssign(x, sr, c);
    longvAssign(plain, c, s.words(), s.digits());
    int bit = 31;
    while (!((e >> bit) & 1u)) --bit;
    while (bit-- > 0) {
        sqr(t, x, m, mf, c);
        longAssign(x, t, c);
        if ((e >> bit) & 1u) {
            mul(t, x, bit ? sr : plain, m, mf, c);
            longAssign(x, t, c);
        }
    }
    return LvN(x, c);
}

}  // namespace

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
    out.reallocate(k);
    if (n.getReductionKind() == 1 && e.bits() <= 32 && e.isOdd() && e.bits() > 1) {
        publicPower(s, (unsigned int)e.asUI(), n).asOctetString(out, k, true);
        return true;
    }
    LvZn m(s, n);
    m ^= e;
    m.asLvN().asOctetString(out, k, true);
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
    unsigned int start = 0;
    while (start < digestLen && digest[start] == 0) ++start;
    const unsigned int emLen = digestLen - start;
    if (emLen > k) return false;
    LvOctMem em(k);
    for (unsigned int i = 0; i < k - emLen; ++i) em[i] = 0;
    for (unsigned int i = 0; i < emLen; ++i) em[k - emLen + i] = digest[start + i];
    return lvrsa_detail::ctEqual(m, em, k);
}
