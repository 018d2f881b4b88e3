// The FIPS 186-2 Appendix 3 generators (3.1 and 3.2, without the reduction
// modulo q), with a second state running at twice the speed to detect cycles.
#ifndef LV_RBG_DSS_H
#define LV_RBG_DSS_H

#include "LvRbg.h"
#include "LvSha1.h"

class LvRbgDss : public LvRbg {
public:
    ~LvRbgDss() override;

    void init(const LvOctet *seed, unsigned int seedLen) override;
    void reinit(const LvOctet *seed, unsigned int seedLen) override;
    void abort() override;
    void fillOctets(LvOctet *dst, unsigned int dstLen) override;
    unsigned int getSeedMinOctets() const override;
    unsigned int getSeedMaxOctets() const override;
    unsigned int getSeedStepOctets() const override;

    // When on (the default), init adds LV_RBG_OS_ENTROPY_OCTETS octets of OS
    // entropy to the seeded key state. Callers that must reproduce a stream
    // from the seed alone (FIPS 186 domain generation from its seed) turn it off.
    void setOsEntropy(bool on) { osEntropy = on; }
    bool getOsEntropy() const { return osEntropy; }

protected:
    explicit LvRbgDss(const unsigned int initial[5]);

    void step();
    // FIPS 186-2 G: one SHA-1 compression from t over the input padded with zeros.
    void g(const LvOctet *input, unsigned int inputLen, LvOctet *out);
    // Little-endian x + 1 and x + y modulo 2^(8 xLen).
    static void inc(LvOctet *x, unsigned int xLen);
    static void add(LvOctet *x, unsigned int xLen, const LvOctet *y, unsigned int yLen);

    bool seeded;
    LvOctet xkey[64];
    LvOctet xkeyCheck[64];
    uint32_t xkeyOctets;
    LvOctet block[20];
    uint32_t blockLeft;
    LvSha1 sha;
    unsigned int t[5];
    bool osEntropy;

    static const unsigned int SEED_MAX = 64;
    static const unsigned int SEED_MIN = 20;
};

// FIPS 186-2 Appendix 3.1: t is the SHA-1 initial value.
class LvRbgDss31 : public LvRbgDss {
public:
    LvRbgDss31();
    const char *getName() const override;
};

// FIPS 186-2 Appendix 3.2: t is the SHA-1 initial value rotated by one word.
class LvRbgDss32 : public LvRbgDss {
public:
    LvRbgDss32();
    const char *getName() const override;
};

#endif
