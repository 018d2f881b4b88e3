// Test support of the LDAP and FTP clients: a python3 double (a script beside
// this file) run on 127.0.0.1, which prints "PORT n" when it is ready and ends,
// stopping whatever server it started, when its standard input closes; and raw
// loopback sockets for peers that misbehave.
#ifndef NETCLIENT_DOUBLE_H
#define NETCLIENT_DOUBLE_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace nctest {

class ScriptDouble {
public:
  ScriptDouble(const std::string& script, const std::vector<std::string>& args, int readySeconds = 60)
  {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
      return;
    const std::string path = std::string(SUITE_SOURCE_DIR) + "/src/src/tests/net/" + script;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>("python3"));
      argv.push_back(const_cast<char*>(path.c_str()));
      for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv("/usr/bin/python3", argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, readySeconds * 1000) == 1) {
      char buf[64];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0)
        break;
      line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (line.rfind("PORT ", 0) == 0)
      m_port = std::atoi(line.c_str() + 5);
  }
  ~ScriptDouble()
  {
    if (m_stdin >= 0)
      ::close(m_stdin);
    if (m_pid > 0) {
      // The script cleans up on its own; it gets 10 s before it is killed.
      for (int i = 0; i < 200; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
          return;
        ::usleep(50000);
      }
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  ScriptDouble(const ScriptDouble&) = delete;
  ScriptDouble& operator=(const ScriptDouble&) = delete;

  int port() const { return m_port; }

private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_port = 0;
};

// A TCP listener on 127.0.0.1 with a kernel-chosen port.
class Listener {
public:
  explicit Listener(int backlog = 16)
  {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, backlog) != 0)
      return;
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  ~Listener()
  {
    for (int c : m_clients)
      ::close(c);
    for (int c : m_accepted)
      ::close(c);
    if (m_fd >= 0)
      ::close(m_fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return m_port; }

  // Fills the accept queue with our own connections, so that the kernel
  // ignores further connection requests.
  void fillBacklog(int count)
  {
    for (int i = 0; i < count; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(m_port));
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      m_clients.push_back(c);
      sockaddr_in own{};
      socklen_t len = sizeof own;
      ::getsockname(c, reinterpret_cast<sockaddr*>(&own), &len);
      m_ownPorts.push_back(ntohs(own.sin_port));
    }
    ::usleep(100000);
  }
  // Accepts whatever is queued within `ms`; returns the new descriptors of
  // connections that fillBacklog did not make.
  std::vector<int> acceptAll(int ms)
  {
    std::vector<int> got;
    pollfd p{m_fd, POLLIN, 0};
    while (::poll(&p, 1, ms) == 1) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      int c = ::accept(m_fd, reinterpret_cast<sockaddr*>(&peer), &len);
      if (c < 0)
        break;
      m_accepted.push_back(c);
      bool own = false;
      for (int port : m_ownPorts)
        own = own || port == ntohs(peer.sin_port);
      if (!own)
        got.push_back(c);
      ms = 0;
    }
    return got;
  }

private:
  int m_fd = -1;
  int m_port = 0;
  std::vector<int> m_clients;
  std::vector<int> m_ownPorts;
  std::vector<int> m_accepted;
};

// Reads from `fd` until the peer closes or `ms` pass; true when it closed.
inline bool waitClosed(int fd, int ms)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    const int left =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                             .count());
    if (::poll(&p, 1, left > 0 ? left : 0) != 1)
      return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      return true;
  }
  return false;
}

// A free TCP port on 127.0.0.1 that nothing listens on.
inline int closedPort()
{
  Listener l;
  return l.port();
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace nctest

#endif
