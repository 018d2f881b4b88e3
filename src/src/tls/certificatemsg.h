#pragma once
// The Certificate handshake message of TLS 1.0 to 1.2: a list of DER
// certificates, end-entity first. The class is also where the peer's
// certificate is judged (validatePeerCertificate): the end-entity certificate's
// own fields first, then the path and status the core builds from its stores.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asnseql.h"
#include "src/src/tls/handshake.h"
#include "signcert.h"
#include "src/src/tls/tlsexchangekeyalgorithm.h"
#include "src/src/tls/tlspublickey.h"

struct MRVctx;
class CertificatePath;

namespace TLSAPI {

class SessionParameters;

// One DER certificate behind its 3-byte length.
using TLSCertificateBytes = VarLenVector<VarLenInt<1>, 3, 1, 16777215>;

// Results of validatePeerCertificate; the engine sends the alert named.
enum : int {
    PEER_CRT_OK = 0,
    PEER_CRT_INTERNAL = 1,       // internal_error
    PEER_CRT_BAD = 2,            // bad_certificate
    PEER_CRT_UNKNOWN_CA = 3,     // unknown_ca
    PEER_CRT_UNKNOWN = 4,        // certificate_unknown
    PEER_CRT_REVOKED = 5,        // certificate_revoked
    PEER_CRT_EXPIRED = 6,        // certificate_expired
    PEER_CRT_UNSUPPORTED = 7,    // unsupported_certificate
};

class CertificateMsg : public HandshakeMsg {
public:
    explicit CertificateMsg(MRVctx* ctx);
    ~CertificateMsg() override;

    void write(OutputBuffer& out) const override;
    // 0 decoded; 1 the body ended early or a certificate is empty; 4 the
    // list does not end exactly at its declared length.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    // Fills the message from a path, end-entity first: 0, or 7 when a
    // certificate cannot be encoded (those before it stay in the message).
    virtual IOStatus build(const CertificatePath& path);
    virtual void clear();
    virtual bool empty() const;
    // Decodes the certificates into `list` (replacing its contents unless the
    // message is empty); those that do not decode are dropped. The count.
    virtual int getCertificates(ASNsequenceList<SignedCertificate>& list) const;
    // Judges the peer's end-entity certificate (the first of `received`), see
    // the result codes above. On 0 the peer key and `peerCertificates` (the
    // path the core built) are set; otherwise both are left alone. `errorText`
    // is the connection's internal error text; `session` gives the signature
    // algorithm of the negotiated suite.
    virtual int validatePeerCertificate(uint64_t ignoreCrlCheck, TLSConnectionEnd localSide,
                                        TLSKeyExchangeAlgorithm keyExchange,
                                        ASNsequenceList<SignedCertificate>& received,
                                        ASNsequenceList<SignedCertificate>& peerCertificates,
                                        TlsPublicKey& peerKey, const SessionParameters& session,
                                        std::string& errorText);
    virtual void addCertificate(const unsigned char* bytes, std::size_t length);

    MRVctx* ctx;  // not owned
    std::vector<TLSCertificateBytes> certificates;

protected:
    // The checks shared by both versions. `selectedSignature` is the suite's
    // signature algorithm (1 RSA, 3 ECDSA), or 0 when the key may be RSA or EC.
    // `requiredUsage` is the keyUsage bit the certificate must carry.
    int judge(uint64_t ignoreCrlCheck, TLSConnectionEnd localSide, int selectedSignature, int requiredUsage,
              ASNsequenceList<SignedCertificate>& received, ASNsequenceList<SignedCertificate>& peerCertificates,
              TlsPublicKey& peerKey, std::string& errorText);
    // DER bytes of every certificate in message order.
    virtual void certificateBytes(std::vector<const TLSCertificateBytes*>& out) const;
};

}  // namespace TLSAPI
