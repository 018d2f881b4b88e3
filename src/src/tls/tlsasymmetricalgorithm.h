#pragma once
// Signature algorithms of the cipher suites: signing and RSA decryption with the
// local key through the context's key manager (the private key never enters the
// TLS stack), verification with the peer's public key, and the premaster secret
// of the RSA key exchange.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LvHash.h"
#include "ecpubkey.h"
#include "src/src/tls/inputbuffer.h"
#include "src/src/tls/outputbuffer.h"
#include "rsapukey.h"
#include "src/src/tls/tlstypes.h"

struct MRVctx;

namespace TLSAPI {

// ClientCertificateType codes.
enum : uint8_t {
    CLIENT_CRT_RSA_SIGN = 1,
    CLIENT_CRT_ECDSA_SIGN = 64,
};

// Statuses: 0 success, 2 a bad or missing argument or length, 7 failure (key
// manager, token session, unsupported operation, malformed data), 9 signature
// invalid or decryption refused. Output lengths are the buffer size in and the
// result length out.
class TLSAsymmetricAlgorithm {
public:
    explicit TLSAsymmetricAlgorithm(MRVctx* ctx) : ctx(ctx) {}
    TLSAsymmetricAlgorithm(const TLSAsymmetricAlgorithm&) = delete;
    TLSAsymmetricAlgorithm& operator=(const TLSAsymmetricAlgorithm&) = delete;
    virtual ~TLSAsymmetricAlgorithm();

    virtual uint8_t getClientCrtType() const { return CLIENT_CRT_RSA_SIGN; }
    virtual IOStatus sign(const unsigned char* data, std::size_t length, LvHashAlgo hash, unsigned char* output,
                          std::size_t& outputLength, std::string& error) = 0;
    virtual IOStatus signPkcs1(LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                               unsigned char* output, std::size_t& outputLength, std::string& error);
    virtual IOStatus signPss(LvHashAlgo hash, const unsigned char* digest, std::size_t length, unsigned char* output,
                             std::size_t& outputLength, std::string& error);
    virtual IOStatus verify(RSAPublicKey& key, const unsigned char* data, std::size_t length,
                            const unsigned char* signature, std::size_t signatureLength);
    virtual IOStatus verifyPkcs1(RSAPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                                 const unsigned char* signature, std::size_t signatureLength);
    virtual IOStatus verifyPss(RSAPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                               const unsigned char* signature, std::size_t signatureLength);
    virtual IOStatus decrypt(const unsigned char* input, std::size_t length, unsigned char* output,
                             std::size_t& outputLength);
    // The RSA-encrypted premaster secret: `outputLength` bytes to `output`,
    // the decrypted message when it has that length, else `substitute`
    // (chosen without a branch on the plaintext). 0 for every ciphertext; 7
    // only when the key cannot be used at all, `output` holding `substitute`.
    virtual IOStatus decryptPreMaster(const unsigned char* input, std::size_t length, const unsigned char* substitute,
                                      unsigned char* output, std::size_t outputLength);
    virtual IOStatus verify(ECPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                            const unsigned char* signature, std::size_t signatureLength);

    // The 48-byte premaster secret of the RSA key exchange, appended to the
    // output: `version` (the caller passes the version the ClientHello offered)
    // and 46 bytes of the context's generator. 7 with the generator's text.
    IOStatus generatePreMasterSecret(const VarLenInt<2>& version, OutputBuffer& output, std::string& error);

protected:
    // What a signing operation hands the key manager, and its texts.
    struct SignRequest {
        const char* lengthText;   // null: status 2 without a text
        const char* sessionText;
        const char* callText;     // "<op>. keyManager.<call>"
    };
    // Checks, the token session around the key manager's call, and the result.
    // `call` runs the key manager with an int-sized output length and returns
    // its result; `check` says whether a signature that came back is one.
    template <typename Call, typename Check>
    IOStatus runSigning(const SignRequest& req, const unsigned char* data, std::size_t length,
                        unsigned char* output, std::size_t& outputLength, std::string& error, Call call,
                        Check check);

    MRVctx* ctx;  // not owned
};

}  // namespace TLSAPI
