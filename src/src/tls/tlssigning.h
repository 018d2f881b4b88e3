#pragma once
// The signing steps shared by the RSA and ECDSA signature algorithms.
#include <climits>
#include <exception>
#include <string>

#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsasymmetricalgorithm.h"

namespace TLSAPI {

// Opens the token session the operation needs (PKCS#11 profiles only).
inline bool tlsOpenKeySession(MRVctx* ctx, int flags)
{
    return ctx->keyManager.deviceType != KDEV_PKCS11 || ctx->keyManager.openSession(flags) == 0;
}

// Closes the token session again unless the profile keeps it open or the PIN
// is entered outside the program.
inline void tlsCloseKeySession(MRVctx* ctx)
{
    KeyManager& km = ctx->keyManager;
    if (km.deviceType == KDEV_PKCS11 && !km.keepsSessionOpen() && !km.isPinExternal())
        km.closeSession();
}

template <typename Call, typename Check>
IOStatus TLSAsymmetricAlgorithm::runSigning(const SignRequest& req, const unsigned char* data, std::size_t length,
                                            unsigned char* output, std::size_t& outputLength, std::string& error,
                                            Call call, Check check)
{
    auto lengthError = [&]() {
        if (req.lengthText != nullptr)
            error = req.lengthText;
        return IO_OUT_OF_BOUNDS;
    };
    if (ctx == nullptr)
        return IO_INTERNAL_ERROR;
    if (data == nullptr || length == 0 || output == nullptr || outputLength == 0)
        return lengthError();
    const int keyLength = ctx->keyManager.signKeyLength;
    if (keyLength <= 0 || length > static_cast<std::size_t>(keyLength) ||
        outputLength < static_cast<std::size_t>(keyLength))
        return lengthError();
    if (!tlsOpenKeySession(ctx, KM_FLAG_SIGN_SESSION)) {
        error = req.sessionText;
        return IO_INTERNAL_ERROR;
    }
    int produced = outputLength > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(outputLength);
    int rc;
    try {
        rc = call(produced);
    } catch (const std::exception& e) {
        tlsCloseKeySession(ctx);
        error = std::string(req.callText) + ". " + e.what();
        return IO_INTERNAL_ERROR;
    }
    tlsCloseKeySession(ctx);
    if (rc == EKM_VRT_COM) {
        error = std::string(req.callText) + ". KMRet: EKM_VRT_COM. " + "VtGetLastError: " +
                std::to_string(ctx->lastDevError);
        return IO_INTERNAL_ERROR;
    }
    if (rc != EKM_OK) {
        error = std::string(req.callText) + ". KMRet: " + std::to_string(rc);
        return IO_INTERNAL_ERROR;
    }
    // Some device kinds answer 0 and sign elsewhere; only a real signature may
    // leave this layer.
    if (produced <= 0 || static_cast<std::size_t>(produced) > outputLength || !check(output, produced)) {
        error = std::string(req.callText) + ". KMRet: 0. No valid signature returned.";
        return IO_INTERNAL_ERROR;
    }
    outputLength = static_cast<std::size_t>(produced);
    return IO_OK;
}

}  // namespace TLSAPI
