// The key manager's remote-signing device: the client of the remote-signing
// service is set up from the profile at device initialisation, and a message
// digest is signed by sending its DER DigestInfo in Base64 within the
// profile's session.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Base64.h"
#include "algmap.h"
#include "asnobjid.h"
#include "keymgr.h"
#include "keymgr_digest.h"
#include "libut/StrUtils.h"
#include "src/api/mrvctx.h"

namespace {

// The service answered success but its signature is missing or not Base64.
constexpr int kSignServiceError = 82;

}  // namespace

int KeyManager::initTolvo()
{
    const MrvProfile* profile = mrvCtx != nullptr ? mrvCtx->cfgManager.getProfile() : nullptr;
    std::string url;
    std::string session;
    if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_TOLVO_URL, url) != 0 || url.empty() ||
        profile->getAttr(MRVPROFILE_ATTR_TOLVO_PARAM, session) != 0 || session.empty())
        return EKM_NO_P11_LIB;
    tolvoSessionId = session;
    tolvoClient->init(url.c_str());
    return EKM_OK;
}

int KeyManager::tolvoSign(const unsigned char* digest, int length, unsigned char* output, int& outputLength,
                          LvHashAlgo hash)
{
    const int expected = keymgr_digest::digestLength(hash);
    if (expected <= 0)
        return EKM_MEMORY;
    // The DigestInfo takes the hash's length from the digest; a shorter or
    // longer digest is the caller's mistake.
    if (length != expected)
        return EKM_BAD_ARGS;
    std::vector<unsigned char> info;
    if (!keymgr_digest::digestInfo(hash, digest, info))
        return EKM_MEMORY;
    std::string text(4 * ((info.size() + 2) / 3), '\0');
    const long n = base64_encode_buffer(info.data(), static_cast<long>(info.size()), &text[0]);
    if (n <= 0)
        return EKM_MEMORY;
    text.resize(static_cast<std::size_t>(n));

    TolvoResult result = tolvoClient->sign(text.c_str(), text.size(), tolvoSessionId);
    if (result.code != 0)
        return result.code;
    // Success needs a signature: an empty or undecodable one is the service's fault.
    const std::string& b64 = result.signData;
    if (b64.empty() || b64.size() % 4 != 0)
        return kSignServiceError;
    std::vector<unsigned char> sig(b64.size() / 4 * 3);
    const long got = base64_decode_buffer(b64.data(), static_cast<long>(b64.size()), sig.data());
    if (got <= 0)
        return kSignServiceError;
    if (got > outputLength)
        return EKM_BAD_ARGS;
    std::memcpy(output, sig.data(), static_cast<std::size_t>(got));
    outputLength = static_cast<int>(got);
    return EKM_OK;
}
