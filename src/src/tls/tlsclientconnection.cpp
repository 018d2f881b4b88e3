#include "src/src/tls/tlsclientconnection.h"

#include <arpa/inet.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "src/src/tls/certificatemsg.h"
#include "src/src/tls/certificatemsg13.h"
#include "src/src/tls/certificaterequestmsg.h"
#include "src/src/tls/certificaterequestmsg13.h"
#include "src/src/tls/clientkeyexchangemsg.h"
#include "src/src/tls/encryptedextensionsmsg.h"
#include "src/src/tls/keyupdatemsg.h"
#include "libut/Logger.h"
#include "src/src/tls/newsessionticketmsg.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/src/tls/serverkeyexchangemsg.h"
#include "src/src/tls/tlsdhe.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"

namespace TLSAPI {

namespace {

bool debugOn()
{
    const Logger& l = Logger::get();
    return l.enabled && l.level > 3;
}

void debugLog(const std::string& text)
{
    if (debugOn())
        Logger::get().debug(text.c_str(), "tls");
}

void warningLog(const std::string& text)
{
    Logger& l = Logger::get();
    if (l.enabled && l.level > 1)
        l.warning(text.c_str(), "tls");
}

std::string hexOf(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

bool inTable(const TLSCipherSuiteBase::SuiteTable& table, TLSCipherSuite suite)
{
    return std::any_of(table.begin(), table.end(), [&](const auto& row) { return row.first == suite; });
}

// An IPv4 or IPv6 address literal: never sent as server_name.
bool isAddressLiteral(const std::string& name)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

bool supportedGroup(uint16_t group) { return group == EC_SECP256R1 || group == EC_SECP384R1 || group == EC_SECP521R1; }

// The transcript digest of the binders' hash: 0 when the hash has none.
std::size_t transcriptDigest(TLSSecurityParameters& sp, LvHashAlgo hash, unsigned char* out)
{
    if (hash == LV_HASH_DHF_ALGO_SHA256) {
        sp.getHandshakeHashSha256(out);
        return 32;
    }
    if (hash == LV_HASH_DHF_ALGO_SHA384) {
        sp.getHandshakeHashSha384(out);
        return 48;
    }
    return 0;
}

const unsigned char kDowngrade[7] = {0x44, 0x4F, 0x57, 0x4E, 0x47, 0x52, 0x44};

}  // namespace

const SignatureSchemeList& TLSClientConnection::offeredSignatureSchemes()
{
    static const SignatureSchemeList list = [] {
        SignatureSchemeList l;
        // No SHA-1 pair: RFC 9155 forbids it in the list, and every
        // signature the server makes is checked against the list.
        for (uint16_t v : {0x0603, 0x0503, 0x0403, 0x0806, 0x0805, 0x0804, 0x0601, 0x0501, 0x0401})
            l.push_back(SignatureAndHashAlgorithm::fromWire(uint8_t(v >> 8), uint8_t(v)));
        return l;
    }();
    return list;
}

TLSClientConnection::TLSClientConnection(MRVctx* ctx, const std::vector<TLSCipherSuite>& suites,
                                         const TLSOptions& options, TLSContext& context)
    : TLSConnection(ctx, TLS_END_CLIENT, suites, options), context(context)
{
}

TLSClientConnection::~TLSClientConnection() = default;

int TLSClientConnection::init()
{
    // The paths are emptied by the reset, so they are built anew.
    userPathReady = false;
    encryptedExtensionsReceived = false;
    firstServerCertificate.clear();
    return TLSConnection::init();
}

int TLSClientConnection::initRehandshake()
{
    const int rc = TLSConnection::initRehandshake();
    if (rc != 0)
        return rc;
    setCurrentStep(HS_SEND_HELLO);
    certificateRequested = false;
    serverKeyExchangeDone = false;
    offeredSuites.clear();
    ticketsOffered = false;
    pskAccepted = false;
    renegotiating = false;
    sendOwnCertificate = false;
    requestedSchemes.clear();
    requestSchemesPresent = false;
    requestContext.clear();
    return 0;
}

void TLSClientConnection::filterSelectedCipherSuites()
{
    const std::vector<TLSCipherSuite> configured = cipherSuites;
    auto configuredHas = [&](TLSCipherSuite s) {
        return std::find(configured.begin(), configured.end(), s) != configured.end();
    };
    std::vector<TLSCipherSuite> offered;
    if (optionOn(TLS_USE_VERSION_13))
        for (const auto& row : TLSCipherSuiteBase::tls13CipherSuites)
            if (configuredHas(row.first))
                offered.push_back(row.first);
    if (optionOn(TLS_USE_VERSION_10) || optionOn(TLS_USE_VERSION_11) || optionOn(TLS_USE_VERSION_12))
        for (const auto& row : TLSCipherSuiteBase::availableCipherSuites)
            if (configuredHas(row.first))
                offered.push_back(row.first);
    cipherSuites = offered;
}

bool TLSClientConnection::versionEnabled(const VarLenInt<2>& v) const
{
    if (v == TLS_VERSION_31)
        return optionOn(TLS_USE_VERSION_10);
    if (v == TLS_VERSION_32)
        return optionOn(TLS_USE_VERSION_11);
    if (v == TLS_VERSION_33)
        return optionOn(TLS_USE_VERSION_12);
    if (v == TLS_VERSION_34)
        return tls13On();
    return false;
}

bool TLSClientConnection::tls13On() const
{
    return optionOn(TLS_USE_VERSION_13) && !cipherSuites.empty() &&
           inTable(TLSCipherSuiteBase::tls13CipherSuites, cipherSuites.front());
}

// ---- the state machine

int TLSClientConnection::processMessage(HandshakeMsg* message, OutputBuffer& toSend)
{
    if (message == nullptr) {
        if (currentStep != HS_SEND_HELLO) {
            errorText = "TLSClientConnection::processMessage. (message == NULL) && (currentStep != HS_SEND_HELLO)";
            return fatal(ALERT_INTERNAL_ERROR);
        }
        const int rc = createClientHello(toSend);
        if (rc == 0)
            setCurrentStep(HS_WAIT_HELLO);
        return rc;
    }

    const TLSHandshakeType type = message->handshakeType;
    if (type != HT_HELLO_REQUEST && type != HT_SERVER_HELLO && type != HT_NEW_SESSION_TICKET &&
        type != HT_CERTIFICATE_VERIFY && type != HT_FINISHED && type != HT_KEY_UPDATE)
        securityParameters.updateHandshakeHash(message);

    if (type == HT_HELLO_REQUEST) {
        if (isTLS13())
            return fatal(ALERT_UNEXPECTED_MESSAGE);
        if (currentStep != HS_CONNECTED)
            return 0;
        // A new full handshake under the current keys; the ClientHello goes
        // out at once.
        int rc = initRehandshake();
        if (rc != 0)
            return rc;
        renegotiating = true;
        rc = createClientHello(toSend);
        if (rc == 0)
            setCurrentStep(HS_WAIT_HELLO);
        return rc;
    }

    if (isTLS13() && type == HT_FINISHED && currentStep == HS_WAIT_FLIGHT) {
        if (!encryptedExtensionsReceived || !(pskAccepted || (peerCertificateSeen && peerCertificateVerifySeen)))
            return fatal(ALERT_UNEXPECTED_MESSAGE);
        setCurrentStep(HS_WAIT_FINISHED);
    }

    switch (currentStep) {
    case HS_WAIT_HELLO: {
        if (type != HT_SERVER_HELLO)
            return fatal(ALERT_UNEXPECTED_MESSAGE);
        auto* hello = static_cast<ServerHelloMsg*>(message);
        const int rc = processServerHello(hello, toSend);
        if (rc != 0)
            return rc;
        if (isTLS13() && hello->isHelloRetryRequest())
            return 0;  // the second ClientHello is out; the ServerHello follows
        setCurrentStep(!isTLS13() && abbreviated ? HS_WAIT_CHANGE_CIPHER_SPEC : HS_WAIT_FLIGHT);
        return 0;
    }
    case HS_WAIT_FLIGHT:
        switch (type) {
        case HT_ENCRYPTED_EXTENSIONS:
            if (!isTLS13() || encryptedExtensionsReceived)
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            if (!static_cast<EncryptedExtensionsMsg*>(message)->verifyExtensionList())
                return fatal(ALERT_ILLEGAL_PARAMETER);
            encryptedExtensionsReceived = true;
            return 0;
        case HT_CERTIFICATE:
            if (peerCertificateSeen || (isTLS13() && (!encryptedExtensionsReceived || pskAccepted)))
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            return processCertificate(static_cast<CertificateMsg*>(message));
        case HT_SERVER_KEY_EXCHANGE:
            // One per handshake, after the certificate whose key signs it.
            if (isTLS13() || serverKeyExchangeDone || !peerCertificateSeen)
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            return processServerKeyExchange(static_cast<ServerKeyExchangeMsg*>(message));
        case HT_CERTIFICATE_REQUEST:
            if (certificateRequested)
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            if (isTLS13()) {
                if (!encryptedExtensionsReceived || peerCertificateSeen || peerCertificateVerifySeen)
                    return fatal(ALERT_UNEXPECTED_MESSAGE);
                certificateRequested = true;
                return processCertificateRequestMsg13(static_cast<CertificateRequestMsg13*>(message));
            }
            certificateRequested = true;
            return processCertificateRequest(static_cast<CertificateRequestMsg*>(message));
        case HT_SERVER_HELLO_DONE: {
            if (isTLS13())
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            int rc = processServerHelloDone(toSend);
            if (rc != 0)
                return rc;
            rc = createFinished(toSend);
            if (rc != 0)
                return rc;
            setCurrentStep(HS_WAIT_CHANGE_CIPHER_SPEC);
            return 0;
        }
        case HT_CERTIFICATE_VERIFY: {
            if (!isTLS13() || !peerCertificateSeen || peerCertificateVerifySeen || pskAccepted)
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            if (!readSuite->hasSignatureAlgorithm())
                readSuite->setSignatureAlgo(peerKey.getKeyAlgo() == SIG_ECDSA ? TLS_SIG_ECDSA : TLS_SIG_RSA);
            auto* verify = static_cast<CertificateVerifyMsg*>(message);
            if (!verify->verifySignature(readSuite, peerKey, &securityParameters, alertLevel, alertDescription,
                                         errorText, offeredSignatureSchemes()))
                return 3;
            peerCertificateVerifySeen = true;
            securityParameters.updateHandshakeHash(message);
            return 0;
        }
        default:
            return fatal(ALERT_UNEXPECTED_MESSAGE);
        }
    case HS_WAIT_FINISHED:
        if (type != HT_FINISHED)
            return fatal(ALERT_UNEXPECTED_MESSAGE);
        return processServerFinished(static_cast<FinishedMsg*>(message), toSend);
    case HS_CONNECTED:
        if (type == HT_NEW_SESSION_TICKET && isTLS13())
            return processNewSessionTicket(static_cast<NewSessionTicketMsg*>(message));
        if (type == HT_KEY_UPDATE && isTLS13())
            return processKeyUpdate(static_cast<KeyUpdateMsg*>(message), toSend);
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    default:
        errorText = "TLSClientConnection::processMessage. invalid currenStep";
        return fatal(ALERT_INTERNAL_ERROR);
    }
}

// ---- the hellos

int TLSClientConnection::createClientHello(OutputBuffer& out)
{
    const bool v10 = optionOn(TLS_USE_VERSION_10), v11 = optionOn(TLS_USE_VERSION_11),
               v12 = optionOn(TLS_USE_VERSION_12), v13 = tls13On();
    if (debugOn())
        debugLog("[Klient] wysyłanie clientHello do '" + serverName + "'. Włączone wersje TLS: " +
                 (v10 ? "1.0 " : "") + (v11 ? "1.1 " : "") + (v12 ? "1.2 " : "") + (v13 ? "1.3 " : ""));
    if (!v10 && !v11 && !v12 && !v13)
        return fatal(ALERT_PROTOCOL_VERSION);

    SessionParameters& session = securityParameters.session;
    if (renegotiating) {
        // A renegotiation stays with the version of the connection.
    } else if (!abbreviated) {
        if (v13) {
            session.version = TLS_VERSION_34;
            debugLog("TLS_VERSION_34 ON");
        } else if (v12) {
            session.version = TLS_VERSION_33;
            debugLog("TLS_VERSION_33 ON");
        } else if (v11) {
            session.version = TLS_VERSION_32;
            debugLog("TLS_VERSION_32 ON");
        } else {
            session.version = TLS_VERSION_31;
            debugLog("TLS_VERSION_31 ON");
        }
    }
    offeredVersion = session.version;
    const bool tls13 = offeredVersion == TLS_VERSION_34;
    if (cipherSuites.empty())
        debugLog("[Klient] brak skonfigurowanych szyfrów");

    auto hello = std::make_unique<ClientHelloMsg>(ctx, int32_t(options.value(TLS_DISABLE_EXTENSIONS) != 0));
    hello->clientVersion = tls13 ? TLS_VERSION_33 : offeredVersion;
    hello->addCompressionMethod(VarLenInt<1>(0));
    std::string error;
    int rc = hello->generateRandom(error);
    if (rc != 0) {
        errorText = error;
        fatal(ALERT_INTERNAL_ERROR);
        return rc == 1 ? 9 : 3;
    }
    std::memcpy(securityParameters.clientRandom, hello->random.bytes, Random::SIZE);

    offeredSuites.clear();
    if (abbreviated) {
        debugLog("[Klient] próba wznowienia sesji TLS");
        offeredSuites.push_back(VarLenInt<2>(session.cipherSuite));
        hello->setSessionID(sessionId);
    } else {
        debugLog("[Klient] tworzenie nowej sesji");
        for (TLSCipherSuite s : cipherSuites)
            offeredSuites.push_back(VarLenInt<2>(s));
        if (tls13) {
            rc = hello->setRandomSessionID(error);
            if (rc != 0) {
                errorText = error;
                fatal(ALERT_INTERNAL_ERROR);
                return rc == 1 ? 9 : 3;
            }
            sessionId = hello->getSessionID();
        }
    }
    for (const VarLenInt<2>& s : offeredSuites)
        hello->addCipherSuite(s);

    if (v10 || v11 || v12) {
        RenegotiationInfo info;
        if (secureRenegotiation)
            info.assign(ownVerifyData.data(), ownVerifyData.size());
        hello->setRenegotiationInfoExtension(info);
        if (optionOn(TLS_EXTENDED_MASTER_SECRET))
            hello->setExtendedMasterSecretExtension();
    }
    if (!serverName.empty() && !isAddressLiteral(serverName))
        hello->setServerNameIndicationExtension(serverName);
    SignatureAlgorithms schemes;
    schemes.items = offeredSignatureSchemes();
    hello->setSupportedSignatureAlgorithms(schemes);
    EcPointFormats formats;
    formats.items = {VarLenInt<1>(0)};
    hello->setEcPointFormatsExtension(formats);
    SupportedGroups groups;
    groups.items = {VarLenInt<2>(EC_SECP256R1), VarLenInt<2>(EC_SECP384R1), VarLenInt<2>(EC_SECP521R1)};
    // With DHE suites offered, the RFC 7919 groups too (RFC 7919 section 3):
    // a server that knows them then uses one of them.
    const bool dheOffered = std::any_of(offeredSuites.begin(), offeredSuites.end(), [](const VarLenInt<2>& s) {
        for (const auto& row : TLSCipherSuiteBase::availableCipherSuites)
            if (row.first == s.value)
                return row.second.keyExchange == KEX_DHE;
        return false;
    });
    if (dheOffered)
        for (uint16_t g : {TLSDhe::FFDHE_2048, TLSDhe::FFDHE_3072, TLSDhe::FFDHE_4096})
            groups.items.push_back(VarLenInt<2>(g));
    hello->setSupportedEllipticCurvesExtension(groups);

    if (!tls13)
        return createRecord(hello.get(), out);

    SupportedVersions versions;
    versions.items.push_back(TLS_VERSION_34);
    if (v12)
        versions.items.push_back(TLS_VERSION_33);
    if (v11)
        versions.items.push_back(TLS_VERSION_32);
    if (v10)
        versions.items.push_back(TLS_VERSION_31);
    hello->setSupportedVersionsExtension(versions);
    hello->setPSKExchangeModesExtension();

    if (!abbreviated) {
        if (cipherSuites.empty() || !inTable(TLSCipherSuiteBase::tls13CipherSuites, cipherSuites.front())) {
            debugLog("[Klient] brak skonfigurowanych szyfrów TLS 1.3");
            return fatal(ALERT_INTERNAL_ERROR);
        }
        session.cipherSuite = cipherSuites.front();
    }
    rc = updateCipherSuites();
    if (rc != 0)
        return rc;
    if (!supportedGroup(session.namedGroup))
        return fatal(ALERT_INTERNAL_ERROR);
    KeyShareList shares;
    shares.items.resize(1);
    shares.items[0].setDomain(session.namedGroup);
    if (pendingReadSuite->generateExchangeKey(&shares.items[0]) != IO_OK)
        return fatal(ALERT_INTERNAL_ERROR);
    hello->setKeyShareExtension(shares);

    if (abbreviated && !session.resumptionTickets.empty()) {
        debugLog("[Klient] próba wznowienia sesji po TLS 1.3");
        const LvHashAlgo hash = pendingReadSuite->getHash();
        session.mutex.lock();
        try {
            hello->setPSKExtensionPart1(session.resumptionTickets, TLSCipherSuiteBase::availableHashAlgo.at(hash));
        } catch (...) {
            session.mutex.unlock();
            throw;
        }
        session.mutex.unlock();
        ticketsOffered = true;
        rc = fillBinders(*hello);
        if (rc != 0)
            return rc;
    }

    rc = createRecord(hello.get(), out);
    if (rc != 0)
        return rc;
    delete savedClientHello;
    savedClientHello = hello.release();
    return 0;
}

int TLSClientConnection::fillBinders(ClientHelloMsg& hello)
{
    SessionParameters& session = securityParameters.session;
    const LvHashAlgo hash = pendingReadSuite->getHash();
    const std::size_t L = TLSCipherSuiteBase::availableHashAlgo.at(hash);
    OutputBuffer encoded;
    hello.write(encoded);
    unsigned char digest[64];
    std::size_t n = 0;
    session.mutex.lock();
    try {
        const std::size_t binders = 2 + session.resumptionTickets.size() * (L + 1);
        if (encoded.size() >= binders) {
            TLSSecurityParameters::HandshakeHashGuard guard(securityParameters);
            securityParameters.updateHandshakeHash(encoded.data.data(), encoded.size() - binders);
            n = transcriptDigest(securityParameters, hash, digest);
        }
        if (n == 0) {
            session.mutex.unlock();
            fatal(ALERT_INTERNAL_ERROR);
            return 7;
        }
        PSKBinders list;
        for (const TLS13ResumptionTicket& t : session.resumptionTickets) {
            PSKBinder binder;
            binder.items.resize(L);
            securityParameters.computeBinderData(hash, t.psk.bytes(), t.psk.size(), digest, binder.bytes());
            list.items.push_back(std::move(binder));
        }
        hello.setPSKExtensionPart2(list);
    } catch (...) {
        session.mutex.unlock();
        throw;
    }
    session.mutex.unlock();
    return 0;
}

int TLSClientConnection::resendClientHello(TLSSupportedEllipticCurves group, const CookieData* cookie,
                                           OutputBuffer& out)
{
    if (savedClientHello == nullptr)
        return 7;
    debugLog("[Klient] ponowna próba negocjacji sesji TLS 1.3");
    ClientHelloMsg hello(*savedClientHello);
    securityParameters.session.namedGroup = group;
    KeyShareList shares;
    shares.items.resize(1);
    shares.items[0].setDomain(group);
    if (pendingReadSuite == nullptr || pendingReadSuite->generateExchangeKey(&shares.items[0]) != IO_OK)
        return fatal(ALERT_INTERNAL_ERROR);
    hello.setKeyShareExtension(shares);

    // pre_shared_key stays the last extension, after a cookie.
    TlsExtension psk;
    auto at = std::find_if(hello.extensions.begin(), hello.extensions.end(),
                           [](const TlsExtension& e) { return e.type == EXT_PRE_SHARED_KEY; });
    const bool withPsk = ticketsOffered && at != hello.extensions.end();
    if (withPsk) {
        psk = *at;
        hello.extensions.erase(at);
    }
    if (cookie != nullptr)
        hello.setCookieData(*cookie);
    if (withPsk) {
        hello.extensions.push_back(psk);
        hello.updateLength();
        const int rc = fillBinders(hello);
        if (rc != 0)
            return rc;
    }
    hello.updateLength();
    return createRecord(&hello, out);
}

int TLSClientConnection::verifyServerHello(ServerHelloMsg* message)
{
    if (savedServerHello == nullptr) {
        debugLog("[Klient] błąd wewnętrzny, nie zapisano pierwszego ServerHello - zgłoś błąd morvelana");
        return fatal(ALERT_INTERNAL_ERROR);
    }
    if (message->protocolVersion != savedServerHello->protocolVersion ||
        message->cipherSuite != savedServerHello->cipherSuite) {
        debugLog("[Klient] połączenie odrzucone, serwer zmienił wersję protokołu lub wybrany szyfr");
        return fatal(ALERT_ILLEGAL_PARAMETER);
    }
    return 0;
}

int TLSClientConnection::processServerHello(ServerHelloMsg* message, OutputBuffer& out)
{
    SessionParameters& session = securityParameters.session;

    if (tls13On()) {
        if (helloRetry) {
            if (message->isHelloRetryRequest()) {
                errorText = "TLSClientConnection::processServerHello. second HelloRetryRequest";
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            }
            debugLog("[Klient] weryfikacja ServerHello");
            const int rc = verifyServerHello(message);
            if (rc != 0)
                return rc;
        } else {
            delete savedServerHello;
            savedServerHello = new ServerHelloMsg(*message);
        }
    }

    const VarLenInt<2> version = message->protocolVersion;
    if (version < TLS_VERSION_31 || version > TLS_VERSION_34)
        return fatal(ALERT_PROTOCOL_VERSION);
    if (message->compressionMethod != 0) {
        errorText = "TLSClientConnection::processServerHello. compression method other than null";
        return fatal(ALERT_ILLEGAL_PARAMETER);
    }

    if (version != offeredVersion) {
        const unsigned char* r = message->random.bytes;
        if (offeredVersion >= TLS_VERSION_33 && std::memcmp(r + 24, kDowngrade, 7) == 0 &&
            (r[31] == 0 || (r[31] == 1 && offeredVersion == TLS_VERSION_34))) {
            debugLog("[Klient] wykryto próbę ataku downgrade, anulowanie połączenia");
            return fatal(ALERT_ILLEGAL_PARAMETER);
        }
        // Never above what was offered.
        if (version > offeredVersion || !versionEnabled(version))
            return fatal(ALERT_PROTOCOL_VERSION);
        session.version = version;
        if (offeredVersion == TLS_VERSION_34) {
            delete pendingReadSuite;
            delete pendingWriteSuite;
            pendingReadSuite = pendingWriteSuite = nullptr;
        }
    }
    const bool tls13 = version == TLS_VERSION_34;

    if (tls13) {
        if (message->getSessionID() != sessionId) {
            debugLog("[Klient] walidacja SessionID serwera niepomyślna (TLS 1.3)");
            return fatal(ALERT_ILLEGAL_PARAMETER);
        }
    } else {
        const bool present = message->getExtensionFromServerHelloExtensionList(EXT_RENEGOTIATION_INFO) != nullptr;
        RenegotiationInfo info;
        bool good;
        if (present) {
            if (!message->getRenegotiationInfoExtension(info))
                return fatal(ALERT_DECODE_ERROR);
            good = true;
            if (!secureRenegotiation) {
                good = info.empty();
            } else {
                std::vector<unsigned char> expected = ownVerifyData;
                expected.insert(expected.end(), peerVerifyData.begin(), peerVerifyData.end());
                good = info.size() == expected.size() &&
                       std::equal(expected.begin(), expected.end(), info.bytes());
            }
        } else {
            // Once established, a renegotiation must carry it whatever the option.
            good = !secureRenegotiation && !optionOn(TLS_FORCE_SECURE_RENEGOTIATION);
        }
        if (!good) {
            errorText = "Wymuszono nowy sposób renegocjacji połączenia, ale serwer go nie obsługuje";
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
        if (present)
            secureRenegotiation = true;
        if (abbreviated && (message->getSessionID().empty() || message->getSessionID() != sessionId))
            abbreviated = false;
        sessionId = message->getSessionID();
        // RFC 7627: the extension answers ours and is empty; a resumed
        // session keeps the kind of master secret it was made with (section
        // 5.3), either way.
        const TlsExtension* ems = message->getExtensionFromServerHelloExtensionList(EXT_EXTENDED_MASTER_SECRET);
        if (ems != nullptr && !optionOn(TLS_EXTENDED_MASTER_SECRET)) {
            errorText = "TLSClientConnection::processServerHello. extended_master_secret not offered";
            return fatal(ALERT_UNSUPPORTED_EXTENSION);
        }
        if (ems != nullptr && ems->data.size() != 0)
            return fatal(ALERT_DECODE_ERROR);
        if (abbreviated && session.extendedMasterSecret != (ems != nullptr)) {
            debugLog("[Klient] wznowiona sesja i ServerHello różnią się w extended master secret");
            errorText = "TLSClientConnection::processServerHello. extended_master_secret of the resumed session "
                        "differs";
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
        session.extendedMasterSecret = ems != nullptr;
    }
    if (debugOn())
        debugLog(std::string(abbreviated ? "Session resumed sid: " : "Session not resumed sid: ") +
                 hexOf(message->getSessionID()));

    const TLSCipherSuite suite = message->cipherSuite;
    if (abbreviated) {
        if (suite != session.cipherSuite) {
            debugLog("Różne zestawy szyfrów klienta i serwera!");
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
    } else {
        if (std::find(offeredSuites.begin(), offeredSuites.end(), VarLenInt<2>(suite)) == offeredSuites.end()) {
            debugLog("[Klient] nie udało się uzgodnić algorytmu szyfrowania!");
            errorText = "Nie udało się uzgodnić algorytmu szyfrowania";
            return fatal(ALERT_HANDSHAKE_FAILURE);
        }
        if (tls13) {
            if (!inTable(TLSCipherSuiteBase::tls13CipherSuites, suite)) {
                debugLog("[Klient] serwer użył niepoprawnego algorytmu szyfrowania dla TLS 1.3");
                errorText = "Serwer użył niepoprawnego algorytmu szyfrowania dla TLS 1.3";
                return fatal(ALERT_HANDSHAKE_FAILURE);
            }
            if (suite != session.cipherSuite) {
                session.cipherSuite = suite;
                const int rc = updateCipherSuites();
                if (rc != 0)
                    return rc;
            }
        } else {
            // The suite must exist for the version: the SHA-256, SHA-384 and
            // GCM suites only from TLS 1.2 on.
            std::unique_ptr<TLSCipherSuiteBase> probe;
            if (inTable(TLSCipherSuiteBase::availableCipherSuites, suite))
                probe.reset(TLSCipherSuiteBase::GetInstance(ctx, suite, TLS_END_CLIENT, version));
            if (!probe) {
                debugLog("[Klient] serwer użył niepoprawnego algorytmu szyfrowania dla danej wersji TLS");
                errorText = "Serwer użył niepoprawnego algorytmu szyfrowania dla danej wersji TLS";
                return fatal(ALERT_HANDSHAKE_FAILURE);
            }
            session.cipherSuite = suite;
        }
    }
    std::memcpy(securityParameters.serverRandom, message->random.bytes, Random::SIZE);

    if (!tls13) {
        const int rc = updateCipherSuites();
        if (rc != 0)
            return rc;
        if (debugOn())
            debugLog("Cipher Suite: " + pendingReadSuite->getName());
        if (abbreviated)
            securityParameters.computeKeySet(pendingWriteSuite, pendingReadSuite);
        securityParameters.updateHandshakeHash(message);
        return 0;
    }

    const bool retry = message->isHelloRetryRequest();
    TLS13KeyShare share;
    share.groupOnly = retry;
    if (!message->getServerKeyShare(share)) {
        // A share that is there but does not decode is malformed, not missing.
        if (message->getExtensionFromServerHelloExtensionList(EXT_KEY_SHARE) != nullptr)
            return fatal(ALERT_DECODE_ERROR);
        debugLog("[Klient] serwer nie wysłał pożądanej krzywej do wymiany kluczy");
        errorText = "TLSClientConnection::processServerHello. srvHelloMsg->getServerKeyShare not present.";
        return fatal(ALERT_MISSING_EXTENSION);
    }
    if (!supportedGroup(share.group)) {
        debugLog("[Klient] serwer nie wysłał obsługiwanej krzywej do wymiany kluczy");
        errorText = "TLSClientConnection::processServerHello. srvHelloMsg->getServerKeyShare unknown domain.";
        return fatal(ALERT_ILLEGAL_PARAMETER);
    }
    // A retry must ask for another group than the one offered; a ServerHello
    // must answer the share that was sent.
    if (retry == (share.group == session.namedGroup)) {
        errorText = retry ? "TLSClientConnection::processServerHello. HelloRetryRequest for the offered group."
                          : "TLSClientConnection::processServerHello. key share of a group not offered.";
        return fatal(ALERT_ILLEGAL_PARAMETER);
    }

    if (retry) {
        helloRetry = true;
        securityParameters.truncateHandshakeHashTLS13();
        securityParameters.updateHandshakeHash(message);
        CookieData cookie;
        const bool withCookie = message->getCookieData(cookie);
        return resendClientHello(TLSSupportedEllipticCurves(share.group), withCookie ? &cookie : nullptr, out);
    }

    securityParameters.updateHandshakeHash(message);
    const ServerECDHParams params = share.toECDHEParams();
    IOStatus st = pendingReadSuite->setECDHClientPublicKey(params.curveParams, share.keyExchange.bytes(),
                                                           share.keyExchange.size());
    // An empty share is malformed; a point off the curve an illegal parameter.
    if (st == IO_OUT_OF_BOUNDS)
        return fatal(ALERT_DECODE_ERROR);
    if (st == IO_DECODE_ERROR)
        return fatal(ALERT_ILLEGAL_PARAMETER);
    if (st != IO_OK)
        return fatal(ALERT_INTERNAL_ERROR);
    OutputBuffer shared;
    std::string error;
    if (pendingReadSuite->generatePreMasterSecret(shared, error) != IO_OK) {
        errorText = error;
        return fatal(ALERT_INTERNAL_ERROR);
    }

    const LvHashAlgo hash = pendingReadSuite->getHash();
    VarLenInt<2> selected;
    const bool pskSelected = message->getSelectedPSKIdentity(selected);
    if (ticketsOffered) {
        if (pskSelected) {
            session.mutex.lock();
            if (selected.value >= session.resumptionTickets.size()) {
                session.mutex.unlock();
                debugLog("[Klient] serwer wysłał nieprawidłowy identyfikator biletu sesji (TLS 1.3)");
                return fatal(ALERT_ILLEGAL_PARAMETER);
            }
            debugLog("[Klient] serwer zgodził się na wznowienie sesji (TLS 1.3)");
            auto it = session.resumptionTickets.begin();
            std::advance(it, selected.value);
            TLS13ResumptionTicket used = *it;
            session.resumptionTickets.erase(it);
            session.mutex.unlock();
            securityParameters.computeEarlySecretTLS13(hash, used.psk.bytes(), used.psk.size());
            pskAccepted = true;
        } else {
            debugLog("[Klient] serwer odmówił wznowienia sesji (TLS 1.3)");
            abbreviated = false;
            session.mutex.lock();
            session.resumptionTickets.clear();
            session.mutex.unlock();
            resumptionUpdated = true;
            securityParameters.computeEarlySecretTLS13(hash);
        }
    } else {
        if (pskSelected) {
            errorText = "TLSClientConnection::processServerHello. PSK selected but none offered.";
            return fatal(ALERT_ILLEGAL_PARAMETER);
        }
        securityParameters.computeEarlySecretTLS13(hash);
    }
    securityParameters.computeHandshakeKeySetTLS13(pendingWriteSuite, pendingReadSuite, shared.data.data(),
                                                   shared.size());
    if (debugOn())
        debugLog("Cipher Suite: " + pendingReadSuite->getName());
    debugLog("[Klient] zaszywanie kluczy do szyfrowania handshake (TLS 1.3)");
    pendingReadSuite->keySet = std::move(pendingReadSuite->nextKeySet);
    pendingWriteSuite->keySet = std::move(pendingWriteSuite->nextKeySet);
    delete readSuite;
    delete writeSuite;
    readSuite = pendingReadSuite;
    writeSuite = pendingWriteSuite;
    pendingReadSuite = pendingWriteSuite = nullptr;
    readSequenceNumber = writeSequenceNumber = 0;
    return 0;
}

// ---- the server's flight

int TLSClientConnection::processCertificate(CertificateMsg* message)
{
    peerCertificateSeen = true;
    const std::vector<unsigned char> leaf =
        message->certificates.empty()
            ? std::vector<unsigned char>()
            : std::vector<unsigned char>(message->certificates.front().bytes(),
                                         message->certificates.front().bytes() + message->certificates.front().size());
    if (renegotiating && !firstServerCertificate.empty() && leaf != firstServerCertificate) {
        errorText = "TLSClientConnection::processCertificate. the server changed its certificate in a renegotiation";
        return fatal(ALERT_BAD_CERTIFICATE);
    }
    const int rc = getPeerCertificates(message);
    if (rc != 0)
        return rc;
    if (firstServerCertificate.empty())
        firstServerCertificate = leaf;
    return 0;
}

int TLSClientConnection::processServerKeyExchange(ServerKeyExchangeMsg* message)
{
    if (keyExchange != KEX_DHE && keyExchange != KEX_ECDHE) {
        errorText = "TLSClientConnection::processServerKeyExchange. invalid key exchange algorithm";
        return fatal(ALERT_INTERNAL_ERROR);
    }
    if (!message->verifySignature(pendingReadSuite, peerKey, &securityParameters, alertLevel, alertDescription,
                                  errorText, offeredSignatureSchemes()))
        return 3;
    if (!message->generateExchangeKey(pendingReadSuite, alertLevel, alertDescription))
        return 3;
    serverKeyExchangeDone = true;
    return 0;
}

int TLSClientConnection::processCertificateRequest(CertificateRequestMsg* message)
{
    if (pendingReadSuite == nullptr || !message->checkCrtType(pendingReadSuite->getClientCrtType())) {
        debugLog("Nieobsługiwany typ certyfikatu!");
        return fatal(ALERT_HANDSHAKE_FAILURE);
    }
    requestSchemesPresent = version() == TLS_VERSION_33;
    requestedSchemes = message->supportedSignatureAlgorithms;
    return 0;
}

int TLSClientConnection::buildUserPath()
{
    if (userPathReady)
        return 0;
    const int rc = setUserCrtPath();
    if (rc == 0)
        userPathReady = true;
    return rc;
}

int TLSClientConnection::processServerHelloDone(OutputBuffer& toSend)
{
    if (!peerCertificateSeen)
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    int rc;
    sendOwnCertificate = false;
    if (certificateRequested) {
        rc = buildUserPath();
        if (rc == 5) {
            if (context.options.value(TLS_ALLOW_EMPTY_USER_CERT) == 0) {
                debugLog("[Klient] serwer zażądał certyfikatu do uwierzytelnienia, ale nie można zbudować "
                         "poprawnej ścieżki.");
                errorText = "TLSConnection::processServerHelloDone. Serwer zażądał certyfikatu do "
                            "uwierzytelnienia, ale nie można zbudować poprawnej ścieżki.";
                return fatal(ALERT_HANDSHAKE_FAILURE);
            }
        } else if (rc != 0) {
            return rc;
        }
        sendOwnCertificate = userPathReady;
        CertificateMsg certificate(ctx);
        if (sendOwnCertificate && certificate.build(getLocalCertsPath()) != IO_OK) {
            errorText = "TLSClientConnection::processServerHelloDone. CertificateMsg.build error";
            return fatal(ALERT_INTERNAL_ERROR);
        }
        rc = createRecord(&certificate, toSend);
        if (rc != 0)
            return rc;
    }

    if (pendingReadSuite == nullptr || pendingWriteSuite == nullptr)
        return fatal(ALERT_INTERNAL_ERROR);
    ClientKeyExchangeMsg exchange(keyExchange, ctx);
    OutputBuffer premaster;
    std::string error;
    switch (keyExchange) {
    case KEX_RSA: {
        // The premaster carries the version of the ClientHello.
        const VarLenInt<2> helloVersion = offeredVersion == TLS_VERSION_34 ? TLS_VERSION_33 : offeredVersion;
        if (pendingReadSuite->generatePreMasterSecret(premaster, error, &helloVersion) != IO_OK) {
            errorText = error;
            return fatal(ALERT_INTERNAL_ERROR);
        }
        if (peerKey.getKeyAlgo() != SIG_RSA || !exchange.generate(peerKey.getRsa(), premaster)) {
            errorText = "TLSClientConnection::processServerHelloDone. EX_RSA ClientKeyExchangeMsg.generate error";
            return fatal(ALERT_INTERNAL_ERROR);
        }
        break;
    }
    case KEX_DHE:
    case KEX_ECDHE:
        if (!serverKeyExchangeDone)
            return fatal(ALERT_UNEXPECTED_MESSAGE);
        if (pendingReadSuite->generatePreMasterSecret(premaster, error) != IO_OK) {
            errorText = error;
            return fatal(ALERT_INTERNAL_ERROR);
        }
        if (keyExchange == KEX_DHE ? !exchange.setDHPublicKey(pendingReadSuite->getDHClientPublicKey())
                                   : !exchange.setECDHPublicKey(pendingReadSuite->getECDHClientPublicKey())) {
            errorText = keyExchange == KEX_DHE
                            ? "TLSClientConnection::processServerHelloDone. ClientKeyExchangeMsg.setDHPublicKey error"
                            : "TLSClientConnection::processServerHelloDone. ClientKeyExchangeMsg.setECDHPublicKey error";
            return fatal(ALERT_INTERNAL_ERROR);
        }
        break;
    default:
        errorText = "TLSClientConnection::processServerHelloDone. invalid key exchange algorithm";
        return fatal(ALERT_INTERNAL_ERROR);
    }
    rc = createRecord(&exchange, toSend);
    if (rc != 0)
        return rc;
    // Before the CertificateVerify: an extended master secret hashes the
    // transcript up to the ClientKeyExchange.
    if (pendingReadSuite->getHash() == 0)
        return fatal(ALERT_INTERNAL_ERROR);
    securityParameters.computeMasterSecret(premaster.data.data(), premaster.size(), pendingReadSuite->getHash());

    if (certificateRequested && sendOwnCertificate) {
        CertificateVerifyMsg verify(version());
        if (!verify.createSignature(pendingWriteSuite, &securityParameters, alertLevel, alertDescription, errorText,
                                    requestSchemesPresent ? &requestedSchemes : nullptr))
            return 3;
        rc = createRecord(&verify, toSend);
        if (rc != 0)
            return rc;
    }

    securityParameters.computeKeySet(pendingWriteSuite, pendingReadSuite);
    return 0;
}

int TLSClientConnection::processCertificateRequestMsg13(CertificateRequestMsg13* message)
{
    requestContext.assign(message->certificateRequestContext.bytes(),
                          message->certificateRequestContext.bytes() + message->certificateRequestContext.size());
    sendOwnCertificate = false;
    SignatureAlgorithms schemes;
    if (!message->getSignatureAlgorithms(schemes)) {
        // A list that is there but does not decode is malformed, not missing.
        for (const TlsExtension& e : message->extensions)
            if (e.type == EXT_SIGNATURE_ALGORITHMS)
                return fatal(ALERT_DECODE_ERROR);
        return fatal(ALERT_MISSING_EXTENSION);
    }
    const bool allowEmpty = context.options.value(TLS_ALLOW_EMPTY_USER_CERT) != 0;
    const SignedCertificate* certificate = ctx->keyManager.signCert.get();
    if (certificate == nullptr) {
        if (allowEmpty) {
            warningLog("[Klient] serwer zażądał certyfikatu do uwierzytelnienia, ale certyfikat użytkownika nie "
                       "jest zainstalowany, próba połączenia bez certyfikatu");
            return 0;
        }
        debugLog("[Klient] serwer zażądał certyfikatu do uwierzytelnienia, ale certyfikat użytkownika nie jest "
                 "zainstalowany");
        errorText = "TLSConnection::processCertificateRequestMsg13. serwer zażądał certyfikatu do "
                    "uwierzytelnienia, ale certyfikat użytkownika nie jest zainstalowany.";
        return fatal(ALERT_HANDSHAKE_FAILURE);
    }

    // The server's first scheme that fits the key; an ECDSA scheme names the
    // curve under TLS 1.3, so only the one of the key's curve fits.
    const SubPubKeyInfo& key = certificate->tbsCertificate.subjectPublicKeyInfo;
    const bool ec = key.isEcKey();
    const bool rsa = key.isRsaKey();
    const int bits = certificate->tbsCertificate.keyBits();
    const uint8_t curveHash = bits <= 256 ? 4 : bits <= 384 ? 5 : 6;
    bool found = false;
    for (const SignatureAndHashAlgorithm& s : schemes.items) {
        if ((ec && s.signature == SIG_ECDSA && s.hash == curveHash) ||
            (rsa && s.signature == SIG_RSA_PSS_RSAE && s.hash >= 4 && s.hash <= 6)) {
            localSignatureAlgorithm = s;
            found = true;
            break;
        }
    }
    if (!found) {
        debugLog("[Klient] serwer zażądał nieobsługiwanego sposobu podpisu dla zainstalowanych certyfikatów");
        errorText = "TLSConnection::processCertificateRequestMsg13. Serwer zazadal nieobslugiwanego sposobu "
                    "podpisu dla zainstalowanych certyfikatow.";
        return fatal(ALERT_HANDSHAKE_FAILURE);
    }

    if (!message->checkCertificateAuthorities(certificate->tbsCertificate.issuer)) {
        warningLog("[Klient] serwer zażądał certyfikatu do uwierzytelnienia, ale wystawca certyfikatu klienta nie "
                   "pasuje do obsługiwanych przez serwer wystawców, próba połączenia bez certyfikatu");
        return 0;
    }
    const int rc = buildUserPath();
    if (rc == 5) {
        if (allowEmpty) {
            warningLog("[Klient] serwer zażądał certyfikatu do uwierzytelnienia, ale nie można zbudować poprawnej "
                       "ścieżki, próba połączenia bez certyfikatu");
            return 0;
        }
        if (debugOn())
            warningLog("[Klient] serwer zażądał certyfikatu do uwierzytelnienia, ale nie można zbudować poprawnej "
                       "ścieżki");
        errorText = "TLSConnection::processCertificateRequestMsg13. serwer zażądał certyfikatu do "
                    "uwierzytelnienia, ale nie można zbudować poprawnej ścieżki.";
        return fatal(ALERT_HANDSHAKE_FAILURE);
    }
    if (rc != 0)
        return rc;
    sendOwnCertificate = true;
    return 0;
}

int TLSClientConnection::createCertificateMsgTLS13(OutputBuffer& toSend)
{
    CertificateMsg13 certificate(ctx);
    certificate.certificateRequestContext.assign(requestContext.data(), requestContext.size());
    const bool withPath = sendOwnCertificate && userPathReady;
    if (withPath && certificate.build(getLocalCertsPath()) != IO_OK) {
        errorText = "TLSClientConnection::createCertificateMsgTLS13. CertificateMsg13.build error";
        return fatal(ALERT_INTERNAL_ERROR);
    }
    certificate.updateLength();
    int rc = createRecord(&certificate, toSend);
    if (rc != 0 || !withPath)
        return rc;
    CertificateVerifyMsg verify(version());
    verify.algorithm = localSignatureAlgorithm;
    if (!verify.createSignature(writeSuite, &securityParameters, alertLevel, alertDescription, errorText))
        return 3;
    return createRecord(&verify, toSend);
}

int TLSClientConnection::processServerFinished(FinishedMsg* message, OutputBuffer& toSend)
{
    int rc = processFinished(message);
    if (rc != 0)
        return rc;
    if (isTLS13()) {
        if (certificateRequested) {
            rc = createCertificateMsgTLS13(toSend);
            if (rc != 0)
                return rc;
        }
        rc = createFinished(toSend);
        if (rc != 0)
            return rc;
    } else if (abbreviated) {
        rc = createFinished(toSend);
        if (rc != 0)
            return rc;
    }
    setCurrentStep(HS_CONNECTED);
    return 0;
}

// ---- tickets and resumption

int TLSClientConnection::processNewSessionTicket(NewSessionTicketMsg* message)
{
    if (message->ticketLifetime.value == 0)
        return 0;
    SessionParameters& session = securityParameters.session;
    SecretBytes secret;
    securityParameters.computePSK(hashAlgo, message->ticketNonce.bytes(), message->ticketNonce.size(), secret);
    TicketPsk psk;
    psk.assign(secret.data(), secret.size());
    session.addResumptionTicket(psk, message->ticket, message->ticketLifetime, message->ticketAgeAdd,
                                std::time(nullptr));
    psk.wipe();
    resumptionUpdated = true;
    return 0;
}

int TLSClientConnection::getResumeParams(OutputBuffer& out)
{
    if (currentStep != HS_CONNECTED)
        return 6;
    const bool tls13 = isTLS13();
    if (!tls13 && sessionId.empty())
        return 6;
    SessionParameters& session = securityParameters.session;
    OutputBuffer result;
    int rc = 0;
    session.mutex.lock();
    try {
        if (tls13) {
            const std::time_t now = std::time(nullptr);
            session.resumptionTickets.remove_if([&](const TLS13ResumptionTicket& t) {
                return t.receivedAt + std::time_t(t.ticketLifetime.value) <= now;
            });
        }
        if (tls13 && session.resumptionTickets.empty()) {
            rc = 6;
        } else {
            result.data.push_back(static_cast<unsigned char>(sessionId.size()));
            result.write_fragment(sessionId.data(), sessionId.size());
            const IOStatus st = session.write(result);
            if (st == IO_NO_SESSION)
                rc = 6;
            else if (st != IO_OK)
                rc = 7;
            else if (tls13)
                session.resumptionTickets.pop_front();
        }
    } catch (...) {
        session.mutex.unlock();
        throw;
    }
    session.mutex.unlock();
    if (rc == 0)
        out.data = result.data;
    return rc;
}

int TLSClientConnection::setResumeParams(const unsigned char* bytes, long length)
{
    if (bytes == nullptr || length < 1)
        return 6;
    const int rc = init();
    if (rc != 0)
        return rc;
    InputBuffer in(bytes, static_cast<std::size_t>(length));
    unsigned char n = 0;
    if (in.read_opaque(&n) != 0 || n > 32)
        return 6;
    std::vector<unsigned char> id(n);
    if (n != 0 && in.read_fragment(n, id.data(), nullptr) != 0)
        return 6;
    SessionParameters stored;
    if (stored.read(in) != IO_OK)
        return 6;
    securityParameters.session.resume(std::move(stored));
    sessionId = id;
    abbreviated = true;
    return 0;
}

}  // namespace TLSAPI
