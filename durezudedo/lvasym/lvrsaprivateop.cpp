// Checked private exponentiation, masking values and constant-time helpers.
#include "lvrsaprivateop.h"

#include "LvException.h"
#include "LvOctMem.h"
#include "LvRbg.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvmontexp.h"
#include "lvnumbers/mont_secret_kernel.h"
#include "lvnumbers/lvwordops.h"

namespace lvrsa_detail {

unsigned int maskingBits(unsigned int nBits) {
    if (nBits <= 3072) return 128;
    if (nBits <= 7680) return 192;
    return 256;
}

namespace {

// r^-1 mod n for the masking draw r < 2^bits, by the constant-time safe gcd
// (nothing of r or of its inverse decides a branch or an address); its steps
// follow the bits of n. A modulus no longer than the draw (a toy key) takes
// the draw reduced below it.
LvZn maskInverse(const LvN& r, const LvZn& rz, const LvModulus& n, unsigned int bits) {
    const unsigned int c = n.digits();
    LvWordMem mem(2 * c + 5 * longInverseOddCtLimbs(n.bits()));
    LvWord* x = mem.getWords();
    LvWord* inv = x + c;
    if (bits < n.bits()) {
        longvAssign(x, c, r.words(), r.digits());
    } else {
        const LvN reduced = rz.asLvN();
        longvAssign(x, c, reduced.words(), reduced.digits());
    }
    LvWord ok = longInverseOddCt(inv, x, n.words(), c, n.bits(), inv + c);
    // A draw without an inverse shares a factor with n: refused, as the
    // division refused it.
    LV_CT_PUBLIC(&ok, sizeof ok);
    if (!ok)
        LV_THROW(LvInvException, "There is no inversion of number a.v modulo number n->v.",
                 "void makeMask(const LvRsaPrivateKey&, LvRbg*, LvZn&, LvZn&)");
    return LvZn(inv, c, n);
}

}  // namespace

void makeMask(const LvRsaPrivateKey& key, LvRbg* rbg, LvZn& a, LvZn& b) {
    if (key.getE() == 0u)
        LV_THROW(LvNotInitException, "There is no public exponent to mask the private operation.",
                 "void makeMask(const LvRsaPrivateKey&, LvRbg*, LvZn&, LvZn&)");
    const LvModulus& n = key.getN();
    const unsigned int bits = maskingBits(n.bits());
    LvN r;
    // A zero draw has probability 2^-128; a source that keeps giving it is broken.
    for (int tries = 0; r == 0u; ++tries) {
        if (tries == 64)
            LV_THROW(LvInternalErrorException, "Random source gives only zero masking values.",
                     "void makeMask(const LvRsaPrivateKey&, LvRbg*, LvZn&, LvZn&)");
        if (rbg) {
            r.random(bits, rbg);
        } else {
            LvOctMem buf(bits / 8);
            lvRbgOsEntropy(buf, bits / 8);
            r = LvN((const LvOctet*)buf, bits / 8, 0);
        }
    }
    const LvZn rz(r, n);
    // The constant-time kernel takes odd moduli (every RSA modulus); an even
    // one is no key to protect and keeps the division.
    if (n.isOdd() && n.bits() > 1)
        b = maskInverse(r, rz, n, bits);
    else
        b = 1 / rz;
    a = rz ^ key.getE();
}

LvZn privatePower(const LvRsaPrivateKey& key, const LvZn& x) {
    LvZn s(x);
    // With CRT data, the halves by the key's stored dP and dQ; else d itself.
    if (key.getN().hasRsaData())
        s.secretCrtExp(key.getDMP(), key.getDMQ());
    else
        s.secretExp(key.getD(), key.getN().bits());
    // The power is the signature itself or a value masked by the key's masking
    // pair: what follows (unmasking, the check against e) shows nothing of d.
    LV_CT_PUBLIC(s.getV().getWords(), sizeof(LvWord) * s.getWordCount());
    return s;
}

LvN publicPower(const LvN& x, const LvN& e, const LvModulus& n) {
    const int kind = n.getReductionKind();
    if ((kind == 1 || kind == 2) && e.bits() <= 64 && n.getMontR2().count() == n.digits() &&
        x < n) {
        const unsigned int c = n.digits();
        LvWordMem mem(2 * c);
        LvWord* xw = mem.getWords();
        LvWord* r = xw + c;
        longvAssign(xw, c, x.words(), x.digits());
        longMontExpPublic(r, xw, e.bits() ? e.asUI() : 0, n.words(), n.getMontFactor(),
                          n.getMontR2().getWords(), c);
        return LvN(r, c);
    }
    LvZn z(x, n);
    z ^= e;
    return z.asLvN();
}

void checkPrivateResult(const LvRsaPrivateKey& key, const LvZn& s, const LvZn& x) {
    if (key.getE() == 0u) {
        // Without CRT data there is no factorisation to leak through a fault.
        if (!key.getN().hasRsaData()) return;
        LV_THROW(LvNotInitException, "There is no public exponent to check the private result.",
                 "void checkPrivateResult(const LvRsaPrivateKey&, const LvZn&, const LvZn&)");
    }
    if (publicPower(s.asLvN(), key.getE(), key.getN()) != x.asLvN())
        LV_THROW(LvInvalidKeyException, "Private key operation gave a wrong result.",
                 "void checkPrivateResult(const LvRsaPrivateKey&, const LvZn&, const LvZn&)");
}

bool finishPrivateFixed(const LvRsaPrivateKey& key, const LvZn& s, const LvN& b, const LvN& x, LvOctet* out,
                        unsigned int k) {
    const LvModulus& n = key.getN();
    const int kind = n.getReductionKind();
    const unsigned int c = n.digits();
    if (!(kind == 1 || kind == 2) || n.getMontR2().count() != c || !n.isOdd() || 8ull * c < k)
        return false;
    const LvN& e = key.getE();
    const unsigned int eBits = e.bits() ? e.bits() : 1;
    // The masked power and the public input are public; b's words are secret
    // (with s they give the message) and are only copied.
    LvWordMem mem(3 * c + lvmontk::finishScratch(c, eBits));
    LvWord* sw = mem.getWords();
    LvWord* bw = sw + c;
    LvWord* xw = bw + c;
    LvWord* w = xw + c;
    {
        const LvN sv = s.asLvN();
        longvAssign(sw, c, sv.words(), sv.digits());
        longvAssign(bw, c, b.words(), b.digits());
        longvAssign(xw, c, x.words(), x.digits());
    }
    LvWord same = lvmontk::finishPrivate(out, k, sw, bw, xw, e.words(), e.digits(), eBits, n.words(),
                                         n.getMontFactor(), n.getMontR2().getWords(), c, w);
    lvw::wipe(mem.getWords(), mem.count());
    // A wrong result is refused: that it was wrong is all that shows.
    LV_CT_PUBLIC(&same, sizeof same);
    if (!same) {
        for (unsigned int i = 0; i < k; ++i) out[i] = 0;
        LV_THROW(LvInvalidKeyException, "Private key operation gave a wrong result.",
                 "bool finishPrivateFixed(const LvRsaPrivateKey&, const LvZn&, const LvN&, const LvN&, LvOctet*, unsigned int)");
    }
    return true;
}

bool ctEqual(const LvOctet* a, const LvOctet* b, unsigned int len) {
    unsigned int diff = 0;
    for (unsigned int i = 0; i < len; ++i) diff |= (unsigned int)(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace lvrsa_detail
