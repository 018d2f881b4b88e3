// AEAD vectors (aead_test_schema_v1.json) for AES-GCM through LvGcm128: the
// case passes when encryption reproduces ct and tag and decryption of ct
// gives msg with the tag accepted. A tag shorter than 16 octets is refused by
// design (gcm_short_tag.h).
#include <cstring>

#include "LvGcm128.h"
#include "gcm_short_tag.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

// Another AEAD in the same schema gets false here, so this handler never runs it as AES-GCM.
bool supports(const Json &file) { return file["algorithm"].str() == "AES-GCM"; }

// One LvGcm128 serves both directions with the key set once; init starts each direction with the
// same IV, and the AAD goes in before the data. An exception on the way leaves run and is counted
// by the runner as a rejection.
wycheproof::Result run(const Json &, const Json &group, const Json &test) {
    std::vector<uint8_t> key = wycheproof::unhex(test["key"].str()), iv = wycheproof::unhex(test["iv"].str()),
                         aad = wycheproof::unhex(test["aad"].str()), msg = wycheproof::unhex(test["msg"].str()),
                         ct = wycheproof::unhex(test["ct"].str()), tag = wycheproof::unhex(test["tag"].str());
    LvGcm128 gcm;
    gcm.setKey(key.data(), static_cast<unsigned>(key.size()));

    // The 16 spare octets also keep data() a real pointer when the message is empty.
    std::vector<uint8_t> out(msg.size() + 16);
    gcm.init(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), static_cast<unsigned>(iv.size()));
    gcm.stepAAD(aad.data(), static_cast<int>(aad.size()));
    gcm.finishAAD();
    unsigned n = gcm.step(msg.data(), static_cast<unsigned>(msg.size()), out.data());
    n += gcm.finish(out.data() + n);
    // The length is compared first, so memcmp never reads past ct; at zero octets it is skipped,
    // as an empty vector's data() may be null.
    const bool ciphertextMatches = n == ct.size() && (n == 0 || std::memcmp(out.data(), ct.data(), n) == 0);
    // The verdict is kept apart from ciphertextMatches, because the short-tag branch below needs
    // the two separately.
    const bool tagMade = gcm.isAuthTagCorrect(tag.data(), static_cast<int>(tag.size()));
    const bool encryptionMatches = ciphertextMatches && tagMade;
    // The tag is read here because the next init starts the decryption on the same object.
    const LvOctMem fullTag = gcm.getAuthTag();

    std::vector<uint8_t> plain(ct.size() + 16);
    gcm.init(LV_SYM_ENC_DIR_DECRYPT, iv.data(), static_cast<unsigned>(iv.size()));
    gcm.stepAAD(aad.data(), static_cast<int>(aad.size()));
    gcm.finishAAD();
    unsigned m = gcm.step(ct.data(), static_cast<unsigned>(ct.size()), plain.data());
    m += gcm.finish(plain.data() + m);
    const bool tagAccepted = gcm.isAuthTagCorrect(tag.data(), static_cast<int>(tag.size()));
    const bool plainMatches = m == msg.size() && (m == 0 || std::memcmp(plain.data(), msg.data(), m) == 0);
    const bool decryptionMatches = tagAccepted && plainMatches;
    // For a tag of, say, 96 bits, the text must still match in both directions. The last argument
    // is true only if the 12-octet tag was turned down after encryption and again after
    // decryption; one acceptance makes it false.
    if (group["tagSize"].integer() != 128) {
        if (!ciphertextMatches || !plainMatches) return Outcome::Rejected;
        return gcmwp::shortTagOutcome(fullTag, tag, !tagMade && !tagAccepted);
    }

    return encryptionMatches && decryptionMatches ? Outcome::Accepted : Outcome::Rejected;
}

const bool reg = wycheproof::registerHandler({"aead_test_schema_v1.json", supports, run});

}  // namespace
