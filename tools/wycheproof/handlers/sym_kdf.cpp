// Key derivation vectors: HKDF (hkdf_test_schema_v1.json) through LvHKdf and
// PBKDF2 (pbkdf_test_schema.json) through LvPBKDF2, over SHA-1 and SHA-2.
#include <cstring>
#include <string>

#include "LvMgf.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

// The hash named after the prefix ("HKDF-SHA-256", "PBKDF2-HMACSHA256"); 0 if none.
int hashAfter(const std::string &algorithm, const std::string &prefix) {
    if (algorithm.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string rest = algorithm.substr(prefix.size());
    static const struct {
        const char *name;
        LvHashAlgo algo;
    } names[] = {{"1", LV_HASH_DHF_ALGO_SHA1},     {"224", LV_HASH_DHF_ALGO_SHA224}, {"256", LV_HASH_DHF_ALGO_SHA256},
                 {"384", LV_HASH_DHF_ALGO_SHA384}, {"512", LV_HASH_DHF_ALGO_SHA512}};
    for (const auto &n : names)
        if (rest == n.name) return n.algo;
    return 0;
}

int hkdfHash(const Json &file) { return hashAfter(file["algorithm"].str(), "HKDF-SHA-"); }
int pbkdf2Hash(const Json &file) { return hashAfter(file["algorithm"].str(), "PBKDF2-HMACSHA"); }

Outcome runHkdf(const Json &file, const Json &, const Json &test) {
    std::vector<uint8_t> ikm = wycheproof::unhex(test["ikm"].str()), salt = wycheproof::unhex(test["salt"].str()),
                         info = wycheproof::unhex(test["info"].str()), okm = wycheproof::unhex(test["okm"].str());
    const int64_t size = test["size"].integer();
    if (size < 0 || size > 0xFFFFFF) return Outcome::Rejected;
    LvHKdf kdf(static_cast<LvHashAlgo>(hkdfHash(file)), salt.empty() ? nullptr : salt.data(),
               static_cast<unsigned>(salt.size()));
    kdf.init(ikm.data(), static_cast<unsigned>(ikm.size()));
    std::vector<uint8_t> out(static_cast<size_t>(size) + 1);
    kdf.step(out.data(), static_cast<unsigned>(size), info.data(), static_cast<unsigned>(info.size()));
    kdf.finish();
    return okm.size() == static_cast<size_t>(size) && (okm.empty() || std::memcmp(out.data(), okm.data(), okm.size()) == 0)
               ? Outcome::Accepted
               : Outcome::Rejected;
}

Outcome runPbkdf2(const Json &file, const Json &, const Json &test) {
    std::vector<uint8_t> password = wycheproof::unhex(test["password"].str()),
                         salt = wycheproof::unhex(test["salt"].str()), dk = wycheproof::unhex(test["dk"].str());
    const int64_t iterations = test["iterationCount"].integer(), dkLen = test["dkLen"].integer();
    if (iterations <= 0 || iterations > 0x7FFFFFFF || dkLen <= 0 || dkLen > 0x7FFFFFFF) return Outcome::Rejected;
    std::vector<unsigned char> key;
    LvPBKDF2::pbkdf2(static_cast<LvHashAlgo>(pbkdf2Hash(file)), password, salt, static_cast<int32_t>(iterations),
                     static_cast<int32_t>(dkLen), key);
    return key == dk ? Outcome::Accepted : Outcome::Rejected;
}

const bool regHkdf = wycheproof::registerHandler(
    {"hkdf_test_schema_v1.json", [](const Json &f) { return hkdfHash(f) != 0; }, runHkdf});
const bool regPbkdf2 = wycheproof::registerHandler(
    {"pbkdf_test_schema.json", [](const Json &f) { return pbkdf2Hash(f) != 0; }, runPbkdf2});

}  // namespace
