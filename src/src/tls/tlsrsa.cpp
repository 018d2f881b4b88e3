#include "src/src/tls/tlsrsa.h"

#include <climits>
#include <cstring>
#include <memory>

#include "libut/Dud.h"
#include "libut/StrUtils.h"
#include "src/src/tls/tlssigning.h"

namespace TLSAPI {

namespace {

const char kSignCall[] = "TLSRsa::sign. keyManager.createRawSignature";
const char kSignSession[] = "TLSRsa::sign. keyManager.openSession error.";

}  // namespace

// An RSA signature is exactly as long as the modulus.
static auto rsaLengthCheck(MRVctx* ctx)
{
    return [ctx](const unsigned char*, int produced) { return produced == ctx->keyManager.signKeyLength; };
}

IOStatus TLSRsa::sign(const unsigned char* data, std::size_t length, LvHashAlgo, unsigned char* output,
                      std::size_t& outputLength, std::string& error)
{
    const SignRequest req{"TLSRsa::sign. IO_INVALID_LENGTH", kSignSession, kSignCall};
    return runSigning(
        req, data, length, output, outputLength, error,
        [&](int& produced) {
            return ctx->keyManager.createRSARawSignature(KM_SIGN_RAW, data, static_cast<int>(length), output,
                                                         produced, LV_HASH_DHF_ALGO_SHA1);
        },
        rsaLengthCheck(ctx));
}

IOStatus TLSRsa::signPkcs1(LvHashAlgo hash, const unsigned char* digest, std::size_t length, unsigned char* output,
                           std::size_t& outputLength, std::string& error)
{
    const SignRequest req{"TLSRsa::signPkcs1. IO_INVALID_LENGTH", kSignSession, kSignCall};
    return runSigning(
        req, digest, length, output, outputLength, error,
        [&](int& produced) {
            MsgCtx msg;
            msg.opFlags = KM_SIGN_DIGEST_INFO;
            return ctx->keyManager.createMsgSignature(&msg, digest, static_cast<int>(length), output, produced, hash,
                                                      nullptr);
        },
        rsaLengthCheck(ctx));
}

IOStatus TLSRsa::signPss(LvHashAlgo hash, const unsigned char* digest, std::size_t length, unsigned char* output,
                         std::size_t& outputLength, std::string& error)
{
    const SignRequest req{nullptr, "TLSRsa::signPss. keyManager.openSession error.",
                          "TLSRsa::signPss. keyManager.createRawSignature"};
    return runSigning(
        req, digest, length, output, outputLength, error,
        [&](int& produced) {
            MsgCtx msg;
            msg.opFlags = KM_SIGN_PSS;
            return ctx->keyManager.createMsgSignature(&msg, digest, static_cast<int>(length), output, produced, hash,
                                                      nullptr);
        },
        rsaLengthCheck(ctx));
}

IOStatus TLSRsa::verify(RSAPublicKey& key, const unsigned char* data, std::size_t length,
                        const unsigned char* signature, std::size_t signatureLength)
{
    const int modulusBytes = key.keyBytes();
    if (data == nullptr || length == 0 || signature == nullptr || signatureLength == 0 || modulusBytes <= 0 ||
        signatureLength > static_cast<std::size_t>(modulusBytes) || length > static_cast<std::size_t>(INT_MAX))
        return IO_OUT_OF_BOUNDS;
    const std::size_t blockLength = static_cast<std::size_t>(modulusBytes);
    std::unique_ptr<unsigned char[]> block(new unsigned char[blockLength]);
    if (mic_pad(block.get(), modulusBytes, data, static_cast<int>(length)) != 1)
        return IO_INTERNAL_ERROR;
    const int rc = key.verifyRaw(block.get(), static_cast<unsigned>(blockLength), signature,
                                 static_cast<unsigned>(signatureLength));
    ZeroizeMemory(block.get(), blockLength);
    switch (rc) {
    case 0:
        return IO_OK;
    case 1:
    case 2:
        return IO_VERIFY_FAILED;
    default:
        return IO_INTERNAL_ERROR;
    }
}

IOStatus TLSRsa::verifyPkcs1(RSAPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                             const unsigned char* signature, std::size_t signatureLength)
{
    if (digest == nullptr || length == 0 || signature == nullptr || signatureLength == 0 || length > UINT_MAX ||
        signatureLength > UINT_MAX)
        return IO_OUT_OF_BOUNDS;
    return key.verifySignatureDigestPkcsV15(digest, static_cast<unsigned>(length), hash, signature,
                                            static_cast<unsigned>(signatureLength)) == 0
               ? IO_OK
               : IO_VERIFY_FAILED;
}

IOStatus TLSRsa::verifyPss(RSAPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                           const unsigned char* signature, std::size_t signatureLength)
{
    if (digest == nullptr || length == 0 || signature == nullptr || signatureLength == 0 || length > UINT_MAX ||
        signatureLength > UINT_MAX)
        return IO_OUT_OF_BOUNDS;
    return key.verifySignatureDigestPkcsPss(digest, static_cast<unsigned>(length), hash, signature,
                                            static_cast<unsigned>(signatureLength), LV_MGF_ALGO_MGF1, hash,
                                            static_cast<long>(length)) == 0
               ? IO_OK
               : IO_VERIFY_FAILED;
}

IOStatus TLSRsa::decrypt(const unsigned char* input, std::size_t length, unsigned char* output,
                         std::size_t& outputLength)
{
    if (ctx == nullptr)
        return IO_INTERNAL_ERROR;
    if (input == nullptr || length == 0 || output == nullptr || outputLength == 0)
        return IO_OUT_OF_BOUNDS;
    const int keyLength = ctx->keyManager.decryptKeyLength;
    if (keyLength <= 0 || length > static_cast<std::size_t>(keyLength) ||
        outputLength < static_cast<std::size_t>(keyLength))
        return IO_OUT_OF_BOUNDS;
    if (!tlsOpenKeySession(ctx, KM_FLAG_DECRYPT_SESSION))
        return IO_INTERNAL_ERROR;
    int produced = outputLength > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(outputLength);
    int rc;
    try {
        rc = ctx->keyManager.decryptRSARaw(input, static_cast<int>(length), output, produced);
    } catch (const std::exception&) {
        rc = -1;
    }
    tlsCloseKeySession(ctx);
    // With room for the modulus no message is too long for the output
    // (EKM_BAD_ARGS); were one, it would be a refusal of the block as well.
    if (rc == EKM_KEY_REFUSED || rc == EKM_BAD_ARGS)
        return IO_VERIFY_FAILED;
    if (rc != EKM_OK || produced < 0 || static_cast<std::size_t>(produced) > outputLength)
        return IO_INTERNAL_ERROR;
    outputLength = static_cast<std::size_t>(produced);
    return IO_OK;
}

IOStatus TLSRsa::decryptPreMaster(const unsigned char* input, std::size_t length, const unsigned char* substitute,
                                  unsigned char* output, std::size_t outputLength)
{
    if (ctx == nullptr || substitute == nullptr || output == nullptr || outputLength == 0 ||
        outputLength > static_cast<std::size_t>(INT_MAX))
        return IO_INTERNAL_ERROR;
    std::memmove(output, substitute, outputLength);
    if (!tlsOpenKeySession(ctx, KM_FLAG_DECRYPT_SESSION))
        return IO_INTERNAL_ERROR;
    // A length beyond an int is beyond any modulus: the key manager refuses
    // it as it refuses every ciphertext longer than the modulus.
    const int inputLength = length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
    int rc;
    try {
        rc = ctx->keyManager.decryptRSAPremaster(input, inputLength, substitute, output,
                                                 static_cast<int>(outputLength));
    } catch (const std::exception&) {
        std::memmove(output, substitute, outputLength);
        rc = -1;
    }
    tlsCloseKeySession(ctx);
    return rc == EKM_OK ? IO_OK : IO_INTERNAL_ERROR;
}

}  // namespace TLSAPI
