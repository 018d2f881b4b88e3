// MD5 (RFC 1321).
#ifndef LV_MD5_H
#define LV_MD5_H

#include "LvHash.h"

class LvMd5 : public LvDhf {
public:
    LvMd5();
    LvMd5(const LvMd5 &other) = default;
    LvMd5 &operator=(const LvMd5 &other) = default;
    ~LvMd5() override;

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

#endif
