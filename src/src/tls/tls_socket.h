#pragma once
// TLS over the portability layer's stream socket: a factory that owns one TLS
// context (client or server side) and the resumption parameters of the
// servers its sockets reached, and a socket that carries one TLS session over
// one TCP connection, so that the HTTP client and the buffered connections
// run over TLS unchanged. Every failure is an exception: abs_tls_exception,
// or the plain socket's abs_socket_exception unchanged.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "libut/zudavaruvo/Abs_Socket.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/tlsapi.h"

struct MRVctx;

namespace ZUDAVARUVO {

class Tls_Socket;

// Bytes that are zeroed before their storage is released.
class WipedBytes {
public:
    WipedBytes() = default;
    WipedBytes(const unsigned char* p, std::size_t n) : bytes(p, p + n) {}
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    WipedBytes(WipedBytes&& o) noexcept : bytes(std::move(o.bytes)) {}
    WipedBytes& operator=(WipedBytes&& o) noexcept;
    ~WipedBytes() { wipe(); }
    void wipe() noexcept;
    const std::vector<unsigned char>& data() const { return bytes; }

private:
    std::vector<unsigned char> bytes;
};

class Tls_Socket_Factory : public Abs_Socket_Factory {
public:
    enum TlsSide : int32_t { TLS_SIDE_CLIENT = 0, TLS_SIDE_SERVER = 1 };

    // The core context a socket's session works with: a second context that
    // shares the keys and trust of the factory's, with its own report, and its
    // release. By default the core's mrvCloneCtx and mrvDeinit; a factory
    // whose functions were cleared refuses to make sockets.
    using CloneContext = std::function<int(MRVctx* ctx, MRVctx** out)>;
    using ReleaseContext = std::function<void(MRVctx* ctx)>;

    // `suites` null: the default list of 23 suites.
    Tls_Socket_Factory(MRVctx* ctx, TlsSide side, const TLSCipherSuiteC* suites, int count,
                       bool noResumption);
    Tls_Socket_Factory(MRVctx* ctx, TlsSide side, bool noResumption);
    ~Tls_Socket_Factory() override;
    Tls_Socket_Factory(const Tls_Socket_Factory&) = delete;
    Tls_Socket_Factory& operator=(const Tls_Socket_Factory&) = delete;

    // Client factories only: a new socket on a new TCP socket.
    Abs_Socket* getSocket() override;
    // Server factories only: a new socket on an accepted descriptor.
    Abs_Socket* getSocket(int fd) override;

    void setContextFunctions(CloneContext clone, ReleaseContext release);
    // The functions every new factory starts with.
    static void setDefaultContextFunctions(CloneContext clone, ReleaseContext release);

    void setCheckCrls(bool check);
    void setDebugMode(bool on);
    void setProtocolVersion(bool use10, bool use11, bool use12, bool use13);
    void setRequireClientAuth(bool on);
    void setDisableTlsExtensions(bool on);
    void setAllowEmptyClientCert(bool on);
    void setForceSecureRenegotiation(bool on);
    void setSessionTicketCount(unsigned long n);
    // Accepted and ignored: the peer's certification path is verified always.
    void setDisableCertPathVerify(bool) {}

    // Gives a socket its context clone and session.
    void prepareSocket(Tls_Socket& socket);

    // The stored resumption parameters of `name` (empty when none).
    std::vector<unsigned char> cachedSession(const std::string& name);
    std::size_t cachedSessionCount();

    static const std::vector<TLSCipherSuiteC>& defaultCipherSuites();

    MRVctx* ctx;      // not owned
    TLSCtx* tlsCtx;   // owned
    TlsSide side;
    std::mutex sessionsMutex;
    std::mutex cloneMutex;
    bool noResumption;
    std::unordered_map<std::string, WipedBytes> sessions;
    CloneContext cloneContext;
    ReleaseContext releaseContext;

private:
    void setup(const TLSCipherSuiteC* suites, int count);
    void setFlag(TLSAPI::TLSOption option, bool on, const char* text);
    friend class Tls_Socket;
};

class Tls_Socket : public Abs_Socket {
public:
    // A client socket on a new TCP socket.
    explicit Tls_Socket(Tls_Socket_Factory* factory);
    // A server socket on an accepted descriptor (owned from now on).
    Tls_Socket(Tls_Socket_Factory* factory, int fd);
    ~Tls_Socket() override;

    void connect(const char* host, int port) override;
    void connectProxy(const char* host, int port) override;
    void write(const unsigned char* data, unsigned int len) override;
    // Bytes delivered, 0 at the end of the stream, -1 on a network error, -2
    // on a time-out of the underlying socket.
    int read(unsigned char* buf, unsigned int len) override;
    // Readable at once while decrypted data wait in `buffer`, whole records
    // in the receive area, or after the peer's close_notify; otherwise the
    // descriptor decides.
    WaitStatus wait(bool forRead, unsigned int milliseconds) override;

    // The TCP socket directly, without TLS.
    int rawRead(unsigned char* buf, unsigned int len);
    void copySession();
    void resumeSession(const char* name);
    [[noreturn]] void THROW_TLS_EXCEPTION(const char* what, TLSAPI::TLSStatus status);

    // Decrypted bytes not yet handed to the caller.
    std::size_t buffered() const { return buffer.size() - bufferPos; }

    MRVctx* ctx = nullptr;          // owned clone
    TLSSession* session = nullptr;  // owned
    // Decrypted data that arrived but has not been handed to the caller yet:
    // the bytes from bufferPos on.
    std::vector<unsigned char> buffer;
    std::size_t bufferPos = 0;
    Tls_Socket_Factory* factory;    // not owned
    bool needHandshake = true;
    bool closed = false;
    bool proxy = false;
    Tls_Socket_Factory::TlsSide side;

private:
    void doClientHandshake();
    void doServerHandshake();
    void handshake();
    // Whether a pass of the handshake that ended in an alert of the peer
    // is the peer's close_notify after the handshake's end: then the pass's
    // data are kept and the socket is closed for reading.
    bool endsAfterHandshake(TLSAPI::TLSHandshakeStatus hs);
    // One TCP read into the receive area behind the bytes kept there: the
    // byte count, 0 at the end of the stream, -1 on an error, -2 on a
    // time-out, and with `nonBlocking` -3 when nothing is waiting. `asked`
    // receives the size of the read.
    int receive(bool nonBlocking, std::size_t* asked = nullptr);
    // The bytes at the start of the kept ones that form whole records (all of
    // them when a header the engine refuses at once shows), only as many
    // records as have at most `room` protected bytes together, and at most
    // `records` of them.
    std::size_t wholeRecords(std::size_t room = SIZE_MAX, std::size_t records = SIZE_MAX) const;
    // Drops `n` bytes from the start of the kept ones.
    void consumeArea(std::size_t n) noexcept;
    // The receive area as the handshake needs it: a receive, any failure
    // thrown with `where` in front.
    void receiveForHandshake(const char* where);
    // Up to `len` bytes of `data` to `buf`, the rest kept in `buffer`.
    int deliver(const unsigned char* data, std::size_t n, unsigned char* buf, unsigned int len);
    int deliverBuffered(unsigned char* buf, unsigned int len);
    void keep(const unsigned char* data, std::size_t n);
    void dropBuffered() noexcept;
    // One tlsUnprotect pass of read on the first whole record in the area:
    // bytes delivered to `buf`, or -1 when the pass brought no application
    // data. With `fitOnly` it takes the record only when its data surely fit
    // `len`, else returns -2 and leaves it in the area.
    int readPass(unsigned char* buf, unsigned int len, bool fitOnly = false);
    void raisePending();
    void setNoDelay() noexcept;
    void release() noexcept;

    // The receive area, the engine's output of a pass and the records of a
    // write, kept for the socket's life: they carry records off and onto the
    // wire. appData holds decrypted data and is wiped after every pass.
    // The area keeps the received bytes not yet opened, from areaBegin to
    // areaEnd: whole records that did not fit the caller's last buffer (read
    // first by the next call) and at most one unfinished record. Records are
    // opened where they arrived.
    std::vector<unsigned char> area;
    std::size_t areaBegin = 0;
    std::size_t areaEnd = 0;
    TLSAPI::OutputBuffer engineOut;
    TLSAPI::OutputBuffer appData;
    TLSAPI::OutputBuffer records;
    // A failure met while reading on after data had been delivered: raised by
    // the next call, once those data have reached the caller.
    std::exception_ptr pendingFailure;
    int pendingRead = 0;
};

Tls_Socket_Factory* createTlsSocketFactory(MRVctx* ctx, Tls_Socket_Factory::TlsSide side,
                                           const TLSCipherSuiteC* suites, int count, bool noResumption);
Tls_Socket_Factory* createTlsSocketFactory(MRVctx* ctx, Tls_Socket_Factory::TlsSide side, bool noResumption);

// Throws abs_tls_exception: `what`, a blank, the status text and, after an
// alert of `session`, the alert's name, with its level and description.
[[noreturn]] void throw_tls_exception(const char* what, TLSAPI::TLSStatus status, TLSSession* session);
// The short Polish name of an alert description, or "Unknown error".
std::string getTlsErrTxt(int description);
// The text of an engine status as the exceptions show it.
std::string getTlsStatusText(TLSAPI::TLSStatus status);

}  // namespace ZUDAVARUVO

// The Polish text of an alert: its level, then its description.
std::string getAlertText(TLSAlertLevelC level, TLSAlertDescriptionC description);
