// ML-DSA vectors: key generation from the private seed and deterministic or
// randomised signing (mldsa_sign_seed_schema), signing with a raw private key
// (mldsa_sign_noseed_schema), and verification (mldsa_verify_schema), for any
// of ML-DSA-44, -65 and -87. Produced signatures must equal the expected ones
// and verify under the group's public key.
#if defined(SUITE_MODULE_BUILD)

#include <cstring>
#include <string>
#include <vector>

#include "lvml_dsa.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

LvCryptoMech::NISTSecurityLevel levelOf(const std::string& algorithm) {
    if (algorithm == "ML-DSA-44") return LvCryptoMech::LV_NIST_SECURITY_LEVEL_2;
    if (algorithm == "ML-DSA-65") return LvCryptoMech::LV_NIST_SECURITY_LEVEL_3;
    if (algorithm == "ML-DSA-87") return LvCryptoMech::LV_NIST_SECURITY_LEVEL_5;
    return LvCryptoMech::LV_NIST_SECURITY_LEVEL_NONE;
}

bool supports(const Json& file) { return levelOf(file.strOr("algorithm", "")) != 0 && file.has("testGroups"); }

std::vector<char> bytes(const Json& obj, const char* key) {
    std::vector<uint8_t> b = wycheproof::unhex(obj.strOr(key, ""));
    return std::vector<char>(b.begin(), b.end());
}

// Signs the case with `sk` and checks the result against the expected
// signature and the group's public key.
Outcome signCase(const LvMLDSAPrivateKey& sk, const Json& group, const Json& test) {
    unsigned char rnd[32] = {0};  // deterministic unless the case gives randomness
    if (test.has("rnd")) {
        const std::vector<char> r = bytes(test, "rnd");
        if (r.size() != 32) return Outcome::Rejected;
        std::memcpy(rnd, r.data(), 32);
    }
    std::vector<char> sig;
    const bool external = !test.has("msg") && test.has("mu");
    if (external)
        sig = sk.signMu(bytes(test, "mu"), rnd);
    else
        sig = sk.sign(bytes(test, "msg"), bytes(test, "ctx"), rnd);
    if (sig != bytes(test, "sig")) return Outcome::Rejected;
    LvMLDSAPublicKey pk;
    const std::vector<char> pkBytes = bytes(group, "publicKey");
    pk.set(pkBytes.data(), static_cast<int>(pkBytes.size()));
    if (!external && !pk.verify(bytes(test, "msg"), sig, bytes(test, "ctx"))) return Outcome::Rejected;
    return Outcome::Accepted;
}

Outcome signSeed(const Json& file, const Json& group, const Json& test) {
    const std::vector<char> seed = bytes(group, "privateSeed");
    if (seed.size() != 32) return Outcome::Rejected;
    LvMLDSAPrivateKey sk;
    LvMLDSAPublicKey pk;
    LvMLDSAPrivateKey::generate(levelOf(file["algorithm"].str()), pk, sk, seed.data());
    if (pk.keyBytes != bytes(group, "publicKey")) return Outcome::Rejected;
    return signCase(sk, group, test);
}

Outcome signNoSeed(const Json& file, const Json& group, const Json& test) {
    const std::vector<char> raw = bytes(group, "privateKey");
    LvMLDSAPrivateKey sk;
    if (sk.set(raw.data(), static_cast<int>(raw.size())) != levelOf(file["algorithm"].str())) return Outcome::Rejected;
    return signCase(sk, group, test);
}

Outcome verifyCase(const Json& file, const Json& group, const Json& test) {
    const std::vector<char> raw = bytes(group, "publicKey");
    LvMLDSAPublicKey pk;
    // A key of another length throws here, which counts as a rejection.
    if (pk.set(raw.data(), static_cast<int>(raw.size())) != levelOf(file["algorithm"].str())) return Outcome::Rejected;
    return pk.verify(bytes(test, "msg"), bytes(test, "sig"), bytes(test, "ctx")) ? Outcome::Accepted
                                                                                 : Outcome::Rejected;
}

const bool regSeed = wycheproof::registerHandler(
    {"mldsa_sign_seed_schema.json", supports,
     [](const Json& f, const Json& g, const Json& t) -> wycheproof::Result { return signSeed(f, g, t); }});
const bool regNoSeed = wycheproof::registerHandler(
    {"mldsa_sign_noseed_schema.json", supports,
     [](const Json& f, const Json& g, const Json& t) -> wycheproof::Result { return signNoSeed(f, g, t); }});
const bool regVerify = wycheproof::registerHandler(
    {"mldsa_verify_schema.json", supports,
     [](const Json& f, const Json& g, const Json& t) -> wycheproof::Result { return verifyCase(f, g, t); }});

}  // namespace

#endif
