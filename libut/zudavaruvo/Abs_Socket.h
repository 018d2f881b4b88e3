// IPv4 sockets of the portability layer: poll-based waits, host lookup, connect,
// read and write. The TLS socket derives from Abs_Socket and overrides connect,
// connectProxy, write and read, so that the buffered connections and the HTTP
// client run unchanged over plain TCP or TLS.
#ifndef LIBUT_ZUDAVARUVO_ABS_SOCKET_H
#define LIBUT_ZUDAVARUVO_ABS_SOCKET_H

#include <netinet/in.h>
#include <sys/select.h>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace ZUDAVARUVO {

class abs_socket_exception : public std::runtime_error {
public:
    explicit abs_socket_exception(const std::string& text) : std::runtime_error(text) {}
};

// A TLS failure; carries the level and description of the TLS alert that caused
// it, when there was one (0 otherwise).
class abs_tls_exception : public abs_socket_exception {
public:
    explicit abs_tls_exception(const std::string& text, int32_t alertLevel = 0, int32_t alertDescription = 0)
        : abs_socket_exception(text), alertLevel(alertLevel), alertDescription(alertDescription) {}
    int32_t getAlertLevel() const { return alertLevel; }
    int32_t getAlertDescription() const { return alertDescription; }

    int32_t alertLevel;
    int32_t alertDescription;
};

// A socket may raise this when it finds that the peer has closed the connection.
class abs_closed_exception : public abs_socket_exception {
public:
    explicit abs_closed_exception(const std::string& text) : abs_socket_exception(text) {}
};

// A wait ended because the socket's owner cancelled its call (cancelFlag).
class abs_cancelled_exception : public abs_socket_exception {
public:
    explicit abs_cancelled_exception(const std::string& text) : abs_socket_exception(text) {}
};

// The system socket type, passed unchanged to socket creation (1: stream).
typedef int SocketType;

enum WaitStatus : int {
    WaitReadable = 1,
    WaitWritable = 2,
    WaitError = 3,   // a write wait found an error pending; its number is in lastError
    WaitTimeout = 4,
};

class Abs_Socket {
public:
    explicit Abs_Socket(SocketType type);
    Abs_Socket(SocketType type, int fd);
    Abs_Socket(const Abs_Socket&) = delete;
    Abs_Socket& operator=(const Abs_Socket&) = delete;

    virtual ~Abs_Socket();
    // A socket whose descriptor was closed gets a new one of its type first, so
    // that an owner can reconnect the same object.
    virtual void connect(const char* host, int port);
    virtual void connectProxy(const char* host, int port);
    virtual void write(const unsigned char* data, unsigned int length);
    // write with a hint that more data follow at once: the kernel may hold the
    // bytes back to fill whole segments (the last piece of a write goes without it).
    void writeMore(const unsigned char* data, unsigned int length, bool more);
    // Count read, 0 when the peer closed, -1 on error, -2 when waitTimeout ran out.
    virtual int read(unsigned char* buffer, unsigned int size);

    static void Close(int& fd);
    void hardClose();
    int shutdown(int how);

    // Virtual: a socket that keeps received bytes of its own (TLS) is
    // readable while it holds some, whatever the descriptor says.
    virtual WaitStatus wait(bool forRead, unsigned int milliseconds);
    WaitStatus waitWithPoll(bool forRead, unsigned int milliseconds);
    int availableReadBytes();
    void setNonBlock(bool on);
    void setReuseAddr();
    void getLocalName(sockaddr_in& address);
    void getPeerName(sockaddr_in& address);
    void bind(in_addr* address, int port);
    void listen(unsigned int backlog);
    int accept(sockaddr_in* peer);
    int sendTo(const unsigned char* data, unsigned int length, const char* host, int port);

    // With a cancel flag the name's look-up (which may wait for the resolver's
    // time-outs) runs on a thread of its own and the caller's wait ends at the
    // cancel: GetSockName throws abs_cancelled_exception, GetHostByName
    // answers -2.
    static void GetSockName(const char* host, int port, sockaddr_in* address,
                            const std::atomic<bool>* cancel = nullptr);
    static int GetHostByName(const char* name, std::string& address, short& family, std::string& canonicalName,
                             const std::atomic<bool>* cancel = nullptr);
    static std::string GetHostName();
    static void Sleep(int milliseconds);
    static bool InitSocket() { return true; }
    static void DeinitSocket() {}

    void createFdSet(fd_set& set);
    WaitStatus clearSetsAndReturn(fd_set* read, fd_set* write, fd_set* error, WaitStatus status);

    int fd;
    int lastError;
    unsigned int waitTimeout;
    // The owner's cancel flag (not owned, outlives the socket), or null:
    // once it reads true every wait throws abs_cancelled_exception.
    const std::atomic<bool>* cancelFlag = nullptr;

private:
    [[noreturn]] void raise(const std::string& prefix);
    SocketType socketType;
};

int sockError();
std::string strError(int number);
// Mode 0: index of the first readable socket, -1 on time out, -2 when
// interrupted. Mode 8: a pure wait, returns -1. Other modes return -1 at once.
// milliseconds -1: no limit.
int Select(Abs_Socket** sockets, int count, int mode, int milliseconds);

class Abs_Socket_Factory {
public:
    explicit Abs_Socket_Factory(SocketType type) : socketType(type) {}
    virtual ~Abs_Socket_Factory() {}
    virtual Abs_Socket* getSocket();
    virtual Abs_Socket* getSocket(int fd);

    SocketType socketType;
};

} // namespace ZUDAVARUVO

#endif
