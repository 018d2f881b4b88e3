#pragma once
// One TLS connection seen from one side, the common base of the client and the
// server handshakes. The engine is buffer-in, buffer-out: it assembles records
// and messages from whatever bytes the caller hands in, dispatches them by
// content type, keeps the pending alert, protects application data, and
// offers the handshakes the shared services: cipher-suite changes, Finished,
// KeyUpdate and the certificates of both ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/src/validation/certpath.h"
#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/handshake.h"
#include "src/src/tls/inputbuffer.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/tlsapi.h"
#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlsctx.h"
#include "src/src/tls/tlspublickey.h"
#include "src/src/tls/tlsrecord.h"
#include "src/src/tls/tlssecurityparameters.h"
#include "src/src/tls/tlstypes.h"

struct MRVctx;
class SignedCertificate;

namespace TLSAPI {

class ServerHelloMsg;
class CertificateMsg;
class KeyUpdateMsg;

enum HandshakeStep : int32_t {
    HS_SEND_HELLO = 1,
    HS_WAIT_HELLO = 2,
    HS_WAIT_FLIGHT = 4,
    HS_WAIT_CHANGE_CIPHER_SPEC = 8,
    HS_WAIT_FINISHED = 16,
    HS_CONNECTED = 32,
};

class TLSConnection {
public:
    // Handshake messages above this size are refused before they are buffered.
    static constexpr std::size_t MAX_HANDSHAKE_MESSAGE = 256 * 1024;
    // Declined early data a server skips at most, counted as record payload
    // bytes: four records of the largest protected size (2^14 + 256 each).
    static constexpr std::size_t MAX_SKIPPED_EARLY_DATA = 4 * (16384 + 256);

    TLSConnection(MRVctx* ctx, TLSConnectionEnd end, const std::vector<TLSCipherSuite>& suites,
                  const TLSOptions& options);
    TLSConnection(const TLSConnection&) = delete;
    TLSConnection& operator=(const TLSConnection&) = delete;

    // Subclass hooks, in this order.
    virtual ~TLSConnection();
    // Prepares a new connection: 0, or the status of the server's certificate
    // paths (5, 7).
    virtual int init();
    // Prepares a new handshake on the connection; subclasses extend it and set
    // the first step.
    virtual int initRehandshake();
    // Narrows `cipherSuites` to what this side may offer or accept.
    virtual void filterSelectedCipherSuites() = 0;
    // One decoded handshake message (null: a client is asked for its
    // ClientHello). Status 0, or 3 with the alert recorded, or another status.
    virtual int processMessage(HandshakeMsg* message, OutputBuffer& toSend) = 0;
    // False for a handshake type the current step cannot take at all.
    virtual bool handshakeTypeExpected(uint8_t) const { return true; }

    // Releases the records, the four suites and the verify data.
    void deinit();

    // The input loop: `toSend` receives what must go to the peer, `appData`
    // the application data that arrived. 0, 1 more input (`*length` the
    // missing byte count of an incomplete record), 2 bad arguments, 3 a fatal
    // alert recorded, 4 an alert received, 7 internal error.
    int processData(const unsigned char* data, long* length, OutputBuffer& toSend, OutputBuffer& appData);
    // processData, then on status 3 the pending alert after what the call
    // made before the fault; a peer that never sent a record header gets
    // nothing (alertWithheld).
    int unprotect(const unsigned char* data, long* length, OutputBuffer& toSend, OutputBuffer& appData);
    // Application data as records; 2 until the handshake is complete.
    int protect(const unsigned char* data, long length, OutputBuffer& out);
    // One complete record.
    int processRecord(TLSRecord* record, OutputBuffer& toSend, OutputBuffer& appData);
    // Reads and processes the record at the start of the `n` bytes at `p`:
    // processRecord's status, -1 when the record is incomplete (`missing`
    // bytes at least), or 3 with the alert recorded; `consumed` its size.
    int takeRecord(const unsigned char* p, std::size_t n, std::size_t& consumed, std::size_t& missing,
                   OutputBuffer& toSend, OutputBuffer& appData);
    // Server, TLS 1.3, early data declined: drops the record just read (`st`
    // its read status, `header` its content type byte, `consumed` its size)
    // when it is early data: a record that fails deprotection with the
    // handshake key or, after a HelloRetryRequest, a plaintext
    // application_data record. 0 when dropped, 3 (unexpected_message) past
    // MAX_SKIPPED_EARLY_DATA, -1 for any other record; the first record that
    // opens ends the skipping.
    int skipEarlyData(IOStatus st, uint8_t header, const TLSRecord& record, std::size_t consumed);
    // Records the alert for a failed record read: 3.
    int readStatusToAlert(IOStatus st);
    // Lets the next unprotect calls open TLS 1.3 application data straight
    // into `room` bytes at `at` (null: none), ahead of appData; used counts
    // what arrived there. The memory must stay valid until it is cleared.
    void setPlainSink(unsigned char* at, std::size_t room)
    {
        plainSinkStart = at;
        plainSinkRoom = at != nullptr ? room : 0;
        plainSinkUsed = 0;
        plainSink = PlainSink();
    }
    std::size_t plainSinkLength() const { return plainSinkUsed; }
    // A protocol message as records; handshake messages other than
    // HelloRequest and Finished enter the transcript. 0 or 7.
    int createRecord(const TLSMsg* message, OutputBuffer& out);
    // Empties `out` and writes the pending alert into it.
    int createAlertMsg(OutputBuffer& out);
    // A HelloRequest or a close_notify as records: 0, 2 another type, 7. A
    // server's HelloRequest lets the client's next ClientHello renegotiate.
    int getMessage(TLSMessageType type, OutputBuffer& out);
    void eraseCompleteRecord(TLSRecord* record);
    void recycleFragment(TLSRecord* record);

    void setCurrentStep(HandshakeStep step);
    HandshakeStep getCurrentStep() const { return currentStep; }
    TLSHandshakeStatus getHandshakeStatus() const;
    // 0 with the alert the last unprotect or protect sent or received; 2 when
    // there was none.
    int getAlert(TLSAlertLevel& level, TLSAlertDescription& description) const;
    // Records a fatal alert; returns 3 for the caller to pass on.
    int fatal(TLSAlertDescription description);

    // The session's protocol version (0x0301 until the hellos fix it).
    const VarLenInt<2>& version() const { return securityParameters.session.version; }
    bool isTLS13() const { return version() == TLS_VERSION_34; }
    bool isClient() const { return securityParameters.connectionEnd == TLS_END_CLIENT; }

    // --- keys, Finished and certificates
    // Makes the pending read and write suites for the session's suite: 0 or 3.
    int updateCipherSuites();
    // A received ChangeCipherSpec carrying `value`: 0 or 3.
    int processChangeCipherSpec(uint8_t value = 1);
    // The peer's Finished: 0 or 3 (decrypt_error).
    int processFinished(FinishedMsg* message);
    // ChangeCipherSpec (TLS 1.0-1.2) and the local Finished: 0 or createRecord's status.
    int createFinished(OutputBuffer& toSend);
    // A TLS 1.3 KeyUpdate from the peer: 0 or createRecord's status.
    int processKeyUpdate(KeyUpdateMsg* message, OutputBuffer& toSend);
    // Builds the certification paths of the user's certificates: 0, 5 or 7.
    int setUserCrtPath();
    // The path whose certificates this side sends.
    const CertificatePath& getLocalCertsPath() const;
    // Judges the peer's Certificate message (and, on a client, the server's
    // name): 0 or 3.
    int getPeerCertificates(CertificateMsg* message);
    // Stores the certificates and CRLs the core fetched meanwhile: 0 or 7.
    int updateMorvelanDB();
    // Whether the end-entity certificate is issued for `name` (a DNS name or
    // an IP address literal).
    static bool certificateMatchesName(const SignedCertificate& certificate, const std::string& name);

    // --- state
    HandshakeStep currentStep = HandshakeStep(0);
    bool debug = false;
    std::vector<unsigned char> sessionId;
    std::string errorText;
    bool abbreviated = false;
    bool established = false;
    MRVctx* ctx;  // not owned
    OwnPathCache* ownPaths = nullptr;  // the context's, when made by one
    std::vector<TLSRecord*> records;  // owned
    InputBuffer recordInput;
    InputBuffer handshakeInput;
    TlsPublicKey peerKey;
    bool helloRetry = false;
    bool compatCcsSeen = false;
    bool peerCertificateSeen = false;
    bool peerCertificateVerifySeen = false;
    CertificatePath signingPath;
    CertificatePath decryptionPath;
    // The context's shared paths, when it keeps them; they take the place of
    // the two above (read them through ownSigningPath / ownDecryptionPath).
    std::shared_ptr<const CertificatePath> sharedSigningPath, sharedDecryptionPath;
    const CertificatePath& ownSigningPath() const { return sharedSigningPath ? *sharedSigningPath : signingPath; }
    const CertificatePath& ownDecryptionPath() const
    {
        return sharedDecryptionPath ? *sharedDecryptionPath : decryptionPath;
    }
    int32_t signingKeyScheme = -1;
    int32_t decryptionKeyScheme = -1;
    bool singleCertificate = false;
    TLSCipherSuiteBase* readSuite = nullptr;  // owned
    TLSCipherSuiteBase* writeSuite = nullptr;
    TLSCipherSuiteBase* pendingReadSuite = nullptr;
    TLSCipherSuiteBase* pendingWriteSuite = nullptr;
    uint64_t readSequenceNumber = 0;
    uint64_t writeSequenceNumber = 0;
    TLSSecurityParameters securityParameters;
    TLSKeyExchangeAlgorithm keyExchange = KEX_NONE;
    LvHashAlgo hashAlgo = LvHashAlgo(0);
    std::vector<TLSCipherSuite> cipherSuites;
    TLSOptions options;
    bool secureRenegotiation = false;
    std::vector<unsigned char> ownVerifyData;
    std::vector<unsigned char> peerVerifyData;
    ClientHelloMsg* savedClientHello = nullptr;  // owned
    ServerHelloMsg* savedServerHello = nullptr;  // owned
    bool resumptionUpdated = false;
    SignatureAndHashAlgorithm localSignatureAlgorithm;
    bool alertAvailable = false;
    TLSAlertLevel alertLevel = ALERT_LEVEL_FATAL;
    TLSAlertDescription alertDescription = ALERT_INTERNAL_ERROR;
    std::string serverName;

    // The caller's memory for application data (setPlainSink): start, room,
    // bytes filled, whether this call still fills it, and the part offered
    // to the record being read.
    unsigned char* plainSinkStart = nullptr;
    std::size_t plainSinkRoom = 0;
    std::size_t plainSinkUsed = 0;
    bool plainSinkOpen = false;
    PlainSink plainSink;

    // The content type of the bytes waiting in handshakeInput (255: none);
    // records of another type may not arrive while a message is incomplete.
    uint8_t pendingContentType = 255;
    // The peer's Finished of this handshake was verified.
    bool peerFinishedSeen = false;
    // TLS 1.3 client: the one compatibility change_cipher_spec went out (the
    // engine answers the server's with it; a handshake that sends its own
    // sets this too).
    bool ownCompatCcsSent = false;
    // A record header of the peer was accepted: from then on it speaks TLS.
    bool peerRecordSeen = false;
    // The recorded fatal alert stays unsent: the peer's first bytes were no
    // TLS record header (plain HTTP text, say), so it would not read one.
    bool alertWithheld = false;
    // Server, TLS 1.3: the client offered early data, which we decline, and
    // its flight has not begun; the bytes skipped so far, and whether they
    // come in plaintext records (after a HelloRetryRequest).
    bool skippingEarlyData = false;
    std::size_t earlyDataSkipped = 0;
    bool earlyDataInPlaintext = false;
    // Server: a HelloRequest went out and the client has not answered it yet.
    bool helloRequestSent = false;
};

}  // namespace TLSAPI
