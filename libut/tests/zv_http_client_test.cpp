// The HTTP client against loopback servers and a CONNECT proxy written here.
#include "zudavaruvo/Http_Client.h"
#include "zv_testsupport.h"

#include "src/db/EnDb_Exception.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/socket.h>

using namespace ZUDAVARUVO;
using zvtest::LoopbackServer;

namespace {

// Base64 of user:password by libcrypto, as the independent reference.
std::string basic(const std::string& user, const std::string& password)
{
    std::string in = user + ":" + password;
    std::vector<unsigned char> out(4 * ((in.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    return "Basic " + std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

std::string fieldOf(const std::string& request, const std::string& name)
{
    size_t p = request.find("\r\n" + name + ": ");
    if (p == std::string::npos) return "<absent>";
    p += name.size() + 4;
    return request.substr(p, request.find("\r\n", p) - p);
}

std::string firstLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// A server that answers every request on a connection with `answer`.
LoopbackServer::Handler answering(LoopbackServer*& self, const std::string& answer, bool keepAlive = false)
{
    return [&self, answer, keepAlive](int fd, int) {
        do {
            std::string req = zvtest::readRequest(fd);
            if (req.empty()) return;
            self->record(req);
            zvtest::sendAll(fd, answer);
        } while (keepAlive);
    };
}

struct Client {
    Client()
    {
        client.set(&socket);
        client.readTimeoutSeconds = 3;
    }
    int get(const std::string& url)
    {
        body = nullptr;
        length = -1;
        return client.get(url.c_str(), &body, length);
    }
    int post(const std::string& url, const std::string& data)
    {
        body = nullptr;
        length = -1;
        return client.post(url.c_str(), data.data(), static_cast<int>(data.size()), &body, length);
    }
    std::string bodyText() const { return body ? std::string(body, static_cast<size_t>(length)) : "<null>"; }

    Abs_Socket socket{SOCK_STREAM};
    Http_Client client;
    const char* body = nullptr;
    int length = -1;
};

std::string url(int port, const std::string& path = "/") { return "http://127.0.0.1:" + std::to_string(port) + path; }

// Stands in for the TLS socket without encryption: connectProxy opens the
// proxy connection and the following connect only names the target.
class TunnelSocket : public Abs_Socket {
public:
    TunnelSocket() : Abs_Socket(SOCK_STREAM) {}
    void connectProxy(const char* h, int p) override
    {
        Abs_Socket::connect(h, p);
        proxyMode = true;
    }
    void connect(const char* h, int p) override
    {
        named = h;
        if (proxyMode) {
            proxyMode = false;
            return;
        }
        Abs_Socket::connect(h, p);
    }
    bool proxyMode = false;
    std::string named;
};

class FailingTlsSocket : public Abs_Socket {
public:
    FailingTlsSocket() : Abs_Socket(SOCK_STREAM) {}
    void connect(const char*, int) override {}
    void write(const unsigned char*, unsigned int) override { throw abs_tls_exception("handshake failure", 2, 40); }
};

// A CONNECT proxy: checks the proxy authorization, opens the target and relays
// bytes both ways until one side closes.
struct ConnectProxy {
    explicit ConnectProxy(std::string expectedAuth)
        : auth(std::move(expectedAuth)), server([this](int fd, int) { serve(fd); })
    {
    }
    void serve(int fd)
    {
        std::string req = zvtest::readRequest(fd);
        server.record(req);
        if (firstLine(req).compare(0, 8, "CONNECT ") != 0) return;
        if (!auth.empty() && fieldOf(req, "Proxy-Authorization") != auth) {
            zvtest::sendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        std::string target = firstLine(req).substr(8);
        int port = std::stoi(target.substr(target.find(':') + 1));
        int up = zvtest::connectTo(port);
        if (up < 0) {
            zvtest::sendAll(fd, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
            return;
        }
        zvtest::sendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            char buf[4096];
            bool closed = false;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
                ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                zvtest::sendAll(i == 0 ? up : fd, std::string(buf, static_cast<size_t>(n)));
            }
            if (closed) break;
        }
        ::close(up);
    }
    std::string auth;
    LoopbackServer server;
};

} // namespace

TEST(ZvHttpClientUrl, ParseForms)
{
    struct Case {
        const char* url;
        bool ok;
        int secure;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://example.org", true, 0, "example.org", 80, "/"},
        {"https://example.org:8443/a/b?q=1&r=2", true, 1, "example.org", 8443, "/a/b?q=1&r=2"},
        {"HTTPS://EXAMPLE.ORG/x", true, 1, "EXAMPLE.ORG", 443, "/x"},
        {"example.org/crl/list.crl", true, 0, "example.org", 80, "/crl/list.crl"},
        {"http://example.org:8080junk/p", true, 0, "example.org", 8080, "/p"},
        {"ftp://example.org/", false, 0, "", 0, ""},
        {"", false, 0, "", 0, ""},
        {"http://example.org:abc/", false, 0, "", 0, ""},
        {"http://example.org:/", false, 0, "", 0, ""},
        {"http://example.org:70000/", false, 0, "", 0, ""},
        {"http:///path", false, 0, "", 0, ""},
        // Host and path come from certificates: nothing that could end or
        // split the request line.
        {"http://exa mple.org/", false, 0, "", 0, ""},
        {"http://example.org/a b", false, 0, "", 0, ""},
        {"http://example.org/a\r\nX-Injected: 1", false, 0, "", 0, ""},
        {"http://example.org\r\nX: 1/", false, 0, "", 0, ""},
        {"http://example.org/\ttab", false, 0, "", 0, ""},
        {"http://example.org/\x7f", false, 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        Http_Client client;
        int secure = -1;
        EXPECT_EQ(c.ok, client.parseURL(c.url, secure)) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(c.secure, secure) << c.url;
        EXPECT_EQ(c.host, client.host) << c.url;
        EXPECT_EQ(c.port, client.port) << c.url;
        EXPECT_EQ(c.path, client.path) << c.url;
    }
    Http_Client client;
    int secure = -1;
    EXPECT_FALSE(client.parseURL(nullptr, secure));
    EXPECT_EQ(0, secure);
    const char* body = nullptr;
    int length = 0;
    EXPECT_EQ(1, client.get("gopher://x/", &body, length));
    EXPECT_EQ(1, client.post("http://127.0.0.1/a\r\nb", "x", 1, &body, length));
}

TEST(ZvHttpClientUrl, HeadersAndAuthorizationTexts)
{
    Http_Client c;
    c.addHeader("User-Agent", "first");
    c.addHeader(std::string("User-Agent"), std::string("second"));
    c.addHeader("X-Part", "abcdef", 3);
    c.addHeader("X-Null", nullptr, 5);
    EXPECT_STREQ("second", c.getHeader("user-agent"));
    EXPECT_STREQ("abc", c.getHeader("X-PART"));
    EXPECT_STREQ("", c.getHeader("x-null"));
    EXPECT_EQ(nullptr, c.getHeader("Missing"));

    struct Case {
        const char* user;
        const char* password;
        std::string expected;
    } cases[] = {
        {"Aladdin", "open sesame", basic("Aladdin", "open sesame")},
        {"user", nullptr, basic("user", "")},
        {nullptr, "pw", basic("", "pw")},
        {"a", "b", basic("a", "b")},
    };
    for (const Case& k : cases) {
        std::string out;
        Http_Client::buildBasicAuthorizationString(out, k.user, k.password);
        EXPECT_EQ(k.expected, out);
    }
    EXPECT_EQ("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", basic("Aladdin", "open sesame")) << "RFC 7617 example";
    std::string out;
    Http_Client::buildAuthorizationString(out, "Bearer", "abc", -1);
    EXPECT_EQ("Bearer YWJj", out);

    EXPECT_EQ(" HTTP/1.0\r\n", c.getHttpVersionHeaderString());
    c.versionSetting = 1;
    EXPECT_EQ(" HTTP/1.1\r\n", c.getHttpVersionHeaderString());
    c.versionSetting = 2;
    EXPECT_EQ("", c.getHttpVersionHeaderString());
}

TEST(ZvHttpClientUrl, MissingConfigurationParameter)
{
    try {
        throwNoCfgParamException("db.path");
        FAIL();
    } catch (const EnDb_Exception& e) {
        EXPECT_STREQ("Brak parametru konfiguracyjnego: db.path", e.what());
    }
    try {
        throwNoCfgParamException(nullptr);
        FAIL();
    } catch (const EnDb_Exception& e) {
        EXPECT_STREQ("Brak parametru konfiguracyjnego: ", e.what());
    }
}

TEST(ZvHttpClient, BodiesByEveryFraming)
{
    struct Case {
        const char* name;
        std::string answer;
        int result;
        std::string body;
    } cases[] = {
        {"declared length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0, "hello"},
        {"until close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nclosed body", 0, "closed body"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n", 0, "abcdef"},
        {"malformed head", "HTTP/1.1 200 OK\r\nbroken line\r\n\r\nx", 3, "<null>"},
        {"body shorter than declared", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort", 10, "<null>"},
        {"empty declared body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 3, "<null>"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", 5, "<null>"},
        {"TLS server", std::string("\x15\x03\x01\x00\x02\x02\x46", 7), 14, "<null>"},
    };
    for (const Case& c : cases) {
        LoopbackServer* self = nullptr;
        LoopbackServer server(answering(self, c.answer));
        self = &server;
        Client k;
        EXPECT_EQ(c.result, k.get(url(server.port, "/x?y=1"))) << c.name;
        EXPECT_EQ(c.body, k.bodyText()) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(-1, k.length) << c.name << ": outputs untouched";
        }
        ASSERT_EQ(1u, server.requests().size()) << c.name;
        std::string req = server.requests()[0];
        EXPECT_EQ("GET /x?y=1 HTTP/1.0", firstLine(req));
        EXPECT_EQ("127.0.0.1", fieldOf(req, "Host"));
    }
}

// Heads the reader refuses: the result keeps its code and lastError says
// which limit or rule the answer broke.
TEST(ZvHttpClient, RefusedHeadsSayWhy)
{
    std::string manyFields = "HTTP/1.1 200 OK\r\n";
    while (manyFields.size() < 17000) manyFields += "X-Filler: " + std::string(100, 'f') + "\r\n";
    struct Case {
        const char* name;
        std::string answer;
        int result;
        const char* error;
    } cases[] = {
        {"head above 16384 bytes", manyFields + "Content-Length: 2\r\n\r\nhi", 2,
         "naglowek odpowiedzi przekracza limit 16384 bajtow"},
        {"line above 10240 bytes", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(10300, 'l') + "\r\n\r\nhi", 2,
         "wiersz odpowiedzi przekracza limit 10240 bajtow"},
        {"Content-Length fields that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nhi",
         3, "niepoprawny wiersz statusu lub naglowka odpowiedzi"},
    };
    for (const Case& c : cases) {
        LoopbackServer* self = nullptr;
        LoopbackServer server(answering(self, c.answer));
        self = &server;
        Client k;
        EXPECT_EQ(c.result, k.get(url(server.port, "/x"))) << c.name;
        EXPECT_EQ(-1, k.length) << c.name;
        EXPECT_NE(std::string::npos, k.client.lastError.find(c.error)) << c.name << ": " << k.client.lastError;
    }
}

// One client, a refused answer and then a good one: the error text is the
// last exchange's, not a stale one.
TEST(ZvHttpClient, ErrorTextIsOfTheLastExchange)
{
    Client k;
    {
        LoopbackServer* self = nullptr;
        LoopbackServer server(answering(self, "HTTP/1.1 200 OK\r\nbroken line\r\n\r\nx"));
        self = &server;
        EXPECT_EQ(3, k.get(url(server.port, "/a")));
        EXPECT_FALSE(k.client.lastError.empty());
    }
    LoopbackServer* self = nullptr;
    LoopbackServer server(answering(self, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    self = &server;
    EXPECT_EQ(0, k.get(url(server.port, "/b")));
    EXPECT_EQ("ok", k.bodyText());
    EXPECT_EQ("", k.client.lastError);
}

TEST(ZvHttpClient, PostForms)
{
    struct Case {
        const char* name;
        std::string answer;
        int result;
        std::string body;
    } cases[] = {
        {"interim then final", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone", 0, "done"},
        {"redirect is a failure for POST", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 5, "<null>"},
        {"TLS server", std::string("\x15\x03\x01\x00\x02\x02\x46", 7), 16, "<null>"},
    };
    for (const Case& c : cases) {
        LoopbackServer* self = nullptr;
        LoopbackServer server(answering(self, c.answer));
        self = &server;
        Client k;
        k.client.addHeader("Content-Type", "application/ocsp-request");
        EXPECT_EQ(c.result, k.post(url(server.port, "/ocsp"), std::string("req\0bytes", 9))) << c.name;
        EXPECT_EQ(c.body, k.bodyText()) << c.name;
        ASSERT_EQ(1u, server.requests().size());
        std::string req = server.requests()[0];
        EXPECT_EQ("POST /ocsp HTTP/1.0", firstLine(req));
        EXPECT_EQ(0u, req.find("POST /ocsp HTTP/1.0\r\nContent-Length: 9\r\n")) << "length right after the request line";
        EXPECT_EQ("application/ocsp-request", fieldOf(req, "Content-Type"));
        EXPECT_EQ(std::string("req\0bytes", 9), req.substr(req.find("\r\n\r\n") + 4));
    }
}

TEST(ZvHttpClient, RedirectLeavesBodyAndGivesLocation)
{
    LoopbackServer* self = nullptr;
    LoopbackServer server(answering(self, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/new\r\n\r\n"));
    self = &server;
    Client k;
    EXPECT_EQ(0, k.get(url(server.port)));
    EXPECT_EQ(nullptr, k.body);
    EXPECT_EQ(-1, k.length);
    EXPECT_EQ(302, k.client.connection.statusCode);
    EXPECT_EQ("http://127.0.0.1/new", k.client.connection.location);
    EXPECT_FALSE(k.client.connected);
}

TEST(ZvHttpClient, ServerAuthorizationAndPortArgument)
{
    const std::string expected = basic("tsa", "p@ss:word");
    LoopbackServer* self = nullptr;
    LoopbackServer server([&](int fd, int) {
        std::string req = zvtest::readRequest(fd);
        self->record(req);
        zvtest::sendAll(fd, fieldOf(req, "Authorization") == expected
                                ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"
                                : "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
    });
    self = &server;
    {
        Client k;
        EXPECT_EQ(5, k.get(url(server.port)));
    }
    Client k;
    k.client.setHttpAuth("tsa", "p@ss:word");
    // The port argument wins over the URL's port.
    EXPECT_EQ(0, k.client.get("http://127.0.0.1:1/ts", server.port, &k.body, k.length));
    EXPECT_EQ("ok", k.bodyText());
    EXPECT_EQ("<absent>", fieldOf(server.requests().back(), "Proxy-Authorization"));
}

TEST(ZvHttpClient, PlainRequestThroughProxy)
{
    LoopbackServer* self = nullptr;
    LoopbackServer proxy(answering(self, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nvia"));
    self = &proxy;
    Client k;
    k.client.setProxy("127.0.0.1", proxy.port, "puser", "ppass");
    k.client.setHttpAuth("suser", "spass");
    EXPECT_EQ(0, k.get("http://crl.example:8080/list.crl"));
    EXPECT_EQ("via", k.bodyText());
    std::string req = proxy.requests().at(0);
    EXPECT_EQ("GET http://crl.example:8080/list.crl HTTP/1.0", firstLine(req));
    EXPECT_EQ(basic("puser", "ppass"), fieldOf(req, "Proxy-Authorization"));
    EXPECT_EQ(basic("suser", "spass"), fieldOf(req, "Authorization"));
    EXPECT_EQ("crl.example", fieldOf(req, "Host"));
}

TEST(ZvHttpClient, TunnelThroughConnectProxy)
{
    LoopbackServer* self = nullptr;
    LoopbackServer target(answering(self, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret"));
    self = &target;
    ConnectProxy proxy(basic("puser", "ppass"));

    TunnelSocket socket;
    Http_Client client;
    client.set(&socket);
    client.readTimeoutSeconds = 3;
    client.setProxy("127.0.0.1", proxy.server.port, "puser", "ppass");
    client.setHttpAuth("suser", "spass");
    // Even a Proxy-Authorization field left in the map stays out of the tunnel.
    client.addProxyAuthHeader();
    const char* body = nullptr;
    int length = 0;
    std::string u = "https://127.0.0.1:" + std::to_string(target.port) + "/ocsp";
    ASSERT_EQ(0, client.get(u.c_str(), &body, length)) << client.lastError;
    EXPECT_EQ("secret", std::string(body, static_cast<size_t>(length)));
    EXPECT_EQ("127.0.0.1", socket.named);

    std::string connectReq = proxy.server.requests().at(0);
    EXPECT_EQ("CONNECT 127.0.0.1:" + std::to_string(target.port) + " HTTP/1.0", firstLine(connectReq));
    EXPECT_EQ(basic("puser", "ppass"), fieldOf(connectReq, "Proxy-Authorization"));
    EXPECT_EQ("<absent>", fieldOf(connectReq, "Authorization"));

    std::string inner = target.requests().at(0);
    // Through the tunnel the origin server gets origin form, as on a direct connection.
    EXPECT_EQ("GET /ocsp HTTP/1.0", firstLine(inner));
    EXPECT_EQ(basic("suser", "spass"), fieldOf(inner, "Authorization"));
    EXPECT_EQ("<absent>", fieldOf(inner, "Proxy-Authorization")) << "proxy credentials reached the server";

    // POST through the tunnel, on a fresh client.
    TunnelSocket socket2;
    Http_Client poster;
    poster.set(&socket2);
    poster.readTimeoutSeconds = 3;
    poster.setProxy("127.0.0.1", proxy.server.port, "puser", "ppass");
    EXPECT_EQ(0, poster.post(u.c_str(), "data", 4, &body, length)) << poster.lastError;
    inner = target.requests().at(1);
    EXPECT_EQ("POST /ocsp HTTP/1.0", firstLine(inner));
    EXPECT_EQ("4", fieldOf(inner, "Content-Length"));
}

TEST(ZvHttpClient, TunnelRefusedByProxy)
{
    ConnectProxy proxy(basic("puser", "right"));
    TunnelSocket socket;
    Http_Client client;
    client.set(&socket);
    client.readTimeoutSeconds = 3;
    client.setProxy("127.0.0.1", proxy.server.port, "puser", "wrong");
    const char* body = nullptr;
    int length = 0;
    EXPECT_EQ(5, client.get("https://127.0.0.1:9/x", &body, length));
    EXPECT_EQ(407, client.connection.statusCode);
    EXPECT_FALSE(client.connected);
}

TEST(ZvHttpClient, TlsFailureKeepsAlertNumbers)
{
    FailingTlsSocket socket;
    Http_Client client;
    client.set(&socket);
    const char* body = nullptr;
    int length = 0;
    EXPECT_EQ(15, client.get("https://127.0.0.1:1/x", &body, length));
    EXPECT_EQ(2, client.tlsAlertLevel);
    EXPECT_EQ(40, client.tlsAlertDescription);
    EXPECT_EQ("handshake failure", client.lastError);
}

TEST(ZvHttpClient, InjectedFieldIsRefusedBeforeAnythingIsSent)
{
    LoopbackServer* self = nullptr;
    LoopbackServer server(answering(self, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"));
    self = &server;
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {{"CR LF", "a\r\nX-Injected: 1"}, {"LF", "a\nb"}, {"NUL", std::string("a\0b", 3)}, {"ESC", "a\x1b"}};
    for (const Case& c : cases) {
        Client k;
        k.client.addHeader("X-Test", c.value);
        EXPECT_EQ(14, k.get(url(server.port))) << c.name;
        EXPECT_NE(std::string::npos, k.client.lastError.find("X-Test")) << c.name;
    }
    Client bad;
    bad.client.addHeader("Bad Name", "v");
    EXPECT_EQ(14, bad.get(url(server.port)));
    Abs_Socket::Sleep(50);
    EXPECT_EQ(0, server.connections()) << "nothing may reach the server";

    Client fine;
    fine.client.addHeader("User-Agent", "Signer 3.9 (blank and\ttab allowed)");
    EXPECT_EQ(0, fine.get(url(server.port)));
}

TEST(ZvHttpClient, StallingServerTimesOut)
{
    LoopbackServer server([](int fd, int) {
        zvtest::readRequest(fd);
        zvtest::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
        zvtest::readFor(fd, 2500, [](const std::string&) { return false; });
    });
    Client k;
    k.client.readTimeoutSeconds = 1;
    EXPECT_EQ(4, k.get(url(server.port)));
    EXPECT_TRUE(k.client.connected) << "a time-out leaves the connection for a later exchange";
}

TEST(ZvHttpClient, DeadlineShortensTheReadAndEndsLateRequests)
{
    LoopbackServer server([](int fd, int) {
        zvtest::readRequest(fd);
        zvtest::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
        zvtest::readFor(fd, 3000, [](const std::string&) { return false; });
    });
    // The read time-out alone would wait 10 s.
    Client k;
    k.client.readTimeoutSeconds = 10;
    const int64_t start = Http_Client::steadyNowMs();
    k.client.deadlineMs = start + 700;
    EXPECT_EQ(4, k.get(url(server.port)));
    const int64_t spent = Http_Client::steadyNowMs() - start;
    EXPECT_GE(spent, 600);
    EXPECT_LT(spent, 2000);

    // Past the deadline nothing is sent.
    Client late;
    late.client.deadlineMs = Http_Client::steadyNowMs() - 1;
    const int before = server.connections();
    EXPECT_EQ(4, late.get(url(server.port)));
    EXPECT_EQ(before, server.connections());
    // A client that was given no limit still has one.
    EXPECT_EQ(64u * 1024u * 1024u, Http_Client().maxBodySize);
}

TEST(ZvHttpClient, BodyAboveMaximum)
{
    LoopbackServer* self = nullptr;
    LoopbackServer server(answering(self, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"));
    self = &server;
    Client k;
    k.client.maxBodySize = 5;
    EXPECT_EQ(2, k.get(url(server.port)));
}

TEST(ZvHttpClient, ConnectResults)
{
    Client refused;
    EXPECT_EQ(13, refused.get(url(zvtest::unusedPort())));
    EXPECT_FALSE(refused.client.lastError.empty());

    LoopbackServer server([](int fd, int) { zvtest::readFor(fd, 200, [](const std::string&) { return false; }); });
    Client k;
    EXPECT_EQ(0, k.client.connect("127.0.0.1", server.port));
    EXPECT_EQ(12, k.client.connect("127.0.0.1", server.port));
    k.client.disconnect();
    EXPECT_FALSE(k.client.connected);
}

TEST(ZvHttpClient, ConnectTimeoutOnAFullBacklog)
{
    // A listener whose queue is full: the connection request gets no answer.
    zvtest::FullListener listener;
    ASSERT_TRUE(listener.full());
    Client k;
    k.client.connectTimeoutSeconds = 1;
    EXPECT_EQ(4, k.client.connect("127.0.0.1", listener.port));
    EXPECT_FALSE(k.client.connected);
}

TEST(ZvHttpClient, DeadConnectionIsMadeAgain)
{
    // Answers without "Connection: close" and then closes: the client keeps its
    // flag, and the next exchange must notice the dead connection.
    LoopbackServer* self = nullptr;
    LoopbackServer server(answering(self, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    self = &server;
    Client k;
    EXPECT_EQ(0, k.get(url(server.port)));
    EXPECT_TRUE(k.client.connected);
    Abs_Socket::Sleep(50);
    EXPECT_EQ(0, k.get(url(server.port, "/again"))) << k.client.lastError;
    EXPECT_EQ("ok", k.bodyText());
    EXPECT_EQ(2, server.connections());
    // At once again: whether or not the close has arrived yet, the exchange succeeds.
    EXPECT_EQ(0, k.get(url(server.port, "/third"))) << k.client.lastError;
    EXPECT_EQ(3, server.connections());
}

TEST(ZvHttpClient, LiveConnectionIsReusedAndCloseIsHonoured)
{
    LoopbackServer* self = nullptr;
    LoopbackServer server(answering(self, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true));
    self = &server;
    Client k;
    EXPECT_EQ(0, k.get(url(server.port, "/1")));
    EXPECT_EQ(0, k.get(url(server.port, "/2")));
    EXPECT_EQ(1, server.connections());
    EXPECT_EQ(2u, server.requests().size());

    LoopbackServer* self2 = nullptr;
    LoopbackServer closing(answering(self2, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"));
    self2 = &closing;
    Client c;
    EXPECT_EQ(0, c.get(url(closing.port)));
    EXPECT_FALSE(c.client.connected);
}

TEST(ZvHttpClient, KeptConnectionClosedBeforeTheAnswerIsMadeAgain)
{
    LoopbackServer* self = nullptr;
    LoopbackServer server([&](int fd, int index) {
        std::string req = zvtest::readRequest(fd);
        self->record(req);
        zvtest::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        if (index == 0) {
            // Takes the next request on the kept connection, then drops it unanswered.
            self->record(zvtest::readRequest(fd));
        }
    });
    self = &server;
    Client k;
    EXPECT_EQ(0, k.get(url(server.port, "/1")));
    EXPECT_EQ(0, k.get(url(server.port, "/2"))) << k.client.lastError;
    EXPECT_EQ("ok", k.bodyText());
    EXPECT_EQ(2, server.connections());
    ASSERT_EQ(3u, server.requests().size());
    EXPECT_EQ("GET /2 HTTP/1.0", firstLine(server.requests()[2]));
}

namespace {

// Reports a closed peer on its first `failures` writes.
class ClosingSocket : public Abs_Socket {
public:
    explicit ClosingSocket(int failures) : Abs_Socket(SOCK_STREAM), left(failures) {}
    void write(const unsigned char* data, unsigned int length) override
    {
        if (left > 0) {
            --left;
            throw abs_closed_exception("peer closed");
        }
        Abs_Socket::write(data, length);
    }
    int left;
};

} // namespace

TEST(ZvHttpClient, ClosedPeerIsRetriedOnce)
{
    LoopbackServer* self = nullptr;
    LoopbackServer server([&](int fd, int) {
        std::string req = zvtest::readRequest(fd, 1000);
        if (req.empty()) return;
        self->record(req);
        zvtest::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    self = &server;
    struct Case {
        int failures;
        int result;
        size_t requests;
    } cases[] = {{1, 0, 1}, {2, 10, 0}};
    size_t before = 0;
    for (const Case& c : cases) {
        ClosingSocket socket(c.failures);
        Http_Client client;
        client.set(&socket);
        client.readTimeoutSeconds = 3;
        const char* body = nullptr;
        int length = 0;
        std::string u = url(server.port, "/r");
        EXPECT_EQ(c.result, client.get(u.c_str(), &body, length)) << c.failures;
        Abs_Socket::Sleep(50);
        EXPECT_EQ(before + c.requests, server.requests().size()) << c.failures;
        before = server.requests().size();
    }
}

TEST(ZvHttpClient, SecureGetTakesOnlyTwoHundred)
{
    // Without a proxy the "TLS" socket is a plain connection here; the answer
    // handling of the secure form is what is checked.
    LoopbackServer* self = nullptr;
    LoopbackServer server(answering(self, "HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1/x\r\n\r\n"));
    self = &server;
    TunnelSocket socket;
    Http_Client client;
    client.set(&socket);
    client.readTimeoutSeconds = 3;
    client.setHttpAuth("u", "p");
    const char* body = nullptr;
    int length = 0;
    std::string u = "https://127.0.0.1:" + std::to_string(server.port) + "/s";
    EXPECT_EQ(5, client.get(u.c_str(), &body, length));
    EXPECT_EQ("127.0.0.1", socket.named) << "the target is named to the socket";
    std::string req = server.requests().at(0);
    EXPECT_EQ("GET /s HTTP/1.0", firstLine(req));
    EXPECT_EQ(basic("u", "p"), fieldOf(req, "Authorization"));
}
