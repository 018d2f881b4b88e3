#pragma once
// A TLS test PKI and server for the contexts that carry TLS to the
// certification authority's services: a root, an intermediate CA and a
// server certificate for 127.0.0.1 (openssl), `openssl s_server` sending
// only its own certificate, and one HTTPS request over a context, so that a
// test sees whether the context's trust completes the server's path.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "src/src/tests/net/rest_double.h"
#include "src/src/tls/tls_socket.h"
#include "suite_cli.h"

struct MRVctx;

namespace tlstest {

// A root, an intermediate CA it issued and a server certificate for
// localhost / 127.0.0.1 the intermediate issued; another root beside them.
class CardPki {
public:
  CardPki()
  {
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    failed = suitetest::runAll(
        dir, {
                 "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign,cRLSign\\n"
                 "subjectKeyIdentifier=hash\\nauthorityKeyIdentifier=keyid\\n' > ca.ext",
                 "printf 'basicConstraints=CA:FALSE\\nkeyUsage=critical,digitalSignature\\n"
                 "extendedKeyUsage=serverAuth\\nsubjectAltName=DNS:localhost,IP:127.0.0.1\\n"
                 "subjectKeyIdentifier=hash\\nauthorityKeyIdentifier=keyid\\n' > srv.ext",
                 "openssl req -x509" + ec + " -keyout root.key -out root.pem -subj /CN=Card-Test-Root -days 3"
                 " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign",
                 "openssl req -x509" + ec + " -keyout other.key -out other.pem -subj /CN=Card-Test-Other -days 3"
                 " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign",
                 "openssl req" + ec + " -keyout int.key -out int.csr -subj /CN=Card-Test-Intermediate",
                 "openssl x509 -req -in int.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2"
                 " -extfile ca.ext -out int.pem",
                 "openssl req" + ec + " -keyout srv.key -out srv.csr -subj /CN=localhost",
                 "openssl x509 -req -in srv.csr -CA int.pem -CAkey int.key -CAcreateserial -days 1"
                 " -extfile srv.ext -out srv.pem",
                 // The chain as the server's own check of it: this must verify.
                 "openssl verify -CAfile root.pem -untrusted int.pem srv.pem",
             });
  }
  std::string file(const std::string& name) const { return dir.file(name); }
  suitetest::ScratchDir dir;
  std::string failed;
};

// `openssl s_server` on 127.0.0.1 sending only its own certificate (the
// client completes the path); a port found free, tried again when another
// process took it first.
class CardServer {
public:
  explicit CardServer(const CardPki& pki)
  {
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      const int port = freePort();
      if (port == 0)
        continue;
      child_.stop();
      const std::string line =
          child_.start({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                        pki.file("srv.pem"), "-key", pki.file("srv.key"), "-www"},
                       "ACCEPT");
      if (line.rfind("ACCEPT", 0) == 0)
        port_ = port;
    }
  }
  int port() const { return port_; }

private:
  static int freePort()
  {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
      return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }
  resttest::Child child_;
  int port_ = 0;
};

// One HTTPS request over a socket of a client factory whose sessions work
// with the context itself, as the card-service client uses it: the first
// line of the answer, or the failure's text.
inline std::string requestOver(MRVctx* ctx, int port, bool& handshook)
{
  handshook = false;
  try {
    ZUDAVARUVO::Tls_Socket_Factory factory(ctx, ZUDAVARUVO::Tls_Socket_Factory::TLS_SIDE_CLIENT, true);
    factory.setContextFunctions(
        [](MRVctx* c, MRVctx** out) {
          *out = c;
          return 0;
        },
        [](MRVctx*) {});
    // The test PKI publishes no revocation lists.
    factory.setCheckCrls(false);
    std::unique_ptr<ZUDAVARUVO::Abs_Socket> socket(factory.getSocket());
    socket->waitTimeout = 10000;
    socket->connect("localhost", port);
    const std::string get = "GET / HTTP/1.0\r\n\r\n";
    socket->write(reinterpret_cast<const unsigned char*>(get.data()), static_cast<unsigned int>(get.size()));
    std::string answer;
    unsigned char buf[4096];
    for (int reads = 0; reads < 64 && answer.find('\n') == std::string::npos; ++reads) {
      const int n = socket->read(buf, sizeof buf);
      if (n <= 0)
        break;
      answer.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    handshook = true;
    return answer.substr(0, answer.find('\r'));
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace tlstest
