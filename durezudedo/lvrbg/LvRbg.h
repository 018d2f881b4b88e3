// Deterministic random bit generators: the abstract interface every consumer
// of randomness takes, and the factory by identifier.
#ifndef LV_RBG_H
#define LV_RBG_H

#include "LvTypes.h"

enum LvRbgAlgo : int {
    LV_RBG_ALGO_OFB = 1,
    LV_RBG_ALGO_DSS31 = 2,
    LV_RBG_ALGO_DSS32 = 3,
    LV_RBG_ALGO_HASH_ISO18031 = 4
};

class LvRbg {
public:
    virtual ~LvRbg();
    virtual void init(const LvOctet *seed, unsigned int seedLen) = 0;
    virtual void reinit(const LvOctet *seed, unsigned int seedLen) = 0;
    virtual void abort() = 0;
    virtual void fillOctets(LvOctet *dst, unsigned int dstLen) = 0;
    virtual unsigned int getSeedMinOctets() const = 0;
    virtual unsigned int getSeedMaxOctets() const = 0;
    virtual unsigned int getSeedStepOctets() const = 0;
    virtual const char *getName() const = 0;

    // One octet of fillOctets.
    LvOctet getOctet();
    // Each word from eight successive octets, the first most significant.
    void fillWords(LvWord *words, unsigned int count);
    LvWord getWord();
};

// A new, unseeded generator owned by the caller; LvArgumentRangeException for an unknown id.
LvRbg *lvRbgCreateObject(LvRbgAlgo id);

// Octets of operating-system entropy (getrandom(2)); LvInternalErrorException
// when the system gives none.
void lvRbgOsEntropy(LvOctet *dst, unsigned int n);

// Octets of operating-system entropy a generator mixes in at init when its
// OS-entropy switch is on.
enum { LV_RBG_OS_ENTROPY_OCTETS = 32 };

#endif
