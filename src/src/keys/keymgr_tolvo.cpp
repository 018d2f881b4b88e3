// The key manager's remote-signing device: a message digest is signed by
// sending its DER DigestInfo in Base64 within the profile's session (the
// client is set up in keymgr_remote.cpp). The signature the service returns
// counts only when the signing certificate's key verifies it.
#include <cstring>
#include <string>
#include <vector>

#include "src/src/keys/keymgr.h"
#include "src/src/keys/keymgr_digest.h"
#include "src/api/core/base64api.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/profileapi_int.h"

namespace {

// The service answered success but its signature is missing, unusable or
// not made by the user's key.
constexpr int kSignServiceError = 82;

// Holds a buffer the C interface handed out and releases it with
// mrvDeleteBuffer when the scope ends (or at once, through executeNow).
struct BufferGuard {
    BufferGuard(void** b, long* n) : buffer(b), length(n) {}
    ~BufferGuard() { executeNow(); }
    BufferGuard(const BufferGuard&) = delete;
    BufferGuard& operator=(const BufferGuard&) = delete;
    void executeNow()
    {
        if (*buffer != nullptr)
            (void)mrvDeleteBuffer(*buffer, *length > 0 ? *length : 0);
        *buffer = nullptr;
        *length = 0;
    }
    void** buffer;
    long* length;
};

}  // namespace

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
    char* text = nullptr;
    long textLength = 0;
    BufferGuard textGuard(reinterpret_cast<void**>(&text), &textLength);
    if (mrvBase64EncodeMem(info.data(), static_cast<long>(info.size()), &text, &textLength, 0) != 0 ||
        text == nullptr)
        return EKM_MEMORY;

    const TolvoResult result = tolvoClient->sign(text, static_cast<std::size_t>(textLength), tolvoSessionId);
    textGuard.executeNow();
    if (result.code != 0)
        return result.code;
    // Success needs a signature that decodes, fits and is the user's.
    const std::string& b64 = result.signData;
    if (b64.empty())
        return kSignServiceError;
    void* sig = nullptr;
    long sigLength = 0;
    BufferGuard sigGuard(&sig, &sigLength);
    if (mrvBase64DecodeMem(b64.data(), static_cast<long>(b64.size()), &sig, &sigLength) != 0 || sig == nullptr ||
        sigLength <= 0)
        return kSignServiceError;
    // An over-long signature never verifies; a valid one too long for the
    // caller's buffer is the caller's.
    const unsigned char* bytes = static_cast<const unsigned char*>(sig);
    if (sigLength > 0xFFFF || !remoteSignatureVerifies(digest, length, hash, bytes, static_cast<int>(sigLength)))
        return kSignServiceError;
    if (sigLength > outputLength)
        return EKM_BAD_ARGS;
    std::memcpy(output, bytes, static_cast<std::size_t>(sigLength));
    outputLength = static_cast<int>(sigLength);
    return EKM_OK;
}
