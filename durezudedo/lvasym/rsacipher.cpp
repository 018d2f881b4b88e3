// LvRsaCipher: keys, size limits, RSAEP and the masked, checked RSADP.
#include "LvException.h"
#include "lvrsacipher.h"
#include "lvrsaprivateop.h"

namespace lvrsa_detail {

// RSADP into exactly k octets of out. The ciphertext must be below n; the
// private operation is masked with the key's masking pair (drawn from the
// operating system) and its result checked against the public exponent.
void rawDecrypt(const LvRsaPrivateKey* key, const LvOctet* c, unsigned int cLen, unsigned int outMax,
                LvOctMem& out) {
    #undef FN
#define FN "void rawDecrypt(const LvRsaPrivateKey*, const LvOctet*, unsigned int, unsigned int, LvOctMem&)"
    if (!key || !key->isReadyToDecrypt())
        LV_THROW(LvNotInitException, "There is no private key or it is not ready to decrypt.", FN);
    const unsigned int k = key->getKeyOctets();
    if (outMax < k) LV_THROW(LvArgumentRangeException, "Buffer for plain text is too short.", FN);
    if (cLen > k) LV_THROW(LvMessageToLongException, "Message you are trying to decrypt is too long.", FN);
    const LvModulus& n = key->getN();
    const LvN cv(c, cLen, 0);
    // RFC 8017 5.1.2: a ciphertext representative not below n is out of range.
    if (cv >= n) LV_THROW(LvMessageToLongException, "Cipher text representative out of range.", FN);
    const LvZn x(cv, n);
    LvZn a, b;
    key->takeMask(nullptr, a, b);
    try {
        // The power of the masked input is as random as the mask: it may be
        // taken out of the residue. What follows runs on finishPrivate's
        // fixed sizes, since the unmasked value is the message.
        const LvZn s = privatePower(*key, x * a);
        out.reallocate(k);
        // b's length is the masking pair's, drawn (or squared) before the
        // ciphertext was seen: it tells nothing of the message.
        if (!finishPrivateFixed(*key, s, b.asLvN(), cv, out, k)) {
            // No Montgomery form (an even modulus is no key to protect).
            LvZn m = s * b;
            checkPrivateResult(*key, m, x);
            m.asLvN().asOctetString(out, k, true);
        }
    } catch (...) {
        // A failed operation may come from a corrupted pair: draw a new one.
        key->dropMask();
        throw;
    }
}

// RSAEP of m into exactly k octets of c.
unsigned int rawEncrypt(const LvRsaPublicKey* key, const LvOctet* m, unsigned int mLen, LvOctet* c,
                        unsigned int cMax) {
    #undef FN
#define FN "unsigned int rawEncrypt(const LvRsaPublicKey*, const LvOctet*, unsigned int, LvOctet*, unsigned int)"
    if (!key || !key->isReady()) LV_THROW(LvNotInitException, "There is no key or it is not initialised.", FN);
    const unsigned int k = key->getKeyOctets();
    if (cMax < k) LV_THROW(LvArgumentRangeException, "Buffer for cipher text is too short.", FN);
    const LvN mv(m, mLen, 0);
    if (mv >= key->getN()) LV_THROW(LvMessageToLongException, "Message you are trying to encrypt is too long.", FN);
    publicPower(mv, key->getE(), key->getN()).asOctetString(c, k, true);
    return k;
}

}  // namespace lvrsa_detail

LvRsaCipher::LvRsaCipher() : publicKey(nullptr), privateKey(nullptr) {}
LvRsaCipher::~LvRsaCipher() {
    publicKey = nullptr;
    privateKey = nullptr;
}

unsigned int LvRsaCipher::getKeyBits(LvAsymKeyType) const {
    if (publicKey) return publicKey->getKeyBits();
    if (privateKey) return privateKey->getKeyBits();
    return 0;
}

unsigned int LvRsaCipher::requireKeyOctets() const {
    if (!publicKey && !privateKey)
        LV_THROW(LvNotInitException, "Neither private nor public key is initialised.",
                 "unsigned int LvRsaCipher::requireKeyOctets() const");
    return keyOctets();
}

unsigned int LvRsaCipher::getMaxCipherTextOctets() const { return requireKeyOctets(); }
unsigned int LvRsaCipher::getMaxPlainTextOctets() const { return requireKeyOctets(); }

void LvRsaCipher::setPublicKey(const LvRsaPublicKey* key) {
    publicKey = key;
    privateKey = nullptr;
}

void LvRsaCipher::setPrivateKey(const LvRsaPrivateKey* key) {
    privateKey = key;
    publicKey = nullptr;
}

const LvRsaPublicKey* LvRsaCipher::getPublicKey() const { return publicKey; }
const LvRsaPrivateKey* LvRsaCipher::getPrivateKey() const { return privateKey; }

unsigned int LvRsaCipher::encryptWithLabel(const LvOctet* plainText, unsigned int plainTextLen, const LvOctet*,
                                           unsigned int, LvOctet* cipherText, unsigned int cipherTextLen) const {
    return lvrsa_detail::rawEncrypt(publicKey, plainText, plainTextLen, cipherText, cipherTextLen);
}

unsigned int LvRsaCipher::decrypt(const LvOctet* cipherText, unsigned int cipherTextLen, LvOctet* plainText,
                                  unsigned int plainTextLen) const {
    LvOctMem m;
    lvrsa_detail::rawDecrypt(privateKey, cipherText, cipherTextLen, plainTextLen, m);
    for (unsigned int i = 0; i < m.count(); ++i) plainText[i] = m[i];
    return m.count();
}
