#pragma once
// A server on 127.0.0.1 (a port the kernel picks) that accepts connections
// and never answers them; a test learns when a client is connected.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace nettest {

// Listens on 127.0.0.1 (a port the kernel picks), accepts every connection
// and keeps it open without a word until stop().
class SilentServer {
public:
  SilentServer()
  {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { run(); });
  }
  ~SilentServer() { stop(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }
  // Waits until a client is connected; false when none came within `ms`.
  bool waitForClient(int ms)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return accepted_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !peers_.empty(); });
  }
  // Closes every connection: a client still waiting then reads the end.
  void stop()
  {
    stopping_ = true;
    if (acceptor_.joinable())
      acceptor_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (int p : peers_)
      ::close(p);
    peers_.clear();
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

private:
  void run()
  {
    // Bounded by stop(): each wait lasts a slice.
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0)
        continue;
      const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0)
        continue;
      std::lock_guard<std::mutex> lock(mutex_);
      peers_.push_back(peer);
      accepted_.notify_all();
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable accepted_;
  std::vector<int> peers_;
};

}  // namespace nettest
