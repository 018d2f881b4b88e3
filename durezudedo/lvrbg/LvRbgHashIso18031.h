// Hash-based deterministic generator after ISO/IEC 18031 (Hash_df, Hashgen).
#ifndef LV_RBG_HASH_ISO18031_H
#define LV_RBG_HASH_ISO18031_H

#include "LvConv.h"
#include "LvHash.h"
#include "LvRbg.h"

class LvRbgHashIso18031 : public LvRbg {
public:
    // Hash chosen from a fixed table (SHA-256 for identifiers outside it).
    explicit LvRbgHashIso18031(unsigned int requestedStrength = 80, LvHashAlgo hashAlgo = LV_HASH_DHF_ALGO_SHA256);
    LvRbgHashIso18031(const LvOctet *seed, unsigned int seedLen, const char *personalisationString,
                      unsigned int requestedStrength = 80, LvHashAlgo hashAlgo = LV_HASH_DHF_ALGO_SHA256);
    LvRbgHashIso18031(const LvRbgHashIso18031 &) = delete;
    LvRbgHashIso18031 &operator=(const LvRbgHashIso18031 &) = delete;
    ~LvRbgHashIso18031() override;

    void init(const LvOctet *seed, unsigned int seedLen) override;
    void reinit(const LvOctet *seed, unsigned int seedLen) override;
    void abort() override;
    void fillOctets(LvOctet *dst, unsigned int dstLen) override;
    unsigned int getSeedMinOctets() const override;
    unsigned int getSeedMaxOctets() const override;
    unsigned int getSeedStepOctets() const override;
    const char *getName() const override;

    virtual void init(const LvOctet *seed, unsigned int seedLen, const char *personalisationString);
    virtual void reinit(const LvOctet *seed, unsigned int seedLen, const char *additionalString);
    // Hash_df: data becomes bits/8 derived octets.
    virtual void deriveV(LvConvOS &data, unsigned int bits);
    // Hashgen from V.
    virtual void derivePseudorandomBits(LvOctet *dst, unsigned int dstLen);

    // Replaces the hash (from the hash factory) and sets the strength.
    void setHashAlgo(LvHashAlgo algo, unsigned int strength);
    unsigned int getStrength() const { return strength; }
    const LvConvOS &getV() const { return V; }
    const LvConvOS &getC() const { return C; }

    // When on (the default), init appends LV_RBG_OS_ENTROPY_OCTETS octets of
    // OS entropy to the seed material after the personalisation text. Callers
    // that must reproduce a stream from the seed alone turn it off.
    void setOsEntropy(bool on) { osEntropy = on; }
    bool getOsEntropy() const { return osEntropy; }

private:
    void digestOf(const LvConvOS &data, LvConvOS &out);
    unsigned int seedlenBits() const;

    LvHash *hash;
    LvConvOS V;
    LvConvOS C;
    uint32_t strength;
    uint64_t reseedCounter;
    LvConvOS seedDigest;
    bool seeded;
    bool osEntropy;
};

#endif
