#pragma once
// The ECDSA signature algorithm: signatures over a digest as the DER
// ECDSA-Sig-Value, made by the key manager and checked with the peer's key.
#include "src/src/tls/tlsasymmetricalgorithm.h"

namespace TLSAPI {

class TLSEcDsa : public TLSAsymmetricAlgorithm {
public:
    explicit TLSEcDsa(MRVctx* ctx) : TLSAsymmetricAlgorithm(ctx) {}

    uint8_t getClientCrtType() const override { return CLIENT_CRT_ECDSA_SIGN; }
    IOStatus sign(const unsigned char* digest, std::size_t length, LvHashAlgo hash, unsigned char* output,
                  std::size_t& outputLength, std::string& error) override;
    IOStatus verify(ECPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                    const unsigned char* signature, std::size_t signatureLength) override;
    using TLSAsymmetricAlgorithm::verify;
};

}  // namespace TLSAPI
