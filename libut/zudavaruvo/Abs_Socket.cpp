/*
 * Wraps one owned IPv4 socket descriptor and reports failed system calls by exception or return
 * code, keeping errno in lastError for the message. Waits go through poll together with the
 * owner's cancelFlag, so that a cancel can end them; reads and writes take waitTimeout as their
 * limit, with 0 meaning none. Connecting first turns the host into an address through GetSockName,
 * and a connect still in progress is finished by a wait for writability. A descriptor of -1 marks
 * the socket as closed, and the closing code relies on that mark.
 */
#include "zudavaruvo/Abs_Socket.h"
#include "zudavaruvo/CancelWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ZUDAVARUVO {

namespace {

// strerror_r comes in two shapes (XSI and GNU); accept either.
[[maybe_unused]] inline const char* pickError(int rc, const char* buf) { return rc == 0 ? buf : "Unknown error"; }
// The return type of strerror_r selects the overload. The GNU form may return a text that lies
// outside the buffer, so here the pointer counts and the buffer is ignored.
[[maybe_unused]] inline const char* pickError(const char* text, const char*) { return text ? text : "Unknown error"; }

// Digits only, without a prefix: descriptor 26 appears as 1a in the messages.
std::string hexText(int value)
{
    std::ostringstream s;
    s << std::hex << value;
    return s.str();
}

// A value above INT_MAX would turn negative in the cast, and poll takes a negative timeout as no
// limit at all.
int pollTimeout(unsigned int milliseconds)
{
    return milliseconds > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
}

} // namespace

// Has to be called right after the failing call, before another library call can change errno.
int sockError() { return errno; }

std::string strError(int number)
{
    char buf[256] = {0};
    return pickError(strerror_r(number, buf, sizeof buf), buf);
}

Abs_Socket::Abs_Socket(SocketType type) : fd(-1), lastError(0), waitTimeout(0), socketType(type)
{
    fd = ::socket(AF_INET, type, 0);
    if (fd == -1) {
        lastError = sockError();
        // The destructor does not run for a constructor that throws; with fd at -1 there is
        // nothing to close either.
        throw abs_socket_exception("Błąd funkcji socket");
    }
}

// Takes over an open descriptor, such as one from accept: the destructor will close it, so the
// caller must not.
Abs_Socket::Abs_Socket(SocketType type, int fd_) : fd(fd_), lastError(0), waitTimeout(0), socketType(type) {}

Abs_Socket::~Abs_Socket()
{
    if (fd != -1) ::close(fd);
}

// Always throws. The message is built from lastError, so callers store the error there first.
void Abs_Socket::raise(const std::string& prefix)
{
    throw abs_socket_exception(prefix + std::to_string(lastError) + ", " + strError(lastError));
}

void Abs_Socket::Close(int& fd)
{
    if (fd != -1) {
        ::close(fd);
        // The caller's variable is reset through the reference. The system reuses descriptor
        // numbers, so a second close with the old number could hit an unrelated file or socket.
        fd = -1;
    }
}

// A linger time of 0 makes close drop unsent data and reset a TCP connection instead of ending it
// in the normal way. It must be set before the close, while the descriptor is still valid.
void Abs_Socket::hardClose()
{
    if (fd == -1) return;
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
    fd = -1;
}

int Abs_Socket::shutdown(int how) { return ::shutdown(fd, how); }

// The host is resolved before a descriptor is needed, and a socket that was closed earlier (fd is
// -1) gets a new one here. A plain return therefore means connected or, on a non-blocking socket,
// still connecting.
void Abs_Socket::connect(const char* host, int port)
{
    if (!host) throw abs_socket_exception("Abs_Socket::connect: błędny argument");
    sockaddr_in address{};
    try {
        GetSockName(host, port, &address, cancelFlag);
    } catch (...) {
        lastError = sockError();
        throw;
    }
    if (fd == -1) {
        fd = ::socket(AF_INET, socketType, 0);
        if (fd == -1) {
            lastError = sockError();
            throw abs_socket_exception("Błąd funkcji socket");
        }
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        lastError = sockError();
        // Not a failure yet: lastError keeps the code, and a later wait for writing tells through
        // SO_ERROR how the connect ended.
        if (lastError == EINPROGRESS || lastError == EAGAIN || lastError == EWOULDBLOCK) return;
        throw abs_socket_exception(std::string("Nie można nawiązać połączenia z: ") + host + ". Błąd gniazda: "
                                   + std::to_string(lastError) + ", " + strError(lastError));
    }
}

void Abs_Socket::connectProxy(const char*, int)
{
    throw abs_socket_exception("Abs_Socket::connectProxy: niedozwolone wywolanie");
}

namespace {

// A wait without a limit (waitTimeout 0) that the owner's cancel flag still
// ends: the socket's readiness, or abs_cancelled_exception. A failed poll is
// left to the read or write that follows, which reports the socket's error.
void awaitReadyOrCancel(int fd, bool forRead, const std::atomic<bool>* flag)
{
    pollfd p{};
    p.fd = fd;
    p.events = forRead ? POLLIN : POLLOUT;
    bool cancelled = false;
    int rc;
    do {
        // The timeout of -1 sets no limit. A signal only restarts the wait; other failures leave
        // the loop without an exception.
        rc = pollCancellable(&p, 1, -1, flag, cancelled);
    } while (rc < 0 && errno == EINTR);
    if (cancelled) throw abs_cancelled_exception("Gniazdo: " + hexText(fd) + ". Operacja anulowana");
}

} // namespace

void Abs_Socket::write(const unsigned char* data, unsigned int length) { writeMore(data, length, false); }

// Returns only when all bytes have been handed to the system; otherwise it throws, and part of the
// data may already have gone out. With more set, MSG_MORE tells the system that further data
// follows, so it may hold back a partial segment.
void Abs_Socket::writeMore(const unsigned char* data, unsigned int length, bool more)
{
    // MSG_NOSIGNAL: a peer that has gone away must give an error, not SIGPIPE.
    const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
    unsigned int sent = 0;
    while (sent < length) {
        // Sent at once while the socket has room; the wait (and its timeout)
        // comes only when it has none.
        // Without a wait limit a watched socket still waits in poll, so that a
        // cancel ends it.
        const bool watched = waitTimeout != 0 || cancelFlag != nullptr;
        // MSG_DONTWAIT applies to this one call, so the descriptor's own blocking mode stays
        // unchanged.
        ssize_t n = ::send(fd, data + sent, length - sent, flags | (watched ? MSG_DONTWAIT : 0));
        // No time limit but a cancel flag: wait until there is room or the flag is raised, then
        // send the same remainder again.
        if (n < 0 && waitTimeout == 0 && watched && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            awaitReadyOrCancel(fd, false, cancelFlag);
            continue;
        }
        if (n < 0 && waitTimeout != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The limit covers one stall, not the whole write: each time the socket is full, a new
            // wait of up to waitTimeout begins.
            WaitStatus st = wait(false, waitTimeout);
            if (st != WaitWritable) {
                std::string why = st == WaitTimeout
                                      ? std::string("Błąd gniazda: timeout")
                                      : "Błąd gniazda: " + std::to_string(lastError) + ", " + strError(lastError);
                throw abs_socket_exception("Gniazdo: " + hexText(fd) + ". Błąd czekania na zapis: " + why);
            }
            continue;
        }
        // A signal came before any byte was taken, so sent is still right and the call is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            lastError = sockError();
            throw abs_socket_exception("Gniazdo: " + hexText(fd) + ". Błąd zapisu " + std::to_string(length)
                                       + " bajtow. Błąd gniazda: " + std::to_string(lastError) + ", "
                                       + strError(lastError));
        }
        // A send may take only a part: of 1000 bytes, 600 taken leave 400 for the next round, from
        // data + 600.
        sent += static_cast<unsigned int>(n);
    }
}

// Gives the byte count, 0 when the peer has closed, -1 on an error and -2 when waitTimeout ran
// out. A raised cancel flag or a failed poll comes as an exception instead.
// Abs_Connection::readInto treats both negative values as ReadError.
int Abs_Socket::read(unsigned char* buffer, unsigned int size)
{
    if (waitTimeout != 0) {
        WaitStatus st = wait(true, waitTimeout);
        if (st == WaitTimeout) return -2;
        if (st != WaitReadable) return -1;
    } else if (cancelFlag != nullptr) {
        awaitReadyOrCancel(fd, true, cancelFlag);
    }
    ssize_t n = ::recv(fd, buffer, size, 0);
    if (n < 0) {
        lastError = sockError();
        return -1;
    }
    return static_cast<int>(n);
}

WaitStatus Abs_Socket::wait(bool forRead, unsigned int milliseconds) { return waitWithPoll(forRead, milliseconds); }

// One poll on the descriptor. Running out of time is a normal result, a cancel or a failed poll
// throws, and WaitError is given only for a write wait that finds a pending socket error, which is
// then in lastError.
WaitStatus Abs_Socket::waitWithPoll(bool forRead, unsigned int milliseconds)
{
    pollfd p{};
    p.fd = fd;
    p.events = forRead ? POLLIN : POLLOUT;
    bool cancelled = false;
    int rc = pollCancellable(&p, 1, pollTimeout(milliseconds), cancelFlag, cancelled);
    if (cancelled) throw abs_cancelled_exception("Gniazdo: " + hexText(fd) + ". Operacja anulowana");
    if (rc == 0) return WaitTimeout;
    if (rc < 0) {
        lastError = sockError();
        raise("Błąd funkcji poll: ");
    }
    if (forRead) {
        // Tested before anything else, so data that arrived ahead of a hang-up can still be read.
        // An error or hang-up without POLLIN ends in the exception at the bottom.
        if (p.revents & POLLIN) return WaitReadable;
    } else {
        // The error events come first: a failed non-blocking connect reports
        // output ready together with its error.
        if (p.revents & (POLLERR | POLLHUP)) {
            int err = 0;
            socklen_t len = sizeof err;
            // Reading SO_ERROR also clears it, so the code is kept in lastError; a second query
            // would give 0.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                lastError = sockError();
                raise("Błąd funkcji getsockopt (SOL_SOCKET, SO_ERROR): ");
            }
            if (err == 0) return WaitWritable;
            lastError = err;
            return WaitError;
        }
        if (p.revents & POLLOUT) return WaitWritable;
    }
    throw abs_socket_exception("Abs_Socket::wait: select error!: ");
}

int Abs_Socket::availableReadBytes()
{
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0) {
        lastError = sockError();
        throw abs_socket_exception("Błąd funkcji ioctlsocket: " + std::to_string(lastError) + " dla gniazda: "
                                   + hexText(fd));
    }
    return count;
}

// Changes the mode of the descriptor itself, so it affects later connect, accept, send and recv
// calls until it is switched back.
void Abs_Socket::setNonBlock(bool on)
{
    int value = on ? 1 : 0;
    if (ioctl(fd, FIONBIO, &value) != 0) {
        lastError = sockError();
        raise("Błąd funkcji ioctlsocket(FIONBIO): ");
    }
}

// Takes effect for a later bind, so it has to be called before it.
void Abs_Socket::setReuseAddr()
{
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        lastError = sockError();
        raise("Błąd funkcji setsockopt (SOL_SOCKET, SO_REUSEADDR): ");
    }
}

void Abs_Socket::getLocalName(sockaddr_in& address)
{
    std::memset(&address, 0, sizeof address);
    socklen_t len = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        lastError = sockError();
        raise("Błąd funkcji getsockname: ");
    }
}

void Abs_Socket::getPeerName(sockaddr_in& address)
{
    std::memset(&address, 0, sizeof address);
    socklen_t len = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        lastError = sockError();
        raise("Błąd funkcji getpeername: ");
    }
}

// A null address binds to all local interfaces. Address and port must be in network order: the
// port is converted here, the address is taken as given.
void Abs_Socket::bind(in_addr* address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address ? address->s_addr : htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        lastError = sockError();
        raise("Błąd funkcji bind: ");
    }
}

void Abs_Socket::listen(unsigned int backlog)
{
    // listen takes an int, so a larger backlog is capped instead of turning negative.
    int b = backlog > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(backlog);
    if (::listen(fd, b) != 0) {
        lastError = sockError();
        raise("Błąd funkcji listen: ");
    }
}

// Returns a bare descriptor that the caller has to close or wrap, for instance with
// Abs_Socket_Factory::getSocket(int). The peer address is optional; a null pointer skips it.
int Abs_Socket::accept(sockaddr_in* peer)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int n = ::accept(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) {
        lastError = sockError();
        raise("Błąd funkcji accept: ");
    }
    if (peer) *peer = a;
    return n;
}

// A failed look-up throws, while a failed send returns -1 with the reason in lastError. The
// look-up is made without the cancel flag, so a cancel does not end it.
int Abs_Socket::sendTo(const unsigned char* data, unsigned int length, const char* host, int port)
{
    sockaddr_in a{};
    try {
        GetSockName(host, port, &a);
    } catch (...) {
        lastError = sockError();
        throw;
    }
    ssize_t n = ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n < 0) {
        lastError = sockError();
        return -1;
    }
    return static_cast<int>(n);
}

void Abs_Socket::GetSockName(const char* host, int port, sockaddr_in* address, const std::atomic<bool>* cancel)
{
    if (!host || !address || !*host) throw abs_socket_exception("Abs_Socket::GetSockName: błędny argument");
    std::memset(address, 0, sizeof *address);
    in_addr_t a = inet_addr(host);
    if (a != 0 && a != INADDR_NONE) {
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = a;
    } else {
        std::string raw, canonical;
        short family = 0;
        const int found = GetHostByName(host, raw, family, canonical, cancel);
        if (found == -2) throw abs_cancelled_exception(std::string("Ustalanie adresu hosta: ") + host + ". Operacja anulowana");
        if (found != 0)
            throw abs_socket_exception(std::string("Nie można ustalić adresu hosta: ") + host);
        // The copy below fills a 4-byte IPv4 field, so an address of another length must be
        // refused before it.
        if (raw.size() != sizeof(address->sin_addr))
            throw abs_socket_exception("Błąd: różna długość adresów sieciowych");
        std::memcpy(&address->sin_addr, raw.data(), raw.size());
        address->sin_family = static_cast<sa_family_t>(family);
    }
    address->sin_port = htons(static_cast<uint16_t>(port));
}

namespace {

// One look-up's result, shared by the caller and the thread that makes it:
// a caller that gives up leaves it to the thread.
struct HostLookup {
    // Guards the fields below; the waiting caller reads them only while holding it.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int rc = -1;
    std::string address, canonicalName;
    short family = 0;
};

} // namespace

// Gives 0 on success, -1 when nothing was found and -2 on a cancel; the output arguments are
// written only for 0. The system look-up can't be interrupted, so with a cancel flag it runs in a
// detached thread while the caller waits in short slices.
int Abs_Socket::GetHostByName(const char* name, std::string& address, short& family, std::string& canonicalName,
                              const std::atomic<bool>* cancel)
{
    if (!name) return -1;
    if (cancel != nullptr) {
        if (cancel->load(std::memory_order_acquire)) return -2;
        auto lookup = std::make_shared<HostLookup>();
        try {
            // The thread holds its own share of the result and its own copy of the name, because
            // the caller may return, and its name pointer become invalid, before the look-up ends.
            std::thread([lookup, host = std::string(name)] {
                std::string a, c;
                short f = 0;
                // Called without a flag, which takes the direct path below. The lock comes only
                // after it, so the caller can keep checking for a cancel during a slow look-up.
                const int rc = GetHostByName(host.c_str(), a, f, c);
                std::lock_guard<std::mutex> lock(lookup->mutex);
                lookup->rc = rc;
                lookup->address = a;
                lookup->family = f;
                lookup->canonicalName = c;
                lookup->finished = true;
                lookup->done.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread could be started: the look-up is made on the caller's thread, where a
            // cancel can't end it.
            return GetHostByName(name, address, family, canonicalName);
        }
        std::unique_lock<std::mutex> lock(lookup->mutex);
        // The finished flag is tested under the lock, so neither an early notification nor a
        // spurious wake-up misleads the loop. Without a notification, the flag is looked at again
        // after each slice.
        while (!lookup->finished) {
            if (cancel->load(std::memory_order_acquire)) return -2;
            lookup->done.wait_for(lock, std::chrono::milliseconds(kCancelSliceMs));
        }
        if (lookup->rc == 0) {
            address = lookup->address;
            family = lookup->family;
            canonicalName = lookup->canonicalName;
        }
        return lookup->rc;
    }
    hostent entry{};
    hostent* result = nullptr;
    // The address list and names in entry point into this memory, so they are copied out before
    // the function returns.
    std::vector<char> work(4096, 0);
    int herr = 0;
    int rc = gethostbyname_r(name, &entry, work.data(), work.size(), &result, &herr);
    // An unknown name can come back with rc 0 and a null result, so both are tested.
    if (rc != 0 || !result || !result->h_addr_list || !result->h_addr_list[0] || result->h_length <= 0) return -1;
    address.assign(result->h_addr_list[0], static_cast<size_t>(result->h_length));
    family = static_cast<short>(result->h_addrtype);
    canonicalName = result->h_name ? result->h_name : "";
    return 0;
}

// Gives the resolver's canonical name, which may differ from what gethostname reports. One byte of
// the buffer is held back so that the name stays terminated even when it is cut.
std::string Abs_Socket::GetHostName()
{
    char name[256] = {0};
    std::string address, canonical;
    short family = 0;
    if (gethostname(name, sizeof name - 1) != 0 || GetHostByName(name, address, family, canonical) != 0
        || canonical.empty())
        throw abs_socket_exception("Nie mozna ustalic nazwy lokalnego hosta");
    return canonical;
}

// An interrupted sleep goes on with the time that remained. 1500 ms become 1 s and 500000000 ns; 0
// and values below -1 return at once.
void Abs_Socket::Sleep(int milliseconds)
{
    if (milliseconds == -1) throw abs_socket_exception("Abs_Socket::Wait: can't wait INFINITE.");
    if (milliseconds <= 0) return;
    timespec req{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

// fd_set holds only descriptors below FD_SETSIZE; a larger one would be written
// past the set.
static void checkSetRange(int fd)
{
    if (fd < 0 || fd >= FD_SETSIZE)
        throw abs_socket_exception("Abs_Socket::createFdSet: deskryptor poza zakresem fd_set: " + std::to_string(fd));
}

void Abs_Socket::createFdSet(fd_set& set)
{
    checkSetRange(fd);
    FD_ZERO(&set);
    FD_SET(fd, &set);
}

// Removes this socket from the sets that are given and passes the status through. Null sets are
// skipped, and so is a descriptor that would not fit into a set.
WaitStatus Abs_Socket::clearSetsAndReturn(fd_set* read, fd_set* write, fd_set* error, WaitStatus status)
{
    if (fd >= 0 && fd < FD_SETSIZE) {
        if (read) FD_CLR(fd, read);
        if (write) FD_CLR(fd, write);
        if (error) FD_CLR(fd, error);
    }
    return status;
}

// Mode 8 only sleeps and gives -1. Mode 0 waits for input and gives the index of a ready socket,
// -1 when none is ready in time, or -2 after a signal. A timeout of -1 waits without limit; lower
// values count as 0.
int Select(Abs_Socket** sockets, int count, int mode, int milliseconds)
{
    if (milliseconds < -1) milliseconds = 0;
    if (mode == 8) {
        timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
        if (::select(0, nullptr, nullptr, nullptr, milliseconds == -1 ? nullptr : &tv) < 0) {
            int e = sockError();
            throw abs_socket_exception("Błąd funkcji select WAIT: " + std::to_string(e) + ", " + strError(e));
        }
        return -1;
    }
    if (mode != 0) return -1;
    // poll, not select: it has no limit on descriptor numbers.
    std::vector<pollfd> fds(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        // poll ignores negative descriptors, so a null entry keeps its place and the indexes of
        // the result still match the caller's array.
        fds[i].fd = sockets && sockets[i] ? sockets[i]->fd : -1;
        fds[i].events = POLLIN;
    }
    int rc = ::poll(fds.data(), fds.size(), milliseconds < 0 ? -1 : milliseconds);
    if (rc < 0) {
        int e = sockError();
        if (e == EINTR) return -2;
        throw abs_socket_exception("Błąd funkcji select: " + std::to_string(e) + ", " + strError(e));
    }
    // The lowest index wins when several are ready. A hang-up or error counts as ready too, so
    // that the caller's next read meets it.
    for (int i = 0; i < count; ++i)
        if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) return i;
    return -1;
}

// The caller owns the new object and has to delete it.
Abs_Socket* Abs_Socket_Factory::getSocket() { return new Abs_Socket(socketType); }

Abs_Socket* Abs_Socket_Factory::getSocket(int fd) { return new Abs_Socket(socketType, fd); }

} // namespace ZUDAVARUVO
