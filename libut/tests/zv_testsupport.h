// Loopback peers for the portability layer's tests: a listening socket on
// 127.0.0.1 whose connections are served one after another by a handler, and
// small raw-socket helpers. Every wait is bounded.
#ifndef ZV_TESTSUPPORT_H
#define ZV_TESTSUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zvtest {

inline void sendAll(int fd, const std::string& data)
{
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

// Reads what arrives within timeoutMs (or until the peer closes / `enough` holds).
inline std::string readFor(int fd, int timeoutMs, const std::function<bool(const std::string&)>& enough)
{
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!enough(got)) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// One HTTP request: the head up to the empty line and a body of its Content-Length.
inline std::string readRequest(int fd, int timeoutMs = 3000)
{
    return readFor(fd, timeoutMs, [](const std::string& s) {
        size_t end = s.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t cl = s.find("Content-Length: ");
        if (cl == std::string::npos || cl > end) return true;
        size_t length = std::stoul(s.substr(cl + 16));
        return s.size() >= end + 4 + length;
    });
}

inline int connectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A loopback listener that never accepts, its accept queue full: the kernel
// drops every further connection request to it, so a connect stays pending
// until the caller gives up (or, once the listener is closed, until the
// request's next try is refused). The queue is filled one handshake at a time
// until the listener itself reports it full (TCP_INFO of a listening socket:
// the queue's length in tcpi_unacked, its limit in tcpi_sacked), whatever
// limit the kernel applies to the backlog asked for.
class FullListener {
public:
    FullListener()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 0) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len) != 0)
            return;
        port = ntohs(address.sin_port);
        for (int i = 0; i < 64 && !full(); ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) return;
            fillers.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Its handshake done (or its request dropped: then the queue is full).
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 2000);
        }
    }
    ~FullListener()
    {
        for (int fd : fillers) ::close(fd);
        closeListener();
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    bool full() const
    {
        tcp_info info{};
        socklen_t n = sizeof info;
        if (listener < 0 || ::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &n) != 0) return false;
        return info.tcpi_unacked > info.tcpi_sacked;
    }
    void closeListener()
    {
        if (listener >= 0) ::close(listener);
        listener = -1;
    }

    int port = 0;

private:
    int listener = -1;
    sockaddr_in address{};
    std::vector<int> fillers;
};

// A port on which nothing listens (bound, never listened, then closed).
inline int unusedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class LoopbackServer {
public:
    // The handler serves one accepted connection; the server closes it after.
    using Handler = std::function<void(int fd, int index)>;

    explicit LoopbackServer(Handler h) : handler(std::move(h))
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 8);
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        worker = std::thread([this] { run(); });
    }
    ~LoopbackServer()
    {
        stop = true;
        worker.join();
        ::close(listenFd);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int connections() const { return accepted; }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> g(m);
        return seen;
    }
    void record(const std::string& r)
    {
        std::lock_guard<std::mutex> g(m);
        seen.push_back(r);
    }

    int port = 0;
    std::atomic<bool> stop{false};

private:
    void run()
    {
        while (!stop) {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0) continue;
            int index = accepted++;
            handler(fd, index);
            ::close(fd);
        }
    }

    Handler handler;
    int listenFd = -1;
    std::atomic<int> accepted{0};
    std::thread worker;
    std::mutex m;
    std::vector<std::string> seen;
};

} // namespace zvtest

#endif
