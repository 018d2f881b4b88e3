// Key encapsulation: the KEM base with its plain and encrypted key, and ECIES,
// which derives a key-encryption key from an ECDH secret and unwraps with the
// AES key wrap or encapsulates a fresh key with an ephemeral key pair.
#include <cstring>
#include <memory>
#include <vector>

#include "LvException.h"
#include "lvaeswrap.h"
#include "lvgeneraldh.h"

// ---- LvKem ----

LvKem::LvKem()
    : kdfAlgo(LV_MGF_ALGO_MGF1), kemHashAlgo(LV_HASH_DHF_ALGO_SHA1), hashOctets(0), plainKeyLen(0),
      encryptedKeyLen(0) {}

LvKem::LvKem(unsigned int n) : LvKem() {
    plainKey = LvOctMem(n);
    plainKeyLen = n;
}

LvKem::LvKem(const LvKem& other)
    : LvAsymScheme(), kdfAlgo(other.kdfAlgo), kemHashAlgo(other.kemHashAlgo), hashOctets(other.hashOctets),
      plainKey(other.plainKey), plainKeyLen(other.plainKeyLen), encryptedKey(other.encryptedKey),
      encryptedKeyLen(other.encryptedKeyLen) {
    LvCryptoMech::operator=(other);
}

LvKem::~LvKem() {}

void LvKem::setKdfAlgo(LvMgfAlgo algo) { kdfAlgo = (int32_t)algo; }
void LvKem::setHashAlgo(LvHashAlgo algo) { kemHashAlgo = algo; }
void LvKem::setHashAlgoOctets(unsigned int octets) { hashOctets = octets; }

void LvKem::setPlainKeyOctets(unsigned int n) {
    plainKey.reallocate(n);
    plainKeyLen = n;
}

void LvKem::setEncryptedKeyOctets(unsigned int n) {
    encryptedKey.reallocate(n);
    encryptedKeyLen = n;
}

const LvOctMem& LvKem::getPlainKeyPtr() const { return plainKey; }
unsigned int LvKem::getPlainKeyOctets() const { return plainKeyLen; }
const LvOctMem& LvKem::getEncryptedKeyPtr() const { return encryptedKey; }
unsigned int LvKem::getEncryptedKeyOctets() const { return encryptedKeyLen; }

unsigned int LvKem::getPlainKey(unsigned char* out, unsigned int len) const {
    if (len < plainKeyLen)
        LV_THROW(LvArgumentRangeException, "Buffer for plain key is too small.",
                 "virtual unsigned int LvKem::getPlainKey(unsigned char*, unsigned int) const");
    const unsigned int n = plainKeyLen < plainKey.count() ? plainKeyLen : plainKey.count();
    if (n) std::memcpy(out, (const unsigned char*)plainKey, n);
    return n;
}

unsigned int LvKem::getEncryptedKey(unsigned char* out, unsigned int len) const {
    if (len < encryptedKeyLen)
        LV_THROW(LvArgumentRangeException, "Buffer for encrypted key is too small.",
                 "virtual unsigned int LvKem::getEncryptedKey(unsigned char*, unsigned int) const");
    const unsigned int n = encryptedKeyLen < encryptedKey.count() ? encryptedKeyLen : encryptedKey.count();
    if (n) std::memcpy(out, (const unsigned char*)encryptedKey, n);
    return n;
}

LvMgf* LvKem::createNewKdf() const {
    switch (kdfAlgo) {
        case LV_MGF_ALGO_KDF2:
            return new LvKdf2(kemHashAlgo, hashOctets);
        case LV_MGF_ALGO_HKDF:
            return new LvHKdf(kemHashAlgo, nullptr, 0);
        case LV_MGF_ALGO_MGF1:
            return new LvMgf1(kemHashAlgo, hashOctets);
    }
    LV_THROW(LvLibNotImplementedException, "Specified KDF function is not implemented",
             "LvMgf* LvKem::createNewKdf() const");
}

// ---- LvKemEcies ----

LvKemEcies::LvKemEcies() : LvKem(), LvGeneralDhSecret(LV_HASH_DHF_ALGO_SHA1), derivedKeyLen(0) {}

LvKemEcies::LvKemEcies(unsigned int n) : LvKem(n), LvGeneralDhSecret(LV_HASH_DHF_ALGO_SHA1), derivedKeyLen(0) {}

LvKemEcies::LvKemEcies(const LvKemEcies& other)
    : LvKem(other), LvGeneralDhSecret(other), derivedKey(other.derivedKey), derivedKeyLen(other.derivedKeyLen) {}

LvKemEcies::~LvKemEcies() {}

LvKem* LvKemEcies::copyObject() const { return new LvKemEcies(*this); }

unsigned int LvKemEcies::getKeyBits(LvAsymKeyType type) const { return LvGeneralDhSecret::getKeyBits(type); }
unsigned int LvKemEcies::getKeyOctets(LvAsymKeyType type) const { return (getKeyBits(type) + 7) / 8; }
bool LvKemEcies::checkRquirements() const { return LvKem::checkRquirements(); }

void LvKemEcies::setPublicKey(const LvGeneralDsaPublicKey* key) { LvGeneralDhSecret::setPublicKey(key); }

void LvKemEcies::setPrivateKey(const LvGeneralDsaPrivateKey* key) {
    LvGeneralDhSecret::setPrivateKey(key);
    const LvGeneralDsaKeyDomain* d = key ? key->getDomain() : nullptr;
    if (d && d->getGroup() && d->getGen()) setEncryptedKeyOctets(d->getGroup()->getOctetStringEncodingLen(d->getGen()));
}

const LvGeneralDsaPublicKey* LvKemEcies::getPublicKey() const { return LvGeneralDhSecret::getPublicKey(); }
const LvGeneralDsaPrivateKey* LvKemEcies::getPrivateKey() const { return LvGeneralDhSecret::getPrivateKey(); }

void LvKemEcies::refreshKeys() {
    const LvGeneralDsaPublicKey* pub = dhPublicKey;
    if (!pub) return;
    setPrivateKey(dhPrivateKey);
    setPublicKey(pub);
}

void LvKemEcies::generateSecret() {
    refreshKeys();
    setHash(kemHashAlgo);
    LvGeneralDhSecret::generateSecret();
}

void LvKemEcies::setDerivedKeyLen(long len) { derivedKeyLen = len; }

void LvKemEcies::generateKey(const unsigned char* sharedInfo, unsigned int sharedInfoLen) {
    if (derivedKeyLen <= 0)
        LV_THROW(LvArgumentRangeException, "derivedKeyLen should be more than 0",
                 "void LvKemEcies::generateKey(const unsigned char*, unsigned int)");
    if (derivedKeyLen > 0x7FFFFFFF)
        LV_THROW(LvArgumentRangeException, "derivedKeyLen is too large",
                 "void LvKemEcies::generateKey(const unsigned char*, unsigned int)");
    derivedKey = LvOctMem((unsigned int)derivedKeyLen);
    generateSecret();
    LvGeneralDhSecret::deriveKey(derivedKey, derivedKey.count(), sharedInfo, sharedInfoLen, secret, secret.count());
}

void LvKemEcies::deriveKey(const unsigned char* sharedInfo, unsigned int sharedInfoLen, unsigned char* z,
                           unsigned int zLen) {
    setHash(kemHashAlgo);
    if (derivedKeyLen == 0) {
        if (hashOctets == 0)
            LV_THROW(LvArgumentRangeException, "derivedKeyLen and hashOctets are both 0",
                     "void LvKemEcies::deriveKey(const unsigned char*, unsigned int, unsigned char*, unsigned int)");
        derivedKey.clear();
        derivedKeyLen = hashOctets;
    }
    if (derivedKeyLen < 0 || derivedKeyLen > 0x7FFFFFFF)
        LV_THROW(LvArgumentRangeException, "derivedKeyLen should be more than 0",
                 "void LvKemEcies::deriveKey(const unsigned char*, unsigned int, unsigned char*, unsigned int)");
    derivedKey = LvOctMem((unsigned int)derivedKeyLen);
    std::unique_ptr<LvMgf> kdf(createNewKdf());
    kdf->init(z, zLen);
    kdf->step(derivedKey, derivedKey.count(), sharedInfo, sharedInfoLen);
    kdf->finish();
}

unsigned int LvKemEcies::getDerivedKey(unsigned char* out, unsigned int len) const {
    if (len < derivedKey.count())
        LV_THROW(LvArgumentRangeException, "Buffer for plain key is too small.",
                 "unsigned int LvKemEcies::getDerivedKey(unsigned char*, unsigned int) const");
    if (!out)
        LV_THROW(LvArgumentRangeException, "outDerivedKey is null",
                 "unsigned int LvKemEcies::getDerivedKey(unsigned char*, unsigned int) const");
    const unsigned int n = derivedKey.count();
    if (n) std::memcpy(out, (const unsigned char*)derivedKey, n);
    return n;
}

void LvKemEcies::decryptKey(const unsigned char* wrapped, unsigned int wrappedLen) {
    // Checked before anything is allocated or copied: a wrapped key of the
    // content-key length plus the 8-octet integrity register.
    if (!wrapped || wrappedLen < 24 || wrappedLen % 8 != 0 || wrappedLen - 8 != plainKeyLen)
        LV_THROW(LvArgumentRangeException, "Wrapped key has a wrong length.",
                 "virtual void LvKemEcies::decryptKey(const unsigned char*, unsigned int)");
    LvAesWrap wrap(derivedKey, derivedKey.count());
    plainKey = LvOctMem(wrappedLen - 8);
    const unsigned rc = wrap.unwrap(plainKey, plainKey.count(), wrapped, wrappedLen);
    if (rc != LV_AES_WRAP_OK) {
        plainKey = LvOctMem(plainKeyLen);
        LV_THROW(LvInvalidKeyException, "Unwrapping of the key failed.",
                 "virtual void LvKemEcies::decryptKey(const unsigned char*, unsigned int)");
    }
}

void LvKemEcies::encryptKey(LvRbg* rbg) {
    if (!dhPublicKey)
        LV_THROW(LvNotInitException, "There is no public key or it is not ready.",
                 "virtual void LvKemEcies::encryptKey(LvRbg*)");
    std::unique_ptr<LvMgf> kdf(createNewKdf());
    const LvGeneralDsaPublicKey* recipient = dhPublicKey;
    LvGeneralDsaPublicKey ephPub;
    LvGeneralDsaPrivateKey ephPriv;
    generateAgreementKeyPair(ephPub, ephPriv, recipient->getDomain(), rbg);
    std::vector<unsigned char> enc(ephPub.getKeyOctets());
    const unsigned int n = ephPub.getH(enc.data(), (unsigned int)enc.size());
    encryptedKey = LvOctMem(enc.data(), n, true);
    encryptedKeyLen = n;
    LvGeneralDhSecret::setPrivateKey(&ephPriv);
    LvGeneralDhSecret::setPublicKey(recipient);
    LvGeneralDhSecret::generateSecret();
    plainKey = LvOctMem(plainKeyLen);
    kdf->generateMask(plainKey, plainKeyLen, secret, secret.count());
    // The ephemeral keys die here: leave no pointer to them behind.
    dhPrivateKey = nullptr;
    dhPublicKey = recipient;
}
