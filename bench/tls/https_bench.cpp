// HTTPS GET of a 1 MiB body, again and again over one loopback TCP connection
// in one process, TLS 1.3 with AES-128-GCM: the HTTP client on the TLS socket
// against the socket factory's server side (BM_HttpsGet1MiB_Ours), and a
// libssl client and server doing the same exchange (BM_HttpsGet1MiB_OpenSSL).
// The handshake runs once, before the measured loop.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_certs.h"
#include "bench_core.h"
#include "bench_net.h"
#include "dbconfig.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tls_socket.h"
#include "zudavaruvo/Http_Client.h"

namespace {

const std::size_t kBody = 1u << 20;

std::string answerHead() { return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n"; }

// ---- ours

// A core context over an in-memory database that trusts the root; the
// server's also holds the key and certificate.
struct Core : BenchCore {
    explicit Core(bool server)
        : BenchCore("httpsbench", localhostIdentity().rootDer, server ? &localhostIdentity().keyDer : nullptr,
                    server ? &localhostIdentity().crtDer : nullptr)
    {
    }
};

// A factory of one side with TLS 1.3 and AES-128-GCM alone, whose sockets
// work with `core` (kept by the caller).
std::unique_ptr<ZUDAVARUVO::Tls_Socket_Factory> factoryOf(Core& core, bool server)
{
    using F = ZUDAVARUVO::Tls_Socket_Factory;
    const TLSCipherSuiteC suite = 0x1301;
    auto f = std::make_unique<F>(nullptr, server ? F::TLS_SIDE_SERVER : F::TLS_SIDE_CLIENT, &suite, 1, false);
    f->setContextFunctions(
        [&core](MRVctx*, MRVctx** out) {
            *out = &core.ctx;
            return 0;
        },
        [](MRVctx*) {});
    f->setProtocolVersion(false, false, false, true);
    f->setCheckCrls(false);
    return f;
}

void httpsGetOurs(benchmark::State& state)
{
    try {
        Core serverCore(true), clientCore(false);
        auto serverFactory = factoryOf(serverCore, true);
        auto clientFactory = factoryOf(clientCore, false);
        int port = 0;
        const int listener = benchnet::listenLoopback(port, 4);
        std::atomic<int> accepted{0};
        std::string serverError;
        std::thread server([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            ++accepted;
            try {
                std::unique_ptr<ZUDAVARUVO::Abs_Socket> s(serverFactory->getSocket(fd));
                const std::string answer = answerHead() + std::string(kBody, 'x');
                unsigned char buf[4096];
                std::string request;
                for (;;) {
                    const int n = s->read(buf, sizeof buf);
                    if (n <= 0)
                        break;
                    request.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
                    if (request.find("\r\n\r\n") == std::string::npos)
                        continue;
                    request.clear();
                    s->write(reinterpret_cast<const unsigned char*>(answer.data()),
                             static_cast<unsigned>(answer.size()));
                }
            } catch (const std::exception& e) {
                serverError = e.what();
            }
        });
        std::string clientError;
        std::unique_ptr<ZUDAVARUVO::Abs_Socket> socket;
        try {
            socket.reset(clientFactory->getSocket());
            ZUDAVARUVO::Http_Client client;
            client.set(socket.get());
            client.versionSetting = 1;  // HTTP/1.1: the connection stays open
            client.readTimeoutSeconds = 30;
            const std::string url = "https://localhost:" + std::to_string(port) + "/body";
            auto once = [&] {
                const char* body = nullptr;
                int length = 0;
                const auto rc = client.get(url.c_str(), &body, length);
                if (rc != ZUDAVARUVO::HTTP_CLIENT_OK || static_cast<std::size_t>(length) != kBody)
                    throw std::runtime_error("GET failed: " + std::to_string(rc) + " " + client.lastError);
            };
            once();  // the handshake
            for (auto _ : state)
                once();
            if (accepted != 1)
                clientError = "the connection was not kept";
            client.disconnect();
        } catch (const std::exception& e) {
            clientError = e.what();
        }
        // The server's read ends with the connection; a server still in
        // accept is woken by the listener's shutdown.
        if (socket && socket->fd >= 0)
            ::shutdown(socket->fd, SHUT_RDWR);
        ::shutdown(listener, SHUT_RDWR);
        server.join();
        ::close(listener);
        if (!clientError.empty())
            state.SkipWithError(clientError.c_str());
        else if (!serverError.empty())
            state.SkipWithError(("server: " + serverError).c_str());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBody));
}

// ---- libssl

// Our socket sends records without waiting on Nagle; the libssl ends do the
// same, as HTTPS clients commonly set it, so that both runs see one TCP pattern.
void noDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

SSL_CTX* sslContext(bool server)
{
    const LocalhostIdentity& id = localhostIdentity();
    SSL_CTX* x = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    SSL_CTX_set_min_proto_version(x, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(x, TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(x, "TLS_AES_128_GCM_SHA256");
    if (server) {
        SSL_CTX_use_certificate(x, id.crt);
        SSL_CTX_use_PrivateKey(x, id.key);
    } else {
        X509_STORE_add_cert(SSL_CTX_get_cert_store(x), id.root);
        SSL_CTX_set_verify(x, SSL_VERIFY_PEER, nullptr);
    }
    return x;
}

bool sslWriteAll(SSL* s, const char* p, std::size_t n)
{
    while (n > 0) {
        const int w = SSL_write(s, p, static_cast<int>(n));
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void httpsGetOpenssl(benchmark::State& state)
{
    SSL_CTX* sctx = sslContext(true);
    SSL_CTX* cctx = sslContext(false);
    int port = 0;
    const int listener = benchnet::listenLoopback(port, 4);
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        noDelay(fd);
        SSL* s = SSL_new(sctx);
        SSL_set_fd(s, fd);
        if (SSL_accept(s) == 1) {
            const std::string answer = answerHead() + std::string(kBody, 'x');
            char buf[4096];
            std::string request;
            for (;;) {
                const int n = SSL_read(s, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
                if (request.find("\r\n\r\n") == std::string::npos)
                    continue;
                request.clear();
                if (!sslWriteAll(s, answer.data(), answer.size()))
                    break;
            }
        }
        SSL_free(s);
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    SSL* c = SSL_new(cctx);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok) {
        noDelay(fd);
        SSL_set_fd(c, fd);
        SSL_set_tlsext_host_name(c, "localhost");
        SSL_set1_host(c, "localhost");
        ok = SSL_connect(c) == 1;
    }
    // The client reads the head, takes its Content-Length and then the body
    // into one buffer, as the HTTP client does.
    std::vector<char> body(kBody);
    const std::string request = "GET /body HTTP/1.1\r\nHost: localhost\r\n\r\n";
    auto once = [&]() -> bool {
        if (!sslWriteAll(c, request.data(), request.size()))
            return false;
        std::string head;
        char buf[16384];
        std::size_t have = 0;
        std::size_t want = 0;
        bool inBody = false;
        while (!inBody || have < want) {
            const int n = SSL_read(c, inBody ? body.data() + have : buf,
                                   inBody ? static_cast<int>(want - have) : static_cast<int>(sizeof buf));
            if (n <= 0)
                return false;
            if (inBody) {
                have += static_cast<std::size_t>(n);
                continue;
            }
            head.append(buf, static_cast<std::size_t>(n));
            const std::size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            const std::size_t cl = head.find("Content-Length: ");
            if (cl == std::string::npos || cl > end)
                return false;
            want = std::stoul(head.substr(cl + 16));
            if (want > body.size())
                return false;
            have = head.size() - (end + 4);
            std::memcpy(body.data(), head.data() + end + 4, have);
            inBody = true;
        }
        return have == kBody;
    };
    if (ok)
        ok = once();  // the handshake and its tickets
    if (!ok)
        state.SkipWithError("libssl exchange failed");
    for (auto _ : state) {
        if (!ok)
            break;
        if (!once()) {
            state.SkipWithError("libssl exchange failed");
            break;
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    server.join();
    SSL_free(c);
    ::close(fd);
    ::close(listener);
    SSL_CTX_free(cctx);
    SSL_CTX_free(sctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBody));
}

BENCHMARK(httpsGetOurs)->Name("BM_HttpsGet1MiB_Ours")->UseRealTime();
BENCHMARK(httpsGetOpenssl)->Name("BM_HttpsGet1MiB_OpenSSL")->UseRealTime();

}  // namespace
