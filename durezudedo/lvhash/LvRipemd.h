// RIPEMD-128 and RIPEMD-160 (ISO/IEC 10118-3 dedicated hash functions).
#ifndef LV_RIPEMD_H
#define LV_RIPEMD_H

#include "LvHash.h"

class LvRipemd128 : public LvDhf {
public:
    LvRipemd128();
    LvRipemd128(const LvRipemd128 &other) = default;
    LvRipemd128 &operator=(const LvRipemd128 &other) = default;
    ~LvRipemd128() override;

    bool checkRquirements() const override;
    LvHash *copyObject() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;
    unsigned int getBlockOctets() const override;
    void ivInstall() override;
    void transform(const unsigned char *block) override;
    void finalTransform() override;

    void roundFunction(const unsigned char *block);
    void updateCounter(unsigned int octets);
    void encode(const uint32_t *words, unsigned char *out, unsigned int octets) const;
    void decode(const unsigned char *in, unsigned int octets, uint32_t *words) const;

private:
    uint32_t h[4];
    uint32_t countLow, countHigh;
};

class LvRipemd160 : public LvDhf {
public:
    LvRipemd160();
    LvRipemd160(const LvRipemd160 &other) = default;
    LvRipemd160 &operator=(const LvRipemd160 &other) = default;
    ~LvRipemd160() override;

    bool checkRquirements() const override;
    LvHash *copyObject() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;
    unsigned int getBlockOctets() const override;
    void ivInstall() override;
    void transform(const unsigned char *block) override;
    void finalTransform() override;

    void roundFunction(const unsigned char *block);
    void updateCounter(unsigned int octets);
    void encode(const uint32_t *words, unsigned char *out, unsigned int octets) const;
    void decode(const unsigned char *in, unsigned int octets, uint32_t *words) const;

private:
    uint32_t h[5];
    uint32_t countLow, countHigh;
};

#endif
