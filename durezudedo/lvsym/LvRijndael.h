// Rijndael with a block of 4 to 8 words, and AES (FIPS 197) as its 4-word form.
#ifndef LV_RIJNDAEL_H
#define LV_RIJNDAEL_H

#include "LvBc.h"

extern const uint32_t LV_AES_OID[];
extern const LvOctet LV_AES_OID_DER[];
extern const uint32_t LV_RIJNDAEL_OID[];
extern const LvOctet LV_RIJNDAEL_OID_DER[];

class LvRijndael : public LvBc {
public:
    // Block length in 32-bit words, 4 to 8.
    explicit LvRijndael(unsigned int blockWords);
    LvRijndael(const LvRijndael &other);
    ~LvRijndael() override;

    LvBc *copyObject() const override;
    LvBcAlgo getId() const override;
    const char *getName() const override;
    unsigned int getBlockOctets() const override;
    unsigned int getKeyMinOctets() const override;
    unsigned int getKeyMaxOctets() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
    void _encryptBlock(LvOctet *in, LvOctet *out) override;
    void _decryptBlock(LvOctet *in, LvOctet *out) override;
    bool _hasSeparateExpandedKeys() override;
    void _setKey(const LvOctet *key, unsigned int octets) override;
    void _expandEncryptionKey() override;
    void _expandDecryptionKey() override;

    // Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
    static unsigned char xtime(unsigned char a);
    // Product in GF(2^8) through the logarithm tables.
    static unsigned char multiply(unsigned char a, unsigned char b);
    // The S-box applied to each octet of a word.
    static unsigned int longSub(unsigned int w);

protected:
    uint32_t Nb;  // block words
    uint32_t Nr;  // rounds
    uint32_t Nk;  // key words
    uint32_t encKey[120];
    uint32_t decKey[120];
    // Each state word is stored at column j and j + Nb, so the row shifts never wrap.
    uint32_t state[2][16];
    uint32_t encShift[3];
    uint32_t decShift[3];
};

class LvAes : public LvRijndael {
public:
    LvAes();
    LvAes(const LvAes &other) = default;
    ~LvAes() override;

    LvBc *copyObject() const override;
    LvBcAlgo getId() const override;
    const char *getName() const override;
    unsigned int getKeyStepOctets() const override;
    const uint32_t *getOid() const override;
    const LvOctet *getOidDer() const override;
    // 4-word transforms, two rounds per loop pass.
    void _encryptBlock(LvOctet *in, LvOctet *out) override;
    void _decryptBlock(LvOctet *in, LvOctet *out) override;
};

#endif
