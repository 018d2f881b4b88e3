// A TLS front for the network manager's tests: our server factory on
// 127.0.0.1 (leaf "srv-rsa" of the session PKI, names localhost and
// 127.0.0.1) that relays each decrypted request to a plain HTTP server on
// loopback and returns its answer inside TLS, so that the HTTP doubles serve
// https:// too. Also the core contexts that trust the session PKI, for a
// client factory, `openssl s_server -WWW` over a directory, and a client
// leaf of the session PKI.
#ifndef TLS_FRONT_H
#define TLS_FRONT_H

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tls/tls_socket.h"
#include "src/src/tls/tlsapi.h"

namespace tlsfront {

// Hands every socket of a factory a fresh core context of its own (the
// session PKI's root trusted; with `leaf` as its own key and certificate).
class CoreClones {
public:
  explicit CoreClones(const std::string& leaf = "") : m_leaf(leaf) {}
  void install(ZUDAVARUVO::Tls_Socket_Factory& f)
  {
    f.setContextFunctions(
        [this](MRVctx*, MRVctx** out) {
          std::lock_guard<std::mutex> lock(m_mutex);
          auto core = std::make_unique<tlspeer::SessionCore>(m_leaf);
          *out = &core->ctx;
          m_owned[*out] = std::move(core);
          return 0;
        },
        [this](MRVctx* c) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_owned.erase(c);
        });
  }

private:
  std::string m_leaf;
  std::mutex m_mutex;
  std::map<MRVctx*, std::unique_ptr<tlspeer::SessionCore>> m_owned;
};

class TlsFront {
public:
  // Relays to 127.0.0.1:backendPort; serves at most `connections` connections.
  explicit TlsFront(int backendPort, int connections = 16) : m_backend(backendPort), m_clones("srv-rsa")
  {
    m_listener = tlspeer::Socket::listenLoopback(m_port);
    m_factory = std::make_unique<ZUDAVARUVO::Tls_Socket_Factory>(
        nullptr, ZUDAVARUVO::Tls_Socket_Factory::TLS_SIDE_SERVER, false);
    m_clones.install(*m_factory);
    m_factory->setProtocolVersion(false, false, true, true);
    m_factory->setCheckCrls(false);
    m_thread = std::thread([this, connections] {
      for (int i = 0; i < connections && !m_stop; ++i) {
        tlspeer::Socket s;
        while (!m_stop && !s.ok())
          s = m_listener.accept(100);
        if (!s.ok())
          return;
        serveOne(s);
      }
    });
  }
  ~TlsFront()
  {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
  }
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  int port() const { return m_port; }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(m_port) + path; }
  // The first lines of the requests relayed so far, and the last failure.
  std::vector<std::string> requests()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  std::string error()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
  }

private:
  void serveOne(tlspeer::Socket& s)
  {
    try {
      ZUDAVARUVO::Tls_Socket socket(m_factory.get(), s.fd);
      s.fd = -1;  // owned by the TLS socket now
      socket.waitTimeout = 10000;
      const std::string request = readRequest(socket);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request.substr(0, request.find("\r\n")));
      }
      const std::string answer = relay(request);
      socket.write(reinterpret_cast<const unsigned char*>(answer.data()), static_cast<unsigned>(answer.size()));
      unsigned char* rec = nullptr;
      long len = 0;
      if (tlsGetMessage(socket.session, TLSAPI::CLOSE_NOTIFY, &rec, &len) == 0) {
        socket.Abs_Socket::write(rec, static_cast<unsigned>(len));
        tlsFreeBuffer(rec, len);
      }
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_error = e.what();
    }
  }

  // The head up to its blank line and as many body bytes as it announces.
  static std::string readRequest(ZUDAVARUVO::Tls_Socket& s)
  {
    std::string got;
    unsigned char b[4096];
    for (int i = 0; i < 1000; ++i) {
      const std::size_t end = got.find("\r\n\r\n");
      if (end != std::string::npos && got.size() >= end + 4 + contentLength(got.substr(0, end)))
        break;
      const int n = s.read(b, sizeof b);
      if (n <= 0)
        break;
      got.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
    }
    return got;
  }

  static std::size_t contentLength(const std::string& head)
  {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
      at += 2;
      if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0)
        return static_cast<std::size_t>(std::strtoul(head.c_str() + at + 15, nullptr, 10));
    }
    return 0;
  }

  // The backend's whole answer (it closes after one).
  std::string relay(const std::string& request) const
  {
    tlspeer::Socket back = tlspeer::Socket::connectLoopback(static_cast<uint16_t>(m_backend));
    if (!back.ok() || !back.send(tlspeer::Bytes(request.begin(), request.end())))
      return "HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    std::string answer;
    char buf[16384];
    for (int i = 0; i < 10000; ++i) {
      pollfd p{back.fd, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1)
        break;
      const ssize_t n = ::recv(back.fd, buf, sizeof buf, 0);
      if (n <= 0)
        break;
      answer.append(buf, static_cast<std::size_t>(n));
    }
    return answer;
  }

  int m_backend;
  uint16_t m_port = 0;
  tlspeer::Socket m_listener;
  CoreClones m_clones;
  std::unique_ptr<ZUDAVARUVO::Tls_Socket_Factory> m_factory;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::string m_error;
};

// `openssl s_server -WWW` on 127.0.0.1 serving the files of `dir`, with the
// session PKI's leaf "srv-rsa" and its root as the CAs of client
// certificates; `options` added (-verify 1 asks for a client certificate,
// -Verify 1 requires one). Stopped with the object.
class WwwServer {
public:
  WwwServer(const std::string& dir, const std::vector<std::string>& options)
      : m_log(tlspeer::sessionPki().file("www-front" + std::to_string(++count()) + ".out"))
  {
    const tlspeer::SessionPki& pki = tlspeer::sessionPki();
    std::string cmd = "cd '" + dir + "' && exec openssl s_server -accept 127.0.0.1:0 -WWW -cert '" +
                      pki.file("srv-rsa.pem") + "' -key '" + pki.file("srv-rsa.key") + "' -CAfile '" +
                      pki.file("root.pem") + "'";
    for (const std::string& o : options)
      cmd += " " + o;
    m_proc = std::make_unique<tlspeer::Process>(std::vector<std::string>{"sh", "-c", cmd}, m_log);
    const std::string line = tlspeer::waitForLine(m_log, "ACCEPT");
    const std::size_t colon = line.rfind(':');
    if (colon != std::string::npos)
      m_port = std::stoi(line.substr(colon + 1));
  }

  int port() const { return m_port; }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(m_port) + path; }
  // What the server printed so far.
  std::string log() const
  {
    std::ifstream f(m_log);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

private:
  static int& count()
  {
    static int n = 0;
    return n;
  }
  std::string m_log;
  int m_port = 0;
  std::unique_ptr<tlspeer::Process> m_proc;
};

// A client leaf of the session PKI for TLS client authentication ("cli-net",
// CN net-client, extended key usage clientAuth), made once; SessionCore and
// CoreClones take it by that name.
inline bool clientLeaf()
{
  static const bool made = [] {
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    suitetest::writeFile(pki.file("cli-net.cnf"),
                         "[req]\ndistinguished_name=dn\n[dn]\n"
                         "[client]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                         "extendedKeyUsage=clientAuth\nauthorityKeyIdentifier=keyid\n");
    return pki.ok &&
           pki.sh("openssl req -new -newkey rsa:2048 -nodes -keyout cli-net.key -out cli-net.csr"
                  " -subj /CN=net-client -config cli-net.cnf") &&
           pki.sh("openssl x509 -req -in cli-net.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2"
                  " -sha256 -extfile cli-net.cnf -extensions client -out cli-net.pem") &&
           pki.sh("openssl x509 -in cli-net.pem -outform DER -out cli-net.der") &&
           pki.sh("openssl pkcs8 -topk8 -nocrypt -in cli-net.key -outform DER -out cli-net.p8");
  }();
  return made;
}

}  // namespace tlsfront

#endif
