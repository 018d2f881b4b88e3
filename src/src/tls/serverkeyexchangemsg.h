#pragma once
// The ServerKeyExchange of the DHE and ECDHE suites: the server's ephemeral
// parameters and its signature over both hello randoms and the parameters.
#include <string>

#include "src/src/tls/certificateverifymsg.h"
#include "src/src/tls/handshake.h"
#include "src/src/tls/serverdhparams.h"
#include "src/src/tls/serverecdhparams.h"

namespace TLSAPI {

class TLSCipherSuiteBase;
class TLSSecurityParameters;
class TlsPublicKey;

class ServerKeyExchangeMsg : public HandshakeMsg {
public:
    ServerKeyExchangeMsg(TLSKeyExchangeAlgorithm keyExchange, const VarLenInt<2>* version);
    ~ServerKeyExchangeMsg() override;

    void write(OutputBuffer& out) const override;
    // The parameter block's status as it is (2 an empty value, 3 a curve not
    // supported); 1 when the body ends early.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    // Throws std::runtime_error for a curve other than 23, 24, 25.
    void setECDomain(TLSSupportedEllipticCurves curve);
    bool generateExchangeKey(TLSCipherSuiteBase* suite, TLSAlertLevel& level, TLSAlertDescription& description);
    // Client random, server random, then the parameters in wire form.
    void getDataToHash(const TLSSecurityParameters* sp, OutputBuffer& out) const;
    // The digest of that data (1 SHA-1, 3 SHA-256, 4 SHA-384, 5 SHA-512, 8
    // MD5); another algorithm throws std::runtime_error.
    void calculateHash(const TLSSecurityParameters* sp, LvHashAlgo algo, unsigned char* digest) const;

    // The server's signature. Under TLS 1.2 the scheme comes from the
    // client's signature_algorithms (`clientSchemes`; null when the client
    // sent none, which means SHA-1): the suite's hash first, then SHA-256,
    // SHA-384, SHA-512, SHA-1 only when listed. No fit: handshake_failure.
    bool createSignature(TLSCipherSuiteBase* suite, const TLSSecurityParameters* sp, TLSAlertLevel& level,
                         TLSAlertDescription& description, std::string& error,
                         const SignatureSchemeList* clientSchemes = nullptr);
    // The client's check with the server certificate's key. Under TLS 1.2
    // the scheme must be one the client offered (`offered`) and fit the key.
    bool verifySignature(TLSCipherSuiteBase* suite, TlsPublicKey& peerKey, const TLSSecurityParameters* sp,
                         TLSAlertLevel& level, TLSAlertDescription& description, std::string& error,
                         const SignatureSchemeList& offered);

    TLSKeyExchangeAlgorithm keyExchange;
    const VarLenInt<2>* version;  // the connection's, not owned
    ServerDHParams dhParams;
    ServerECDHParams ecdhParams;
    SignatureAndHashAlgorithm signatureAlgorithm;
    VarLenVector<VarLenInt<1>, 2, 0, 65535> signature;

private:
    bool tls12() const { return version != nullptr && *version == TLS_VERSION_33; }
    std::size_t paramsSize() const { return keyExchange == KEX_DHE ? dhParams.getSize() : ecdhParams.getSize(); }
    void writeParams(OutputBuffer& out) const {
        if (keyExchange == KEX_DHE)
            dhParams.writeTLS(out);
        else
            ecdhParams.writeTLS(out);
    }
};

}  // namespace TLSAPI
