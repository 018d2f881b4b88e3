// Diffie-Hellman over GF(p) and the TLS DHE client. Private exponents are secret
// powers (fixed windows over the bit length of q or of the exponent table,
// masked table reads) and Z is encoded without a branch on it; peer values are
// checked before they are used.
#include <cstring>

#include "LvException.h"
#include "LvSha1.h"
#include "lvdhgfp.h"
#include "lvdlinternal.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvmontexp.h"

namespace {

// Z as big-endian octets without leading zeros. The power leaves the Montgomery
// form and is written out with no branch on its words; only the count of its
// leading zero octets, which the encoding shows anyway, is made public.
LvOctMem secretOctets(const LvZn& z) {
    const unsigned c = z.getWordCount();
    LvWordMem plain(c);
    if (z.getRepresentation() == 1) {
        const LvModulus* p = z.getModulus();
        LvWordMem one(c);
        one.getWords()[0] = 1;
        longMontMulCt(plain.getWords(), z.getV().getWords(), one.getWords(), p->words(), p->getMontFactor(), c);
    } else {
        const LvN v = z.asLvN();
        longvAssign(plain.getWords(), c, v.words(), v.digits());
    }
    const unsigned len = 8 * c;
    LvOctMem be(len);
    plain.asOctetString(be, len, true);
    unsigned lead = 0;
    LvWord seen = 0;
    for (unsigned i = 0; i < len; ++i) {
        seen |= ((LvWord)be[i] + 0xFF) >> 8;  // 1 from the first non-zero octet on
        lead += (unsigned)(seen ^ 1);
    }
    LV_CT_PUBLIC(&lead, sizeof lead);
    LvOctMem out(len - lead);
    if (len > lead) std::memcpy(out, (const LvOctet*)be + lead, len - lead);
    return out;
}

unsigned exponentBits(unsigned pb) { return lvDhTlsExponentBits(pb); }

}  // namespace

// At least twice the strength of each size of p, and never below the
// exponents RFC 7919 gives its groups (225, 275, 325, 375 and 400 bits for
// 2048 to 8192 bits of p).
unsigned lvDhTlsExponentBits(unsigned pb) {
    if (pb <= 1024) return 160;
    if (pb <= 2048) return 256;
    if (pb <= 3072) return 288;
    if (pb <= 7680) return 384;
    if (pb <= 15360) return 512;
    return 0;
}

// ---- key pairs ----

void generateKeyPair(LvDhGFpPublicKey& publicKey, LvDhGFpPrivateKey& privateKey, const LvDhGFpKeyDomain* domain,
                     LvRbg* rbg, unsigned exponentBits) {
    if (!domain || !domain->isCompleat())
        LV_THROW(LvNotInitException, "Domain is not compleat.",
                 "void generateKeyPair(LvDhGFpPublicKey&, LvDhGFpPrivateKey&, const LvDhGFpKeyDomain*, LvRbg*)");
    const LvModulus& q = domain->getQ();
    // 2 <= x <= q - 2 needs q >= 4; smaller domains have no usable exponent.
    if (q < 5u)
        LV_THROW(LvArgumentRangeException, "Size of domain is too small to generate proper key pair.",
                 "void generateKeyPair(LvDhGFpPublicKey&, LvDhGFpPrivateKey&, const LvDhGFpKeyDomain*, LvRbg*)");
    if (!rbg)
        LV_THROW(LvNotInitException, "There is no random generator.",
                 "void generateKeyPair(LvDhGFpPublicKey&, LvDhGFpPrivateKey&, const LvDhGFpKeyDomain*, LvRbg*)");
    const LvN upper = LvN(q) - 2u;
    // Every value below 2^bits is then at most q - 2.
    const bool shortExponent = exponentBits != 0 && exponentBits < upper.bits();
    const unsigned bits = shortExponent ? exponentBits : q.bits();
    // x in [2, q − 2] from draws of octets(q) octets reduced modulo q on the
    // words of q (or in [2, 2^bits) from words of the generator), without a
    // division or a branch on x; y = g^x over the fixed windows of `bits`
    // bits, published once formed.
    if (!shortExponent && q.getReductionKind() != 1)
        LV_THROW(LvInvalidKeyException, "Key domain is INVALID.",
                 "void generateKeyPair(LvDhGFpPublicKey&, LvDhGFpPrivateKey&, const LvDhGFpKeyDomain*, LvRbg*)");
    const unsigned c = shortExponent ? (bits + 63) / 64 : q.digits();
    LvWordMem xw(c);
    if (shortExponent)
        lvdl::drawShortPrivate(xw.getWords(), rbg, bits);
    else
        lvdl::drawPrivate(xw.getWords(), rbg, q.octets(), q);
    LvZn gx(domain->getG(), &domain->getP());
    gx.secretExp(xw.getWords(), c, bits);
    LV_CT_PUBLIC(gx.getV().getWords(), sizeof(LvWord) * gx.getWordCount());
    const LvN y = gx.asLvN();
    LvN x = lvdl::fixedNumber(xw.getWords(), c);
    longClear(xw.getWords(), c);
    publicKey.setDomain(domain);
    publicKey.setY(y);
    privateKey.setDomain(domain);
    privateKey.setX(x);
    privateKey.setY(y);
    x = 0u;
}

// ---- agreement ----

LvDhGFpSecret::LvDhGFpSecret() : peer(nullptr), own(nullptr), kdfHash(new LvSha1()) {}

LvDhGFpSecret::LvDhGFpSecret(const LvDhGFpSecret& other)
    : LvAsymSecret(), peer(other.peer), own(other.own),
      kdfHash(other.kdfHash ? other.kdfHash->copyObject() : new LvSha1()) {}

LvDhGFpSecret::~LvDhGFpSecret() {
    delete kdfHash;
    kdfHash = nullptr;
    peer = nullptr;
    own = nullptr;
}

unsigned int LvDhGFpSecret::getKeyBits(LvAsymKeyType) const {
    if (peer) return peer->getKeyBits();
    if (own) return own->getKeyBits();
    return 0;
}

void LvDhGFpSecret::setPublicKey(const LvDhGFpPublicKey* key) { peer = key; }
void LvDhGFpSecret::setPrivateKey(const LvDhGFpPrivateKey* key) { own = key; }
const LvDhGFpPublicKey* LvDhGFpSecret::getPublicKey() const { return peer; }
const LvDhGFpPrivateKey* LvDhGFpSecret::getPrivateKey() const { return own; }

void LvDhGFpSecret::generateSecret() {
    if (!peer || !peer->isReady())
        LV_THROW(LvNotInitException, "There is no public key or it is not ready.",
                 "virtual void LvDhGFpSecret::generateSecret()");
    if (!own || !own->isReadyToPrivate())
        LV_THROW(LvNotInitException, "There is no private key or it is not ready.",
                 "virtual void LvDhGFpSecret::generateSecret()");
    const LvGFpKeyDomain* dom = own->getDomain();
    const LvMultiplicativeModulusGroup& p = dom->getP();
    const LvModulus& q = dom->getQ();
    // The peer's value in our own domain: 1 < y < p - 1 and in the subgroup of order q.
    const LvN& y = peer->getY();
    bool ok = y > 1u && y + 2u <= LvN(p);
    if (ok) {
        LvZn t(y, &p);
        t ^= LvN(q);
        ok = t == 1;
    }
    if (!ok)
        LV_THROW(LvInvalidKeyException, "Public key is invalid.", "virtual void LvDhGFpSecret::generateSecret()");
    // y has order q: a private value at or above q gives the same power.
    LvZn z(y, &p);
    z.secretExp(own->getX(), q.bits());
    secret = secretOctets(z);
}

void LvDhGFpSecret::deriveKey(LvOctet* key, unsigned keyLen, const LvOctet* a1, unsigned a1Len, const LvOctet* a2,
                              unsigned a2Len, const LvOctet* a3, unsigned a3Len, const LvOctet* a4, unsigned a4Len,
                              const LvOctet* a5, unsigned a5Len) {
    if (keyLen == 0) return;
    const unsigned h = kdfHash->getHashOctets();
    unsigned done = 0;
    for (uint32_t i = 1; done < keyLen; ++i) {
        const LvOctet c[4] = {(LvOctet)(i >> 24), (LvOctet)(i >> 16), (LvOctet)(i >> 8), (LvOctet)i};
        kdfHash->init();
        if (secret.count()) kdfHash->step(secret, secret.count());
        if (a1Len) kdfHash->step(a1, a1Len);
        kdfHash->step(c, 4);
        if (a2Len) kdfHash->step(a2, a2Len);
        if (a3Len) kdfHash->step(a3, a3Len);
        if (a5Len) kdfHash->step(a5, a5Len);
        if (a4Len) kdfHash->step(a4, a4Len);
        kdfHash->finish();
        const unsigned take = keyLen - done < h ? keyLen - done : h;
        std::memcpy(key + done, kdfHash->getHashPtr(), take);
        done += take;
    }
}

// ---- TLS DHE client ----

LvDhGFpPublicKey_CTLSV1::LvDhGFpPublicKey_CTLSV1() : y(0, 1) {}
LvDhGFpPublicKey_CTLSV1::~LvDhGFpPublicKey_CTLSV1() {}
unsigned int LvDhGFpPublicKey_CTLSV1::getKeyBits() const { return y == 0u ? 0 : y.bits(); }
bool LvDhGFpPublicKey_CTLSV1::isReady() const { return false; }
bool LvDhGFpPublicKey_CTLSV1::isValid() const { return true; }
void LvDhGFpPublicKey_CTLSV1::setY(const LvOctet* oct, unsigned len) { y = LvN(oct, len, 0); }
unsigned LvDhGFpPublicKey_CTLSV1::getY(LvOctet* oct, unsigned len) const {
    if (len < y.octets()) return 0;
    return y.asOctetString(oct, len, false);
}

LvDhGFpSecret_CTLSV1::LvDhGFpSecret_CTLSV1() : g(0, 1), ys(0, 1), x(0, 1), yc(0, 1) {}
LvDhGFpSecret_CTLSV1::~LvDhGFpSecret_CTLSV1() { x = 0u; }

unsigned int LvDhGFpSecret_CTLSV1::getKeyBits(LvAsymKeyType type) const {
    switch (type) {
        case LV_ASYM_KEY_TYPE_PUBLIC:
            return ys == 0u ? 0 : ys.bits();
        case LV_ASYM_KEY_TYPE_PRIVATE:
            return x == 0u ? 0 : x.bits();
        case LV_ASYM_KEY_TYPE_ANY:
            if (ys != 0u) return ys.bits();
            return x == 0u ? 0 : x.bits();
    }
    return 0;
}

void LvDhGFpSecret_CTLSV1::setP(const LvOctet* oct, unsigned len) {
    p = LvModulus(oct, len, 0, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY);
}
void LvDhGFpSecret_CTLSV1::setG(const LvOctet* oct, unsigned len) { g = LvN(oct, len, 0); }
void LvDhGFpSecret_CTLSV1::setServerPublicKey(const LvOctet* oct, unsigned len) { ys = LvN(oct, len, 0); }

void LvDhGFpSecret_CTLSV1::generateKeyPair(LvDhGFpPublicKey_CTLSV1& publicKey, LvRbg* rbg) {
    if (p == 0u || g == 0u || !rbg)
        LV_THROW(LvNotInitException, "Object is njot compleat to do this operation.",
                 "void LvDhGFpSecret_CTLSV1::generateKeyPair(LvDhGFpPublicKey_CTLSV1&, LvRbg*)");
    const unsigned c = exponentBits(p.bits());
    if (c == 0)
        LV_THROW(LvLibNotImplementedException, "This security level is not supported.",
                 "void LvDhGFpSecret_CTLSV1::generateKeyPair(LvDhGFpPublicKey_CTLSV1&, LvRbg*)");
    if (p < 3u || p.isEven() || g < 2u || g >= p)
        LV_THROW(LvArgumentRangeException, "Diffie-Hellman group is unusable.",
                 "void LvDhGFpSecret_CTLSV1::generateKeyPair(LvDhGFpPublicKey_CTLSV1&, LvRbg*)");
    // x in [2, 2^c) on fixed words; Yc = g^x published once formed.
    const unsigned cw = (c + 63) / 64;
    LvWordMem e(cw);
    lvdl::drawShortPrivate(e.getWords(), rbg, c);
    x = lvdl::fixedNumber(e.getWords(), cw);
    LvZn gx(g, &p);
    gx.secretExp(e.getWords(), cw, c);
    longClear(e.getWords(), cw);
    LV_CT_PUBLIC(gx.getV().getWords(), sizeof(LvWord) * gx.getWordCount());
    yc = gx.asLvN();
    LvOctMem enc(yc.octets());
    yc.asOctetString(enc, enc.count(), false);
    publicKey.setY(enc, enc.count());
}

unsigned LvDhGFpSecret_CTLSV1::getClientPublicKey(LvOctet* oct, unsigned len) const {
    if (len < yc.octets()) return 0;
    return yc.asOctetString(oct, len, false);
}

void LvDhGFpSecret_CTLSV1::generateSecret() {
    if (p == 0u || longIsZeroPublic(x.words(), x.digits()) || ys == 0u)
        LV_THROW(LvNotInitException, "Object is njot compleat to do this operation.",
                 "virtual void LvDhGFpSecret_CTLSV1::generateSecret()");
    // Ys of 0, 1 or p - 1 (or beyond p) would give a predictable premaster.
    if (ys < 2u || ys + 2u > LvN(p))
        LV_THROW(LvInvalidKeyException, "Server public key is invalid.",
                 "virtual void LvDhGFpSecret_CTLSV1::generateSecret()");
    LvZn z(ys, &p);
    z.secretExp(x, exponentBits(p.bits()));
    premaster = secretOctets(z);
}

unsigned int LvDhGFpSecret_CTLSV1::getSecretOctets() const { return premaster.count(); }

unsigned int LvDhGFpSecret_CTLSV1::getSecret(LvOctet* out, unsigned int len) const {
    const unsigned n = premaster.count();
    if (len < n) return 0;
    if (n) std::memcpy(out, (const LvOctet*)premaster, n);
    return n;
}
