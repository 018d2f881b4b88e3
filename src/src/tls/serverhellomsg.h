#pragma once
// The ServerHello of TLS 1.0 to 1.3 and the TLS 1.3 HelloRetryRequest, which
// shares its structure and differs only by a fixed random. The version on the
// wire (`serverVersion`) is kept apart from the negotiated one
// (`protocolVersion`, from supported_versions under TLS 1.3).
//
// As for the ClientHello, every list ends exactly at its declared length and
// nothing may follow the last field of the body or of an extension.
#include <cstdint>
#include <string>
#include <vector>

#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/handshake.h"
#include "src/src/tls/random.h"
#include "src/src/tls/tls13keyshare.h"
#include "src/src/tls/tlsciphersuite.h"

struct MRVctx;

namespace TLSAPI {

using TLSCompressionMethod = uint8_t;

class ServerHelloMsg : public HandshakeMsg {
public:
    VarLenInt<2> serverVersion;
    Random random;
    std::vector<unsigned char> sessionID;
    TLSCipherSuite cipherSuite = 0;
    TLSCompressionMethod compressionMethod = 0;
    bool extensionsPresent = false;
    std::vector<TlsExtension> extensions;
    int32_t extensionsDisabled;
    VarLenInt<2> protocolVersion;

    ServerHelloMsg(MRVctx* ctx, int32_t disableExtensions);
    ServerHelloMsg(const ServerHelloMsg&) = default;
    ServerHelloMsg& operator=(const ServerHelloMsg&) = default;
    ~ServerHelloMsg() override = default;

    void write(OutputBuffer& out) const override;
    // The body alone: 0; 1 a field cut short; 2 a session id above 32 bytes;
    // 4 an extension list that does not end at its length or bytes after it.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    int generateRandom(std::string& error);
    // TLS 1.3 goes on the wire as 0x0303.
    void setProtocolVersion(const VarLenInt<2>& version);
    void setCipherSuite(TLSCipherSuite suite) { cipherSuite = suite; }
    void setCompressionMethod(TLSCompressionMethod method) { compressionMethod = method; }
    // Appends to the (initially empty) session id.
    void setSessionID(const std::vector<unsigned char>& id);
    const std::vector<unsigned char>& getSessionID() const { return sessionID; }
    void setHelloRetryRequest();
    bool isHelloRetryRequest() const;

    const TlsExtension* getExtensionFromServerHelloExtensionList(TLSExtensionType type) const;
    TlsExtension* getExtensionFromServerHelloExtensionList(TLSExtensionType type);

    // A share with a key carries group and key; one marked group-only, or
    // one without a domain, the 2-byte group alone (the HelloRetryRequest).
    void setServerKeyShare(const TLS13KeyShare& share);
    void setSelectedPSKIdentity(const VarLenInt<2>& index);
    void setProtocolVersionExtension(const VarLenInt<2>& version);
    void setRenegotiationInfoExtension(const RenegotiationInfo& info);
    // extended_master_secret (RFC 7627): always empty.
    void setExtendedMasterSecretExtension();
    void setSupportedSignatureAlgorithms(const SignatureAlgorithms& algorithms);

    // True when the first extension of the type decodes exactly. The share's
    // groupOnly flag, set by the caller, chooses the HelloRetryRequest form.
    bool getServerKeyShare(TLS13KeyShare& share) const;
    bool getSelectedPSKIdentity(VarLenInt<2>& index) const;
    bool getProtocolVersionExtension(VarLenInt<2>& version) const;
    bool getRenegotiationInfoExtension(RenegotiationInfo& out) const;
    bool getCookieData(CookieData& out) const;

private:
    void place(TLSExtensionType type, const OutputBuffer& data);
};

}  // namespace TLSAPI
