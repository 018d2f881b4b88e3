// AES key wrap vectors (keywrap_test_schema_v1, "AES-WRAP") through LvAesWrap:
// the ciphertext must unwrap to the message and the message wrap to it.
#include <string>

#include "LvException.h"
#include "lvaeswrap.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using Bytes = std::vector<uint8_t>;

bool supports(const Json& file) { return file["algorithm"].str() == "AES-WRAP"; }

Outcome run(const Json&, const Json&, const Json& test) {
    const Bytes key = wycheproof::unhex(test["key"].str()), msg = wycheproof::unhex(test["msg"].str()),
                ct = wycheproof::unhex(test["ct"].str());
    LvAesWrap w(key.data(), key.size());
    // Wrapping adds 8 octets, so a shorter ciphertext would make the unsigned subtraction below
    // wrap around.
    if (ct.size() < 8) return Outcome::Rejected;
    // The spare octet keeps the buffer non-empty when ct has exactly 8 octets. For 24 octets it
    // holds 17, unwrap is told 16, and resize drops the last.
    Bytes plain(ct.size() - 8 + 1);
    if (w.unwrap(plain.data(), ct.size() - 8, ct.data(), ct.size()) != LV_AES_WRAP_OK) return Outcome::Rejected;
    plain.resize(ct.size() - 8);
    if (plain != msg) return Outcome::Rejected;
    Bytes in = msg, out(msg.size() + 8);
    // Key wrap uses no randomness, so wrapping the message must reproduce ct exactly.
    if (w.wrap(in.data(), in.size(), out.data(), out.size()) != LV_AES_WRAP_OK || out != ct) return Outcome::Rejected;
    return Outcome::Accepted;
}

const bool reg = wycheproof::registerHandler({"keywrap_test_schema_v1.json", supports, run});

}  // namespace
