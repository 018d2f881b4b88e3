#pragma once
// CertificateVerify: the proof that the sender holds the private key of the
// certificate it sent, a signature over the handshake transcript. Also the
// signature-scheme rules the ServerKeyExchange signature shares.
#include <cstddef>
#include <string>
#include <vector>

#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/handshake.h"
#include "src/src/tls/tlsexchangekeyalgorithm.h"

namespace TLSAPI {

class TLSCipherSuiteBase;
class TLSSecurityParameters;
class TlsPublicKey;

using SignatureSchemeList = std::vector<SignatureAndHashAlgorithm>;

// Schemes the stack verifies: rsa_pkcs1 with SHA-1 (TLS 1.2 only), SHA-256,
// SHA-384, SHA-512 (TLS 1.2 only: TLS 1.3 does not allow PKCS#1 v1.5 in
// handshake signatures), ecdsa with SHA-256, SHA-384, SHA-512 (and SHA-1
// under TLS 1.2), rsa_pss_rsae with SHA-256, SHA-384, SHA-512.
bool tlsSchemeAccepted(const SignatureAndHashAlgorithm& scheme, bool tls13);
// The scheme is one of `offered` (compared on the wire codes).
bool tlsSchemeListed(const SignatureAndHashAlgorithm& scheme, const SignatureSchemeList& offered);
// The scheme's signature code fits the key (ecdsa an EC key, rsa and
// rsa_pss_rsae an RSA key).
bool tlsSchemeFitsKey(const SignatureAndHashAlgorithm& scheme, uint8_t keyAlgo);
// The scheme a TLS 1.2 signer uses with a key of `signature` (1 RSA, 3
// ECDSA): the first of `preferred` hashes (wire codes) that the peer listed,
// rsa_pkcs1 for an RSA key. Without a peer list (null) SHA-256.
// False when nothing fits.
bool tlsChooseScheme12(uint8_t signature, const std::vector<uint8_t>& preferred, const SignatureSchemeList* peerList,
                       SignatureAndHashAlgorithm& out);

// Hashes the TLS 1.3 signed content (64 spaces, the context string of
// `side`, a zero byte, then the first `length` bytes of `buffer`) with
// `hash`; the digest replaces the buffer's start and `length` becomes its
// size. The buffer holds at least 64 bytes.
void makeTLS13Digest(TLSConnectionEnd side, LvHashAlgo hash, unsigned char* buffer, std::size_t& length);

class CertificateVerifyMsg : public HandshakeMsg {
public:
    explicit CertificateVerifyMsg(const VarLenInt<2>& version);
    ~CertificateVerifyMsg() override;

    void write(OutputBuffer& out) const override;
    // 0, or 1 when the body ends early.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    // Signs the transcript with the local key. Under TLS 1.2 the scheme is
    // chosen here from the local key and `peerSchemes` (the server's
    // supported_signature_algorithms); under TLS 1.3 the caller sets
    // `algorithm` first. The local key's kind is taken from the key manager
    // of `suite`'s context. On failure `level`/`description` hold the alert.
    bool createSignature(TLSCipherSuiteBase* suite, TLSSecurityParameters* sp, TLSAlertLevel& level,
                         TLSAlertDescription& description, std::string& error,
                         const SignatureSchemeList* peerSchemes = nullptr);
    // Checks the peer's signature. `offered` are the schemes the local side
    // offered (signature_algorithms of its hello or request); a scheme
    // outside them, or one that does not fit the peer key, is refused.
    bool verifySignature(TLSCipherSuiteBase* suite, TlsPublicKey& peerKey, TLSSecurityParameters* sp,
                         TLSAlertLevel& level, TLSAlertDescription& description, std::string& error,
                         const SignatureSchemeList& offered);

    const VarLenInt<2>* version;  // the connection's, not owned
    SignatureAndHashAlgorithm algorithm;
    VarLenVector<VarLenInt<1>, 2, 0, 65535> signature;

    static constexpr std::size_t SIGNATURE_BUFFER = 32768;

private:
    bool withScheme() const { return *version == TLS_VERSION_33 || *version == TLS_VERSION_34; }
};

}  // namespace TLSAPI
