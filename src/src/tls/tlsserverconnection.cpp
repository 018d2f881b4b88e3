/*
 * Runs the server side of the TLS 1.0 to 1.3 handshake, one incoming message at a time:
 * processMessage checks the message type against currentStep and hands it to a handler, which
 * writes its answer into toSend and returns 0 or an error status. A ClientHello settles version,
 * session and suite in processClientHello, then the path splits into sendServerFlight12 or
 * processClientHelloTLS13. The flag abbreviated tells later steps whether a session was resumed.
 * The running transcript in securityParameters is shared state: keys, signatures and binders read
 * it as it stands, so the order of feeding, deriving and sending matters. Session ids and tickets
 * reach the cache only after the client's Finished has been processed.
 */
#include "src/src/tls/tlsserverconnection.h"

#include <string.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "asnoids.h"
#include "src/src/tls/alertmsg.h"
#include "src/src/tls/certificatemsg.h"
#include "src/src/tls/certificatemsg13.h"
#include "src/src/tls/certificaterequestmsg.h"
#include "src/src/tls/certificaterequestmsg13.h"
#include "src/src/tls/changecipher.h"
#include "src/src/tls/clientkeyexchangemsg.h"
#include "src/src/tls/encryptedextensionsmsg.h"
#include "src/src/tls/keyupdatemsg.h"
#include "libut/Logger.h"
#include "src/src/tls/newsessionticketmsg.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/src/tls/serverkeyexchangemsg.h"
#include "src/src/tls/sessioncache.h"
#include "src/src/tls/tlsdhe.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/rbgapi.h"
#include "subpubki.h"
#include "algmap.h"

namespace TLSAPI {

namespace {

// Debug text counts as wanted from level 4 up. Callers that build long text, such as the suite
// lists in processClientHello, ask this first to spare the work.
bool logOn()
{
    Logger& l = Logger::get();
    return l.enabled && l.level > 3;
}

// The argument is built before the level is checked, so an expensive line needs its own logOn()
// test around it.
void slog(const std::string& text)
{
    if (logOn())
        Logger::get().debug(text.c_str(), "tls");
}

const char* const kSrv = "[Serwer] ";

struct SuiteName {
    TLSCipherSuite suite;
    const char* name;
};

// Used for log text alone: a name here does not enable a suite, and a suite without a name is
// still usable and is logged by its number.
constexpr SuiteName kSuiteNames[] = {
    {0x0009, "TLS_RSA_WITH_DES_CBC_SHA"},
    {0x000A, "TLS_RSA_WITH_3DES_EDE_CBC_SHA"},
    {0x0016, "TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA"},
    {0x002F, "TLS_RSA_WITH_AES_128_CBC_SHA"},
    {0x0033, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA"},
    {0x0035, "TLS_RSA_WITH_AES_256_CBC_SHA"},
    {0x0039, "TLS_DHE_RSA_WITH_AES_256_CBC_SHA"},
    {0x003C, "TLS_RSA_WITH_AES_128_CBC_SHA256"},
    {0x003D, "TLS_RSA_WITH_AES_256_CBC_SHA256"},
    {0x0067, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256"},
    {0x006B, "TLS_DHE_RSA_WITH_AES_256_CBC_SHA256"},
    {0x1301, "TLS_AES_128_GCM_SHA256"},
    {0x1302, "TLS_AES_256_GCM_SHA384"},
    {0x1303, "TLS_CHACHA20_POLY1305_SHA256"},
    {0xC013, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA"},
    {0xC014, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA"},
    {0xC023, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256"},
    {0xC024, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384"},
    {0xC027, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256"},
    {0xC028, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384"},
    {0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"},
    {0xC02C, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"},
    {0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
    {0xC030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"},
    {0xFF33, "TLS_DHE_VORTA3RSA_WITH_AES_128_CBC_SHA"},
};

// Suites by the key the signing certificate holds, and those the decryption
// certificate serves.
constexpr TLSCipherSuite kRsaSigned[] = {0x0016, 0x0033, 0x0039, 0x0067, 0x006B, 0xC013,
                                         0xC014, 0xC027, 0xC028, 0xC02F, 0xC030};
constexpr TLSCipherSuite kEcdsaSigned[] = {0xC023, 0xC024, 0xC02B, 0xC02C};
// Kept apart from the two signed lists because these suites depend on the decryption key, not the
// signing key. A server may therefore serve them next to either signed list.
constexpr TLSCipherSuite kRsaDecrypted[] = {0x002F, 0x0035, 0x003C, 0x003D, 0x000A};

// The array is taken by reference so that N follows the table; a suite added to a list needs no
// count changed elsewhere.
template <std::size_t N>
bool listed(const TLSCipherSuite (&table)[N], TLSCipherSuite s)
{
    return std::find(std::begin(table), std::end(table), s) != std::end(table);
}

// The schemes a client may use for its CertificateVerify, as our
// CertificateRequest lists them.
const uint16_t kRequest12Schemes[] = {0x0401, 0x0501, 0x0601, 0x0804, 0x0805, 0x0806, 0x0403, 0x0503, 0x0603};
// Same nine schemes as the TLS 1.2 list in the opposite order. processClientHelloExTLS13 sends
// them and stores them in requestedSchemes in this order.
const uint16_t kRequest13Schemes[] = {0x0603, 0x0503, 0x0403, 0x0806, 0x0805, 0x0804, 0x0601, 0x0501, 0x0401};

// Splits a scheme code into its two wire bytes: 0x0804 becomes 0x08 and 0x04. Going through
// fromWire keeps the fields in the arrangement that schemeCode reads back.
SignatureAndHashAlgorithm scheme(uint16_t code)
{
    return SignatureAndHashAlgorithm::fromWire(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
}

// The inverse of scheme(). An entry whose signature field is 8 keeps the low code byte in hash, so
// hash 4 gives 0x0804; otherwise hash is the high byte, so hash 4 with signature 3 gives 0x0403.
uint16_t schemeCode(const SignatureAndHashAlgorithm& s)
{
    return s.signature == 8 ? static_cast<uint16_t>(0x0800 | s.hash) : static_cast<uint16_t>(s.hash << 8 | s.signature);
}

// Looks in one of the two suite tables only, so nullptr means "not a suite of that protocol
// family", not merely "unknown". The pointer refers to the shared table and is not to be freed.
const TLSCipherSuiteBase::AlgoCombination* suiteRow(TLSCipherSuite suite, bool tls13)
{
    const auto& table = tls13 ? TLSCipherSuiteBase::tls13CipherSuites : TLSCipherSuiteBase::availableCipherSuites;
    for (const auto& row : table)
        if (row.first == suite)
            return &row.second;
    return nullptr;
}

// SHA-256 and SHA-384 MACs and GCM exist only from TLS 1.2 on.
bool suiteFitsVersion(const TLSCipherSuiteBase::AlgoCombination& row, const VarLenInt<2>& version)
{
    if (version >= TLS_VERSION_33)
        return true;
    // Below TLS 1.2 a row passes only with a SHA-1 hash and a bulk cipher other than the two GCM
    // ones. A SHA-256 CBC suite is therefore skipped in a TLS 1.1 handshake even when both sides
    // list it.
    return row.hash == LV_HASH_DHF_ALGO_SHA1 && row.bulkCipher != BULK_AES_128_GCM && row.bulkCipher != BULK_AES_256_GCM;
}

// Exactly three neighbouring codes pass. sendServerFlight12 relies on this when it uses the code
// minus EC_SECP256R1 as an index into an array of three.
bool isNistGroup(unsigned g) { return g == EC_SECP256R1 || g == EC_SECP384R1 || g == EC_SECP521R1; }

// RFC 7919 section 4: the client names a finite-field group and none of the
// groups it names is one we accept; when no suite is left either, the
// refusal is insufficient_security rather than a handshake failure.
bool onlyForeignGroupsWithFfdhe(const ClientHelloMsg& hello)
{
    // One acceptable group, a NIST curve or a finite-field group we have, makes the answer false
    // at once. A missing extension, an empty list or a list of unrelated curves also gives false,
    // since the finite-field flag is never raised.
    SupportedGroups groups;
    if (!hello.getSupportedEllipticCurvesExtension(groups))
        return false;
    bool ffdhe = false;
    for (const VarLenInt<2>& g : groups.items) {
        if (isNistGroup(g.value) || TLSDhe::TLSDhGroup::named(g.value) != nullptr)
            return false;
        ffdhe = ffdhe || TLSDhe::isFfdheCode(g.value);
    }
    return ffdhe;
}

const char* versionText(const VarLenInt<2>& v)
{
    switch (v.value) {
    case 0x0301: return "1.0";
    case 0x0302: return "1.1";
    case 0x0303: return "1.2";
    case 0x0304: return "1.3";
    default: return "?";
    }
}

// The key of the signing certificate: 'R' RSA, or the named curve 23, 24,
// 25; 0 for anything else.
int signingKeyKind(const SignedCertificate& cert)
{
    // The result mixes a letter with curve codes, which cannot clash: 'R' is 82 and the curves are
    // 23 to 25.
    const SubPubKeyInfo& spki = cert.tbsCertificate.subjectPublicKeyInfo;
    const ASNobjectId& oid = spki.algorithm.algorithm;
    if (isRsaSubPubKeyOid(oid))
        return 'R';
    // This OID marks an elliptic-curve public key; the curve itself stands in the algorithm
    // parameters, which is why the key is decoded further below.
    if (!(oid == "1.2.840.10045.2.1"))
        return 0;
    ECPublicKey pub;
    ECDomainParameters params;
    // An undecodable key and domain parameters of another type both end as 0. In
    // processClientHelloTLS13 a 0 fits no signature scheme, so the handshake is refused there.
    if (!spki.getEC(pub, &params) || params.getType() != 2)
        return 0;
    if (params.compare(OID_CERTICOM_ECC_EP_256_R1))
        return EC_SECP256R1;
    if (params.compare(OID_CERTICOM_ECC_EP_384_R1))
        return EC_SECP384R1;
    if (params.compare(OID_CERTICOM_ECC_EP_521_R1))
        return EC_SECP521R1;
    return 0;
}

// RFC 8446 4.1.3: the last eight bytes of the server random tell a client
// that supports a higher version that it was not chosen.
const unsigned char kDowngradeMarker[8] = {0x44, 0x4F, 0x57, 0x4E, 0x47, 0x52, 0x44, 0x00};

}  // namespace

std::string CipherSuiteToString(TLSCipherSuite suite)
{
    for (const SuiteName& n : kSuiteNames)
        if (n.suite == suite)
            return n.name;
    char buf[16];
    // The longest text for a 16-bit code is six characters and the terminator, well within the
    // buffer. The cast matches the argument to %x.
    std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(suite));
    return buf;
}

TLSServerConnection::TLSServerConnection(MRVctx* ctx, const std::vector<TLSCipherSuite>& suites,
                                         const TLSOptions& options, SessionCache* sessionCache)
    : TLSConnection(ctx, TLS_END_SERVER, suites, options), sessionCache(sessionCache)
{
}

TLSServerConnection::~TLSServerConnection() { releaseReservedId(); }

// Gives back an id taken with getNewID for a handshake that never got as far as sessionCache->add.
// It has to run while sessionId still holds that id, so it comes before sessionId is cleared or
// overwritten, and in processClientHello before a new version is negotiated. A second call does
// nothing, since the flag is down.
void TLSServerConnection::releaseReservedId()
{
    // Under TLS 1.3 the id is the client's echo and nothing was reserved.
    if (newIdReserved && !isTLS13() && sessionCache != nullptr)
        sessionCache->freeID(sessionId);
    newIdReserved = false;
}

int TLSServerConnection::init()
{
    const int status = TLSConnection::init();
    if (status != 0)
        return status;
    const unsigned long mode = options.value(TLS_REQUIRE_CLIENT_AUTH, 0);
    // Folds the option into three modes: 0 asks for no certificate, 2 asks but goes on without
    // one, and any other value, for instance 1 or 5, makes the certificate mandatory.
    clientAuthMode = mode == 0 ? 0 : mode == 2 ? 2 : 1;
    return setUserDnList();
}

int TLSServerConnection::initRehandshake()
{
    const int status = TLSConnection::initRehandshake();
    if (status != 0)
        return status;
    // The id must go back to the cache before the next line clears it; after that there would be
    // nothing left to free it by.
    releaseReservedId();
    sessionId.clear();
    clientKeyExchangeSeen = false;
    certificateVerifyOwed = false;
    peerCertificateAccepted = false;
    retrySuite = 0;
    // Schemes of the previous handshake must not decide which CertificateVerify is accepted in
    // this one; the list is filled again when a new CertificateRequest is built.
    requestedSchemes.clear();
    setCurrentStep(HS_WAIT_HELLO);
    return 0;
}

int TLSServerConnection::setUserDnList()
{
    // A filled list is kept, so later calls cost nothing. The names are not refreshed if the
    // trusted CAs change afterwards.
    if (!userDnList.empty() || ctx == nullptr)
        return 0;
    ASNsequenceList<SignedCertificate>& cas = ctx->keyManager.trustedCAs;
    // GetNext moves the position on as it returns the element, which is why the loop header has no
    // step of its own.
    for (__ListPosition* p = cas.GetHeadPosition(); p != nullptr;) {
        const SignedCertificate* ca = TypedPointerList<SignedCertificate>::GetNext(p);
        std::vector<char> der;
        if (ca == nullptr || ca->tbsCertificate.subject.writeToVector(der) < 1 || der.empty()) {
            // The half-built list is dropped before failing. Left in place, it would pass the
            // "already filled" test on the next call and a CertificateRequest would name only some
            // of the CAs.
            userDnList.clear();
            errorText = "TLSServerConnection::setUserDnList. MORVELAN error: EMRV_MEM";
            fatal(ALERT_INTERNAL_ERROR);
            return 7;
        }
        userDnList.emplace_back(der.begin(), der.end());
    }
    return 0;
}

void TLSServerConnection::filterSelectedCipherSuites()
{
    // The configured list is copied because cipherSuites is overwritten at the end. With an RSA
    // signing key, no RSA decryption key and TLS 1.2 alone enabled, {0xC02B, 0xC02F, 0x002F}
    // shrinks to {0xC02F}. If nothing is left, tls13Enabled is false and no suite can be chosen.
    const std::vector<TLSCipherSuite> configured = cipherSuites;
    std::vector<TLSCipherSuite> selected;
    if (options.value(TLS_USE_VERSION_10) || options.value(TLS_USE_VERSION_11) || options.value(TLS_USE_VERSION_12)) {
        for (TLSCipherSuite s : configured)
            if ((signingKeyScheme == 0 && listed(kRsaSigned, s)) || (signingKeyScheme == 2 && listed(kEcdsaSigned, s)))
                selected.push_back(s);
        if (decryptionKeyScheme == 0)
            for (TLSCipherSuite s : configured)
                if (listed(kRsaDecrypted, s))
                    selected.push_back(s);
    }
    // TLS 1.3 suites do not name a key type, so neither key scheme is consulted; being in the TLS
    // 1.3 table is enough.
    if (options.value(TLS_USE_VERSION_13))
        for (TLSCipherSuite s : configured)
            if (suiteRow(s, true) != nullptr)
                selected.push_back(s);
    // The order of this list carries no preference: processClientHello walks the suite table and
    // only asks whether a suite is present here.
    cipherSuites = selected;
}

// ---- the state machine

int TLSServerConnection::processMessage(HandshakeMsg* message, OutputBuffer& toSend)
{
    if (message == nullptr)
        return 1;  // a server never speaks first
    // The type field alone decides the static_casts below, so it has to agree with the real class
    // of the message object.
    const TLSHandshakeType type = message->handshakeType;
    // Types left out here are handled elsewhere. A ClientHello is fed after its processing,
    // because a PSK binder covers only part of it; CertificateVerify is checked against the
    // transcript before it and fed afterwards. The rest must go in now: an extended master secret
    // is derived from a transcript that already contains the ClientKeyExchange.
    if (type != HT_CLIENT_HELLO && type != HT_NEW_SESSION_TICKET && type != HT_CERTIFICATE_VERIFY &&
        type != HT_FINISHED && type != HT_KEY_UPDATE)
        securityParameters.updateHandshakeHash(message);
    const bool tls13 = isTLS13();

    switch (currentStep) {
    case HS_WAIT_HELLO:
        if (type == HT_CLIENT_HELLO)
            return afterClientHello(static_cast<ClientHelloMsg*>(message), toSend);
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    case HS_WAIT_FLIGHT:
        // A client certificate is taken once, only when one was requested, and not after the
        // ClientKeyExchange. Anything else falls through to the unexpected_message at the end of
        // the case.
        if (type == HT_CERTIFICATE && clientAuthMode != 0 && !peerCertificateSeen && !clientKeyExchangeSeen)
            return processClientCertificate(static_cast<CertificateMsg*>(message));
        // certificateVerifyOwed is set only by a non-empty Certificate, so a lone
        // CertificateVerify is refused. Up to TLS 1.2 it must also follow the ClientKeyExchange;
        // TLS 1.3 has no such message.
        if (type == HT_CERTIFICATE_VERIFY && certificateVerifyOwed && !peerCertificateVerifySeen &&
            (tls13 || clientKeyExchangeSeen))
            return processClientCertificateVerify(static_cast<CertificateVerifyMsg*>(message));
        if (type == HT_CLIENT_KEY_EXCHANGE && !tls13 && !clientKeyExchangeSeen) {
            // Mode 1 insists on a Certificate message before the key exchange. In mode 2 the
            // client may leave the message out altogether.
            if (clientAuthMode == 1 && !peerCertificateSeen)
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            const int status = processClientKeyExch(static_cast<ClientKeyExchangeMsg*>(message), toSend);
            if (status != 0)
                return status;
            clientKeyExchangeSeen = true;
            // A client that sent a certificate proves its key before its
            // ChangeCipherSpec, which the engine refuses in this step.
            if (!certificateVerifyOwed)
                setCurrentStep(HS_WAIT_CHANGE_CIPHER_SPEC);
            return 0;
        }
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    // No handshake message fits this step: the ChangeCipherSpec that ends it is a record type of
    // its own.
    case HS_WAIT_CHANGE_CIPHER_SPEC:
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    case HS_WAIT_FINISHED:
        if (type == HT_FINISHED)
            return afterClientFinished(static_cast<FinishedMsg*>(message), toSend);
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    case HS_CONNECTED:
        if (tls13) {
            if (type == HT_KEY_UPDATE)
                return processKeyUpdate(static_cast<KeyUpdateMsg*>(message), toSend);
            return fatal(ALERT_INTERNAL_ERROR);
        }
        if (type == HT_CLIENT_HELLO) {
            // Only the answer to our HelloRequest renegotiates; a client that
            // starts one itself is refused each time, before any handshake
            // work, and the connection goes on under its keys.
            if (!helloRequestSent)
                return refuseRenegotiation(toSend);
            // One HelloRequest permits one renegotiation. Lowering the flag here means a further
            // ClientHello is refused until another request has been sent.
            helloRequestSent = false;
            const int status = initRehandshake();
            if (status != 0)
                return status;
            // Has to be set before the hello is processed: negotiateVersion then leaves out TLS
            // 1.3, and sendServerFlight12 refuses a peer without secure renegotiation.
            renegotiating = true;
            return afterClientHello(static_cast<ClientHelloMsg*>(message), toSend);
        }
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    default:
        return fatal(ALERT_INTERNAL_ERROR);
    }
}

int TLSServerConnection::afterClientHello(ClientHelloMsg* hello, OutputBuffer& toSend)
{
    // The old value is needed because processClientHello may raise helloRetry. False before and
    // true after means this very hello was answered with a HelloRetryRequest; true before means it
    // is the second one.
    const bool retryBefore = helloRetry;
    int status = processClientHello(hello, toSend);
    if (status != 0)
        return status;
    // Early data are never accepted: what the client sends of them after its
    // first hello is skipped (the skipping ends in takeRecord).
    if (isTLS13() && !retryBefore && hello->getExtensionFromClientHelloExtensionList(EXT_EARLY_DATA) != nullptr) {
        skippingEarlyData = true;
        earlyDataSkipped = 0;
        // After a HelloRetryRequest no handshake keys have been installed yet, so the skipped
        // records meet a plaintext read state. After a full ServerHello flight the read side
        // already has its handshake keys.
        earlyDataInPlaintext = helloRetry;
    }
    if (!retryBefore && helloRetry) {
        setCurrentStep(HS_WAIT_HELLO);
        return 0;
    }
    if (isTLS13()) {
        // A resumed handshake sends no CertificateRequest, so there is no client certificate to
        // wait for, even when clientAuthMode asks for one.
        setCurrentStep(clientAuthMode == 0 || abbreviated ? HS_WAIT_FINISHED : HS_WAIT_FLIGHT);
        return 0;
    }
    if (abbreviated) {
        // On resumption up to TLS 1.2 the server's Finished goes out first and the client's comes
        // second. afterClientFinished therefore sends none in that case.
        status = createFinished(toSend);
        if (status != 0)
            return status;
        setCurrentStep(HS_WAIT_CHANGE_CIPHER_SPEC);
        return 0;
    }
    setCurrentStep(HS_WAIT_FLIGHT);
    return 0;
}

int TLSServerConnection::afterClientFinished(FinishedMsg* message, OutputBuffer& toSend)
{
    // Nothing below may run before the client's Finished has been accepted: tickets, the server's
    // last Finished and the cache entry all depend on it.
    int status = processFinished(message);
    if (status != 0)
        return status;
    if (isTLS13()) {
        // A resumed connection gets exactly one fresh ticket, whatever the option says. A full
        // handshake gets as many as configured, and none when the option is not set.
        const unsigned long count = abbreviated ? 1 : options.value(TLS_SESSION_TICKET_COUNT, 0);
        for (unsigned long i = 0; i < count; ++i) {
            status = emitNewSessionTicketTLS13(toSend);
            if (status != 0)
                return status;
        }
    } else if (!abbreviated) {
        status = createFinished(toSend);
        if (status != 0)
            return status;
        // The session becomes resumable only now, with the handshake complete. From here the id
        // belongs to a cached session, so the reservation flag is lowered and releaseReservedId
        // will not free it.
        if (sessionCache != nullptr)
            sessionCache->add(sessionId, securityParameters.session);
        newIdReserved = false;
    }
    renegotiating = false;
    setCurrentStep(HS_CONNECTED);
    return 0;
}

int TLSServerConnection::refuseRenegotiation(OutputBuffer& toSend)
{
    slog(std::string(kSrv) + "odrzucono renegocjację rozpoczętą przez klienta");
    // A warning, not a fatal alert: the step stays HS_CONNECTED and the keys are untouched, so
    // application data can go on. The result is simply whether the alert could be written.
    const AlertMsg refusal(ALERT_LEVEL_WARNING, ALERT_NO_RENEGOTIATION);
    return createRecord(&refusal, toSend);
}

// Certificates, key and the accepted flag go together, so that no later step sees a key without
// its chain. certificateVerifyOwed stays set on purpose: the client still sends its
// CertificateVerify, and that message has to be received and enter the transcript.
void TLSServerConnection::dropPeerCertificate()
{
    securityParameters.session.peerCertificates.clean();
    peerKey = TlsPublicKey();
    peerCertificateAccepted = false;
}

int TLSServerConnection::processClientCertificate(CertificateMsg* message)
{
    // Set before any check, so a second Certificate message is refused by processMessage whatever
    // became of the first.
    peerCertificateSeen = true;
    if (message->empty()) {
        if (clientAuthMode == 2) {
            // No certificate, and none needed: a TLS 1.3 client goes on with
            // its Finished.
            if (isTLS13())
                setCurrentStep(HS_WAIT_FINISHED);
            return 0;
        }
        slog(std::string(kSrv) + "klient nie przesłał wymaganego certyfikatu");
        // TLS 1.3 has an alert of its own for a missing certificate; the older versions report a
        // plain handshake failure.
        return fatal(isTLS13() ? ALERT_CERTIFICATE_REQUIRED : ALERT_HANDSHAKE_FAILURE);
    }
    // Raised before the chain is judged. In mode 2 a rejected certificate is dropped, yet the
    // client will send a CertificateVerify for it, and the state machine must still wait for that
    // message.
    certificateVerifyOwed = true;
    const int status = getPeerCertificates(message);
    if (status == 0) {
        peerCertificateAccepted = true;
        return 0;
    }
    // With optional authentication a bad chain only costs the client its identity: the failure
    // status is discarded and the handshake goes on as if no certificate had been given.
    if (clientAuthMode == 2) {
        dropPeerCertificate();
        return 0;
    }
    return status;
}

int TLSServerConnection::processClientCertificateVerify(CertificateVerifyMsg* message)
{
    peerCertificateVerifySeen = true;
    // Skipped for a certificate that was dropped before: there is no key left to check against,
    // and the message only has to move the handshake on.
    if (peerCertificateAccepted) {
        // By now TLS 1.3 has made the handshake suites current, while up to TLS 1.2 the new suites
        // stay pending until the ChangeCipherSpec.
        TLSCipherSuiteBase* suite = isTLS13() ? readSuite : pendingReadSuite;
        TLSAlertLevel level = ALERT_LEVEL_FATAL;
        TLSAlertDescription description = ALERT_INTERNAL_ERROR;
        if (!message->verifySignature(suite, peerKey, &securityParameters, level, description, errorText,
                                      requestedSchemes)) {
            // A bad signature ends the connection when authentication is mandatory or the version
            // is TLS 1.3. Only optional authentication up to TLS 1.2 goes on, without the
            // certificate. The alert fields are set by hand to pass on the description that
            // verifySignature reported.
            if (clientAuthMode == 1 || isTLS13()) {
                alertLevel = ALERT_LEVEL_FATAL;
                alertDescription = description;
                return 3;
            }
            dropPeerCertificate();
        }
    }
    // Feeding comes after the check, since the signature covers the transcript before this
    // message; the Finished that follows covers the message too.
    securityParameters.updateHandshakeHash(message);
    setCurrentStep(isTLS13() ? HS_WAIT_FINISHED : HS_WAIT_CHANGE_CIPHER_SPEC);
    return 0;
}

// ---- ClientHello, every version

int TLSServerConnection::negotiateVersion(const ClientHelloMsg& hello)
{
    // Indexed by version minus 0x0301, lowest first. TLS 1.3 counts as on only if a suite for it
    // is configured, and not during a renegotiation, which TLS 1.3 does not have.
    const bool on[4] = {options.value(TLS_USE_VERSION_10) != 0, options.value(TLS_USE_VERSION_11) != 0,
                        options.value(TLS_USE_VERSION_12) != 0, tls13Enabled() && !renegotiating};
    std::string line = std::string(kSrv) + "otrzymano clientHello. Włączone wersje TLS: ";
    static const char* const names[4] = {"1.0 ", "1.1 ", "1.2 ", "1.3 "};
    for (int i = 0; i < 4; ++i)
        if (on[i])
            line += names[i];
    slog(line);
    if (!on[0] && !on[1] && !on[2] && !on[3])
        return fatal(ALERT_PROTOCOL_VERSION);

    // The range test comes before the array access, so an arbitrary number from the client cannot
    // index outside on[]. Example: 0x0303 reads on[2], and 0x7F1C stops at the range test.
    auto enabled = [&](uint16_t v) { return v >= 0x0301 && v <= 0x0304 && on[v - 0x0301]; };
    uint16_t chosen = 0;
    if (hello.getExtensionFromClientHelloExtensionList(EXT_SUPPORTED_VERSIONS) != nullptr) {
        SupportedVersions versions;
        if (!hello.getSupportedVersionsExtension(versions))
            return fatal(ALERT_DECODE_ERROR);
        // The client's order decides: the first listed version that is enabled here wins. For
        // {0x0304, 0x0303} a server without TLS 1.3 picks 0x0303. Unknown numbers in the list are
        // passed over.
        for (const VarLenInt<2>& v : versions.items)
            if (enabled(v.value)) {
                chosen = v.value;
                break;
            }
    } else {
        // Without the list the client offers every version up to its
        // legacy_version; TLS 1.3 needs the list.
        const uint16_t top = std::min<uint16_t>(hello.clientVersion.value, 0x0303);
        // Walks down from the offered version. A client with 0x0302 meeting a server with 1.0 and
        // 1.2 enabled gets 0x0301. With a top below 0x0301 the loop does not run and the hello
        // ends in protocol_version.
        for (uint16_t v = top; v >= 0x0301; --v)
            if (enabled(v)) {
                chosen = v;
                break;
            }
    }
    if (chosen == 0) {
        slog(std::string(kSrv) + "nie można uzgodnić wersji TLS z klientem");
        return fatal(ALERT_PROTOCOL_VERSION);
    }
    // A second ClientHello answers our HelloRetryRequest: still TLS 1.3.
    if (helloRetry && chosen != 0x0304)
        return fatal(ALERT_ILLEGAL_PARAMETER);
    // RFC 7507: a client that retries with a lower version than it could
    // says so with TLS_FALLBACK_SCSV; when this server supports a higher
    // version than the client offers, something between them cut it down.
    bool fallback = false;
    for (const VarLenInt<2>& s : hello.cipherSuites)
        fallback = fallback || s.value == 0x5600;
    if (fallback) {
        // Example: a client sends the fallback signal with 0x0303 and no version list, and this
        // server has TLS 1.3 enabled. Then clientTop is 0x0303, serverTop is 0x0304, and the hello
        // is refused. Had the server stopped at TLS 1.2, both would be equal and the handshake
        // would go on.
        uint16_t clientTop = std::min<uint16_t>(hello.clientVersion.value, 0x0303);
        SupportedVersions versions;
        if (hello.getExtensionFromClientHelloExtensionList(EXT_SUPPORTED_VERSIONS) != nullptr &&
            hello.getSupportedVersionsExtension(versions))
            for (const VarLenInt<2>& v : versions.items)
                if (v.value >= 0x0301 && v.value <= 0x0304)
                    clientTop = std::max<uint16_t>(clientTop, v.value);
        uint16_t serverTop = 0;
        for (uint16_t v = 0x0301; v <= 0x0304; ++v)
            if (enabled(v))
                serverTop = v;
        if (serverTop > clientTop) {
            slog(std::string(kSrv) + "klient obniżył wersję TLS (TLS_FALLBACK_SCSV)");
            return fatal(ALERT_INAPPROPRIATE_FALLBACK);
        }
    }
    securityParameters.session.version = VarLenInt<2>(chosen);
    slog(std::string(kSrv) + "uzgodniono z klientem wersję " + versionText(securityParameters.session.version));
    return 0;
}

// Tells whether a suite could serve this hello under the version already negotiated, so
// negotiateVersion must have run. It serves both the fresh choice and the test of a cached
// session; what concerns signing alone is left to keyExchangeSignable, because a resumed session
// signs no ServerKeyExchange.
bool TLSServerConnection::suiteUsable(TLSCipherSuite suite, const ClientHelloMsg& hello) const
{
    const bool tls13 = isTLS13();
    const TLSCipherSuiteBase::AlgoCombination* row = suiteRow(suite, tls13);
    if (row == nullptr || !suiteFitsVersion(*row, version()))
        return false;
    if (std::find(cipherSuites.begin(), cipherSuites.end(), suite) == cipherSuites.end())
        return false;
    bool offered = false;
    for (const VarLenInt<2>& s : hello.cipherSuites)
        if (s.value == suite)
            offered = true;
    if (!offered)
        return false;
    // A DHE suite needs a finite-field group both sides accept.
    if (!tls13 && row->keyExchange == KEX_DHE && dheGroupFor(hello) < 0)
        return false;
    // An ECDHE suite of TLS 1.0-1.2 needs a curve both sides know.
    if (!tls13 && row->keyExchange == KEX_ECDHE) {
        SupportedGroups groups;
        // A client that sends no group list, or an empty one, passes. sendServerFlight12 then
        // falls back to secp521r1.
        if (hello.getSupportedEllipticCurvesExtension(groups) && !groups.empty()) {
            bool nist = false;
            for (const VarLenInt<2>& g : groups.items)
                nist = nist || isNistGroup(g.value);
            if (!nist)
                return false;
        }
    }
    return true;
}

// Asked only for a fresh choice. True means "no objection", which covers versions and key
// exchanges the question does not apply to; false makes processClientHello try the next suite of
// the table.
bool TLSServerConnection::keyExchangeSignable(TLSCipherSuite suite, const ClientHelloMsg& hello) const
{
    // Only TLS 1.2's DHE and ECDHE suites sign a ServerKeyExchange with a
    // scheme of the client's list (the suite of our own signature aside).
    if (version() != TLS_VERSION_33 || suite == 0xFF33)
        return true;
    const TLSCipherSuiteBase::AlgoCombination* row = suiteRow(suite, false);
    if (row == nullptr || (row->keyExchange != KEX_DHE && row->keyExchange != KEX_ECDHE))
        return true;
    // RFC 9155: without signature_algorithms, or with SHA-1 pairs only,
    // there is no scheme left to sign with.
    SignatureAlgorithms schemes;
    if (!hello.getSupportedSignatureAlgorithms(schemes))
        return false;
    const uint8_t signature = row->signature == TLS_SIG_ECDSA ? SIG_ECDSA : SIG_RSA;
    // Hash codes 4, 5 and 6 are SHA-256, SHA-384 and SHA-512. The signature must be the plain RSA
    // or ECDSA one of the suite: an entry with 8 in that field, such as 0x0804, does not count, so
    // a client listing only those gets no DHE or ECDHE suite with an RSA signature.
    for (const SignatureAndHashAlgorithm& s : schemes.items)
        if (s.signature == signature && (s.hash == 4 || s.hash == 5 || s.hash == 6))
            return true;
    return false;
}

// Three kinds of result: a positive code is a named group, 0 the group that TLS_DHE_RFC5114_GROUP
// switches on, and -1 means no DHE. suiteUsable and sendServerFlight12 both call it with the same
// hello and get the same answer, so a chosen DHE suite has its group.
int TLSServerConnection::dheGroupFor(const ClientHelloMsg& hello) const
{
    SupportedGroups groups;
    bool namedFfdhe = false;
    if (hello.getSupportedEllipticCurvesExtension(groups))
        for (const VarLenInt<2>& g : groups.items) {
            if (!TLSDhe::isFfdheCode(g.value))
                continue;
            // Taken in the client's order: the first finite-field group that we have is used, even
            // if a larger one follows.
            if (TLSDhe::TLSDhGroup::named(g.value) != nullptr)
                return g.value;
            namedFfdhe = true;
        }
    // RFC 7919 section 4: a client that names finite-field groups, none of
    // them ours, gets no DHE suite.
    if (namedFfdhe)
        return -1;
    // Reached only when the client named no finite-field group at all, as clients do that do not
    // know such names. The option then decides between the fixed group and no DHE.
    return options.value(TLS_DHE_RFC5114_GROUP) != 0 ? 0 : -1;
}

// The option alone is not enough. Without a TLS 1.3 suite in the list, the version could be agreed
// on and the choice of a suite would then be bound to fail.
bool TLSServerConnection::tls13Enabled() const
{
    if (options.value(TLS_USE_VERSION_13) == 0)
        return false;
    for (TLSCipherSuite s : cipherSuites)
        if (suiteRow(s, true) != nullptr)
            return true;
    return false;
}

int TLSServerConnection::processClientHello(ClientHelloMsg* hello, OutputBuffer& toSend)
{
    // First of all, because sessionId is about to be overwritten with the client's id and the
    // version renegotiated; the release needs the old values of both.
    releaseReservedId();
    if (!hello->knownExtensionsDecode()) {
        slog(std::string(kSrv) + "błędnie zakodowane rozszerzenie w ClientHello");
        return fatal(ALERT_DECODE_ERROR);
    }
    int status = negotiateVersion(*hello);
    if (status != 0)
        return status;
    const bool tls13 = isTLS13();
    // Kept for the RSA key exchange: the premaster secret is checked against the version the
    // client offered in its hello, not the one agreed on.
    clientHelloVersion = hello->clientVersion;
    // In TLS 1.3 this id is just echoed. Up to TLS 1.2 it is the id to look up, and it stays only
    // if the session is resumed; a full handshake replaces it through getNewID.
    sessionId = hello->sessionID;

    bool suiteChosen = false;
    if (!tls13) {
        abbreviated = false;
        // RFC 7627: the extension is empty; off by setting, it is not seen.
        const TlsExtension* ems = hello->getExtensionFromClientHelloExtensionList(EXT_EXTENDED_MASTER_SECRET);
        if (ems != nullptr && ems->data.size() != 0)
            return fatal(ALERT_DECODE_ERROR);
        const bool emsOn = options.value(TLS_EXTENDED_MASTER_SECRET) != 0;
        const bool clientEms = emsOn && ems != nullptr;
        std::unique_ptr<SessionParameters> cached = sessionCache ? sessionCache->find(sessionId) : nullptr;
        // Resume only what this handshake could have negotiated afresh.
        if (cached && (cached->version != version() || !suiteUsable(cached->cipherSuite, *hello)))
            cached.reset();
        // RFC 7627 section 5.3: a session with an extended master secret is
        // resumed only by a client that sends the extension again (one that
        // does not is refused), a session without one only without it.
        if (cached && cached->extendedMasterSecret && emsOn && !clientEms) {
            slog(std::string(kSrv) + "wznowienie sesji z extended master secret bez tego rozszerzenia");
            errorText = "TLSServerConnection::processClientHello. Klient wznawia sesje z extended master secret bez "
                        "rozszerzenia extended_master_secret";
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
        // Remaining mismatches lead to a full handshake, not a refusal. Two cases: the cached
        // session has no extended master secret but the client now offers one, or the cached one
        // has it while the option has been switched off here.
        if (cached && cached->extendedMasterSecret != clientEms)
            cached.reset();
        securityParameters.session.extendedMasterSecret = clientEms;
        if (cached) {
            try {
                const VarLenInt<2> v = version();
                securityParameters.session.resume(std::move(*cached));
                // The version negotiated for this hello is put back after resume, so the session
                // goes on under it whatever resume does to the field.
                securityParameters.session.version = v;
            } catch (const std::exception& e) {
                errorText = std::string("TLSServerConnection::processClientHello. ") + e.what();
                return fatal(ALERT_INTERNAL_ERROR);
            }
            abbreviated = true;
            suiteChosen = true;
            slog(std::string(kSrv) + "przepisuję parametry sesji dla klienta");
        } else {
            // sessionId changes from the client's value to a fresh one here, before the
            // ServerHello is built with it. A missing cache counts as failure, since there is no
            // other source of ids.
            if (sessionCache == nullptr || sessionCache->getNewID(ctx, sessionId) != 0) {
                slog(std::string(kSrv) + "błąd pobierania nowego ID sesji dla klienta");
                errorText = "TLSServerConnection::processClientHello. sessionCache->getNewID() error";
                return fatal(ALERT_INTERNAL_ERROR);
            }
            newIdReserved = true;
        }
    }

    if (!suiteChosen) {
        const auto& table = tls13 ? TLSCipherSuiteBase::tls13CipherSuites : TLSCipherSuiteBase::availableCipherSuites;
        TLSCipherSuite chosen = 0;
        // The server's preference is the order of the suite table: the first row that passes both
        // tests wins. Neither the client's order nor that of the configured list plays a part.
        for (const auto& row : table)
            if (suiteUsable(row.first, *hello) && keyExchangeSignable(row.first, *hello)) {
                chosen = row.first;
                break;
            }
        if (chosen == 0) {
            slog(std::string(kSrv) + "nie można uzgodnić wspólnego zestawu szyfrów");
            if (logOn()) {
                std::string lines = "Szyfry klienta: ";
                for (const VarLenInt<2>& s : hello->cipherSuites)
                    lines += "\n" + CipherSuiteToString(s.value);
                slog(lines);
                lines = "Szyfry serwera: ";
                for (TLSCipherSuite s : cipherSuites)
                    lines += "\n" + CipherSuiteToString(s);
                slog(lines);
            }
            errorText = "TLSServerConnection::processClientHello. serwer i klient nie uzgodnili wspólnego zestawu "
                        "szyfrów";
            if (!tls13 && onlyForeignGroupsWithFfdhe(*hello))
                return fatal(ALERT_INSUFFICIENT_SECURITY);
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
        // The second ClientHello must let us keep the suite we retried with.
        if (helloRetry && retrySuite != 0 && chosen != retrySuite)
            return fatal(ALERT_ILLEGAL_PARAMETER);
        securityParameters.session.cipherSuite = chosen;
        slog(std::string(kSrv) + "wybrano szyfr " + CipherSuiteToString(chosen));
    }

    const auto& methods = hello->compressionMethods;
    // Compression method 0 means none, the only one answered with. A client may list others next
    // to it up to TLS 1.2; in TLS 1.3 the list must consist of that single entry, and since 0 is
    // known to be present, comparing the size to 1 is enough.
    const bool nullOffered =
        std::find_if(methods.begin(), methods.end(), [](const VarLenInt<1>& m) { return m.value == 0; }) !=
        methods.end();
    if (!nullOffered) {
        slog(std::string(kSrv) + "klient wymaga niewspieranej kompresji komunikatów");
        errorText = "TLSServerConnection::processClientHello. Klient wymaga niewspieranej kompresji komunikatów";
        return fatal(ALERT_HANDSHAKE_FAILURE);
    }
    if (tls13 && methods.size() != 1)
        return fatal(ALERT_ILLEGAL_PARAMETER);

    hello->random.write(securityParameters.clientRandom, Random::SIZE);

    ServerHelloMsg serverHello(ctx, static_cast<int32_t>(options.value(TLS_DISABLE_EXTENSIONS, 0)));
    std::string error;
    const int rnd = serverHello.generateRandom(error);
    if (rnd != 0) {
        errorText = error;
        // Called for the alert it records; its return value is dropped, because this failure
        // reports a status of its own: 9 when the generator returned 1, otherwise 3.
        fatal(ALERT_INTERNAL_ERROR);
        return rnd == 1 ? 9 : 3;
    }
    serverHello.setSessionID(sessionId);
    serverHello.setCipherSuite(securityParameters.session.cipherSuite);
    serverHello.setCompressionMethod(0);
    serverHello.setProtocolVersion(version());
    // Tell a client that could do better that we chose lower on purpose.
    const bool tls12On = options.value(TLS_USE_VERSION_12) != 0;
    const bool tls13On = tls13Enabled();
    // Example: TLS 1.2 agreed with TLS 1.3 enabled marks bytes 24 to 31 and ends them with 01; TLS
    // 1.1 agreed with TLS 1.2 enabled leaves the final 00. With TLS 1.2 agreed and no TLS 1.3
    // here, the random stays wholly random.
    if ((version() == TLS_VERSION_33 && tls13On) || (version() < TLS_VERSION_33 && (tls12On || tls13On))) {
        std::memcpy(serverHello.random.bytes + 24, kDowngradeMarker, 8);
        if (version() == TLS_VERSION_33)
            serverHello.random.bytes[31] = 0x01;
    }
    serverHello.updateLength();
    // Copied only after the marker is in place: key derivation must use the very bytes the client
    // receives, or the two sides would end up with different keys.
    serverHello.random.write(securityParameters.serverRandom, Random::SIZE);

    // Needs the version and the suite in the session. The pending suites used from here on,
    // starting with the log line below, come from this call.
    status = updateCipherSuites();
    if (status != 0)
        return status;
    slog("Cipher Suite: " + pendingReadSuite->getName());

    if (tls13)
        return processClientHelloTLS13(*hello, serverHello, toSend);
    return sendServerFlight12(*hello, serverHello, toSend);
}

// ---- TLS 1.0-1.2

int TLSServerConnection::sendServerFlight12(ClientHelloMsg& hello, ServerHelloMsg& serverHello, OutputBuffer& toSend)
{
    bool scsv = false;
    for (const VarLenInt<2>& s : hello.cipherSuites)
        scsv = scsv || s.value == 0x00FF;
    RenegotiationInfo info;
    const bool hasInfo = hello.getExtensionFromClientHelloExtensionList(EXT_RENEGOTIATION_INFO) != nullptr;
    const bool infoOk = hasInfo && hello.getRenegotiationInfoExtension(info);
    RenegotiationInfo answer;
    // On a renegotiation the client must prove it is the peer of the previous handshake: its
    // extension has to carry exactly the verify data of its last Finished, and the SCSV has no
    // place there. The answer joins the client's data and ours, in that order.
    if (secureRenegotiation) {
        const std::vector<unsigned char> got(info.bytes(), info.bytes() + info.size());
        if (!infoOk || scsv || got != peerVerifyData)
            return fatal(ALERT_HANDSHAKE_FAILURE);
        std::vector<unsigned char> both = peerVerifyData;
        both.insert(both.end(), ownVerifyData.begin(), ownVerifyData.end());
        answer.assign(both.data(), both.size());
    } else {
        // The SCSV, an empty extension or both mark a client that
        // renegotiates securely; a non-empty one on a first handshake is an
        // attack. No renegotiation with a client that marked neither.
        if (hasInfo && !info.empty())
            return fatal(ALERT_HANDSHAKE_FAILURE);
        if (renegotiating)
            return fatal(ALERT_HANDSHAKE_FAILURE);
        secureRenegotiation = scsv || hasInfo;
    }
    // Answered only to a client that asked for it.
    if (secureRenegotiation)
        serverHello.setRenegotiationInfoExtension(answer);
    if (securityParameters.session.extendedMasterSecret)
        serverHello.setExtendedMasterSecretExtension();

    // processMessage left the ClientHello out, so it goes in here, ahead of the ServerHello.
    // Swapping the two would give a transcript the client does not share, and the Finished
    // messages would not match.
    securityParameters.updateHandshakeHash(&hello);
    int status = createRecord(&serverHello, toSend);
    if (status != 0)
        return status;

    if (abbreviated) {
        // The master secret came with the cached session, so there is no key exchange. Fresh keys
        // still result, because the key block also depends on the new client and server randoms.
        securityParameters.computeKeySet(pendingWriteSuite, pendingReadSuite);
        return 0;
    }

    // With RSA key exchange the client encrypts to the certificate's key, so the path of the
    // decryption certificate is sent and no ServerKeyExchange follows. The other key exchanges
    // send the signing path and sign an ephemeral key.
    if (keyExchange == KEX_RSA) {
        CertificateMsg certificate(ctx);
        if (certificate.build(getLocalCertsPath()) != 0 || certificate.empty()) {
            slog(std::string(kSrv) + "nie można zbudować ścieżki certyfikacji (cert. RSA)");
            errorText = "TLSServerConnection::processClientHello. userCrtPath.build error";
            return fatal(ALERT_INTERNAL_ERROR);
        }
        if (debug)
            slog("Sending " + std::to_string(certificate.certificates.size()) + " server certificates: ");
        status = createRecord(&certificate, toSend);
        if (status != 0)
            return status;
    } else {
        TLSSupportedEllipticCurves curve = EC_SECP521R1;
        if (keyExchange == KEX_ECDHE) {
            SupportedGroups groups;
            // Slots for secp256r1, secp384r1 and secp521r1. The last starts as true for clients
            // that send no group list; once there is a list, only what it names counts.
            bool has[3] = {false, false, true};
            if (hello.getSupportedEllipticCurvesExtension(groups) && !groups.empty()) {
                has[2] = false;
                for (const VarLenInt<2>& g : groups.items)
                    if (isNistGroup(g.value))
                        has[g.value - EC_SECP256R1] = true;
            }
            if (!has[0] && !has[1] && !has[2]) {
                slog(std::string(kSrv) + "klient nie obsługuje NISTowych krzywych EC");
                return fatal(ALERT_HANDSHAKE_FAILURE);
            }
            // The smallest common curve is preferred whatever the client's order: a list of 25
            // then 23 sets the last and the first slot, and secp256r1 is used.
            curve = has[0] ? EC_SECP256R1 : has[1] ? EC_SECP384R1 : EC_SECP521R1;
        }
        CertificateMsg certificate(ctx);
        if (certificate.build(ownSigningPath()) != 0 || certificate.empty()) {
            slog(std::string(kSrv) + "nie można zbudować ścieżki certyfikacji");
            return fatal(ALERT_INTERNAL_ERROR);
        }
        if (debug)
            slog("Sending " + std::to_string(certificate.certificates.size()) + " server certificates: ");
        status = createRecord(&certificate, toSend);
        if (status != 0)
            return status;

        ServerKeyExchangeMsg keyExchangeMsg(keyExchange, &securityParameters.session.version);
        if (keyExchange == KEX_DHE) {
            const int group = dheGroupFor(hello);
            if (group < 0)
                return fatal(ALERT_INTERNAL_ERROR);
            pendingWriteSuite->setDHGroup(static_cast<uint16_t>(group));
            slog(std::string(kSrv) + "grupa DH " + std::to_string(group));
        }
        if (keyExchange == KEX_ECDHE) {
            keyExchangeMsg.setECDomain(curve);
            // The same curve is kept on the connection, because processClientKeyExch reads the
            // client's point against ecParameters when the answer arrives.
            ecParameters.setDomain(curve);
        }
        // The ephemeral private key stays in pendingWriteSuite, so processClientKeyExch must
        // finish the exchange with that same suite object.
        if (!keyExchangeMsg.generateExchangeKey(pendingWriteSuite, alertLevel, alertDescription)) {
            slog(std::string(kSrv) + "nie można wygenerować klucza publicznego do wymiany");
            alertLevel = ALERT_LEVEL_FATAL;
            return 3;
        }
        SignatureAlgorithms clientSchemes;
        const bool listedSchemes = hello.getSupportedSignatureAlgorithms(clientSchemes);
        // The signature covers the key generated above, hence the order of the two calls. A client
        // without signature_algorithms is passed on as a null list, which is not the same as an
        // empty one.
        if (!keyExchangeMsg.createSignature(pendingWriteSuite, &securityParameters, alertLevel, alertDescription,
                                            errorText, listedSchemes ? &clientSchemes.items : nullptr)) {
            slog(std::string(kSrv) + "nie można podpisać komunikatu kluczem prywatnym certyfikatu");
            alertLevel = ALERT_LEVEL_FATAL;
            return 3;
        }
        status = createRecord(&keyExchangeMsg, toSend);
        if (status != 0)
            return status;
    }

    if (clientAuthMode != 0) {
        slog(std::string(kSrv) + "wysyłanie żądania o uwierzytelnienie certyfikatem");
        CertificateRequestMsg request(securityParameters.session.version);
        request.addCrtType(1);   // rsa_sign
        request.addCrtType(64);  // ecdsa_sign
        std::vector<std::string> names;
        for (const auto& dn : userDnList)
            names.emplace_back(dn.begin(), dn.end());
        request.addCertificateAuthorities(names);
        // Cleared also for TLS 1.0 and 1.1, whose CertificateRequest has no scheme field. For TLS
        // 1.2 it records what was offered, so that the client's CertificateVerify can be held
        // against it.
        requestedSchemes.clear();
        if (version() == TLS_VERSION_33) {
            for (uint16_t code : kRequest12Schemes) {
                const SignatureAndHashAlgorithm s = scheme(code);
                request.addSupportedSignatureAlgorithm(s.hash, s.signature);
                requestedSchemes.push_back(s);
            }
        }
        status = createRecord(&request, toSend);
        if (status != 0)
            return status;
    }

    ServerHelloDoneMsg done;
    return createRecord(&done, toSend);
}

int TLSServerConnection::processClientKeyExch(ClientKeyExchangeMsg* message, OutputBuffer&)
{
    slog(std::string(kSrv) + "przetwarzanie klucza publicznego klienta");
    // The write suite, since sendServerFlight12 generated the ephemeral key there; the read suite
    // has no part in the exchange.
    TLSCipherSuiteBase* suite = pendingWriteSuite;
    if (suite == nullptr)
        return fatal(ALERT_INTERNAL_ERROR);
    OutputBuffer premaster;
    std::string error;
    if (keyExchange == KEX_DHE || keyExchange == KEX_ECDHE) {
        const bool dh = keyExchange == KEX_DHE;
        const char* const kind = dh ? "DH" : "ECDH";
        const IOStatus rc = dh ? suite->setDHClientPublicKey(message->dhPublic.bytes(), message->dhPublic.size())
                               : suite->setECDHClientPublicKey(ecParameters, message->ecdhPoint.bytes(),
                                                               message->ecdhPoint.size());
        if (rc != IO_OK) {
            // An empty value is malformed; one off the curve or outside the
            // group is an illegal parameter.
            if (rc == IO_OUT_OF_BOUNDS) {
                slog(std::string(kSrv) + "zła długość klucza " + kind);
                return fatal(ALERT_DECODE_ERROR);
            }
            if (rc == IO_DECODE_ERROR) {
                slog(std::string(kSrv) + "błąd odczytu klucza " + kind);
                return fatal(ALERT_ILLEGAL_PARAMETER);
            }
            slog(std::string(kSrv) + "błąd wewnętrzny przy przetwarzaniu klucza " + kind);
            return fatal(ALERT_INTERNAL_ERROR);
        }
        slog(std::string(kSrv) + "klucz " + kind + " poprawny");
        // An empty premaster counts as a failure even with IO_OK; without this test a master
        // secret would be derived from nothing.
        if (suite->generatePreMasterSecret(premaster, error) != IO_OK || premaster.empty()) {
            slog(std::string(kSrv) + "błąd wewnętrzny przy tworzeniu premaster secret kluczem dzielonym " + kind);
            errorText = error;
            return fatal(ALERT_INTERNAL_ERROR);
        }
    } else if (keyExchange == KEX_RSA) {
        // A wrong padding, length or version yields random bytes without an
        // outward difference: the handshake then fails at the Finished.
        unsigned char* out = premaster.extend(48);
        const IOStatus rc = message->decryptPreMasterSecret(suite, out, 48, clientHelloVersion);
        if (rc == IO_VERIFY_FAILED) {
            slog(std::string(kSrv) + "wykryto próbę ataku");
        } else if (rc != IO_OK) {
            slog(std::string(kSrv) + "błąd wewnętrzny przy deszyfrowaniu premaster secret RSA");
            return fatal(ALERT_INTERNAL_ERROR);
        }
    } else {
        return fatal(ALERT_INTERNAL_ERROR);
    }
    // The TLS 1.2 PRF runs on SHA-384 for the SHA-384 suites, else SHA-256.
    const LvHashAlgo prf = hashAlgo == LV_HASH_DHF_ALGO_SHA384 ? LV_HASH_DHF_ALGO_SHA384 : LV_HASH_DHF_ALGO_SHA256;
    // The order is fixed: the key block is expanded from the master secret. For an extended one
    // the transcript must end with the ClientKeyExchange, which processMessage fed just before
    // calling here.
    securityParameters.computeMasterSecret(premaster.data.data(), premaster.size(), prf);
    securityParameters.computeKeySet(pendingWriteSuite, pendingReadSuite);
    return 0;
}

// ---- TLS 1.3

int TLSServerConnection::processClientHelloTLS13(ClientHelloMsg& hello, ServerHelloMsg& serverHello,
                                                 OutputBuffer& toSend)
{
    // TLS 1.3 announces its version in an extension, while the old version field stays at a legacy
    // value. It is set this early so that a HelloRetryRequest made from the same message carries
    // it too.
    serverHello.setProtocolVersionExtension(TLS_VERSION_34);

    // Signature scheme for our CertificateVerify.
    SignatureAlgorithms schemes;
    if (!hello.getSupportedSignatureAlgorithms(schemes) || schemes.empty()) {
        slog(std::string(kSrv) + "brak rozszerzenia z algorytmami podpisu");
        return fatal(ALERT_MISSING_EXTENSION);
    }
    const CertificateItem* own = ownSigningPath().first();
    if (own == nullptr) {
        slog(std::string(kSrv) + "Brak zainstalowanego certyfikatu serwera w profilu MORVELAN!");
        return fatal(ALERT_HANDSHAKE_FAILURE);
    }
    const int key = signingKeyKind(own->certificate);
    bool chosenScheme = false;
    // Follows the client's order. An RSA key takes any of the three PSS codes; an EC key takes
    // only the one tied to its curve, so a secp384r1 key needs 0x0503 and a client listing only
    // 0x0403 is refused. This runs before resumption is considered, so a resuming client must
    // offer a fitting scheme as well.
    for (const SignatureAndHashAlgorithm& s : schemes.items) {
        const uint16_t code = schemeCode(s);
        const bool fits = key == 'R' ? (code == 0x0804 || code == 0x0805 || code == 0x0806)
                                     : (key == EC_SECP256R1 && code == 0x0403) ||
                                           (key == EC_SECP384R1 && code == 0x0503) ||
                                           (key == EC_SECP521R1 && code == 0x0603);
        if (fits) {
            localSignatureAlgorithm = scheme(code);
            chosenScheme = true;
            break;
        }
    }
    if (!chosenScheme) {
        slog(std::string(kSrv) + "klient zażądał nieobsługiwanego sposobu podpisu dla zainstalowanych certyfikatów");
        errorText = "TLSConnection::processCertificateRequestMsg13. Klient zazadal nieobslugiwanego sposobu podpisu dla "
                    "zainstalowanych certyfikatow.";
        return fatal(ALERT_HANDSHAKE_FAILURE);
    }

    SupportedGroups groups;
    if (!hello.getSupportedEllipticCurvesExtension(groups) || groups.empty()) {
        slog(std::string(kSrv) + "brak rozszerzenia ze wspieranymi krzywymi EC");
        return fatal(ALERT_MISSING_EXTENSION);
    }
    KeyShareList shares;
    if (!hello.getKeyShareExtension(shares)) {
        slog(std::string(kSrv) + "brak rozszerzenia z publicznym kluczem EC");
        return fatal(ALERT_MISSING_EXTENSION);
    }
    // Compares each pair of groups once, so a group listed twice is refused wherever the two
    // stand.
    for (std::size_t i = 0; i < groups.items.size(); ++i)
        for (std::size_t j = i + 1; j < groups.items.size(); ++j)
            if (groups.items[i] == groups.items[j])
                return fatal(ALERT_ILLEGAL_PARAMETER);
    auto groupListed = [&](unsigned g) {
        for (const VarLenInt<2>& x : groups.items)
            if (x.value == g)
                return true;
        return false;
    };
    // Serves two ends: 0 shows there is no common curve and the handshake stops, otherwise it is
    // the group to ask for should the client have sent no usable share. Preference is ours,
    // secp256r1 first.
    unsigned retryGroup = groupListed(EC_SECP256R1)   ? EC_SECP256R1
                          : groupListed(EC_SECP384R1) ? EC_SECP384R1
                          : groupListed(EC_SECP521R1) ? EC_SECP521R1
                                                      : 0;
    if (retryGroup == 0) {
        slog(std::string(kSrv) + "klient nie obsługuje NISTowych krzywych EC");
        return fatal(ALERT_HANDSHAKE_FAILURE);
    }
    // A key share must be for a group the client also listed, and there may be one per group.
    // Shares for 23 and 23 are refused, and so is a share for 24 when only 23 is listed. An empty
    // list of shares passes and leads to a retry.
    for (std::size_t i = 0; i < shares.items.size(); ++i) {
        bool repeated = false;
        for (std::size_t j = 0; j < i; ++j)
            repeated = repeated || shares.items[j].group == shares.items[i].group;
        if (repeated || !groupListed(shares.items[i].group)) {
            slog(std::string(kSrv) + "znaleziono duplikat w obsługiwanych krzywych EC klienta");
            return fatal(ALERT_ILLEGAL_PARAMETER);
        }
    }
    // Points into shares, which therefore has to live until the key exchange below is done. The
    // first NIST share in the client's order is taken, even if retryGroup names another curve,
    // since using it saves a round trip.
    TLS13KeyShare* chosen = nullptr;
    for (TLS13KeyShare& s : shares.items)
        if (isNistGroup(s.group)) {
            chosen = &s;
            break;
        }
    // After our HelloRetryRequest the client must send the group we named.
    if (chosen != nullptr && helloRetry && chosen->group != securityParameters.session.namedGroup)
        chosen = nullptr;

    if (chosen == nullptr) {
        // Only one retry is allowed. A second hello without the requested share ends the handshake
        // instead of causing another request.
        if (helloRetry) {
            slog(std::string(kSrv) + "klient nie wysłał klucza EC pomimo ponownego żądania");
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
        slog(std::string(kSrv) +
             (shares.empty() ? "klient nie wysłał klucza EC z obsługiwanej krzywej, ponawianie próby uzgodnienia "
                               "parametrów połączenia"
                             : "klient nie wysłał klucza EC z obsługiwanej krzywej, ponawianie próby połączenia"));
        serverHello.setHelloRetryRequest();
        TLS13KeyShare retry;
        retry.setDomain(static_cast<TLSSupportedEllipticCurves>(retryGroup));
        // A retry names only the wanted group; there is no public key to send yet.
        retry.groupOnly = true;
        serverHello.setServerKeyShare(retry);
        securityParameters.session.namedGroup = static_cast<TLSSupportedEllipticCurves>(retryGroup);
        // Suite and group are remembered so that the second hello can be held to them:
        // processClientHello refuses another suite, and the share test above refuses another
        // group.
        retrySuite = securityParameters.session.cipherSuite;
        helloRetry = true;
        abbreviated = false;
        securityParameters.updateHandshakeHash(&hello);
        // Follows the hello and precedes the retry message: only the first ClientHello is folded
        // into the message_hash. With SHA-256 that leaves 4 + 32 = 36 bytes of input in its place,
        // and the retry message comes after them.
        securityParameters.truncateHandshakeHashTLS13();
        int status = createRecord(&serverHello, toSend);
        if (status != 0)
            return status;
        ChangeCipherSpecMsg ccs;
        return createRecord(&ccs, toSend);
    }

    // Key exchange on the chosen share.
    securityParameters.session.namedGroup = static_cast<TLSSupportedEllipticCurves>(chosen->group);
    TLSCipherSuiteBase* suite = pendingWriteSuite;
    OutputBuffer shared;
    std::string error;
    // Each step of the exchange runs only if the one before gave IO_OK, so rc keeps the first
    // failure and one place below turns it into an alert.
    IOStatus rc = suite->generateExchangeKey(chosen);
    TLS13KeyShare ours;
    if (rc == IO_OK) {
        ours.setDomain(static_cast<TLSSupportedEllipticCurves>(chosen->group));
        WireBytes point;
        // Despite its name, the key read here is the server's own: it is encoded as the point of
        // our key share in the ServerHello.
        const LvGeneralDsaPublicKey* pub = suite->getECDHClientPublicKey();
        if (pub == nullptr || !tlsEncodePoint(*pub, point))
            rc = IO_INTERNAL_ERROR;
        else
            ours.keyExchange.assign(point.data(), point.size());
    }
    if (rc == IO_OK)
        rc = suite->generatePreMasterSecret(shared, error);
    if (rc != IO_OK)
        return fatal(rc == IO_OUT_OF_BOUNDS   ? ALERT_DECODE_ERROR
                     : rc == IO_DECODE_ERROR ? ALERT_ILLEGAL_PARAMETER
                                             : ALERT_INTERNAL_ERROR);
    serverHello.setServerKeyShare(ours);

    // Pre-shared key from one of our tickets. After our HelloRetryRequest the
    // PSK of the second ClientHello is declined (RFC 8446 4.2.11 lets a
    // server do so): a full handshake, and the ticket stays for a later one.
    SecretBytes psk;
    abbreviated = false;
    if (!helloRetry) {
        slog(std::string(kSrv) + "sprawdzam czy wznowić sesję");
        // Returns 0 both when it resumes and when it does not; abbreviated and a filled psk show
        // which. It must come before the hello enters the transcript, as the binders cover only
        // the part of the hello ahead of them.
        const int status = resumeWithTicket(hello, serverHello, psk);
        if (status != 0)
            return status;
    }
    if (!abbreviated)
        newIdReserved = true;

    securityParameters.updateHandshakeHash(&hello);
    int status = createRecord(&serverHello, toSend);
    if (status != 0)
        return status;
    // After a retry the ChangeCipherSpec already went out with the HelloRetryRequest, so it is
    // sent once per handshake.
    if (!helloRetry) {
        ChangeCipherSpecMsg ccs;
        status = createRecord(&ccs, toSend);
        if (status != 0)
            return status;
    }

    slog(std::string(kSrv) + "zaszywanie kluczy do szyfrowania dalszej części handshake");
    // Ownership moves from the pending to the current pointers. The old suites are deleted first
    // and the pending pointers cleared, so that no suite has two owners.
    delete readSuite;
    delete writeSuite;
    readSuite = pendingReadSuite;
    writeSuite = pendingWriteSuite;
    pendingReadSuite = nullptr;
    pendingWriteSuite = nullptr;
    // Without a resumed session the PSK is passed as null with length 0, the same as the defaults
    // of this function.
    securityParameters.computeEarlySecretTLS13(hashAlgo, psk.empty() ? nullptr : psk.data(), psk.size());
    // The transcript must hold the ClientHello and the ServerHello by now and nothing later, as
    // the handshake traffic secrets are bound to exactly these. The write suite comes first in the
    // argument list.
    securityParameters.computeHandshakeKeySetTLS13(writeSuite, readSuite, shared.data.data(), shared.size());
    for (TLSCipherSuiteBase* s : {readSuite, writeSuite}) {
        // The derived keys are put to use at once, because in TLS 1.3 no ChangeCipherSpec
        // activates them. Emptying nextKeySet leaves it free for the keys that follow.
        s->keySet = s->nextKeySet;
        s->nextKeySet = TLSKeySet();
    }
    // Sequence numbers count records under one key, so they restart with the new keys. The client
    // does the same, and a different count would make the first encrypted record unreadable.
    readSequenceNumber = 0;
    writeSequenceNumber = 0;
    return processClientHelloExTLS13(&hello, toSend);
}

int TLSServerConnection::resumeWithTicket(ClientHelloMsg& hello, ServerHelloMsg& serverHello, SecretBytes& psk)
{
    // No pre_shared_key extension, or one that cannot be read, is no error: the method returns 0
    // with psk empty and the full handshake goes on.
    const TlsExtension* ext = hello.getExtensionFromClientHelloExtensionList(EXT_PRE_SHARED_KEY);
    PSKIdentities identities;
    PSKBinders binders;
    if (ext == nullptr || !hello.getPSKExtension(identities, binders)) {
        slog(std::string(kSrv) + "nie wznawiam sesji");
        return 0;
    }
    // The binders cover the hello up to themselves, so nothing may follow.
    if (hello.extensions.empty() || hello.extensions.back().type != EXT_PRE_SHARED_KEY)
        return fatal(ALERT_ILLEGAL_PARAMETER);
    PSKExchangeModes modes;
    if (!hello.getPSKExchangeModesExtension(modes) || identities.empty() || identities.size() != binders.size()) {
        slog(std::string(kSrv) + "niepoprawny format rozszerzeń wymaganych do wznowienia sesji");
        return fatal(ALERT_MISSING_EXTENSION);
    }
    // Only psk_dhe_ke is done here: a client that offers no mode of ours
    // gets a full handshake, its PSK is ignored.
    bool dheMode = false;
    for (const VarLenInt<1>& m : modes.items)
        dheMode = dheMode || m.value == 1;
    if (!dheMode) {
        slog(std::string(kSrv) + "nie wznawiam sesji");
        return 0;
    }
    if (hashAlgo != LV_HASH_DHF_ALGO_SHA256 && hashAlgo != LV_HASH_DHF_ALGO_SHA384) {
        fatal(ALERT_INTERNAL_ERROR);
        return 7;
    }
    const std::size_t L = hashAlgo == LV_HASH_DHF_ALGO_SHA256 ? 32 : 48;

    // The transcript up to the binders.
    unsigned char transcript[64];
    {
        OutputBuffer encoded;
        hello.write(encoded);
        // The part to cut off: 2 bytes for the length of the list, then a length byte and the
        // value of each binder. A single 32-byte binder makes 2 + 1 + 32 = 35 bytes. The encoding
        // written here must match what the client hashed, or its binder cannot agree.
        std::size_t bindersLength = 2;
        for (const PSKBinder& b : binders.items)
            bindersLength += 1 + b.size();
        if (encoded.size() < bindersLength)
            return fatal(ALERT_DECODE_ERROR);
        // The shortened hello is hashed on top of the current transcript only to get this digest.
        // The guard puts the states back at the end of the block, and the caller later feeds the
        // complete hello.
        TLSSecurityParameters::HandshakeHashGuard guard(securityParameters);
        securityParameters.updateHandshakeHash(encoded.data.data(), encoded.size() - bindersLength);
        if (hashAlgo == LV_HASH_DHF_ALGO_SHA256)
            securityParameters.getHandshakeHashSha256(transcript);
        else
            securityParameters.getHandshakeHashSha384(transcript);
    }

    // Identities are tried in the client's order. An unknown ticket or one of another suite moves
    // on to the next; a wrong length or a wrong binder on a ticket that does match ends the
    // handshake.
    for (std::size_t i = 0; i < identities.size(); ++i) {
        const PSKIdentity& id = identities.items[i];
        CacheKey key;
        // The cache key is the identity with its two-byte length in front, the same layout
        // emitNewSessionTicketTLS13 uses when it stores a ticket. Both places must change
        // together, or no ticket would be found again.
        key.push_back(static_cast<unsigned char>(id.identity.size() >> 8));
        key.push_back(static_cast<unsigned char>(id.identity.size()));
        key.insert(key.end(), id.identity.bytes(), id.identity.bytes() + id.identity.size());
        std::vector<unsigned char> stored;
        std::unique_ptr<SessionParameters> cached = sessionCache ? sessionCache->findData(key, id.obfuscatedTicketAge, stored)
                                                                 : nullptr;
        if (!cached)
            continue;
        // A ticket of another suite or version cannot serve this handshake;
        // the group plays no part, each handshake has its own exchange.
        if (cached->cipherSuite != securityParameters.session.cipherSuite || cached->version != version()) {
            // The secret of a ticket that is not used is wiped before going on; the same is done
            // on the other ways out of the loop once stored has been filled.
            explicit_bzero(stored.data(), stored.size());
            continue;
        }
        const PSKBinder& binder = binders.items[i];
        if (stored.size() != L || binder.size() != L) {
            explicit_bzero(stored.data(), stored.size());
            slog(std::string(kSrv) + "niezgodność parametrów wznawianej sesji z parametrami klienta");
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
        unsigned char expected[64];
        securityParameters.computeBinderData(hashAlgo, stored.data(), L, transcript, expected);
        // Differences are gathered over all L bytes with no early exit, so the running time does
        // not show how many leading bytes of a binder were right.
        unsigned char diff = 0;
        for (std::size_t k = 0; k < L; ++k)
            diff |= static_cast<unsigned char>(expected[k] ^ binder.bytes()[k]);
        explicit_bzero(expected, sizeof expected);
        if (diff != 0) {
            explicit_bzero(stored.data(), stored.size());
            slog(std::string(kSrv) + "nieprawidłowy binder, możliwa próba ataku");
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
        slog(std::string(kSrv) + "binder prawidłowy, wznawianie sesji");
        psk.assign(stored.begin(), stored.end());
        explicit_bzero(stored.data(), stored.size());
        // The index tells the client which of its offered identities was taken: 0 for the first, 1
        // for the second.
        serverHello.setSelectedPSKIdentity(VarLenInt<2>(i));
        try {
            // The group just agreed on is carried across resume, since the old session may have
            // used another curve and this handshake has its own key exchange.
            const TLSSupportedEllipticCurves group = securityParameters.session.namedGroup;
            securityParameters.session.resume(std::move(*cached));
            securityParameters.session.namedGroup = group;
        } catch (const std::exception& e) {
            errorText = std::string("TLSServerConnection::processClientHello. ") + e.what();
            return fatal(ALERT_INTERNAL_ERROR);
        }
        // The cache hears of the use only after the binder has matched, so merely presenting a
        // ticket identity does not reach this call.
        sessionCache->useData(key);
        abbreviated = true;
        return 0;
    }
    return 0;
}

int TLSServerConnection::processClientHelloExTLS13(ClientHelloMsg*, OutputBuffer& toSend)
{
    slog(std::string(kSrv) + "wysyłanie dodatkowej listy obsługiwanych rozszerzeń");
    EncryptedExtensionsMsg extensions;
    int status = createRecord(&extensions, toSend);
    if (status != 0)
        return status;

    // On resumption the PSK already proves both sides, so request, certificate and signature are
    // left out and the Finished follows the EncryptedExtensions directly.
    if (!abbreviated) {
        if (clientAuthMode != 0) {
            slog(std::string(kSrv) + "wysyłanie żądania o uwierzytelnienia certyfikatem");
            CertificateRequestMsg13 request;
            SignatureAlgorithms list;
            // Filled with the same schemes as the message, so processClientCertificateVerify later
            // accepts what was asked for in this handshake.
            requestedSchemes.clear();
            for (uint16_t code : kRequest13Schemes) {
                list.items.push_back(scheme(code));
                requestedSchemes.push_back(scheme(code));
            }
            request.setSignatureAlgorithms(list);
            status = createRecord(&request, toSend);
            if (status != 0)
                return status;
        }
        CertificateMsg13 certificate(ctx);
        if (certificate.build(ownSigningPath()) != 0 || certificate.empty()) {
            slog(std::string(kSrv) + "nie można zbudować ścieżki certyfikacyjnej");
            errorText = "TLSServerConnection::processClientHelloExTLS13. cert.build error";
            return fatal(ALERT_INTERNAL_ERROR);
        }
        status = createRecord(&certificate, toSend);
        if (status != 0)
            return status;

        CertificateVerifyMsg verify(securityParameters.session.version);
        // The scheme processClientHelloTLS13 picked for the key of the first certificate in the
        // signing path, which is the path sent just above.
        verify.algorithm = localSignatureAlgorithm;
        TLSAlertLevel level = ALERT_LEVEL_FATAL;
        TLSAlertDescription description = ALERT_INTERNAL_ERROR;
        std::string error;
        // The signature covers the transcript so far, so it may only be made once the Certificate
        // has gone out.
        if (!verify.createSignature(writeSuite, &securityParameters, level, description, error)) {
            slog(std::string(kSrv) + "nie można podpisać handshake kluczem prywatnym certyfikatu");
            errorText = "TLSServerConnection::processClientHelloExTLS13. certVerify.createSignature error";
            return fatal(ALERT_INTERNAL_ERROR);
        }
        status = createRecord(&verify, toSend);
        if (status != 0)
            return status;
    }
    return createFinished(toSend);
}

int TLSServerConnection::emitNewSessionTicketTLS13(OutputBuffer& toSend)
{
    slog(std::string(kSrv) + "emituję bilet do wznawiania sesji");
    // The ticket counter in big-endian order in the last four bytes: ticket 258 has the nonce 0,
    // 0, 0, 0, 0, 0, 1, 2. Each ticket of the connection so gets its own nonce, and from it its
    // own PSK out of one resumption secret.
    unsigned char nonce[8] = {0, 0, 0, 0, static_cast<unsigned char>(ticketCount >> 24),
                              static_cast<unsigned char>(ticketCount >> 16), static_cast<unsigned char>(ticketCount >> 8),
                              static_cast<unsigned char>(ticketCount)};
    unsigned char ticket[TICKET_LENGTH];
    unsigned char ageAdd[4];
    // Results up to 10 count as success here; only a larger one means the random bytes cannot be
    // used.
    if (mrvRbgFillInt(ctx, reinterpret_cast<char*>(ticket), sizeof ticket) > 10 ||
        mrvRbgFillInt(ctx, reinterpret_cast<char*>(ageAdd), sizeof ageAdd) > 10)
        return fatal(ALERT_INTERNAL_ERROR);
    NewSessionTicketMsg message;
    // What is left of the session's ticket lifetime: a ticket issued on a
    // resumption ends when the original's would.
    const uint32_t lifetime = sessionCache != nullptr ? sessionCache->ticketLifetimeLeft(securityParameters.session) : 0;
    message.ticketLifetime = VarLenInt<4>(static_cast<unsigned long>(lifetime));
    // Joins four random bytes in big-endian order: 1, 2, 3, 4 give 0x01020304. The first is
    // widened before the shift by 24, which could otherwise run into the sign bit of an int.
    message.ticketAgeAdd = VarLenInt<4>(static_cast<unsigned long>(ageAdd[0]) << 24 | ageAdd[1] << 16 |
                                        ageAdd[2] << 8 | ageAdd[3]);
    message.ticketNonce.assign(nonce, sizeof nonce);
    message.ticket.assign(ticket, sizeof ticket);
    message.updateLength();
    const int status = createRecord(&message, toSend);
    if (status != 0)
        return status;

    SecretBytes psk;
    securityParameters.computePSK(hashAlgo, nonce, sizeof nonce, psk);
    // A lifetime of 0, also the value when there is no cache, means the ticket is not stored. If a
    // client offers it nevertheless, it is not found and a full handshake follows.
    if (message.ticketLifetime.value != 0 && sessionCache != nullptr) {
        // Two bytes of length and then the ticket, exactly what resumeWithTicket builds from the
        // identity the client sends back.
        CacheKey key(2 + sizeof ticket);
        key[0] = static_cast<unsigned char>(TICKET_LENGTH >> 8);
        key[1] = static_cast<unsigned char>(TICKET_LENGTH);
        std::copy(ticket, ticket + sizeof ticket, key.begin() + 2);
        std::vector<unsigned char> pskCopy(psk.begin(), psk.end());
        sessionCache->add(key, pskCopy, message.ticketAgeAdd, securityParameters.session);
        explicit_bzero(pskCopy.data(), pskCopy.size());
    }
    // Counted only after the ticket has been sent and handled, so that the next one gets a
    // different nonce.
    ++ticketCount;
    return 0;
}

}  // namespace TLSAPI
