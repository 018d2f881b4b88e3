// Output-feedback generator over a block cipher (AES by default); half of
// every cipher block is delivered.
#ifndef LV_RBG_OFB_H
#define LV_RBG_OFB_H

#include "LvBc.h"
#include "LvOctMem.h"
#include "LvRbg.h"

class LvRbgOfb : public LvRbg {
public:
    LvRbgOfb();
    LvRbgOfb(const LvRbgOfb &) = delete;
    LvRbgOfb &operator=(const LvRbgOfb &) = delete;
    ~LvRbgOfb() override;

    void init(const LvOctet *seed, unsigned int seedLen) override;
    void reinit(const LvOctet *seed, unsigned int seedLen) override;
    void abort() override;
    void fillOctets(LvOctet *dst, unsigned int dstLen) override;
    unsigned int getSeedMinOctets() const override;
    unsigned int getSeedMaxOctets() const override;
    unsigned int getSeedStepOctets() const override;
    const char *getName() const override;

    void setBlockCipher(LvBcAlgo id);

    // When on (the default), init XORs LV_RBG_OS_ENTROPY_OCTETS octets of OS
    // entropy into the first state block and then into the key. Callers that
    // must reproduce a stream from the seed alone turn it off.
    void setOsEntropy(bool on) { osEntropy = on; }
    bool getOsEntropy() const { return osEntropy; }

protected:
    void generate();

private:
    LvBc *cipher;
    LvOctMem state;
    LvOctMem stateCheck;
    bool seeded;
    LvOctMem output;
    uint32_t outputLeft;
    uint32_t outputPos;
    bool osEntropy;
};

#endif
