// The gSOAP transport over our TLS. The runtime speaks plain HTTP into our
// send hook; we tunnel through the proxy when it has one (one CONNECT per
// connection, the request then in origin form without proxy headers), run
// the handshake on the first send of a connection, and hand back decrypted
// bytes from the receive hook. Every hook catches everything: the runtime
// sees its error codes, the text stays in lastError.
#include "src/src/net/soapcryptctx.h"

#include <libxml/tree.h>
#include <stdsoap2.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "Logger.h"
#include "StrUtils.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/src/tls/tls_socket.h"
#include "src/src/tls/tlsapi_stream.h"
#include "src/src/tls/tlsctx.h"
#include "zudavaruvo/Abs_Connection.h"
#include "zudavaruvo/CancelWait.h"

using namespace TLSAPI;

namespace {

// Larger than the biggest TLS 1.2 record (5 + 16384 + 2048 = 18437 bytes), so one read can take in
// a whole record. Records may still be split across reads, which the engine reports as
// TLS_MORE_INPUT.
constexpr std::size_t kReceiveArea = 24576;
// The head of a tunnelled request, and the proxy's answer, may not grow
// beyond this.
constexpr std::size_t kMaxHead = 65536;
#if !defined(SUITE_MODULE_BUILD)
// The WS-Security header's namespace (the module's build sends no such header).
const char* const kWsseNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
#endif

#if defined(SUITE_MODULE_BUILD)
// The module's cloud services: CBC and GCM suites of TLS 1.2, then TLS 1.3.
const TLSCipherSuiteC kSoapSuites[] = {0x0035, 0xC023, 0xC024, 0xC027, 0xC028, 0x003C, 0x003D, 0x0067,
                                       0x006B, 0xC02B, 0xC02C, 0xC030, 0xC02F, 0x1301, 0x1302};
#else
const TLSCipherSuiteC kSoapSuites[] = {0x0035, 0x0039, 0x003D, 0x006B, 0xC013, 0xC028, 0xC014};
#endif

void logInfo(const std::string& text)
{
    Logger& l = Logger::get();
    if (l.enabled && l.level >= ILogger::Info)
        l.info(text.c_str());
}

void logError(const std::string& text)
{
    Logger& l = Logger::get();
    if (l.enabled && l.level >= ILogger::Error)
        l.error(text.c_str());
}

// The casts to unsigned char are needed because tolower is undefined for negative values, which a
// plain char above 127 can have.
bool equalsNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Splits at runs of white space and yields no empty words. A carriage return left at the end of a
// header line counts as white space, so "GET /x HTTP/1.1" gives three words with or without it.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p])))
            ++p;
        std::size_t e = p;
        while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e])))
            ++e;
        if (e > p)
            out.push_back(line.substr(p, e - p));
        p = e;
    }
    return out;
}

// The value of header `name` (case-insensitive), or null.
const std::string* findHeader(const std::map<std::string, std::string>& headers, const char* name)
{
    // The map's keys are case-sensitive, so "Host" and "host" can both be present; the last match
    // in the map's order wins. The pointer is valid only as long as the map is unchanged.
    const std::string* found = nullptr;
    for (const auto& h : headers)
        if (equalsNoCase(h.first, name))
            found = &h.second;
    return found;
}

// "HTTP/1.x 2xx ..." as the first line of the proxy's answer.
bool tunnelGranted(const std::string& answer)
{
    // "HTTP/1.1 200 OK" is accepted and "HTTP/1.1 407 Denied" is not. The reason phrase may be
    // missing, but the status must be exactly three characters beginning with 2.
    const std::size_t eol = answer.find('\n');
    const std::vector<std::string> w = words(answer.substr(0, eol));
    if (w.size() < 2 || w[0].compare(0, 5, "HTTP/") != 0 || w[1].size() != 3)
        return false;
    return w[1][0] == '2' && std::isdigit(static_cast<unsigned char>(w[1][1])) &&
           std::isdigit(static_cast<unsigned char>(w[1][2]));
}

// The request head `head` (ending in the blank line) as it goes through the
// tunnel: origin form, without the headers meant for the proxy.
std::string tunnelledHead(const std::string& head)
{
    // Rebuilds the head line by line. The request line loses scheme and host, the two proxy
    // headers are dropped so the proxy's credentials do not reach the server, and the other lines
    // stay as they are and in order.
    std::string out;
    std::size_t p = 0;
    bool first = true;
    while (p < head.size()) {
        std::size_t nl = head.find("\r\n", p);
        if (nl == std::string::npos)
            nl = head.size();
        std::string line = head.substr(p, nl - p);
        p = std::min(head.size(), nl + 2);
        if (first) {
            first = false;
            const std::vector<std::string> w = words(line);
            if (w.size() == 3) {
                std::string target = w[1];
                const std::size_t scheme = target.find("://");
                if (scheme != std::string::npos && scheme < target.find('/')) {
                    // Starts three characters on, past "://", to find the slash that begins the
                    // path. A target with a host but no path becomes "/", since origin form needs
                    // at least that.
                    const std::size_t path = target.find('/', scheme + 3);
                    target = path == std::string::npos ? "/" : target.substr(path);
                }
                line = w[0] + " " + target + " " + w[2];
            }
        } else if (!line.empty()) {
            const std::size_t colon = line.find(':');
            const std::string name = trim(line.substr(0, colon));
            if (colon != std::string::npos &&
                (equalsNoCase(name, "Proxy-Authorization") || equalsNoCase(name, "Proxy-Connection")))
                continue;
        } else {
            break;
        }
        out += line + "\r\n";
    }
    return out + "\r\n";
}

// The engine's output buffers of one pass, released on every exit.
struct EngineOutput {
    unsigned char* toSend = nullptr;
    long toSendLength = 0;
    unsigned char* appData = nullptr;
    long appDataLength = 0;
    ~EngineOutput()
    {
        tlsFreeBuffer(toSend, toSendLength);
        tlsFreeBuffer(appData, appDataLength);
    }
};

// A stack buffer for raw input, wiped when it goes out of scope, also by an exception.
// explicit_bzero is used there because a compiler may drop a memset on memory that is about to
// disappear.
struct ReceiveArea {
    char bytes[kReceiveArea];
    ReceiveArea() { std::memset(bytes, 0, sizeof bytes); }
    ~ReceiveArea() { explicit_bzero(bytes, sizeof bytes); }
};

std::string sessionErrorText(TLSSession* session)
{
    char* text = nullptr;
    long n = 0;
    tlsGetIntErrorDesc(session, &text, &n);
    std::string out = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    tlsFreeBuffer(text, n);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- reply length

namespace {

using ParseHeader = int (*)(soap*, const char*, const char*);

// The runtime's own header parser, which the guard hands every header to.
std::atomic<ParseHeader> g_runtimeParseHeader{nullptr};

// 2^30 bytes, the limit for an announced reply length when the runtime sets no recv_maxlength of
// its own.
constexpr ULONG64 kMaxReplyBytes = ULONG64(1) << 30;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Stands in for the runtime's header parser: it checks Content-Length strictly, then hands each
// accepted header on. Returning SOAP_LENGTH makes the runtime give up the reply before its body is
// read.
int guardedParseHeader(soap* s, const char* key, const char* val)
{
    if (key != nullptr && soap_tag_cmp(key, "Content-Length") == 0) {
        const ULONG64 limit = s->recv_maxlength > 0 ? s->recv_maxlength : kMaxReplyBytes;
        const char* p = val != nullptr ? val : "";
        while (isBlank(*p))
            ++p;
        ULONG64 length = 0;
        bool digits = false;
        for (; *p >= '0' && *p <= '9'; ++p) {
            digits = true;
            length = length * 10 + static_cast<ULONG64>(*p - '0');
            // Tested after each digit, so the number cannot grow without bound: with the default
            // limit the next step yields at most about 10 * 2^30, far below the 64-bit range.
            if (length > limit)
                return SOAP_LENGTH;
        }
        while (isBlank(*p))
            ++p;
        // Blanks around the number are allowed, so " 12 " passes. An empty value, "-5", "12x" and
        // "12, 12" are refused and not read as a prefix.
        if (!digits || *p != '\0')
            return SOAP_LENGTH;
    }
    const ParseHeader original = g_runtimeParseHeader.load();
    return original != nullptr ? original(s, key, val) : SOAP_OK;
}

}  // namespace

// Input is buffered, char* strings hold UTF-8, and the XML is taken as a plain tree without
// resolving id and href references.
int SoapCryptCtx::answerInputMode()
{
    return SOAP_IO_BUFFER | SOAP_C_UTFSTRING | SOAP_XML_TREE;
}

void SoapCryptCtx::guardReplyLength(soap* s)
{
    // Leaving early when the guard is already installed is essential: recording the guard as the
    // "original" parser would make it call itself without end.
    if (s == nullptr || s->fparsehdr == &guardedParseHeader || s->fparsehdr == nullptr)
        return;
    // Every runtime starts with the same parser; one that carries another
    // (a plugin's) is left as it is rather than bypassed.
    ParseHeader expected = nullptr;
    // The first runtime stores its parser in the shared variable. For later ones the exchange
    // fails and puts the stored parser into `expected`, and the guard is installed only if that
    // equals the runtime's own.
    if (!g_runtimeParseHeader.compare_exchange_strong(expected, s->fparsehdr) && expected != s->fparsehdr)
        return;
    s->fparsehdr = &guardedParseHeader;
}

// ---------------------------------------------------------------- set-up

SoapCryptCtx::~SoapCryptCtx()
{
    // The session goes before the context it was created from. The wipes then clear the resumption
    // data and any decrypted bytes that were not collected.
    tlsFreeSession(session);
    tlsFreeContext(tlsCtx);
    wipeResumeParams();
    wipePending();
}

void SoapCryptCtx::init(soap* s, MRVctx* c, bool useTls)
{
    if (s == nullptr)
        throw std::runtime_error("soap. init: no runtime context.");
    ctx = c;
    // A second init on a runtime that already carries our hooks keeps the
    // runtime's own ones, so that the hooks never call themselves.
    if (s->fsend != &SoapCryptCtx::cryptSend)
        origSend = s->fsend;
    if (s->frecv != &SoapCryptCtx::cryptRecv)
        origRecv = s->frecv;
    if (s->fclose != &SoapCryptCtx::cryptClose)
        origClose = s->fclose;
    guardReplyLength(s);
    // A repeated init drops the old session and context but keeps the resumption parameters. With
    // useTls false tlsCtx stays null, which is the sign for tlsSend and tlsReceive to pass bytes
    // through unencrypted.
    tlsFreeSession(session);
    session = nullptr;
    connected = false;
    tlsFreeContext(tlsCtx);
    tlsCtx = nullptr;
    if (!useTls)
        return;
    if (tlsInitClient(&tlsCtx) != 0)
        throw std::runtime_error("soap. tlsInitClient error.");
    const unsigned char on = 1;
    const char* failure = nullptr;
    // The tests form one chain: the first failure sets the text and skips the remaining calls, so
    // there is a single place below that cleans up and throws.
    if (tlsSetCipherSuites(tlsCtx, kSoapSuites, sizeof kSoapSuites / sizeof kSoapSuites[0]) != 0)
        failure = "soap. tlsSetCipherSuites error.";
#if defined(SUITE_MODULE_BUILD)
    // The service's path is checked for revocation unless the context stays
    // off the network; the TLS 1.3 suites of the list need the version on.
    else if ((c != nullptr && c->cfgManager.getIntOpt(18) != 0 &&
              tlsSetOption(tlsCtx, TLS_IGNORE_CRL_CHECK, &on, 1) != 0) ||
             tlsSetOption(tlsCtx, TLS_ALLOW_EMPTY_USER_CERT, &on, 1) != 0 ||
             tlsSetOption(tlsCtx, TLS_DEBUG, &on, 1) != 0 || tlsSetOption(tlsCtx, TLS_USE_VERSION_13, &on, 1) != 0)
        failure = "soap. tlsSetOption error.";
#else
    else if (tlsSetOption(tlsCtx, TLS_IGNORE_CRL_CHECK, &on, 1) != 0 ||
             tlsSetOption(tlsCtx, TLS_ALLOW_EMPTY_USER_CERT, &on, 1) != 0)
        failure = "soap. tlsSetOption error.";
#endif
    if (failure != nullptr) {
        tlsFreeContext(tlsCtx);
        // Set back to null because the destructor and a later init free tlsCtx again, and because
        // a non-null value means that TLS is in use.
        tlsCtx = nullptr;
        throw std::runtime_error(failure);
    }
}

// ---------------------------------------------------------------- hooks

int SoapCryptCtx::cryptSend(soap* s, const char* data, std::size_t len)
{
    if (s == nullptr || data == nullptr || len == 0)
        return SOAP_CRYPT_FAILURE;
    // The runtime passes only its own structure to the hooks, so the object is found through
    // `user`, which has to point to this SoapCryptCtx before the first send.
    auto* self = static_cast<SoapCryptCtx*>(s->user);
    if (self == nullptr)
        return SOAP_CRYPT_FAILURE;
    try {
        if (Logger::get().enabled && Logger::get().level >= ILogger::Info) {
            // The request carries the PIN or password: its copy is wiped once masked.
            std::string raw(data, len);
            const std::string masked = maskCredentials(raw);
            ZeroizeMemory(&raw[0], raw.size());
            logInfo("SoapCryptCtx::cryptSend s: " + masked);
        }
        if (s->proxy_host != nullptr && *s->proxy_host != '\0')
            return self->sendThroughProxy(s, data, len);
        return self->tlsSend(s, data, len);
    } catch (const std::exception& e) {
        // Copying the message allocates and may throw as well. The inner try keeps that from
        // leaving the hook, which is called from the runtime's code.
        try {
            self->lastError = e.what();
        } catch (...) {
        }
    } catch (...) {
        self->lastError.clear();
    }
    return SOAP_TLS_FAILURE;
}

std::size_t SoapCryptCtx::cryptRecv(soap* s, char* buf, std::size_t len)
{
    if (s == nullptr || buf == nullptr || len == 0)
        return 0;
    auto* self = static_cast<SoapCryptCtx*>(s->user);
    if (self == nullptr)
        return 0;
    try {
        if (self->requestSent) {
            // The callback is moved out and cleared before it runs. It is thus called once, at the
            // first receive after it was set, and not again if it throws or leads back into this
            // hook.
            const std::function<void()> sent = std::move(self->requestSent);
            self->requestSent = nullptr;
            sent();
        }
        return self->tlsReceive(s, buf, len);
    } catch (const std::exception& e) {
        try {
            self->lastError = e.what();
        } catch (...) {
        }
    } catch (...) {
        self->lastError.clear();
    }
    // A return of 0 also means a normal end of the data, so the error has to be put into the
    // runtime's structure for the two to be told apart.
    s->error = SOAP_TLS_FAILURE;
    return 0;
}

int SoapCryptCtx::cryptClose(soap* s)
{
    if (s == nullptr)
        return SOAP_CRYPT_FAILURE;
    auto* self = static_cast<SoapCryptCtx*>(s->user);
    if (self == nullptr)
        return SOAP_CRYPT_FAILURE;
    try {
        return self->tlsClose(s);
    } catch (...) {
        return SOAP_TLS_FAILURE;
    }
}

// Clears the per-connection state first and then lets the runtime's own hook close the socket. The
// next send finds no session and no tunnel and sets them up anew.
int SoapCryptCtx::tlsClose(soap* s)
{
    connectionEnded();
    return origClose != nullptr ? origClose(s) : SOAP_OK;
}

void SoapCryptCtx::closeTlsSession()
{
    tlsFreeSession(session);
    session = nullptr;
    connected = false;
}

// Everything that belongs to one connection goes; the resumption parameters
// stay for the next one.
void SoapCryptCtx::connectionEnded()
{
    closeTlsSession();
    tunnelOpen = false;
    // The name belonged to the tunnel that is gone. Left in place, it would take precedence over
    // the endpoint's name in the next createTlsSession.
    serverName.clear();
    headWaiting.clear();
    wipePending();
}

// ---------------------------------------------------------------- sending

long SoapCryptCtx::timeoutMillis(int t)
{
    // The runtime gives seconds as positive and microseconds as negative values, with 0 for no
    // limit. 30 becomes 30000, -500000 becomes 500, -200 is raised to 1 so that it does not turn
    // into "do not wait", and 0 becomes -1, poll's endless wait.
    return t > 0 ? t * 1000L : t < 0 ? std::max(1L, -static_cast<long>(t) / 1000L) : -1L;
}

// Waits for the socket in short slices so that a cancel or stop flag is noticed soon. A positive
// result means the socket is ready, a negative one that poll failed; 0 means time-out or cancel,
// told apart by `cancelled`.
int SoapCryptCtx::pollWatched(pollfd& p, long timeoutMs, bool& cancelled) const
{
    cancelled = false;
    using Clock = std::chrono::steady_clock;
    const bool bounded = timeoutMs >= 0;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    for (;;) {
        if ((cancelFlag != nullptr && cancelFlag->load(std::memory_order_acquire)) ||
            (stopFlag != nullptr && stopFlag->load(std::memory_order_acquire))) {
            cancelled = true;
            return 0;
        }
        long slice = (cancelFlag != nullptr || stopFlag != nullptr) ? ZUDAVARUVO::kCancelSliceMs : timeoutMs;
        if (bounded) {
            // The remainder is worked out from the steady clock in each round, so neither the
            // slices nor interrupted polls stretch the limit, and changes of the system time have
            // no effect. With 30 ms left the slice is at most 30 ms.
            const long left = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0)
                return 0;
            slice = slice < 0 ? left : std::min(slice, left);
        }
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<long>(slice, INT_MAX)));
        if (rc < 0 && errno == EINTR)
            continue;
        // Here 0 usually means only that one slice ran out, so the loop continues. It is returned
        // directly when there is neither a limit nor a flag, because then poll was not cut into
        // slices.
        if (rc != 0 || (!bounded && cancelFlag == nullptr && stopFlag == nullptr))
            return rc;
    }
}

// Sends bytes as they are through the runtime's original hook. The proxy's CONNECT, the TLS
// records and unencrypted requests all leave through here, so a cancel works for each of them.
int SoapCryptCtx::sendRaw(soap* s, const unsigned char* data, std::size_t len)
{
    if (origSend == nullptr)
        return SOAP_CRYPT_FAILURE;
    if ((cancelFlag != nullptr || stopFlag != nullptr) && soap_valid_socket(s->socket)) {
        // The runtime's own send waits only for its time-out: room on the
        // socket is awaited here, where a cancel ends the wait.
        pollfd p{s->socket, POLLOUT, 0};
        bool cancelled = false;
        // A negative result is not handled here: control goes on to the runtime's own send, which
        // then reports the state of the socket.
        const int rc = pollWatched(p, timeoutMillis(s->send_timeout), cancelled);
        if (cancelled) {
            lastError = "SoapCryptCtx. Operacja anulowana.";
            s->error = SOAP_TLS_FAILURE;
            return SOAP_TLS_FAILURE;
        }
        if (rc == 0) {
            // Timed out, as the runtime reports it: an end without errno.
            s->errnum = 0;
            return SOAP_EOF;
        }
    }
    return origSend(s, reinterpret_cast<const char*>(data), len);
}

std::size_t SoapCryptCtx::receiveRaw(soap* s, char* buf, std::size_t len)
{
    if (origRecv == nullptr)
        return 0;
    if ((cancelFlag != nullptr || stopFlag != nullptr) && soap_valid_socket(s->socket)) {
        pollfd p{s->socket, POLLIN, 0};
        bool cancelled = false;
        // Cancel and time-out both make this function return 0. Only the cancel sets s->error and
        // lastError; the time-out clears errnum instead.
        const int rc = pollWatched(p, timeoutMillis(s->recv_timeout), cancelled);
        if (cancelled) {
            lastError = "SoapCryptCtx. Operacja anulowana.";
            s->error = SOAP_TLS_FAILURE;
            return 0;
        }
        if (rc == 0) {
            // Timed out: the runtime reads a time-out as an end without errno.
            s->errnum = 0;
            return 0;
        }
    }
    return origRecv(s, buf, len);
}

// Collects the request until its head is complete, opens the tunnel with it and then sends the
// rewritten head and the body bytes gathered so far over TLS. Until then SOAP_OK means only that
// the bytes were kept. Once the tunnel is open, data goes straight to tlsSend.
int SoapCryptCtx::sendThroughProxy(soap* s, const char* data, std::size_t len)
{
    if (tunnelOpen)
        return tlsSend(s, data, len);
    // The CONNECT target and the rewritten head need the whole request head.
    // The body carries the PIN or password: every copy of it is wiped, also
    // the one a growing buffer leaves behind.
    if (headWaiting.capacity() - headWaiting.size() < len) {
        std::string bigger;
        // At least doubles the room, or more if the new data needs it: with capacity 100, 90 bytes
        // held and 50 arriving, max(200, 140) = 200 is reserved. The string then does not
        // reallocate on its own in the append below, which would free an unwiped copy.
        bigger.reserve(std::max(2 * headWaiting.capacity(), headWaiting.size() + len));
        bigger.append(headWaiting);
        if (!headWaiting.empty())
            explicit_bzero(&headWaiting[0], headWaiting.size());
        headWaiting.swap(bigger);
    }
    headWaiting.append(data, len);
    const std::size_t end = headWaiting.find("\r\n\r\n");
    if (end == std::string::npos) {
        // The limit applies only while the blank line is missing. Body bytes that arrive together
        // with the end of the head do not count against it.
        if (headWaiting.size() <= kMaxHead)
            return SOAP_OK;
        explicit_bzero(&headWaiting[0], headWaiting.size());
        headWaiting.clear();
        lastError = "SoapCryptCtx::connectToProxy. Nagłówek żądania jest zbyt długi.";
        return SOAP_CRYPT_FAILURE;
    }
    std::string request;
    // The swap leaves headWaiting empty, which tlsReceive takes as the sign that no incomplete
    // head is held back, and moves the text without making a second copy.
    request.swap(headWaiting);
    // Its destructor wipes the request on each way out of the function, including an exception
    // thrown while the tunnel or the TLS session is set up.
    struct Wiped {
        std::string& text;
        ~Wiped()
        {
            if (!text.empty())
                explicit_bzero(&text[0], text.size());
        }
    } wipedRequest{request};
    // The proxy is told the head alone.
    if (connectToProxy(s, request.data(), static_cast<int>(std::min<std::size_t>(end + 4, 0x7fffffff))) != 0)
        return SOAP_CRYPT_FAILURE;
    const std::string head = tunnelledHead(request.substr(0, end + 4));
    int rc = tlsSend(s, head.data(), head.size());
    // `end` is where the four characters of the blank line begin, so the body starts at end + 4:
    // with a head ending at 200 it begins at byte 204. It is passed on unchanged.
    if (rc == SOAP_OK && request.size() > end + 4)
        rc = tlsSend(s, request.data() + end + 4, request.size() - end - 4);
    return rc;
}

// Without a TLS context the data goes out as it is. Otherwise the first call on a connection
// creates the session and runs the handshake, and this and later calls encrypt the data and send
// the result.
int SoapCryptCtx::tlsSend(soap* s, const char* data, std::size_t len)
{
    if (tlsCtx == nullptr) {
        // A new request is going out, so the start of the next answer has to be tested again for a
        // TLS alert record.
        plainAnswerStarted = false;
        return sendRaw(s, reinterpret_cast<const unsigned char*>(data), len);
    }
    try {
        if (session == nullptr)
            createTlsSession(s);
        if (!connected) {
            std::string appData;
            doClientHandshake(s, appData);
            // Data that came along with the handshake was sent before any request, so it answers
            // nothing; it is wiped and not delivered.
            if (!appData.empty())
                explicit_bzero(&appData[0], appData.size());
            unsigned char* blob = nullptr;
            long n = 0;
            // Taken right after the handshake, so that a connection opened later can resume this
            // session even if this one ends badly.
            const int rc = tlsGetResumeParams(session, &blob, &n);
            if (rc == 0) {
                replaceResumeParams(blob, static_cast<std::size_t>(n));
                tlsFreeBuffer(blob, n);
            } else if (rc == TLS_NOTHING_TO_RESUME) {
                // A TLS 1.3 session has nothing to resume until a ticket arrives.
                wipeResumeParams();
            } else {
                throw std::runtime_error("Błąd nawiązania połączenia TLS. Błąd funkcji tlsGetResumeParams: " +
                                         std::to_string(rc));
            }
            // Set last: if any step before it throws, the session still counts as unfinished and
            // tlsReceive refuses to read from it.
            connected = true;
        }
        unsigned char* out = nullptr;
        long outLen = 0;
        const int rc = tlsProtect(session, reinterpret_cast<const unsigned char*>(data), static_cast<long>(len), &out,
                                  &outLen);
        if (rc != 0)
            throw std::runtime_error("Błąd nawiązania połączenia TLS. Błąd funkcji tlsProtect: " + std::to_string(rc));
        const int sent = outLen > 0 ? sendRaw(s, out, static_cast<std::size_t>(outLen)) : SOAP_OK;
        tlsFreeBuffer(out, outLen);
        return sent;
    } catch (const std::exception& e) {
        lastError = e.what();
        return SOAP_TLS_FAILURE;
    }
}

// Prepares a fresh session: offers the kept resumption parameters, if there are any, and sets the
// server's name. Both must be done before doClientHandshake, because the client's first message
// carries them.
void SoapCryptCtx::createTlsSession(soap* s)
{
    closeTlsSession();
    int rc = tlsCreateSession(tlsCtx, ctx, &session);
    if (rc != 0) {
        session = nullptr;
        const std::string text = "Błąd nawiązania połączenia TLS. Błąd funkcji tlsCreateSession: " + std::to_string(rc);
        logError("SoapCryptCtx::createTlsSession(): " + text);
        throw std::runtime_error(text);
    }
    if (haveResumeParams) {
        logInfo("SoapCryptCtx::createTlsSession(): Uzywamy poprzednich resumeParams ");
        rc = tlsSetResumeParams(session, resumeParams.data(), static_cast<long>(resumeParams.size()));
        if (rc == TLS_NOTHING_TO_RESUME)
            wipeResumeParams();  // not resumable any more: a full handshake
        else if (rc != 0)
            throw std::runtime_error("Błąd nawiązania połączenia TLS. Błąd funkcji tlsSetResumeParams: " +
                                     std::to_string(rc));
    }
    // The server must prove the endpoint's name (through a proxy: the CONNECT
    // target's), whatever host the runtime connected to.
    std::string name = serverName;
    // Direct connections take the name from the endpoint address, cut down to the bare host:
    // "h:8443" gives "h". With a tunnel, connectToProxy has already filled serverName.
    if (name.empty()) {
        int port = 0;
        splitHostPort(getHostFromAddress(s->endpoint), name, port);
    }
    if (name.empty())
        throw std::runtime_error("Błąd nawiązania połączenia TLS. Brak nazwy serwera w adresie usługi.");
    rc = tlsSetServerNameIndication(session, name.c_str());
    if (rc != 0)
        throw std::runtime_error("Błąd nawiązania połączenia TLS. Błąd funkcji tlsSetServerNameIndication: " +
                                 std::to_string(rc));
}

// Builds texts such as "who (2:40) - description", with the alert's level and number as the
// session reports them.
std::string SoapCryptCtx::alertMessage(const char* who)
{
    int level = 0, description = 0;
    tlsGetAlert(session, &level, &description);
    std::string text = std::string(who) + " (" + std::to_string(level) + ":" + std::to_string(description) + ") - " +
                       getAlertText(level, description);
    return text;
}

// Alternates between the engine and the network until the engine reports the handshake as
// finished. Failures are thrown as exceptions with the text for lastError; tlsSend turns them into
// the runtime's error code.
void SoapCryptCtx::doClientHandshake(soap* s, std::string& appData)
{
    ReceiveArea area;
    long inLen = 0;
    // The first pass runs with no input, which makes the engine produce the client's opening
    // message. The limit of 1000 passes ends a handshake in which the server keeps sending without
    // getting anywhere.
    for (int pass = 0; pass < 1000; ++pass) {
        EngineOutput out;
        TLSHandshakeStatus hs = HAND_NOT_FINISH;
        const int status = tlsUnprotect(session, reinterpret_cast<unsigned char*>(area.bytes), &inLen, &out.toSend,
                                        &out.toSendLength, &out.appData, &out.appDataLength, &hs);
        // Sent before the status is looked at, so an alert the engine has prepared still goes out
        // to the server before the exception is thrown.
        if (out.toSendLength > 0)
            (void)sendRaw(s, out.toSend, static_cast<std::size_t>(out.toSendLength));
        if (status == TLS_OK || status == TLS_MORE_INPUT) {
            if (hs != HAND_NOT_FINISH) {
                appData.assign(reinterpret_cast<char*>(out.appData), static_cast<std::size_t>(out.appDataLength));
                logInfo("SoapCryptCtx::doClientHandshake(). END");
                return;
            }
            explicit_bzero(area.bytes, sizeof area.bytes);
            const std::size_t n = receiveRaw(s, area.bytes, sizeof area.bytes);
            // The original hook may signal an error as -1, which becomes a huge value in size_t.
            // Without this test it would be taken as an input length.
            if (n == static_cast<std::size_t>(-1) || n > sizeof area.bytes)
                throw std::runtime_error("Błąd podczas uzgadniania połączenia TLS: Błąd operacji sieciowych.");
            if (n == 0)
                throw std::runtime_error("Błąd podczas uzgadniania połączenia TLS: Serwer zamknął połączenie.");
            inLen = static_cast<long>(n);
            continue;
        }
        if (status == TLS_ALERT_SENT || status == TLS_ALERT_RECEIVED) {
            std::string text = alertMessage(status == TLS_ALERT_SENT ? "Błąd klienta podczas uzgadniania połączenia TLS"
                                                                     : "Błąd serwera podczas uzgadniania połączenia TLS");
            const std::string desc = sessionErrorText(session);
            if (!desc.empty())
                text += ", Opis błędu: " + desc;
            if (status == TLS_ALERT_SENT)
                logError("doClientHandshake error: " + text);
            throw std::runtime_error(text);
        }
        throw std::runtime_error("Błąd podczas uzgadniania połączenia TLS. Błąd funkcji tlsUnprotect: " +
                                 std::to_string(status));
    }
    throw std::runtime_error("Błąd podczas uzgadniania połączenia TLS: zbyt wiele kroków uzgadniania.");
}

// ---------------------------------------------------------------- the proxy

int SoapCryptCtx::connectToProxy(soap* s, const char* data, int len)
{
    logInfo("SoapCryptCtx::connectToProxy. BEGIN");
    // Common exit for failures. An empty reason leaves lastError untouched, so a text that sendRaw
    // has just set, such as the one for a cancel, is kept.
    const auto fail = [&](const std::string& why) {
        if (!why.empty()) {
            logError("SoapCryptCtx::connectToProxy. " + why);
            lastError = "SoapCryptCtx::connectToProxy. " + why;
        }
        logInfo("SoapCryptCtx::connectToProxy. SOAP_ERR END");
        return int(SOAP_CRYPT_FAILURE);
    };
    if (data == nullptr || len < 1)
        return fail("Brak żądania.");
    // The result of the parse is ignored on purpose: parseRequest reports failure when no body
    // follows, and the caller passes the head alone. The first line and the headers are filled in
    // all the same.
    std::string firstLine, rest;
    std::map<std::string, std::string> headers;
    (void)parseRequest(data, len, firstLine, headers, rest);
    const std::vector<std::string> w = words(firstLine);
    if (w.size() < 3)
        return fail("Błędny wiersz żądania.");
    std::string host;
    int port = 0;
    // The port is 443 when the address names none, and 0 marks an address that cannot be used.
    splitHostPort(getHostFromAddress(w[1]), host, port);
    if (host.empty() || port == 0)
        return fail("Błędny adres usługi w żądaniu.");
    // splitHostPort removes the brackets of an IPv6 address, and CONNECT needs them again: host
    // "::1" and port 443 give "[::1]:443".
    const std::string target = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                               std::to_string(port);
    std::string request = "CONNECT " + target + " " + w[2] + "\r\n";
    const std::string* auth = findHeader(headers, "Proxy-Authorization");
    const std::size_t authAt = request.size();
    if (auth != nullptr)
        request += "Proxy-Authorization: " + *auth + "\r\n";
    request += "Proxy-Connection: Keep-Alive\r\nHost: " + target + "\r\n\r\n";
    const int sent = sendRaw(s, reinterpret_cast<const unsigned char*>(request.data()), request.size());
    if (sent != 0) {
        // Only the copy for the log is masked. 23 is the length of "Proxy-Authorization: " (21)
        // plus the line end (2), so together with the value's length the replacement covers
        // exactly that one header line.
        std::string shown = request;
        if (auth != nullptr)
            shown.replace(authAt, auth->size() + 23, "Proxy-Authorization: ***\r\n");
        logError("SoapCryptCtx::connectToProxy. Error. rawSend return: " + std::to_string(sent));
        logInfo("SoapCryptCtx::connectToProxy. Info.  connectString: " + shown);
        explicit_bzero(&request[0], request.size());
        return fail("");
    }
    // The request may hold the proxy's credentials, so it is wiped once sent; the failure branch
    // above does the same.
    explicit_bzero(&request[0], request.size());

    // The proxy's answer head, read whole so that no byte of it is taken for
    // the server's TLS records.
    std::string answer;
    ReceiveArea area;
    // The blank line may be split between two reads, so the search covers the whole text collected
    // so far and not just the latest piece.
    while (answer.find("\r\n\r\n") == std::string::npos) {
        if (answer.size() > kMaxHead || origRecv == nullptr)
            return fail("Odpowiedź serwera proxy jest zbyt długa.");
        const std::size_t n = receiveRaw(s, area.bytes, sizeof area.bytes);
        if (n == 0 || n > sizeof area.bytes)
            return fail(" Serwer proxy zwrócił błąd TCP.");
        answer.append(area.bytes, n);
    }
    if (!tunnelGranted(answer)) {
        logError("SoapCryptCtx::connectToProxy.  Nie dostaliśmy w odpowiedzi kodu HTTP 200.");
        return fail("Otrzymana odpowiedź: " + answer.substr(0, answer.find("\r\n\r\n")));
    }
    // In TLS the client speaks first, so nothing may follow the proxy's answer yet. Such bytes
    // have already been taken off the socket and would be missing from the handshake.
    if (answer.size() > answer.find("\r\n\r\n") + 4)
        return fail("Serwer proxy przysłał dane przed żądaniem.");
    // From here on createTlsSession uses the target's name, and the flag sends later data past the
    // collecting of the head. Both last until connectionEnded.
    serverName = host;
    tunnelOpen = true;
    logInfo("SoapCryptCtx::connectToProxy. OK END");
    return 0;
}

// ---------------------------------------------------------------- receiving

void SoapCryptCtx::deliver(const unsigned char* data, std::size_t n, char* buf, std::size_t len, std::size_t& o)
{
    // Copies what fits behind the `o` bytes already delivered and keeps the rest in `pending`.
    // With len 100, o 90 and n 30, ten bytes are copied, o becomes 100 and twenty bytes wait for
    // the next call.
    const std::size_t fit = std::min(n, len - o);
    if (fit > 0)
        std::memcpy(buf + o, data, fit);
    o += fit;
    if (fit < n) {
        wipePending();
        pending.assign(data + fit, data + n);
    }
}

// Gives the runtime decrypted bytes, first those left over from the previous call and then new
// ones from the socket. It returns 0 at the end of the data and on errors; on errors it also sets
// s->error and lastError.
std::size_t SoapCryptCtx::tlsReceive(soap* s, char* buf, std::size_t len)
{
    std::memset(buf, 0, len);
    // The runtime has turned to reading while sendThroughProxy still holds an incomplete head.
    // Nothing of this request has been sent, so waiting for an answer would be pointless.
    if (!headWaiting.empty()) {
        headWaiting.clear();
        lastError = "SoapCryptCtx::connectToProxy. Żądanie bez pełnego nagłówka.";
        s->error = SOAP_TLS_FAILURE;
        return 0;
    }
    if (tlsCtx == nullptr) {
        const std::size_t n = receiveRaw(s, buf, len);
        // A server that insists on TLS answers with an alert record: only the
        // first bytes of an answer can be one, later ones are data.
        const bool first = !plainAnswerStarted;
        if (n > 0)
            plainAnswerStarted = true;
        // An alert record has 5 header bytes and 2 bytes of content, hence the minimum of 7.
        if (first && n >= 7 && n <= len &&
            ZUDAVARUVO::Abs_Connection::isTlsAlertRecord(reinterpret_cast<const unsigned char*>(buf), 7)) {
            lastError = "MORVELAN wymaga bezpiecznego połączenia TLS!";
            s->error = SOAP_TLS_FAILURE;
            return 0;
        }
        return n;
    }
    // These bytes come before anything still on the socket. Reading first would deliver data out
    // of order, or wait for input although some is already here.
    if (!pending.empty()) {
        const std::size_t n = std::min(pending.size(), len);
        std::memcpy(buf, pending.data(), n);
        explicit_bzero(pending.data(), n);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    if (session == nullptr || !connected) {
        lastError = "Błąd nawiązania połączenia TLS. Brak uzgodnionej sesji.";
        s->error = SOAP_TLS_FAILURE;
        return 0;
    }
    // Stores the session's current resumption data for the next connection. If the engine has none
    // to give, the parameters kept so far stay.
    const auto takeResumeParams = [this] {
        unsigned char* blob = nullptr;
        long n = 0;
        if (tlsGetResumeParams(session, &blob, &n) == 0)
            replaceResumeParams(blob, static_cast<std::size_t>(n));
        tlsFreeBuffer(blob, n);
    };
    std::size_t o = 0;
    ReceiveArea area;
    for (;;) {
        const std::size_t got = receiveRaw(s, area.bytes, sizeof area.bytes);
        // The connection ended or the read failed. Bytes gathered in earlier rounds of this call
        // are still handed over; with none, the result is 0.
        if (got == 0 || got > sizeof area.bytes)
            return o;
        long inLen = static_cast<long>(got);
        EngineOutput out;
        TLSHandshakeStatus hs = HAND_NOT_FINISH;
        const int status = tlsUnprotect(session, reinterpret_cast<unsigned char*>(area.bytes), &inLen, &out.toSend,
                                        &out.toSendLength, &out.appData, &out.appDataLength, &hs);
        if (out.toSendLength > 0)
            (void)sendRaw(s, out.toSend, static_cast<std::size_t>(out.toSendLength));
        explicit_bzero(area.bytes, got);
        if (status == TLS_OK || status == TLS_OK_NEW_RESUME_PARAMS) {
            if (status == TLS_OK_NEW_RESUME_PARAMS)
                takeResumeParams();
            deliver(out.appData, static_cast<std::size_t>(out.appDataLength), buf, len, o);
            // Input can be complete and yet carry no application data, for example when it held
            // only a session ticket. Returning 0 then would look like the end of the answer, so
            // the loop reads on.
            if (o > 0)
                return o;
            continue;
        }
        // The last record is incomplete. Whatever was decrypted before it is delivered, and
        // reading goes on for the remainder unless the caller's buffer is already full.
        if (status == TLS_MORE_INPUT) {
            deliver(out.appData, static_cast<std::size_t>(out.appDataLength), buf, len, o);
            if (o == len)
                return o;
            continue;
        }
        if (status == TLS_ALERT_RECEIVED || status == TLS_ALERT_SENT) {
            int level = 0, description = 0;
            tlsGetAlert(session, &level, &description);
            // Level 1 with description 0 is close_notify, the regular end of a TLS connection and
            // not an error. Data that came in the same input is still delivered.
            if (status == TLS_ALERT_RECEIVED && level == 1 && description == 0) {
                // A ticket read in the same input as the close_notify is
                // reported only here; the next connection resumes with it.
                if (tlsTakeResumeUpdate(session))
                    takeResumeParams();
                deliver(out.appData, static_cast<std::size_t>(out.appDataLength), buf, len, o);
                return o;
            }
            std::string text =
                alertMessage(status == TLS_ALERT_SENT ? "Błąd klienta protokołu TLS" : "Błąd serwera protokołu TLS") +
                "\n";
            const std::string desc = sessionErrorText(session);
            if (!desc.empty())
                text += ", Opis błędu: " + desc;
            lastError = text;
            s->error = SOAP_TLS_FAILURE;
            return 0;
        }
        lastError = "Błąd nawiązania połączenia TLS. Błąd funkcji tlsUnprotect: " + std::to_string(status);
        s->error = SOAP_TLS_FAILURE;
        return 0;
    }
}

// ---------------------------------------------------------------- secrets kept

void SoapCryptCtx::replaceResumeParams(const unsigned char* p, std::size_t n)
{
    // The old parameters are wiped first, so `p` must not point into resumeParams. With null or
    // empty input none are kept, and the next session does a full handshake.
    wipeResumeParams();
    if (p == nullptr || n == 0)
        return;
    resumeParams.assign(p, p + n);
    haveResumeParams = true;
}

void SoapCryptCtx::wipeResumeParams()
{
    // clear alone would leave the bytes in memory, so they are overwritten before the vector gives
    // up its storage.
    if (!resumeParams.empty())
        explicit_bzero(resumeParams.data(), resumeParams.size());
    resumeParams.clear();
    resumeParams.shrink_to_fit();
    haveResumeParams = false;
}

void SoapCryptCtx::wipePending()
{
    if (!pending.empty())
        explicit_bzero(pending.data(), pending.size());
    pending.clear();
}

// ---------------------------------------------------------------- HTTP heads

int SoapCryptCtx::parseRequest(const char* data, int len, std::string& firstLine,
                               std::map<std::string, std::string>& headers, std::string& rest)
{
    // Returns 0 only when at least one header, the blank line and some body were found. The
    // outputs are filled as far as the text could be read even on failure, and connectToProxy
    // relies on that.
    if (data == nullptr || len < 1)
        return SOAP_CRYPT_FAILURE;
    const std::string d(data, static_cast<std::size_t>(len));
    std::size_t nl = d.find('\n');
    firstLine = d.substr(0, nl);
    if (nl == std::string::npos)
        return SOAP_CRYPT_FAILURE;
    std::size_t pos = nl + 1;
    bool ended = false;
    int count = 0;
    while (pos < d.size()) {
        nl = d.find('\n', pos);
        const std::string line = d.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? d.size() : nl + 1;
        // Lines are cut at the line feed, so the blank line that ends the head shows up as a
        // single carriage return. A completely empty line does not end it.
        if (line == "\r") {
            ended = true;
            break;
        }
        const std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string::npos)
            continue;
        // A repeated header with the same spelling replaces the earlier one, and blanks around
        // name and value are dropped. Since the first colon separates them, a value such as "h:81"
        // stays whole.
        headers[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
        ++count;
    }
    if (count > 0 && ended && pos < d.size()) {
        rest = d.substr(pos);
        return 0;
    }
    return SOAP_CRYPT_FAILURE;
}

// Cuts off the scheme and everything from the first slash after it, which leaves host and port,
// for example "h:81". User information is not removed here; splitHostPort rejects it.
std::string getHostFromAddress(std::string address)
{
    std::size_t p = address.find("https://");
    if (p != std::string::npos)
        address.erase(0, p + 8);
    p = address.find("http://");
    if (p != std::string::npos)
        address.erase(0, p + 7);
    p = address.find('/');
    if (p != std::string::npos)
        address.erase(p);
    return address;
}

// Splits "h:81" into "h" and 81, and "[::1]:81" into "::1" and 81. Without a port 443 is used.
// Port 0 reports a malformed input, and callers must test for it, because the host may be filled
// in all the same.
void splitHostPort(const std::string& hostAndPort, std::string& host, int& port)
{
    std::string portText;
    host.clear();
    port = 443;
    if (!hostAndPort.empty() && hostAndPort[0] == '[') {
        const std::size_t close = hostAndPort.find(']');
        if (close == std::string::npos) {
            port = 0;
            return;
        }
        host = hostAndPort.substr(1, close - 1);
        if (close + 1 < hostAndPort.size()) {
            if (hostAndPort[close + 1] != ':') {
                port = 0;
                return;
            }
            portText = hostAndPort.substr(close + 2);
        }
    } else {
        const std::size_t colon = hostAndPort.find(':');
        // Only exactly one colon separates a port. With two or more, as in "::1", the text is an
        // IPv6 address without brackets and stays whole.
        if (colon != std::string::npos && hostAndPort.find(':', colon + 1) == std::string::npos) {
            host = hostAndPort.substr(0, colon);
            portText = hostAndPort.substr(colon + 1);
        } else {
            host = hostAndPort;  // no port, or a bare IPv6 address
        }
    }
    if (hostAndPort.find('@') != std::string::npos) {
        host.clear();  // user information has no place in a service address
        port = 0;
        return;
    }
    // The second condition catches a colon with nothing after it: "h:" goes in with empty digits,
    // v stays 0 and the port becomes 0, not the default 443.
    if (!portText.empty() || (hostAndPort.size() > host.size() && hostAndPort.back() == ':')) {
        long v = 0;
        for (char c : portText) {
            // Testing v before each digit keeps it at 655359 or less, so a long run of digits
            // cannot overflow. "70000" passes the loop and is refused by the range check after it.
            if (!std::isdigit(static_cast<unsigned char>(c)) || v > 65535) {
                port = 0;
                return;
            }
            v = v * 10 + (c - '0');
        }
        port = (v >= 1 && v <= 65535) ? static_cast<int>(v) : 0;
    }
}

// ---------------------------------------------------------------- logging

std::string maskCredentials(const std::string& input)
{
    // Whatever follows the last ">" is cut off, since it may be the beginning of a value whose
    // closing tag is not there yet. Text without any ">" gives an empty result.
    const std::size_t last = input.rfind('>');
    if (last == std::string::npos)
        return std::string();
    // The working copy holds the credentials until they are masked: room for
    // every "***" is kept so that no replacement leaves a freed copy behind,
    // and the copy is wiped once the masked text is out.
    std::string text;
    text.reserve(2 * (last + 1) + 16);
    text.assign(input, 0, last + 1);

    // Header lines that carry credentials.
    for (std::size_t p = 0; p < text.size();) {
        std::size_t eol = text.find('\n', p);
        if (eol == std::string::npos)
            eol = text.size();
        const std::size_t colon = text.find(':', p);
        if (colon != std::string::npos && colon < eol) {
            const std::string name = trim(text.substr(p, colon - p));
            if (equalsNoCase(name, "Authorization") || equalsNoCase(name, "Proxy-Authorization")) {
                std::size_t end = eol;
                if (end > colon && text[end - 1] == '\r')
                    --end;
                text.replace(colon + 1, end - colon - 1, " ***");
                // The replacement changed the length of the text, so the old line end no longer
                // fits and is searched for again before moving on to the next line.
                eol = text.find('\n', p);
                if (eol == std::string::npos)
                    eol = text.size();
            }
        }
        if (text.compare(p, 2, "\r\n") == 0 || text.compare(p, 1, "\n") == 0)
            break;  // the end of the head
        p = eol + 1;
    }

    // Elements whose names speak of tokens, passwords or PINs.
    for (std::size_t p = text.find('<'); p != std::string::npos && p < text.size(); p = text.find('<', p + 1)) {
        if (p + 1 >= text.size() || text[p + 1] == '/' || text[p + 1] == '?' || text[p + 1] == '!')
            continue;
        std::size_t nameEnd = p + 1;
        while (nameEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[nameEnd])) &&
               text[nameEnd] != '>' && text[nameEnd] != '/')
            ++nameEnd;
        const std::string qname = text.substr(p + 1, nameEnd - p - 1);
        const std::size_t colon = qname.find(':');
        // The namespace prefix is left out of the comparison, so "ns:userPin" is judged as
        // "userPin". The full name is kept for finding the matching closing tag.
        const std::string name = colon == std::string::npos ? qname : qname.substr(colon + 1);
        const std::string local = lower(name);
        // A PIN element is "pin" itself or a name ending in a word "Pin"/"PIN"
        // ("userPin", "signPIN", "user_pin"), not any name ending in "pin".
        const auto endsWith = [](const std::string& s, const char* t) {
            const std::size_t n = std::strlen(t);
            return s.size() > n && s.compare(s.size() - n, n, t) == 0;
        };
        const bool secret = local.find("token") != std::string::npos || local.find("password") != std::string::npos ||
                            local.find("passwd") != std::string::npos || local == "pin" || endsWith(name, "Pin") ||
                            endsWith(name, "PIN") || endsWith(local, "_pin") || endsWith(local, "-pin");
        const std::size_t tagEnd = text.find('>', nameEnd);
        // An element closed in its own tag has no content to mask, and without a ">" there is no
        // place where content could begin.
        if (!secret || tagEnd == std::string::npos || text[tagEnd - 1] == '/')
            continue;
        const std::size_t close = text.find("</" + qname, tagEnd);
        // If the closing tag is missing, everything up to the end is masked, so a value cut off in
        // the middle does not show either.
        const std::size_t contentEnd = close == std::string::npos ? text.size() : close;
        text.replace(tagEnd + 1, contentEnd - tagEnd - 1, "***");
        // The search continues behind the opening tag. Child elements went with the content, so
        // the next "<" found is normally the closing tag.
        p = tagEnd;
    }
    std::string masked(text);
    // Growing the string to its full capacity makes the wipe reach the bytes past the current end,
    // where a longer text stood before the replacements shortened it.
    text.resize(text.capacity());
    ZeroizeMemory(&text[0], text.size());
    return masked;
}

std::string getWarningsText(MRVctx* ctx)
{
    const unsigned long mask = mrvGetWarnings(ctx);
    const int count = mrvGetNumberOfWarnings(mask);
    std::string text = "Liczba ostrzeżeń: " + std::to_string(count) + ". ";
    // The numbers shown begin at 1 while the warnings are indexed from 0; a warning without a text
    // still gets its number.
    for (int i = 1; i <= count; ++i) {
        const char* w = mrvWarningText(ctx, mrvGetWarning(mask, static_cast<unsigned>(i - 1)));
        text += std::to_string(i) + ".: " + (w != nullptr ? w : "") + ". ";
    }
    return text;
}

// ---------------------------------------------------------------- the envelope

xmlNode* getNextNode(xmlNode* node)
{
    // Returns `node` itself if it is an element, otherwise the next sibling that is one. This
    // skips the white-space text and comments that formatted XML has between its elements.
    while (node != nullptr && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

// libxml2 keeps the prefix apart from node->name, so "Body" matches whatever prefix the document
// uses. The namespace itself is not compared.
bool checkNodeName(const xmlNode* node, const std::string& name)
{
    return node != nullptr && node->name != nullptr && name == reinterpret_cast<const char*>(node->name);
}

// Searches `node`, its following siblings and everything below them in document order and returns
// the first match. Siblings before `node` and its parents are not visited.
xmlNode* findNode(const xmlNode* node, const std::string& name)
{
    // Depth-first with an explicit stack: a deep document cannot exhaust
    // the call stack.
    std::vector<const xmlNode*> stack;
    for (const xmlNode* n = node; n != nullptr;) {
        if (n->type == XML_ELEMENT_NODE && checkNodeName(n, name))
            return const_cast<xmlNode*>(n);
        if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
            // The sibling to return to is pushed even when it is null. The loop below pops until
            // it meets a real node, which climbs several finished levels at once.
            stack.push_back(n->next);
            n = n->children;
            continue;
        }
        n = n->next;
        while (n == nullptr && !stack.empty()) {
            n = stack.back();
            stack.pop_back();
        }
    }
    return nullptr;
}

// Adds a Header in front of the Body. Returns 0 when it was added, 1 when the envelope already has
// one, 2 when libxml2 could not create something, and 3 when the document lacks the expected shape
// of an Envelope with Body as its first and only element.
int SoapCryptCtx::addSoapHeader(xmlDoc* doc)
{
    if (doc == nullptr)
        return 3;
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return 3;
    xmlNode* envelope = checkNodeName(root, "Envelope") ? root : findNode(root->children, "Envelope");
    if (envelope == nullptr)
        envelope = findNode(root->next, "Envelope");
    if (envelope == nullptr)
        return 3;
    xmlNode* first = getNextNode(envelope->children);
    if (checkNodeName(first, "Header"))
        return 1;
    if (!checkNodeName(first, "Body"))
        return 3;
    xmlNode* body = first;
    // xmlSetProp replaces an Id attribute that is already there, so the Body does not end up with
    // two.
    if (xmlSetProp(body, BAD_CAST "Id", BAD_CAST "BodyId") == nullptr)
        return 2;
    if (getNextNode(body->next) != nullptr)
        return 3;
#if defined(SUITE_MODULE_BUILD)
    // The module's services take an empty header.
    xmlNode* empty = xmlNewNode(body->ns, BAD_CAST "Header");
    if (empty == nullptr)
        return 2;
    if (xmlAddPrevSibling(body, empty) == nullptr) {
        xmlFreeNode(empty);
        return 2;
    }
    return 0;
#else
    xmlNode* security = xmlNewNode(nullptr, BAD_CAST "Security");
    if (security == nullptr)
        return 2;
    // The namespace is declared on the Security element itself, so its prefix is valid wherever
    // the element is placed and is freed along with it.
    xmlNs* wsse = xmlNewNs(security, BAD_CAST kWsseNamespace, BAD_CAST "wsse");
    if (wsse == nullptr) {
        xmlFreeNode(security);
        return 2;
    }
    xmlSetNs(security, wsse);
    // Takes over the Body's namespace, so the Header belongs to the same SOAP version as the
    // envelope around it.
    xmlNode* header = xmlNewNode(body->ns, BAD_CAST "Header");
    if (header == nullptr) {
        xmlFreeNode(security);
        return 2;
    }
    // As long as this has not succeeded the two nodes are separate and are freed one by one.
    // Afterwards Security belongs to the header, and the next error branch frees the header alone;
    // freeing both there would release Security twice.
    if (xmlAddChild(header, security) == nullptr) {
        xmlFreeNode(security);
        xmlFreeNode(header);
        return 2;
    }
    // SOAP requires the Header to come before the Body. Once linked, it belongs to the document
    // and is freed with it.
    if (xmlAddPrevSibling(body, header) == nullptr) {
        xmlFreeNode(header);
        return 2;
    }
    return 0;
#endif
}
