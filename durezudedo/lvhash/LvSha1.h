// SHA-1 (FIPS 180-4), with its compression open to a caller-given chaining
// value for the FIPS 186-2 generator.
#ifndef LV_SHA1_H
#define LV_SHA1_H

#include "LvHash.h"

class LvSha1 : public LvDhf {
public:
    LvSha1();
    LvSha1(const LvSha1 &other) = default;
    LvSha1 &operator=(const LvSha1 &other) = default;
    ~LvSha1() override;

    bool checkRquirements() const override;
    LvHash *copyObject() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    const unsigned int *getHashAlgoOid() const override;
    const unsigned char *getHashAlgoOidDer() const override;
    unsigned int getHashOctets() const override;
    unsigned int getBlockOctets() const override;
    void ivInstall() override;
    void step(const unsigned char *data, unsigned int length) override;
    void transform(const unsigned char *block) override;
    void finalTransform() override;

    // Loads H0..H4 from iv and zeroes the counter.
    void ivInstall(const unsigned int iv[5]);
    void roundFunction(const unsigned char *block);
    void updateCounter(unsigned int octets);
    // octets (a multiple of 4) of big-endian words.
    void encode(const unsigned int *words, unsigned char *out, unsigned int octets) const;
    // Replaces the 20 octets of `digest` by their SHA-1, `times` over (the
    // iterated hash of the PKCS#12 key derivation): one padded block and one
    // compression a round, without the object's buffering.
    static void iterateDigest(unsigned char *digest, long times);
    // H0..H4.
    const unsigned int *chainingValue() const { return h; }
    uint32_t counterLow() const { return countLow; }
    uint32_t counterHigh() const { return countHigh; }

private:
    unsigned int h[5];
    uint32_t countLow, countHigh;
};

#endif
