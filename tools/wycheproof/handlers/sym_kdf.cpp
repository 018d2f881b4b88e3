// Key derivation vectors: HKDF (hkdf_test_schema_v1.json) through LvHKdf and
// PBKDF2 (pbkdf_test_schema.json) through LvPBKDF2, over the hashes HMAC takes.
#include <cstring>
#include <string>

#include "LvMgf.h"
#include "hash_names.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

// The hash of "HKDF-SHA-256" and "PBKDF2-HMACSHA256"; 0 when the suite's HMAC
// does not run over it.
LvHashAlgo kdfHash(const Json &file, const char *prefix) {
    const LvHashAlgo h = wphash::afterPrefix(file["algorithm"].str(), prefix);
    // The zero makes the supports lambdas below turn the file down, so the run functions are
    // reached only with a usable hash.
    return wphash::hmacTakes(h) ? h : static_cast<LvHashAlgo>(0);
}

LvHashAlgo hkdfHash(const Json &file) { return kdfHash(file, "HKDF-"); }
// The prefix takes in "HMAC" but no hyphen: "PBKDF2-HMACSHA256" leaves "SHA256", while the HKDF
// names leave the form "SHA-256".
LvHashAlgo pbkdf2Hash(const Json &file) { return kdfHash(file, "PBKDF2-HMAC"); }

// The salt goes in at construction, the input key material at init, and info with the requested
// length at step, which writes the output.
Outcome runHkdf(const Json &file, const Json &, const Json &test) {
    std::vector<uint8_t> ikm = wycheproof::unhex(test["ikm"].str()), salt = wycheproof::unhex(test["salt"].str()),
                         info = wycheproof::unhex(test["info"].str()), okm = wycheproof::unhex(test["okm"].str());
    const int64_t size = test["size"].integer();
    // The bound of 16,777,215 octets is checked before the size is used for the allocation and the
    // cast to unsigned. Zero passes and asks for an empty output.
    if (size < 0 || size > 0xFFFFFF) return Outcome::Rejected;
    // An empty salt is passed as null with length 0, whatever data() would return for an empty
    // vector.
    LvHKdf kdf(hkdfHash(file), salt.empty() ? nullptr : salt.data(),
               static_cast<unsigned>(salt.size()));
    kdf.init(ikm.data(), static_cast<unsigned>(ikm.size()));
    // The extra octet keeps the buffer non-empty for size 0; it is not part of the comparison.
    std::vector<uint8_t> out(static_cast<size_t>(size) + 1);
    kdf.step(out.data(), static_cast<unsigned>(size), info.data(), static_cast<unsigned>(info.size()));
    kdf.finish();
    // okm must have exactly the requested length; a matching prefix is not enough.
    return okm.size() == static_cast<size_t>(size) && (okm.empty() || std::memcmp(out.data(), okm.data(), okm.size()) == 0)
               ? Outcome::Accepted
               : Outcome::Rejected;
}

Outcome runPbkdf2(const Json &file, const Json &, const Json &test) {
    std::vector<uint8_t> password = wycheproof::unhex(test["password"].str()),
                         salt = wycheproof::unhex(test["salt"].str()), dk = wycheproof::unhex(test["dk"].str());
    const int64_t iterations = test["iterationCount"].integer(), dkLen = test["dkLen"].integer();
    // Both values are narrowed to int32_t below, so they are bounded first: an iteration count of
    // 4294967297 would otherwise become 1. Unlike HKDF above, a length of zero is rejected.
    if (iterations <= 0 || iterations > 0x7FFFFFFF || dkLen <= 0 || dkLen > 0x7FFFFFFF) return Outcome::Rejected;
    std::vector<unsigned char> key;
    LvPBKDF2::pbkdf2(pbkdf2Hash(file), password, salt, static_cast<int32_t>(iterations),
                     static_cast<int32_t>(dkLen), key);
    // Vector equality covers the length as well as the octets.
    return key == dk ? Outcome::Accepted : Outcome::Rejected;
}

// The two handlers differ in schema, so the runner picks between them by the file's "schema" value
// before it asks about the hash.
const bool regHkdf = wycheproof::registerHandler(
    {"hkdf_test_schema_v1.json", [](const Json &f) { return hkdfHash(f) != 0; }, runHkdf});
const bool regPbkdf2 = wycheproof::registerHandler(
    {"pbkdf_test_schema.json", [](const Json &f) { return pbkdf2Hash(f) != 0; }, runPbkdf2});

}  // namespace
