// SHAKE128 and SHAKE256 used as hashes with a fixed output length, on the
// Keccak-p[1600] sponge of SHA-3 with the 0x1F domain byte.
#ifndef LV_SHAKE_H
#define LV_SHAKE_H

#if defined(SUITE_MODULE_BUILD)

#include "LvSha3.h"

class LvShake : public LvHash {
public:
    // Unconfigured (code 0, no output): setAlgoVersion comes first.
    LvShake();
    LvShake(LvHashAlgo algo, int outputBits);
    LvShake(const LvShake &other);
    LvShake &operator=(const LvShake &other);
    ~LvShake() override;

    LvHash *copyObject() const override;
    bool init() override;
    void step(const unsigned char *data, unsigned int length) override;
    void finish() override;
    void process(const unsigned char *data, unsigned int length) override;
    int getHashScheme() const override;
    const char *getHashSchemeName() const override;
    LvHashAlgo getHashAlgo() const override;
    const char *getHashAlgoName() const override;
    unsigned int getHashOctets() const override;

    // Chooses the function (14 SHAKE128, 15 SHAKE256) and the output length.
    // Throws std::runtime_error for a length that is not whole octets or an
    // unknown code (the output and sponge are already reset by then).
    void setAlgoVersion(LvHashAlgo algo, int outputBits);

private:
    Keccakp1600 sponge;
    LvHashAlgo algo;
};

#endif
#endif
