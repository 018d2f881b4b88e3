#pragma once
// The client side of a TLS connection: TLS 1.0 to 1.3, the hello exchange
// with HelloRetryRequest and downgrade protection, the server's flights,
// (EC)DHE and RSA key exchange, client certificates, secure renegotiation,
// and resumption by session id (TLS 1.0-1.2) or by tickets (TLS 1.3).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/src/tls/certificateverifymsg.h"
#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/tlsconnection.h"
#include "src/src/tls/tlsecparameters.h"

namespace TLSAPI {

class CertificateMsg;
class CertificateRequestMsg;
class CertificateRequestMsg13;
class NewSessionTicketMsg;
class ServerHelloMsg;
class ServerKeyExchangeMsg;

class TLSClientConnection : public TLSConnection {
public:
    TLSClientConnection(MRVctx* ctx, const std::vector<TLSCipherSuite>& suites, const TLSOptions& options,
                        TLSContext& context);
    ~TLSClientConnection() override;

    int init() override;
    int initRehandshake() override;
    // The configured suites in the order of the suite tables: TLS 1.3 first
    // when it is enabled, then those of TLS 1.0-1.2 when one of them is.
    void filterSelectedCipherSuites() override;
    // The client's state machine. Without a message: the ClientHello.
    int processMessage(HandshakeMsg* message, OutputBuffer& toSend) override;
    // Before the ServerHello only it (or a HelloRequest, ignored) is taken.
    bool handshakeTypeExpected(uint8_t type) const override
    {
        return currentStep > HS_WAIT_HELLO || type == HT_SERVER_HELLO || type == HT_HELLO_REQUEST;
    }

    // A resumable session for the application to keep: 0, 6 nothing to
    // export, 7 the session cannot be written. Under TLS 1.3 each export
    // hands out (and drops) the next ticket.
    int getResumeParams(OutputBuffer& out);
    // Resets the connection and offers the given session in the next
    // ClientHello: 0, or 6 when the bytes are not a session.
    int setResumeParams(const unsigned char* bytes, long length);

    int createClientHello(OutputBuffer& out);
    // The second ClientHello after a HelloRetryRequest.
    int resendClientHello(TLSSupportedEllipticCurves group, const CookieData* cookie, OutputBuffer& out);
    int processServerHello(ServerHelloMsg* message, OutputBuffer& out);
    // After a HelloRetryRequest: the ServerHello keeps its version and suite.
    int verifyServerHello(ServerHelloMsg* message);
    int processNewSessionTicket(NewSessionTicketMsg* message);

    bool serverKeyExchangeDone = false;
    bool userPathReady = false;
    bool encryptedExtensionsReceived = false;
    bool certificateRequested = false;
    TLSContext& context;  // not owned; its options

    // The signature schemes of every ClientHello, in this order.
    static const SignatureSchemeList& offeredSignatureSchemes();

private:
    int processServerKeyExchange(ServerKeyExchangeMsg* message);
    int processServerHelloDone(OutputBuffer& toSend);
    int processCertificate(CertificateMsg* message);
    int processCertificateRequest(CertificateRequestMsg* message);
    int processCertificateRequestMsg13(CertificateRequestMsg13* message);
    int createCertificateMsgTLS13(OutputBuffer& toSend);
    int processServerFinished(FinishedMsg* message, OutputBuffer& toSend);
    // Builds the path of the user's certificate once: 0, 5, 7.
    int buildUserPath();
    // The binders of the tickets into the pre_shared_key of `hello`, over the
    // transcript so far and the hello up to its binders: 0, 3 or 7.
    int fillBinders(ClientHelloMsg& hello);
    bool optionOn(TLSOption id) const { return options.value(id) != 0; }
    bool versionEnabled(const VarLenInt<2>& v) const;
    // TLS 1.3 is on and a TLS 1.3 suite is configured.
    bool tls13On() const;

    // Per handshake.
    VarLenInt<2> offeredVersion;          // the highest version the ClientHello offered
    std::vector<VarLenInt<2>> offeredSuites;  // the suites it offered
    bool ticketsOffered = false;          // pre_shared_key was sent
    bool pskAccepted = false;             // the server selected one of them
    bool renegotiating = false;           // the handshake after a HelloRequest
    bool sendOwnCertificate = false;      // the answer to a request carries our path
    SignatureSchemeList requestedSchemes;  // of the server's TLS 1.2 CertificateRequest
    bool requestSchemesPresent = false;
    std::vector<unsigned char> requestContext;  // of the TLS 1.3 CertificateRequest

    // The end-entity certificate of the first handshake: a renegotiation must
    // show the same one.
    std::vector<unsigned char> firstServerCertificate;
};

}  // namespace TLSAPI
