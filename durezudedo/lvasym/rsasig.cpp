// LvRsaSig: keys, generator, options and sizes.
#include "LvException.h"
#include "lvrsasig.h"

// Holds the state the RSA signature schemes share: a generator, one key pointer, an option word
// and mask fields. Keys and generator are borrowed: copies share the pointers and the destructor
// merely clears them, so the caller must keep them alive while the object is in use. Setting one
// key clears the other, so an object is set up either to sign or to verify, and the key size comes
// from whichever pointer is set.
LvRsaSig::LvRsaSig()
    : rbg(nullptr), publicKey(nullptr), privateKey(nullptr), options(0), maskingReady(false), maskA(),
      maskB() {}

LvRsaSig::LvRsaSig(const LvRsaSig& o)
    : LvAsymSig(o), rbg(o.rbg), publicKey(o.publicKey), privateKey(o.privateKey), options(o.options),
      maskingReady(o.maskingReady), maskA(o.maskA), maskB(o.maskB) {}

LvRsaSig& LvRsaSig::operator=(const LvRsaSig& o) {
    if (this == &o) return *this;
    LvAsymSig::operator=(o);
    rbg = o.rbg;
    publicKey = o.publicKey;
    privateKey = o.privateKey;
    options = o.options;
    maskingReady = o.maskingReady;
    maskA = o.maskA;
    maskB = o.maskB;
    return *this;
}

LvRsaSig::~LvRsaSig() {
    rbg = nullptr;
    publicKey = nullptr;
    privateKey = nullptr;
    maskingReady = false;
    // LvZn storage wipes itself on release.
}

unsigned int LvRsaSig::getKeyBits(LvAsymKeyType) const {
    if (publicKey) return publicKey->getKeyBits();
    if (privateKey) return privateKey->getKeyBits();
    // Zero means that no key is set; the encoders and getMaxSignatureOctets rely on this.
    return 0;
}

// Rounds up to whole octets: 2048 bits give 256, 1025 bits give 129.
unsigned int LvRsaSig::keyOctets() const { return (getKeyBits(LV_ASYM_KEY_TYPE_ANY) + 7) / 8; }

unsigned int LvRsaSig::getMaxSignatureOctets() const {
    if (!publicKey && !privateKey)
        LV_THROW(LvNotInitException, "Neither private nor public key is initialised.",
                 "virtual unsigned int LvRsaSig::getMaxSignatureOctets() const");
    return keyOctets();
}

void LvRsaSig::setPublicKey(const LvRsaPublicKey* key) {
    publicKey = key;
    privateKey = nullptr;
}

void LvRsaSig::setPrivateKey(const LvRsaPrivateKey* key) {
    privateKey = key;
    publicKey = nullptr;
    maskingReady = false;
}

const LvRsaPublicKey* LvRsaSig::getPublicKey() const { return publicKey; }
const LvRsaPrivateKey* LvRsaSig::getPrivateKey() const { return privateKey; }

unsigned long long LvRsaSig::setOptions(unsigned long long o) {
    // Replaces the whole option word, so a caller adding one option must pass the old ones too.
    options = o;
    return options;
}

void LvRsaSig::setRbg(LvRbg* r) { rbg = r; }
