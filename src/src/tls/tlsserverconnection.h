#pragma once
// The server end of a TLS connection: the decisions of the handshake (version,
// suite, curve, signature scheme, resumption by session id or ticket, client
// authentication) and the messages that carry them, for TLS 1.0 to 1.3. The
// engine hands every complete message from the client to processMessage.
#include <cstdint>
#include <string>
#include <vector>

#include "src/src/tls/certificateverifymsg.h"
#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/tlsconnection.h"
#include "src/src/tls/tlsecparameters.h"

namespace TLSAPI {

class SessionCache;
class ServerHelloMsg;
class ClientKeyExchangeMsg;
class CertificateMsg;

// The suite's name for log lines, or "0x" and at least four lower-case
// hexadecimal digits.
std::string CipherSuiteToString(TLSCipherSuite suite);

class TLSServerConnection : public TLSConnection {
public:
    static constexpr std::size_t TICKET_LENGTH = 96;

    TLSServerConnection(MRVctx* ctx, const std::vector<TLSCipherSuite>& suites, const TLSOptions& options,
                        SessionCache* sessionCache);
    ~TLSServerConnection() override;

    int init() override;
    int initRehandshake() override;
    void filterSelectedCipherSuites() override;
    int processMessage(HandshakeMsg* message, OutputBuffer& toSend) override;
    // Before the first ClientHello nothing else is taken.
    bool handshakeTypeExpected(uint8_t type) const override
    {
        return currentStep != HS_WAIT_HELLO || type == HT_CLIENT_HELLO;
    }

    // The DER subject names of the trusted CAs, for the CertificateRequest.
    int setUserDnList();
    int processClientHello(ClientHelloMsg* hello, OutputBuffer& toSend);
    int processClientKeyExch(ClientKeyExchangeMsg* message, OutputBuffer& toSend);
    // TLS 1.3: EncryptedExtensions, CertificateRequest, Certificate,
    // CertificateVerify and Finished.
    int processClientHelloExTLS13(ClientHelloMsg* hello, OutputBuffer& toSend);
    int emitNewSessionTicketTLS13(OutputBuffer& toSend);

    std::vector<std::vector<unsigned char>> userDnList;
    SessionCache* sessionCache;  // the context's; not owned
    uint64_t ticketCount = 0;
    bool newIdReserved = false;
    // 0 none, 1 required, 2 requested but optional.
    int32_t clientAuthMode = 0;
    TLSECParameters ecParameters;

private:
    int afterClientHello(ClientHelloMsg* hello, OutputBuffer& toSend);
    int afterClientFinished(FinishedMsg* message, OutputBuffer& toSend);
    // A ClientHello the client sent on its own on an established TLS 1.2
    // connection: a no_renegotiation warning, nothing else. 0 or 7.
    int refuseRenegotiation(OutputBuffer& toSend);
    int processClientCertificate(CertificateMsg* message);
    int processClientCertificateVerify(CertificateVerifyMsg* message);
    int negotiateVersion(const ClientHelloMsg& hello);
    bool suiteUsable(TLSCipherSuite suite, const ClientHelloMsg& hello) const;
    // A TLS 1.2 suite whose ServerKeyExchange is signed has a scheme to sign it with.
    bool keyExchangeSignable(TLSCipherSuite suite, const ClientHelloMsg& hello) const;
    // The finite-field group for a DHE suite: an RFC 7919 group the client
    // named (its first one we have), 0 for the RFC 5114 group where the
    // setting enables it for a client that names none, or -1 for no DHE.
    int dheGroupFor(const ClientHelloMsg& hello) const;
    // TLS 1.3 is on and a TLS 1.3 suite is configured.
    bool tls13Enabled() const;
    int sendServerFlight12(ClientHelloMsg& hello, ServerHelloMsg& serverHello, OutputBuffer& toSend);
    int processClientHelloTLS13(ClientHelloMsg& hello, ServerHelloMsg& serverHello, OutputBuffer& toSend);
    int resumeWithTicket(ClientHelloMsg& hello, ServerHelloMsg& serverHello, SecretBytes& psk);
    void dropPeerCertificate();
    // Gives back the session id this handshake reserved and did not store.
    void releaseReservedId();

    // State of the handshake under way.
    VarLenInt<2> clientHelloVersion;  // legacy_version, checked in the RSA premaster
    bool renegotiating = false;
    bool clientKeyExchangeSeen = false;
    bool certificateVerifyOwed = false;   // a non-empty client Certificate came
    bool peerCertificateAccepted = false;  // and its chain passed
    TLSCipherSuite retrySuite = 0;         // the suite named by our HelloRetryRequest
    SignatureSchemeList requestedSchemes;  // what our CertificateRequest listed
};

}  // namespace TLSAPI
