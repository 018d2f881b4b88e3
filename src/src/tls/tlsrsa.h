#pragma once
// The RSA signature algorithm: the TLS 1.0/1.1 signature over MD5 and SHA-1,
// PKCS#1 v1.5 and RSA-PSS over a digest, and decryption of the RSA-encrypted
// premaster secret.
#include "src/src/tls/tlsasymmetricalgorithm.h"

namespace TLSAPI {

class TLSRsa : public TLSAsymmetricAlgorithm {
public:
    explicit TLSRsa(MRVctx* ctx) : TLSAsymmetricAlgorithm(ctx) {}

    // A PKCS#1 v1.5 block of type 1 around the bytes, without DigestInfo (the
    // 36 bytes of MD5 and SHA-1); the hash plays no part.
    IOStatus sign(const unsigned char* data, std::size_t length, LvHashAlgo hash, unsigned char* output,
                  std::size_t& outputLength, std::string& error) override;
    IOStatus signPkcs1(LvHashAlgo hash, const unsigned char* digest, std::size_t length, unsigned char* output,
                       std::size_t& outputLength, std::string& error) override;
    // MGF1 over the same hash, a salt as long as the digest.
    IOStatus signPss(LvHashAlgo hash, const unsigned char* digest, std::size_t length, unsigned char* output,
                     std::size_t& outputLength, std::string& error) override;
    IOStatus verify(RSAPublicKey& key, const unsigned char* data, std::size_t length, const unsigned char* signature,
                    std::size_t signatureLength) override;
    IOStatus verifyPkcs1(RSAPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                         const unsigned char* signature, std::size_t signatureLength) override;
    IOStatus verifyPss(RSAPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                       const unsigned char* signature, std::size_t signatureLength) override;
    // 9 for a block the key refuses (a bad padding, an empty message).
    IOStatus decrypt(const unsigned char* input, std::size_t length, unsigned char* output,
                     std::size_t& outputLength) override;
    IOStatus decryptPreMaster(const unsigned char* input, std::size_t length, const unsigned char* substitute,
                              unsigned char* output, std::size_t outputLength) override;
    using TLSAsymmetricAlgorithm::verify;
};

}  // namespace TLSAPI
