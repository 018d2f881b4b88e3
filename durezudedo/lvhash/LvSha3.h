// SHA3-224/256/384/512 (FIPS 202) on the Keccak-p[1600, 24] sponge.
#ifndef LV_SHA3_H
#define LV_SHA3_H

#include "LvHash.h"

// The permutation compiled for BMI1/BMI2 (keccak_bmi2.cpp); only called when
// the processor has them.
void lvKeccakF1600Bmi2(uint64_t *lanes, const uint64_t *roundConstants);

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
    // The domain byte written after the message: 0x06 for SHA-3, 0x1F for SHAKE.
    void setPaddingByte(unsigned char b) { padByte = b; }
    unsigned char getPaddingByte() const { return padByte; }
    void setOutputOctets(unsigned int n) { outputOctets = n; }
    // Domain byte, zeros and the final 0x80 up to the rate, then the last block.
    void addpadding();
    void sha3pad();
    // From the start of the squeezed stream: the first `length` output octets.
    void squieze(unsigned char *out, int length);
    // Continues the output stream where the previous call left it (after
    // addpadding), permuting whenever a rate block is used up.
    void squeezeNext(unsigned char *out, size_t length);
    int rateOctets() const { return absorbeLimit * 8; }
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
    unsigned char padByte;
    int32_t squeezeOffset;  // octets of the current output block already handed out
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
