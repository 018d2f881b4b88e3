// SHA3-224/256/384/512 (FIPS 202) on the Keccak-p[1600, 24] sponge.
#ifndef LV_SHA3_H
#define LV_SHA3_H

#include "LvHash.h"

class Keccakp1600 {
public:
    Keccakp1600();
    Keccakp1600(const Keccakp1600 &other) = default;
    Keccakp1600 &operator=(const Keccakp1600 &other) = default;
    ~Keccakp1600();

    // Zeroes the lanes and the absorb buffer; rate and output length stay.
    void clear();
    void setSha3_224();
    void setSha3_256();
    void setSha3_384();
    void setSha3_512();
    void setAbsorbeLimit(int lanes);

    void absorbe(const unsigned char *data, int length);
    void sha3pad();
    void squieze(unsigned char *out, int length);
    void processAbsorbeBuf();

    void fromBytes(const unsigned char *in);
    void toBytes(unsigned char *out) const;

    void theta();
    void rho();
    void pi();
    void chi();
    void iota(int round);
    void rnd(int round);
    void f();

    unsigned int getOutputOctets() const { return outputOctets; }

private:
    void set(unsigned int octets, int rateLanes);
    void xorBlock(const unsigned char *block);

    uint64_t roundConstants[24];
    uint64_t lanes[25];
    int32_t absorbeLimit;
    unsigned char absorbeBuf[200];
    int32_t absorbeLen;
    uint32_t outputOctets;
};

class LvSha3 : public LvHash {
public:
    explicit LvSha3(int hashBits);
    // Mechanism settings are not copied: the copy starts with the defaults.
    LvSha3(const LvSha3 &other);
    LvSha3 &operator=(const LvSha3 &other);
    ~LvSha3() override;

    LvHash *copyObject() const override;
    bool init() override;
    void step(const unsigned char *data, unsigned int length) override;
    void finish() override;
    void process(const unsigned char *data, unsigned int length) override;
    int getHashScheme() const override;
    const char *getHashSchemeName() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;

    // 224, 256, 384 or 512; any other value counts as 256.
    void setHashBits(int hashBits);
    // The sponge rate in octets.
    unsigned int getBlockOctets() const;

private:
    Keccakp1600 *sponge;
};

#endif
