// RSA private keys of the vector files: the group's "privateKey" fields into the
// suite's LvRsaPrivateKey. The suite's keys have two primes; a key with other
// primes cannot be given to it.
#ifndef WYCHEPROOF_RSA_KEYS_H
#define WYCHEPROOF_RSA_KEYS_H

#include <string>
#include <vector>

#include "lvasym.h"
#include "runner.h"

namespace wprsa {

using Bytes = std::vector<uint8_t>;

// The reason a case with a multi-prime key is skipped.
inline const char* const multiPrimeReason = "key of more than two primes (the private key holds two)";

// Whether the group's key carries primes beyond p and q.
inline bool hasOtherPrimes(const wycheproof::Json& group) {
    if (!group.has("privateKey")) return false;
    const wycheproof::Json& k = group["privateKey"];
    return k.has("otherPrimeInfos") && k["otherPrimeInfos"].size() != 0;
}

// n, e and d, and the CRT values where the file gives them (they are optional).
inline void loadPrivate(LvRsaPrivateKey& k, const wycheproof::Json& group) {
    const wycheproof::Json& j = group["privateKey"];
    const Bytes n = wycheproof::unhex(j["modulus"].str()), e = wycheproof::unhex(j["publicExponent"].str()),
                d = wycheproof::unhex(j["privateExponent"].str());
    k.setN(n.data(), (unsigned)n.size());
    k.setE(e.data(), (unsigned)e.size());
    k.setD(d.data(), (unsigned)d.size());
    static const struct {
        const char* name;
        void (LvRsaPrivateKey::*set)(const LvOctet*, unsigned int);
    } crt[] = {{"prime1", &LvRsaPrivateKey::setP},    {"prime2", &LvRsaPrivateKey::setQ},
               {"exponent1", &LvRsaPrivateKey::setDMP}, {"exponent2", &LvRsaPrivateKey::setDMQ},
               {"coefficient", &LvRsaPrivateKey::setIQMP}};
    for (const auto& c : crt) {
        if (!j.has(c.name)) continue;
        const Bytes v = wycheproof::unhex(j[c.name].str());
        (k.*c.set)(v.data(), (unsigned)v.size());
    }
    k.optimize();
}

}  // namespace wprsa

#endif
