// Test support of the e-seal and remote-signing clients: the REST double
// (rest_double.py on 127.0.0.1, plain or HTTPS, stopped by its PID), peers
// that fail in the TLS layer (a closed port, a peer that hangs up, an
// `openssl s_server` with an untrusted certificate), a small test PKI, and a
// child run of one test under a private mount namespace in which the system
// bundle also trusts the test CA.
#ifndef REST_DOUBLE_H
#define REST_DOUBLE_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/src/tests/profiles/srv_testutil.h"

namespace resttest {

// Reads what a child writes until a line that starts with `want` (returned
// without its end), at most `ms` milliseconds; empty when none came.
inline std::string lineStartingWith(int fd, const std::string& want, int ms)
{
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    size_t from = 0, nl;
    while ((nl = text.find('\n', from)) != std::string::npos) {
      if (text.compare(from, want.size(), want) == 0)
        return text.substr(from, nl - from);
      from = nl + 1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1)
      return "";
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
      return "";
    text.append(buf, static_cast<size_t>(n));
  }
}

// A child process with a pipe on its standard input (closing it ends the
// REST double) and its standard output read for the first line.
class Child {
public:
  Child() = default;
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv[0] with the arguments; returns the first output line that
  // starts with `want`.
  std::string start(const std::vector<std::string>& argv, const std::string& want, int waitMs = 10000)
  {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
      return "";
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0)
        ::dup2(devnull, 2);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> args;
      for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    return lineStartingWith(m_stdout, want, waitMs);
  }
  void stop()
  {
    if (m_stdin >= 0)
      ::close(m_stdin);
    if (m_stdout >= 0)
      ::close(m_stdout);
    m_stdin = m_stdout = -1;
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }

private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
};

class RestDouble {
public:
  // `cert` and `key` (files) make it an HTTPS double.
  explicit RestDouble(const std::string& cert = "", const std::string& key = "")
  {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(SUITE_SOURCE_DIR) + "/src/src/tests/net/rest_double.py",
                                     "--dir", m_dir.path()};
    if (!cert.empty()) {
      argv.insert(argv.end(), {"--cert", cert, "--key", key});
      m_scheme = "https";
    }
    const std::string line = m_child.start(argv, "PORT ");
    if (line.rfind("PORT ", 0) == 0)
      m_port = std::atoi(line.c_str() + 5);
  }

  int port() const { return m_port; }
  // The service URL of a scenario.
  std::string base(const std::string& scenario) const
  {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + "/" + scenario;
  }
  // The answers of a scenario: a JSON object keyed by endpoint.
  void scenario(const std::string& name, const std::string& json) const
  {
    srvtest::writeBytes(m_dir.file(name + ".json"), json);
  }
  // What the last request of an endpoint carried: name to JSON value text.
  std::map<std::string, std::string> seen(const std::string& scenario, const std::string& endpoint) const
  {
    std::map<std::string, std::string> out;
    std::istringstream in(srvtest::readBytes(m_dir.file(key(scenario, endpoint) + ".seen")));
    std::string line;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos)
        out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }
  int count(const std::string& scenario, const std::string& endpoint) const
  {
    return std::atoi(srvtest::readBytes(m_dir.file(key(scenario, endpoint) + ".count")).c_str());
  }
  const srvtest::TempDir& dir() const { return m_dir; }

private:
  static std::string key(const std::string& scenario, std::string endpoint)
  {
    for (char& c : endpoint)
      if (c == '/')
        c = '_';
    return scenario + "." + endpoint;
  }

  srvtest::TempDir m_dir;
  Child m_child;
  std::string m_scheme = "http";
  int m_port = 0;
};

// A JSON string literal of plain text, as Python's json.dumps writes it for
// the texts the tests use (ASCII, no controls).
inline std::string quoted(const std::string& text)
{
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// A port on 127.0.0.1 that nothing listens on.
inline int closedPort()
{
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// Accepts connections on 127.0.0.1 and closes each at once, until destroyed.
class HangUpPeer {
public:
  HangUpPeer()
  {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_socket, 8);
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &n);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
      pollfd p{m_socket, POLLIN, 0};
      while (!m_stop) {
        if (::poll(&p, 1, 100) == 1) {
          const int c = ::accept(m_socket, nullptr, nullptr);
          if (c >= 0)
            ::close(c);
        }
      }
    });
  }
  ~HangUpPeer()
  {
    m_stop = true;
    m_thread.join();
    ::close(m_socket);
  }
  int port() const { return m_port; }

private:
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// A CA and a server certificate for 127.0.0.1 it issued, and a self-signed
// certificate nobody trusts, made by the openssl command line.
class TestPki {
public:
  TestPki()
  {
    const std::string d = m_dir.path();
    const std::string cmd =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem "
        "-subj /CN=Rest-Test-CA -days 2 -addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout srv.key -out srv.csr "
        "-subj /CN=127.0.0.1 && "
        "printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > srv.ext && "
        "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile srv.ext "
        "-out srv.pem && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout self.key -out self.pem "
        "-subj /CN=127.0.0.1 -days 2 -addext subjectAltName=IP:127.0.0.1 && "
        "openssl x509 -in srv.pem -outform DER -out srv.der";
    int status = 0;
    srvtest::run("(" + cmd + ") >/dev/null 2>&1", &status);
    m_ok = status == 0;
  }
  bool ok() const { return m_ok; }
  std::string file(const std::string& name) const { return m_dir.file(name); }

private:
  srvtest::TempDir m_dir;
  bool m_ok = false;
};

// `openssl s_server` with the self-signed certificate; its port.
class UntrustedTlsPeer {
public:
  explicit UntrustedTlsPeer(const TestPki& pki)
  {
    const std::string line = m_child.start({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:0",
                                            "-cert", pki.file("self.pem"), "-key", pki.file("self.key"), "-www"},
                                           "ACCEPT");
    const size_t colon = line.rfind(':');
    if (line.rfind("ACCEPT", 0) == 0 && colon != std::string::npos)
      m_port = std::atoi(line.c_str() + colon + 1);
  }
  int port() const { return m_port; }

private:
  Child m_child;
  int m_port = 0;
};

// Whether this process can make a private mount namespace.
inline bool canUnshareMounts()
{
  int status = -1;
  srvtest::run("unshare -m true >/dev/null 2>&1", &status);
  return status == 0;
}

// Runs the test `filter` of this executable (a DISABLED_ child half, so it is
// not counted on its own) as a child in a private mount namespace, where
// /etc/ssl/certs/ca-certificates.crt is the system bundle plus `caFile`; `env`
// names the child's settings. The child's exit status (0 when its one test
// ran and passed), -1 when it could not run, -2 when it exited 0 without
// passing exactly one test; its output is kept in `bundle` + ".log".
inline int runTrustingCa(const std::string& filter, const std::string& caFile, const std::string& bundle,
                         const std::string& env)
{
  srvtest::writeBytes(bundle, srvtest::readBytes("/etc/ssl/certs/ca-certificates.crt") + "\n" +
                                  srvtest::readBytes(caFile));
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return -1;
  self[n] = 0;
  const std::string cmd = env + " timeout 120 unshare -m sh -c \"mount --bind '" + bundle +
                          "' /etc/ssl/certs/ca-certificates.crt && exec '" + self +
                          "' --gtest_also_run_disabled_tests --gtest_filter=" + filter +
                          "\" >'" + bundle + ".log' 2>&1";
  int status = -1;
  srvtest::run(cmd, &status);
  if (!WIFEXITED(status))
    return -1;
  if (WEXITSTATUS(status) == 0 && srvtest::readBytes(bundle + ".log").find("[  PASSED  ] 1 test.") == std::string::npos)
    return -2;
  return WEXITSTATUS(status);
}

}  // namespace resttest

#endif
