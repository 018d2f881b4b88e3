#pragma once
// The CertificateRequest of TLS 1.0 to 1.2: the certificate types the server
// accepts, its signature algorithms (TLS 1.2 only) and the distinguished names
// of the authorities it trusts.
#include <string>
#include <vector>

#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/handshake.h"

namespace TLSAPI {

using TLSClientCertificateType = uint8_t;
using TLSHashAlgorithm = uint8_t;
// One DER distinguished name behind its 2-byte length.
using TLSDistinguishedNameBytes = VarLenVector<VarLenInt<1>, 2, 1, 65535>;

class CertificateRequestMsg : public HandshakeMsg {
public:
    explicit CertificateRequestMsg(const VarLenInt<2>& version);

    void write(OutputBuffer& out) const override;
    // 0 decoded; 1 the body ended early or a name is empty; 2 a type count or
    // a signature algorithm length out of bounds; 4 a list that does not end
    // exactly at its declared length.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    void addCrtType(TLSClientCertificateType type);
    bool checkCrtType(TLSClientCertificateType type) const;
    void addSupportedSignatureAlgorithm(TLSHashAlgorithm hash, uint8_t signature);
    // One DER name per string, in order.
    void addCertificateAuthorities(const std::vector<std::string>& names);

    const VarLenInt<2>* version;  // the connection's, not owned
    std::vector<TLSClientCertificateType> certificateTypes;
    std::vector<SignatureAndHashAlgorithm> supportedSignatureAlgorithms;
    std::vector<TLSDistinguishedNameBytes> certificateAuthorities;

private:
    bool tls12() const { return *version == TLS_VERSION_33; }
};

}  // namespace TLSAPI
