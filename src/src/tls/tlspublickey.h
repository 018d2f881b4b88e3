#pragma once
// The peer's public key from its certificate: RSA or EC, with which one is set.
#include <cstdint>

#include "ecdomain.h"
#include "ecpubkey.h"
#include "rsapukey.h"

namespace TLSAPI {

// The TLS SignatureAlgorithm codes the stack uses; 8 stands for the
// rsa_pss_rsae schemes. The same alias as the cipher-suite table's, so that
// both headers can be included together.
using TLSSignatureAlgorithm = uint8_t;
enum : uint8_t {
    SIG_ANONYMOUS = 0,
    SIG_RSA = 1,
    SIG_DSA = 2,
    SIG_ECDSA = 3,
    SIG_RSA_PSS_RSAE = 8,
    SIG_NONE = 255,
};

class TlsPublicKey {
public:
    TlsPublicKey() = default;
    TlsPublicKey(const TlsPublicKey& other) { *this = other; }
    TlsPublicKey& operator=(const TlsPublicKey& other);

    void setRsaKey(const RSAPublicKey& key);
    // Copies both and binds the stored key to the stored domain.
    void setEcKey(const ECPublicKey& key, const ECDomainParameters& domain);
    RSAPublicKey& getRsa() { return rsa; }
    ECPublicKey& getEc() { return ec; }
    uint8_t getKeyAlgo() const { return keyAlgo; }

    RSAPublicKey rsa;
    ECPublicKey ec;
    ECDomainParameters ecDomain;
    uint8_t keyAlgo = SIG_NONE;
};

}  // namespace TLSAPI
