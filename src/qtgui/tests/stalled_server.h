#pragma once
// A server on 127.0.0.1 (a port the kernel picks) that takes connections into
// its queue and never answers them: an HTTP or SOAP service that stalls.
// Closing it resets the queued connections, so an abandoned client ends.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace guitest {

class StalledServer {
public:
  StalledServer()
  {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~StalledServer() { stop(); }
  StalledServer(const StalledServer&) = delete;
  StalledServer& operator=(const StalledServer&) = delete;
  void stop()
  {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }
  // Whether a client's connection waits in the queue within `ms`.
  bool waitForClient(int ms) const
  {
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN) != 0;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace guitest
