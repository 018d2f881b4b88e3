// Symmetric encryption vectors without authentication (ind_cpa_test_schema_v1.json)
// for AES-CBC with PKCS#5 padding through LvCbc.
#include <cstring>

#include "LvEcbCbc.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

bool supports(const Json &file) { return file["algorithm"].str() == "AES-CBC-PKCS5"; }

// Decryption comes first, so a vector with broken padding ends in an exception before encryption
// is tried. Both directions must match: decryption alone would not show that the suite produces
// this ciphertext.
Outcome run(const Json &, const Json &, const Json &test) {
    std::vector<uint8_t> key = wycheproof::unhex(test["key"].str()), iv = wycheproof::unhex(test["iv"].str()),
                         msg = wycheproof::unhex(test["msg"].str()), ct = wycheproof::unhex(test["ct"].str());
    // PKCS#5 padding is defined for 8-octet blocks; for the 16-octet blocks of AES the same rule
    // goes by the name PKCS#7.
    LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_PKCS7);
    cbc.setKey(key.data(), static_cast<unsigned>(key.size()));
    // A bad padding or length throws from finish: a rejection.
    std::vector<uint8_t> plain(ct.size() + 16);
    unsigned m = cbc.process(LV_SYM_ENC_DIR_DECRYPT, iv.data(), static_cast<unsigned>(iv.size()), ct.data(),
                             static_cast<unsigned>(ct.size()), plain.data());
    if (m != msg.size() || (m && std::memcmp(plain.data(), msg.data(), m) != 0)) return Outcome::Rejected;
    // Padding adds 1 to 16 octets: a 16-octet message fills all 32 octets here, and a 20-octet one
    // uses 32 of 36.
    std::vector<uint8_t> out(msg.size() + 16);
    // The IV is passed again, so this run starts from the vector's IV and not from the last block
    // of the decryption.
    unsigned n = cbc.process(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), static_cast<unsigned>(iv.size()), msg.data(),
                             static_cast<unsigned>(msg.size()), out.data());
    if (n != ct.size() || (n && std::memcmp(out.data(), ct.data(), n) != 0)) return Outcome::Rejected;
    return Outcome::Accepted;
}

const bool reg = wycheproof::registerHandler({"ind_cpa_test_schema_v1.json", supports, run});

}  // namespace
