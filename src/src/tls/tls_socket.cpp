// The TLS socket and its factory: the handshake runs lazily on the first read
// or write, through the buffer-in, buffer-out C interface; decrypted data that
// the caller's buffer cannot take wait in the socket; between connectProxy and
// connect the bytes pass unchanged, for the HTTP CONNECT exchange.
#include "src/src/tls/tls_socket.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "Logger.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/src/tls/tlsapi_stream.h"
#include "src/src/tls/tlsctx.h"
#include "src/src/tls/tlsrecord.h"

using namespace TLSAPI;

namespace ZUDAVARUVO {

namespace {

// A whole record of the largest size with the next header.
constexpr std::size_t kRecordRoom = TLSRecord::HEADER_SIZE + TLSRecord::MAX_WIRE_FRAGMENT + TLSRecord::HEADER_SIZE;
// Room for four such records: one receive takes that much of a busy stream.
// The area starts smaller, at kFirstArea, takes a record's room once a record
// does not fit, and this once a receive fills it: a connection that only
// shakes hands and exchanges short messages holds a few KiB.
constexpr std::size_t kReceiveArea = 4 * kRecordRoom;
// Room for the flights of a handshake without client certificates.
constexpr std::size_t kFirstArea = 4096;
// Plaintext protected at once by write: one full record.
constexpr unsigned int kWriteSlice = 16384;
// Records gathered by write before they go to the kernel in one send: a bulk
// write costs a send per four records, and the socket holds at most this much
// of what it sends.
constexpr std::size_t kSendBatch = 4 * (kWriteSlice + 256);
// Passes a read makes, once it has data for the caller, on bytes that are
// already waiting: the caller's buffer is filled without blocking, and a peer
// that sends only records without application data cannot keep it.
constexpr int kReadAheadPasses = 16;

struct AlertName {
    int description;
    const char* text;
};

const AlertName tlsErrorTable[] = {
    {0, "Informacja o zamknięciu połączenia TLS"},
    {10, "Nieoczekiwany komunikat TLS"},
    {20, "Błędny kod MAC wiadomości TLS"},
    {21, "Błąd deszyfrowania wiadomości TLS"},
    {22, "Błędna długość ramki protokołu TLS"},
    {30, "Błąd dekompresji danych TLS"},
    {40, "Błąd nawiązania sesji TLS"},
    {42, "Uszkodzony certyfikat"},
    {43, "Nieakceptowany certyfikat"},
    {44, "Certyfikat został unieważniony lub zawieszony"},
    {45, "Certyfikat wygasł lub jest przed okresem ważności"},
    {46, "Nieznany status certyfikatu"},
    {47, "Błędny parametr"},
    {48, "Niezaufany CCK"},
    {49, "Brak dostępu"},
    {50, "Błąd analizy wiadomości TLS"},
    {51, "Błąd odbezpieczenia wiadomości TLS"},
    {60, "Ograniczenia eksportowe nie pozwalają na nawiązanie sesji TLS"},
    {70, "Błędna wersja protokołu TLS"},
    {71, "Niewystarczający poziom bezpieczeństwa parametrów sesji TLS"},
    {80, "Błąd wewnętrzny"},
    {90, "Uzgadnianie połączenia TLS przerwane przez użytkownika"},
    {100, "Renegocjacja parametrów protokołu TLS jest niemożliwa"},
    {86, "Niedozwolony powrót do starszej wersji protokołu TLS"},
    {109, "Brak wymaganego rozszerzenia TLS"},
    {110, "Nieobsługiwane rozszerzenie TLS"},
    {112, "Nieznana nazwa serwera"},
    {113, "Błędna odpowiedź o statusie certyfikatu"},
    {115, "Nieznany identyfikator klucza PSK"},
    {116, "Wymagany certyfikat klienta"},
    {120, "Brak wspólnego protokołu aplikacji"},
};

const char* const kStatusTexts[] = {
    "Ok ",
    "Potrzebne dane ",
    "Błędny argument ",
    "Wysłano komunikat z błędem: ",
    "Odebrano komunikat z błędem: ",
    "Profil MORVELAN powinien miec zainstalowane certyfikaty uzytkownika odpowiednie do wybranego zestawu szyfrow ",
    "Nie mozna wznowic sesji (stara sesja nie zostala prawidlowo uzgodniona) ",
    "Błąd wewnęrzny: ",
    "Nieznany wyjątek ",
    "Brak ziarna dla generatora losowego ",
};

const char* handshakeName(int h)
{
    switch (h) {
    case 0: return "HAND_NOT_FINISH";
    case 1: return "HAND_FULL_OK";
    case 2: return "HAND_ABBR_OK";
    default: return "";
    }
}

bool traceOn()
{
    Logger& l = Logger::get();
    return l.enabled && l.level >= 4;
}

void trace(const std::string& text)
{
    if (traceOn())
        Logger::get().info(text.c_str(), "tlssocket");
}

// The text of a trace line is made only when tracing is on: a read makes
// several passes per record.
template <typename MakeText>
void traceLazy(MakeText&& make)
{
    if (traceOn())
        Logger::get().info(make().c_str(), "tlssocket");
}

void logError(const std::string& text)
{
    if (Logger::get().enabled)
        Logger::get().error(text.c_str());
}

void logInfo(const std::string& text)
{
    if (Logger::get().enabled)
        Logger::get().info(text.c_str(), "tlssocket");
}

std::string unprotectTrace(const char* where, int status, int hs, long outLen, long appLen)
{
    std::ostringstream s;
    s << where << " tls unprotect. status: " << status << ", handshake: " << handshakeName(hs)
      << ", tlsOutLen : " << outLen << ", appOutLen : " << appLen;
    return s.str();
}

Tls_Socket_Factory::CloneContext& defaultClone()
{
    static Tls_Socket_Factory::CloneContext f = [](MRVctx* ctx, MRVctx** out) { return mrvCloneCtx(ctx, out); };
    return f;
}

Tls_Socket_Factory::ReleaseContext& defaultRelease()
{
    static Tls_Socket_Factory::ReleaseContext f = [](MRVctx* ctx) { (void)mrvDeinit(ctx); };
    return f;
}

// The core's text of an internal error, with the session's own when it has one.
std::string internalErrorText(MRVctx* ctx, TLSSession* session)
{
    const char* core = mrvErrorText(ctx, 141);
    std::string text = core != nullptr ? core : "";
    char* desc = nullptr;
    long n = 0;
    tlsGetIntErrorDesc(session, &desc, &n);
    if (n > 0) {
        if (!text.empty())
            text += ", ";
        text.append(desc, static_cast<std::size_t>(n));
    }
    tlsFreeBuffer(desc, n);
    return text;
}

std::mutex& defaultsMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string getTlsErrTxt(int description)
{
    for (const AlertName& a : tlsErrorTable)
        if (a.description == description)
            return a.text;
    return "Unknown error";
}

std::string getTlsStatusText(TLSStatus status)
{
    if (status >= 0 && status <= 9)
        return kStatusTexts[status];
    return "Nieznany status ";
}

void throw_tls_exception(const char* what, TLSStatus status, TLSSession* session)
{
    std::string text = std::string(what != nullptr ? what : "") + " " + getTlsStatusText(status);
    int level = 0, description = 0;
    if (session != nullptr && (status == TLS_ALERT_SENT || status == TLS_ALERT_RECEIVED) &&
        tlsGetAlert(session, &level, &description) == 0) {
        text += getTlsErrTxt(description) + "\n";
        if (description == 80) {
            char* desc = nullptr;
            long n = 0;
            tlsGetIntErrorDesc(session, &desc, &n);
            text += n > 0 ? std::string(desc, static_cast<std::size_t>(n)) : std::string("brak opisu");
            tlsFreeBuffer(desc, n);
        }
    }
    throw abs_tls_exception(text, level, description);
}

// ---------------------------------------------------------------- WipedBytes

WipedBytes& WipedBytes::operator=(WipedBytes&& o) noexcept
{
    if (this != &o) {
        wipe();
        bytes = std::move(o.bytes);
    }
    return *this;
}

void WipedBytes::wipe() noexcept
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
    bytes.shrink_to_fit();
}

// ---------------------------------------------------------------- factory

const std::vector<TLSCipherSuite>& Tls_Socket_Factory::defaultCipherSuites()
{
    static const std::vector<TLSCipherSuite> suites = {
        0x000A, 0x0016, 0x002F, 0x0035, 0x0033, 0x0039, 0xFF33, 0xC023, 0xC024, 0xC02B, 0xC02C, 0xC030,
        0xC028, 0xC02F, 0xC027, 0xC014, 0xC013, 0x003C, 0x003D, 0x0067, 0x006B, 0x1301, 0x1302};
    return suites;
}

Tls_Socket_Factory::Tls_Socket_Factory(MRVctx* c, TlsSide s, const TLSCipherSuite* suites, int count, bool noRes)
    : Abs_Socket_Factory(SOCK_STREAM), ctx(c), tlsCtx(nullptr), side(s), noResumption(noRes)
{
    setup(suites, count);
}

Tls_Socket_Factory::Tls_Socket_Factory(MRVctx* c, TlsSide s, bool noRes)
    : Abs_Socket_Factory(SOCK_STREAM), ctx(c), tlsCtx(nullptr), side(s), noResumption(noRes)
{
    setup(nullptr, 0);
}

void Tls_Socket_Factory::setup(const TLSCipherSuite* suites, int count)
{
    {
        std::lock_guard<std::mutex> lock(defaultsMutex());
        cloneContext = defaultClone();
        releaseContext = defaultRelease();
    }
    if (suites == nullptr) {
        suites = defaultCipherSuites().data();
        count = static_cast<int>(defaultCipherSuites().size());
    }
    const bool server = side == TLS_SIDE_SERVER;
    int rc = server ? tlsInitServer(&tlsCtx) : tlsInitClient(&tlsCtx);
    if (rc != 0)
        throw_tls_exception(server ? "tlsInitServer" : "tlsInitClient", rc, nullptr);
    try {
        rc = tlsSetCipherSuites(tlsCtx, suites, count);
        if (rc != 0)
            throw_tls_exception("tlsSetCipherSuites", rc, nullptr);
        if (server) {
            const unsigned char off = 0;
            rc = tlsSetOption(tlsCtx, TLS_REQUIRE_CLIENT_AUTH, &off, 1);
            if (rc == 0) {
                unsigned char lifetime[8] = {180, 0, 0, 0, 0, 0, 0, 0};
                rc = tlsSetOption(tlsCtx, TLS_SESSION_LIFETIME, lifetime, 8);
            }
        } else {
            const unsigned char on = 1;
            rc = tlsSetOption(tlsCtx, TLS_IGNORE_CRL_CHECK, &on, 1);
        }
        if (rc != 0)
            throw_tls_exception("tlsSetOption", rc, nullptr);
    } catch (...) {
        tlsFreeContext(tlsCtx);
        tlsCtx = nullptr;
        throw;
    }
}

Tls_Socket_Factory::~Tls_Socket_Factory()
{
    tlsFreeContext(tlsCtx);
    std::lock_guard<std::mutex> lock(sessionsMutex);
    sessions.clear();  // each entry wipes itself
}

void Tls_Socket_Factory::setContextFunctions(CloneContext clone, ReleaseContext release)
{
    cloneContext = std::move(clone);
    releaseContext = std::move(release);
}

void Tls_Socket_Factory::setDefaultContextFunctions(CloneContext clone, ReleaseContext release)
{
    std::lock_guard<std::mutex> lock(defaultsMutex());
    defaultClone() = std::move(clone);
    defaultRelease() = std::move(release);
}

Abs_Socket* Tls_Socket_Factory::getSocket()
{
    if (side != TLS_SIDE_CLIENT)
        throw abs_tls_exception("Błędny parametr TlsSide");
    return new Tls_Socket(this);
}

Abs_Socket* Tls_Socket_Factory::getSocket(int fd)
{
    if (side != TLS_SIDE_SERVER)
        throw abs_tls_exception("Błędny parametr TlsSide");
    return new Tls_Socket(this, fd);
}

void Tls_Socket_Factory::setFlag(TLSOption option, bool on, const char* text)
{
    const unsigned char v = on ? 1 : 0;
    const int rc = tlsSetOption(tlsCtx, option, &v, 1);
    if (rc != 0)
        throw_tls_exception(text, rc, nullptr);
}

void Tls_Socket_Factory::setCheckCrls(bool check)
{
    setFlag(TLS_IGNORE_CRL_CHECK, !check, "tlsSetOption TLS_IGNORE_CRL_CHECK");
}
void Tls_Socket_Factory::setDebugMode(bool on) { setFlag(TLS_DEBUG, on, "tlsSetOption TLS_DEBUG"); }
void Tls_Socket_Factory::setProtocolVersion(bool use10, bool use11, bool use12, bool use13)
{
    setFlag(TLS_USE_VERSION_10, use10, "tlsSetOption TLS_USE_VERSION_10");
    setFlag(TLS_USE_VERSION_11, use11, "tlsSetOption TLS_USE_VERSION_11");
    setFlag(TLS_USE_VERSION_12, use12, "tlsSetOption TLS_USE_VERSION_12");
    setFlag(TLS_USE_VERSION_13, use13, "tlsSetOption TLS_USE_VERSION_13");
}
void Tls_Socket_Factory::setRequireClientAuth(bool on)
{
    setFlag(TLS_REQUIRE_CLIENT_AUTH, on, "tlsSetOption TLS_REQUIRE_CLIENT_AUTH");
}
void Tls_Socket_Factory::setDisableTlsExtensions(bool on)
{
    setFlag(TLS_DISABLE_EXTENSIONS, on, "tlsSetOption TLS_DISABLE_EXTENSIONS");
}
void Tls_Socket_Factory::setAllowEmptyClientCert(bool on)
{
    setFlag(TLS_ALLOW_EMPTY_USER_CERT, on, "tlsSetOption TLS_ALLOW_EMPTY_USER_CERT");
}
void Tls_Socket_Factory::setForceSecureRenegotiation(bool on)
{
    setFlag(TLS_FORCE_SECURE_RENEGOTIATION, on, "tlsSetOption TLS_FORCE_SECURE_RENEGOTIATION");
}
void Tls_Socket_Factory::setSessionTicketCount(unsigned long n)
{
    unsigned char v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = static_cast<unsigned char>(static_cast<unsigned long long>(n) >> (8 * i));
    const int rc = tlsSetOption(tlsCtx, TLS_SESSION_TICKET_COUNT, v, 8);
    if (rc != 0)
        throw_tls_exception("tlsSetOption TLS_SESSION_TICKET_COUNT", rc, nullptr);
}

void Tls_Socket_Factory::prepareSocket(Tls_Socket& socket)
{
    socket.needHandshake = true;
    socket.closed = false;
    socket.side = side;
    std::lock_guard<std::mutex> lock(cloneMutex);
    MRVctx* clone = nullptr;
    const int rc = cloneContext ? cloneContext(ctx, &clone) : 20;
    if (rc < 0 || rc > 10 || clone == nullptr) {
        const char* why = mrvErrorText(nullptr, rc > 10 ? rc : 141);
        throw abs_tls_exception("Błąd funkcji mrvCloneCtx: " + std::string(why != nullptr ? why : ""));
    }
    socket.ctx = clone;
    const int status = tlsCreateSession(tlsCtx, clone, &socket.session);
    if (status != 0)
        throw_tls_exception("tlsCreateSession", status, nullptr);
}

std::vector<unsigned char> Tls_Socket_Factory::cachedSession(const std::string& name)
{
    std::lock_guard<std::mutex> lock(sessionsMutex);
    auto it = sessions.find(name);
    return it == sessions.end() ? std::vector<unsigned char>() : it->second.data();
}

std::size_t Tls_Socket_Factory::cachedSessionCount()
{
    std::lock_guard<std::mutex> lock(sessionsMutex);
    return sessions.size();
}

Tls_Socket_Factory* createTlsSocketFactory(MRVctx* ctx, Tls_Socket_Factory::TlsSide side,
                                           const TLSCipherSuite* suites, int count, bool noResumption)
{
    return new Tls_Socket_Factory(ctx, side, suites, count, noResumption);
}

Tls_Socket_Factory* createTlsSocketFactory(MRVctx* ctx, Tls_Socket_Factory::TlsSide side, bool noResumption)
{
    return new Tls_Socket_Factory(ctx, side, noResumption);
}

// ---------------------------------------------------------------- socket

Tls_Socket::Tls_Socket(Tls_Socket_Factory* f) : Abs_Socket(SOCK_STREAM), factory(f), side(f->side)
{
    if (f->side != Tls_Socket_Factory::TLS_SIDE_CLIENT)
        throw abs_tls_exception("Błędny parametr TlsSide");
    try {
        f->prepareSocket(*this);
    } catch (...) {
        release();
        throw;
    }
}

Tls_Socket::Tls_Socket(Tls_Socket_Factory* f, int descriptor)
    : Abs_Socket(SOCK_STREAM, descriptor), factory(f), side(f->side)
{
    if (f->side != Tls_Socket_Factory::TLS_SIDE_SERVER)
        throw abs_tls_exception("Błędny parametr TlsSide");
    try {
        f->prepareSocket(*this);
    } catch (...) {
        release();
        throw;
    }
    setNoDelay();
}

Tls_Socket::~Tls_Socket() { release(); }

void Tls_Socket::release() noexcept
{
    tlsFreeSession(session);
    session = nullptr;
    if (ctx != nullptr && factory->releaseContext) {
        try {
            factory->releaseContext(ctx);
        } catch (...) {
        }
    }
    ctx = nullptr;
    dropBuffered();
    wipeBuffer(appData);
}

// Records leave whole, a write's worth at a time: holding a short segment
// back until the peer acknowledges the last one (Nagle) only adds a round
// trip, or the peer's delayed acknowledgement, to every exchange.
void Tls_Socket::setNoDelay() noexcept
{
    if (fd < 0)
        return;
    const int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void Tls_Socket::THROW_TLS_EXCEPTION(const char* what, TLSStatus status)
{
    throw_tls_exception(what, status, session);
}

int Tls_Socket::rawRead(unsigned char* buf, unsigned int len) { return Abs_Socket::read(buf, len); }

void Tls_Socket::connect(const char* host, int port)
{
    if (host == nullptr)
        throw abs_socket_exception("Abs_Socket::connect: błędny argument");
    const int rc = tlsSetServerNameIndication(session, host);
    if (rc != 0)
        THROW_TLS_EXCEPTION("tlsSetServerNameIndication.", rc);
    if (!factory->noResumption)
        resumeSession(host);
    if (!proxy) {
        Abs_Socket::connect(host, port);
        setNoDelay();
    }
    proxy = false;
    dropBuffered();
    areaBegin = areaEnd = 0;
}

void Tls_Socket::connectProxy(const char* host, int port)
{
    Abs_Socket::connect(host, port);
    setNoDelay();
    proxy = true;
}

void Tls_Socket::handshake()
{
    if (side == Tls_Socket_Factory::TLS_SIDE_SERVER)
        doServerHandshake();
    else
        doClientHandshake();
}

// The area holds records as they came off the wire (or, in proxy mode, the
// proxy's plain answer), never decrypted data, so it is neither cleared
// before a read nor wiped after one. A read takes all the bytes waiting that
// fit the area, several records on a busy stream, which open from where they
// arrived; only the unfinished record at the end moves to the front, once the
// room behind it is less than a whole record.
int Tls_Socket::receive(bool nonBlocking, std::size_t* asked)
{
    if (area.empty())
        area.resize(kFirstArea);
    const std::size_t pending = areaEnd - areaBegin;
    if (pending == 0)
        areaBegin = areaEnd = 0;
    if (area.size() - areaEnd < kRecordRoom && areaBegin > 0) {
        std::memmove(area.data(), area.data() + areaBegin, pending);
        areaBegin = 0;
        areaEnd = pending;
    }
    // A smaller area takes a record's room when it is full or the record
    // begun at its front (with the next header) would not fit.
    if (area.size() < kRecordRoom) {
        std::size_t need = areaEnd + 1;
        if (pending >= TLSRecord::HEADER_SIZE) {
            const unsigned char* p = area.data() + areaBegin;
            const std::size_t length = (std::size_t(p[3]) << 8) | p[4];
            need = std::max(need, areaBegin + 2 * TLSRecord::HEADER_SIZE + length);
        }
        if (need > area.size())
            area.resize(kRecordRoom);
    }
    std::size_t want = area.size() - areaEnd;
    if (asked != nullptr)
        *asked = want;
    // Only whole records waiting to be read could fill the area; a receive
    // of nothing would look like the end of the stream.
    if (want == 0)
        return nonBlocking ? -3 : -1;
    int n;
    if (nonBlocking) {
        const ssize_t r = ::recv(fd, area.data() + areaEnd, want, MSG_DONTWAIT);
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return -3;
            lastError = errno;
            return -1;
        }
        n = static_cast<int>(r);
    } else {
        n = Abs_Socket::read(area.data() + areaEnd, static_cast<unsigned int>(want));
    }
    if (n > 0) {
        areaEnd += static_cast<std::size_t>(n);
        // A receive that filled the area meets a busy stream.
        if (areaEnd == area.size() && area.size() < kReceiveArea)
            area.resize(area.size() < kRecordRoom ? kRecordRoom : kReceiveArea);
    }
    return n;
}

std::size_t Tls_Socket::wholeRecords(std::size_t room, std::size_t records) const
{
    const unsigned char* p = area.data() + areaBegin;
    const std::size_t n = areaEnd - areaBegin;
    std::size_t off = 0;
    for (; n - off >= 3 && records > 0; --records) {
        // A header the engine refuses goes to it at once, for its alert.
        if (p[off + 1] != 3)
            return n;
        if (n - off < TLSRecord::HEADER_SIZE)
            break;
        const std::size_t length = (std::size_t(p[off + 3]) << 8) | p[off + 4];
        if (length > TLSRecord::MAX_WIRE_FRAGMENT)
            return n;
        if (n - off < TLSRecord::HEADER_SIZE + length || length > room)
            break;
        room -= length;
        off += TLSRecord::HEADER_SIZE + length;
    }
    return off;
}

void Tls_Socket::consumeArea(std::size_t n) noexcept
{
    areaBegin += n;
    if (areaBegin >= areaEnd)
        areaBegin = areaEnd = 0;
}

void Tls_Socket::receiveForHandshake(const char* where)
{
    const int n = receive(false);
    if (n == -2)
        throw abs_tls_exception(std::string(where) + " Timeout podczas odczytu danych z sieci.");
    if (n < 0)
        throw abs_tls_exception(std::string(where) + " Błąd operacji sieciowych.");
    if (n == 0)
        throw abs_tls_exception(std::string(where) + " Serwer zamknął połączenie.");
    traceLazy([&] { return std::string("Tls_Socket::") + where + " raw socket read len: " + std::to_string(n); });
}

// The peer's Finished, its first data and its close_notify may come in one
// read, so the pass that ends the handshake can also end the stream. Then
// the data of the pass are kept for the reader, in front of the end, and
// the socket is closed for reading: read delivers them and then reports the
// end. Any other alert, or a close_notify before the handshake is complete,
// fails the handshake.
bool Tls_Socket::endsAfterHandshake(TLSHandshakeStatus hs)
{
    if (hs == HAND_NOT_FINISH)
        return false;
    int level = 0, description = 0;
    tlsGetAlert(session, &level, &description);
    if (description != 0)
        return false;
    logInfo(side == Tls_Socket_Factory::TLS_SIDE_SERVER
                ? "Tls_Socket::doServerHandshake. Klient poprawnie zamknął połączenie TLS"
                : "Tls_Socket::doClientHandshake. Serwer poprawnie zamknął połączenie TLS");
    dropBuffered();
    keep(appData.data.data(), appData.size());
    wipeBuffer(appData);
    closed = true;
    return true;
}

void Tls_Socket::doClientHandshake()
{
    // The first pass has no input: it makes the ClientHello.
    bool first = true;
    for (;;) {
        std::size_t whole = 0;
        if (!first) {
            whole = wholeRecords();
            if (whole == 0) {
                receiveForHandshake("doClientHandshake.");
                continue;
            }
        }
        first = false;
        long inLen = static_cast<long>(whole);
        TLSHandshakeStatus hs = HAND_NOT_FINISH;
        const int status = tlsUnprotectInto(session, area.data() + areaBegin, &inLen, engineOut, appData, &hs);
        consumeArea(whole);
        traceLazy([&] {
            return unprotectTrace("Tls_Socket::doClientHandshake.", status, hs, static_cast<long>(engineOut.size()),
                                  static_cast<long>(appData.size()));
        });
        if (status == TLS_ALERT_RECEIVED && endsAfterHandshake(hs)) {
            if (!engineOut.empty())
                Abs_Socket::write(engineOut.data.data(), static_cast<unsigned int>(engineOut.size()));
            break;
        }
        if (status == TLS_ALERT_SENT || status == TLS_ALERT_RECEIVED) {
            wipeBuffer(appData);
            int level = 0, description = 0;
            tlsGetAlert(session, &level, &description);
            std::ostringstream line;
            line << "Tls_Socket::doClientHandshake. "
                 << (status == TLS_ALERT_SENT ? "Błąd klienta" : "Błąd serwera")
                 << " podczas uzgadniania połączenia TLS (" << level << ":" << description << ")"
                 << " - " << getAlertText(level, description);
            logError(line.str());
            if (status == TLS_ALERT_SENT && !engineOut.empty())
                Abs_Socket::write(engineOut.data.data(), static_cast<unsigned int>(engineOut.size()));
            THROW_TLS_EXCEPTION("handshake.", status);
        }
        if (status == TLS_OK_NEW_RESUME_PARAMS)
            copySession();
        else if (status != TLS_OK && status != TLS_MORE_INPUT)
            THROW_TLS_EXCEPTION("handshake.", status);
        if (!engineOut.empty())
            Abs_Socket::write(engineOut.data.data(), static_cast<unsigned int>(engineOut.size()));
        if (hs != HAND_NOT_FINISH) {
            dropBuffered();
            keep(appData.data.data(), appData.size());
            wipeBuffer(appData);
            break;
        }
        receiveForHandshake("doClientHandshake.");
    }
    copySession();
}

void Tls_Socket::doServerHandshake()
{
    for (;;) {
        const std::size_t whole = wholeRecords();
        if (whole == 0) {
            receiveForHandshake("doServerHandshake.");
            continue;
        }
        long inLen = static_cast<long>(whole);
        TLSHandshakeStatus hs = HAND_NOT_FINISH;
        const int status = tlsUnprotectInto(session, area.data() + areaBegin, &inLen, engineOut, appData, &hs);
        consumeArea(whole);
        if (status == TLS_ALERT_RECEIVED && endsAfterHandshake(hs)) {
            if (!engineOut.empty())
                Abs_Socket::write(engineOut.data.data(), static_cast<unsigned int>(engineOut.size()));
            return;
        }
        if (status != TLS_OK && status != TLS_MORE_INPUT)
            wipeBuffer(appData);
        if (status == TLS_BAD_ARGUMENT)
            THROW_TLS_EXCEPTION("Niepoprawny parametr: ", status);
        if (status == TLS_ALERT_SENT) {
            if (!engineOut.empty())
                Abs_Socket::write(engineOut.data.data(), static_cast<unsigned int>(engineOut.size()));
            THROW_TLS_EXCEPTION("tlsUnprotect", status);
        }
        if (status == TLS_ALERT_RECEIVED)
            THROW_TLS_EXCEPTION("Otrzymano wiadomość: ", status);
        if (status == TLS_INTERNAL_ERROR)
            throw std::runtime_error("tlsUnprotect: Internal error: " + internalErrorText(ctx, session));
        if (status > TLS_MORE_INPUT)
            THROW_TLS_EXCEPTION("tlsUnprotect", status);
        if (!engineOut.empty())
            Abs_Socket::write(engineOut.data.data(), static_cast<unsigned int>(engineOut.size()));
        if (hs != HAND_NOT_FINISH) {
            keep(appData.data.data(), appData.size());
            wipeBuffer(appData);
            return;
        }
        wipeBuffer(appData);
    }
}

void Tls_Socket::raisePending()
{
    if (pendingFailure) {
        std::exception_ptr failure = pendingFailure;
        pendingFailure = nullptr;
        std::rethrow_exception(failure);
    }
}

void Tls_Socket::write(const unsigned char* data, unsigned int len)
{
    raisePending();
    if (proxy) {
        Abs_Socket::write(data, len);
        return;
    }
    if (needHandshake) {
        handshake();
        needHandshake = false;
    }
    // Protected a slice at a time into the socket's own buffer, which holds
    // only records (no plaintext) and keeps its storage for the next write.
    records.data.clear();
    for (unsigned int off = 0; off < len;) {
        const unsigned int n = std::min(len - off, kWriteSlice);
        const std::size_t before = records.size();
        const int rc = tlsProtectAppend(session, data + off, static_cast<long>(n), records);
        if (rc != 0) {
            // The records protected before the failure still go out, as
            // they did when each went at once.
            records.data.resize(before);
            if (!records.empty())
                Abs_Socket::write(records.data.data(), static_cast<unsigned int>(records.size()));
            records.data.clear();
            THROW_TLS_EXCEPTION("tlsProtect.", rc);
        }
        off += n;
        if (off == len || records.size() + kWriteSlice + 256 > kSendBatch) {
            Abs_Socket::writeMore(records.data.data(), static_cast<unsigned int>(records.size()), off < len);
            records.data.clear();
        }
    }
}

void Tls_Socket::keep(const unsigned char* data, std::size_t n)
{
    if (n == 0)
        return;
    if (bufferPos == buffer.size())
        dropBuffered();
    const std::size_t need = buffer.size() + n;
    if (need > buffer.capacity()) {
        // Grown into new storage, so that the old one is wiped, not left behind.
        std::vector<unsigned char> grown;
        grown.reserve(std::max(need, buffer.capacity() * 2));
        grown.insert(grown.end(), buffer.begin() + static_cast<std::ptrdiff_t>(bufferPos), buffer.end());
        dropBuffered();
        buffer.swap(grown);
    }
    buffer.insert(buffer.end(), data, data + n);
}

void Tls_Socket::dropBuffered() noexcept
{
    if (!buffer.empty())
        explicit_bzero(buffer.data(), buffer.size());
    buffer.clear();
    bufferPos = 0;
}

int Tls_Socket::deliver(const unsigned char* data, std::size_t n, unsigned char* buf, unsigned int len)
{
    const std::size_t copied = std::min<std::size_t>(n, len);
    if (copied > 0)
        std::memcpy(buf, data, copied);
    keep(data + copied, n - copied);
    return static_cast<int>(copied);
}

int Tls_Socket::deliverBuffered(unsigned char* buf, unsigned int len)
{
    const std::size_t copied = std::min<std::size_t>(buffered(), len);
    std::memcpy(buf, buffer.data() + bufferPos, copied);
    explicit_bzero(buffer.data() + bufferPos, copied);
    bufferPos += copied;
    if (bufferPos == buffer.size()) {
        buffer.clear();
        bufferPos = 0;
    }
    return static_cast<int>(copied);
}

int Tls_Socket::readPass(unsigned char* buf, unsigned int len, bool fitOnly)
{
    // A record's data are never longer than its protected fragment, so a
    // record whose fragment fits `len` opens straight into `buf`. One record
    // a pass: a record that fails does not take the data of the records
    // before it.
    const std::size_t whole = wholeRecords(fitOnly ? len : SIZE_MAX, 1);
    if (whole == 0)
        return fitOnly && wholeRecords() > 0 ? -2 : -1;
    long inLen = static_cast<long>(whole);
    TLSHandshakeStatus hs = HAND_NOT_FINISH;
    // Records open straight into the caller's buffer while they fit; what
    // does not fit comes in appData behind them. Earlier data still waiting
    // in `buffer` go first, so then the caller's buffer is not offered.
    const bool direct = buffered() == 0;
    std::size_t filled = 0;
    const int status = tlsUnprotectTo(session, area.data() + areaBegin, &inLen, engineOut, direct ? buf : nullptr,
                                      direct ? len : 0, &filled, appData, &hs);
    consumeArea(whole);
    traceLazy([&] {
        return unprotectTrace("Tls_Socket::read.", status, hs, static_cast<long>(engineOut.size()),
                              static_cast<long>(filled + appData.size()));
    });
    // Wiped on every exit: the pass's decrypted data go to buf or buffer.
    struct WipeApp {
        TLSAPI::OutputBuffer& b;
        ~WipeApp() { wipeBuffer(b); }
    } wipeApp{appData};
    // Data that reached the caller's buffer in a pass that fails are taken
    // back out.
    auto dropFilled = [&] {
        if (filled > 0)
            explicit_bzero(buf, filled);
        filled = 0;
    };
    auto handOver = [&] {
        return static_cast<int>(filled) +
               deliver(appData.data.data(), appData.size(), buf + filled, len - static_cast<unsigned int>(filled));
    };
    if (!engineOut.empty()) {
        try {
            Abs_Socket::write(engineOut.data.data(), static_cast<unsigned int>(engineOut.size()));
        } catch (...) {
            dropFilled();
            throw;
        }
    }
    if (status == TLS_OK || status == TLS_MORE_INPUT || status == TLS_OK_NEW_RESUME_PARAMS) {
        if (hs == HAND_NOT_FINISH)
            needHandshake = true;
        if (status == TLS_OK_NEW_RESUME_PARAMS) {
            try {
                copySession();
            } catch (...) {
                dropFilled();
                throw;
            }
        }
        if (filled > 0 || !appData.empty())
            return handOver();
        return -1;
    }
    if (status == TLS_ALERT_SENT || status == TLS_ALERT_RECEIVED) {
        int level = 0, description = 0;
        tlsGetAlert(session, &level, &description);
        if (status == TLS_ALERT_RECEIVED && description == 0) {
            logInfo("Tls_Socket::read. Serwer poprawnie zamknął połączenie TLS");
            closed = true;
            // A ticket that came in the same input as the close_notify.
            if (side == Tls_Socket_Factory::TLS_SIDE_CLIENT && tlsTakeResumeUpdate(session))
                copySession();
            return handOver();
        }
        dropFilled();
        std::ostringstream line;
        line << "Tls_Socket::read. " << (status == TLS_ALERT_SENT ? "Błąd klienta" : "Błąd serwera")
             << " podczas uzgadniania połączenia TLS (" << level << ":" << description << ")"
             << " - " << getAlertText(level, description);
        logError(line.str());
        THROW_TLS_EXCEPTION("tlsUnprotect.", status);
    }
    dropFilled();
    if (status == TLS_BAD_ARGUMENT)
        THROW_TLS_EXCEPTION("tlsUnprotect.", status);
    if (status == TLS_INTERNAL_ERROR)
        throw abs_tls_exception("tlsUnprotect. Internal error: " + internalErrorText(ctx, session));
    throw abs_tls_exception("Nieznany błąd w funkcji tlsUnprotect");
}

int Tls_Socket::read(unsigned char* buf, unsigned int len)
{
    if (traceOn()) {
        std::ostringstream s;
        s << "Tls_Socket::read. outLen: " << len << ", buffer.size: " << buffered()
          << ", needHandshake: " << (needHandshake ? 1 : 0) << " proxy: " << (proxy ? 1 : 0);
        trace(s.str());
    }
    if (buffered() > 0)
        return deliverBuffered(buf, len);
    raisePending();
    if (pendingRead != 0) {
        const int r = pendingRead;
        pendingRead = 0;
        return r;
    }
    if (closed)
        return 0;
    for (;;) {
        if (!proxy && needHandshake) {
            handshake();
            needHandshake = false;
            if (buffered() > 0)
                return deliverBuffered(buf, len);
            if (closed)
                return 0;
        }
        // Records a former read left in the area come first; passes without
        // application data go on while whole records wait.
        auto firstPass = [&] {
            int g = readPass(buf, len);
            while (g == -1 && !needHandshake && !closed && wholeRecords() > 0)
                g = readPass(buf, len);
            return g;
        };
        int got = proxy ? -1 : firstPass();
        std::size_t asked = 0;
        int e = 0;
        if (got < 0) {
            e = receive(false, &asked);
            traceLazy([&] { return "Tls_Socket::read. raw socket read len: " + std::to_string(e); });
            if (e < 1)
                return e;
            if (proxy) {
                const std::size_t n = areaEnd - areaBegin;
                const int r = deliver(area.data() + areaBegin, n, buf, len);
                consumeArea(n);
                return r;
            }
            got = firstPass();
            if (got < 0)
                continue;
        }
        // Records that are already waiting fill the rest of the caller's
        // buffer: one read takes several records, not one per call. What goes
        // wrong now is raised by the next call, after these data. Whole
        // records in the area go first; a receive comes only when none is
        // left, and none after one that did not fill what it asked for (it
        // found the queue empty); after records left by a former read, one
        // is tried.
        bool filled = e == 0 || static_cast<std::size_t>(e) == asked;
        for (int pass = 0; pass < kReadAheadPasses && !closed && !needHandshake && buffered() == 0 &&
                           static_cast<unsigned int>(got) < len;
             ++pass) {
            if (wholeRecords() == 0) {
                if (!filled)
                    break;
                const int more = receive(true, &asked);
                filled = more > 0 && static_cast<std::size_t>(more) == asked;
                if (more == 0)
                    break;  // the next read sees the end of the stream again
                if (more < 0) {
                    if (more == -1)
                        pendingRead = -1;
                    break;
                }
                traceLazy([&] { return "Tls_Socket::read. raw socket read len: " + std::to_string(more); });
            }
            try {
                // A record that does not fit waits, whole, for the next read.
                const int n = readPass(buf + got, len - static_cast<unsigned int>(got), true);
                if (n == -2)
                    break;
                if (n > 0)
                    got += n;
            } catch (...) {
                pendingFailure = std::current_exception();
                break;
            }
        }
        return got;
    }
}

WaitStatus Tls_Socket::wait(bool forRead, unsigned int milliseconds)
{
    if (forRead && (buffered() > 0 || closed || pendingFailure || pendingRead != 0 || wholeRecords() > 0))
        return WaitReadable;
    return waitWithPoll(forRead, milliseconds);
}

void Tls_Socket::copySession()
{
    std::lock_guard<std::mutex> lock(factory->sessionsMutex);
    char* name = nullptr;
    int rc = tlsGetServerNameIndication(session, &name);
    if (rc != 0)
        THROW_TLS_EXCEPTION("tlsGetServerNameIndication.", rc);
    const std::string host(name);
    tlsFreeBuffer(name, static_cast<long>(host.size() + 1));
    unsigned char* blob = nullptr;
    long len = 0;
    rc = tlsGetResumeParams(session, &blob, &len);
    if (rc == TLS_NOTHING_TO_RESUME) {
        factory->sessions.erase(host);  // the entry wipes itself
        return;
    }
    if (rc != 0)
        THROW_TLS_EXCEPTION("tlsGetResumeParams.", rc);
    try {
        factory->sessions[host] = WipedBytes(blob, static_cast<std::size_t>(len));
    } catch (...) {
        tlsFreeBuffer(blob, len);
        throw;
    }
    tlsFreeBuffer(blob, len);
}

void Tls_Socket::resumeSession(const char* name)
{
    std::lock_guard<std::mutex> lock(factory->sessionsMutex);
    auto it = factory->sessions.find(name);
    if (it == factory->sessions.end() || it->second.data().empty())
        return;
    const int rc = tlsSetResumeParams(session, it->second.data().data(), static_cast<long>(it->second.data().size()));
    if (rc != 0 && rc != TLS_NOTHING_TO_RESUME)
        THROW_TLS_EXCEPTION("tlsSetResumeParams.", rc);
}

}  // namespace ZUDAVARUVO

std::string getAlertText(TLSAlertLevelC level, TLSAlertDescriptionC description)
{
    std::string text = level == 1 ? "Poziom: Ostrzeżenie, " : level == 2 ? "Poziom: Błąd krytyczny, " : "Poziom: Nieznany, ";
    switch (description) {
    case 0: return text + "Opis: Informacja o zamknięciu połączenia TLS";
    case 10: return text + "Opis: Nieoczekiwany komunikat TLS";
    case 20: return text + "Opis: Błędny kod MAC pod ramką protokołu TLS";
    case 21:
    case 51: return text + "Opis: Błąd deszyfrowania danych TLS";
    case 22: return text + "Opis: Błędna długość ramki protokołu TLS";
    case 30: return text + "Opis: Błąd dekompresji danych TLS";
    case 40: return text + "Opis: Błąd negocjowania parametrów połączenia TLS";
    case 42: return text + "Opis: Błędny format certyfikatu";
    case 43: return text + "Opis: Niewspierany typ certyfikatu";
    case 44: return text + "Opis: Unieważniony certyfikat";
    case 45: return text + "Opis: Przeterminowany certyfikat";
    case 46: return text + "Opis: Nieznany status certyfikatu. Sprawdź czy zainstalowana jest aktualna lista CRL";
    case 47: return text + "Opis: Błędny parametr";
    case 48: return text + "Opis: Niezaufany certyfikat urzędu lub błąd budowy ścieżki certyfikatów";
    case 49: return text + "Opis: Brak dostępu";
    case 50: return text + "Opis: Błąd dekodowania danych TLS";
    case 60: return text + "Opis: Ograniczenia eksportowe nie pozwalają na nawiązanie sesji TLS";
    case 70: return text + "Opis: Błędna wersja protokołu";
    case 71: return text + "Opis: Niewystarczający poziom bezpieczeństwa parametrów sesji TLS";
    case 80: return text + "Opis: Błąd wewnętrzny";
    case 90: return text + "Opis: Uzgadnianie połączenia TLS przerwane przez użytkownika";
    case 100: return text + "Opis: Renegocjacja parametrów protokołu TLS jest niemożliwa";
    default: break;
    }
    // The newer alerts read as in the error texts.
    for (const ZUDAVARUVO::AlertName& a : ZUDAVARUVO::tlsErrorTable)
        if (a.description == description && a.description >= 86)
            return text + "Opis: " + a.text;
    return text + "Opis: Nieznany błąd";
}
