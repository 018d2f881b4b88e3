// MAC vectors (mac_test_schema_v1.json) for AES-CMAC through LvAesCmac and HMAC
// through LvHmac over every hash the factory builds and HMAC takes; tags of
// tagSize bits are the leading octets of the MAC and are compared in constant
// time. The hash comes from the name after "HMAC" ("HMACSHA256", "HMACSHA3-256").
#include <memory>
#include <string>

#include "LvBcMac.h"
#include "LvHmac.h"
#include "hash_names.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using wycheproof::Result;

// The HMAC of an "HMAC…" name, or null when the suite has no HMAC over that hash
// (no such hash, or one HMAC refuses, as SHAKE).
std::unique_ptr<LvMac> hmacFor(const std::string& algorithm) {
    const LvHashAlgo h = wphash::afterPrefix(algorithm, "HMAC");
    if (!wphash::hmacTakes(h)) return nullptr;
    return std::unique_ptr<LvMac>(new LvHmac(h));
}

std::unique_ptr<LvMac> macFor(const std::string& algorithm) {
    if (algorithm == "AES-CMAC") return std::unique_ptr<LvMac>(new LvAesCmac());
    return hmacFor(algorithm);
}

bool supports(const Json& file) { return macFor(file["algorithm"].str()) != nullptr; }

Result run(const Json& file, const Json& group, const Json& test) {
    std::unique_ptr<LvMac> mac = macFor(file["algorithm"].str());
    std::vector<uint8_t> key = wycheproof::unhex(test["key"].str()), msg = wycheproof::unhex(test["msg"].str()),
                         tag = wycheproof::unhex(test["tag"].str());
    const int64_t tagBits = group["tagSize"].integer();
    if (tagBits <= 0 || tagBits % 8 != 0) return wycheproof::skipped("tag length not a whole number of octets");
    if (static_cast<uint64_t>(tagBits / 8) > mac->getMacOctets())
        return wycheproof::skipped("tag longer than the MAC");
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
