#pragma once
// The TLS 1.3 Certificate message: a certificate_request_context and entries
// of one DER certificate with its own extension block each.
#include <vector>

#include "src/src/tls/certificatemsg.h"

namespace TLSAPI {

struct TLS13CertificateEntry {
    TLSCertificateBytes certData;
    std::vector<TlsExtension> extensions;  // 2-byte total length on the wire

    std::size_t extensionsLength() const;
    std::size_t getSize() const { return certData.getSize() + 2 + extensionsLength(); }
};

class CertificateMsg13 : public CertificateMsg {
public:
    explicit CertificateMsg13(MRVctx* ctx);
    ~CertificateMsg13() override;

    void write(OutputBuffer& out) const override;
    // 0 decoded; 1 the body ended early or a cert_data is empty; 4 the list or
    // an entry's extension block does not end exactly at its declared length.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    // Removes every entry; the context is kept.
    void clear() override;
    bool empty() const override;
    int getCertificates(ASNsequenceList<SignedCertificate>& list) const override;
    // The side decides only the extended key usage the peer must hold; the
    // key may be RSA or EC whatever the suite.
    int validatePeerCertificate(uint64_t ignoreCrlCheck, TLSConnectionEnd localSide,
                                TLSKeyExchangeAlgorithm keyExchange, ASNsequenceList<SignedCertificate>& received,
                                ASNsequenceList<SignedCertificate>& peerCertificates, TlsPublicKey& peerKey,
                                const SessionParameters& session, std::string& errorText) override;
    void addCertificate(const unsigned char* bytes, std::size_t length) override;

    VarLenVector<VarLenInt<1>, 1, 0, 255> certificateRequestContext;
    std::vector<TLS13CertificateEntry> certificateList;

protected:
    void certificateBytes(std::vector<const TLSCertificateBytes*>& out) const override;

private:
    std::size_t listLength() const;
};

}  // namespace TLSAPI
