// DSA over any group: ECDSA on a curve. The nonce multiple runs over a padded
// scalar (the group's fixed iteration count), the verification as one joint
// scalar product.
#include <cstring>
#include <initializer_list>
#include <memory>

#include "LvException.h"
#include "lvcryptoep/p256_kernel.h"
#include "lvdlinternal.h"
#include "lvgeneraldsa.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvmontexp.h"

namespace {

// Decides whether the P-256 kernel may be used: its inversion chain is fixed to this one order and
// would give a wrong result under another. Testing the digit count first keeps the loop within
// four words.
bool isP256Order(const LvModulus& n) {
    if (n.digits() != 4) return false;
    for (unsigned i = 0; i < 4; ++i)
        if (n.words()[i] != lvp256k::kOrder[i]) return false;
    return true;
}

// 1/a mod n (a nonzero, below n): for the order of the P-256 generator by the
// dedicated kernel's fixed chain, the fastest inversion there (and constant
// time, for the nonce); else by the given path.
LvZn inverseModOrder(const LvZn& a, const LvModulus& n, bool secret) {
    if (!isP256Order(n)) return secret ? lvdl::invertModPrime(a) : LvZn(1, &n) / a;
    const LvN v = a.asLvN();
    // A value can have fewer than four digits, so x starts as zeros and only the digits present
    // are copied: 5 arrives as {5, 0, 0, 0}.
    LvWord x[4] = {0, 0, 0, 0}, r[4];
    for (unsigned i = 0; i < 4 && i < v.digits(); ++i) x[i] = v.words()[i];
    lvp256k::kernel().invOrder(r, x);
    const LvZn inv(LvN(reinterpret_cast<const unsigned long*>(r), 4), &n);
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead.
    // inv has to be built from r before this point.
    volatile LvWord* wipe = x;
    for (unsigned i = 0; i < 4; ++i) wipe[i] = 0;
    wipe = r;
    for (unsigned i = 0; i < 4; ++i) wipe[i] = 0;
    return inv;
}

}  // namespace

LvGeneralDsaSig::LvGeneralDsaSig() : publicKey(nullptr), privateKey(nullptr), rbg(nullptr) {}

// The keys and the random generator belong to the caller: the pointers are cleared, not deleted,
// so the objects must outlive the calls that use them.
LvGeneralDsaSig::~LvGeneralDsaSig() {
    publicKey = nullptr;
    privateKey = nullptr;
    rbg = nullptr;
}

// One key at a time: each setter drops the other kind, so after this call sign() throws until a
// private key is set, and setPrivateKey() does the same to verify().
void LvGeneralDsaSig::setPublicKey(const LvGeneralDsaPublicKey* key) {
    publicKey = key;
    privateKey = nullptr;
}
void LvGeneralDsaSig::setPrivateKey(const LvGeneralDsaPrivateKey* key) {
    privateKey = key;
    publicKey = nullptr;
}
const LvGeneralDsaPublicKey* LvGeneralDsaSig::getPublicKey() const { return publicKey; }
const LvGeneralDsaPrivateKey* LvGeneralDsaSig::getPrivateKey() const { return privateKey; }
void LvGeneralDsaSig::setRbg(LvRbg* r) { rbg = r; }

unsigned int LvGeneralDsaSig::getKeyBits(LvAsymKeyType type) const {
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

unsigned int LvGeneralDsaSig::getMaxSignatureOctets() const {
    if (!privateKey)
        LV_THROW(LvNotInitException, "Private key is not initialised.",
                 "virtual unsigned int LvGeneralDsaSig::getMaxSignatureOctets() const");
    // An upper bound for sizing the buffer: 2 * 32 + 14 = 78 for a 32-octet key. sign() checks
    // against the exact length of the two encoded integers instead.
    return 2 * privateKey->getKeyOctets() + 14;
}

// Computes r = x(k·G) mod n and s = (e + d·r)/k mod n, drawing a new k until both are nonzero.
// With n = 7, e = 4, d = 3, k = 3 and r = 2: u = 4 + 6 = 10 = 3, 1/k = 5, s = 15 = 1. verify()
// then gets u1 = 4 and u2 = 2, and 4 + 2·3 = 10 = 3, which is k again. Returns the number of
// octets written.
unsigned int LvGeneralDsaSig::sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                                   unsigned int signatureMaxLen) {
#define func "virtual unsigned int LvGeneralDsaSig::sign(const LvOctet*, unsigned int, LvOctet*, unsigned int)"
    if (!privateKey || !privateKey->isReadyToSign())
        LV_THROW(LvNotInitException, "There is no private key or it is not ready to sign.", func);
    if (!rbg) LV_THROW(LvNotInitException, "There is no random generator.", func);
    const LvGeneralDsaKeyDomain* dom = privateKey->getDomain();
    const LvGroup* g = dom->getGroup();
    const LvModulus& n = dom->getGenOrder();
    // The nonce, the key and k^-1 live in the words of n under its Montgomery data.
    if (n.getReductionKind() != 1) LV_THROW(LvInvalidKeyException, "Key domain is INVALID.", func);
    const unsigned c = n.digits();
    const LvZn ez(lvdl::digestToNumber(digest, digestLen, n.bits()) % n, &n);  // public
    // pad has one word more than the others because k + 2n can pass the top of c words: with a
    // 256-bit n the padded nonce has 257 bits.
    LvWordMem d(c), e(c), k(c), kinv(c), u(c), sw(c), pad(c + 1);
    lvdl::reduceSecret(d.getWords(), privateKey->getLogH(), n);
    const LvN en = ez.asLvN();
    longvAssign(e.getWords(), c, en.words(), en.digits());
    // Twice the key's octets are drawn per nonce, 64 for a 32-octet key, so that reducing the much
    // longer number modulo n leaves only a negligible bias.
    const unsigned int kLen = 2 * privateKey->getKeyOctets();
    LvOctMem buf(kLen);
    LvN r(0, 1), s(0, 1);
    unsigned draws = 0;
    for (;;) {
        // A zero k has no inverse and is drawn again. draws lives outside both loops, so countDraw
        // sees the total of the whole call, including passes restarted for r = 0 or s = 0.
        do {
            lvdl::countDraw(draws);
            rbg->fillOctets(buf, kLen);
            lvdl::reduceDraw(k.getWords(), buf, kLen, n);
        } while (longIsZeroPublic(k.getWords(), c));
        // k + n or k + 2n, bits(n) + 1 bits: the multiple's fixed length.
        lvdl::padNonce(pad.getWords(), k.getWords(), n);
        std::unique_ptr<LvGroupElem> R(g->createNew(static_cast<const LvGroupElem*>(nullptr)));
        g->assignMultipleSecret(R.get(), pad.getWords(), c + 1, n.bits() + 1, dom->getGen());
        // r is published; x of R gives k away no more than r does.
        r = g->asPublicLvN(R.get()) % n;
        // With r = 0 the private key would drop out of s, so this nonce is given up.
        if (r == 0u) continue;
        if (isP256Order(n))
            lvp256k::kernel().invOrder(kinv.getWords(), k.getWords());
        else
            lvdl::invertSecret(kinv.getWords(), k.getWords(), n);
        // u = e + d·r (plain), its Montgomery form times the plain k^-1 is s.
        const LvZn rz(r, &n);
        // Each longMontMulCt also divides by the Montgomery factor R. rz holds r·R, so multiplying
        // by d gives plain d·r, to which plain e can be added. Multiplying by R2 = R² turns u into
        // u·R, and the product with the plain k^-1 loses that R again, leaving s. Mixing the forms
        // would leave a stray R in the result.
        longMontMulCt(u.getWords(), d.getWords(), rz.getV().getWords(), n.words(), n.getMontFactor(), c);
        lvdl::addModCt(u.getWords(), e.getWords(), n);
        longMontMulCt(u.getWords(), u.getWords(), n.getMontR2().getWords(), n.words(), n.getMontFactor(), c);
        longMontMulCt(sw.getWords(), u.getWords(), kinv.getWords(), n.words(), n.getMontFactor(), c);
        LV_CT_PUBLIC(sw.getWords(), sizeof(LvWord) * c);  // s is published
        s = LvN(reinterpret_cast<const unsigned long*>(sw.getWords()), c);
        if (s != 0u) break;
    }
    // Cleared before the length check below, so a short buffer that throws does not leave these
    // words behind. u is in the list because, with the public e and r, it yields d = (u - e)/r.
    for (LvWordMem* w : {&d, &k, &kinv, &u, &pad}) longClear(w->getWords(), w->count());
    const unsigned int total = lvdl::integerElementLen(r) + lvdl::integerElementLen(s);
    if (signatureMaxLen < total)
        LV_THROW(LvArgumentRangeException, "Buffer (LvOctet *signature) for signature is too short.", func);
    unsigned int off = lvdl::writeIntegerElement(r, signature);
    off += lvdl::writeIntegerElement(s, signature + off);
    return off;
#undef func
}

bool LvGeneralDsaSig::verify(const unsigned char* digest, unsigned int digestLen, const unsigned char* rOct,
                             unsigned int rLen, const unsigned char* sOct, unsigned int sLen) {
    const LvN r(rOct, rLen, 0), s(sOct, sLen, 0);
    if (!publicKey || !publicKey->isReady())
        LV_THROW(LvNotInitException, "There is no public key or is is not ready to verification.",
                 "virtual bool LvGeneralDsaSig::verify(const unsigned char*, unsigned int, const unsigned char*, "
                 "unsigned int, const unsigned char*, unsigned int)");
    const LvGeneralDsaKeyDomain* dom = publicKey->getDomain();
    const LvGroup* g = dom->getGroup();
    const LvModulus& n = dom->getGenOrder();
    // Both numbers must lie in 1 to n - 1. A zero s has no inverse, and without the upper bound s
    // + n would reduce to s and pass as a second form of the same signature.
    if (r == 0u || s == 0u || r >= n || s >= n) return false;
    try {
        const LvN e = lvdl::digestToNumber(digest, digestLen, n.bits());
        const LvZn w = inverseModOrder(LvZn(s, &n), n, false);
        const LvN u1 = (LvZn(e % n, &n) * w).asLvN();
        const LvN u2 = (LvZn(r, &n) * w).asLvN();
        std::unique_ptr<LvGroupElem> X(g->createScalarProductPublic(u1, dom->getGen(), u2, publicKey->getH()));
        std::unique_ptr<LvGroupElem> O(g->createNew((const LvGroupElem*)nullptr));
        // The neutral element has no coordinate to compare, so it is ruled out before asLvN.
        if (g->eq(X.get(), O.get())) return false;
        // The coordinate can be n or larger, so it is reduced just as sign() reduced it to get r.
        const LvN v = g->asLvN(X.get()) % n;
        return v == r;
    } catch (const LvInvException&) {
        return false;
    }
}

bool LvGeneralDsaSig::verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                             unsigned int signatureLen) {
    const unsigned char *r = nullptr, *s = nullptr;
    unsigned int rLen = 0, sLen = 0;
    if (!lvdl::splitSignature(signature, signatureLen, r, rLen, s, sLen)) {
        // The key is checked here too, so that a malformed signature does not hide a missing key
        // from the caller.
        if (!publicKey || !publicKey->isReady())
            LV_THROW(LvNotInitException, "There is no public key or is is not ready to verification.",
                     "virtual bool LvGeneralDsaSig::verify(const LvOctet*, unsigned int, const LvOctet*, unsigned int)");
        return false;
    }
    return verify(digest, digestLen, r, rLen, s, sLen);
}

bool LvGeneralDsaSig::longMsgHashAndVerify(const unsigned char* r, unsigned int rLen, const unsigned char* s,
                                           unsigned int sLen) {
    // The message must already have gone through longMsgHashInit() and longMsgHashStep(), as in
    // hashAndVerify(); this call ends the hash.
    LvHash* h = getHash();
    if (!h)
        LV_THROW(LvNotInitException, "Hash function is not initialised.",
                 "virtual bool LvGeneralDsaSig::longMsgHashAndVerify(const unsigned char*, unsigned int, const "
                 "unsigned char*, unsigned int)");
    h->finish();
    const LvOctMem digest(h->getHashObject());
    LvOctMem encoding;
    const unsigned int n = encode(encoding, digest, getHashOctets());
    return verify(encoding, n, r, rLen, s, sLen);
}

bool LvGeneralDsaSig::longMsgHashAndVerify(const LvOctet* signature, unsigned int signatureLen) {
    const unsigned char *r = nullptr, *s = nullptr;
    unsigned int rLen = 0, sLen = 0;
    if (!lvdl::splitSignature(signature, signatureLen, r, rLen, s, sLen)) return false;
    return longMsgHashAndVerify(r, rLen, s, sLen);
}

bool LvGeneralDsaSig::hashAndVerify(const unsigned char* msg, unsigned int msgLen, const unsigned char* r,
                                    unsigned int rLen, const unsigned char* s, unsigned int sLen) {
    longMsgHashInit((LvHashAlgo)0);
    longMsgHashStep(msg, msgLen);
    return longMsgHashAndVerify(r, rLen, s, sLen);
}

bool LvGeneralDsaSig::hashAndVerify(const unsigned char* msg, unsigned int msgLen, const unsigned char* signature,
                                    unsigned int signatureLen) {
    const unsigned char *r = nullptr, *s = nullptr;
    unsigned int rLen = 0, sLen = 0;
    if (!lvdl::splitSignature(signature, signatureLen, r, rLen, s, sLen)) return false;
    return hashAndVerify(msg, msgLen, r, rLen, s, sLen);
}
