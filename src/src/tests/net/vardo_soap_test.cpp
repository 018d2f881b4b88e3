// The remote-seal client end to end: the real connector and gSOAP runtime
// against the service double generated from the same wire schema, in clear
// and over our TLS.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>

#include "src/src/net/soapcryptctx.h"
#include "src/src/tests/net/vardo_server.h"
#include "src/src/net/vardoconnector.h"

#ifdef VARDO_SEAL_SERVER

namespace {

const unsigned char kDigestInfo[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04,
                                     0x02, 0x01, 0x05, 0x00, 0x04, 0x20, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                     0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13,
                                     0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};

std::string hexOf(const unsigned char* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

class VardoSoap : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new VardoSealServer({"--count", "200"}); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(0, server->port) << "the seal service double did not start";
        connector.init(nullptr, server->url().c_str(), CtxProxyParam());
    }
    int signAs(const std::string& session, std::string& signature)
    {
        return connector.sign(signature, session.c_str(), kDigestInfo, sizeof kDigestInfo);
    }

    static VardoSealServer* server;
    VardoServiceConnector connector;
};

VardoSealServer* VardoSoap::server = nullptr;

TEST_F(VardoSoap, SuccessCarriesTheSignatureAndSendsOnlySessionAndHash)
{
    EXPECT_FALSE(connector.tlsOn());
    std::string signature;
    ASSERT_EQ(0, signAs("seal-session-1", signature));
    EXPECT_EQ("SIG(" + std::string(reinterpret_cast<const char*>(kDigestInfo), sizeof kDigestInfo) + ")", signature);
    const auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("REQUEST session=seal-session-1 hash=" + hexOf(kDigestInfo, sizeof kDigestInfo) +
                  " password=0 description=0",
              requests.back());
    // The connector can be used again, and initialised again.
    ASSERT_EQ(0, signAs("seal-session-2", signature));
    connector.init(nullptr, server->url().c_str(), CtxProxyParam());
    ASSERT_EQ(0, signAs("seal-session-3", signature));
}

TEST_F(VardoSoap, EveryServiceCodeTypedAndRaw)
{
    // Service code n: the typed exception through the table, the same
    // exception as raw detail by number plus one.
    const int typed[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 14, 15, 16, 17, 18, 19};
    for (int n = 0; n < 19; ++n) {
        std::string signature = "untouched";
        EXPECT_EQ(typed[n], signAs("fault:" + std::to_string(n), signature)) << "typed " << n;
        EXPECT_EQ(n + 1, signAs("raw:" + std::to_string(n), signature)) << "raw " << n;
        EXPECT_EQ("untouched", signature);
    }
}

TEST_F(VardoSoap, FaultShapes)
{
    struct Case {
        const char* session;
        int want;
    } cases[] = {
        {"fault:11,2", 9},    // the first of two codes counts
        {"fault:2,11", 3},
        {"fault:", 7},        // an exception without a code
        {"raw-junk", 7},      // a raw detail that is no WSSignException
        {"raw:x", 7},         // a raw exception whose code has no number
        {"empty-detail", 7},  // a detail with nothing in it
        {"nodetail", 20},     // a fault without detail
        {"noreturn", 1},      // a success without a signature
    };
    for (const Case& c : cases) {
        std::string signature = "untouched";
        EXPECT_EQ(c.want, signAs(c.session, signature)) << c.session;
        EXPECT_EQ("untouched", signature) << c.session;
    }
}

TEST_F(VardoSoap, TheConfiguredServiceNamespaceIsTheOneRead)
{
    // The same typed refusal: read as the service's own under the service's
    // namespace, not taken from a service of another namespace.
    std::string signature;
    EXPECT_EQ(9, signAs("fault:11", signature));
    VardoServiceConnector other;
    other.setServiceNamespace("http://other.invalid/signService");
    other.init(nullptr, server->url().c_str(), CtxProxyParam());
    EXPECT_EQ(20, static_cast<int>(other.sign(signature, "fault:11", kDigestInfo, sizeof kDigestInfo)));
    EXPECT_NE(0, static_cast<int>(other.sign(signature, "seal-session", kDigestInfo, sizeof kDigestInfo)));
}

TEST_F(VardoSoap, ErrorTextsForTheUser)
{
    connector.setHelpLine("+48 00 000 00 00", "help@seal.invalid");
    std::string signature;
    ASSERT_EQ(14, signAs("fault:13", signature));
    EXPECT_EQ("violations 13", connector.normalizeErrorText(""));
    ASSERT_EQ(20, signAs("nodetail", signature));
    EXPECT_EQ("Błąd podczas komunikacji z serwerem. Skontaktuj się z infolinią Dalvon pod numerem tel. "
              "+48 00 000 00 00 lub wysyłając mail na adres help@seal.invalid.",
              connector.normalizeErrorText(""));
    EXPECT_EQ("", connector.getErrorString());
    std::string out = "kept";
    EXPECT_TRUE(connector.canDecodeString("a", "b", out));
    EXPECT_FALSE(connector.canDecodeString("a", nullptr, out));
    EXPECT_EQ("kept", out);
}

TEST(VardoTransport, NoServiceOrNoInitIsATransportFailure)
{
    std::string signature = "untouched";
    VardoServiceConnector idle;
    EXPECT_EQ(20, static_cast<int>(idle.sign(signature, "s", kDigestInfo, sizeof kDigestInfo)));
    // A port nobody listens on.
    int closedPort = 0;
    {
        uint16_t p = 0;
        tlspeer::Socket listener = tlspeer::Socket::listenLoopback(p);
        closedPort = p;
    }
    VardoServiceConnector c;
    c.init(nullptr, ("http://127.0.0.1:" + std::to_string(closedPort) + "/signService").c_str(), CtxProxyParam());
    EXPECT_EQ(20, static_cast<int>(c.sign(signature, "s", kDigestInfo, sizeof kDigestInfo)));
    EXPECT_EQ("untouched", signature);
}

TEST(VardoTransport, InitRefusesABadAddressAndKeepsTheOldOne)
{
    VardoServiceConnector c;
    c.init(nullptr, "https://seal.example/signService", CtxProxyParam());
    EXPECT_TRUE(c.tlsOn());
    EXPECT_EQ("http://seal.example:443/signService", c.endpoint());
    try {
        c.init(nullptr, "https://seal.example", CtxProxyParam());
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("invalid address", e.what());
    }
    EXPECT_EQ("http://seal.example:443/signService", c.endpoint());
}

TEST(VardoTransport, SignsOverOurTls)
{
    ASSERT_TRUE(tlspeer::sessionPki().ok);
    const std::string keyfile = tlspeer::sessionPki().file("vardo-seal-server.pem");
    suitetest::writeFile(keyfile, suitetest::readFile<std::string>(tlspeer::sessionPki().file("srv-rsa.key")) +
                                      suitetest::readFile<std::string>(tlspeer::sessionPki().file("srv-rsa.pem")));
    VardoSealServer server({"--tls", keyfile, "--count", "10"});
    ASSERT_NE(0, server.port);
    tlspeer::SessionCore core;
    VardoServiceConnector c;
    c.init(&core.ctx, server.url("https", "localhost").c_str(), CtxProxyParam());
    ASSERT_TRUE(c.tlsOn());
    std::string signature;
    ASSERT_EQ(0, static_cast<int>(c.sign(signature, "over-tls", kDigestInfo, sizeof kDigestInfo))) << c.transport().errorText();
    EXPECT_EQ(sizeof kDigestInfo + 5, signature.size());
    EXPECT_EQ(9, static_cast<int>(c.sign(signature, "fault:10", kDigestInfo, sizeof kDigestInfo)));

    // A server whose certificate comes from a root our context does not
    // trust: a TLS failure, and nothing signed.
    suitetest::ScratchDir dir;
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem"
                                    " -subj /CN=localhost -addext subjectAltName=DNS:localhost -days 2 && cat k.pem c.pem > kc.pem"));
    VardoSealServer stranger({"--tls", dir.file("kc.pem"), "--count", "5"});
    ASSERT_NE(0, stranger.port);
    VardoServiceConnector d;
    d.init(&core.ctx, stranger.url("https", "localhost").c_str(), CtxProxyParam());
    signature = "untouched";
    EXPECT_EQ(20, static_cast<int>(d.sign(signature, "over-tls", kDigestInfo, sizeof kDigestInfo)));
    EXPECT_EQ("untouched", signature);
    EXPECT_FALSE(d.transport().errorText().empty());
    EXPECT_TRUE(stranger.requests().empty());
}

}  // namespace

#endif
