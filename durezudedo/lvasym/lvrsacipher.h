// RSA encryption schemes: raw RSAEP/RSADP, RSAES-PKCS1-v1_5 and RSAES-OAEP
// with a label (RFC 8017). Decryption is masked with the key's masking pair.
#ifndef LVASYM_LVRSACIPHER_H
#define LVASYM_LVRSACIPHER_H

#include <cstdint>

#include "LvHash.h"
#include "LvMgf.h"
#include "lvasymbase.h"
#include "lvrsakeys.h"

// Three RSA schemes share one base class, which holds the public and private key pointers and
// answers size questions from the key length. The derived schemes override the plaintext limit,
// decryption and labelled encryption, and the ciphertext limit stays that of the base. A key must
// be set before the operation that uses it, and the padded schemes also take a random generator
// through setRbg. The OAEP scheme adds a hash for the label and a mask generator with its own
// choice of hash.
class LvRbg;

class LvRsaCipher : public LvAsymCipher {
public:
    LvRsaCipher();
    ~LvRsaCipher() override;

    unsigned int getKeyBits(LvAsymKeyType type) const override;
    unsigned int getMaxCipherTextOctets() const override;
    unsigned int getMaxPlainTextOctets() const override;
    unsigned int decrypt(const LvOctet* cipherText, unsigned int cipherTextLen, LvOctet* plainText,
                         unsigned int plainTextLen) const override;
    unsigned int encryptWithLabel(const LvOctet* plainText, unsigned int plainTextLen, const LvOctet* label,
                                  unsigned int labelLen, LvOctet* cipherText,
                                  unsigned int cipherTextLen) const override;

    virtual void setPublicKey(const LvRsaPublicKey* key);
    virtual void setPrivateKey(const LvRsaPrivateKey* key);
    virtual const LvRsaPublicKey* getPublicKey() const;
    virtual const LvRsaPrivateKey* getPrivateKey() const;

protected:
    // Rounds up to whole octets: 2048 bits give 2055 / 8 = 256, and 2049 bits give 257.
    unsigned int keyOctets() const { return (getKeyBits(LV_ASYM_KEY_TYPE_ANY) + 7) / 8; }
    // k octets of size-limit questions; raises when neither key is set.
    unsigned int requireKeyOctets() const;

    // The implicit copy of this class copies the addresses and not the keys, so a key object has
    // to outlive every cipher that points to it.
    const LvRsaPublicKey* publicKey;
    const LvRsaPrivateKey* privateKey;
};

class LvRsaCipherPkcsV15 : public LvRsaCipher {
public:
    explicit LvRsaCipherPkcsV15(LvRbg* rbg);
    ~LvRsaCipherPkcsV15() override;

    // The padding of RFC 8017 takes 11 octets, so a 256-octet key leaves 245 for the message.
    unsigned int getMaxPlainTextOctets() const override;
    unsigned int decrypt(const LvOctet* cipherText, unsigned int cipherTextLen, LvOctet* plainText,
                         unsigned int plainTextLen) const override;
    unsigned int encryptWithLabel(const LvOctet* plainText, unsigned int plainTextLen, const LvOctet* label,
                                  unsigned int labelLen, LvOctet* cipherText,
                                  unsigned int cipherTextLen) const override;
    void setRbg(LvRbg* r) { rbg = r; }

private:
    LvRbg* rbg;
};

class LvRsaCipherPkcsOaep : public LvRsaCipher {
public:
    LvRsaCipherPkcsOaep();
    LvRsaCipherPkcsOaep(LvRbg* rbg, LvHashAlgo hashAlgo, LvMgfAlgo mgfAlgo, LvHashAlgo mgfHashAlgo);
    // Copying is declared explicitly because a memberwise copy would leave two objects pointing at
    // one hash and one mask generator.
    LvRsaCipherPkcsOaep(const LvRsaCipherPkcsOaep& other);
    LvRsaCipherPkcsOaep& operator=(const LvRsaCipherPkcsOaep& other);
    ~LvRsaCipherPkcsOaep() override;

    // RFC 8017 leaves k - 2 * hLen - 2 octets: 190 for a 256-octet key and a 32-octet hash.
    unsigned int getMaxPlainTextOctets() const override;
    unsigned int decrypt(const LvOctet* cipherText, unsigned int cipherTextLen, LvOctet* plainText,
                         unsigned int plainTextLen) const override;
    unsigned int encryptWithLabel(const LvOctet* plainText, unsigned int plainTextLen, const LvOctet* label,
                                  unsigned int labelLen, LvOctet* cipherText,
                                  unsigned int cipherTextLen) const override;
    // Not virtual and absent from the base, so code holding an LvRsaCipher pointer can encrypt
    // with a label but has to reach this type to decrypt with one.
    unsigned int decryptWithLabel(const LvOctet* cipherText, unsigned int cipherTextLen, const LvOctet* label,
                                  unsigned int labelLen, LvOctet* plainText, unsigned int plainTextLen) const;

    void setRbg(LvRbg* r) { rbg = r; }
    unsigned int setHashAlgo(LvHashAlgo algo);
    void setMgfAlgo(LvMgfAlgo algo, LvHashAlgo mgfHashAlgo);

private:
    // lHash of the label: the first hLen octets of its digest.
    void labelHash(const LvOctet* label, unsigned int labelLen, LvOctet* out) const;

    LvRbg* rbg;
    LvHash* hash;
    uint32_t hLen;
    LvMgf* mgf;
};

#endif
