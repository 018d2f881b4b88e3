#include "src/src/tls/tlsconnection.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "src/src/tls/alertmsg.h"
#include "asnoids.h"
#include "src/src/tls/certificatemsg.h"
#include "src/src/tls/changecipher.h"
#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/keyupdatemsg.h"
#include "libfmtasn/libx509/gennames.h"
#include "libfmtasn/libx509/signcert.h"
#include "libfmtasn/libx509/x509ext.h"
#include "libut/Logger.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/mrvctx.h"

namespace TLSAPI {

namespace {

bool logOn()
{
    const Logger& l = Logger::get();
    return l.enabled && l.level > 3;
}

void logDebug(const std::string& text)
{
    if (logOn()) Logger::get().debug(text.c_str(), "tls");
}

std::string ioStatusText(int status) { return "IOStatus: " + std::to_string(status); }

// Constant-time comparison of verify data.
bool sameBytes(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    unsigned char diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void wipe(std::vector<unsigned char>& v)
{
    if (!v.empty()) explicit_bzero(v.data(), v.size());
    v.clear();
}

void installNextKeys(TLSCipherSuiteBase* suite)
{
    if (!suite) return;
    suite->keySet = suite->nextKeySet;
    suite->nextKeySet = TLSKeySet();
}

// Whether the `n` bytes at `p` can begin a TLS record header: its major
// version is 3 as far as the bytes go (text never has that byte there).
bool mayStartRecord(const unsigned char* p, std::size_t n) { return n < 2 || p[1] == 3; }

}  // namespace

// ---- construction and lifecycle

TLSConnection::TLSConnection(MRVctx* ctx, TLSConnectionEnd end, const std::vector<TLSCipherSuite>& suites,
                             const TLSOptions& options)
    : ctx(ctx), cipherSuites(suites), options(options), ownVerifyData(12, 0), peerVerifyData(12, 0)
{
    securityParameters.connectionEnd = end;
    securityParameters.init(false);
}

TLSConnection::~TLSConnection()
{
    deinit();
    delete savedClientHello;
    delete savedServerHello;
}

int TLSConnection::init()
{
    deinit();
    initRehandshake();
    signingPath.clear();
    decryptionPath.clear();
    sharedSigningPath.reset();
    sharedDecryptionPath.reset();
    signingKeyScheme = -1;
    decryptionKeyScheme = -1;
    handshakeInput.data.clear();
    handshakeInput.pos = 0;
    recordInput.data.clear();
    recordInput.pos = 0;
    pendingContentType = TLSRecord::TYPE_UNSET;
    readSequenceNumber = 0;
    writeSequenceNumber = 0;
    peerRecordSeen = false;
    alertWithheld = false;
    helloRequestSent = false;
    skippingEarlyData = false;
    debug = options.value(TLS_DEBUG) != 0;
    if (!isClient()) {
        const int status = setUserCrtPath();
        if (status != 0) return status;
    }
    // 3DES (64-bit blocks, SWEET32) only where the setting enables it.
    if (options.value(TLS_USE_3DES) == 0)
        cipherSuites.erase(std::remove_if(cipherSuites.begin(), cipherSuites.end(),
                                          [](TLSCipherSuite s) {
                                              for (const auto& row : TLSCipherSuiteBase::availableCipherSuites)
                                                  if (row.first == s)
                                                      return row.second.bulkCipher == BULK_3DES_EDE_CBC;
                                              return false;
                                          }),
                           cipherSuites.end());
    filterSelectedCipherSuites();
    return 0;
}

int TLSConnection::initRehandshake()
{
    abbreviated = false;
    established = false;
    helloRetry = false;
    peerCertificateSeen = false;
    peerCertificateVerifySeen = false;
    peerFinishedSeen = false;
    const bool keep = std::find(cipherSuites.begin(), cipherSuites.end(), TLSCipherSuite(0xFF33)) != cipherSuites.end();
    securityParameters.init(keep);
    return 0;
}

void TLSConnection::deinit()
{
    for (TLSRecord* r : records) delete r;
    records.clear();
    delete readSuite;
    delete writeSuite;
    delete pendingReadSuite;
    delete pendingWriteSuite;
    readSuite = writeSuite = pendingReadSuite = pendingWriteSuite = nullptr;
    wipe(ownVerifyData);
    wipe(peerVerifyData);
}

void TLSConnection::recycleFragment(TLSRecord* record)
{
    // A decrypted fragment's storage goes back, wiped, to the suite that
    // decrypts the next record: a new record would otherwise take fresh
    // storage for every record (and wipe and free it again).
    if (!record->wasProtected || readSuite == nullptr) return;
    OutputBuffer& scratch = readSuite->recordScratch[1];
    if (record->fragment.data.capacity() <= scratch.data.capacity()) return;
    if (!record->fragment.data.empty())
        explicit_bzero(record->fragment.data.data(), record->fragment.data.size());
    record->fragment.data.clear();
    scratch.data.swap(record->fragment.data);
}

void TLSConnection::eraseCompleteRecord(TLSRecord* record)
{
    const auto it = std::find(records.begin(), records.end(), record);
    if (it != records.end()) records.erase(it);
    delete record;
}

void TLSConnection::setCurrentStep(HandshakeStep step)
{
    currentStep = step;
    if (step == HS_CONNECTED) established = true;
}

TLSHandshakeStatus TLSConnection::getHandshakeStatus() const
{
    if (currentStep != HS_CONNECTED) return HAND_NOT_FINISH;
    return abbreviated ? HAND_ABBR_OK : HAND_FULL_OK;
}

int TLSConnection::getAlert(TLSAlertLevel& level, TLSAlertDescription& description) const
{
    if (!alertAvailable) return 2;
    level = alertLevel;
    description = alertDescription;
    return 0;
}

int TLSConnection::fatal(TLSAlertDescription description)
{
    alertLevel = ALERT_LEVEL_FATAL;
    alertDescription = description;
    return 3;
}

// ---- input

int TLSConnection::readStatusToAlert(IOStatus st)
{
    switch (st) {
    case IO_ALERT_RECORDED:
        // An unknown content type: the peer speaks something else.
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    case IO_OUT_OF_BOUNDS:
        // A length outside its field's range is a malformed message.
        return fatal(ALERT_DECODE_ERROR);
    case IO_UNEXPECTED_MESSAGE:
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    case IO_NO_SESSION:
        return fatal(ALERT_PROTOCOL_VERSION);
    case IO_DECRYPTION_FAILED:
        return fatal(ALERT_DECRYPTION_FAILED);
    case IO_BAD_RECORD_MAC:
        return fatal(ALERT_BAD_RECORD_MAC);
    case IO_RECORD_OVERFLOW:
        return fatal(ALERT_RECORD_OVERFLOW);
    case IO_INTERNAL_ERROR:
        errorText = "TLSConnection::processData. record->read error: IOStatus: IO_INTERNAL_ERROR";
        return fatal(ALERT_INTERNAL_ERROR);
    default:
        errorText = "TLSConnection::processData. record->read error: " + ioStatusText(st);
        return fatal(ALERT_INTERNAL_ERROR);
    }
}

int TLSConnection::takeRecord(const unsigned char* p, std::size_t n, std::size_t& consumed, std::size_t& missing,
                              OutputBuffer& toSend, OutputBuffer& appData)
{
    // A peer whose first bytes cannot begin a record does not speak TLS at
    // all (plain HTTP text, say): the connection ends without an alert it
    // could not read anyway.
    if (!peerRecordSeen && !mayStartRecord(p, n)) {
        alertWithheld = true;
        return fatal(ALERT_PROTOCOL_VERSION);
    }
    TLSRecord record;
    record.recordVersion = 0x0301;
    record.version = version();
    // Until the first hellos have settled a version, any {03,xx} record
    // version is taken: the ClientHello's may be anything of that form.
    record.anyRecordVersion = !established && currentStep <= HS_WAIT_HELLO;
    // Application data go to the caller's sink while the records fit; the
    // first that does not closes it for this call, so that the data keep
    // their order (sink first, then appData).
    PlainSink* sink = nullptr;
    if (plainSinkStart != nullptr && plainSinkOpen) {
        sink = &plainSink;
        sink->at = plainSinkStart + plainSinkUsed;
        sink->room = plainSinkRoom - plainSinkUsed;
        sink->length = 0;
    }
    const IOStatus st = record.read(readSequenceNumber, readSuite, p, n, consumed, missing, sink);
    if (st == IO_MORE_INPUT)
        return -1;
    if (skippingEarlyData) {
        const int skipped = skipEarlyData(st, p[0], record, consumed);
        if (skipped >= 0) return skipped;
    }
    if (st != IO_OK)
        return readStatusToAlert(st);
    peerRecordSeen = true;
    if (sink != nullptr && !record.inSink && record.type == CT_APPLICATION_DATA)
        plainSinkOpen = false;
    const int result = processRecord(&record, toSend, appData);
    // Data left in the sink by a refused record do not stay behind.
    if (record.inSink && result != 0) explicit_bzero(plainSink.at, plainSink.length);
    recycleFragment(&record);
    return result;
}

int TLSConnection::skipEarlyData(IOStatus st, uint8_t header, const TLSRecord& record, std::size_t consumed)
{
    // After a HelloRetryRequest the early data are protected records we read
    // as plaintext, so they may be as long as protected records are.
    const bool early =
        earlyDataInPlaintext
            ? header == CT_APPLICATION_DATA &&
                  (st == IO_OK || (st == IO_RECORD_OVERFLOW && consumed >= TLSRecord::HEADER_SIZE &&
                                   consumed - TLSRecord::HEADER_SIZE <= TLSRecord::MAX_PLAINTEXT + 256))
            : st == IO_BAD_RECORD_MAC;
    if (!early) {
        // The first record that opens (or, after a HelloRetryRequest, the
        // second hello) begins the client's flight: no early data follow it.
        if (st == IO_OK && (record.wasProtected || record.type == CT_HANDSHAKE)) skippingEarlyData = false;
        return -1;
    }
    earlyDataSkipped += consumed - TLSRecord::HEADER_SIZE;
    if (earlyDataSkipped > MAX_SKIPPED_EARLY_DATA) return fatal(ALERT_UNEXPECTED_MESSAGE);
    logDebug("Skipped a record of declined early data. Length: " + std::to_string(consumed));
    peerRecordSeen = true;
    return 0;
}

int TLSConnection::processData(const unsigned char* data, long* length, OutputBuffer& toSend, OutputBuffer& appData)
{
    if (!length) return 2;
    if (*length == 0) {
        if (isClient() && currentStep == HS_SEND_HELLO) return processMessage(nullptr, toSend);
        return 1;
    }
    if (*length < 0 || !data) return 2;
    const unsigned char* p = data;
    std::size_t n = static_cast<std::size_t>(*length);
    plainSinkOpen = plainSinkStart != nullptr;

    int result = 3;
    // A record begun by an earlier call takes just the bytes that complete
    // it (header first, then the body); the records after it are opened
    // where they lie in `data`.
    if (recordInput.remaining() > 0) {
        for (int round = 0; round < 2 && n > 0; ++round) {
            const std::size_t take = std::min(n, TLSRecord::shortfall(recordInput.current(), recordInput.remaining()));
            if (take == 0) break;
            recordInput.add(p, take);
            p += take;
            n -= take;
        }
        std::size_t consumed = 0, missing = 0;
        result = takeRecord(recordInput.current(), recordInput.remaining(), consumed, missing, toSend, appData);
        if (result < 0) {
            *length = static_cast<long>(missing);
            return 1;
        }
        recordInput.data.clear();
        recordInput.pos = 0;
        if (result > 1) return result;
    }
    while (n > 0) {
        std::size_t consumed = 0, missing = 0;
        result = takeRecord(p, n, consumed, missing, toSend, appData);
        if (result < 0) {
            // Only the unfinished record is kept for the next call.
            recordInput.add(p, n);
            *length = static_cast<long>(missing);
            return 1;
        }
        p += consumed;
        n -= consumed;
        if (result > 1) return result;
    }
    return result;
}

int TLSConnection::processRecord(TLSRecord* record, OutputBuffer& toSend, OutputBuffer& appData)
{
    const uint8_t type = record->type;
    // Content types never interleave: nothing else may arrive while part of a
    // handshake (or alert) message waits for the rest.
    if (handshakeInput.remaining() > 0 && pendingContentType != type) return fatal(ALERT_UNEXPECTED_MESSAGE);

    if (type == CT_APPLICATION_DATA && record->inSink) {
        if (!established) return fatal(ALERT_UNEXPECTED_MESSAGE);
        if (logOn()) logDebug("Received APPLICATION DATA message. Length: " + std::to_string(plainSink.length));
        plainSinkUsed += plainSink.length;
        return 0;
    }
    if (type == CT_APPLICATION_DATA) {
        if (!established) return fatal(ALERT_UNEXPECTED_MESSAGE);
        if (logOn()) logDebug("Received APPLICATION DATA message. Length: " + std::to_string(record->fragment.size()));
        // The first record of a pass hands over its storage instead of being copied.
        if (appData.data.empty())
            appData.data.swap(record->fragment.data);
        else
            appData.write(record->fragment);
        return 0;
    }
    // An unknown content type (under TLS 1.3 the inner one of a protected
    // record) means the peer speaks something else.
    if (type != CT_ALERT && type != CT_HANDSHAKE && type != CT_CHANGE_CIPHER_SPEC) return fatal(ALERT_UNEXPECTED_MESSAGE);
    // Zero-length handshake, alert and change_cipher_spec fragments are not allowed.
    if (record->fragment.empty()) return fatal(ALERT_UNEXPECTED_MESSAGE);
    // TLS 1.3 tolerates the compatibility change_cipher_spec only in plaintext;
    // one that came out of a protected record is refused.
    if (type == CT_CHANGE_CIPHER_SPEC && isTLS13() && record->wasProtected) return fatal(ALERT_UNEXPECTED_MESSAGE);

    handshakeInput.add(record->fragment);
    pendingContentType = type;

    while (handshakeInput.remaining() > 0) {
        const std::size_t start = handshakeInput.pos;
        TLSMsg* raw = nullptr;
        IOStatus st;
        if (type == CT_ALERT) {
            st = AlertMsg::ReadAlertMsg(handshakeInput, &raw);
        } else if (type == CT_HANDSHAKE) {
            // A message the current step does not take is refused by its type,
            // before its body (read by what the handshake has settled so far)
            // is parsed.
            if (!handshakeTypeExpected(handshakeInput.current()[0])) return fatal(ALERT_UNEXPECTED_MESSAGE);
            // A message too large to buffer is refused as soon as its header shows.
            if (handshakeInput.remaining() >= 4) {
                const unsigned char* h = handshakeInput.current();
                const std::size_t len = (std::size_t(h[1]) << 16) | (std::size_t(h[2]) << 8) | h[3];
                if (len > MAX_HANDSHAKE_MESSAGE) return fatal(ALERT_DECODE_ERROR);
            }
            st = HandshakeMsg::ReadHandshakeMsg(keyExchange, hashAlgo, ctx, version(),
                                                static_cast<int>(options.value(TLS_DISABLE_EXTENSIONS)),
                                                handshakeInput, &raw);
        } else {
            st = ChangeCipherSpecMsg::ReadChangeCipher(handshakeInput, &raw);
        }
        std::unique_ptr<TLSMsg> message(raw);
        switch (st) {
        case IO_OK:
            break;
        case IO_MORE_INPUT:
            handshakeInput.pos = start;
            return 1;
        case IO_OUT_OF_BOUNDS:
        case IO_DECODE_ERROR:
            return fatal(ALERT_DECODE_ERROR);
        case IO_UNEXPECTED_MESSAGE:
            return fatal(ALERT_UNEXPECTED_MESSAGE);
        case IO_ILLEGAL_PARAMETER:
            return fatal(ALERT_ILLEGAL_PARAMETER);
        default:
            errorText = "TLSConnection::processRecord. Read handshake message error: " + ioStatusText(st);
            return fatal(ALERT_INTERNAL_ERROR);
        }
        if (!message) {
            errorText = "TLSConnection::processRecord. Read handshake message error: " + ioStatusText(st);
            return fatal(ALERT_INTERNAL_ERROR);
        }

        int status;
        if (type == CT_ALERT) {
            const AlertMsg* alert = static_cast<const AlertMsg*>(message.get());
            alertLevel = alert->level;
            alertDescription = alert->description;
            logDebug("Received ALERT message. Level: " + std::to_string(alert->level) +
                     ", Description: " + std::to_string(alert->description) + ".");
            // The server does not go on with a handshake after a warning (a
            // TLS 1.3 peer's warning is an error anyway), so it ends it with a
            // fatal alert of its own. Closure alerts stay closures.
            if (!isClient() && !established && alert->level == ALERT_LEVEL_WARNING &&
                alert->description != ALERT_CLOSE_NOTIFY && alert->description != ALERT_USER_CANCELED) {
                errorText = "TLSConnection::processRecord. Ostrzeżenie " + std::to_string(alert->description) +
                            " w trakcie uzgadniania połączenia";
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            }
            return 4;
        } else if (type == CT_HANDSHAKE) {
            HandshakeMsg* hs = static_cast<HandshakeMsg*>(message.get());
            logDebug(std::string("Received HANDSHAKE message: ") + HandshakeMsg::HandshakeTypeToString(hs->handshakeType) +
                     ".");
            // Under TLS 1.3 the keys change after a Finished or a KeyUpdate:
            // what follows it in the same record would be read under the
            // old keys, so the record must end with it.
            const bool keyChange = hs->handshakeType == HT_FINISHED || hs->handshakeType == HT_KEY_UPDATE;
            if (keyChange && isTLS13() && handshakeInput.remaining() > 0) {
                errorText = "TLSConnection::processRecord. Dane za komunikatem zmieniającym klucze w tej samej ramce";
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            }
            status = processMessage(hs, toSend);
            // The hellos settle the version first: under TLS 1.3 the keys
            // change after each (the handshake keys, or early data after the
            // ClientHello), so each ends its record too (RFC 8446 5.1).
            const bool hello = hs->handshakeType == HT_SERVER_HELLO || hs->handshakeType == HT_CLIENT_HELLO;
            if (status == 0 && hello && isTLS13() && handshakeInput.remaining() > 0) {
                errorText = "TLSConnection::processRecord. Dane za komunikatem zmieniającym klucze w tej samej ramce";
                return fatal(ALERT_UNEXPECTED_MESSAGE);
            }
        } else {
            logDebug("Received ChangeCipherSpec message.");
            status = processChangeCipherSpec(static_cast<const ChangeCipherSpecMsg*>(message.get())->value);
            if (status == 0) {
                if (!isTLS13()) {
                    setCurrentStep(HS_WAIT_FINISHED);
                } else if (isClient() && !ownCompatCcsSent) {
                    // Middlebox compatibility: answer with one change_cipher_spec,
                    // ahead of whatever this call sends.
                    OutputBuffer ccs;
                    ChangeCipherSpecMsg own;
                    status = createRecord(&own, ccs);
                    if (status == 0) {
                        ownCompatCcsSent = true;
                        toSend.data.insert(toSend.data.begin(), ccs.data.begin(), ccs.data.end());
                    }
                }
            }
        }
        if (status == 4) return 4;
        if (status != 0) return 3;
    }
    pendingContentType = TLSRecord::TYPE_UNSET;
    // The handshake's flights are read: after them the buffer sees at most a
    // ticket or a key update now and then, so it holds no storage between,
    // and the raw transcript (signed or verified before Finished) is done.
    if (established) {
        handshakeInput.release();
        securityParameters.messages.reset();
    }
    return 0;
}

int TLSConnection::unprotect(const unsigned char* data, long* length, OutputBuffer& toSend, OutputBuffer& appData)
{
    alertAvailable = false;
    const int status = processData(data, length, toSend, appData);
    if (status == 3) {
        alertAvailable = true;
        if (alertWithheld) {
            toSend.data.clear();
            return status;
        }
        // What the call made before the fault goes out first (a ServerHello
        // flight the peer needs to read the alert, say), and the alert follows
        // under the keys that output leaves in force.
        const AlertMsg alert(alertLevel, alertDescription);
        const int written = createRecord(&alert, toSend);
        if (written != 0) return written;
    } else if (status == 4) {
        alertAvailable = true;
    }
    return status;
}

// ---- output

int TLSConnection::protect(const unsigned char* data, long length, OutputBuffer& out)
{
    // Application data travel only under application keys, whatever the version.
    if (currentStep != HS_CONNECTED || !established) return 2;
    if (length < 0 || (length > 0 && !data)) return 2;
    alertAvailable = false;
    // The records are sealed straight from the caller's bytes.
    const IOStatus st = TLSRecord::WriteTLSRecords(writeSequenceNumber, version(), writeSuite, CT_APPLICATION_DATA,
                                                   data, static_cast<std::size_t>(length), out);
    if (st != IO_OK) {
        errorText = "TLSConnection::protect. TLSRecord::WriteTLSRecords error: " + ioStatusText(st);
        fatal(ALERT_INTERNAL_ERROR);
        return 7;
    }
    return 0;
}

int TLSConnection::createRecord(const TLSMsg* message, OutputBuffer& out)
{
    OutputBuffer scratch;
    scratch.ensure(message->getSize());
    message->write(scratch);

    switch (message->contentType) {
    case CT_CHANGE_CIPHER_SPEC:
        logDebug("Sending ChangeCipherSpec message.");
        break;
    case CT_ALERT: {
        const AlertMsg* a = static_cast<const AlertMsg*>(message);
        logDebug("Sending ALERT message. Level: " + std::to_string(a->level) +
                 ", Description: " + std::to_string(a->description) + ".");
        break;
    }
    case CT_HANDSHAKE: {
        const HandshakeMsg* h = static_cast<const HandshakeMsg*>(message);
        logDebug(std::string("Sending HANDSHAKE message: ") + HandshakeMsg::HandshakeTypeToString(h->handshakeType) +
                 ".");
        if (h->handshakeType != HT_HELLO_REQUEST && h->handshakeType != HT_FINISHED)
            securityParameters.updateHandshakeHash(scratch.data.data(), scratch.size());
        break;
    }
    case CT_APPLICATION_DATA:
        logDebug("Sending APPLICATION DATA message.");
        break;
    default:
        logDebug("Sending UNKNOWN message.");
        break;
    }

    const IOStatus st =
        TLSRecord::WriteTLSRecords(writeSequenceNumber, version(), writeSuite, message->contentType, scratch, out);
    if (st != IO_OK) {
        errorText = "TLSConnection::createRecord. TLSRecord::WriteTLSRecords error: " + ioStatusText(st);
        fatal(ALERT_INTERNAL_ERROR);
        return 7;
    }
    return 0;
}

int TLSConnection::createAlertMsg(OutputBuffer& out)
{
    out.data.clear();
    const AlertMsg alert(alertLevel, alertDescription);
    return createRecord(&alert, out);
}

int TLSConnection::getMessage(TLSMessageType type, OutputBuffer& out)
{
    OutputBuffer body;
    TLSContentType ct;
    const char* what;
    if (type == HELLO_REQUEST) {
        const unsigned char hr[4] = {HT_HELLO_REQUEST, 0, 0, 0};
        body.write_fragment(hr, sizeof hr);
        ct = CT_HANDSHAKE;
        what = "TLSConnection::getMessage HELLO_REQUEST. TLSRecord::WriteTLSRecords error: ";
    } else if (type == CLOSE_NOTIFY) {
        const unsigned char cn[2] = {ALERT_LEVEL_WARNING, ALERT_CLOSE_NOTIFY};
        body.write_fragment(cn, sizeof cn);
        ct = CT_ALERT;
        what = "TLSConnection::getMessage CLOSE_NOTIFY. TLSRecord::WriteTLSRecords error: ";
    } else {
        return 2;
    }
    const IOStatus st = TLSRecord::WriteTLSRecords(writeSequenceNumber, version(), writeSuite, ct, body, out);
    if (st != IO_OK) {
        errorText = what + ioStatusText(st);
        fatal(ALERT_INTERNAL_ERROR);
        return 7;
    }
    if (type == HELLO_REQUEST && !isClient()) helloRequestSent = true;
    return 0;
}

// ---- suites, ChangeCipherSpec, Finished, KeyUpdate

int TLSConnection::updateCipherSuites()
{
    TLSCipherSuiteBase* r = nullptr;
    TLSCipherSuiteBase* w = nullptr;
    if (!securityParameters.createCipherSuites(ctx, &r, &w)) {
        errorText = "TLSConnection::updateCipherSuites. securityParams.createCipherSuites error.";
        return fatal(ALERT_INTERNAL_ERROR);
    }
    std::unique_ptr<TLSCipherSuiteBase> read(r), write(w);
    keyExchange = static_cast<TLSKeyExchangeAlgorithm>(read->getKeyExchangeAlgorithm());
    hashAlgo = read->getHash();
    if (isTLS13()) {
        // A second pass (after a HelloRetryRequest) keeps the key-exchange
        // objects made for the first.
        if (pendingReadSuite) {
            pendingReadSuite->transplantExchangeAlgoTLS13(*read);
            delete pendingReadSuite;
            pendingReadSuite = nullptr;
        }
        if (pendingWriteSuite) {
            pendingWriteSuite->transplantExchangeAlgoTLS13(*write);
            delete pendingWriteSuite;
            pendingWriteSuite = nullptr;
        }
    } else {
        delete pendingReadSuite;
        delete pendingWriteSuite;
    }
    pendingReadSuite = read.release();
    pendingWriteSuite = write.release();
    return 0;
}

int TLSConnection::processChangeCipherSpec(uint8_t value)
{
    if (isTLS13()) {
        // One compatibility change_cipher_spec, 01 only, before the peer's Finished.
        if (value == 1 && !compatCcsSeen && !peerFinishedSeen) {
            compatCcsSeen = true;
            return 0;
        }
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    }
    if (value != 1 || currentStep != HS_WAIT_CHANGE_CIPHER_SPEC || !pendingReadSuite)
        return fatal(ALERT_UNEXPECTED_MESSAGE);
    readSequenceNumber = 0;
    delete readSuite;
    readSuite = pendingReadSuite;
    pendingReadSuite = nullptr;
    return 0;
}

int TLSConnection::createFinished(OutputBuffer& toSend)
{
    logDebug("Wysyłanie ostatniego komunikatu w handshake");
    if (!isTLS13()) {
        const ChangeCipherSpecMsg ccs;
        const int st = createRecord(&ccs, toSend);
        if (st != 0) return st;
        if (pendingWriteSuite) {
            writeSequenceNumber = 0;
            delete writeSuite;
            writeSuite = pendingWriteSuite;
            pendingWriteSuite = nullptr;
        }
    }
    if (!writeSuite) {
        errorText = "TLSConnection::createFinished. no write suite in force";
        fatal(ALERT_INTERNAL_ERROR);
        return 7;
    }
    const LvHashAlgo hash = writeSuite->getHash();
    const std::size_t n = isTLS13() ? TLSCipherSuiteBase::availableHashAlgo.at(hash) : 12;

    FinishedMsg finished(n);
    securityParameters.computeVerifyData(securityParameters.connectionEnd, writeSuite, finished.verifyData.data(), n,
                                         hash);
    const int st = createRecord(&finished, toSend);
    if (st != 0) return st;
    if (!isTLS13()) ownVerifyData = finished.verifyData;
    securityParameters.updateHandshakeHash(&finished);
    if (!isTLS13()) return 0;

    if (!isClient()) {
        if (!readSuite) {
            errorText = "TLSConnection::createFinished. no read suite in force";
            fatal(ALERT_INTERNAL_ERROR);
            return 7;
        }
        securityParameters.computeKeySetTLS13(writeSuite, readSuite);
        // Everything the server sends after its Finished, alerts included, is
        // under its application key, which the client reads from then on; the
        // client's Finished still comes under the client's handshake key.
        installNextKeys(writeSuite);
        writeSequenceNumber = 0;
        return 0;
    }
    logDebug("[Klient] Zaszywanie kluczy szyfrujących");
    installNextKeys(writeSuite);
    installNextKeys(readSuite);
    readSequenceNumber = 0;
    writeSequenceNumber = 0;
    securityParameters.computeResMasterSecretTLS13(hashAlgo ? hashAlgo : hash);
    return 0;
}

int TLSConnection::processFinished(FinishedMsg* message)
{
    logDebug("Weryfikowanie ostatniego komunikatu handshake drugiej strony");
    TLSCipherSuiteBase* suite = nullptr;
    if (isTLS13()) {
        // The peer's handshake secret is in the read suite's key set.
        suite = readSuite;
    } else {
        for (TLSCipherSuiteBase* s : {pendingReadSuite, pendingWriteSuite, readSuite, writeSuite})
            if (s) {
                suite = s;
                break;
            }
    }
    if (suite) hashAlgo = suite->getHash();
    if (hashAlgo == 0 || (isTLS13() && !suite)) {
        logDebug("Błąd wewnętrzny - brak ustawionego algorytmu haszującego");
        return fatal(ALERT_DECRYPT_ERROR);
    }
    const std::size_t n = message->verifyData.size();
    const TLSConnectionEnd peer = isClient() ? TLS_END_SERVER : TLS_END_CLIENT;
    SecretBytes expected(n);
    securityParameters.computeVerifyData(peer, suite, expected.data(), n, hashAlgo);
    if (n == 0 || !sameBytes(expected.data(), message->verifyData.data(), n)) {
        logDebug("Błąd weryfikacji - niepoprawne bajty weryfikacyjne");
        return fatal(ALERT_DECRYPT_ERROR);
    }
    peerFinishedSeen = true;
    if (!isTLS13()) peerVerifyData = message->verifyData;
    securityParameters.updateHandshakeHash(message);
    if (!isTLS13()) return 0;

    if (!writeSuite) {
        errorText = "TLSConnection::processFinished. no write suite in force";
        return fatal(ALERT_INTERNAL_ERROR);
    }
    if (isClient()) {
        securityParameters.computeKeySetTLS13(writeSuite, readSuite);
        return 0;
    }
    logDebug("[Serwer] zaszywanie kluczy szyfrujących");
    // The write side switched with our Finished (createFinished).
    installNextKeys(readSuite);
    readSequenceNumber = 0;
    securityParameters.computeResMasterSecretTLS13(hashAlgo);
    return 0;
}

int TLSConnection::processKeyUpdate(KeyUpdateMsg* message, OutputBuffer& toSend)
{
    logDebug("Regenerowanie kluczy szyfrujących");
    if (!isTLS13() || !established || !readSuite || !writeSuite) return fatal(ALERT_UNEXPECTED_MESSAGE);
    securityParameters.updateApplicationKeysTLS13(readSuite, nullptr);
    readSequenceNumber = 0;
    if (message->requestUpdate == KeyUpdateMsg::UPDATE_REQUESTED) {
        const KeyUpdateMsg answer(KeyUpdateMsg::UPDATE_NOT_REQUESTED);
        const int st = createRecord(&answer, toSend);
        if (st != 0) return st;
        securityParameters.updateApplicationKeysTLS13(writeSuite, nullptr);
        writeSequenceNumber = 0;
    }
    return 0;
}

// ---- certificates

namespace {

const char kPathPrefix[] = "TLSConnection::setUserCrtPath. MORVELAN findPath error: ";

}  // namespace

int TLSConnection::setUserCrtPath()
{
    if (!ctx) {
        errorText = "TLSConnection::setUserCrtPath. no core context";
        fatal(ALERT_INTERNAL_ERROR);
        return 7;
    }
    KeyManager& km = ctx->keyManager;
    SignedCertificate* sign = km.signCert.get();
    SignedCertificate* dec = km.encCert.get();

    auto build = [&](CertificatePath& path, SignedCertificate& cert, const char* noPath) -> int {
        path.clear();
        std::shared_ptr<const CertificatePath>& shared = &path == &signingPath ? sharedSigningPath : sharedDecryptionPath;
        shared.reset();
        const int r = ownPaths ? ownPaths->find(*ctx, cert, shared)
                               : ctx->certManager.findPath(path, cert, PATH_TYPE_CERTIFICATE, false, nullptr, true);
        if (r == 0) return 0;
        path.clear();
        shared.reset();
        // 14: an issuer on the way is nowhere to be found, which is no path too.
        if (r == 10 || r == 14) {
            errorText = noPath;
            return 5;
        }
        if (r == 1)
            errorText = std::string(kPathPrefix) + "CE_MEM";
        else if (r == 2)
            errorText = std::string(kPathPrefix) + "CE_DB";
        else
            errorText = std::string(kPathPrefix) + "CommonError: " + std::to_string(r);
        fatal(ALERT_INTERNAL_ERROR);
        return 7;
    };

    if (isClient()) {
        if (!sign) {
            errorText = "No signing user certificate";
            return 5;
        }
        const int r = build(signingPath, *sign, "No path to signing user certificate");
        if (r == 0) signingKeyScheme = KeyManager::getKeyScheme(*sign);
        return r;
    }
    if (sign && dec && *sign == *dec) {
        const int r = build(signingPath, *sign, "TLSConnection::setUserCrtPath. No path for signing certificate");
        if (r == 0) {
            singleCertificate = true;
            signingKeyScheme = decryptionKeyScheme = KeyManager::getKeyScheme(*sign);
        }
        return r;
    }
    if (!sign && dec) {
        const int r = build(decryptionPath, *dec, "TLSConnection::setUserCrtPath. No path for decrypt certificate");
        if (r == 0) decryptionKeyScheme = KeyManager::getKeyScheme(*dec);
        return r;
    }
    if (sign) {
        const int r =
            build(signingPath, *sign, "TLSConnection::setUserCrtPath. No path for signing certificate (2)");
        if (r == 0) signingKeyScheme = KeyManager::getKeyScheme(*sign);
        return r;
    }
    errorText = "TLSConnection::setUserCrtPath. MORVELAN error: No paths for certificates provided";
    return 5;
}

const CertificatePath& TLSConnection::getLocalCertsPath() const
{
    // Only an RSA key exchange uses the decryption certificate; every other
    // key exchange (and TLS 1.3) signs.
    if (isClient() || singleCertificate) return ownSigningPath();
    if (keyExchange == KEX_RSA || keyExchange == KEX_NONE) return ownDecryptionPath();
    return ownSigningPath();
}

namespace {

std::string lower(const std::string& s)
{
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// A presented DNS identifier against the reference name (both lower case): an
// asterisk that forms the whole left-most label matches exactly one label, and
// only when at least two labels follow it.
bool dnsMatches(std::string pattern, const std::string& name)
{
    pattern = lower(pattern);
    if (!pattern.empty() && pattern.back() == '.') pattern.pop_back();
    if (pattern.empty() || name.empty()) return false;
    if (pattern.compare(0, 2, "*.") != 0) return pattern == name;
    const std::string rest = pattern.substr(1);  // ".b.c"
    if (std::count(rest.begin(), rest.end(), '.') < 2) return false;
    if (rest.find('*') != std::string::npos) return false;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0) return false;
    return name.compare(dot, std::string::npos, rest) == 0;
}

}  // namespace

bool TLSConnection::certificateMatchesName(const SignedCertificate& certificate, const std::string& nameIn)
{
    std::string name = lower(nameIn);
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return false;

    unsigned char ip[16];
    std::size_t ipLength = 0;
    if (inet_pton(AF_INET, name.c_str(), ip) == 1)
        ipLength = 4;
    else if (inet_pton(AF_INET6, name.c_str(), ip) == 1)
        ipLength = 16;

    const TBSCertificate& tbs = certificate.tbsCertificate;
    const Extension* ext = tbs.extensions.inner.findExtension(OID_SUBJECT_ALT_NAME);
    bool anyDns = false;
    if (ext) {
        ASNsequenceList<GeneralName> altNames;
        // An extension that does not decode matches nothing.
        if (altNames.readFromOctStr(&ext->extnValue, 0) != ext->extnValue.getContentsLength()) return false;
        for (__ListPosition* p = altNames.GetHeadPosition(); p != nullptr;) {
            const GeneralName* gn = altNames.GetNext(p);
            if (ipLength) {
                if (gn->getChosenType() == GeneralName::iPAddress &&
                    gn->ip.getContentsLength() == static_cast<long>(ipLength) &&
                    std::memcmp(gn->ip.getMemory(), ip, ipLength) == 0)
                    return true;
                continue;
            }
            if (gn->getChosenType() != GeneralName::dNSName) continue;
            anyDns = true;
            const long len = gn->dns.getContentsLength();
            const char* mem = gn->dns.getMemory();
            if (len <= 0 || !mem || std::memchr(mem, 0, static_cast<std::size_t>(len))) continue;
            if (dnsMatches(std::string(mem, static_cast<std::size_t>(len)), name)) return true;
        }
    }
    // An IP address matches only iPAddress entries; a DNS name falls back to
    // the last commonName only when there is no dNSName entry.
    if (ipLength || anyDns) return false;
    const DistinguishedName& subject = tbs.subject;
    std::string cn;
    bool haveCn = false;
    const unsigned long n = subject.getNumFields();
    for (unsigned long i = 0; i < n; ++i) {
        const AttributeValue* a = subject.getAttributeAtIndex(i);
        if (a && a->type == OID_DN_COMMON) {
            const long len = a->value.lenOfBody();
            const char* mem = a->value.getMemory();
            if (len > 0 && mem && !std::memchr(mem, 0, static_cast<std::size_t>(len))) {
                cn.assign(mem, static_cast<std::size_t>(len));
                haveCn = true;
            } else {
                haveCn = false;
            }
        }
    }
    return haveCn && dnsMatches(cn, name);
}

int TLSConnection::getPeerCertificates(CertificateMsg* message)
{
    ASNsequenceList<SignedCertificate> received;
    const int count = message->getCertificates(received);
    if (count <= 0) {
        logDebug("Received no peer certificates (empty CERTIFICATE msg)");
        errorText = "Brak certyfikatu klienta w nadesłanej wiadomości";
        return fatal(ALERT_CERTIFICATE_UNKNOWN);
    }
    logDebug("Received " + std::to_string(count) + " peer certificates: ");

    const int r = message->validatePeerCertificate(options.value(TLS_IGNORE_CRL_CHECK), securityParameters.connectionEnd,
                                                   keyExchange, received, securityParameters.session.peerCertificates.list(),
                                                   peerKey, securityParameters.session, errorText);
    if (r != PEER_CRT_OK) {
        TLSAlertDescription d;
        switch (r) {
        case PEER_CRT_INTERNAL:
            errorText = "TLSConnection::getPeerCertificates. validatePeerCertificate. CRT_ERROR.";
            d = ALERT_INTERNAL_ERROR;
            break;
        case PEER_CRT_BAD: d = ALERT_BAD_CERTIFICATE; break;
        case PEER_CRT_UNKNOWN_CA: d = ALERT_UNKNOWN_CA; break;
        case PEER_CRT_UNKNOWN: d = ALERT_CERTIFICATE_UNKNOWN; break;
        case PEER_CRT_REVOKED: d = ALERT_CERTIFICATE_REVOKED; break;
        case PEER_CRT_EXPIRED: d = ALERT_CERTIFICATE_EXPIRED; break;
        case PEER_CRT_UNSUPPORTED: d = ALERT_UNSUPPORTED_CERTIFICATE; break;
        default:
            errorText = "TLSConnection::getPeerCertificates. validatePeerCertificate. unknown error.";
            d = ALERT_INTERNAL_ERROR;
            break;
        }
        if (logOn()) {
            std::string report;
            if (ctx && ctx->reportBuf.len > 0 && ctx->reportBuf.pBuf) {
                const char* p = reinterpret_cast<const char*>(ctx->reportBuf.pBuf);
                report.assign(p, strnlen(p, static_cast<std::size_t>(ctx->reportBuf.len)));
            }
            logDebug("Błąd weryfikacji ścieżki certyfikatów TLS: " + std::to_string(r) + "\nRaport weryfikacji: \n" +
                     (report.empty() ? std::string("brak") : report));
        }
        return fatal(d);
    }

    // The server's certificate must be issued for the name the client asked for.
    if (isClient()) {
        __ListPosition* head = received.GetHeadPosition();
        const SignedCertificate* ee = head ? received.GetNext(head) : nullptr;
        if (serverName.empty()) {
            errorText = "TLSConnection::getPeerCertificates. No server name to check the certificate against";
            return fatal(ALERT_BAD_CERTIFICATE);
        }
        if (!ee || !certificateMatchesName(*ee, serverName)) {
            errorText = "TLSConnection::getPeerCertificates. Server certificate not issued for " + serverName;
            return fatal(ALERT_BAD_CERTIFICATE);
        }
    }
    return 0;
}

int TLSConnection::updateMorvelanDB()
{
    if (!ctx) return 0;
    const int r = ctx->moveFromNetStoreToDB();
    if (r > 10) {
        errorText = std::string("TLSConnection::updateMorvelanDB. MORVELAN error: ") + mrvcodes::errorText(ctx, r);
        fatal(ALERT_INTERNAL_ERROR);
        return 7;
    }
    return 0;
}

}  // namespace TLSAPI
