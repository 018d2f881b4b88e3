// The suite's hash identifier of a vector file's hash name ("SHA-256",
// "SHA3-384", and the same names inside "HMACSHA256", "HKDF-SHA-256",
// "PBKDF2-HMACSHA512"). Spellings differ between the schemas only in case and
// dashes, so names are compared without them. Whether the suite has the hash is
// asked of its hash factory.
#ifndef WYCHEPROOF_HASH_NAMES_H
#define WYCHEPROOF_HASH_NAMES_H

#include <cctype>
#include <memory>
#include <string>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvHmac.h"

namespace wphash {

// Upper case, without '-' and '_': "SHA3-256" and "Sha3_256" both give "SHA3256".
inline std::string folded(const std::string& name)
{
    std::string out;
    for (char c : name)
        if (c != '-' && c != '_')
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

// The identifier the factory builds for the name; 0 for a name without one
// (SHA-512/224, SHAKE128, ...) or one the factory refuses.
inline LvHashAlgo byName(const std::string& name)
{
    static const struct {
        const char* folded;
        LvHashAlgo algo;
    } names[] = {{"SHA1", LV_HASH_DHF_ALGO_SHA1},         {"SHA224", LV_HASH_DHF_ALGO_SHA224},
                 {"SHA256", LV_HASH_DHF_ALGO_SHA256},     {"SHA384", LV_HASH_DHF_ALGO_SHA384},
                 {"SHA512", LV_HASH_DHF_ALGO_SHA512},     {"SHA3224", LV_HASH_DHF_ALGO_SHA3_224},
                 {"SHA3256", LV_HASH_DHF_ALGO_SHA3_256},  {"SHA3384", LV_HASH_DHF_ALGO_SHA3_384},
                 {"SHA3512", LV_HASH_DHF_ALGO_SHA3_512},  {"MD5", LV_HASH_DHF_ALGO_MD5},
                 {"RIPEMD128", LV_HASH_DHF_ALGO_RIPEMD128}, {"RIPEMD160", LV_HASH_DHF_ALGO_RIPEMD160}};
    const std::string f = folded(name);
    for (const auto& n : names) {
        if (f != n.folded)
            continue;
        try {
            std::unique_ptr<LvHash> h(lvHashCreateObject(n.algo));
            return h ? n.algo : static_cast<LvHashAlgo>(0);
        } catch (const LvException&) {
            return static_cast<LvHashAlgo>(0);
        }
    }
    return static_cast<LvHashAlgo>(0);
}

// The hash named after a prefix ("HKDF-" in "HKDF-SHA-256"); 0 without the prefix.
inline LvHashAlgo afterPrefix(const std::string& algorithm, const std::string& prefix)
{
    if (algorithm.compare(0, prefix.size(), prefix) != 0)
        return static_cast<LvHashAlgo>(0);
    return byName(algorithm.substr(prefix.size()));
}

// Whether the suite's HMAC (and so HKDF and PBKDF2) runs over the hash: it
// takes the hashes with a block length, the iterated ones and SHA-3 (whose
// block is the sponge rate), not SHAKE.
inline bool hmacTakes(LvHashAlgo algo)
{
    if (!algo)
        return false;
    try {
        LvHmac probe(algo);
        return true;
    } catch (const LvException&) {
        return false;
    }
}

}  // namespace wphash

#endif
