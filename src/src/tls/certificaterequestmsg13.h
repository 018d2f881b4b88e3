#pragma once
// The TLS 1.3 CertificateRequest: a certificate_request_context and the raw
// extension list (wire order, duplicates and unknown types kept), with the
// signature_algorithms and certificate_authorities getters the client uses.
#include <list>
#include <memory>
#include <vector>

#include "src/src/tls/clienthellomsg.h"
#include "dname.h"
#include "src/src/tls/handshake.h"

namespace TLSAPI {

class CertificateRequestMsg13 : public HandshakeMsg {
public:
    CertificateRequestMsg13();

    void write(OutputBuffer& out) const override;
    // 0 decoded; 1 the body ended early; 4 the extension list does not end
    // exactly at its declared length.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    // Replaces the data of the first signature_algorithms extension in place,
    // or appends one.
    void setSignatureAlgorithms(const SignatureAlgorithms& algorithms);
    // The first signature_algorithms extension; false when there is none or
    // its data is malformed.
    bool getSignatureAlgorithms(SignatureAlgorithms& out) const;
    // Appends the names of every certificate_authorities extension; an
    // extension that is malformed adds nothing and ends the walk. Names that
    // do not decode are skipped.
    void getCertificateAuthorities(std::list<std::shared_ptr<DistinguishedName>>& out) const;
    // True when no authority is named or `name` is among them.
    bool checkCertificateAuthorities(const DistinguishedName& name) const;

    VarLenVector<VarLenInt<1>, 1, 0, 255> certificateRequestContext;
    std::vector<TlsExtension> extensions;
};

}  // namespace TLSAPI
