#include "src/src/tls/tlsecdsa.h"

#include <climits>

#include "dsapukey.h"
#include "src/src/tls/tlssigning.h"

namespace TLSAPI {

namespace {

// The whole buffer is one Dss-Sig-Value in DER, as every other verifier
// reads it: a BER or padded form is no signature.
bool readSignature(const unsigned char* der, std::size_t length, DSASignature& sig)
{
    if (length > static_cast<std::size_t>(LONG_MAX))
        return false;
    return sig.readDer(der, static_cast<unsigned long>(length)) == 1;
}

}  // namespace

IOStatus TLSEcDsa::sign(const unsigned char* digest, std::size_t length, LvHashAlgo hash, unsigned char* output,
                        std::size_t& outputLength, std::string& error)
{
    const SignRequest req{"TLSEcDsa::sign. IO_INVALID_LENGTH", "TLSEcDsa::sign. keyManager.openSession error.",
                          "TLSEcDsa::sign. keyManager.createECDSARawSignature"};
    return runSigning(
        req, digest, length, output, outputLength, error,
        [&](int& produced) {
            return ctx->keyManager.createECDSARawSignature(KM_SIGN_RAW, digest, static_cast<int>(length), output,
                                                           produced, hash);
        },
        [](const unsigned char* sig, int produced) {
            DSASignature parsed;
            return readSignature(sig, static_cast<std::size_t>(produced), parsed);
        });
}

IOStatus TLSEcDsa::verify(ECPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                          const unsigned char* signature, std::size_t signatureLength)
{
    if (digest == nullptr || length == 0 || signature == nullptr || signatureLength == 0 ||
        length > static_cast<std::size_t>(INT_MAX))
        return IO_OUT_OF_BOUNDS;
    DSASignature sig;
    if (!readSignature(signature, signatureLength, sig))
        return IO_INTERNAL_ERROR;
    switch (key.verifySignatureDigest(digest, static_cast<int>(length), hash, sig)) {
    case 1:
        return IO_OK;
    case -1:
    case -3:
    case -4:
        return IO_VERIFY_FAILED;
    default:
        return IO_INTERNAL_ERROR;
    }
}

}  // namespace TLSAPI
