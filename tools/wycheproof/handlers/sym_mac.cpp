// MAC vectors (mac_test_schema_v1.json) for AES-CMAC and HMAC over SHA-1 and
// SHA-2 through LvAesCmac and LvHmac; tags of tagSize bits are the leading
// octets of the MAC and are compared in constant time.
#include <memory>
#include <string>

#include "LvBcMac.h"
#include "LvHmac.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

// The hash of an "HMACSHA..." algorithm name; 0 for anything else.
int hmacHash(const std::string &algorithm) {
    static const struct {
        const char *name;
        LvHashAlgo algo;
    } names[] = {{"HMACSHA1", LV_HASH_DHF_ALGO_SHA1},     {"HMACSHA224", LV_HASH_DHF_ALGO_SHA224},
                 {"HMACSHA256", LV_HASH_DHF_ALGO_SHA256}, {"HMACSHA384", LV_HASH_DHF_ALGO_SHA384},
                 {"HMACSHA512", LV_HASH_DHF_ALGO_SHA512}, {"HMACMD5", LV_HASH_DHF_ALGO_MD5},
                 {"HMACRIPEMD160", LV_HASH_DHF_ALGO_RIPEMD160}};
    for (const auto &n : names)
        if (algorithm == n.name) return n.algo;
    return 0;
}

bool supports(const Json &file) {
    const std::string &a = file["algorithm"].str();
    return a == "AES-CMAC" || hmacHash(a) != 0;
}

Outcome run(const Json &file, const Json &group, const Json &test) {
    const std::string &a = file["algorithm"].str();
    std::unique_ptr<LvMac> mac;
    if (a == "AES-CMAC")
        mac.reset(new LvAesCmac());
    else
        mac.reset(new LvHmac(static_cast<LvHashAlgo>(hmacHash(a))));
    std::vector<uint8_t> key = wycheproof::unhex(test["key"].str()), msg = wycheproof::unhex(test["msg"].str()),
                         tag = wycheproof::unhex(test["tag"].str());
    const int64_t tagBits = group["tagSize"].integer();
    if (tagBits <= 0 || tagBits % 8 != 0 || static_cast<uint64_t>(tagBits / 8) > mac->getMacOctets())
        return Outcome::Skipped;  // a tag length the MAC does not offer
    const unsigned tagOctets = static_cast<unsigned>(tagBits / 8);
    mac->setKey(key.data(), static_cast<unsigned>(key.size()));
    mac->process(msg.data(), static_cast<unsigned>(msg.size()));
    if (tag.size() != tagOctets) return Outcome::Rejected;
    std::vector<uint8_t> computed(tagOctets);
    mac->getMac(tagOctets, computed.data());
    return lvConstTimeEqual(computed.data(), tag.data(), tagOctets) ? Outcome::Accepted : Outcome::Rejected;
}

const bool reg = wycheproof::registerHandler({"mac_test_schema_v1.json", supports, run});

}  // namespace
