// The TLS socket and its factory: the Polish texts, side checks, and HTTPS
// with the HTTP client over loopback: `openssl s_server -WWW` (TLS 1.2 and
// 1.3), a tinyproxy tunnel with Basic authentication, resumption through the
// factory's cache, a server's alert, close_notify with data, a TCP end
// without it, small reads, peers that speak no TLS, server-side sockets
// answering `s_client`, data and a close_notify that arrive in one read with
// the peer's Finished, and a client without a certificate against a server
// that asks for one or requires it; thousands of full handshakes at once
// without a leak; the heap a server connection holds after its handshake.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define SUITE_LEAK_CHECK 1
#endif
#endif
#ifndef SUITE_LEAK_CHECK
#define SUITE_LEAK_CHECK 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SUITE_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SUITE_SANITIZER_HEAP 1
#endif
#endif
#ifdef SUITE_SANITIZER_HEAP
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "src/src/tests/tls/tls_gnutls_peer.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tls/tls_socket.h"
#include "src/src/tls/tlsapi.h"
#include "src/src/tls/tlsconnection.h"
#include "zudavaruvo/Http_Client.h"

using namespace ZUDAVARUVO;
using namespace tlspeer;

namespace {

// Hands every socket a fresh core context of its own, with the server leaf
// for a server factory. The contexts' generators are seeded from a counter
// (256 streams); `osSeeded` seeds each from the system instead, for runs of
// more contexts than that.
class Clones {
public:
    explicit Clones(const std::string& leaf = "", bool osSeeded = false) : leaf(leaf), osSeeded(osSeeded) {}
    void install(Tls_Socket_Factory& f)
    {
        f.setContextFunctions(
            [this](MRVctx*, MRVctx** out) {
                std::lock_guard<std::mutex> lock(m);
                auto core = std::make_unique<SessionCore>(leaf);
                if (osSeeded && !core->ctx.rbg.seedFromOs())
                    return 31;
                *out = &core->ctx;
                owned[*out] = std::move(core);
                return 0;
            },
            [this](MRVctx* c) {
                std::lock_guard<std::mutex> lock(m);
                owned.erase(c);
            });
    }
    std::size_t live()
    {
        std::lock_guard<std::mutex> lock(m);
        return owned.size();
    }

private:
    std::string leaf;
    bool osSeeded;
    std::mutex m;
    std::map<MRVctx*, std::unique_ptr<SessionCore>> owned;
};

std::unique_ptr<Tls_Socket_Factory> clientFactory(Clones& clones, bool tls13, bool noResumption = false,
                                                  const std::vector<TLSCipherSuiteC>& suites = {})
{
    auto f = suites.empty()
                 ? std::make_unique<Tls_Socket_Factory>(nullptr, Tls_Socket_Factory::TLS_SIDE_CLIENT, noResumption)
                 : std::make_unique<Tls_Socket_Factory>(nullptr, Tls_Socket_Factory::TLS_SIDE_CLIENT, suites.data(),
                                                        static_cast<int>(suites.size()), noResumption);
    clones.install(*f);
    f->setProtocolVersion(false, false, true, tls13);
    return f;
}

std::unique_ptr<Tls_Socket_Factory> serverFactory(Clones& clones)
{
    auto f = std::make_unique<Tls_Socket_Factory>(nullptr, Tls_Socket_Factory::TLS_SIDE_SERVER, false);
    clones.install(*f);
    f->setProtocolVersion(false, false, true, true);
    f->setCheckCrls(false);
    return f;
}

// `openssl s_server -WWW` serving the files of the PKI's directory.
struct WwwServer {
    WwwServer(bool tls13, const std::vector<std::string>& extra = {})
        : log(sessionPki().file("www" + std::to_string(++count()) + ".out"))
    {
        std::string cmd = "cd '" + sessionPki().dir.file("") + "' && exec openssl s_server -accept 127.0.0.1:0 -cert srv-rsa.pem"
                          " -key srv-rsa.key -WWW " + std::string(tls13 ? "-tls1_3" : "-tls1_2");
        for (const std::string& e : extra)
            cmd += " " + e;
        proc = std::make_unique<Process>(std::vector<std::string>{"sh", "-c", cmd}, log);
        const std::string line = waitForLine(log, "ACCEPT");
        const std::size_t colon = line.rfind(':');
        if (colon != std::string::npos)
            port = std::stoi(line.substr(colon + 1));
    }
    static int& count()
    {
        static int n = 0;
        return n;
    }
    std::string log;
    int port = 0;
    std::unique_ptr<Process> proc;
};

std::string content(int n)
{
    std::string s;
    for (int i = 0; s.size() < static_cast<std::size_t>(n); ++i)
        s += "line " + std::to_string(i) + " of the served file\n";
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// The handshake status of a socket's session.
int handshakeOf(Abs_Socket* s) { return static_cast<Tls_Socket*>(s)->session->getHandshakeStatus(); }

// ---- texts

TEST(TlsSocketTexts, AlertAndStatusTexts)
{
    EXPECT_EQ("Poziom: Błąd krytyczny, Opis: Błąd deszyfrowania danych TLS", getAlertText(2, 51));
    EXPECT_EQ(getAlertText(2, 21), getAlertText(2, 51));
    EXPECT_EQ("Poziom: Nieznany, Opis: Nieznany błąd", getAlertText(3, 999));
    EXPECT_EQ("Poziom: Ostrzeżenie, Opis: Informacja o zamknięciu połączenia TLS", getAlertText(1, 0));
    EXPECT_EQ("Uszkodzony certyfikat", getTlsErrTxt(42));
    EXPECT_EQ("Renegocjacja parametrów protokołu TLS jest niemożliwa", getTlsErrTxt(100));
    EXPECT_EQ("Unknown error", getTlsErrTxt(114));
    EXPECT_EQ("Nieznany status ", getTlsStatusText(10));
    try {
        throw_tls_exception("tlsSetOption", 2, nullptr);
        FAIL();
    } catch (const abs_tls_exception& e) {
        EXPECT_STREQ("tlsSetOption Błędny argument ", e.what());
        EXPECT_EQ(0, e.alertLevel);
        EXPECT_EQ(0, e.alertDescription);
    }
}

// ---- factory set-up

TEST(TlsSocketFactory, SidesAndContextFunctions)
{
    ASSERT_TRUE(sessionPki().ok);
    Clones clones;
    auto server = serverFactory(clones);
    auto client = clientFactory(clones, true);
    try {
        delete server->getSocket();
        FAIL();
    } catch (const abs_tls_exception& e) {
        EXPECT_STREQ("Błędny parametr TlsSide", e.what());
    }
    try {
        delete client->getSocket(-1);
        FAIL();
    } catch (const abs_tls_exception& e) {
        EXPECT_STREQ("Błędny parametr TlsSide", e.what());
    }
    EXPECT_THROW(Tls_Socket(client.get(), -1), abs_tls_exception);

    // Without context functions no socket is made.
    Tls_Socket_Factory bare(nullptr, Tls_Socket_Factory::TLS_SIDE_CLIENT, false);
    try {
        delete bare.getSocket();
        FAIL();
    } catch (const abs_tls_exception& e) {
        EXPECT_EQ(0, std::string(e.what()).find("Błąd funkcji mrvCloneCtx: "));
    }
    // A suite that does not exist.
    const TLSCipherSuiteC bad[] = {0x1234};
    EXPECT_THROW(Tls_Socket_Factory(nullptr, Tls_Socket_Factory::TLS_SIDE_CLIENT, bad, 1, false), abs_tls_exception);

    // Each socket owns its clone and gives it back.
    {
        std::unique_ptr<Abs_Socket> a(client->getSocket()), b(client->getSocket());
        EXPECT_EQ(2u, clones.live());
    }
    EXPECT_EQ(0u, clones.live());
}

// ---- HTTPS to s_server

class TlsSocketHttps : public ::testing::TestWithParam<bool> {};

TEST_P(TlsSocketHttps, GetAndResumption)
{
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    const std::string body = content(70000);  // several records
    suitetest::writeFile(sessionPki().file("served.txt"), body);
    WwwServer server(tls13);
    ASSERT_NE(0, server.port);
    Clones clones;
    auto factory = clientFactory(clones, tls13);
    const std::string url = "https://localhost:" + std::to_string(server.port) + "/served.txt";

    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<Abs_Socket> socket(factory->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        const char* data = nullptr;
        int length = 0;
        ASSERT_EQ(HTTP_CLIENT_OK, client.get(url.c_str(), &data, length)) << client.lastError;
        EXPECT_EQ(body, std::string(data, static_cast<std::size_t>(length)));
        // The second socket of the factory resumes what the first stored.
        EXPECT_EQ(round == 0 ? 1 : 2, handshakeOf(socket.get())) << round;
        // Under TLS 1.3 the parameters are the tickets that came with the
        // answer; they are kept whatever else shared their reads.
        EXPECT_FALSE(factory->cachedSession("localhost").empty()) << round;
    }

    // A factory that offers nothing still stores what it gets.
    auto plain = clientFactory(clones, tls13, true);
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<Abs_Socket> socket(plain->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        const char* data = nullptr;
        int length = 0;
        ASSERT_EQ(HTTP_CLIENT_OK, client.get(url.c_str(), &data, length)) << client.lastError;
        EXPECT_EQ(1, handshakeOf(socket.get()));
        EXPECT_EQ(1u, plain->cachedSessionCount());
    }
}

TEST_P(TlsSocketHttps, ServerAlertReachesTheException)
{
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    // The server takes only a suite the client does not offer.
    WwwServer server(tls13, tls13 ? std::vector<std::string>{"-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"}
                                  : std::vector<std::string>{"-cipher", "ECDHE-RSA-CHACHA20-POLY1305"});
    ASSERT_NE(0, server.port);
    Clones clones;
    auto factory = clientFactory(clones, tls13);
    std::unique_ptr<Abs_Socket> socket(factory->getSocket());
    socket->waitTimeout = 5000;
    socket->connect("localhost", server.port);
    try {
        const unsigned char request[] = "GET / HTTP/1.0\r\n\r\n";
        socket->write(request, sizeof request - 1);
        FAIL();
    } catch (const abs_tls_exception& e) {
        EXPECT_EQ(2, e.alertLevel);
        EXPECT_EQ(40, e.alertDescription);
        EXPECT_EQ("handshake. Odebrano komunikat z błędem: Błąd nawiązania sesji TLS\n", std::string(e.what()));
    }

    // Through the HTTP client: result 15 with the alert kept.
    std::unique_ptr<Abs_Socket> again(factory->getSocket());
    Http_Client client;
    client.set(again.get());
    client.readTimeoutSeconds = 10;
    const char* data = nullptr;
    int length = 0;
    const std::string url = "https://localhost:" + std::to_string(server.port) + "/x";
    EXPECT_EQ(HTTP_CLIENT_TLS, client.get(url.c_str(), &data, length));
    EXPECT_EQ(2, client.tlsAlertLevel);
    EXPECT_EQ(40, client.tlsAlertDescription);
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsSocketHttps, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Tls13" : "Tls12"; });

// ---- our client against our server factory

// A server socket on the accepted connection, run by a thread with `serve`.
struct LocalServer {
    explicit LocalServer(std::function<void(Tls_Socket&)> serve) : clones("srv-rsa")
    {
        listener = Socket::listenLoopback(port);
        factory = serverFactory(clones);
        thread = std::thread([this, serve] {
            Socket s = listener.accept(10000);
            if (!s.ok())
                return;
            try {
                Tls_Socket socket(factory.get(), s.fd);
                s.fd = -1;  // owned by the TLS socket now
                socket.waitTimeout = 10000;
                serve(socket);
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
    }
    ~LocalServer()
    {
        if (thread.joinable())
            thread.join();
    }
    Clones clones;
    uint16_t port = 0;
    Socket listener;
    std::unique_ptr<Tls_Socket_Factory> factory;
    std::thread thread;
    std::string error;
};

// Reads until the request's blank line (and `body` more bytes).
std::string readRequest(Tls_Socket& s, std::size_t body)
{
    std::string got;
    unsigned char b[512];
    for (int i = 0; i < 200; ++i) {
        const std::size_t end = got.find("\r\n\r\n");
        if (end != std::string::npos && got.size() >= end + 4 + body)
            break;
        const int n = s.read(b, sizeof b);
        if (n <= 0)
            break;
        got.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
    }
    return got;
}

void writeText(Tls_Socket& s, const std::string& t)
{
    s.write(reinterpret_cast<const unsigned char*>(t.data()), static_cast<unsigned>(t.size()));
}

// The bytes of `b` freed with tlsFreeBuffer.
Bytes taken(unsigned char* b, long n)
{
    Bytes out;
    if (n > 0)
        out.assign(b, b + n);
    tlsFreeBuffer(b, n);
    return out;
}

// The raw records of a close_notify of `s`.
Bytes closeNotify(Tls_Socket& s)
{
    unsigned char* rec = nullptr;
    long len = 0;
    EXPECT_EQ(0, tlsGetMessage(s.session, TLSAPI::CLOSE_NOTIFY, &rec, &len));
    Bytes b(rec, rec + len);
    tlsFreeBuffer(rec, len);
    return b;
}

// Through the tunnel the HTTP client writes origin form, so the tunnel leads
// to `s_server -WWW` as well as to our server factory.
class TlsSocketProxy : public ::testing::TestWithParam<bool> {};

TEST_P(TlsSocketProxy, ThroughTinyproxyWithBasicAuth)
{
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    std::string seen;
    LocalServer server([&](Tls_Socket& s) {
        seen = readRequest(s, 0);
        writeText(s, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 19\r\n\r\nthrough the tunnel\n");
        const Bytes cn = closeNotify(s);
        s.Abs_Socket::write(cn.data(), static_cast<unsigned>(cn.size()));
    });

    const std::string served = content(20000);
    suitetest::writeFile(sessionPki().file("proxied.txt"), served);
    WwwServer www(tls13);
    ASSERT_NE(0, www.port);

    // A free port for the proxy.
    uint16_t proxyPort = 0;
    {
        Socket probe = Socket::listenLoopback(proxyPort);
        ASSERT_TRUE(probe.ok());
    }
    const std::string conf = sessionPki().file("tinyproxy" + std::to_string(tls13) + ".conf");
    suitetest::writeFile(conf, "Port " + std::to_string(proxyPort) + "\nListen 127.0.0.1\nTimeout 20\n"
                               "MaxClients 4\nAllow 127.0.0.1\nBasicAuth tester s3cret\nConnectPort " +
                                   std::to_string(server.port) + "\nConnectPort " + std::to_string(www.port) +
                                   "\nLogLevel Info\n");
    Process proxy({"tinyproxy", "-d", "-c", conf}, sessionPki().file("tinyproxy.out"));
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        Socket s = Socket::connectLoopback(proxyPort);
        up = s.ok();
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(up) << "tinyproxy did not start";

    Clones clones;
    auto factory = clientFactory(clones, tls13);
    const std::string url = "https://localhost:" + std::to_string(server.port) + "/proxied.txt";
    {
        // Wrong credentials: the proxy refuses the tunnel.
        std::unique_ptr<Abs_Socket> socket(factory->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        client.setProxy("127.0.0.1", proxyPort, "tester", "wrong");
        const char* data = nullptr;
        int length = 0;
        EXPECT_EQ(HTTP_CLIENT_STATUS, client.get(url.c_str(), &data, length));
        EXPECT_EQ(4, client.connection.statusCode / 100);
    }
    {
        std::unique_ptr<Abs_Socket> socket(factory->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        client.setProxy("127.0.0.1", proxyPort, "tester", "s3cret");
        const char* data = nullptr;
        int length = 0;
        ASSERT_EQ(HTTP_CLIENT_OK, client.get(url.c_str(), &data, length)) << client.lastError;
        EXPECT_EQ("through the tunnel\n", std::string(data, static_cast<std::size_t>(length)));
        EXPECT_EQ(1, handshakeOf(socket.get()));
    }
    {
        // s_server -WWW takes only origin form; a second socket of the factory.
        std::unique_ptr<Abs_Socket> socket(factory->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        client.setProxy("127.0.0.1", proxyPort, "tester", "s3cret");
        const std::string wwwUrl = "https://localhost:" + std::to_string(www.port) + "/proxied.txt";
        const char* data = nullptr;
        int length = 0;
        ASSERT_EQ(HTTP_CLIENT_OK, client.get(wwwUrl.c_str(), &data, length)) << client.lastError;
        EXPECT_EQ(served, std::string(data, static_cast<std::size_t>(length)));
    }
    server.thread.join();
    EXPECT_EQ("", server.error);
    // Inside the tunnel only TLS: the request reached the server decrypted,
    // in origin form and without the proxy's headers.
    EXPECT_EQ(0u, seen.find("GET /proxied.txt HTTP/1.0\r\n")) << seen;
    EXPECT_EQ(std::string::npos, seen.find("Proxy-Authorization")) << seen;
    EXPECT_EQ(std::string::npos, seen.find("Proxy-Connection")) << seen;
    proxy.stop();
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsSocketProxy, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Tls13" : "Tls12"; });

TEST(TlsSocketLocal, PostToServerFactory)
{
    ASSERT_TRUE(sessionPki().ok);
    const std::string payload = content(30000);
    std::string seen;
    LocalServer server([&](Tls_Socket& s) {
        seen = readRequest(s, payload.size());
        writeText(s, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\naccepted");
        const Bytes cn = closeNotify(s);
        s.Abs_Socket::write(cn.data(), static_cast<unsigned>(cn.size()));
    });
    Clones clones;
    auto factory = clientFactory(clones, true);
    std::unique_ptr<Abs_Socket> socket(factory->getSocket());
    Http_Client client;
    client.set(socket.get());
    client.readTimeoutSeconds = 10;
    const char* data = nullptr;
    int length = 0;
    const std::string url = "https://localhost:" + std::to_string(server.port) + "/submit";
    ASSERT_EQ(HTTP_CLIENT_OK, client.post(url.c_str(), payload.data(), static_cast<int>(payload.size()), &data, length))
        << client.lastError;
    EXPECT_EQ("accepted", std::string(data, static_cast<std::size_t>(length)));
    server.thread.join();
    EXPECT_EQ("", server.error);
    EXPECT_EQ(0u, seen.find("POST /submit HTTP/1.0\r\n"));
    EXPECT_EQ(payload, seen.substr(seen.find("\r\n\r\n") + 4));
}

TEST(TlsSocketLocal, CloseNotifyWithDataAndSmallReads)
{
    ASSERT_TRUE(sessionPki().ok);
    const std::string answer = content(5000);
    LocalServer server([&](Tls_Socket& s) {
        readRequest(s, 0);
        // The data and the close_notify leave in one TCP write.
        unsigned char* rec = nullptr;
        long len = 0;
        ASSERT_EQ(0, tlsProtect(s.session, reinterpret_cast<const unsigned char*>(answer.data()),
                                static_cast<long>(answer.size()), &rec, &len));
        Bytes both(rec, rec + len);
        tlsFreeBuffer(rec, len);
        const Bytes cn = closeNotify(s);
        both.insert(both.end(), cn.begin(), cn.end());
        s.Abs_Socket::write(both.data(), static_cast<unsigned>(both.size()));
    });
    Clones clones;
    auto factory = clientFactory(clones, false);
    std::unique_ptr<Tls_Socket> socket(static_cast<Tls_Socket*>(factory->getSocket()));
    socket->waitTimeout = 10000;
    socket->connect("localhost", server.port);
    writeText(*socket, "GET / HTTP/1.0\r\n\r\n");
    std::string got;
    unsigned char small[7];
    int calls = 0;
    for (int n; (n = socket->read(small, sizeof small)) > 0 && calls < 2000; ++calls) {
        EXPECT_LE(n, 7);
        got.append(reinterpret_cast<char*>(small), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(answer, got);
    EXPECT_TRUE(socket->closed);
    EXPECT_EQ(0, socket->read(small, sizeof small));
    EXPECT_EQ(0, socket->read(small, sizeof small));
    server.thread.join();
    EXPECT_EQ("", server.error);
}

TEST(TlsSocketLocal, TcpEndWithoutCloseNotify)
{
    ASSERT_TRUE(sessionPki().ok);
    LocalServer server([&](Tls_Socket& s) {
        readRequest(s, 0);
        writeText(s, "partial answer");
        s.shutdown(SHUT_RDWR);
    });
    Clones clones;
    auto factory = clientFactory(clones, true);
    std::unique_ptr<Tls_Socket> socket(static_cast<Tls_Socket*>(factory->getSocket()));
    socket->waitTimeout = 10000;
    socket->connect("localhost", server.port);
    writeText(*socket, "GET / HTTP/1.0\r\n\r\n");
    std::string got;
    unsigned char b[4096];
    int n = 0;
    for (int i = 0; i < 50 && (n = socket->read(b, sizeof b)) > 0; ++i)
        got.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
    EXPECT_EQ(0, n);
    EXPECT_EQ("partial answer", got);
    EXPECT_FALSE(socket->closed);
    server.thread.join();

    // A peer that closes during the handshake.
    uint16_t port = 0;
    Socket listener = Socket::listenLoopback(port);
    std::thread closer([&] { Socket s = listener.accept(10000); });
    std::unique_ptr<Tls_Socket> early(static_cast<Tls_Socket*>(factory->getSocket()));
    early->waitTimeout = 10000;
    early->connect("localhost", port);
    closer.join();
    try {
        unsigned char one = 'x';
        early->write(&one, 1);
        FAIL();
    } catch (const abs_tls_exception& e) {
        EXPECT_STREQ("doClientHandshake. Serwer zamknął połączenie.", e.what());
    }
}

// Records that are already waiting fill one read, and a bad record among
// them does not take the good ones before it: their data come first, the
// failure with the next call.
TEST(TlsSocketLocal, DataBeforeABadRecordReachTheCaller)
{
    ASSERT_TRUE(sessionPki().ok);
    const std::string answer = content(40000);  // three records
    LocalServer server([&](Tls_Socket& s) {
        readRequest(s, 0);
        unsigned char* rec = nullptr;
        long len = 0;
        ASSERT_EQ(0, tlsProtect(s.session, reinterpret_cast<const unsigned char*>(answer.data()),
                                static_cast<long>(answer.size()), &rec, &len));
        Bytes all = taken(rec, len);
        all.back() ^= 0x01;  // the last record's tag
        s.Abs_Socket::write(all.data(), static_cast<unsigned>(all.size()));
    });
    Clones clones;
    auto factory = clientFactory(clones, true);
    std::unique_ptr<Tls_Socket> socket(static_cast<Tls_Socket*>(factory->getSocket()));
    socket->waitTimeout = 10000;
    socket->connect("localhost", server.port);
    writeText(*socket, "GET / HTTP/1.0\r\n\r\n");
    std::string got;
    std::vector<unsigned char> b(65536);
    int description = -1;
    for (int i = 0; i < 10 && description < 0; ++i) {
        try {
            const int n = socket->read(b.data(), static_cast<unsigned>(b.size()));
            if (n <= 0)
                break;
            got.append(reinterpret_cast<char*>(b.data()), static_cast<std::size_t>(n));
        } catch (const abs_tls_exception& e) {
            description = e.alertDescription;
            EXPECT_EQ(2, e.alertLevel);
            EXPECT_EQ(0u, std::string(e.what()).find("tlsUnprotect. Wysłano komunikat z błędem: ")) << e.what();
        }
    }
    EXPECT_EQ(20, description);  // bad_record_mac
    EXPECT_GE(got.size(), 16384u);
    EXPECT_EQ(0u, answer.compare(0, got.size(), got));
    EXPECT_LT(got.size(), answer.size());
    server.thread.join();
    EXPECT_EQ("", server.error);
}

// Many records in one answer, sent at once or cut into TCP pieces that split
// headers and bodies, read with buffers smaller than a record, of one
// record's data, of one protected fragment, between records and larger than
// all: every byte arrives once and in order, up to the close_notify. The
// longer answers do not fit the receive area, so that records cut at its
// end move to its front.
TEST(TlsSocketLocal, ReadSizesAcrossRecordsAndPieces)
{
    ASSERT_TRUE(sessionPki().ok);
    struct Case {
        std::size_t answerBytes;  // 70000: five records
        unsigned readSize;
        std::size_t piece;  // 0: one TCP write
    };
    const Case cases[] = {{70000, 1000, 0},       {70000, 16384, 0},     {70000, 16401, 0},
                          {70000, 20000, 0},      {70000, 70000, 0},     {70000, 100000, 0},
                          {70000, 20000, 5000},   {70000, 65536, 16407}, {300000, 1000, 0},
                          {300000, 65536, 0},     {300000, 300000, 0},   {300000, 20000, 7001},
                          {300000, 100000, 49223}};
    for (const Case& c : cases) {
        const std::string answer = content(c.answerBytes);
        SCOPED_TRACE("answer " + std::to_string(c.answerBytes) + ", read " + std::to_string(c.readSize) +
                     ", piece " + std::to_string(c.piece));
        LocalServer server([&](Tls_Socket& s) {
            readRequest(s, 0);
            unsigned char* rec = nullptr;
            long len = 0;
            ASSERT_EQ(0, tlsProtect(s.session, reinterpret_cast<const unsigned char*>(answer.data()),
                                    static_cast<long>(answer.size()), &rec, &len));
            Bytes all = taken(rec, len);
            const Bytes cn = closeNotify(s);
            all.insert(all.end(), cn.begin(), cn.end());
            const std::size_t piece = c.piece ? c.piece : all.size();
            for (std::size_t off = 0; off < all.size(); off += piece)
                s.Abs_Socket::write(all.data() + off, static_cast<unsigned>(std::min(piece, all.size() - off)));
        });
        Clones clones;
        auto factory = clientFactory(clones, true);
        std::unique_ptr<Tls_Socket> socket(static_cast<Tls_Socket*>(factory->getSocket()));
        socket->waitTimeout = 10000;
        socket->connect("localhost", server.port);
        writeText(*socket, "GET / HTTP/1.0\r\n\r\n");
        std::vector<unsigned char> b(c.readSize);
        std::string got;
        for (int i = 0, n; i < 1000 && (n = socket->read(b.data(), c.readSize)) > 0; ++i) {
            ASSERT_LE(static_cast<unsigned>(n), c.readSize);
            got.append(reinterpret_cast<char*>(b.data()), static_cast<std::size_t>(n));
        }
        EXPECT_TRUE(got == answer) << got.size();
        EXPECT_TRUE(socket->closed);
        EXPECT_EQ(0u, socket->buffered());
        server.thread.join();
        EXPECT_EQ("", server.error);
    }
}

// A declared body of several of the HTTP reader's chunks is read straight
// into its buffer, under TLS 1.3 (records opened into it) and TLS 1.2.
TEST(TlsSocketLocal, DeclaredBodyOfSeveralChunks)
{
    ASSERT_TRUE(sessionPki().ok);
    const std::string body = content(300000);
    for (bool tls13 : {true, false}) {
        SCOPED_TRACE(tls13 ? "TLS 1.3" : "TLS 1.2");
        LocalServer server([&](Tls_Socket& s) {
            readRequest(s, 0);
            writeText(s, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
            const Bytes cn = closeNotify(s);
            s.Abs_Socket::write(cn.data(), static_cast<unsigned>(cn.size()));
        });
        Clones clones;
        auto factory = clientFactory(clones, tls13);
        std::unique_ptr<Abs_Socket> socket(factory->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        const char* data = nullptr;
        int length = 0;
        const std::string url = "https://localhost:" + std::to_string(server.port) + "/big";
        ASSERT_EQ(HTTP_CLIENT_OK, client.get(url.c_str(), &data, length)) << client.lastError;
        EXPECT_TRUE(body == std::string(data, static_cast<std::size_t>(length))) << length;
        server.thread.join();
        EXPECT_EQ("", server.error);
    }
}

// Everything a raw peer receives until the other side closes (at most 5 s).
Bytes receivedUntilClose(const Socket& s)
{
    Bytes got;
    unsigned char b[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s.fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            continue;
        const ssize_t n = ::recv(s.fd, b, sizeof b, 0);
        if (n <= 0)
            break;
        got.insert(got.end(), b, b + n);
    }
    return got;
}

// A server whose first bytes cannot start a record is refused at once: the
// socket does not wait for a record that a header of a wrong version or of
// an impossible length would promise. A server that speaks no TLS at all
// (plain HTTP) is sent nothing; one whose header is TLS gets the alert.
TEST(TlsSocketLocal, PeerThatSpeaksNoTlsIsRefusedAtOnce)
{
    ASSERT_TRUE(sessionPki().ok);
    struct Case {
        const char* name;
        Bytes answer;
        int description;
        bool alertSent;
    };
    const std::string http = "HTTP/1.1 400 Bad Request\r\n\r\n";
    const Case cases[] = {
        {"plain HTTP", Bytes(http.begin(), http.end()), 70, false},
        {"a record of version 3.9 longer than any", {0x16, 0x03, 0x09, 0x48, 0x01}, 22, true},
        {"a record longer than any", {0x16, 0x03, 0x03, 0x48, 0x01}, 22, true},
    };
    Clones clones;
    auto factory = clientFactory(clones, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t port = 0;
        Socket listener = Socket::listenLoopback(port);
        ASSERT_TRUE(listener.ok());
        Bytes afterAnswer;
        std::thread peer([&] {
            Socket s = listener.accept(10000);
            Record hello;
            if (!s.ok() || !readRecord(s, hello, 10000))
                return;
            s.send(c.answer);
            // Open until the client is through, so that waiting would time out.
            afterAnswer = receivedUntilClose(s);
        });
        std::unique_ptr<Tls_Socket> socket(static_cast<Tls_Socket*>(factory->getSocket()));
        socket->waitTimeout = 5000;
        socket->connect("localhost", port);
        int description = -1;
        std::string what;
        try {
            writeText(*socket, "GET / HTTP/1.0\r\n\r\n");
        } catch (const abs_tls_exception& e) {
            description = e.alertDescription;
            what = e.what();
        }
        socket.reset();
        peer.join();
        EXPECT_EQ(c.description, description) << what;
        if (c.alertSent) {
            // One plaintext fatal alert record of that description.
            ASSERT_EQ(7u, afterAnswer.size()) << toHex(afterAnswer);
            EXPECT_EQ((Bytes{0x15, 0x03}), Bytes(afterAnswer.begin(), afterAnswer.begin() + 2));
            EXPECT_EQ((Bytes{0x00, 0x02, 0x02, static_cast<unsigned char>(c.description)}),
                      Bytes(afterAnswer.begin() + 3, afterAnswer.end()));
        } else {
            EXPECT_TRUE(afterAnswer.empty()) << toHex(afterAnswer);
        }
    }
}

// The same from the server's side: raw clients whose first bytes are no TLS
// get no byte back, the connection just ends; a client whose first record is
// TLS but wrong gets its alert.
TEST(TlsSocketLocal, ServerSendsNothingToAPeerThatSpeaksNoTls)
{
    ASSERT_TRUE(sessionPki().ok);
    struct Case {
        const char* name;
        std::string first;
        Bytes expected;  // what comes back before the server closes
    };
    const Case cases[] = {
        {"an HTTP request", "GET / HTTP/1.0\r\n\r\n", {}},
        {"an SSH banner", "SSH-2.0-OpenSSH_9.2\r\n", {}},
        {"an unknown content type in a TLS header", std::string("\x47\x03\x01\x00\x05hello", 10),
         {0x15, 0x03, 0x01, 0x00, 0x02, 0x02, 10}},
        {"an empty ClientHello in a record of version 3.9: the version is taken, the hello is not",
         std::string("\x16\x03\x09\x00\x04\x01\x00\x00\x00", 9), {0x15, 0x03, 0x01, 0x00, 0x02, 0x02, 50}},
        {"a handshake record holding an empty ClientHello", std::string("\x16\x03\x01\x00\x04\x01\x00\x00\x00", 9),
         {0x15, 0x03, 0x01, 0x00, 0x02, 0x02, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server([&](Tls_Socket& s) {
            unsigned char b[64];
            (void)s.read(b, sizeof b);  // the handshake fails
        });
        Socket raw = Socket::connectLoopback(server.port);
        ASSERT_TRUE(raw.ok());
        ASSERT_TRUE(raw.send(Bytes(c.first.begin(), c.first.end())));
        const Bytes back = receivedUntilClose(raw);
        server.thread.join();
        EXPECT_EQ(c.expected, back) << toHex(back);
        EXPECT_NE("", server.error) << "the server's read did not fail";
    }
}

// Bytes that look like a TLS alert record are data once the stream has
// begun, whether they come in a record of their own or behind the head.
TEST(TlsSocketLocal, AlertLookalikeDataAreData)
{
    ASSERT_TRUE(sessionPki().ok);
    const std::string alert("\x15\x03\x01\x00\x02\x02\x46", 7);
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n";
    for (bool ownRecord : {true, false}) {
        SCOPED_TRACE(ownRecord ? "in a record of its own" : "behind the head");
        LocalServer server([&](Tls_Socket& s) {
            readRequest(s, 0);
            if (ownRecord) {
                writeText(s, head);
                // Its own TCP segment too, read by a read of its own.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                writeText(s, alert);
            } else {
                writeText(s, head + alert);
            }
            const Bytes cn = closeNotify(s);
            s.Abs_Socket::write(cn.data(), static_cast<unsigned>(cn.size()));
        });
        Clones clones;
        auto factory = clientFactory(clones, false);
        std::unique_ptr<Abs_Socket> socket(factory->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        const char* data = nullptr;
        int length = 0;
        const std::string url = "https://localhost:" + std::to_string(server.port) + "/lookalike";
        ASSERT_EQ(HTTP_CLIENT_OK, client.get(url.c_str(), &data, length)) << client.lastError;
        EXPECT_EQ(alert, std::string(data, static_cast<std::size_t>(length)));
        server.thread.join();
        EXPECT_EQ("", server.error);
    }
}

// ---- a TLS 1.3 ticket and what travels with it

// The first connection is served through the C functions on the server
// factory's context, so that the test decides which TCP write carries the
// ticket: with the answer and the close_notify sent later (the ticket was
// already reported and stored, and the end of the stream must not drop it),
// or all three in one write (the close_notify ends the input that completed
// the ticket). A second connection must then resume.
TEST(TlsSocketLocal, TicketKeptWhateverArrivesWithIt)
{
    ASSERT_TRUE(sessionPki().ok);
    struct Case {
        const char* name;
        bool oneWrite;
    };
    const Case cases[] = {{"ticket and answer, close_notify later", false},
                          {"ticket, answer and close_notify in one write", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clones clones("srv-rsa");
        auto sf = serverFactory(clones);
        sf->setSessionTicketCount(1);
        uint16_t port = 0;
        Socket listener = Socket::listenLoopback(port);
        ASSERT_TRUE(listener.ok());
        const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nticketed answer";
        std::atomic<bool> answerRead{false};
        std::string serverError;
        std::thread server([&] {
            Socket s = listener.accept(10000);
            SessionCore core("srv-rsa");
            TLSSession* session = nullptr;
            if (!s.ok() || tlsCreateSession(sf->tlsCtx, &core.ctx, &session) != 0) {
                serverError = "no first connection";
                return;
            }
            Bytes ticket;
            std::string request;
            for (int i = 0; i < 50 && request.find("\r\n\r\n") == std::string::npos; ++i) {
                Record r;
                if (!readRecord(s, r, 10000))
                    break;
                Bytes in = r.wire();
                long len = static_cast<long>(in.size());
                unsigned char *out = nullptr, *app = nullptr;
                long outLen = 0, appLen = 0;
                TLSAPI::TLSHandshakeStatus hs = TLSAPI::HAND_NOT_FINISH;
                const int st = tlsUnprotect(session, in.data(), &len, &out, &outLen, &app, &appLen, &hs);
                const Bytes toSend = taken(out, outLen), data = taken(app, appLen);
                request.append(data.begin(), data.end());
                if (st != 0 && st != 1) {
                    serverError = "server status " + std::to_string(st);
                    break;
                }
                // The flight that ends the handshake carries the ticket: held back.
                if (hs == TLSAPI::HAND_NOT_FINISH)
                    s.send(toSend);
                else
                    ticket.insert(ticket.end(), toSend.begin(), toSend.end());
            }
            unsigned char* rec = nullptr;
            long recLen = 0;
            tlsProtect(session, reinterpret_cast<const unsigned char*>(answer.data()),
                       static_cast<long>(answer.size()), &rec, &recLen);
            Bytes write = ticket;
            const Bytes protectedAnswer = taken(rec, recLen);
            write.insert(write.end(), protectedAnswer.begin(), protectedAnswer.end());
            tlsGetMessage(session, TLSAPI::CLOSE_NOTIFY, &rec, &recLen);
            const Bytes closing = taken(rec, recLen);
            if (c.oneWrite) {
                write.insert(write.end(), closing.begin(), closing.end());
                s.send(write);
            } else {
                s.send(write);
                for (int i = 0; i < 1000 && !answerRead; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                s.send(closing);
            }
            tlsFreeSession(session);
            if (ticket.empty())
                serverError = "no ticket";

            // The second connection, through a server socket of the factory.
            Socket again = listener.accept(10000);
            if (!again.ok())
                return;
            try {
                Tls_Socket socket(sf.get(), again.fd);
                again.fd = -1;
                socket.waitTimeout = 10000;
                readRequest(socket, 0);
                writeText(socket, answer);
                const Bytes cn = closeNotify(socket);
                socket.Abs_Socket::write(cn.data(), static_cast<unsigned>(cn.size()));
            } catch (const std::exception& e) {
                serverError = e.what();
            }
        });

        auto factory = clientFactory(clones, true);
        {
            std::unique_ptr<Tls_Socket> socket(static_cast<Tls_Socket*>(factory->getSocket()));
            socket->waitTimeout = 10000;
            socket->connect("localhost", port);
            writeText(*socket, "GET / HTTP/1.0\r\n\r\n");
            std::string got;
            unsigned char b[4096];
            for (int i = 0; i < 50 && got.size() < answer.size(); ++i) {
                const int n = socket->read(b, sizeof b);
                if (n <= 0)
                    break;
                got.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
            }
            EXPECT_EQ(answer, got);
            answerRead = true;
            EXPECT_EQ(0, socket->read(b, sizeof b));
            EXPECT_TRUE(socket->closed);
            EXPECT_FALSE(factory->cachedSession("localhost").empty());
        }
        {
            std::unique_ptr<Abs_Socket> socket(factory->getSocket());
            Http_Client client;
            client.set(socket.get());
            client.readTimeoutSeconds = 10;
            const char* data = nullptr;
            int length = 0;
            const std::string url = "https://localhost:" + std::to_string(port) + "/";
            EXPECT_EQ(HTTP_CLIENT_OK, client.get(url.c_str(), &data, length)) << client.lastError;
            EXPECT_EQ(2, handshakeOf(socket.get()));
        }
        server.join();
        EXPECT_EQ("", serverError);
    }
}

// ---- server-factory sockets against s_client

class TlsSocketSClient : public ::testing::TestWithParam<bool> {};

TEST_P(TlsSocketSClient, AnswersSClient)
{
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    std::string request;
    LocalServer server([&](Tls_Socket& s) {
        unsigned char b[256];
        for (int i = 0; i < 50 && request.find('\n') == std::string::npos; ++i) {
            const int n = s.read(b, sizeof b);
            if (n <= 0)
                break;
            request.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
        }
        writeText(s, "answer from the server factory\n");
    });
    const std::string out = sessionPki().file(std::string("sock-sclient") + (tls13 ? "13" : "12") + ".out");
    Process client({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(server.port), "-CAfile",
                    sessionPki().file("root.pem"), "-verify_return_error", "-servername", "localhost",
                    tls13 ? "-tls1_3" : "-tls1_2", "-quiet"},
                   out);
    const std::string line = "question from s_client\n";
    ASSERT_EQ(static_cast<ssize_t>(line.size()), ::write(client.input, line.data(), line.size()));
    EXPECT_NE("", waitForLine(out, "answer from the server factory", 10000));
    server.thread.join();
    EXPECT_EQ("", server.error);
    EXPECT_EQ(line, request);
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsSocketSClient, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Tls13" : "Tls12"; });

// ---- GnuTLS peers

// gnutls-serv listens on every address, so the GnuTLS cases run in a network
// namespace of their own that only has loopback: the test runs itself again
// inside one, and is skipped when no namespace can be made.
bool inOwnNetwork(const char* what)
{
    if (std::getenv("TLS_SOCKET_OWN_NETNS") != nullptr)
        return true;
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(t->test_suite_name()) + "." + t->name();
    int status = -1;
    const std::string out = suitetest::runCommand(
        "unshare -n sh -c 'ip link set lo up && TLS_SOCKET_OWN_NETNS=1 exec /proc/" + std::to_string(::getpid()) +
            "/exe --gtest_filter=" + filter + "' 2>&1",
        &status);
    EXPECT_EQ(0, status) << what << " in its own network namespace:\n" << out;
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test")) << out;
    return false;
}

class TlsSocketGnutls : public ::testing::TestWithParam<bool> {};

TEST_P(TlsSocketGnutls, HttpClientAgainstGnutlsServ)
{
    SUITE_NEED_PROGRAM("gnutls-serv", "gnutls-bin");
    TLS_NEED_LOOPBACK_NAMESPACE();
    if (!inOwnNetwork("gnutls-serv"))
        return;
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    // gnutls-serv answers GET only, with the file as the body.
    const std::string body = content(40000);
    suitetest::writeFile(sessionPki().file("gnutls-answer.txt"), body);
    uint16_t port = 0;
    {
        Socket probe = Socket::listenLoopback(port);
    }
    const std::string priority = tls13 ? "NORMAL:-VERS-ALL:+VERS-TLS1.3" : "NORMAL:-VERS-ALL:+VERS-TLS1.2";
    Process server({"gnutls-serv", "--http", "-a", "-p", std::to_string(port), "--x509certfile",
                    sessionPki().file("srv-rsa.pem"), "--x509keyfile", sessionPki().file("srv-rsa.key"),
                    "--priority=" + priority, "--httpdata=" + sessionPki().file("gnutls-answer.txt")},
                   sessionPki().file("gnutls-serv.out"));
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        Socket s = Socket::connectLoopback(port);
        up = s.ok();
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(up) << "gnutls-serv did not start";

    Clones clones;
    auto factory = clientFactory(clones, tls13);
    const std::string url = "https://localhost:" + std::to_string(port) + "/";
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<Abs_Socket> socket(factory->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        const char* data = nullptr;
        int length = 0;
        ASSERT_EQ(HTTP_CLIENT_OK, client.get(url.c_str(), &data, length)) << client.lastError;
        EXPECT_EQ(body, std::string(data, static_cast<std::size_t>(length)));
        if (!tls13) {  // TLS 1.3 tickets of gnutls-serv may come after the answer
            EXPECT_EQ(round == 0 ? 1 : 2, handshakeOf(socket.get())) << round;
        }
    }
    server.stop();
}

TEST_P(TlsSocketGnutls, ServerFactoryAnswersGnutlsCli)
{
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    std::string request;
    LocalServer server([&](Tls_Socket& s) {
        unsigned char b[256];
        for (int i = 0; i < 50 && request.find('\n') == std::string::npos; ++i) {
            const int n = s.read(b, sizeof b);
            if (n <= 0)
                break;
            request.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
        }
        writeText(s, "answer for gnutls-cli\n");
    });
    const std::string out = sessionPki().file(std::string("sock-gnutlscli") + (tls13 ? "13" : "12") + ".out");
    Process client({"gnutls-cli", "--x509cafile", sessionPki().file("root.pem"), "-p", std::to_string(server.port),
                    "--priority", tls13 ? "NORMAL:-VERS-ALL:+VERS-TLS1.3" : "NORMAL:-VERS-ALL:+VERS-TLS1.2",
                    "--sni-hostname", "localhost", "--verify-hostname", "localhost", "127.0.0.1"},
                   out);
    EXPECT_NE("", waitForLine(out, "Handshake was completed", 10000));
    const std::string line = "question from gnutls-cli\n";
    ASSERT_EQ(static_cast<ssize_t>(line.size()), ::write(client.input, line.data(), line.size()));
    EXPECT_NE("", waitForLine(out, "answer for gnutls-cli", 10000));
    server.thread.join();
    EXPECT_EQ("", server.error);
    EXPECT_EQ(line, request);
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsSocketGnutls, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Tls13" : "Tls12"; });

// ---- data that arrive together with the end of the handshake

// A server socket of the server factory for each of `connections` accepted
// connections, one after the other: it reads the request to its blank line,
// answers with the request's first line and its close_notify, then reads on
// to the end of the stream. A connection that ends before a request gets no
// answer. Stopped and joined by the destructor, also when a test fails.
class AnsweringServer {
public:
    struct Seen {
        std::string request;
        bool ended = false;  // read returned 0 after the peer's close_notify
        std::string error;
    };

    AnsweringServer(int connections, unsigned long tickets) : clones("srv-rsa")
    {
        listener = Socket::listenLoopback(port);
        factory = serverFactory(clones);
        factory->setSessionTicketCount(tickets);
        thread = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                Socket s = acceptBounded();
                if (!s.ok())
                    return;
                Seen one = serve(std::move(s));
                std::lock_guard<std::mutex> lock(m);
                seen.push_back(std::move(one));
            }
        });
    }
    ~AnsweringServer() { join(); }

    void join()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    static std::string answerTo(const std::string& request)
    {
        return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nanswered: " + request.substr(0, request.find('\r')) +
               "\n";
    }

    uint16_t port = 0;
    std::vector<Seen> seen;  // read after join

private:
    Socket acceptBounded()
    {
        for (int i = 0; i < 150 && !stopping; ++i) {
            Socket s = listener.accept(100);
            if (s.ok())
                return s;
        }
        return Socket();
    }

    Seen serve(Socket s)
    {
        Seen one;
        try {
            Tls_Socket socket(factory.get(), s.fd);
            s.fd = -1;  // owned by the TLS socket now
            socket.waitTimeout = 10000;
            bool answered = false;
            unsigned char b[512];
            for (int i = 0; i < 100; ++i) {
                if (!answered && one.request.find("\r\n\r\n") != std::string::npos) {
                    writeText(socket, answerTo(one.request));
                    const Bytes cn = closeNotify(socket);
                    socket.Abs_Socket::write(cn.data(), static_cast<unsigned>(cn.size()));
                    answered = true;
                }
                const int n = socket.read(b, sizeof b);
                if (n == 0) {
                    one.ended = socket.closed;
                    break;
                }
                if (n < 0) {
                    one.error = "read " + std::to_string(n);
                    break;
                }
                one.request.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
            }
        } catch (const std::exception& e) {
            one.error = e.what();
        }
        return one;
    }

    Clones clones;
    Socket listener;
    std::unique_ptr<Tls_Socket_Factory> factory;
    std::atomic<bool> stopping{false};
    std::mutex m;
    std::thread thread;
};

// Our engine on a plain socket, driven through the C functions record by
// record, so that the test decides what goes into each send().
class EnginePeer {
public:
    EnginePeer(TLSCtx* tls, MRVctx& core)
    {
        if (tlsCreateSession(tls, &core, &session) != 0)
            session = nullptr;
    }
    ~EnginePeer() { tlsFreeSession(session); }
    EnginePeer(const EnginePeer&) = delete;
    EnginePeer& operator=(const EnginePeer&) = delete;

    // One engine step on `in`: its status, what it sends and the data it
    // opened (appended to `data`).
    int step(const Bytes& in, Bytes& out, std::string* data = nullptr)
    {
        long len = static_cast<long>(in.size());
        unsigned char *o = nullptr, *a = nullptr;
        long oLen = 0, aLen = 0;
        const int st = tlsUnprotect(session, in.empty() ? nullptr : in.data(), &len, &o, &oLen, &a, &aLen, &hs);
        out = taken(o, oLen);
        const Bytes opened = taken(a, aLen);
        if (data != nullptr)
            data->append(opened.begin(), opened.end());
        return st;
    }

    // The handshake up to the flight that ends it, which is returned unsent;
    // a client starts it. Empty when the peer's flight ends it (a full TLS
    // 1.2 handshake seen from the client): then everything went out.
    bool handshake(const Socket& s, bool client, Bytes& lastFlight, std::string& why)
    {
        Bytes out;
        if (client && (step({}, out) != 0 || !s.send(out))) {
            why = "no ClientHello";
            return false;
        }
        lastFlight.clear();
        for (int i = 0; i < 50 && hs == TLSAPI::HAND_NOT_FINISH; ++i) {
            Record r;
            if (!readRecord(s, r, 10000)) {
                why = "no record from the peer";
                return false;
            }
            const int st = step(r.wire(), out);
            if (st != 0 && st != 1 && st != 10) {
                why = "handshake status " + std::to_string(st);
                return false;
            }
            if (hs == TLSAPI::HAND_NOT_FINISH)
                s.send(out);
            else
                lastFlight = out;
        }
        return hs != TLSAPI::HAND_NOT_FINISH;
    }

    // The data up to the peer's close_notify.
    bool readToClose(const Socket& s, std::string& data, std::string& why)
    {
        for (int i = 0; i < 50; ++i) {
            Record r;
            if (!readRecord(s, r, 10000)) {
                why = "no close_notify";
                return false;
            }
            Bytes out;
            const int st = step(r.wire(), out, &data);
            if (st == TLSAPI::TLS_ALERT_RECEIVED) {
                int level = 0, description = -1;
                tlsGetAlert(session, &level, &description);
                if (description == 0)
                    return true;
                why = "alert " + std::to_string(description);
                return false;
            }
            if (st != 0 && st != 1 && st != 10) {
                why = "status " + std::to_string(st);
                return false;
            }
        }
        why = "too many records";
        return false;
    }

    Bytes protect(const std::string& text)
    {
        unsigned char* rec = nullptr;
        long len = 0;
        if (tlsProtect(session, reinterpret_cast<const unsigned char*>(text.data()), static_cast<long>(text.size()),
                       &rec, &len) != 0)
            return Bytes();
        return taken(rec, len);
    }

    Bytes closeNotify()
    {
        unsigned char* rec = nullptr;
        long len = 0;
        if (tlsGetMessage(session, TLSAPI::CLOSE_NOTIFY, &rec, &len) != 0)
            return Bytes();
        return taken(rec, len);
    }

    TLSSession* session = nullptr;
    TLSAPI::TLSHandshakeStatus hs = TLSAPI::HAND_NOT_FINISH;
};

// A client double writes the flight that ends its handshake, its request
// and (in most rows) its close_notify in one send(), so that the server's
// handshake reads them in one pass. The server must hand over the request
// and only then report the end of the stream. Two connections each: a full
// handshake and one resumed from it (under TLS 1.2 only the resumed one
// ends with the client's Finished).
TEST(TlsSocketCoalesced, ClientFinishedRequestAndCloseNotifyInOneSend)
{
    ASSERT_TRUE(sessionPki().ok);
    struct Case {
        const char* name;
        bool tls13;
        bool closeWithRequest;
    };
    const Case cases[] = {
        {"TLS 1.3, close_notify with the request", true, true},
        {"TLS 1.2, close_notify with the request", false, true},
        {"TLS 1.3, close_notify after the answer", true, false},
        {"TLS 1.2, close_notify after the answer", false, false},
    };
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsweringServer server(2, 1);
        ASSERT_NE(0, server.port);
        Clones clones;
        auto factory = clientFactory(clones, c.tls13);
        Bytes resume;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "full handshake" : "resumed");
            SessionCore core;
            EnginePeer client(factory->tlsCtx, core.ctx);
            ASSERT_NE(nullptr, client.session);
            ASSERT_EQ(0, tlsSetServerNameIndication(client.session, "localhost"));
            if (!resume.empty()) {
                ASSERT_EQ(0, tlsSetResumeParams(client.session, resume.data(), static_cast<long>(resume.size())));
            }
            Socket s = Socket::connectLoopback(server.port);
            ASSERT_TRUE(s.ok());
            Bytes flight;
            std::string why;
            ASSERT_TRUE(client.handshake(s, true, flight, why)) << why;
            EXPECT_EQ(round == 0 ? 1 : 2, client.hs);
            if (round == 1 || c.tls13) {
                EXPECT_FALSE(flight.empty()) << "the client's Finished ends the handshake";
            }
            Bytes write = flight;
            const Bytes protectedRequest = client.protect(request), closing = client.closeNotify();
            ASSERT_FALSE(protectedRequest.empty());
            ASSERT_FALSE(closing.empty());
            write.insert(write.end(), protectedRequest.begin(), protectedRequest.end());
            if (c.closeWithRequest)
                write.insert(write.end(), closing.begin(), closing.end());
            ASSERT_TRUE(s.send(write));
            std::string answer;
            EXPECT_TRUE(client.readToClose(s, answer, why)) << why;
            EXPECT_EQ(AnsweringServer::answerTo(request), answer);
            if (!c.closeWithRequest) {
                EXPECT_TRUE(s.send(closing));
            }
            unsigned char* blob = nullptr;
            long len = 0;
            ASSERT_EQ(0, tlsGetResumeParams(client.session, &blob, &len));
            resume = taken(blob, len);
        }
        server.join();
        ASSERT_EQ(2u, server.seen.size());
        for (const AnsweringServer::Seen& seen : server.seen) {
            EXPECT_EQ("", seen.error);
            EXPECT_EQ(request, seen.request);
            EXPECT_TRUE(seen.ended);
        }
    }
}

// The server's side of the same path on the client: a server double sends
// its ChangeCipherSpec and Finished, a greeting and its close_notify in one
// send() (a server that speaks first and closes). The client delivers the
// greeting, then the end of the stream, and keeps the session.
TEST(TlsSocketCoalesced, ServerFinishedGreetingAndCloseNotifyInOneSend)
{
    ASSERT_TRUE(sessionPki().ok);
    const std::string greeting = "greeting from a server that closes at once\n";
    Clones clones("srv-rsa");
    auto sf = serverFactory(clones);
    uint16_t port = 0;
    Socket listener = Socket::listenLoopback(port);
    ASSERT_TRUE(listener.ok());
    std::string serverError;
    std::thread server([&] {
        Socket s = listener.accept(10000);
        SessionCore core("srv-rsa");
        EnginePeer peer(sf->tlsCtx, core.ctx);
        Bytes flight;
        if (!s.ok() || peer.session == nullptr || !peer.handshake(s, false, flight, serverError))
            return;
        Bytes write = flight;
        const Bytes data = peer.protect(greeting), closing = peer.closeNotify();
        write.insert(write.end(), data.begin(), data.end());
        write.insert(write.end(), closing.begin(), closing.end());
        if (flight.empty() || data.empty() || closing.empty() || !s.send(write))
            serverError = "the last flight was not sent";
        Bytes rest;
        s.recvExact(1, rest, 10000);  // until the client is done
    });
    struct Joiner {
        std::thread& t;
        ~Joiner()
        {
            if (t.joinable())
                t.join();
        }
    } joiner{server};

    auto factory = clientFactory(clones, false);
    std::unique_ptr<Tls_Socket> socket(static_cast<Tls_Socket*>(factory->getSocket()));
    socket->waitTimeout = 10000;
    socket->connect("localhost", port);
    std::string got;
    unsigned char b[16];
    int n = 0;
    for (int i = 0; i < 100 && (n = socket->read(b, sizeof b)) > 0; ++i)
        got.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
    EXPECT_EQ(greeting, got);
    EXPECT_EQ(0, n);
    EXPECT_TRUE(socket->closed);
    EXPECT_EQ(0, socket->read(b, sizeof b));
    EXPECT_FALSE(factory->cachedSession("localhost").empty());
    socket.reset();
    server.join();
    EXPECT_EQ("", serverError);
}

// Relays connections from 127.0.0.1:port to a server on 127.0.0.1:target,
// one after the other: the server's bytes at once, the client's held until
// the client has been quiet for a moment (or ended) and then written in one
// send(), so that a flight and what its sender writes right behind it reach
// the server in one read. Bounded in time; stopped by the destructor.
class CoalescingRelay {
public:
    CoalescingRelay(uint16_t target, int connections)
    {
        listener = Socket::listenLoopback(port);
        thread = std::thread([this, target, connections] {
            for (int i = 0; i < connections && !stopping; ++i) {
                Socket client;
                for (int k = 0; k < 150 && !stopping && !client.ok(); ++k)
                    client = listener.accept(100);
                if (!client.ok())
                    return;
                Socket server = Socket::connectLoopback(target);
                if (!server.ok())
                    return;
                relay(client, server);
            }
        });
    }
    ~CoalescingRelay()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    uint16_t port = 0;

private:
    static constexpr int kQuietMs = 200;

    void relay(const Socket& client, const Socket& server)
    {
        Bytes held;
        auto last = std::chrono::steady_clock::now();
        const auto end = last + std::chrono::seconds(20);
        bool clientDone = false, serverDone = false;
        while (!stopping && !(clientDone && serverDone && held.empty()) && std::chrono::steady_clock::now() < end) {
            pollfd fds[2] = {{client.fd, static_cast<short>(clientDone ? 0 : POLLIN), 0},
                             {server.fd, static_cast<short>(serverDone ? 0 : POLLIN), 0}};
            ::poll(fds, 2, 20);
            unsigned char buf[16384];
            if (fds[0].revents != 0) {
                const ssize_t n = ::recv(client.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    held.insert(held.end(), buf, buf + n);
                    last = std::chrono::steady_clock::now();
                } else {
                    clientDone = true;
                }
            }
            const bool quiet = std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(kQuietMs);
            if (!held.empty() && (quiet || clientDone)) {
                if (!server.send(held))
                    return;
                held.clear();
                if (clientDone)
                    ::shutdown(server.fd, SHUT_WR);
            }
            if (fds[1].revents != 0) {
                const ssize_t n = ::recv(server.fd, buf, sizeof buf, 0);
                if (n > 0 && client.send(Bytes(buf, buf + n)))
                    continue;
                serverDone = true;
                ::shutdown(client.fd, SHUT_WR);
            }
        }
    }

    Socket listener;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// gnutls-cli with a request on its standard input and then its end: it
// writes its Finished, the request and its close_notify right after one
// another, and the relay hands them to the server in one send(). With
// --resume it first makes a connection that it closes right after the
// handshake (and, under TLS 1.3, the ticket), then resumes it for the
// request.
TEST(TlsSocketCoalesced, GnutlsCliRequestWithItsFinished)
{
    SUITE_NEED_PROGRAM("gnutls-cli", "gnutls-bin");
    ASSERT_TRUE(sessionPki().ok);
    struct Case {
        const char* name;
        const char* priority;
        bool resume;
    };
    const Case cases[] = {
        {"TLS 1.3", "NORMAL:-VERS-ALL:+VERS-TLS1.3", false},
        {"TLS 1.3 resumed", "NORMAL:-VERS-ALL:+VERS-TLS1.3", true},
        {"TLS 1.2 resumed", "NORMAL:-VERS-ALL:+VERS-TLS1.2", true},
    };
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int connections = c.resume ? 2 : 1;
        AnsweringServer server(connections, 1);
        ASSERT_NE(0, server.port);
        CoalescingRelay relay(server.port, connections);
        ASSERT_NE(0, relay.port);
        const std::string out = sessionPki().file("coalesced-gnutlscli" + std::to_string(++run) + ".out");
        std::vector<std::string> argv = {"gnutls-cli", "--x509cafile", sessionPki().file("root.pem"),
                                         "-p", std::to_string(relay.port), "--priority", c.priority,
                                         "--sni-hostname", "localhost", "--verify-hostname", "localhost"};
        if (c.resume)
            argv.push_back("--resume");
        // Under TLS 1.3 the ticket follows the handshake: without the wait
        // the first connection may end before it arrives.
        if (c.resume && std::string(c.name).find("1.3") != std::string::npos)
            argv.push_back("--waitresumption");
        argv.push_back("127.0.0.1");
        Process client(argv, out);
        ASSERT_EQ(static_cast<ssize_t>(request.size()), ::write(client.input, request.data(), request.size()));
        ::close(client.input);
        client.input = -1;
        EXPECT_NE("", waitForLine(out, "answered: GET / HTTP/1.0", 15000)) << suitetest::readFile<std::string>(out);
        if (c.resume) {
            EXPECT_NE("", waitForLine(out, "This is a resumed session", 1000)) << suitetest::readFile<std::string>(out);
        }
        server.join();
        ASSERT_EQ(static_cast<std::size_t>(connections), server.seen.size());
        for (std::size_t i = 0; i < server.seen.size(); ++i) {
            SCOPED_TRACE(i);
            const bool last = i + 1 == server.seen.size();
            EXPECT_EQ("", server.seen[i].error);
            EXPECT_EQ(last ? request : "", server.seen[i].request);
            EXPECT_TRUE(server.seen[i].ended);
        }
    }
}

// ---- client certificates

// The client factory as made, without a user certificate, against
// gnutls-serv --http: a server that asks for a certificate gets an empty
// Certificate and answers; one that requires it refuses the handshake.
TEST(TlsSocketClientCertificate, EmptyAnswerToARequestRefusedWhereRequired)
{
    TLS_NEED_GNUTLS_SERVER();
    ASSERT_TRUE(sessionPki().ok);
    const std::string body = "answer of gnutls-serv to a client without a certificate\n";
    suitetest::writeFile(sessionPki().file("gnutls-cert-answer.txt"), body);
    struct Case {
        const char* name;
        const char* priority;
        bool required;
    };
    const Case cases[] = {
        {"TLS 1.3, requested", "NORMAL:-VERS-ALL:+VERS-TLS1.3", false},
        {"TLS 1.2, requested", "NORMAL:-VERS-ALL:+VERS-TLS1.2", false},
        {"TLS 1.3, required", "NORMAL:-VERS-ALL:+VERS-TLS1.3", true},
        {"TLS 1.2, required", "NORMAL:-VERS-ALL:+VERS-TLS1.2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"--http",
                                            "--x509certfile",
                                            sessionPki().file("srv-rsa.pem"),
                                            "--x509keyfile",
                                            sessionPki().file("srv-rsa.key"),
                                            "--priority=" + std::string(c.priority),
                                            "--httpdata=" + sessionPki().file("gnutls-cert-answer.txt")};
        if (c.required)
            options.push_back("--require-client-cert");
        GnutlsServer server(sessionPki().dir, "gnutls-cert", options);
        ASSERT_NE(0, server.port) << server.why;
        Clones clones;
        auto factory = clientFactory(clones, true, true);
        std::unique_ptr<Abs_Socket> socket(factory->getSocket());
        Http_Client client;
        client.set(socket.get());
        client.readTimeoutSeconds = 10;
        const char* data = nullptr;
        int length = 0;
        const std::string url = "https://localhost:" + std::to_string(server.port) + "/";
        const int rc = client.get(url.c_str(), &data, length);
        if (c.required) {
            EXPECT_NE(HTTP_CLIENT_OK, rc);
        } else {
            ASSERT_EQ(HTTP_CLIENT_OK, rc) << client.lastError;
            EXPECT_EQ(body, std::string(data, static_cast<std::size_t>(length)));
        }
        server.stop();
    }
}

// Full TLS 1.2 handshakes by the thousand, eight clients at once against a
// server of eight threads (both ends ours): every exchange answers, the
// server's cache keeps every session, and LeakSanitizer finds nothing once
// the sockets are gone.
TEST(TlsSocketLoad, FiveThousandFullHandshakesLeakNothing)
{
    ASSERT_TRUE(sessionPki().ok);
    const int kHandshakes = 5000;
    const int kThreads = 8;
    const TLSCipherSuiteC suite = 0xC02F;
    Clones serverClones("srv-rsa", true);
    Tls_Socket_Factory server(nullptr, Tls_Socket_Factory::TLS_SIDE_SERVER, &suite, 1, false);
    serverClones.install(server);
    server.setProtocolVersion(false, false, true, false);
    server.setCheckCrls(false);
    Clones clientClones("", true);
    Tls_Socket_Factory client(nullptr, Tls_Socket_Factory::TLS_SIDE_CLIENT, &suite, 1, true);
    clientClones.install(client);
    client.setProtocolVersion(false, false, true, false);

    uint16_t port = 0;
    Socket listener = Socket::listenLoopback(port);
    ASSERT_TRUE(listener.ok());
    std::atomic<bool> stop{false};
    std::atomic<int> served{0}, answered{0};
    std::mutex errorMutex;
    std::string error;
    auto fail = [&](const std::string& why) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (error.find(why.substr(0, 7)) == std::string::npos)
            error += why + "\n";
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            while (!stop) {
                Socket s = listener.accept(100);
                if (!s.ok())
                    continue;
                try {
                    Tls_Socket socket(&server, s.fd);
                    s.fd = -1;
                    socket.waitTimeout = 30000;
                    if (readRequest(socket, 0).find("\r\n\r\n") == std::string::npos)
                        throw std::runtime_error("no request");
                    writeText(socket, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
                    const Bytes cn = closeNotify(socket);
                    socket.Abs_Socket::write(cn.data(), static_cast<unsigned>(cn.size()));
                    ++served;
                } catch (const std::exception& e) {
                    fail(std::string("server: ") + e.what());
                }
            }
        });
    std::atomic<int> next{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t)
        clients.emplace_back([&] {
            while (next.fetch_add(1) < kHandshakes) {
                try {
                    std::unique_ptr<Abs_Socket> socket(client.getSocket());
                    socket->waitTimeout = 30000;
                    socket->connect("localhost", port);
                    const std::string request = "GET / HTTP/1.0\r\nHost: localhost\r\n\r\n";
                    socket->write(reinterpret_cast<const unsigned char*>(request.data()),
                                  static_cast<unsigned>(request.size()));
                    std::string answer;
                    unsigned char b[256];
                    for (int n; (n = socket->read(b, sizeof b)) > 0;)
                        answer.append(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
                    if (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "ok") != 0)
                        throw std::runtime_error("answer: " + answer);
                    ++answered;
                } catch (const std::exception& e) {
                    fail(std::string("client: ") + e.what());
                }
            }
        });
    for (std::thread& c : clients)
        c.join();
    // The last answers may still be closing on the server's side.
    for (int i = 0; i < 300 && served < answered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ("", error);
    EXPECT_EQ(kHandshakes, answered.load());
    EXPECT_EQ(kHandshakes, served.load());
    long sessions = 0, ids = 0;
    ASSERT_EQ(0, tlsGetSessionCount(server.tlsCtx, &sessions, &ids));
    EXPECT_EQ(kHandshakes, sessions) << "ids " << ids;
    EXPECT_EQ(0u, serverClones.live());
    EXPECT_EQ(0u, clientClones.live());
#if SUITE_LEAK_CHECK
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

// ---- what a server connection holds

// The bytes the process has allocated and not freed, from the sanitizer's
// allocator where one runs.
std::size_t liveHeapBytes()
{
#ifdef SUITE_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

struct FootprintCase {
    const char* name;
    std::vector<std::string> clientVersion;  // s_client's options
};

void PrintTo(const FootprintCase& c, std::ostream* os) { *os << c.name; }

class TlsSocketFootprint : public ::testing::TestWithParam<FootprintCase> {};

// A server socket of the factory, on this thread alone, answers `s_client`:
// the heap it holds once its handshake is done and a request has been read
// (the connection's keys, cipher state, receive area and engine buffers) is
// what a busy server pays per open connection. Large per-connection blocks
// that outlive the handshake fragment the allocator's per-thread arenas
// under load. The second of two connections is measured, so that what the
// first one set up once for the process does not count.
TEST_P(TlsSocketFootprint, ServerConnectionAfterItsHandshake)
{
    const FootprintCase& c = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    SessionCore core("srv-rsa");
    Tls_Socket_Factory factory(nullptr, Tls_Socket_Factory::TLS_SIDE_SERVER, false);
    factory.setContextFunctions([&core](MRVctx*, MRVctx** out) {
        *out = &core.ctx;
        return 0;
    },
                                [](MRVctx*) {});
    factory.setProtocolVersion(false, false, true, true);
    factory.setCheckCrls(false);
    uint16_t port = 0;
    Socket listener = Socket::listenLoopback(port);
    ASSERT_TRUE(listener.ok());

    std::size_t held = 0;
    for (int round = 0; round < 2; ++round) {
        const std::string out = sessionPki().file(std::string("sock-footprint-") + c.name + std::to_string(round));
        std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                         "-CAfile", sessionPki().file("root.pem"), "-verify_return_error",
                                         "-servername", "localhost", "-quiet"};
        argv.insert(argv.end(), c.clientVersion.begin(), c.clientVersion.end());
        Process client(argv, out);
        const std::string line = "question\n";
        ASSERT_EQ(static_cast<ssize_t>(line.size()), ::write(client.input, line.data(), line.size()));
        Socket accepted = listener.accept(10000);
        ASSERT_TRUE(accepted.ok());
        unsigned char b[64];
        int got = 0;
        const std::size_t before = liveHeapBytes();
        {
            Tls_Socket socket(&factory, accepted.fd);
            accepted.fd = -1;
            socket.waitTimeout = 10000;
            for (int i = 0; i < 20 && (got == 0 || b[got - 1] != '\n'); ++i) {
                const int n = socket.read(b + got, static_cast<unsigned>(sizeof b) - static_cast<unsigned>(got));
                ASSERT_GT(n, 0);
                got += n;
            }
            held = liveHeapBytes() - before;
            RecordProperty("held_bytes", std::to_string(held));
            writeText(socket, "answer\n");
        }
        EXPECT_EQ(line, std::string(reinterpret_cast<char*>(b), static_cast<std::size_t>(got)));
        EXPECT_NE("", waitForLine(out, "answer", 10000));
    }
    // About 34 KB under the sanitizer's accounting (the connection object,
    // the first receive area, keys and cipher states, the session's cache
    // entry); 48 KiB leaves room for a certificate or extension more, not for
    // a GCM table, a buffer of a whole record or a reservation of 36 KiB.
    EXPECT_LE(held, 48u * 1024u) << "bytes held by one connection after its handshake";
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsSocketFootprint,
                         ::testing::Values(FootprintCase{"Tls12", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}},
                                           FootprintCase{"Tls13", {"-tls1_3"}}),
                         [](const ::testing::TestParamInfo<FootprintCase>& i) { return i.param.name; });

}  // namespace
