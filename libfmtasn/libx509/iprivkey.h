// The one interface through which the module's core signs with any private
// key: software RSA and EC keys, ML-DSA keys and composite keys alike.
#ifndef LIBX509_IPRIVKEY_H
#define LIBX509_IPRIVKEY_H

#if defined(SUITE_MODULE_BUILD)

#include <vector>

#include "LvHash.h"

class AlgorithmIdentifier;
class ASNbitstr;

class IPrivateKey {
public:
    // Signature over `data` (hashed with `hash` where the scheme hashes);
    // `context` is the context string of ML-DSA and composite keys, ignored
    // by RSA and EC keys.
    virtual std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& data,
                                   const std::vector<char>& context) = 0;
    // The signature algorithm that sign with this hash produces.
    virtual void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const = 0;
    // The signature as a BIT STRING with no unused bits.
    virtual void sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>& context,
                      ASNbitstr& out);
    virtual void sign(LvHashAlgo hash, const std::vector<char>& data, ASNbitstr& out);
    virtual ~IPrivateKey() {}
};

#endif
#endif
