// The SOAP transport: its small helpers (request heads, service addresses,
// the WS-Security header, masked log text), and a generated gSOAP client
// calling a generated echo service over our TLS: behind our server factory,
// behind the runtime's own OpenSSL layer, through tinyproxy, on plain HTTP,
// and against servers that misbehave.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/src/net/soapcryptctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tls/tls_socket.h"
#include "src/src/tls/tlsconnection.h"

#ifdef SUITE_SOAP_SERVICE
#include "echo.nsmap"
#include "EchoH.h"
#endif

using namespace tlspeer;

namespace {

// ---- request heads

TEST(SoapHelpers, ParseRequest)
{
    struct Case {
        const char* name;
        std::string data;
        int rc;
        std::string firstLine;
        std::map<std::string, std::string> headers;
        std::string rest;
    };
    const Case cases[] = {
        {"head and body", "POST http://h/x HTTP/1.1\r\nHost: h\r\nA:  b c \r\n\r\n<x/>", 0,
         "POST http://h/x HTTP/1.1\r", {{"Host", "h"}, {"A", "b c"}}, "<x/>"},
        {"blank line last", "GET / HTTP/1.0\r\nHost: h\r\n\r\n", 99, "GET / HTTP/1.0\r", {{"Host", "h"}}, "-"},
        {"later header wins, names exact", "P / H\r\nX: 1\r\nx: 2\r\nX: 3\r\n\r\nB", 0, "P / H\r",
         {{"X", "3"}, {"x", "2"}}, "B"},
        {"lines without colon and empty lines skipped", "P / H\r\nnonsense\r\n\nY: v: w\r\n\r\nB", 0, "P / H\r",
         {{"Y", "v: w"}}, "B"},
        {"no headers", "P / H\r\n\r\nB", 99, "P / H\r", {}, "-"},
        {"head never ends", "P / H\r\nX: 1\r\n", 99, "P / H\r", {{"X", "1"}}, "-"},
        {"one line only", "P / H", 99, "P / H", {}, "-"},
        {"bare LF ends no head", "P / H\nX: 1\n\nB", 99, "P / H", {{"X", "1"}}, "-"},
    };
    for (const Case& c : cases) {
        std::string first, rest = "-";
        std::map<std::string, std::string> headers;
        EXPECT_EQ(c.rc, SoapCryptCtx::parseRequest(c.data.data(), static_cast<int>(c.data.size()), first, headers,
                                                   rest))
            << c.name;
        EXPECT_EQ(c.firstLine, first) << c.name;
        EXPECT_EQ(c.headers, headers) << c.name;
        EXPECT_EQ(c.rest, rest) << c.name;
    }
    std::string first, rest;
    std::map<std::string, std::string> headers;
    EXPECT_EQ(99, SoapCryptCtx::parseRequest(nullptr, 5, first, headers, rest));
    EXPECT_EQ(99, SoapCryptCtx::parseRequest("x", -1, first, headers, rest));
}

TEST(SoapHelpers, HostFromAddress)
{
    struct Case {
        const char* address;
        const char* hostPart;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"https://ca.example.org:8443/service/x", "ca.example.org:8443", "ca.example.org", 8443},
        {"http://seal.example.org/api", "seal.example.org", "seal.example.org", 443},
        {"ca.example.org/path:99", "ca.example.org", "ca.example.org", 443},
        {"https://[::1]:9000/x", "[::1]:9000", "::1", 9000},
        {"http://h:0/", "h:0", "h", 0},
        {"http://h:65536/", "h:65536", "h", 0},
        {"http://h:12a/", "h:12a", "h", 0},
        {"http://user@h:80/", "user@h:80", "", 0},
        {"", "", "", 443},
    };
    for (const Case& c : cases) {
        const std::string part = getHostFromAddress(c.address);
        EXPECT_EQ(c.hostPart, part) << c.address;
        std::string host;
        int port = -1;
        splitHostPort(part, host, port);
        EXPECT_EQ(c.host, host) << c.address;
        EXPECT_EQ(c.port, port) << c.address;
    }
}

// ---- the WS-Security header

std::string serialize(xmlDoc* doc)
{
    xmlChar* out = nullptr;
    int n = 0;
    xmlDocDumpMemory(doc, &out, &n);
    std::string s(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
    xmlFree(out);
    return s;
}

TEST(SoapHelpers, AddSoapHeader)
{
    const std::string env = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">";
    struct Case {
        const char* name;
        std::string xml;
        int rc;
        bool changed;
    };
    const Case cases[] = {
        {"body only", env + "<s:Body><m/></s:Body></s:Envelope>", 0, true},
        {"header exists", env + "<s:Header/><s:Body/></s:Envelope>", 1, false},
        {"body followed by an element", env + "<s:Body/><s:Extra/></s:Envelope>", 3, true},
        {"first child neither", env + "<s:Other/><s:Body/></s:Envelope>", 3, false},
        {"no envelope", "<a><b/></a>", 3, false},
        {"envelope nested", "<w>" + env + "<s:Body/></s:Envelope></w>", 0, true},
        {"empty envelope", env + "</s:Envelope>", 3, false},
    };
    for (const Case& c : cases) {
        xmlDoc* doc = xmlReadMemory(c.xml.data(), static_cast<int>(c.xml.size()), "x.xml", nullptr, XML_PARSE_NONET);
        ASSERT_NE(nullptr, doc) << c.name;
        const std::string before = serialize(doc);
        EXPECT_EQ(c.rc, SoapCryptCtx::addSoapHeader(doc)) << c.name;
        const std::string after = serialize(doc);
        EXPECT_EQ(c.changed, before != after) << c.name;
        if (c.rc == 0) {
            EXPECT_NE(std::string::npos,
                      after.find("<s:Header><wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
                                 "oasis-200401-wss-wssecurity-secext-1.0.xsd\"/></s:Header><s:Body Id=\"BodyId\""))
                << after;
        }
        if (c.rc == 3 && c.changed) {
            EXPECT_NE(std::string::npos, after.find("<s:Body Id=\"BodyId\"/>")) << after;
        }
        xmlFreeDoc(doc);
    }
    EXPECT_EQ(3, SoapCryptCtx::addSoapHeader(nullptr));
}

TEST(SoapHelpers, LoggedTextHidesCredentials)
{
    const std::string request =
        "POST http://h/x HTTP/1.1\r\nHost: h\r\nProxy-Authorization: Basic dGVzdGVyOnMzY3JldA==\r\n"
        "authorization: Bearer abc\r\n\r\n<Envelope><Body><ns:AuthToken a=\"1\"><x>secret-token</x></ns:AuthToken>"
        "<password>hunter2</password><userPin>1234</userPin><spin>visible</spin><token/></Body></Envelope> tail";
    const std::string logged = maskCredentials(request);
    for (const char* secret : {"dGVzdGVyOnMzY3JldA", "abc", "secret-token", "hunter2", "1234"})
        EXPECT_EQ(std::string::npos, logged.find(secret)) << secret;
    EXPECT_NE(std::string::npos, logged.find("<spin>visible</spin>"));
    EXPECT_NE(std::string::npos, logged.find("Host: h"));
    EXPECT_EQ('>', logged.back());  // up to the last '>'
    EXPECT_EQ("", maskCredentials("no markup at all"));
}

TEST(SoapHelpers, WarningsText)
{
    ASSERT_TRUE(sessionPki().ok);
    SessionCore core;
    core.ctx.warnings = 0;
    EXPECT_EQ("Liczba ostrzeżeń: 0. ", getWarningsText(&core.ctx));
    core.ctx.warnings = 0x5;
    const std::string first = mrvWarningText(&core.ctx, mrvGetWarning(0x5, 0));
    const std::string second = mrvWarningText(&core.ctx, mrvGetWarning(0x5, 1));
    EXPECT_NE(first, second);
    EXPECT_EQ("Liczba ostrzeżeń: 2. 1.: " + first + ". 2.: " + second + ". ", getWarningsText(&core.ctx));
}

#ifdef SUITE_SOAP_SERVICE

TEST(SoapHelpers, InitFailuresAndHookArguments)
{
    struct soap* s = soap_new();
    ASSERT_NE(nullptr, s);
    SoapCryptCtx crypt;
    crypt.init(s, nullptr, false);
    EXPECT_EQ(nullptr, crypt.tlsCtx);
    EXPECT_EQ(99, SoapCryptCtx::cryptSend(nullptr, "x", 1));
    EXPECT_EQ(99, SoapCryptCtx::cryptSend(s, nullptr, 1));
    EXPECT_EQ(99, SoapCryptCtx::cryptSend(s, "x", 0));
    EXPECT_EQ(99, SoapCryptCtx::cryptSend(s, "x", 1));  // no instance in `user`
    char b[4];
    EXPECT_EQ(0u, SoapCryptCtx::cryptRecv(s, b, sizeof b));
    EXPECT_EQ(99, SoapCryptCtx::cryptClose(nullptr));
    // Installing the hooks twice keeps the runtime's own ones underneath.
    s->user = &crypt;
    const auto runtimeSend = s->fsend;
    s->fsend = SoapCryptCtx::cryptSend;
    crypt.init(s, nullptr, true);
    EXPECT_EQ(runtimeSend, crypt.origSend);
    EXPECT_NE(nullptr, crypt.tlsCtx);
    soap_free(s);
}

// Without TLS only the first bytes of an answer can be a TLS server's alert
// record; the same bytes later in the answer are data, also in a receive
// of their own, and the next request's answer is judged afresh.
struct ScriptedPeer {
    static std::vector<std::string>& chunks()
    {
        static std::vector<std::string> c;
        return c;
    }
    static std::size_t recv(struct soap*, char* buf, std::size_t len)
    {
        if (chunks().empty())
            return 0;
        const std::string next = chunks().front();
        chunks().erase(chunks().begin());
        const std::size_t n = std::min(len, next.size());
        std::memcpy(buf, next.data(), n);
        return n;
    }
    static int send(struct soap*, const char*, std::size_t) { return SOAP_OK; }
};

TEST(SoapHelpers, OnlyTheFirstBytesOfAPlainAnswerCanBeAnAlert)
{
    const std::string alert("\x15\x03\x01\x00\x02\x02\x46", 7);
    const std::string failure = "MORVELAN wymaga bezpiecznego połączenia TLS!";
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> delivered;  // by one receive each; "" for a refusal
    } cases[] = {
        {"an alert first", {alert}, {""}},
        {"a TLS 1.2 handshake_failure first", {std::string("\x15\x03\x03\x00\x02\x02\x28", 7)}, {""}},
        {"the alert's bytes after the status line", {"HTTP/1.1 200 OK\r\n", alert}, {"HTTP/1.1 200 OK\r\n", alert}},
        {"seven bytes of another content type", {std::string("\x17\x03\x01\x00\x02\x02\x46", 7)},
         {std::string("\x17\x03\x01\x00\x02\x02\x46", 7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct soap* s = soap_new();
        ASSERT_NE(nullptr, s);
        s->fsend = &ScriptedPeer::send;
        s->frecv = &ScriptedPeer::recv;
        SoapCryptCtx crypt;
        crypt.init(s, nullptr, false);
        s->user = &crypt;
        // Two requests, each answered the same way.
        for (int request = 0; request < 2; ++request) {
            ASSERT_EQ(SOAP_OK, SoapCryptCtx::cryptSend(s, "GET / HTTP/1.1\r\n\r\n", 18));
            ScriptedPeer::chunks() = c.chunks;
            for (const std::string& expected : c.delivered) {
                s->error = SOAP_OK;
                crypt.lastError.clear();
                char buf[64];
                const std::size_t n = SoapCryptCtx::cryptRecv(s, buf, sizeof buf);
                EXPECT_EQ(expected, std::string(buf, n));
                EXPECT_EQ(expected.empty() ? SoapCryptCtx::SOAP_TLS_FAILURE : SOAP_OK, s->error);
                EXPECT_EQ(expected.empty() ? failure : "", crypt.errorText());
            }
        }
        soap_free(s);
    }
}

// A reply's Content-Length is read before its body: the transport refuses
// one that is not a plain number or exceeds what the runtime may receive,
// instead of letting the runtime allocate it.
TEST(SoapHelpers, ReplyLengthIsGuarded)
{
    struct Case {
        const char* length;
        ULONG64 maxLength;  // the runtime's recv_maxlength (0: none set)
        bool accepted;
    } cases[] = {
        {"4", 0, true},
        {" 4 ", 0, true},
        {"1048576", 1048576, true},
        {"1048577", 1048576, false},
        {"1073741825", 0, false},
        {"-5", 0, false},
        {"-18446744073709551611", 0, false},
        {"18446744073709551616", 0, false},
        {"4x", 0, false},
        {"0x10", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        struct soap* s = soap_new1(SOAP_IO_BUFFER);
        ASSERT_NE(nullptr, s);
        s->fsend = &ScriptedPeer::send;
        s->frecv = &ScriptedPeer::recv;
        s->recv_maxlength = c.maxLength;
        SoapCryptCtx crypt;
        crypt.init(s, nullptr, false);
        // A second init leaves one guard in place.
        crypt.init(s, nullptr, false);
        ScriptedPeer::chunks() = {std::string("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: ") +
                                  c.length + "\r\n\r\n<a/>"};
        const int rc = soap_begin_recv(s);
        if (c.accepted) {
            EXPECT_EQ(std::strtoull(c.length, nullptr, 10), s->length);
        } else {
            // The reply fails, and the runtime never took the length.
            EXPECT_NE(SOAP_OK, rc);
            EXPECT_EQ(0u, s->length);
        }
        soap_destroy(s);
        soap_end(s);
        soap_free(s);
        ScriptedPeer::chunks().clear();
    }
}

// ---- servers

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Hands each server socket a core context with the server's leaf.
struct ServerClones {
    void install(ZUDAVARUVO::Tls_Socket_Factory& f)
    {
        f.setContextFunctions(
            [this](MRVctx*, MRVctx** out) {
                std::lock_guard<std::mutex> lock(m);
                auto core = std::make_unique<SessionCore>("srv-rsa");
                *out = &core->ctx;
                owned[*out] = std::move(core);
                return 0;
            },
            [this](MRVctx* c) {
                std::lock_guard<std::mutex> lock(m);
                owned.erase(c);
            });
    }
    std::mutex m;
    std::map<MRVctx*, std::unique_ptr<SessionCore>> owned;
};

// One accepted connection as the generated server sees it.
struct Served {
    std::string request;  // the bytes the service read, decrypted
    int handshake = 0;    // 1 full, 2 abbreviated
};

struct ServerConn {
    ZUDAVARUVO::Abs_Socket* socket;
    std::string* raw;
};

size_t serverRecv(struct soap* s, char* b, size_t n)
{
    auto* c = static_cast<ServerConn*>(s->user);
    try {
        const int r = c->socket->read(reinterpret_cast<unsigned char*>(b), static_cast<unsigned>(n));
        if (r <= 0)
            return 0;
        c->raw->append(b, static_cast<std::size_t>(r));
        return static_cast<size_t>(r);
    } catch (const std::exception&) {
        return 0;
    }
}

int serverSend(struct soap* s, const char* d, size_t n)
{
    auto* c = static_cast<ServerConn*>(s->user);
    try {
        c->socket->write(reinterpret_cast<const unsigned char*>(d), static_cast<unsigned>(n));
        return SOAP_OK;
    } catch (const std::exception&) {
        return SOAP_EOF;
    }
}

int serverClose(struct soap*) { return SOAP_OK; }

// The generated echo service behind our server factory (or on plain TCP),
// serving `count` connections one after the other on a thread. `misbehave`,
// when set, answers instead of the service.
class EchoServer {
public:
    using Misbehave = std::function<void(ZUDAVARUVO::Tls_Socket&)>;
    EchoServer(int count, bool tls, Misbehave misbehave = nullptr)
    {
        listener = Socket::listenLoopback(port);
        if (tls) {
            factory = std::make_unique<ZUDAVARUVO::Tls_Socket_Factory>(
                nullptr, ZUDAVARUVO::Tls_Socket_Factory::TLS_SIDE_SERVER, false);
            clones.install(*factory);
            factory->setCheckCrls(false);
        }
        thread = std::thread([this, count, misbehave] {
            for (int i = 0; i < count; ++i) {
                Socket s = listener.accept(15000);
                if (!s.ok())
                    return;
                Served served;
                try {
                    std::unique_ptr<ZUDAVARUVO::Abs_Socket> socket;
                    if (factory) {
                        socket.reset(factory->getSocket(s.fd));
                    } else {
                        socket = std::make_unique<ZUDAVARUVO::Abs_Socket>(SOCK_STREAM, s.fd);
                    }
                    s.fd = -1;
                    socket->waitTimeout = 10000;
                    if (misbehave) {
                        misbehave(*static_cast<ZUDAVARUVO::Tls_Socket*>(socket.get()));
                    } else {
                        ServerConn conn{socket.get(), &served.request};
                        struct soap* srv = soap_new();
                        srv->user = &conn;
                        srv->frecv = serverRecv;
                        srv->fsend = serverSend;
                        srv->fclose = serverClose;
                        Echo::soap_serve(srv);
                        soap_destroy(srv);
                        soap_end(srv);
                        soap_free(srv);
                    }
                    if (factory)
                        served.handshake =
                            static_cast<ZUDAVARUVO::Tls_Socket*>(socket.get())->session->getHandshakeStatus();
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> lock(m);
                    error += e.what();
                }
                std::lock_guard<std::mutex> lock(m);
                connections.push_back(served);
            }
        });
    }
    ~EchoServer() { join(); }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    uint16_t port = 0;
    Socket listener;
    ServerClones clones;
    std::unique_ptr<ZUDAVARUVO::Tls_Socket_Factory> factory;
    std::thread thread;
    std::mutex m;
    std::vector<Served> connections;
    std::string error;
};

// A generated client wired to SoapCryptCtx as the suite's clients do it.
struct EchoClient {
    explicit EchoClient(bool tls)
    {
        s = soap_new();
        s->connect_timeout = 10;
        s->recv_timeout = 10;
        s->send_timeout = 10;
        crypt.init(s, &core.ctx, tls);
        s->user = &crypt;
        s->fsend = SoapCryptCtx::cryptSend;
        s->frecv = SoapCryptCtx::cryptRecv;
        s->fclose = SoapCryptCtx::cryptClose;
    }
    ~EchoClient()
    {
        soap_destroy(s);
        soap_end(s);
        soap_free(s);
    }
    int echo(uint16_t port, const std::string& text, std::string& result)
    {
        endpoint = "http://localhost:" + std::to_string(port) + "/echo";
        return Echo::soap_call_ns__echo(s, endpoint.c_str(), nullptr, text, &result);
    }
    SessionCore core;
    SoapCryptCtx crypt;
    struct soap* s = nullptr;
    std::string endpoint;
};

// ---- against our server factory

TEST(SoapTransport, EchoBehindOurServerResumesAndCarriesLargeAnswers)
{
    ASSERT_TRUE(sessionPki().ok);
    EchoServer server(3, true);
    EchoClient client(true);
    std::string result;
    ASSERT_EQ(SOAP_OK, client.echo(server.port, "first call", result)) << client.crypt.errorText();
    EXPECT_EQ("first call", result);
    EXPECT_TRUE(client.crypt.haveResumeParams);
    EXPECT_FALSE(client.crypt.connected);  // the runtime closed the connection
    ASSERT_EQ(SOAP_OK, client.echo(server.port, "second call", result)) << client.crypt.errorText();
    EXPECT_EQ("second call", result);

    // An answer larger than the runtime's buffer passes through `pending`.
    std::string big;
    const std::string endpoint = "http://localhost:" + std::to_string(server.port) + "/echo";
    ASSERT_EQ(SOAP_OK, Echo::soap_call_ns__blob(client.s, endpoint.c_str(), nullptr, 200000, &big))
        << client.crypt.errorText();
    EXPECT_EQ(std::string(200000, 'b'), big);
    EXPECT_TRUE(client.crypt.pending.empty());

    server.join();
    EXPECT_EQ("", server.error);
    ASSERT_EQ(3u, server.connections.size());
    EXPECT_EQ(1, server.connections[0].handshake);
    EXPECT_EQ(2, server.connections[1].handshake);
    EXPECT_EQ(2, server.connections[2].handshake);
    EXPECT_EQ(0u, server.connections[0].request.find("POST /echo HTTP/1.1\r\n"));
    // The server name is the endpoint's host, without the port.
    EXPECT_NE(std::string::npos, server.connections[0].request.find("Host: localhost:"));
}

TEST(SoapTransport, PlainHttpAndTheTlsOnlyServer)
{
    ASSERT_TRUE(sessionPki().ok);
    {
        EchoServer server(1, false);
        EchoClient client(false);
        std::string result;
        ASSERT_EQ(SOAP_OK, client.echo(server.port, "in clear", result));
        EXPECT_EQ("in clear", result);
    }
    // A server that insists on TLS answers with a TLS 1.0 protocol_version alert.
    uint16_t port = 0;
    Socket listener = Socket::listenLoopback(port);
    std::thread refuser([&] {
        Socket s = listener.accept(10000);
        unsigned char b[4096];
        (void)::recv(s.fd, b, sizeof b, 0);
        const unsigned char alert[] = {0x15, 0x03, 0x01, 0x00, 0x02, 0x02, 0x46};
        (void)::send(s.fd, alert, sizeof alert, MSG_NOSIGNAL);
        ::shutdown(s.fd, SHUT_WR);
        (void)::recv(s.fd, b, sizeof b, 0);
    });
    EchoClient client(false);
    std::string result;
    EXPECT_EQ(SOAP_SSL_ERROR, client.echo(port, "x", result));
    EXPECT_EQ("MORVELAN wymaga bezpiecznego połączenia TLS!", client.crypt.errorText());
    refuser.join();
}

TEST(SoapTransport, FailuresBecomeTextsAndCodes)
{
    ASSERT_TRUE(sessionPki().ok);
    // A record that does not authenticate: our client sends bad_record_mac,
    // the call fails with 30, and the alert reaches the server.
    std::string seenByServer;
    EchoServer corrupt(1, true, [&](ZUDAVARUVO::Tls_Socket& s) {
        unsigned char b[4096];
        (void)s.read(b, sizeof b);  // runs the handshake, takes the request
        const unsigned char garbage[] = {23, 3, 3, 0, 32, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
        s.ZUDAVARUVO::Abs_Socket::write(garbage, sizeof garbage);
        const int n = s.rawRead(b, sizeof b);
        if (n > 0)
            seenByServer.assign(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
    });
    {
        EchoClient client(true);
        std::string result;
        EXPECT_EQ(SOAP_SSL_ERROR, client.echo(corrupt.port, "x", result));
        EXPECT_EQ(0u, client.crypt.errorText().find("Błąd klienta protokołu TLS (2:20) - ")) << client.crypt.errorText();
        corrupt.join();
        ASSERT_GE(seenByServer.size(), 5u);
        EXPECT_EQ(21, seenByServer[0]);
    }

    // A server that takes only TLS 1.3 refuses the transport's TLS 1.2 hello.
    EchoServer strict(1, true, [](ZUDAVARUVO::Tls_Socket& s) {
        unsigned char b[64];
        (void)s.read(b, sizeof b);
    });
    strict.factory->setProtocolVersion(false, false, false, true);
    {
        EchoClient client(true);
        std::string result;
        EXPECT_EQ(SOAP_SSL_ERROR, client.echo(strict.port, "x", result));
        EXPECT_EQ(0u, client.crypt.errorText().find("Błąd serwera podczas uzgadniania połączenia TLS (2:"))
            << client.crypt.errorText();
        EXPECT_FALSE(client.crypt.haveResumeParams);
    }
    strict.join();

    // Nobody listening: the runtime's own connect error, no TLS text.
    uint16_t closedPort = 0;
    { Socket probe = Socket::listenLoopback(closedPort); }
    EchoClient client(true);
    std::string result;
    EXPECT_NE(SOAP_OK, client.echo(closedPort, "x", result));
}

// ---- through tinyproxy

struct Tinyproxy {
    Tinyproxy(uint16_t target, const std::string& credentials)
    {
        {
            Socket probe = Socket::listenLoopback(port);
        }
        const std::string conf = sessionPki().file("soap-tinyproxy" + std::to_string(port) + ".conf");
        std::string text = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 20\nMaxClients 4\n"
                           "Allow 127.0.0.1\nConnectPort " + std::to_string(target) + "\nLogLevel Info\n";
        if (!credentials.empty())
            text += "BasicAuth " + credentials + "\n";
        suitetest::writeFile(conf, text);
        proc = std::make_unique<Process>(std::vector<std::string>{"tinyproxy", "-d", "-c", conf},
                                         sessionPki().file("soap-tinyproxy.out"));
        for (int i = 0; i < 100 && !ready; ++i) {
            Socket s = Socket::connectLoopback(port);
            ready = s.ok();
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Tinyproxy() { proc->stop(); }
    uint16_t port = 0;
    bool ready = false;
    std::unique_ptr<Process> proc;
};

TEST(SoapTransport, ThroughTinyproxy)
{
    ASSERT_TRUE(sessionPki().ok);
    EchoServer server(3, true);
    {
        Tinyproxy proxy(server.port, "tester s3cret");
        ASSERT_TRUE(proxy.ready) << "tinyproxy did not start";
        EchoClient client(true);
        client.s->proxy_host = "127.0.0.1";
        client.s->proxy_port = proxy.port;
        client.s->proxy_userid = "tester";
        client.s->proxy_passwd = "s3cret";
        std::string result;
        ASSERT_EQ(SOAP_OK, client.echo(server.port, "tunnelled", result)) << client.crypt.errorText();
        EXPECT_EQ("tunnelled", result);
        ASSERT_EQ(SOAP_OK, client.echo(server.port, "tunnelled again", result)) << client.crypt.errorText();

        // Wrong credentials: the proxy refuses (tinyproxy says 401) and the
        // tunnel stays shut; its answer is in the text.
        client.s->proxy_passwd = "wrong";
        EXPECT_EQ(99, client.echo(server.port, "refused", result));
        const std::string& text = client.crypt.errorText();
        const std::size_t at = text.find("Otrzymana odpowiedź: HTTP/1.");
        ASSERT_NE(std::string::npos, at) << text;
        EXPECT_EQ('4', text[at + std::strlen("Otrzymana odpowiedź: HTTP/1.x ")]) << text;
    }
    {
        // A proxy without credentials works too.
        Tinyproxy open(server.port, "");
        ASSERT_TRUE(open.ready);
        EchoClient client(true);
        client.s->proxy_host = "127.0.0.1";
        client.s->proxy_port = open.port;
        std::string result;
        ASSERT_EQ(SOAP_OK, client.echo(server.port, "no credentials", result)) << client.crypt.errorText();
    }
    server.join();
    EXPECT_EQ("", server.error);
    ASSERT_EQ(3u, server.connections.size());
    for (const Served& s : server.connections) {
        EXPECT_EQ(0u, s.request.find("POST /echo HTTP/1.1\r\n")) << s.request.substr(0, 200);
        EXPECT_EQ(std::string::npos, s.request.find("Proxy-Authorization"));
        EXPECT_EQ(std::string::npos, s.request.find("Proxy-Connection"));
    }
    EXPECT_EQ(2, server.connections[1].handshake);
}

// ---- behind the runtime's OpenSSL layer

TEST(SoapTransport, EchoBehindTheRuntimesOpensslServer)
{
    ASSERT_TRUE(sessionPki().ok);
    const std::string keyfile = sessionPki().file("soap-ssl-server.pem");
    suitetest::writeFile(keyfile, readText(sessionPki().file("srv-rsa.key")) + readText(sessionPki().file("srv-rsa.pem")));
    const std::string log = sessionPki().file("soap-ssl-server.out");
    Process server({SOAP_SSL_SERVER, keyfile}, log);
    const std::string line = waitForLine(log, "PORT ");
    ASSERT_NE("", line) << "the server did not start";
    const int port = std::stoi(line.substr(line.find("PORT ") + 5));
    EchoClient client(true);
    std::string result;
    ASSERT_EQ(SOAP_OK, client.echo(static_cast<uint16_t>(port), "to the other runtime", result))
        << client.crypt.errorText();
    EXPECT_EQ("to the other runtime", result);
    ASSERT_EQ(SOAP_OK, client.echo(static_cast<uint16_t>(port), "and again", result)) << client.crypt.errorText();
    EXPECT_EQ("and again", result);
    EXPECT_NE("", waitForLine(log, "CONNECTION reused=1"));
    server.stop();
}

#endif  // SUITE_SOAP_SERVICE

}  // namespace

#ifdef SUITE_SOAP_SERVICE
// The service's operations, for the server inside the tests.
namespace Echo {
int ns__echo(struct soap*, std::string text, std::string* result)
{
    *result = text;
    return SOAP_OK;
}

int ns__blob(struct soap* soap, int size, std::string* result)
{
    if (size < 0 || size > (1 << 22))
        return soap_sender_fault(soap, "size out of range", nullptr);
    result->assign(static_cast<std::size_t>(size), 'b');
    return SOAP_OK;
}
}  // namespace Echo
#endif
