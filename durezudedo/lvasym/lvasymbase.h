// Bases of every asymmetric key, key domain and scheme: key readiness, domain
// validity, and the signature driver that owns a scheme's hash object and
// hands digests to the concrete sign and verify.
#ifndef LVASYM_LVASYMBASE_H
#define LVASYM_LVASYMBASE_H

#include <cstdint>

#include "LvCryptoMech.h"
#include "LvHash.h"
#include "LvOctMem.h"
#include "LvTypes.h"

// Validity of a key domain.
enum LvValid : int32_t { LV_VALID = 0, LV_INVALID = 1, LV_UNCHECKED = 2 };

// Which key a size question is about.
enum LvAsymKeyType : int32_t {
    LV_ASYM_KEY_TYPE_ANY = 0,      // whichever key is set, the public key first
    LV_ASYM_KEY_TYPE_PUBLIC = 1,
    LV_ASYM_KEY_TYPE_PRIVATE = 2
};

class LvAsym : public LvCryptoMech {
public:
    LvAsym();
    ~LvAsym() override;
};

class LvAsymKey : public LvAsym {
public:
    ~LvAsymKey() override;
    virtual unsigned int getKeyBits() const = 0;
    virtual unsigned int getKeyOctets() const;
};

class LvPrivateKey : public LvAsymKey {
public:
    ~LvPrivateKey() override;
    virtual bool isReadyToEncrypt() const;
    virtual bool isReadyToDecrypt() const;
    virtual bool isReadyToVerify() const;
    virtual bool isReadyToSign() const;
    virtual bool isReadyToPublic() const = 0;
    virtual bool isReadyToPrivate() const = 0;
    virtual void optimize();
    virtual unsigned int getPublicKeyBits() const = 0;
    virtual unsigned int getPublicKeyOctets() const;
};

class LvPublicKey : public LvAsymKey {
public:
    ~LvPublicKey() override;
    virtual bool isReady() const = 0;
    virtual bool isValid() const = 0;
};

class LvAsymKeyDomain : public LvAsym {
public:
    LvAsymKeyDomain();
    ~LvAsymKeyDomain() override;
    virtual LvValid isValid() const;
    virtual bool validation() = 0;
    virtual bool isCompleat() const = 0;
    virtual int getKeyDomainType() const;
    void setValid(LvValid v) { valid = v; }
    void setValidWithoutValidation() { valid = LV_VALID; }

protected:
    LvValid valid;
};

class LvAsymScheme : public LvAsym {
public:
    ~LvAsymScheme() override;
    virtual unsigned int getKeyBits(LvAsymKeyType type) const = 0;
    virtual unsigned int getKeyOctets(LvAsymKeyType type) const;
};

class LvAsymSig : public LvAsymScheme {
public:
    LvAsymSig();
    LvAsymSig(const LvAsymSig& other);
    LvAsymSig& operator=(const LvAsymSig& other);
    ~LvAsymSig() override;

    virtual void setHashAlgo(LvHashAlgo algo);
    virtual LvHashAlgo getHashAlgo() const;
    virtual unsigned int getMaxSignatureOctets() const = 0;
    virtual void signInit(LvHashAlgo algo);
    virtual void verifyInit(LvHashAlgo algo);
    virtual void signStep(const LvOctet* data, unsigned int len);
    virtual void verifyStep(const LvOctet* data, unsigned int len);
    virtual unsigned int signFinish(LvOctet* signature, unsigned int signatureLen);
    virtual bool verifyFinish(const LvOctet* signature, unsigned int signatureLen);
    virtual unsigned int signProcess(const LvOctet* msg, unsigned int msgLen, LvOctet* signature,
                                     unsigned int signatureLen, LvHashAlgo algo);
    virtual bool verifyProcess(const LvOctet* msg, unsigned int msgLen, const LvOctet* signature,
                               unsigned int signatureLen, LvHashAlgo algo);
    virtual void longMsgHashInit(LvHashAlgo algo);
    virtual void longMsgHashStep(const LvOctet* data, unsigned int len);
    virtual unsigned int longMsgHashAndSign(LvOctet* signature, unsigned int signatureLen);
    virtual bool longMsgHashAndVerify(const LvOctet* signature, unsigned int signatureLen);
    virtual unsigned int hashAndSign(const LvOctet* msg, unsigned int msgLen, LvOctet* signature,
                                     unsigned int signatureLen, LvHashAlgo algo);
    virtual unsigned int sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                              unsigned int signatureLen) = 0;
    virtual bool hashAndVerify(const LvOctet* msg, unsigned int msgLen, const LvOctet* signature,
                               unsigned int signatureLen, LvHashAlgo algo);
    virtual bool verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                        unsigned int signatureLen) = 0;
    virtual unsigned int encodeDigest(const LvOctet* digest, unsigned int digestLen, LvOctet* encoding,
                                      unsigned int encodingMaxLen);
    virtual void actualizeHash(LvHashAlgo algo, unsigned int digestLen);
    virtual unsigned int encode(LvOctMem& encoding, const LvOctet* digest, unsigned int digestLen);

    LvHash* getHash() { return hash; }
    unsigned int getHashOctets() const { return hashOctets; }

private:
    LvHash* requireHash() const;

protected:
    LvHashAlgo hashAlgo;
    uint32_t rememberedHashOctets;
    LvHash* hash;
    uint32_t hashOctets;
};

class LvAsymCipher : public LvAsymScheme {
public:
    ~LvAsymCipher() override;
    virtual unsigned int getMaxCipherTextOctets() const = 0;
    virtual unsigned int getMaxPlainTextOctets() const = 0;
    virtual unsigned int encrypt(const LvOctet* plainText, unsigned int plainTextLen, LvOctet* cipherText,
                                 unsigned int cipherTextLen) const;
    virtual unsigned int decrypt(const LvOctet* cipherText, unsigned int cipherTextLen, LvOctet* plainText,
                                 unsigned int plainTextLen) const = 0;
    virtual unsigned int encryptWithLabel(const LvOctet* plainText, unsigned int plainTextLen,
                                          const LvOctet* label, unsigned int labelLen, LvOctet* cipherText,
                                          unsigned int cipherTextLen) const = 0;
};

class LvAsymSecret : public LvAsymScheme {
public:
    ~LvAsymSecret() override;
    virtual void generateSecret() = 0;
    virtual unsigned int getSecretOctets() const;
    virtual unsigned int getSecret(LvOctet* out, unsigned int outLen) const;

protected:
    LvOctMem secret;
    LvOctMem longSecret;
};

#endif
