// Test support of the directory-protocol clients: a loopback server thread
// on 127.0.0.1 with a kernel-chosen port that accepts one connection and plays
// a script of frames, reading the client's frames with its own parser.
#ifndef DC_DOUBLE_H
#define DC_DOUBLE_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/src/net/dcproto.h"

namespace dctest {

using Clock = std::chrono::steady_clock;

inline std::string frameOf(const std::string& payload)
{
  std::string f(4, '\xAA');
  f += static_cast<char>(payload.size() & 0xFF);
  f += static_cast<char>((payload.size() >> 8) & 0xFF);
  return f + payload;
}

inline std::string derOf(const ASNobject& o)
{
  std::vector<char> v;
  EXPECT_GT(o.writeToVector(v), 0);
  return std::string(v.begin(), v.end());
}

// The DER of a frame {type, now, body}, body given as its DER (or FF 00).
inline std::string answer(int type, const std::string& bodyDer)
{
  ASNQuennarRequestFrame f;
  EXPECT_EQ(f.build(type, nullptr), 1);
  std::string der = derOf(f);
  // Replace the NULL body by the one given.
  const std::string inner = der.substr(2, der.size() - 4) + bodyDer;
  EXPECT_LT(inner.size(), 0x10000u);
  std::string out(1, '\x30');
  if (inner.size() < 0x80) {
    out += static_cast<char>(inner.size());
  } else {
    out += '\x82';
    out += static_cast<char>(inner.size() >> 8);
    out += static_cast<char>(inner.size() & 0xFF);
  }
  return out + inner;
}

// One connection of the server script: reads frames with its own parser, so
// that the client's receiver is not its own oracle.
class Peer {
public:
  explicit Peer(int fd) : m_fd(fd) {}

  // The next payload, or false when the client closed or 5 s passed.
  bool readFrame(std::string& payload)
  {
    std::string head;
    if (!readExactly(6, head) || head.compare(0, 4, "\xAA\xAA\xAA\xAA") != 0)
      return false;
    const size_t n = static_cast<unsigned char>(head[4]) | (static_cast<unsigned char>(head[5]) << 8);
    return readExactly(n, payload);
  }
  bool send(const std::string& bytes)
  {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  bool sendFrame(const std::string& payload) { return send(frameOf(payload)); }
  // Waits until the client closes, at most 5 s.
  void waitForClose()
  {
    std::string rest;
    while (readExactly(1, rest)) {
    }
  }

private:
  bool readExactly(size_t n, std::string& out)
  {
    out.clear();
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (out.size() < n) {
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      pollfd p{m_fd, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) != 1)
        return false;
      char buf[4096];
      const size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
      const ssize_t got = ::recv(m_fd, buf, want, 0);
      if (got <= 0)
        return false;
      out.append(buf, static_cast<size_t>(got));
    }
    return true;
  }
  int m_fd;
};

// A server on 127.0.0.1 with a kernel-chosen port that accepts one connection
// and runs `script` on it; the requests it read are kept in `requests`.
class DcServer {
public:
  using Script = std::function<void(Peer&, DcServer&)>;

  explicit DcServer(Script script)
  {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      ADD_FAILURE() << "no listening socket";
      return;
    }
    m_port = ntohs(sa.sin_port);
    m_thread = std::thread([this, script] {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1)
        return;
      const int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd < 0)
        return;
      Peer peer(fd);
      script(peer, *this);
      ::close(fd);
    });
  }
  ~DcServer()
  {
    if (m_thread.joinable())
      m_thread.join();
    if (m_listen >= 0)
      ::close(m_listen);
  }
  DcServer(const DcServer&) = delete;
  DcServer& operator=(const DcServer&) = delete;

  int port() const { return m_port; }
  // Reads one request frame and keeps it; false when none came.
  bool expect(Peer& peer)
  {
    std::string payload;
    if (!peer.readFrame(payload))
      return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(payload);
    return true;
  }
  // The requests read so far, once the script has ended.
  std::vector<std::string> requests()
  {
    if (m_thread.joinable())
      m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

private:
  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
};

// The type of a request frame, -1 when it does not read.
inline int typeOf(const std::string& request)
{
  ASNQuennarRequestFrame f;
  if (f.readFromBuff(request.data(), static_cast<long>(request.size()), 0) != static_cast<long>(request.size()))
    return -1;
  return static_cast<int>(static_cast<unsigned long long>(f.type));
}

}  // namespace dctest

#endif
