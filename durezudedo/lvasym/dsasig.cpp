// DSA over GF(p): the nonce is drawn, raised to and inverted as a secret (fixed
// windows over the bit length of q, masked table reads, no branch on k) by the
// kernels of mont_secret_kernel.cpp, which the binary constant-time check
// follows; the verification is one joint exponentiation.
#include <initializer_list>
#include <memory>

#include "LvException.h"
#include "lvdlinternal.h"
#include "lvdsa.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvmontexp.h"
#include "lvnumbers/mont_secret_kernel.h"

LvDsaSig::LvDsaSig() : publicKey(nullptr), privateKey(nullptr), rbg(nullptr) {}

LvDsaSig::~LvDsaSig() {
    publicKey = nullptr;
    privateKey = nullptr;
    rbg = nullptr;
}

void LvDsaSig::setPublicKey(const LvDsaPublicKey* key) {
    publicKey = key;
    privateKey = nullptr;
}
void LvDsaSig::setPrivateKey(const LvDsaPrivateKey* key) {
    privateKey = key;
    publicKey = nullptr;
}
const LvDsaPublicKey* LvDsaSig::getPublicKey() const { return publicKey; }
const LvDsaPrivateKey* LvDsaSig::getPrivateKey() const { return privateKey; }
void LvDsaSig::setRbg(LvRbg* r) { rbg = r; }

unsigned int LvDsaSig::getKeyBits(LvAsymKeyType type) const {
    switch (type) {
        case LV_ASYM_KEY_TYPE_ANY:
            if (publicKey) return publicKey->getKeyBits();
            return privateKey ? privateKey->getKeyBits() : 0;
        case LV_ASYM_KEY_TYPE_PUBLIC:
            return publicKey ? publicKey->getKeyBits() : 0;
        case LV_ASYM_KEY_TYPE_PRIVATE:
            return privateKey ? privateKey->getKeyBits() : 0;
    }
    return 0;
}

unsigned int LvDsaSig::getMaxSignatureOctets() const {
    if (!privateKey)
        LV_THROW(LvNotInitException, "Private key is not initialised.",
                 "virtual unsigned int LvDsaSig::getMaxSignatureOctets() const");
    return 2 * privateKey->getQ().octets() + 14;
}

#define LV_DSA_SIGN_FUNC "virtual unsigned int LvDsaSig::sign(const LvOctet*, unsigned int, LvOctet*, unsigned int)"

unsigned int LvDsaSig::sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                            unsigned int signatureLen) {
    if (!rbg) LV_THROW(LvNotInitException, "There is no random generator.", LV_DSA_SIGN_FUNC);
    if (!privateKey || !privateKey->isReadyToSign())
        LV_THROW(LvNotInitException, "There is no key or it is not ready to sign operation.", LV_DSA_SIGN_FUNC);
    if (digestLen > getHashOctets())
        LV_THROW(LvMessageToLongException, "LV-MESSAGE-TO-LONG: Digest you are trying sign is too long.",
                 LV_DSA_SIGN_FUNC);
    const LvGFpKeyDomain* dom = privateKey->getDomain();
    const LvModulus& q = dom->getQ();
    const LvModulus& p = dom->getP();
    // The nonce lives in the words of q, its power in those of p, under their
    // Montgomery data.
    if (q.getReductionKind() != 1 || p.getReductionKind() != 1)
        LV_THROW(LvInvalidKeyException, "Key domain is INVALID.", LV_DSA_SIGN_FUNC);
    const unsigned c = q.digits(), cp = p.digits();
    const LvN gp = dom->getG() % p;
    LvWordMem g(cp), gk(cp);
    longvAssign(g.getWords(), cp, gp.words(), gp.digits());
    // The leftmost min(N, outlen) bits of the digest (FIPS 186-4 4.6).
    const LvN hn = lvdl::digestToNumber(digest, digestLen, q.bits()) % q;
    LvWordMem h(c);
    longvAssign(h.getWords(), c, hn.words(), hn.digits());
    // The key reduced modulo q on fixed words, without a division.
    LvWordMem x(c), u(c);
    lvdl::reduceSecret(x.getWords(), privateKey->getX(), q);
    const unsigned n = 2 * privateKey->getKeyOctets();
    LvOctMem buf(n);
    LvWordMem k(c), kinv(c), sw(c), w(lvmontk::powScratch(cp, q.bits()));
    LvN r(0, 1), s(0, 1);
    unsigned draws = 0;
    for (;;) {
        do {
            lvdl::countDraw(draws);
            rbg->fillOctets(buf, n);
            lvdl::reduceDraw(k.getWords(), buf, n, q);
        } while (longIsZeroPublic(k.getWords(), c));
        lvmontk::powFixed(gk.getWords(), g.getWords(), k.getWords(), c, q.bits(), p.words(), p.getMontFactor(),
                          p.getMontR2().getWords(), cp, w.getWords());
        // r is published, and the power it is reduced from gives k away no more
        // than r does.
        LV_CT_PUBLIC(gk.getWords(), sizeof(LvWord) * cp);
        r = LvN(gk.getWords(), cp) % q;
        if (r == 0u) continue;
        lvdl::invertSecret(kinv.getWords(), k.getWords(), q);
        // u = H + x·r (plain), its Montgomery form times the plain k^-1 is s.
        const LvZn rz(r, &q);
        longMontMulCt(u.getWords(), x.getWords(), rz.getV().getWords(), q.words(), q.getMontFactor(), c);
        lvdl::addModCt(u.getWords(), h.getWords(), q);
        longMontMulCt(u.getWords(), u.getWords(), q.getMontR2().getWords(), q.words(), q.getMontFactor(), c);
        longMontMulCt(sw.getWords(), u.getWords(), kinv.getWords(), q.words(), q.getMontFactor(), c);
        LV_CT_PUBLIC(sw.getWords(), sizeof(LvWord) * c);  // s is published
        s = LvN(sw.getWords(), c);
        if (s != 0u) break;
    }
    for (LvWordMem* v : {&x, &u, &k, &kinv, &w}) longClear(v->getWords(), v->count());
    const unsigned total = lvdl::integerElementLen(r) + lvdl::integerElementLen(s);
    if (signatureLen < total)
        LV_THROW(LvArgumentRangeException, "Buffer for signature (LvOctet *signature) is too short.",
                 LV_DSA_SIGN_FUNC);
    unsigned off = lvdl::writeIntegerElement(r, signature);
    off += lvdl::writeIntegerElement(s, signature + off);
    return off;
}

bool LvDsaSig::verify(const LvOctet* digest, unsigned digestLen, const LvOctet* rOctets, unsigned rLen,
                      const LvOctet* sOctets, unsigned sLen) {
    const LvN r(rOctets, rLen, 0), s(sOctets, sLen, 0);
    if (!publicKey || !publicKey->isReady())
        LV_THROW(LvNotInitException, "Public key is not initialised or no ready to verify operation.",
                 "virtual bool LvDsaSig::verify(const LvOctet*, unsigned, const LvOctet*, unsigned, const LvOctet*, "
                 "unsigned)");
    const LvGFpKeyDomain* dom = publicKey->getDomain();
    const LvModulus& q = dom->getQ();
    const LvMultiplicativeModulusGroup& p = dom->getP();
    if (r == 0u || s == 0u || r >= q || s >= q) return false;
    if (publicKey->getY() >= p) return false;
    try {
        const LvZn w = LvZn(1, &q) / LvZn(s, &q);
        const LvN u1 = (LvZn(lvdl::digestToNumber(digest, digestLen, q.bits()) % q, &q) * w).asLvN();
        const LvN u2 = (LvZn(r, &q) * w).asLvN();
        const LvZn y(publicKey->getY(), &p);
        std::unique_ptr<LvGroupElem> v(p.createScalarProductPublic(u1, dom->getGen(), u2, &y));
        return (p.asLvN(v.get()) % q) == r;
    } catch (const LvInvException&) {
        return false;
    }
}

bool LvDsaSig::verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                      unsigned int signatureLen) {
    const LvOctet *r = nullptr, *s = nullptr;
    unsigned rLen = 0, sLen = 0;
    if (!lvdl::splitSignature(signature, signatureLen, r, rLen, s, sLen)) {
        if (!publicKey || !publicKey->isReady())
            LV_THROW(LvNotInitException, "Public key is not initialised or no ready to verify operation.",
                     "virtual bool LvDsaSig::verify(const LvOctet*, unsigned int, const LvOctet*, unsigned int)");
        return false;
    }
    return verify(digest, digestLen, r, rLen, s, sLen);
}

bool LvDsaSig::longMsgHashAndVerify(const LvOctet* rOctets, unsigned rLen, const LvOctet* sOctets, unsigned sLen) {
    LvHash* h = getHash();
    if (!h)
        LV_THROW(LvNotInitException, "Hash function is not initialised.",
                 "virtual bool LvDsaSig::longMsgHashAndVerify(const LvOctet*, unsigned, const LvOctet*, unsigned)");
    h->finish();
    const LvOctMem digest(h->getHashObject());
    LvOctMem encoding;
    const unsigned n = encode(encoding, digest, getHashOctets());
    return verify(encoding, n, rOctets, rLen, sOctets, sLen);
}

bool LvDsaSig::longMsgHashAndVerify(const LvOctet* signature, unsigned int signatureLen) {
    const LvOctet *r = nullptr, *s = nullptr;
    unsigned rLen = 0, sLen = 0;
    if (!lvdl::splitSignature(signature, signatureLen, r, rLen, s, sLen)) return false;
    return longMsgHashAndVerify(r, rLen, s, sLen);
}

bool LvDsaSig::hashAndVerify(const LvOctet* msg, unsigned msgLen, const LvOctet* rOctets, unsigned rLen,
                             const LvOctet* sOctets, unsigned sLen) {
    longMsgHashInit((LvHashAlgo)0);
    longMsgHashStep(msg, msgLen);
    return longMsgHashAndVerify(rOctets, rLen, sOctets, sLen);
}

bool LvDsaSig::hashAndVerify(const LvOctet* msg, unsigned msgLen, const LvOctet* signature, unsigned signatureLen) {
    const LvOctet *r = nullptr, *s = nullptr;
    unsigned rLen = 0, sLen = 0;
    if (!lvdl::splitSignature(signature, signatureLen, r, rLen, s, sLen)) return false;
    return hashAndVerify(msg, msgLen, r, rLen, s, sLen);
}
