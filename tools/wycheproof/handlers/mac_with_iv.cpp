// MACs with an IV (mac_with_iv_test_schema_v1.json): AES-GMAC as GCM through
// LvGcm128 with the message as additional data and no plaintext. The tag must
// come out of an encryption and be accepted after a decryption of nothing. A tag
// shorter than 16 octets is refused by design (gcm_short_tag.h).
#include <string>
#include <vector>

#include "LvGcm128.h"
#include "gcm_short_tag.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using wycheproof::Result;
using Bytes = std::vector<uint8_t>;

// One GCM session over the additional data alone; true when it accepts the tag.
bool tagAccepted(LvGcm128& gcm, LvSymEncDir dir, const Bytes& iv, const Bytes& aad, const Bytes& tag) {
    LvOctet tail[16];
    gcm.init(dir, iv.data(), static_cast<unsigned>(iv.size()));
    gcm.stepAAD(aad.data(), static_cast<int>(aad.size()));
    gcm.finishAAD();
    if (gcm.finish(tail) != 0) return false;  // no plaintext, so no output
    return gcm.isAuthTagCorrect(tag.data(), static_cast<int>(tag.size()));
}

Result run(const Json&, const Json& group, const Json& test) {
    const Bytes key = wycheproof::unhex(test["key"].str()), iv = wycheproof::unhex(test["iv"].str()),
                msg = wycheproof::unhex(test["msg"].str()), tag = wycheproof::unhex(test["tag"].str());
    LvGcm128 gcm;
    gcm.setKey(key.data(), static_cast<unsigned>(key.size()));
    // An IV the mode refuses (the empty one) throws: a rejection.
    const bool made = tagAccepted(gcm, LV_SYM_ENC_DIR_ENCRYPT, iv, msg, tag);
    const LvOctMem fullTag = gcm.getAuthTag();
    const bool checked = tagAccepted(gcm, LV_SYM_ENC_DIR_DECRYPT, iv, msg, tag);
    if (group["tagSize"].integer() != 128) return gcmwp::shortTagOutcome(fullTag, tag, !made && !checked);
    return made && checked ? Outcome::Accepted : Outcome::Rejected;
}

const bool reg = wycheproof::registerHandler(
    {"mac_with_iv_test_schema_v1.json", [](const Json& file) { return file["algorithm"].str() == "AES-GMAC"; },
     run});

}  // namespace
