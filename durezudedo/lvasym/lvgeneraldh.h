// Diffie-Hellman over any group (ECDH on a curve: the x coordinate is the
// secret), the ANSI X9.63 key derivation, and the ECIES-style key
// encapsulation that derives a key-encryption key from such a secret.
#ifndef LVASYM_LVGENERALDH_H
#define LVASYM_LVGENERALDH_H

#include "LvMgf.h"
#include "LvRbg.h"
#include "lvasymbase.h"
#include "lvgeneraldsa.h"

class LvGeneralDhSecret : public LvAsymSecret {
public:
    explicit LvGeneralDhSecret(LvHashAlgo algo = LV_HASH_DHF_ALGO_SHA1);
    LvGeneralDhSecret(const LvGeneralDhSecret& other);
    LvGeneralDhSecret& operator=(const LvGeneralDhSecret&) = delete;
    ~LvGeneralDhSecret() override;

    unsigned int getKeyBits(LvAsymKeyType type) const override;
    void generateSecret() override;

    // The peer's key: it must be a member of its domain's group other than the
    // neutral element, and (as the secret is computed) lie in our own domain's
    // subgroup.
    virtual void setPublicKey(const LvGeneralDsaPublicKey* key);
    // Our key; clears the peer's key.
    virtual void setPrivateKey(const LvGeneralDsaPrivateKey* key);
    virtual const LvGeneralDsaPublicKey* getPublicKey() const;
    virtual const LvGeneralDsaPrivateKey* getPrivateKey() const;
    virtual void setHash(LvHashAlgo algo);
    // ANSI X9.63: Hash(z || counter || sharedInfo) for counter = 1, 2, ...
    virtual void deriveKey(unsigned char* out, unsigned int outLen, const unsigned char* sharedInfo,
                           unsigned int sharedInfoLen, const unsigned char* z, unsigned int zLen) const;

protected:
    const LvGeneralDsaPublicKey* dhPublicKey;    // not owned
    const LvGeneralDsaPrivateKey* dhPrivateKey;  // not owned
    LvHash* dhHash;                              // owned
};

class LvKem : public LvAsymScheme {
public:
    LvKem();
    explicit LvKem(unsigned int plainKeyLen);
    LvKem(const LvKem& other);
    LvKem& operator=(const LvKem&) = delete;
    ~LvKem() override;

    virtual LvKem* copyObject() const = 0;
    virtual void setKdfAlgo(LvMgfAlgo algo);
    virtual void setHashAlgo(LvHashAlgo algo);
    virtual void setHashAlgoOctets(unsigned int octets);
    virtual void setPlainKeyOctets(unsigned int n);
    virtual void setEncryptedKeyOctets(unsigned int n);
    virtual const LvOctMem& getPlainKeyPtr() const;
    virtual unsigned int getPlainKey(unsigned char* out, unsigned int len) const;
    virtual unsigned int getPlainKeyOctets() const;
    virtual const LvOctMem& getEncryptedKeyPtr() const;
    virtual unsigned int getEncryptedKey(unsigned char* out, unsigned int len) const;
    virtual unsigned int getEncryptedKeyOctets() const;
    virtual void encryptKey(LvRbg* rbg) = 0;
    virtual void decryptKey(const unsigned char* wrapped, unsigned int wrappedLen) = 0;

    // A new derivation object of the chosen function, owned by the caller.
    LvMgf* createNewKdf() const;

protected:
    int32_t kdfAlgo;  // an LvMgfAlgo; other values are refused when used
    LvHashAlgo kemHashAlgo;
    uint32_t hashOctets;
    LvOctMem plainKey;
    uint32_t plainKeyLen;
    LvOctMem encryptedKey;
    uint32_t encryptedKeyLen;
};

class LvKemEcies : public LvKem, public LvGeneralDhSecret {
public:
    LvKemEcies();
    explicit LvKemEcies(unsigned int plainKeyLen);
    LvKemEcies(const LvKemEcies& other);
    ~LvKemEcies() override;

    // Both bases answer these; one answer for the object.
    bool checkRquirements() const override;
    unsigned int getKeyBits(LvAsymKeyType type) const override;
    unsigned int getKeyOctets(LvAsymKeyType type) const override;
    LvKem* copyObject() const override;
    void encryptKey(LvRbg* rbg) override;
    void decryptKey(const unsigned char* wrapped, unsigned int wrappedLen) override;

    void setPublicKey(const LvGeneralDsaPublicKey* key) override;
    void setPrivateKey(const LvGeneralDsaPrivateKey* key) override;
    const LvGeneralDsaPublicKey* getPublicKey() const override;
    const LvGeneralDsaPrivateKey* getPrivateKey() const override;
    void generateSecret() override;

    void setDerivedKeyLen(long len);
    void deriveKey(const unsigned char* sharedInfo, unsigned int sharedInfoLen, unsigned char* z, unsigned int zLen);
    unsigned int getDerivedKey(unsigned char* out, unsigned int len) const;
    void generateKey(const unsigned char* sharedInfo, unsigned int sharedInfoLen);

    using LvGeneralDhSecret::deriveKey;

private:
    void refreshKeys();

    LvOctMem derivedKey;
    int64_t derivedKeyLen;
};

#endif
