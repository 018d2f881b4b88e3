/*
 * Runs HTTP GET and POST exchanges over the socket given to set: directly, through a proxy, or
 * through a CONNECT tunnel when https meets a proxy. The public calls parse the URL into host,
 * port and path and pass on to exchange, which builds the request once, connects or reuses the
 * kept connection, writes, reads the answer and makes at most two attempts. Outcomes come back as
 * httpClientRet codes, often with details in lastError. The steps share the flags connected,
 * proxyConnected and socketUsed and the optional deadlineMs. The socket has to be set before the
 * first exchange, or it fails at once.
 */
#include "zudavaruvo/Http_Client.h"

#include "Base64.h"
#include "Logger.h"
#include "src/db/EnDb_Exception.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <strings.h>
#include <vector>

namespace ZUDAVARUVO {

namespace {

const char* const ProxyAuthorization = "Proxy-Authorization";
const unsigned MaxInterimAnswers = 16;
// The body limit of a client that was given none.
const uint32_t DefaultMaxBodySize = 64u * 1024u * 1024u;
// A POST body up to this size leaves in the same write as the request head.
const unsigned int CoalescedBodyLimit = 64u * 1024u;

// Writes through a volatile pointer, since the compiler could drop plain writes to a string that
// is about to be cleared.
void wipe(std::string& s)
{
    volatile char* p = s.empty() ? nullptr : &s[0];
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// Request-line parts (host, path) hold no blank and no control character.
bool cleanUrlPart(const std::string& s)
{
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool isTokenChar(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F) return false;
    // strchr would also match the terminating zero, but the range test above has already refused
    // that character.
    return std::strchr("\"(),/:;<=>?@[\\]{}", c) == nullptr;
}

// A field value may hold blanks and tabs but no other control character, so
// that it cannot end its line and start another.
bool cleanFieldValue(const std::string& s)
{
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

// Multiplies in 64 bits and caps the result: 5 gives 5000, while 5000000 would give 5000000000 and
// becomes UINT_MAX. Zero or less gives 0, which budgetMs and connect take as no limit.
unsigned int millis(int32_t seconds)
{
    if (seconds <= 0) return 0;
    uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
    return ms > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(ms);
}

} // namespace

// The zero time settings mean a blocking connect, the connection's own read timeout and no
// deadline. The version setting 0 selects HTTP/1.0.
Http_Client::Http_Client()
    : socket(nullptr), maxBodySize(DefaultMaxBodySize), readTimeoutSeconds(0), connectTimeoutSeconds(0),
      deadlineMs(0), connected(false),
      proxyConnected(false), port(0), proxyPort(0), path("/"), tlsAlertLevel(0), tlsAlertDescription(0),
      versionSetting(0), logger(&Logger::get())
{
}

Http_Client::~Http_Client()
{
    wipe(httpPassword);
    wipe(proxyPassword);
    // Field values are wiped too, because addHttpAuthHeader stores the encoded credentials among
    // them.
    for (auto& h : headers) wipe(h.second);
}

// deadlineMs is a point on this clock, so setting the wall clock does not move a deadline.
int64_t Http_Client::steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool Http_Client::deadlinePassed() const
{
    return deadlineMs != 0 && steadyNowMs() >= deadlineMs;
}

// Cuts a step's limit down to what the deadline leaves. With 3000 ms left, a limit of 5000 becomes
// 3000, 2000 stays, and 0 (no limit) becomes 3000. False means that the deadline has passed and
// the step should not begin.
bool Http_Client::budgetMs(unsigned int limit, unsigned int& budget) const
{
    budget = limit;
    if (deadlineMs == 0) return true;
    const int64_t left = deadlineMs - steadyNowMs();
    if (left <= 0) return false;
    if (budget == 0 || static_cast<uint64_t>(left) < budget) budget = static_cast<unsigned int>(left);
    return true;
}

void Http_Client::set(Abs_Socket* s)
{
    connection.attach(s);
    socket = s;
    // The new socket counts as unused, so the next freshSocket does not close a descriptor that
    // the caller prepared.
    socketUsed = false;
}

// A null argument keeps the earlier value, so the password can be replaced without repeating the
// user.
void Http_Client::setHttpAuth(const char* user, const char* password)
{
    if (user) httpUser = user;
    if (password) httpPassword = password;
}

// Null texts keep their earlier values, but the port is replaced each time; port 0 switches the
// proxy off.
void Http_Client::setProxy(const char* h, int p, const char* user, const char* password)
{
    if (h) proxyHost = h;
    proxyPort = p;
    if (user) proxyUser = user;
    if (password) proxyPassword = password;
}

void Http_Client::addHeader(const std::string& name, const std::string& value)
{
    auto it = headers.find(name);
    // The old value may hold credentials, and plain assignment could leave parts of them in
    // memory.
    if (it != headers.end()) wipe(it->second);
    headers[name] = value;
}

void Http_Client::addHeader(const char* name, const char* value, int length)
{
    if (!name) return;
    if (!value) {
        addHeader(std::string(name), std::string());
        return;
    }
    // A negative length means that the value is zero-terminated; otherwise exactly that many bytes
    // are taken.
    size_t n = length < 0 ? std::strlen(value) : static_cast<size_t>(length);
    addHeader(std::string(name), std::string(value, n));
}

// Compares names without regard to case. The pointer leads into the stored field and lasts until
// that field is replaced or the client is destroyed.
const char* Http_Client::getHeader(const char* name)
{
    if (!name) return nullptr;
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name) == 0) return h.second.c_str();
    return nullptr;
}

void Http_Client::buildAuthorizationString(std::string& out, const char* scheme, const char* data, int length)
{
    size_t n = !data ? 0 : length < 0 ? std::strlen(data) : static_cast<size_t>(length);
    // Base64 turns each started group of 3 bytes into 4 characters, and one byte is spare: 5 bytes
    // need 4 * 2 + 1 = 9.
    std::vector<char> encoded(4 * ((n + 2) / 3) + 1, 0);
    long written = n ? base64_encode_buffer(data, static_cast<long>(n), encoded.data()) : 0;
    out = scheme ? scheme : "";
    out += ' ';
    out.append(encoded.data(), written > 0 ? static_cast<size_t>(written) : 0);
    std::fill(encoded.begin(), encoded.end(), 0);
}

// Joins user and password with a colon, as Basic authentication demands, and wipes the joined text
// once it is encoded. Null counts as empty.
void Http_Client::buildBasicAuthorizationString(std::string& out, const char* user, const char* password)
{
    std::string credentials = std::string(user ? user : "") + ":" + (password ? password : "");
    buildAuthorizationString(out, "Basic", credentials.data(), static_cast<int>(credentials.size()));
    wipe(credentials);
}

void Http_Client::addBasicAuthHeader(const char* name, const char* user, const char* password)
{
    std::string value;
    buildBasicAuthorizationString(value, user, password);
    addHeader(std::string(name ? name : ""), value);
    wipe(value);
}

// Replaces an Authorization field the caller added under that name; without a user the caller's
// own field stays.
void Http_Client::addHttpAuthHeader()
{
    if (!httpUser.empty()) addBasicAuthHeader("Authorization", httpUser.c_str(), httpPassword.c_str());
}

void Http_Client::addProxyAuthHeader()
{
    if (!proxyUser.empty()) addBasicAuthHeader(ProxyAuthorization, proxyUser.c_str(), proxyPassword.c_str());
}

void Http_Client::buildHttpAuthHeader(std::ostringstream& request)
{
    if (httpUser.empty()) return;
    std::string value;
    buildBasicAuthorizationString(value, httpUser.c_str(), httpPassword.c_str());
    request << "Authorization: " << value << "\r\n";
    wipe(value);
}

// Writes straight into the request and not into headers, so that the proxy's credentials are not
// kept among fields that a later request may carry to the origin server.
void Http_Client::buildProxyAuthHeader(std::ostringstream& request)
{
    if (proxyUser.empty()) return;
    std::string value;
    buildBasicAuthorizationString(value, proxyUser.c_str(), proxyPassword.c_str());
    request << ProxyAuthorization << ": " << value << "\r\n";
    wipe(value);
}

bool Http_Client::parseURL(const char* url, int& secure)
{
    secure = 0;
    if (!url || !*url) return false;
    std::string u(url);
    size_t authority = 0;
    size_t sep = u.find("://");
    if (sep != std::string::npos) {
        std::string scheme = u.substr(0, sep);
        for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme == "https")
            secure = 1;
        else if (scheme != "http")
            return false;
        authority = sep + 3;
    }
    size_t slash = u.find('/', authority);
    std::string h = slash == std::string::npos ? u.substr(authority) : u.substr(authority, slash - authority);
    std::string p = slash == std::string::npos ? std::string("/") : u.substr(slash);
    int32_t n = secure ? 443 : 80;
    size_t colon = h.find(':');
    if (colon != std::string::npos) {
        size_t i = colon + 1;
        long v = 0;
        while (i < h.size() && std::isdigit(static_cast<unsigned char>(h[i])) && v <= 65535) v = v * 10 + (h[i++] - '0');
        // The digit loop stops once v exceeds 65535, so a long number cannot overflow: 70000 is
        // refused here, and so is a colon with no digit after it.
        if (i == colon + 1 || v < 1 || v > 65535) return false;
        n = static_cast<int32_t>(v);
        h.erase(colon);
    }
    // The host and path go into the request line and the Host field.
    if (h.empty() || !cleanUrlPart(h) || !cleanUrlPart(p)) return false;
    // The members change only after the checks, so a refused URL leaves the former target in
    // place.
    host = h;
    path = p;
    port = n;
    return true;
}

std::string Http_Client::getHttpVersionHeaderString()
{
    if (versionSetting == 0) return " HTTP/1.0\r\n";
    if (versionSetting == 1) return " HTTP/1.1\r\n";
    return std::string();
}

// Opens the connection within the connect timeout and the deadline, whichever ends first. With a
// budget the socket is made non-blocking, so that connect only begins the work and the wait bounds
// it; without one connect itself blocks. Exceptions end here and come back as
// HTTP_CLIENT_CONNECT_FAILED.
httpClientRet Http_Client::connect(const char* h, int p)
{
    if (connected) return HTTP_CLIENT_CONNECTED;
    unsigned int budget = 0;
    if (!budgetMs(millis(connectTimeoutSeconds), budget)) return HTTP_CLIENT_TIMEOUT;
    try {
        if (!socket) throw abs_socket_exception("Http_Client: brak gniazda");
        if (budget != 0) socket->setNonBlock(true);
        // Marked before the attempt, so that freshSocket also closes the descriptor of a connect
        // that failed.
        socketUsed = true;
        socket->connect(h, p);
        if (budget != 0) {
            // A non-blocking connect is complete when the socket turns writable; a failed one
            // shows up as WaitError.
            WaitStatus w = socket->wait(false, budget);
            if (w == WaitError) return HTTP_CLIENT_CONNECT_FAILED;
            if (w == WaitTimeout) return HTTP_CLIENT_TIMEOUT;
            if (w != WaitWritable) {
                lastError = "Funkcja Abs_Socket::wait zwrociła niepoprawną wartość";
                return HTTP_CLIENT_ERROR;
            }
        }
        logLocalPort();
        // Later reads and writes expect a blocking socket again.
        socket->setNonBlock(false);
        connected = true;
        return HTTP_CLIENT_OK;
    } catch (const std::exception& e) {
        lastError = e.what();
        return HTTP_CLIENT_CONNECT_FAILED;
    }
}

// Works as connect does but sets proxyConnected, because reaching the proxy is only half of a
// tunnel. connected stays false until openTunnel has the proxy's consent and calls connect.
httpClientRet Http_Client::connectProxy(const char* h, int p)
{
    if (proxyConnected) return HTTP_CLIENT_CONNECTED;
    unsigned int budget = 0;
    if (!budgetMs(millis(connectTimeoutSeconds), budget)) return HTTP_CLIENT_TIMEOUT;
    try {
        if (!socket) throw abs_socket_exception("Http_Client: brak gniazda");
        if (budget != 0) socket->setNonBlock(true);
        socketUsed = true;
        socket->connectProxy(h, p);
        if (budget != 0) {
            WaitStatus w = socket->wait(false, budget);
            if (w == WaitError) return HTTP_CLIENT_CONNECT_FAILED;
            if (w == WaitTimeout) return HTTP_CLIENT_TIMEOUT;
            if (w != WaitWritable) {
                lastError = "Funkcja Abs_Socket::wait zwrociła niepoprawną wartość";
                return HTTP_CLIENT_ERROR;
            }
            socket->setNonBlock(false);
        }
        proxyConnected = true;
        return HTTP_CLIENT_OK;
    } catch (const std::exception& e) {
        lastError = e.what();
        return HTTP_CLIENT_CONNECT_FAILED;
    }
}

void Http_Client::logLocalPort()
{
    if (!logger) return;
    // Tested first, so that the address is not looked up when the line would not be logged.
    if (!logger->enabled || logger->level < ILogger::Debug) return;
    sockaddr_in local{};
    socket->getLocalName(local);
    std::string text = "Socket connected and listening on local port: " + std::to_string(ntohs(local.sin_port));
    logger->debug(text.c_str());
}

// Translates a read status into a result code. True means that an answer was read and leaves
// *result untouched; in the other cases *result is set.
bool Http_Client::checkStatus(HttpReadStatus status, httpClientRet* result)
{
    // The limits and the refused head say what was wrong in lastError,
    // which the callers' reports quote.
    switch (status) {
    case HttpOk: return true;
    case HttpMalformed:
        lastError = "Http_Client: niepoprawny wiersz statusu lub naglowka odpowiedzi";
        *result = HTTP_CLIENT_MALFORMED;
        return false;
    case HttpBodyMismatch: *result = HTTP_CLIENT_MALFORMED; return false;
    case HttpTimeout: *result = HTTP_CLIENT_TIMEOUT; return false;
    case HttpBodyTooLong:
        // A limit of 0 is quoted as UINT32_MAX, the largest length the 32-bit count can hold.
        lastError = "Http_Client: tresc odpowiedzi przekracza limit " +
                    std::to_string(connection.maxBodySize != 0 ? connection.maxBodySize : UINT32_MAX) + " bajtow";
        *result = HTTP_CLIENT_TOO_LARGE;
        return false;
    case HttpHeadTooLong:
        lastError = "Http_Client: naglowek odpowiedzi przekracza limit " +
                    std::to_string(Abs_Http_Connection::MaxHead) + " bajtow";
        *result = HTTP_CLIENT_TOO_LARGE;
        return false;
    case HttpLineTooLong:
        lastError = "Http_Client: wiersz odpowiedzi przekracza limit " + std::to_string(Abs_Connection::MaxLine) +
                    " bajtow";
        *result = HTTP_CLIENT_TOO_LARGE;
        return false;
    // This case and the two below leave the switch by break and reach the tail, which drops the
    // connection.
    case HttpPeerClosed: *result = HTTP_CLIENT_CLOSED; break;
    case HttpTlsAlert: *result = HTTP_CLIENT_TLS_EXPECTED; break;
    default: *result = HTTP_CLIENT_ERROR; break;
    }
    connected = false;
    connection.close();
    return false;
}

void Http_Client::disconnect()
{
    connection.close();
    connected = false;
    proxyConnected = false;
}

// Gets the socket ready for a new connect. The object itself is kept: its used descriptor is
// closed here, and the socket's connect then makes a new one. Clearing both flags also makes
// openTunnel start again from the proxy.
void Http_Client::freshSocket()
{
    disconnect();
    if (socket && socketUsed) Abs_Socket::Close(socket->fd);
    socketUsed = false;
}

// Checks the caller's fields before anything is sent, since a line break in a name or value would
// add lines of its own to the request.
bool Http_Client::fieldsValid()
{
    for (const auto& h : headers) {
        bool nameOk = !h.first.empty();
        for (unsigned char c : h.first) nameOk = nameOk && isTokenChar(c);
        if (!nameOk || !cleanFieldValue(h.second)) {
            std::string shown;
            // Characters that cannot be printed appear as '?', so the refused name cannot disturb
            // the message or a log.
            for (unsigned char c : h.first) shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
            lastError = "Http_Client: niedozwolone znaki w polu naglowka: " + shown;
            return false;
        }
    }
    return true;
}

std::string Http_Client::buildRequest(Form form, bool viaProxy, bool tunnel, int dataLength)
{
    const bool post = form == Form::PlainPost || form == Form::SecurePost;
    std::ostringstream r;
    r << (post ? "POST " : "GET ");
    // Only a plain request to a proxy names the target in absolute form; through
    // a tunnel the origin server gets the path alone, as on a direct connection.
    if (viaProxy && !tunnel) r << "http://" << host << ":" << port;
    r << path << getHttpVersionHeaderString();
    if (post) r << "Content-Length: " << dataLength << "\r\n";
    // Proxy credentials go to a proxy only, and never through a tunnel.
    const bool toProxy = viaProxy && !tunnel;
    if (toProxy) buildProxyAuthHeader(r);
    // Has to come before the loop, which writes the Authorization field out of headers.
    addHttpAuthHeader();
    for (const auto& h : headers) {
        // A Proxy-Authorization field from the caller is left out when no proxy reads this
        // request, and also when proxyUser is set, because buildProxyAuthHeader has then written
        // one already.
        if (strcasecmp(h.first.c_str(), ProxyAuthorization) == 0 && (!toProxy || !proxyUser.empty())) continue;
        r << h.first << ": " << h.second << "\r\n";
    }
    r << "Host: " << host << "\r\n\r\n";
    return r.str();
}

// Reuses the open connection only when the flag and the connection itself both say it is alive;
// reused tells exchange whether a failure may stem from a stale connection.
httpClientRet Http_Client::connectForExchange(bool& reused)
{
    reused = connected && connection.isClientConnected();
    if (reused) return HTTP_CLIENT_OK;
    // A connection that looks dead is dropped and made again.
    freshSocket();
    // The plain connect serves for the proxy here: it is the server spoken to, and the request
    // line names the real target.
    if (proxyPort != 0) return connect(proxyHost.c_str(), proxyPort);
    return connect(host.c_str(), port);
}

void Http_Client::closeAfterAnswer()
{
    connection.close();
    // proxyConnected stays as it is, but openTunnel asks for connected too, so the tunnel is set
    // up anew next time.
    connected = false;
}

// Reads one answer and returns HTTP_CLIENT_OK when it is well formed, whatever its status code;
// judging the code is left to the caller. With skipInterim, answers with status 100 are passed
// over.
httpClientRet Http_Client::readAnswer(bool wantBody, bool skipInterim, bool getForm)
{
    connection.maxBodySize = maxBodySize;
    if (readTimeoutSeconds != 0) connection.readTimeout = millis(readTimeoutSeconds);
    // The read budget is spent as data arrives, so the whole answer ends
    // within it; the deadline shortens it.
    unsigned int budget = 0;
    if (!budgetMs(connection.readTimeout, budget)) budget = 0;
    connection.readTimeout = budget;
    int st = connection.readHttp(wantBody, true);
    // Interim answers share the budget of the exchange; their number is bounded.
    for (unsigned n = 0; st == HttpOk && skipInterim && connection.statusCode == 100; ++n) {
        // The first answer was read before the loop, so 16 interim answers are skipped and a 17th
        // ends the exchange.
        if (n == MaxInterimAnswers) {
            closeAfterAnswer();
            return HTTP_CLIENT_STATUS;
        }
        st = connection.readHttp(wantBody, false);
    }
    httpClientRet r = HTTP_CLIENT_OK;
    if (!checkStatus(static_cast<HttpReadStatus>(st), &r)) {
        // A GET reports a TLS alert as a general error. On a reused connection that sent no byte,
        // exchange then tries once more, whereas a POST returns HTTP_CLIENT_TLS_EXPECTED to its
        // caller.
        if (st == HttpTlsAlert && getForm) r = HTTP_CLIENT_ERROR;
        return r;
    }
    return HTTP_CLIENT_OK;
}

// Hands out the answer of a 200. The body pointer is the connection's own and not a copy, so take
// what you need before using the client again.
httpClientRet Http_Client::finishOk(const char** body, int& length)
{
    // The length is returned as an int, so a body over INT_MAX bytes cannot be described and is
    // refused.
    if (connection.bodyLength > static_cast<uint32_t>(INT_MAX)) {
        closeAfterAnswer();
        return HTTP_CLIENT_TOO_LARGE;
    }
    if (body) *body = reinterpret_cast<const char*>(connection.body);
    length = static_cast<int>(connection.bodyLength);
    // Without "close" the connection stays open, for the next exchange to reuse.
    if (connection.connection == "close") closeAfterAnswer();
    return HTTP_CLIENT_OK;
}

// Builds the path to an https target behind a proxy in three steps: reach the proxy, ask it with
// CONNECT to open a way to host and port, then call connect on the same socket for the target. A
// live tunnel skips all three.
httpClientRet Http_Client::openTunnel(bool isGet, bool& reused)
{
    reused = proxyConnected && connected && connection.isClientConnected();
    if (reused) return HTTP_CLIENT_OK;
    freshSocket();
    httpClientRet r = connectProxy(proxyHost.c_str(), proxyPort);
    if (r != HTTP_CLIENT_OK && !(isGet && r == HTTP_CLIENT_CONNECTED)) return r;
    std::ostringstream c;
    c << "CONNECT " << host << ":" << port << getHttpVersionHeaderString() << "Host: " << host << "\r\n";
    buildProxyAuthHeader(c);
    c << "\r\n";
    std::string request = c.str();
    socket->write(reinterpret_cast<const unsigned char*>(request.data()), static_cast<unsigned int>(request.size()));
    wipe(request);
    // No body is wanted, because after a successful CONNECT the bytes that follow belong to the
    // tunnel.
    r = readAnswer(false, true, false);
    if (r != HTTP_CLIENT_OK) return r;
    if (connection.statusCode != 200) {
        closeAfterAnswer();
        return HTTP_CLIENT_STATUS;
    }
    // freshSocket has cleared connected, so this call does not stop at the "already connected"
    // test.
    return connect(host.c_str(), port);
}

// The common path of the four request forms. Input and fields are checked before the network is
// touched. Only finishOk writes body and length, so on other outcomes they keep what the caller
// put in them.
httpClientRet Http_Client::exchange(Form form, const char* data, int dataLength, const char** body, int& length)
{
    // The text tells of this exchange only, never of an earlier one.
    lastError.clear();
    if (!socket) {
        lastError = "Http_Client: brak gniazda";
        return HTTP_CLIENT_ERROR;
    }
    const bool post = form == Form::PlainPost || form == Form::SecurePost;
    const bool secure = form == Form::SecureGet || form == Form::SecurePost;
    if (post && (dataLength < 0 || (dataLength > 0 && !data))) {
        lastError = "Http_Client: niepoprawne dane zadania";
        return HTTP_CLIENT_ERROR;
    }
    if (!fieldsValid()) return HTTP_CLIENT_ERROR;
    const bool viaProxy = proxyPort != 0;
    const bool tunnel = secure && viaProxy;
    // Built once, ahead of the loop, so a second attempt sends the same bytes.
    std::string request = buildRequest(form, viaProxy, tunnel, post ? dataLength : 0);
    struct Wipe {
        std::string& s;
        ~Wipe() { wipe(s); }
    } wipeRequest{request};

    // The places that repeat the loop require attempt 0, which limits an exchange to two rounds.
    for (int attempt = 0;; ++attempt) {
        bool reused = false;
        try {
            httpClientRet r = tunnel ? openTunnel(form == Form::SecureGet, reused) : connectForExchange(reused);
            if (r != HTTP_CLIENT_OK) return r;
            // Writes wait for the socket at most until the deadline.
            unsigned int writeBudget = 0;
            // A limit of 0 asks for whatever the deadline leaves; it is worked out again for the
            // second attempt, which gets only the remaining time.
            if (!budgetMs(0, writeBudget)) return HTTP_CLIENT_TIMEOUT;
            if (deadlineMs != 0) socket->waitTimeout = writeBudget;
            // A body of 65536 bytes still travels with the head; one of 65537 is written after it,
            // which spares a large copy.
            if (post && dataLength > 0 && static_cast<unsigned int>(dataLength) <= CoalescedBodyLimit) {
                // Head and body in one write: as two, the body would wait behind
                // the head for the server's (delayed) acknowledgement, and over
                // TLS they would take two records where one may do.
                std::string whole;
                whole.reserve(request.size() + static_cast<size_t>(dataLength));
                whole.append(request).append(data, static_cast<size_t>(dataLength));
                struct WipeWhole {
                    std::string& s;
                    ~WipeWhole() { wipe(s); }
                } wipeWhole{whole};
                connection.writeSocket(whole.data(), static_cast<unsigned int>(whole.size()));
            } else if (post) {
                connection.writeSocket(request.data(), static_cast<unsigned int>(request.size()));
                if (dataLength > 0) connection.writeSocket(data, static_cast<unsigned int>(dataLength));
            } else {
                socket->write(reinterpret_cast<const unsigned char*>(request.data()),
                              static_cast<unsigned int>(request.size()));
            }
            // GET skips interim answers only through a proxy; POST always does.
            const bool skipInterim = post || viaProxy;
            r = readAnswer(true, skipInterim, !post);
            // A kept connection that the server closed or reset before answering
            // (an HTTP/1.0 server closes after each answer) is made again once.
            if ((r == HTTP_CLIENT_CLOSED || r == HTTP_CLIENT_ERROR) && reused && attempt == 0
                && connection.bytesRead == 0) {
                // Clears connected, so the next round connects anew and sees reused as false.
                freshSocket();
                continue;
            }
            if (r != HTTP_CLIENT_OK) return r;
            const int code = connection.statusCode;
            if (code == 200) return finishOk(body, length);
            closeAfterAnswer();
            // Redirects are not followed: a plain GET reports 301 to 303 as HTTP_CLIENT_OK and
            // leaves body and length unset, while the other forms return HTTP_CLIENT_STATUS.
            if (form == Form::PlainGet && code >= 301 && code <= 303) return HTTP_CLIENT_OK;
            return HTTP_CLIENT_STATUS;
        } catch (const abs_closed_exception& e) {
            // This handler and the next must stand before the one for std::exception, their base
            // class, which would otherwise take both. A closed peer earns a second attempt even on
            // a new connection.
            lastError = e.what();
            closeAfterAnswer();
            if (attempt == 0) continue;
            return HTTP_CLIENT_CLOSED;
        } catch (const abs_tls_exception& e) {
            // connect and connectProxy catch their own exceptions, so a TLS failure seen here
            // comes from a write or a read. The alert numbers are kept for the caller, and there
            // is no retry.
            tlsAlertLevel = e.alertLevel;
            tlsAlertDescription = e.alertDescription;
            lastError = e.what();
            connection.close();
            if (tunnel && form == Form::SecureGet && logger) logger->error(("abs_tls_exception: " + lastError).c_str());
            return HTTP_CLIENT_TLS;
        } catch (const std::exception& e) {
            lastError = e.what();
            connected = false;
            // A wait cut short by the deadline may surface as an ordinary exception; testing the
            // clock first reports it as a timeout and prevents a retry that has no time left.
            if (deadlinePassed()) return HTTP_CLIENT_TIMEOUT;
            // Only a reused connection is tried again, since it may have died while idle; on a new
            // one the error is taken as real.
            if (reused && attempt == 0) {
                freshSocket();
                continue;
            }
            if (tunnel && form == Form::SecureGet && logger)
                logger->error(("http_client exception: " + lastError).c_str());
            return HTTP_CLIENT_ERROR;
        }
    }
}

// Uses the host, port and path that parseURL stored last, as do the three methods below.
httpClientRet Http_Client::getPriv(const char** body, int& length)
{
    return exchange(Form::PlainGet, nullptr, 0, body, length);
}

httpClientRet Http_Client::getSecurePriv(const char** body, int& length)
{
    return exchange(Form::SecureGet, nullptr, 0, body, length);
}

httpClientRet Http_Client::postPriv(const char* data, int dataLength, const char** body, int& length)
{
    return exchange(Form::PlainPost, data, dataLength, body, length);
}

httpClientRet Http_Client::postSecurePriv(const char* data, int dataLength, const char** body, int& length)
{
    return exchange(Form::SecurePost, data, dataLength, body, length);
}

httpClientRet Http_Client::get(const char* url, const char** body, int& length)
{
    int secure = 0;
    if (!parseURL(url, secure)) return HTTP_CLIENT_BAD_URL;
    return secure ? getSecurePriv(body, length) : getPriv(body, length);
}

httpClientRet Http_Client::get(const char* url, int p, const char** body, int& length)
{
    int secure = 0;
    if (!parseURL(url, secure) || p < 1 || p > 65535) return HTTP_CLIENT_BAD_URL;
    port = p;
    return secure ? getSecurePriv(body, length) : getPriv(body, length);
}

httpClientRet Http_Client::post(const char* url, const char* data, int dataLength, const char** body, int& length)
{
    int secure = 0;
    // A refused URL returns before any connection is touched, and lastError keeps its earlier
    // text.
    if (!parseURL(url, secure)) return HTTP_CLIENT_BAD_URL;
    return secure ? postSecurePriv(data, dataLength, body, length) : postPriv(data, dataLength, body, length);
}

httpClientRet Http_Client::post(const char* url, int p, const char* data, int dataLength, const char** body,
                                int& length)
{
    int secure = 0;
    if (!parseURL(url, secure) || p < 1 || p > 65535) return HTTP_CLIENT_BAD_URL;
    port = p;
    return secure ? postSecurePriv(data, dataLength, body, length) : postPriv(data, dataLength, body, length);
}

} // namespace ZUDAVARUVO

// Does not return. A null name is allowed and leaves the message without a parameter name.
void throwNoCfgParamException(const char* name)
{
    throw EnDb_Exception(std::string("Brak parametru konfiguracyjnego: ") + (name ? name : ""));
}
