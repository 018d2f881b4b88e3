// Keys over a GF(p) domain and DSA key-pair generation with its self-test.
#include <memory>
#include <vector>

#include "LvException.h"
#include "lvdlinternal.h"
#include "lvdsa.h"
#include "lvnumbers/lvctcheck.h"

namespace {

void requireValid(const LvGFpKeyDomain* d) {
    if (!d) return;
    if (d->isValid() == LV_INVALID)
        LV_THROW(LvInvalidKeyException, "Key domain is INVALID.", "virtual void setDomain(const LvGFpKeyDomain*)");
    if (d->isValid() == LV_UNCHECKED)
        LV_THROW(LvInvalidKeyException, "Key domain is UNCHECKED.", "virtual void setDomain(const LvGFpKeyDomain*)");
}

const LvGFpKeyDomain* requireDomain(const LvGFpKeyDomain* d, bool publicQ = false) {
    if (!d) {
        if (publicQ) LV_THROW(LvNotInitException, "LV-ACCESS: Uninitialised domain.", "getQ() const");
        LV_THROW(LvNotInitException, "Uninitialised domain.", "get() const");
    }
    return d;
}

unsigned minimal(const LvN& v, LvOctet* dst, unsigned len) {
    if (len < v.octets()) return 0;
    return v.asOctetString(dst, len, false);
}

}  // namespace

// ---- private key ----

LvGFpPrivateKey::LvGFpPrivateKey() : domain(nullptr), x(0, 1), y(0, 1) {}
LvGFpPrivateKey::~LvGFpPrivateKey() {
    x = 0u;
    domain = nullptr;
}

unsigned int LvGFpPrivateKey::getKeyBits() const { return domain ? domain->getQ().bits() : 0; }
bool LvGFpPrivateKey::isReadyToEncrypt() const { return false; }
bool LvGFpPrivateKey::isReadyToDecrypt() const { return false; }
bool LvGFpPrivateKey::isReadyToPublic() const { return y != 0u && domain && domain->isCompleat(); }
bool LvGFpPrivateKey::isReadyToPrivate() const {
    return !longIsZeroPublic(x.words(), x.digits()) && domain && domain->isCompleat();
}
unsigned int LvGFpPrivateKey::getPublicKeyBits() const { return domain ? domain->getP().bits() : 0; }

void LvGFpPrivateKey::setDomain(const LvGFpKeyDomain* d) {
    requireValid(d);
    domain = d;
}
void LvGFpPrivateKey::setX(const LvN& v) { x = v; }
void LvGFpPrivateKey::setX(const char* t) { x = LvN(t); }
void LvGFpPrivateKey::setX(const LvOctet* o, unsigned len) { x = LvN(o, len, 0); }
void LvGFpPrivateKey::setY(const LvN& v) { y = v; }
void LvGFpPrivateKey::setY(const char* t) { y = LvN(t); }
void LvGFpPrivateKey::setY(const LvOctet* o, unsigned len) { y = LvN(o, len, 0); }
const LvGFpKeyDomain* LvGFpPrivateKey::getDomain() const { return domain; }
const LvN& LvGFpPrivateKey::getX() const { return x; }
unsigned LvGFpPrivateKey::getX(LvOctet* dst, unsigned len) const { return minimal(x, dst, len); }
const LvN& LvGFpPrivateKey::getY() const { return y; }
unsigned LvGFpPrivateKey::getY(LvOctet* dst, unsigned len) const { return minimal(y, dst, len); }
const LvMultiplicativeModulusGroup& LvGFpPrivateKey::getP() const { return requireDomain(domain)->getP(); }
unsigned LvGFpPrivateKey::getP(LvOctet* dst, unsigned len) const { return requireDomain(domain)->getP(dst, len); }
const LvModulus& LvGFpPrivateKey::getQ() const { return requireDomain(domain)->getQ(); }
unsigned LvGFpPrivateKey::getQ(LvOctet* dst, unsigned len) const { return requireDomain(domain)->getQ(dst, len); }
LvN LvGFpPrivateKey::getG() const { return requireDomain(domain)->getG(); }
unsigned LvGFpPrivateKey::getG(LvOctet* dst, unsigned len) const { return requireDomain(domain)->getG(dst, len); }

// ---- public key ----

LvGFpPublicKey::LvGFpPublicKey() : domain(nullptr), y(0, 1) {}
LvGFpPublicKey::~LvGFpPublicKey() { domain = nullptr; }

unsigned int LvGFpPublicKey::getKeyBits() const { return domain ? domain->getP().bits() : 0; }
bool LvGFpPublicKey::isReady() const { return y != 0u && domain && domain->isCompleat(); }

bool LvGFpPublicKey::isValid() const {
    if (!isReady())
        LV_THROW(LvNotInitException, "Public key is not properly initialised.",
                 "virtual bool LvGFpPublicKey::isValid() const");
    const LvN& p = domain->getP();
    if (y < 2u || y + 1u > p) return false;
    if (y == domain->getG()) return false;
    LvZn t(y, &domain->getP());
    t ^= LvN(domain->getQ());
    return t == 1;
}

void LvGFpPublicKey::setDomain(const LvGFpKeyDomain* d) {
    requireValid(d);
    domain = d;
}
void LvGFpPublicKey::setY(const LvN& v) { y = v; }
void LvGFpPublicKey::setY(const char* t) { y = LvN(t); }
void LvGFpPublicKey::setY(const LvOctet* o, unsigned len) { y = LvN(o, len, 0); }
const LvGFpKeyDomain* LvGFpPublicKey::getDomain() const { return domain; }
const LvN& LvGFpPublicKey::getY() const { return y; }
unsigned LvGFpPublicKey::getY(LvOctet* dst, unsigned len) const { return minimal(y, dst, len); }
const LvMultiplicativeModulusGroup& LvGFpPublicKey::getP() const { return requireDomain(domain)->getP(); }
unsigned LvGFpPublicKey::getP(LvOctet* dst, unsigned len) const { return requireDomain(domain)->getP(dst, len); }
const LvModulus& LvGFpPublicKey::getQ() const { return requireDomain(domain, true)->getQ(); }
unsigned LvGFpPublicKey::getQ(LvOctet* dst, unsigned len) const { return requireDomain(domain)->getQ(dst, len); }
LvN LvGFpPublicKey::getG() const { return requireDomain(domain)->getG(); }
unsigned LvGFpPublicKey::getG(LvOctet* dst, unsigned len) const { return requireDomain(domain)->getG(dst, len); }

// ---- key generation ----

void generateKeyPair(LvDsaPublicKey& publicKey, LvDsaPrivateKey& privateKey, const LvDsaKeyDomain* domain,
                     LvRbg* rbg) {
    if (!domain || !domain->isCompleat())
        LV_THROW(LvNotInitException, "Domain is not compleat.",
                 "void generateKeyPair(LvDsaPublicKey&, LvDsaPrivateKey&, const LvDsaKeyDomain*, LvRbg*)");
    const LvModulus& q = domain->getQ();
    if (q < 5u)
        LV_THROW(LvArgumentRangeException, "Size of domain is too small to generate proper key pair.",
                 "void generateKeyPair(LvDsaPublicKey&, LvDsaPrivateKey&, const LvDsaKeyDomain*, LvRbg*)");
    if (!rbg)
        LV_THROW(LvNotInitException, "There is no random generator.",
                 "void generateKeyPair(LvDsaPublicKey&, LvDsaPrivateKey&, const LvDsaKeyDomain*, LvRbg*)");
    // x in [2, q − 2] from draws of 2·octets(q) octets reduced modulo q, on
    // the words of q without a division; y = g^x by the fixed windows over
    // bits(q), published once formed.
    if (q.getReductionKind() != 1)
        LV_THROW(LvInvalidKeyException, "Key domain is INVALID.",
                 "void generateKeyPair(LvDsaPublicKey&, LvDsaPrivateKey&, const LvDsaKeyDomain*, LvRbg*)");
    const unsigned c = q.digits();
    LvWordMem xw(c);
    lvdl::drawPrivate(xw.getWords(), rbg, 2 * q.octets(), q);
    LvZn gx(domain->getG(), &domain->getP());
    gx.secretExp(xw.getWords(), c, q.bits());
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
    if (!isComplementaryKeyPair(publicKey, privateKey, rbg))
        LV_THROW(LvInvalidKeyException, "Key pair is not complementary.",
                 "void generateKeyPair(LvDsaPublicKey&, LvDsaPrivateKey&, const LvDsaKeyDomain*, LvRbg*)");
}

bool isComplementaryKeyPair(LvDsaPublicKey& publicKey, LvDsaPrivateKey& privateKey, LvRbg* rbg) {
    static const LvOctet digest[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    LvDsaSig signer, verifier;
    signer.setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    signer.setPrivateKey(&privateKey);
    signer.setRbg(rbg);
    verifier.setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    verifier.setPublicKey(&publicKey);
    verifier.setRbg(rbg);
    std::vector<LvOctet> sig(signer.getMaxSignatureOctets());
    const unsigned n = signer.sign(digest, sizeof digest, sig.data(), (unsigned)sig.size());
    return verifier.verify(digest, sizeof digest, sig.data(), n);
}
