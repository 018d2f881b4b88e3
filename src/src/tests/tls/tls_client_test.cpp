// The client handshake: ClientHellos and the answers to crafted ServerHellos
// in memory, then whole connections to `openssl s_server` and `gnutls-serv`
// on loopback (every version, suite, key kind and group; resumption,
// HelloRetryRequest, client certificates, renegotiation, KeyUpdate, the host
// name), the secrets against the server's key log, and misbehaving servers
// made by changing a real server's flight, each ending in its alert.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tls/certificatemsg.h"
#include "src/src/tls/certificaterequestmsg.h"
#include "src/src/tls/certificaterequestmsg13.h"
#include "src/src/tls/clienthellomsg.h"
#include "dbconfig.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/src/tls/sessionparameters.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "src/src/tls/tls13ecdhe.h"
#include "src/src/tests/tls/tls_gnutls_peer.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsctx.h"
#include "src/src/tls/tlsrecord.h"
#include "src/src/tls/encryptedextensionsmsg.h"
#include "src/src/tls/tlssecurityparameters.h"

using namespace TLSAPI;
using namespace tlspeer;

namespace {

// ---- a small PKI: one root, server leaves for localhost and 127.0.0.1,
// client leaves, all made with the openssl command line.

class Pki {
public:
    Pki() { ok = build(); }
    bool sh(const std::string& cmd)
    {
        std::string out;
        const bool r = suitetest::run(dir, cmd, out);
        EXPECT_TRUE(r) << cmd << "\n" << out;
        return r;
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    Bytes der(const std::string& name) { return suitetest::readFile<Bytes>(dir.file(name + ".der")); }

    suitetest::ScratchDir dir;
    bool ok = false;

private:
    bool leaf(const std::string& name, const std::string& key, const std::string& ext, const std::string& ca = "root",
              const std::string& days = "30")
    {
        const std::string newkey = key == "rsa" ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:" + key;
        return sh("openssl req -new -newkey " + newkey + " -nodes -keyout " + name + ".key -out " + name +
                  ".csr -subj /CN=" + name) &&
               sh("openssl x509 -req -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca +
                  ".key -CAcreateserial -days " + days + " -out " + name + ".pem -extfile " + ext + ".ext") &&
               sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der") &&
               sh("openssl pkcs8 -topk8 -nocrypt -in " + name + ".key -outform DER -out " + name + ".p8");
    }
    bool build()
    {
        suitetest::writeFile(dir.file("server.ext"),
                             "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                             "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n"
                             "authorityKeyIdentifier=keyid\nsubjectKeyIdentifier=hash\n");
        suitetest::writeFile(dir.file("client.ext"),
                             "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=clientAuth\n"
                             "authorityKeyIdentifier=keyid\nsubjectKeyIdentifier=hash\n");
        return sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj '/CN=Client Test "
                  "Root' -days 30 -addext basicConstraints=critical,CA:TRUE -addext "
                  "keyUsage=critical,keyCertSign,cRLSign") &&
               sh("openssl x509 -in root.pem -outform DER -out root.der") && leaf("rsa", "rsa", "server") &&
               leaf("ec", "P-256", "server") && leaf("rsa2", "rsa", "server") && leaf("crsa", "rsa", "client") && leaf("cec", "P-256", "client") &&
               leaf("cec384", "P-384", "client") &&
               // A server leaf that expired a day ago, and one under a root nobody trusts.
               leaf("expired", "P-256", "server", "root", "-1") &&
               sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout stranger.key -out "
                  "stranger.pem -subj /CN=Stranger -days 30 -addext basicConstraints=critical,CA:TRUE") &&
               leaf("alien", "P-256", "server", "stranger");
    }
};

Pki& pki()
{
    static Pki p;
    return p;
}

std::shared_ptr<SignedCertificate> certOf(const Bytes& d)
{
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_EQ(static_cast<long>(d.size()),
              c->readFromBuff(reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()), 0));
    return c;
}

// A core context that trusts the test root, with a memory database and the
// network off; `client` names the user certificate ("crsa", "cec", or none).
struct CoreContext {
    explicit CoreContext(const std::string& client = "", unsigned char salt = 0)
    {
        static int counter = 0;
        profile.reset(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        ctx.profile = profile.get();
        DbConfig& config = profile->getDbConfig();
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", ("tlsclient" + std::to_string(counter++)).c_str());
        ctx.dbManager.init(&config);
        EXPECT_EQ(1, ctx.dbManager.createDb());
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.cfgManager.setIntOpt(55, 0, true);
        ctx.keyManager.certsWithDesc.push_back({certOf(pki().der("root")), KeyManager::KML_USER_LIST});
        seedFixed(ctx, salt);
        if (!client.empty()) {
            ctx.keyManager.signCert = certOf(pki().der(client));
            const Bytes key = suitetest::readFile<Bytes>(pki().file(client + ".p8"));
            EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
        }
    }
    ~CoreContext()
    {
        ctx.dbManager.deinit();
        ctx.profile = nullptr;
    }
    std::unique_ptr<MrvProfile> profile;
    MRVctx ctx;
};

void setOpt(TLSContext& c, TLSOption id, unsigned long v)
{
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
    c.setOption(id, b, 8);
}

// With TLS_CLIENT_FUZZ_CORPUS set, the server bytes a test hands to a client
// that the fuzz target tls_client_conn makes alike are written there as seeds.
void saveSeed(const std::string& name, unsigned mode, TLSCipherSuite suite, const Bytes& serverBytes)
{
    const char* dirName = std::getenv("TLS_CLIENT_FUZZ_CORPUS");
    if (dirName == nullptr || *dirName == 0)
        return;
    Bytes seed{static_cast<unsigned char>(mode), static_cast<unsigned char>(suite >> 8),
               static_cast<unsigned char>(suite), 0};
    seed.insert(seed.end(), serverBytes.begin(), serverBytes.end());
    std::string file = name;
    for (char& ch : file)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    suitetest::writeFile(std::string(dirName) + "/" + file, seed);
}

struct Versions {
    bool v10 = true, v11 = true, v12 = true, v13 = true;
};

// A client context with these suites and versions; CRL checks off (the test
// PKI publishes none).
std::unique_ptr<TLSContext> clientContext(const std::vector<TLSCipherSuite>& suites, Versions v = Versions())
{
    auto c = std::make_unique<TLSContext>(true);
    c->setCipherSuites(suites.data(), static_cast<long>(suites.size()));
    setOpt(*c, TLS_USE_VERSION_10, v.v10);
    setOpt(*c, TLS_USE_VERSION_11, v.v11);
    setOpt(*c, TLS_USE_VERSION_12, v.v12);
    setOpt(*c, TLS_USE_VERSION_13, v.v13);
    setOpt(*c, TLS_IGNORE_CRL_CHECK, 1);
    return c;
}

// Rows that test a 3DES suite switch on its setting (off by default).
void allow3desFor(TLSContext& c, const std::vector<TLSCipherSuite>& suites)
{
    for (TLSCipherSuite s : suites)
        if (s == 0x000A || s == 0x0016)
            setOpt(c, TLS_USE_3DES, 1);
}

std::unique_ptr<TLSClientConnection> connectionOf(TLSContext& c, MRVctx& ctx, const std::string& name = "localhost")
{
    TLSSession* s = nullptr;
    EXPECT_EQ(0, c.createSession(&s, &ctx));
    std::unique_ptr<TLSClientConnection> conn(dynamic_cast<TLSClientConnection*>(s));
    EXPECT_NE(conn, nullptr);
    if (conn)
        conn->serverName = name;
    return conn;
}

// ---- in memory

// The handshake messages of plaintext records.
std::vector<Bytes> messagesOf(const Bytes& records)
{
    Bytes stream;
    std::size_t p = 0;
    while (p + 5 <= records.size()) {
        const std::size_t n = std::size_t(records[p + 3]) << 8 | records[p + 4];
        if (records[p] == CT_HANDSHAKE)
            stream.insert(stream.end(), records.begin() + p + 5, records.begin() + p + 5 + n);
        p += 5 + n;
    }
    return splitHandshake(stream);
}

std::unique_ptr<ClientHelloMsg> helloOf(const Bytes& message)
{
    auto hello = std::make_unique<ClientHelloMsg>(nullptr, 0);
    InputBuffer in(message.data() + 4, message.size() - 4);
    EXPECT_EQ(hello->read(in), IO_OK);
    return hello;
}

// Drives one connection by hand: the ClientHello it writes, and what it
// answers to records given to it.
struct Driven {
    Driven(const std::vector<TLSCipherSuite>& suites, Versions v = Versions(), const std::string& user = "")
        : core(user), context(clientContext(suites, v)), conn(connectionOf(*context, core.ctx))
    {
    }
    // 0 with the ClientHello, or the failing status.
    int start()
    {
        long n = 0;
        unsigned char none = 0;
        OutputBuffer out, app;
        const int st = conn->unprotect(&none, &n, out, app);
        sent = bytesOf(out);
        return st;
    }
    int feed(const Bytes& records)
    {
        long n = static_cast<long>(records.size());
        OutputBuffer out, app;
        const int st = conn->unprotect(records.data(), &n, out, app);
        sent = bytesOf(out);
        return st;
    }
    std::unique_ptr<ClientHelloMsg> hello() const
    {
        const std::vector<Bytes> m = messagesOf(sent);
        EXPECT_FALSE(m.empty());
        return m.empty() ? nullptr : helloOf(m.back());
    }
    int alert() const
    {
        TLSAlertLevel l = 0;
        TLSAlertDescription d = 0;
        return conn->getAlert(l, d) == 0 ? d : -1;
    }

    CoreContext core;
    std::unique_ptr<TLSContext> context;
    std::unique_ptr<TLSClientConnection> conn;
    Bytes sent;
};

Bytes wireOf(const HandshakeMsg& m)
{
    OutputBuffer out;
    m.write(out);
    return bytesOf(out);
}

Bytes record(const HandshakeMsg& m, uint16_t version = 0x0303)
{
    OutputBuffer out;
    m.write(out);
    return plainRecord(CT_HANDSHAKE, version, bytesOf(out));
}

// A ServerHello answering `hello`: its session id, the first share's point
// echoed (a valid point of the group) for TLS 1.3, an empty
// renegotiation_info below.
ServerHelloMsg answer(const ClientHelloMsg& hello, uint16_t version, TLSCipherSuite suite)
{
    ServerHelloMsg sh(nullptr, 0);
    sh.setProtocolVersion(VarLenInt<2>(version));
    for (std::size_t i = 0; i < Random::SIZE; ++i)
        sh.random.bytes[i] = static_cast<unsigned char>(0xA0 + i);
    sh.setCipherSuite(suite);
    if (version == 0x0304) {
        sh.setSessionID(hello.getSessionID());
        sh.setProtocolVersionExtension(TLS_VERSION_34);
        KeyShareList shares;
        if (hello.getKeyShareExtension(shares) && !shares.items.empty())
            sh.setServerKeyShare(shares.items.front());
    } else {
        sh.setRenegotiationInfoExtension(RenegotiationInfo());
    }
    return sh;
}

std::vector<uint16_t> wireSuites(const ClientHelloMsg& h)
{
    std::vector<uint16_t> out;
    for (const VarLenInt<2>& s : h.cipherSuites)
        out.push_back(s.value);
    return out;
}

TEST(ClientHello, OffersWhatTheOptionsAllowInTableOrder)
{
    Driven d({0x1302, 0xC02F, 0x1301, 0x002F});
    ASSERT_EQ(d.start(), 0);
    auto h = d.hello();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->clientVersion.value, 0x0303);
    EXPECT_EQ(h->getSessionID().size(), 32u);
    EXPECT_EQ(wireSuites(*h), (std::vector<uint16_t>{0x1302, 0x1301, 0xC02F, 0x002F}));
    ASSERT_EQ(h->compressionMethods.size(), 1u);
    EXPECT_EQ(h->compressionMethods[0].value, 0);
    SupportedVersions versions;
    ASSERT_TRUE(h->getSupportedVersionsExtension(versions));
    std::vector<uint16_t> v;
    for (auto& x : versions.items)
        v.push_back(x.value);
    EXPECT_EQ(v, (std::vector<uint16_t>{0x0304, 0x0303, 0x0302, 0x0301}));
    SignatureAlgorithms schemes;
    ASSERT_TRUE(h->getSupportedSignatureAlgorithms(schemes));
    std::vector<uint16_t> s;
    for (auto& x : schemes.items) {
        OutputBuffer w;
        x.writeTLS(w);
        s.push_back(uint16_t(w.data[0] << 8 | w.data[1]));
    }
    // RFC 9155 section 2: clients MUST NOT include MD5 and SHA-1 in the list.
    EXPECT_EQ(s, (std::vector<uint16_t>{0x0603, 0x0503, 0x0403, 0x0806, 0x0805, 0x0804, 0x0601, 0x0501, 0x0401}));
    KeyShareList shares;
    ASSERT_TRUE(h->getKeyShareExtension(shares));
    ASSERT_EQ(shares.items.size(), 1u);
    EXPECT_EQ(shares.items[0].group, 23);
    EXPECT_EQ(shares.items[0].keyExchange.size(), 65u);
    RenegotiationInfo ri;
    EXPECT_TRUE(h->getRenegotiationInfoExtension(ri));
    EXPECT_TRUE(ri.empty());
    const TlsExtension* sni = h->getExtensionFromClientHelloExtensionList(EXT_SERVER_NAME);
    ASSERT_NE(sni, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(sni->data.bytes()), sni->data.size()).find("localhost"),
              std::string::npos);
    EXPECT_EQ(d.conn->getCurrentStep(), HS_WAIT_HELLO);
    // Asked again without input, it has nothing to say.
    EXPECT_EQ(d.start(), 1);
    EXPECT_TRUE(d.sent.empty());
}

TEST(ClientHello, VersionAndSuiteLimits)
{
    struct Case {
        const char* what;
        std::vector<TLSCipherSuite> suites;
        Versions versions;
        std::string host;
        int status;
        int alert;             // when the status is 3
        uint16_t legacy;       // else: the hello's version
        bool supportedVersions;
        bool sni;
    } cases[] = {
        {"TLS 1.2 highest", {0x1301, 0xC02F, 0x003C}, {true, true, true, false}, "localhost", 0, 0, 0x0303, false, true},
        {"TLS 1.0 alone", {0x002F}, {true, false, false, false}, "localhost", 0, 0, 0x0301, false, true},
        {"no version enabled", {0x002F}, {false, false, false, false}, "localhost", 3, ALERT_PROTOCOL_VERSION, 0, false,
         false},
        // TLS 1.3 counts as on only with a TLS 1.3 suite: no version is left.
        {"TLS 1.3 alone without a TLS 1.3 suite", {0xC02F}, {false, false, false, true}, "localhost", 3,
         ALERT_PROTOCOL_VERSION, 0, false, false},
        {"an IPv4 literal is not a server name", {0x1301, 0xC02F}, {}, "127.0.0.1", 0, 0, 0x0303, true, false},
        {"an IPv6 literal neither", {0x1301, 0xC02F}, {}, "::1", 0, 0, 0x0303, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven d(c.suites, c.versions);
        d.conn->serverName = c.host;
        ASSERT_EQ(d.start(), c.status);
        if (c.status == 3) {
            EXPECT_EQ(d.alert(), c.alert);
            EXPECT_EQ(messagesOf(d.sent).size(), 0u) << "no hello goes out";
            continue;
        }
        auto h = d.hello();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->clientVersion.value, c.legacy);
        EXPECT_EQ(h->getExtensionFromClientHelloExtensionList(EXT_SUPPORTED_VERSIONS) != nullptr, c.supportedVersions);
        EXPECT_EQ(h->getExtensionFromClientHelloExtensionList(EXT_SERVER_NAME) != nullptr, c.sni);
        if (!c.supportedVersions) {
            EXPECT_TRUE(h->getSessionID().empty());
        }
    }
}

// A context without any setting offers TLS 1.2 and 1.3 with the extended
// master secret and without 3DES; the RFC 7919 groups come along with DHE
// suites only; the extension goes only where its setting is on.
TEST(ClientHello, DefaultsOfferTls12And13WithExtendedMasterSecret)
{
    struct Case {
        const char* what;
        std::vector<TLSCipherSuite> suites;
        bool emsSetting;
        std::vector<uint16_t> offered;
        bool ffdhe;
    } cases[] = {
        {"every kind of suite", {0x1301, 0xC02F, 0x0033, 0x0016, 0x002F}, true, {0x1301, 0xC02F, 0x0033, 0x002F},
         true},
        {"no DHE suite: no finite-field group", {0x1301, 0xC02F, 0x002F}, true, {0x1301, 0xC02F, 0x002F}, false},
        {"the extended master secret off", {0x1301, 0xC02F}, false, {0x1301, 0xC02F}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreContext core("");
        TLSContext context(true);
        ASSERT_EQ(0, context.setCipherSuites(c.suites.data(), static_cast<long>(c.suites.size())));
        if (!c.emsSetting)
            setOpt(context, TLS_EXTENDED_MASTER_SECRET, 0);
        auto conn = connectionOf(context, core.ctx);
        long n = 0;
        unsigned char none = 0;
        OutputBuffer out, app;
        ASSERT_EQ(conn->unprotect(&none, &n, out, app), 0);
        const std::vector<Bytes> m = messagesOf(bytesOf(out));
        ASSERT_FALSE(m.empty());
        auto h = helloOf(m.back());
        EXPECT_EQ(wireSuites(*h), c.offered);
        SupportedVersions versions;
        ASSERT_TRUE(h->getSupportedVersionsExtension(versions));
        std::vector<uint16_t> v;
        for (auto& x : versions.items)
            v.push_back(x.value);
        EXPECT_EQ(v, (std::vector<uint16_t>{0x0304, 0x0303}));
        const TlsExtension* ems = h->getExtensionFromClientHelloExtensionList(EXT_EXTENDED_MASTER_SECRET);
        EXPECT_EQ(ems != nullptr, c.emsSetting);
        if (ems) {
            EXPECT_EQ(ems->data.size(), 0u);
        }
        SupportedGroups groups;
        ASSERT_TRUE(h->getSupportedEllipticCurvesExtension(groups));
        std::vector<uint16_t> g;
        for (auto& x : groups.items)
            g.push_back(x.value);
        std::vector<uint16_t> want = {23, 24, 25};
        if (c.ffdhe)
            want.insert(want.end(), {0x0100, 0x0101, 0x0102});
        EXPECT_EQ(g, want);
    }
}

// 0xFF33 has no outside peer: offered in table order when configured, and a
// server's choice of it keeps the raw transcript its signatures are made over.
TEST(ClientHello, SuiteFF33)
{
    for (uint16_t version : {0x0303, 0x0301}) {
        SCOPED_TRACE(version);
        Driven d({0x1301, 0x000A, 0xFF33, 0x002F});
        ASSERT_EQ(d.start(), 0);
        auto h = d.hello();
        ASSERT_NE(h, nullptr);
        // 3DES stays out without its setting.
        EXPECT_EQ(wireSuites(*h), (std::vector<uint16_t>{0x1301, 0x002F, 0xFF33}));
        const Bytes hello = messagesOf(d.sent).front();
        ServerHelloMsg sh = answer(*h, version, 0xFF33);
        sh.updateLength();
        ASSERT_EQ(d.feed(record(sh)), 0) << d.conn->errorText;
        EXPECT_EQ(d.conn->getCurrentStep(), HS_WAIT_FLIGHT);
        EXPECT_EQ(d.conn->keyExchange, KEX_DHE);
        ASSERT_NE(d.conn->securityParameters.messages, nullptr);
        Bytes both = hello;
        const Bytes shWire = wireOf(sh);
        both.insert(both.end(), shWire.begin(), shWire.end());
        EXPECT_EQ(toHex(bytesOf(*d.conn->securityParameters.messages)), toHex(both));
    }
}

// ---- answers to crafted ServerHellos

constexpr TLSAlertDescription kMissingExtension = 109;

TEST(ServerHelloAnswer, EachFaultEndsInItsAlert)
{
    using Edit = std::function<void(ServerHelloMsg&, TLSClientConnection&)>;
    struct Case {
        const char* what;
        Versions versions;
        uint16_t version;
        TLSCipherSuite suite;
        Edit edit;
        int status;
        int alert;
        HandshakeStep step;  // when accepted
    } cases[] = {
        {"TLS 1.3 accepted", {}, 0x0304, 0x1301, nullptr, 0, 0, HS_WAIT_FLIGHT},
        {"TLS 1.2 accepted", {}, 0x0303, 0xC02F, nullptr, 0, 0, HS_WAIT_FLIGHT},
        {"TLS 1.0 accepted", {}, 0x0301, 0x002F, nullptr, 0, 0, HS_WAIT_FLIGHT},
        {"downgrade marker for TLS 1.2", {}, 0x0303, 0xC02F,
         [](ServerHelloMsg& m, TLSClientConnection&) { std::memcpy(m.random.bytes + 24, "DOWNGRD\x01", 8); }, 3,
         ALERT_ILLEGAL_PARAMETER, HS_WAIT_HELLO},
        {"downgrade marker for TLS 1.1", {}, 0x0302, 0x002F,
         [](ServerHelloMsg& m, TLSClientConnection&) { std::memcpy(m.random.bytes + 24, "DOWNGRD\x00", 8); }, 3,
         ALERT_ILLEGAL_PARAMETER, HS_WAIT_HELLO},
        {"marker 01 when TLS 1.2 was the highest offer", {true, true, true, false}, 0x0303, 0xC02F,
         [](ServerHelloMsg& m, TLSClientConnection&) { std::memcpy(m.random.bytes + 24, "DOWNGRD\x01", 8); }, 0, 0,
         HS_WAIT_FLIGHT},
        {"no marker, only its first seven bytes", {}, 0x0303, 0xC02F,
         [](ServerHelloMsg& m, TLSClientConnection&) { std::memcpy(m.random.bytes + 24, "DOWNGRD\x02", 8); }, 0, 0,
         HS_WAIT_FLIGHT},
        {"compression 1", {}, 0x0303, 0xC02F, [](ServerHelloMsg& m, TLSClientConnection&) { m.compressionMethod = 1; },
         3, ALERT_ILLEGAL_PARAMETER, HS_WAIT_HELLO},
        {"compression 1 under TLS 1.3", {}, 0x0304, 0x1301,
         [](ServerHelloMsg& m, TLSClientConnection&) { m.compressionMethod = 1; }, 3, ALERT_ILLEGAL_PARAMETER,
         HS_WAIT_HELLO},
        {"TLS 1.0 while it is off", {false, true, true, true}, 0x0301, 0x002F, nullptr, 3, ALERT_PROTOCOL_VERSION,
         HS_WAIT_HELLO},
        {"a version above the offer", {true, true, true, false}, 0x0304, 0x1301, nullptr, 3, ALERT_PROTOCOL_VERSION,
         HS_WAIT_HELLO},
        {"version 0x0300", {}, 0x0300, 0x002F, nullptr, 3, ALERT_PROTOCOL_VERSION, HS_WAIT_HELLO},
        {"a TLS 1.2 suite under TLS 1.1", {}, 0x0302, 0xC02F, nullptr, 3, ALERT_HANDSHAKE_FAILURE, HS_WAIT_HELLO},
        {"a SHA-256 suite under TLS 1.0", {}, 0x0301, 0x003C, nullptr, 3, ALERT_HANDSHAKE_FAILURE, HS_WAIT_HELLO},
        {"a suite not offered", {}, 0x0303, 0xC030, nullptr, 3, ALERT_HANDSHAKE_FAILURE, HS_WAIT_HELLO},
        {"a TLS 1.3 suite under TLS 1.2", {}, 0x0303, 0x1301, nullptr, 3, ALERT_HANDSHAKE_FAILURE, HS_WAIT_HELLO},
        {"a TLS 1.2 suite under TLS 1.3", {}, 0x0304, 0xC02F, nullptr, 3, ALERT_HANDSHAKE_FAILURE, HS_WAIT_HELLO},
        {"no renegotiation_info", {}, 0x0303, 0xC02F,
         [](ServerHelloMsg& m, TLSClientConnection&) { m.extensions.clear(); }, 3, ALERT_HANDSHAKE_FAILURE,
         HS_WAIT_HELLO},
        {"no renegotiation_info, not forced", {}, 0x0303, 0xC02F,
         [](ServerHelloMsg& m, TLSClientConnection& c) {
             m.extensions.clear();
             unsigned char off = 0;
             c.options.setOption(TLS_FORCE_SECURE_RENEGOTIATION, &off, 1);
         },
         0, 0, HS_WAIT_FLIGHT},
        {"renegotiation_info not empty", {}, 0x0303, 0xC02F,
         [](ServerHelloMsg& m, TLSClientConnection&) {
             RenegotiationInfo ri;
             const unsigned char b[3] = {1, 2, 3};
             ri.assign(b, 3);
             m.setRenegotiationInfoExtension(ri);
         },
         3, ALERT_HANDSHAKE_FAILURE, HS_WAIT_HELLO},
        {"session id echo differs", {}, 0x0304, 0x1301,
         [](ServerHelloMsg& m, TLSClientConnection&) { m.sessionID[0] ^= 1; }, 3, ALERT_ILLEGAL_PARAMETER,
         HS_WAIT_HELLO},
        {"no key share", {}, 0x0304, 0x1301,
         [](ServerHelloMsg& m, TLSClientConnection&) {
             m.extensions.erase(std::remove_if(m.extensions.begin(), m.extensions.end(),
                                               [](const TlsExtension& e) { return e.type == EXT_KEY_SHARE; }),
                                m.extensions.end());
         },
         3, kMissingExtension, HS_WAIT_HELLO},
        {"a share of a group not offered", {}, 0x0304, 0x1301,
         [](ServerHelloMsg& m, TLSClientConnection&) {
             TLS13KeyShare s;
             EXPECT_TRUE(m.getServerKeyShare(s));
             s.group = 24;
             m.setServerKeyShare(s);
         },
         3, ALERT_ILLEGAL_PARAMETER, HS_WAIT_HELLO},
        {"a share not on the curve", {}, 0x0304, 0x1301,
         [](ServerHelloMsg& m, TLSClientConnection&) {
             TLS13KeyShare s;
             EXPECT_TRUE(m.getServerKeyShare(s));
             s.keyExchange.items[64].value ^= 1;
             m.setServerKeyShare(s);
         },
         3, ALERT_ILLEGAL_PARAMETER, HS_WAIT_HELLO},
        {"a PSK selected where none was offered", {}, 0x0304, 0x1301,
         [](ServerHelloMsg& m, TLSClientConnection&) { m.setSelectedPSKIdentity(VarLenInt<2>(0)); }, 3,
         ALERT_ILLEGAL_PARAMETER, HS_WAIT_HELLO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven d({0x1301, 0x1302, 0xC02F, 0x003C, 0x002F}, c.versions);
        ASSERT_EQ(d.start(), 0);
        auto h = d.hello();
        ASSERT_NE(h, nullptr);
        ServerHelloMsg sh = answer(*h, c.version, c.suite);
        if (c.edit)
            c.edit(sh, *d.conn);
        sh.updateLength();
        EXPECT_EQ(d.feed(record(sh)), c.status);
        if (c.status == 3) {
            EXPECT_EQ(d.alert(), c.alert);
        }
        EXPECT_EQ(d.conn->getCurrentStep(), c.step);
    }
}

// The server's TLS 1.0-1.2 flight out of order, after a ServerHello and,
// where the row says so, a Certificate the client accepts.
TEST(ServerFlight, MessagesOutOfPlace)
{
    const Bytes leaf = pki().der("rsa");
    CertificateMsg certificate(nullptr);
    certificate.addCertificate(leaf.data(), leaf.size());
    certificate.updateLength();
    const Bytes certificateWire = wireOf(certificate);
    CertificateRequestMsg request(TLS_VERSION_33);
    request.addCrtType(1);
    request.addSupportedSignatureAlgorithm(4, 1);
    request.updateLength();
    const Bytes requestWire = wireOf(request);
    const Bytes done = framed(HT_SERVER_HELLO_DONE, {});
    // Well-formed ECDHE parameters (P-256, a 65-byte point) and a signature.
    Bytes params = {3, 0, 23, 65, 4};
    params.insert(params.end(), 64, 1);
    for (unsigned char b : {4, 1, 0, 1, 0})
        params.push_back(b);
    const Bytes keyExchange = framed(HT_SERVER_KEY_EXCHANGE, params);
    struct Case {
        const char* what;
        TLSCipherSuite suite;
        std::vector<Bytes> flight;  // after the ServerHello
        int status;
        int alert;
    } cases[] = {
        {"ServerHelloDone before the certificate", 0xC02F, {done}, 3, ALERT_UNEXPECTED_MESSAGE},
        {"a DHE suite without ServerKeyExchange", 0x0033, {certificateWire, done}, 3, ALERT_UNEXPECTED_MESSAGE},
        {"a second Certificate", 0xC02F, {certificateWire, certificateWire}, 3, ALERT_UNEXPECTED_MESSAGE},
        {"a second CertificateRequest", 0xC02F, {certificateWire, requestWire, requestWire}, 3,
         ALERT_UNEXPECTED_MESSAGE},
        {"a CertificateVerify from a TLS 1.2 server", 0xC02F,
         {certificateWire, framed(HT_CERTIFICATE_VERIFY, {4, 1, 0, 1, 0})}, 3, ALERT_UNEXPECTED_MESSAGE},
        {"EncryptedExtensions under TLS 1.2", 0xC02F, {framed(HT_ENCRYPTED_EXTENSIONS, {0, 0})}, 3,
         ALERT_UNEXPECTED_MESSAGE},
        {"a ServerKeyExchange before the certificate", 0xC02F, {keyExchange}, 3, ALERT_UNEXPECTED_MESSAGE},
        {"a HelloRequest in the handshake is ignored", 0xC02F, {certificateWire, framed(HT_HELLO_REQUEST, {})}, 0, 0},
        {"no user certificate for a request, empty refused", 0xC02F, {certificateWire, requestWire, done}, 3,
         ALERT_HANDSHAKE_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven d({0x1301, c.suite});
        // Off, so that a request without a user certificate ends the handshake.
        setOpt(*d.context, TLS_ALLOW_EMPTY_USER_CERT, false);
        ASSERT_EQ(d.start(), 0);
        auto h = d.hello();
        ASSERT_NE(h, nullptr);
        ServerHelloMsg sh = answer(*h, 0x0303, c.suite);
        sh.updateLength();
        Bytes body = wireOf(sh);
        for (const Bytes& m : c.flight)
            body.insert(body.end(), m.begin(), m.end());
        EXPECT_EQ(d.feed(plainRecord(CT_HANDSHAKE, 0x0303, body)), c.status) << d.conn->errorText;
        if (c.status == 3) {
            EXPECT_EQ(d.alert(), c.alert);
        } else {
            EXPECT_EQ(d.conn->getCurrentStep(), HS_WAIT_FLIGHT);
        }
    }
}

// Waiting for the server's ChangeCipherSpec of a resumed session, a handshake
// message has no place.
TEST(ServerFlight, HandshakeMessageInsteadOfChangeCipherSpec)
{
    SessionParameters s;
    s.version = TLS_VERSION_33;
    s.cipherSuite = 0xC02F;
    const Bytes master(48, 0x5A), sid(32, 0x33);
    s.setMasterSecret(master.data(), master.size());
    OutputBuffer stored;
    stored.data.push_back(32);
    stored.write_fragment(sid.data(), sid.size());
    ASSERT_EQ(s.write(stored), IO_OK);
    Driven d({0x1301, 0xC02F});
    ASSERT_EQ(d.conn->setResumeParams(stored.data.data(), static_cast<long>(stored.size())), 0);
    ASSERT_EQ(d.start(), 0);
    auto h = d.hello();
    ServerHelloMsg sh = answer(*h, 0x0303, 0xC02F);
    sh.setSessionID(sid);
    sh.updateLength();
    ASSERT_EQ(d.feed(record(sh)), 0);
    EXPECT_EQ(d.conn->getCurrentStep(), HS_WAIT_CHANGE_CIPHER_SPEC);
    EXPECT_EQ(d.feed(plainRecord(CT_HANDSHAKE, 0x0303, framed(HT_SERVER_HELLO_DONE, {}))), 3);
    EXPECT_EQ(d.alert(), ALERT_INTERNAL_ERROR);
    EXPECT_EQ(d.conn->errorText, "TLSClientConnection::processMessage. invalid currenStep");
}

// HelloRetryRequest: the second hello keeps random, session id and suites,
// carries one share of the asked group and the cookie; the faults of a
// retry each end the handshake.
TEST(ServerHelloAnswer, HelloRetryRequest)
{
    auto retry = [](const ClientHelloMsg& h, uint16_t group, TLSCipherSuite suite, bool cookie) {
        ServerHelloMsg r = answer(h, 0x0304, suite);
        r.setHelloRetryRequest();
        TLS13KeyShare s;
        s.groupOnly = true;
        s.group = group;
        r.setServerKeyShare(s);
        if (cookie) {
            CookieData c;
            for (unsigned char b : {7, 8, 9})
                c.items.push_back(VarLenInt<1>(b));
            OutputBuffer w;
            c.writeTLS(w);
            r.extensions.push_back(TlsExtension(EXT_COOKIE, w.data.data(), w.size()));
        }
        r.updateLength();
        return r;
    };

    Driven d({0x1301, 0x1302, 0xC02F});
    ASSERT_EQ(d.start(), 0);
    auto first = d.hello();
    ASSERT_EQ(d.feed(record(retry(*first, 24, 0x1301, true))), 0);
    EXPECT_EQ(d.conn->getCurrentStep(), HS_WAIT_HELLO);
    auto second = d.hello();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(0, std::memcmp(first->random.bytes, second->random.bytes, 32));
    EXPECT_EQ(first->getSessionID(), second->getSessionID());
    EXPECT_EQ(wireSuites(*first), wireSuites(*second));
    KeyShareList shares;
    ASSERT_TRUE(second->getKeyShareExtension(shares));
    ASSERT_EQ(shares.items.size(), 1u);
    EXPECT_EQ(shares.items[0].group, 24);
    EXPECT_EQ(shares.items[0].keyExchange.size(), 97u);
    CookieData cookie;
    ASSERT_TRUE(second->getCookieData(cookie));
    EXPECT_EQ(cookie.size(), 3u);

    {
        SCOPED_TRACE("a second retry");
        EXPECT_EQ(d.feed(record(retry(*second, 25, 0x1301, false))), 3);
        EXPECT_EQ(d.alert(), ALERT_UNEXPECTED_MESSAGE);
    }
    {
        SCOPED_TRACE("the ServerHello changes the suite of the retry");
        Driven e({0x1301, 0x1302});
        ASSERT_EQ(e.start(), 0);
        auto h1 = e.hello();
        ASSERT_EQ(e.feed(record(retry(*h1, 24, 0x1301, false))), 0);
        auto h2 = e.hello();
        ServerHelloMsg sh = answer(*h2, 0x0304, 0x1302);
        sh.updateLength();
        EXPECT_EQ(e.feed(record(sh)), 3);
        EXPECT_EQ(e.alert(), ALERT_ILLEGAL_PARAMETER);
    }
    {
        SCOPED_TRACE("the retry's suite and group are taken");
        Driven e({0x1302, 0x1301});
        ASSERT_EQ(e.start(), 0);
        auto h1 = e.hello();
        ASSERT_EQ(e.feed(record(retry(*h1, 25, 0x1301, false))), 0);
        auto h2 = e.hello();
        ServerHelloMsg sh = answer(*h2, 0x0304, 0x1301);
        sh.updateLength();
        EXPECT_EQ(e.feed(record(sh)), 0);
        EXPECT_EQ(e.conn->getCurrentStep(), HS_WAIT_FLIGHT);
        EXPECT_EQ(e.conn->securityParameters.session.cipherSuite, 0x1301u);
        EXPECT_EQ(e.conn->securityParameters.session.namedGroup, 25);
    }
    for (uint16_t group : {23, 30}) {
        SCOPED_TRACE(group == 23 ? "a retry for the group already offered" : "a retry for an unknown group");
        Driven e({0x1301});
        ASSERT_EQ(e.start(), 0);
        auto h1 = e.hello();
        EXPECT_EQ(e.feed(record(retry(*h1, group, 0x1301, false))), 3);
        EXPECT_EQ(e.alert(), ALERT_ILLEGAL_PARAMETER);
        EXPECT_TRUE(messagesOf(e.sent).empty()) << "no second hello";
    }
}

// A TLS 1.3 session with tickets, as the application keeps it.
Bytes storedSession13(const std::vector<Bytes>& tickets)
{
    SessionParameters s;
    s.version = TLS_VERSION_34;
    s.cipherSuite = 0x1301;
    s.namedGroup = EC_SECP256R1;
    for (const Bytes& t : tickets) {
        TicketPsk psk;
        Bytes p(32, t[0]);
        psk.assign(p.data(), p.size());
        TicketBytes ticket;
        ticket.assign(t.data(), t.size());
        s.addResumptionTicket(psk, ticket, VarLenInt<4>(3600), VarLenInt<4>(5), std::time(nullptr));
    }
    OutputBuffer out;
    out.data.push_back(32);
    out.data.insert(out.data.end(), 32, 0x42);
    EXPECT_EQ(s.write(out), IO_OK);
    return bytesOf(out);
}

TEST(ServerHelloAnswer, TicketsOfferedAndTaken)
{
    struct Case {
        const char* what;
        int selected;  // -1: none
        int status;
        int alert;
        std::size_t ticketsLeft;
        bool resumed;
    } cases[] = {
        {"second ticket taken", 1, 0, 0, 1, true},
        {"identity out of range", 2, 3, ALERT_ILLEGAL_PARAMETER, 2, true},
        {"declined", -1, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven d({0x1301, 0xC02F});
        const Bytes stored = storedSession13({Bytes(20, 0x11)});
        ASSERT_EQ(d.conn->setResumeParams(stored.data(), static_cast<long>(stored.size())), 0);
        // A second ticket of the same session, as a later NewSessionTicket adds it.
        TicketPsk psk;
        Bytes p(32, 0x22);
        psk.assign(p.data(), p.size());
        TicketBytes ticket;
        Bytes t(24, 0x22);
        ticket.assign(t.data(), t.size());
        d.conn->securityParameters.session.addResumptionTicket(psk, ticket, VarLenInt<4>(3600), VarLenInt<4>(9),
                                                               std::time(nullptr));
        ASSERT_EQ(d.start(), 0);
        auto h = d.hello();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(wireSuites(*h), (std::vector<uint16_t>{0x1301})) << "only the session's suite";
        EXPECT_EQ(h->getSessionID(), Bytes(32, 0x42));
        ASSERT_FALSE(h->extensions.empty());
        EXPECT_EQ(h->extensions.back().type, EXT_PRE_SHARED_KEY) << "pre_shared_key comes last";
        PSKIdentities ids;
        PSKBinders binders;
        ASSERT_TRUE(h->getPSKExtension(ids, binders));
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(binders.items[0].size(), 32u);
        EXPECT_NE(binders.items[0].items, binders.items[1].items);

        ServerHelloMsg sh = answer(*h, 0x0304, 0x1301);
        if (c.selected >= 0)
            sh.setSelectedPSKIdentity(VarLenInt<2>(c.selected));
        sh.updateLength();
        EXPECT_EQ(d.feed(record(sh)), c.status);
        if (c.status == 3) {
            EXPECT_EQ(d.alert(), c.alert);
        }
        const auto& left = d.conn->securityParameters.session.resumptionTickets;
        EXPECT_EQ(left.size(), c.ticketsLeft);
        if (c.ticketsLeft == 1) {
            EXPECT_EQ(left.front().ticket.size(), 20u) << "the first ticket stays";
        }
        EXPECT_EQ(d.conn->abbreviated, c.resumed);
        EXPECT_EQ(d.conn->resumptionUpdated, c.selected < 0);
    }
}

TEST(ResumeParams, ImportAndExportLimits)
{
    Driven d({0xC02F});
    OutputBuffer out;
    EXPECT_EQ(d.conn->getResumeParams(out), 6) << "before the handshake";
    Bytes stored = storedSession13({Bytes(20, 0x11)});
    stored[0] = 33;
    EXPECT_EQ(d.conn->setResumeParams(stored.data(), static_cast<long>(stored.size())), 6);
    stored[0] = 32;
    EXPECT_EQ(d.conn->setResumeParams(stored.data(), 20), 6) << "cut short";
    EXPECT_EQ(d.conn->setResumeParams(stored.data(), static_cast<long>(stored.size())), 0);
    EXPECT_TRUE(d.conn->abbreviated);
}


// ---- resumed handshakes against a server made of our own key schedule

// The records of a handshake message under `suite` (null: plaintext).
Bytes protectedRecords(const Bytes& plain, uint16_t version, TLSCipherSuiteBase* suite, uint64_t& seq,
                       uint8_t type = CT_HANDSHAKE)
{
    OutputBuffer in, out;
    in.write_fragment(plain.data(), plain.size());
    EXPECT_EQ(TLSRecord::WriteTLSRecords(seq, VarLenInt<2>(version), suite, TLSContentType(type), in, out), IO_OK);
    return bytesOf(out);
}

struct ServerKeys {
    TLSSecurityParameters sp;
    std::unique_ptr<TLSCipherSuiteBase> read, write;
    ServerKeys(MRVctx& ctx, uint16_t version, TLSCipherSuite suite)
    {
        sp.connectionEnd = TLS_END_SERVER;
        sp.session.version = VarLenInt<2>(version);
        sp.session.cipherSuite = suite;
        TLSCipherSuiteBase *r = nullptr, *w = nullptr;
        EXPECT_TRUE(sp.createCipherSuites(&ctx, &r, &w));
        read.reset(r);
        write.reset(w);
    }
};

TEST(ResumedByHand, Tls12SessionId)
{
    struct Case {
        const char* what;
        int edit;  // 0 none, 1 wrong Finished, 2 another suite, 3 another session id
        int status;
        int alert;
    } cases[] = {
        {"resumed", 0, 0, 0},
        {"a wrong Finished", 1, 3, ALERT_DECRYPT_ERROR},
        {"another suite for the session", 2, 3, ALERT_HANDSHAKE_FAILURE},
        {"another session id: a full handshake follows", 3, 0, 0},
    };
    const Bytes master(48, 0x5A), sid(32, 0x33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionParameters s;
        s.version = TLS_VERSION_33;
        s.cipherSuite = 0xC02F;
        s.setMasterSecret(master.data(), master.size());
        OutputBuffer stored;
        stored.data.push_back(32);
        stored.write_fragment(sid.data(), sid.size());
        ASSERT_EQ(s.write(stored), IO_OK);

        Driven d({0x1301, 0xC02F});
        ASSERT_EQ(d.conn->setResumeParams(stored.data.data(), static_cast<long>(stored.size())), 0);
        ASSERT_EQ(d.start(), 0);
        auto h = d.hello();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getSessionID(), sid);
        EXPECT_EQ(wireSuites(*h), (std::vector<uint16_t>{0xC02F}));
        EXPECT_EQ(h->getExtensionFromClientHelloExtensionList(EXT_SUPPORTED_VERSIONS), nullptr);

        ServerHelloMsg sh = answer(*h, 0x0303, c.edit == 2 ? 0xC030 : 0xC02F);
        Bytes id = sid;
        if (c.edit == 3)
            id[0] ^= 1;
        sh.setSessionID(id);
        sh.updateLength();
        ServerKeys server(d.core.ctx, 0x0303, 0xC02F);
        server.sp.session.setMasterSecret(master.data(), master.size());
        std::memcpy(server.sp.clientRandom, h->random.bytes, 32);
        std::memcpy(server.sp.serverRandom, sh.random.bytes, 32);
        server.sp.updateHandshakeHash(messagesOf(d.sent).front().data(), messagesOf(d.sent).front().size());
        server.sp.updateHandshakeHash(&sh);
        server.sp.computeKeySet(server.write.get(), server.read.get());
        FinishedMsg fin(12);
        server.sp.computeVerifyData(TLS_END_SERVER, server.write.get(), fin.verifyData.data(), 12,
                                    server.write->getHash());
        if (c.edit == 1)
            fin.verifyData[5] ^= 0x40;
        uint64_t seq = 0;
        Bytes flight = record(sh);
        if (c.edit != 3) {
            const Bytes ccs = plainRecord(CT_CHANGE_CIPHER_SPEC, 0x0303, {1});
            const Bytes f = protectedRecords(wireOf(fin), 0x0303, server.write.get(), seq);
            flight.insert(flight.end(), ccs.begin(), ccs.end());
            flight.insert(flight.end(), f.begin(), f.end());
        }
        if (c.edit != 2) {
            // Application data and a HelloRequest after the handshake.
            const Bytes more = protectedRecords({'h', 'i', '\n'}, 0x0303, server.write.get(), seq, CT_APPLICATION_DATA);
            const Bytes request = protectedRecords({0, 0, 0, 0}, 0x0303, server.write.get(), seq);
            Bytes seed = flight;
            seed.insert(seed.end(), more.begin(), more.end());
            seed.insert(seed.end(), request.begin(), request.end());
            saveSeed(std::string("resumed 1.2 ") + c.what, 1, 0xC02F, seed);
        }
        EXPECT_EQ(d.feed(flight), c.status);
        if (c.status == 3) {
            EXPECT_EQ(d.alert(), c.alert);
            continue;
        }
        if (c.edit == 3) {
            EXPECT_EQ(d.conn->getCurrentStep(), HS_WAIT_FLIGHT);
            EXPECT_FALSE(d.conn->abbreviated);
            continue;
        }
        EXPECT_EQ(d.conn->getHandshakeStatus(), HAND_ABBR_OK);
        // Our answer: ChangeCipherSpec, then our Finished under the new keys.
        ASSERT_GE(d.sent.size(), 6u);
        EXPECT_EQ(Bytes(d.sent.begin(), d.sent.begin() + 6), (Bytes{CT_CHANGE_CIPHER_SPEC, 3, 3, 0, 1, 1}));
        server.sp.updateHandshakeHash(&fin);
        FinishedMsg want(12);
        server.sp.computeVerifyData(TLS_END_CLIENT, server.read.get(), want.verifyData.data(), 12,
                                    server.read->getHash());
        InputBuffer in(d.sent.data() + 6, d.sent.size() - 6);
        TLSRecord rec;
        rec.version = TLS_VERSION_33;
        std::size_t missing = 0;
        uint64_t readSeq = 0;
        ASSERT_EQ(rec.read(readSeq, server.read.get(), in, missing), IO_OK);
        EXPECT_EQ(toHex(bytesOf(rec.fragment)), toHex(wireOf(want)));
    }
}

// RFC 7627 on the client's side of a ServerHello: the extension answers ours
// and is empty; a resumed session keeps the kind of master secret it was made
// with, else the handshake ends with handshake_failure (section 5.3).
TEST(ResumedByHand, ExtendedMasterSecretOfTheServerHello)
{
    struct Case {
        const char* what;
        int stored;  // -1 no session to resume, else its flag
        bool emsSetting;
        bool serverEms;
        Bytes serverEmsData;
        int status;
        int alert;
        bool ems;  // the session's flag afterwards
    } cases[] = {
        {"full, with it", -1, true, true, {}, 0, 0, true},
        {"full, without it", -1, true, false, {}, 0, 0, false},
        {"full, not offered but answered", -1, false, true, {}, 3, ALERT_UNSUPPORTED_EXTENSION, false},
        {"full, not empty", -1, true, true, {0}, 3, ALERT_DECODE_ERROR, false},
        {"resumed, both with it", 1, true, true, {}, 0, 0, true},
        {"resumed, both without it", 0, true, false, {}, 0, 0, false},
        {"resumed with it, the server without", 1, true, false, {}, 3, ALERT_HANDSHAKE_FAILURE, true},
        {"resumed without it, the server with", 0, true, true, {}, 3, ALERT_HANDSHAKE_FAILURE, false},
    };
    const Bytes master(48, 0x5A), sid(32, 0x33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven d({0x1301, 0xC02F});
        if (!c.emsSetting) {
            setOpt(*d.context, TLS_EXTENDED_MASTER_SECRET, 0);
            d.conn = connectionOf(*d.context, d.core.ctx);
        }
        if (c.stored >= 0) {
            SessionParameters s;
            s.version = TLS_VERSION_33;
            s.cipherSuite = 0xC02F;
            s.extendedMasterSecret = c.stored == 1;
            s.setMasterSecret(master.data(), master.size());
            OutputBuffer stored;
            stored.data.push_back(32);
            stored.write_fragment(sid.data(), sid.size());
            ASSERT_EQ(s.write(stored), IO_OK);
            ASSERT_EQ(d.conn->setResumeParams(stored.data.data(), static_cast<long>(stored.size())), 0);
            EXPECT_EQ(d.conn->securityParameters.session.extendedMasterSecret, c.stored == 1) << "kept in the form";
        }
        ASSERT_EQ(d.start(), 0);
        auto h = d.hello();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getExtensionFromClientHelloExtensionList(EXT_EXTENDED_MASTER_SECRET) != nullptr, c.emsSetting);
        ServerHelloMsg sh = answer(*h, 0x0303, 0xC02F);
        sh.setSessionID(c.stored >= 0 ? sid : Bytes(32, 0x44));
        if (c.serverEms) {
            OutputBuffer data;
            data.data.assign(c.serverEmsData.begin(), c.serverEmsData.end());
            replaceOrAppendExtension(sh.extensions, EXT_EXTENDED_MASTER_SECRET, data);
            sh.extensionsPresent = true;
        }
        sh.updateLength();
        EXPECT_EQ(d.feed(record(sh)), c.status) << d.conn->errorText;
        if (c.status == 3) {
            EXPECT_EQ(d.alert(), c.alert);
            continue;
        }
        EXPECT_EQ(d.conn->abbreviated, c.stored >= 0);
        EXPECT_EQ(d.conn->securityParameters.session.extendedMasterSecret, c.ems);
    }
}

// TLS 1.3 with an accepted ticket: the server's flight is EncryptedExtensions
// and Finished, no certificate.
TEST(ResumedByHand, Tls13Ticket)
{
    struct Case {
        const char* what;
        bool selectPsk;
        bool wrongFinished;
        int status;
        int alert;
    } cases[] = {
        {"resumed", true, false, 0, 0},
        {"a wrong Finished", true, true, 3, ALERT_DECRYPT_ERROR},
        {"Finished after EncryptedExtensions without a PSK", false, false, 3, ALERT_UNEXPECTED_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven d({0x1301, 0xC02F});
        const Bytes stored = storedSession13({Bytes(20, 0x11)});
        ASSERT_EQ(d.conn->setResumeParams(stored.data(), static_cast<long>(stored.size())), 0);
        ASSERT_EQ(d.start(), 0);
        auto h = d.hello();
        ASSERT_NE(h, nullptr);

        ServerKeys server(d.core.ctx, 0x0304, 0x1301);
        KeyShareList shares;
        ASSERT_TRUE(h->getKeyShareExtension(shares));
        TLS13EcDhe kx(TLS_END_SERVER, &d.core.ctx);
        ASSERT_EQ(kx.generateExchangeKey(&shares.items[0]), IO_OK);
        WireBytes point;
        ASSERT_TRUE(tlsEncodePoint(*kx.getECDHClientPublicKey(), point));
        OutputBuffer shared;
        ASSERT_EQ(kx.generatePreMasterSecret(shared), IO_OK);

        ServerHelloMsg sh = answer(*h, 0x0304, 0x1301);
        TLS13KeyShare own;
        own.setDomain(EC_SECP256R1);
        own.keyExchange.assign(point.data(), point.size());
        sh.setServerKeyShare(own);
        if (c.selectPsk)
            sh.setSelectedPSKIdentity(VarLenInt<2>(0));
        sh.updateLength();
        const Bytes chWire = messagesOf(d.sent).front();
        server.sp.updateHandshakeHash(chWire.data(), chWire.size());
        server.sp.updateHandshakeHash(&sh);
        const Bytes psk(32, 0x11);
        if (c.selectPsk)
            server.sp.computeEarlySecretTLS13(LV_HASH_DHF_ALGO_SHA256, psk.data(), psk.size());
        else
            server.sp.computeEarlySecretTLS13(LV_HASH_DHF_ALGO_SHA256);
        server.sp.computeHandshakeKeySetTLS13(server.write.get(), server.read.get(), shared.data.data(), shared.size());
        server.write->keySet = server.write->nextKeySet;
        server.read->keySet = server.read->nextKeySet;
        EncryptedExtensionsMsg ee;
        server.sp.updateHandshakeHash(&ee);
        FinishedMsg fin(32);
        server.sp.computeVerifyData(TLS_END_SERVER, server.write.get(), fin.verifyData.data(), 32, LV_HASH_DHF_ALGO_SHA256);
        if (c.wrongFinished)
            fin.verifyData[31] ^= 1;
        Bytes plain = wireOf(ee);
        const Bytes f = wireOf(fin);
        plain.insert(plain.end(), f.begin(), f.end());
        uint64_t seq = 0;
        Bytes flight = record(sh);
        const Bytes enc = protectedRecords(plain, 0x0304, server.write.get(), seq);
        flight.insert(flight.end(), enc.begin(), enc.end());
        EXPECT_EQ(d.feed(flight), c.status);
        if (c.status == 3) {
            EXPECT_EQ(d.alert(), c.alert);
            continue;
        }
        EXPECT_EQ(d.conn->getHandshakeStatus(), HAND_ABBR_OK);
        EXPECT_TRUE(d.conn->securityParameters.session.resumptionTickets.empty()) << "the ticket is used up";
        // Our Finished under our handshake keys, then application data flows.
        server.sp.updateHandshakeHash(&fin);
        FinishedMsg want(32);
        server.sp.computeVerifyData(TLS_END_CLIENT, server.read.get(), want.verifyData.data(), 32, LV_HASH_DHF_ALGO_SHA256);
        InputBuffer in(d.sent.data(), d.sent.size());
        TLSRecord rec;
        rec.version = TLS_VERSION_34;
        std::size_t missing = 0;
        uint64_t readSeq = 0;
        // A compatibility change_cipher_spec may come first.
        if (!d.sent.empty() && d.sent[0] == CT_CHANGE_CIPHER_SPEC)
            in.pos = 6;
        ASSERT_EQ(rec.read(readSeq, server.read.get(), in, missing), IO_OK);
        EXPECT_EQ(toHex(bytesOf(rec.fragment)), toHex(wireOf(want)));
    }
}

// A TLS 1.3 CertificateRequest in a resumed handshake made by hand: the
// client's answer is decrypted and read back.
TEST(ResumedByHand, Tls13CertificateRequest)
{
    // A name no certificate of the test PKI is issued by: CN=Other.
    const Bytes otherName = {0x30, 0x10, 0x31, 0x0E, 0x30, 0x0C, 0x06, 0x03, 0x55, 0x04,
                             0x03, 0x0C, 0x05, 'O',  't',  'h',  'e',  'r'};
    struct Case {
        const char* what;
        const char* user;
        bool allowEmpty;
        std::vector<uint16_t> schemes;  // empty: no signature_algorithms
        bool otherAuthority;
        int status;
        int alert;
        bool certificateSent;
        uint16_t scheme;  // of our CertificateVerify
        Bytes rawSchemes = {};  // signature_algorithms data as given
    } cases[] = {
        {"RSA key: the first RSA-PSS scheme", "crsa", false, {0x0403, 0x0401, 0x0805, 0x0804}, false, 0, 0, true, 0x0805},
        {"RSA key: only PKCS#1 schemes", "crsa", false, {0x0401, 0x0201, 0x0403}, false, 3, ALERT_HANDSHAKE_FAILURE, false,
         0},
        {"P-256 key: the scheme of its curve", "cec", false, {0x0503, 0x0804, 0x0403}, false, 0, 0, true, 0x0403},
        {"P-384 key: the scheme of its curve", "cec384", false, {0x0403, 0x0503}, false, 0, 0, true, 0x0503},
        {"authorities without our issuer", "crsa", false, {0x0804}, true, 0, 0, false, 0},
        {"no user certificate, empty allowed", "", true, {0x0804}, false, 0, 0, false, 0},
        {"no user certificate", "", false, {0x0804}, false, 3, ALERT_HANDSHAKE_FAILURE, false, 0},
        {"no signature_algorithms", "crsa", false, {}, false, 3, kMissingExtension, false, 0},
        // RFC 8446 6.2: a malformed extension is a decode error, not an absent one.
        {"signature_algorithms of odd length", "crsa", false, {}, false, 3, ALERT_DECODE_ERROR, false, 0,
         {0, 3, 8, 4, 4}},
        {"signature_algorithms, empty list", "crsa", false, {}, false, 3, ALERT_DECODE_ERROR, false, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driven d({0x1301, 0xC02F}, Versions(), c.user);
        setOpt(*d.context, TLS_ALLOW_EMPTY_USER_CERT, c.allowEmpty);
        const Bytes stored = storedSession13({Bytes(20, 0x11)});
        ASSERT_EQ(d.conn->setResumeParams(stored.data(), static_cast<long>(stored.size())), 0);
        ASSERT_EQ(d.start(), 0);
        auto h = d.hello();
        ASSERT_NE(h, nullptr);

        ServerKeys server(d.core.ctx, 0x0304, 0x1301);
        KeyShareList shares;
        ASSERT_TRUE(h->getKeyShareExtension(shares));
        TLS13EcDhe kx(TLS_END_SERVER, &d.core.ctx);
        ASSERT_EQ(kx.generateExchangeKey(&shares.items[0]), IO_OK);
        WireBytes point;
        ASSERT_TRUE(tlsEncodePoint(*kx.getECDHClientPublicKey(), point));
        OutputBuffer shared;
        ASSERT_EQ(kx.generatePreMasterSecret(shared), IO_OK);
        ServerHelloMsg sh = answer(*h, 0x0304, 0x1301);
        TLS13KeyShare own;
        own.setDomain(EC_SECP256R1);
        own.keyExchange.assign(point.data(), point.size());
        sh.setServerKeyShare(own);
        sh.setSelectedPSKIdentity(VarLenInt<2>(0));
        sh.updateLength();
        const Bytes chWire = messagesOf(d.sent).front();
        server.sp.updateHandshakeHash(chWire.data(), chWire.size());
        server.sp.updateHandshakeHash(&sh);
        const Bytes psk(32, 0x11);
        server.sp.computeEarlySecretTLS13(LV_HASH_DHF_ALGO_SHA256, psk.data(), psk.size());
        server.sp.computeHandshakeKeySetTLS13(server.write.get(), server.read.get(), shared.data.data(), shared.size());
        server.write->keySet = server.write->nextKeySet;
        server.read->keySet = server.read->nextKeySet;

        EncryptedExtensionsMsg ee;
        CertificateRequestMsg13 request;
        if (!c.schemes.empty()) {
            SignatureAlgorithms list;
            for (uint16_t v : c.schemes)
                list.items.push_back(SignatureAndHashAlgorithm::fromWire(uint8_t(v >> 8), uint8_t(v)));
            request.setSignatureAlgorithms(list);
        }
        if (!c.rawSchemes.empty())
            request.extensions.push_back(
                TlsExtension(EXT_SIGNATURE_ALGORITHMS, c.rawSchemes.data(), c.rawSchemes.size()));
        if (c.otherAuthority) {
            Bytes data{0, static_cast<unsigned char>(otherName.size() + 2), 0,
                       static_cast<unsigned char>(otherName.size())};
            data.insert(data.end(), otherName.begin(), otherName.end());
            request.extensions.push_back(TlsExtension(EXT_CERTIFICATE_AUTHORITIES, data.data(), data.size()));
        }
        request.updateLength();
        server.sp.updateHandshakeHash(&ee);
        server.sp.updateHandshakeHash(&request);
        FinishedMsg fin(32);
        server.sp.computeVerifyData(TLS_END_SERVER, server.write.get(), fin.verifyData.data(), 32,
                                    LV_HASH_DHF_ALGO_SHA256);
        Bytes plain = wireOf(ee);
        for (const Bytes& m : {wireOf(request), wireOf(fin)})
            plain.insert(plain.end(), m.begin(), m.end());
        uint64_t seq = 0;
        Bytes flight = record(sh);
        const Bytes enc = protectedRecords(plain, 0x0304, server.write.get(), seq);
        flight.insert(flight.end(), enc.begin(), enc.end());
        EXPECT_EQ(d.feed(flight), c.status) << d.conn->errorText;
        if (c.status == 3) {
            EXPECT_EQ(d.alert(), c.alert);
            continue;
        }
        server.sp.updateHandshakeHash(&fin);

        // Our flight, opened with our handshake keys.
        InputBuffer in(d.sent.data(), d.sent.size());
        Bytes answerBytes;
        uint64_t readSeq = 0;
        while (in.remaining() > 0) {
            if (in.current()[0] == CT_CHANGE_CIPHER_SPEC) {
                in.pos += 6;
                continue;
            }
            TLSRecord rec;
            rec.version = TLS_VERSION_34;
            std::size_t missing = 0;
            ASSERT_EQ(rec.read(readSeq, server.read.get(), in, missing), IO_OK);
            answerBytes.insert(answerBytes.end(), rec.fragment.data.begin(), rec.fragment.data.end());
        }
        const std::vector<Bytes> reply = splitHandshake(answerBytes);
        ASSERT_GE(reply.size(), 2u);
        ASSERT_EQ(reply[0][0], HT_CERTIFICATE);
        // context length 0, then the 3-byte list length
        const std::size_t listLength = std::size_t(reply[0][5]) << 16 | std::size_t(reply[0][6]) << 8 | reply[0][7];
        EXPECT_EQ(listLength != 0, c.certificateSent);
        if (c.certificateSent) {
            ASSERT_EQ(reply.size(), 3u);
            ASSERT_EQ(reply[1][0], HT_CERTIFICATE_VERIFY);
            EXPECT_EQ(uint16_t(reply[1][4] << 8 | reply[1][5]), c.scheme);
        } else {
            EXPECT_EQ(reply.size(), 2u) << "no CertificateVerify without a certificate";
        }
        EXPECT_EQ(reply.back()[0], HT_FINISHED);
        EXPECT_EQ(d.conn->getHandshakeStatus(), HAND_ABBR_OK);
    }
}

// ---- a renegotiation with the server of our own stack, in memory

// Carries bytes both ways until neither side has more to say; the client's
// last status.
int exchange(TLSConnection& client, TLSConnection& server, Bytes toServer)
{
    int st = 0;
    for (int round = 0; round < 40 && !toServer.empty(); ++round) {
        OutputBuffer out, app;
        long n = static_cast<long>(toServer.size());
        const int sst = server.unprotect(toServer.data(), &n, out, app);
        const Bytes toClient = bytesOf(out);
        toServer.clear();
        if (!toClient.empty()) {
            OutputBuffer back, data;
            long m = static_cast<long>(toClient.size());
            st = client.unprotect(toClient.data(), &m, back, data);
            toServer = bytesOf(back);
        }
        if (st > 1 || sst > 1) {
            if (st > 1 && !toServer.empty()) {
                OutputBuffer o, a;
                long k = static_cast<long>(toServer.size());
                server.unprotect(toServer.data(), &k, o, a);
            }
            break;
        }
    }
    return st;
}

TEST(Renegotiation, TheServerKeepsItsCertificate)
{
    struct Case {
        const char* what;
        const char* second;  // the server's certificate in the renegotiation
        int status;
        int alert;
    } cases[] = {
        {"the same certificate", "rsa", 0, 0},
        {"another certificate", "rsa2", 3, ALERT_BAD_CERTIFICATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreContext serverCore("rsa", 5);
        TLSContext serverTls(false);
        const TLSCipherSuite suite = 0xC02F;
        serverTls.setCipherSuites(&suite, 1);
        setOpt(serverTls, TLS_USE_VERSION_13, 0);
        TLSSession* s = nullptr;
        ASSERT_EQ(serverTls.createSession(&s, &serverCore.ctx), 0) << serverTls.errorText;
        std::unique_ptr<TLSConnection> server(s);

        Driven d({0xC02F}, {true, true, true, false});
        ASSERT_EQ(d.start(), 0);
        EXPECT_EQ(exchange(*d.conn, *server, d.sent), 0);
        ASSERT_EQ(d.conn->getHandshakeStatus(), HAND_FULL_OK) << d.conn->errorText;

        serverCore.ctx.keyManager.signCert = certOf(pki().der(c.second));
        const Bytes key = suitetest::readFile<Bytes>(pki().file(std::string(c.second) + ".p8"));
        ASSERT_EQ(0, serverCore.ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
        ASSERT_EQ(server->setUserCrtPath(), 0);
        OutputBuffer request;
        ASSERT_EQ(server->getMessage(HELLO_REQUEST, request), 0);
        ASSERT_EQ(d.feed(bytesOf(request)), 0);
        EXPECT_EQ(d.conn->getCurrentStep(), HS_WAIT_HELLO) << "the new ClientHello went out";
        EXPECT_EQ(exchange(*d.conn, *server, d.sent), c.status);
        if (c.status == 0) {
            EXPECT_EQ(d.conn->getHandshakeStatus(), HAND_FULL_OK);
        } else {
            EXPECT_EQ(d.alert(), c.alert);
        }
    }
}

// ---- live servers

// Our client on a socket to a server: records are read one at a time and
// handed to the connection, and what it writes goes out at once.
struct Live {
    Live(TLSClientConnection& c, uint16_t port) : conn(c), sock(Socket::connectLoopback(port)) {}
    // A connection ended without close_notify is not resumable for the server.
    ~Live()
    {
        OutputBuffer out;
        if (sock.ok() && conn.getHandshakeStatus() != HAND_NOT_FINISH && conn.getMessage(CLOSE_NOTIFY, out) == 0)
            flush(out);
    }

    bool flush(const OutputBuffer& out) { return out.empty() || sock.send(bytesOf(out)); }
    int start()
    {
        long n = 0;
        unsigned char none = 0;
        OutputBuffer out, app;
        const int st = conn.unprotect(&none, &n, out, app);
        flush(out);
        return st;
    }
    // Until `done` holds: 0; a status above 1 from the connection; -1 when
    // the peer closed or nothing came within `ms`.
    int pump(const std::function<bool()>& done, int ms = 8000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            Record r;
            if (left <= 0 || !readRecord(sock, r, static_cast<int>(left)))
                return -1;
            const Bytes original = r.wire();
            serverBytes.insert(serverBytes.end(), original.begin(), original.end());
            if (mutate)
                mutate(r);
            const Bytes w = r.wire();
            long n = static_cast<long>(w.size());
            OutputBuffer out, app;
            const int st = conn.unprotect(w.data(), &n, out, app);
            flush(out);
            received.append(app.data.begin(), app.data.end());
            // The handshake secrets are in force right after the ServerHello.
            if (conn.isTLS13() && conn.readSuite && conn.writeSuite && serverHandshakeSecret.empty() &&
                conn.getCurrentStep() == HS_WAIT_FLIGHT) {
                serverHandshakeSecret.assign(conn.readSuite->keySet.secret.begin(), conn.readSuite->keySet.secret.end());
                clientHandshakeSecret.assign(conn.writeSuite->keySet.secret.begin(),
                                             conn.writeSuite->keySet.secret.end());
            }
            if (st > 1)
                return st;
        }
        return 0;
    }
    int handshake()
    {
        if (!sock.ok())
            return -2;
        const int st = start();
        if (st != 0)
            return st;
        return pump([&] { return conn.getHandshakeStatus() != HAND_NOT_FINISH; });
    }
    bool write(const std::string& text)
    {
        OutputBuffer out;
        return conn.protect(reinterpret_cast<const unsigned char*>(text.data()), static_cast<long>(text.size()), out) ==
                   0 &&
               flush(out);
    }
    int read(const std::string& text)
    {
        return pump([&] { return received.find(text) != std::string::npos; });
    }
    Bytes clientRandom() const
    {
        return Bytes(conn.securityParameters.clientRandom, conn.securityParameters.clientRandom + 32);
    }

    TLSClientConnection& conn;
    Socket sock;
    std::string received;
    std::function<void(Record&)> mutate;
    Bytes clientHandshakeSecret, serverHandshakeSecret;
    Bytes serverBytes;  // as they came, before any change
};

Bytes secretOf(const SecretBytes& s) { return Bytes(s.begin(), s.end()); }

// The secrets of a finished handshake against the server's key log.
void expectKeyLog(const std::string& keylog, const Live& live)
{
    const Bytes cr = live.clientRandom();
    const TLSClientConnection& c = live.conn;
    if (c.isTLS13()) {
        EXPECT_EQ(toHex(live.clientHandshakeSecret), toHex(keyLogSecret(keylog, "CLIENT_HANDSHAKE_TRAFFIC_SECRET", cr)));
        EXPECT_EQ(toHex(live.serverHandshakeSecret), toHex(keyLogSecret(keylog, "SERVER_HANDSHAKE_TRAFFIC_SECRET", cr)));
        EXPECT_EQ(toHex(secretOf(c.writeSuite->keySet.secret)), toHex(keyLogSecret(keylog, "CLIENT_TRAFFIC_SECRET_0", cr)));
        EXPECT_EQ(toHex(secretOf(c.readSuite->keySet.secret)), toHex(keyLogSecret(keylog, "SERVER_TRAFFIC_SECRET_0", cr)));
    } else {
        const unsigned char* ms = c.securityParameters.session.masterSecret;
        EXPECT_EQ(toHex(ms, 48), toHex(keyLogSecret(keylog, "CLIENT_RANDOM", cr)));
    }
}

void typeInto(const OpensslServer& server, const std::string& line)
{
    EXPECT_EQ(static_cast<ssize_t>(line.size()), ::write(server.proc->input, line.data(), line.size()));
}

std::vector<std::string> certOptions(const std::string& key)
{
    return {"-cert", pki().file(key + ".pem"), "-key", pki().file(key + ".key")};
}

class LiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SUITE_NEED(pki().ok, "openssl could not make the test PKI", "openssl");
    }
    suitetest::ScratchDir dir;
};

struct InteropRow {
    const char* name;
    uint16_t version;
    TLSCipherSuite suite;
    const char* key;      // rsa, ec
    const char* cipher;   // s_server's name of the suite
    const char* groups;   // null: s_server's default
};

const InteropRow kInterop[] = {
    {"TLS 1.3 AES-128", 0x0304, 0x1301, "rsa", "TLS_AES_128_GCM_SHA256", nullptr},
    {"TLS 1.3 AES-256", 0x0304, 0x1302, "rsa", "TLS_AES_256_GCM_SHA384", nullptr},
    {"TLS 1.3 AES-128 ECDSA", 0x0304, 0x1301, "ec", "TLS_AES_128_GCM_SHA256", nullptr},
    {"TLS 1.3 AES-256 ECDSA", 0x0304, 0x1302, "ec", "TLS_AES_256_GCM_SHA384", nullptr},
    {"TLS 1.3 P-384 after a retry", 0x0304, 0x1301, "ec", "TLS_AES_128_GCM_SHA256", "P-384"},
    {"TLS 1.3 P-521 after a retry, RSA", 0x0304, 0x1302, "rsa", "TLS_AES_256_GCM_SHA384", "P-521"},
    {"TLS 1.2 C02C", 0x0303, 0xC02C, "ec", "ECDHE-ECDSA-AES256-GCM-SHA384", nullptr},
    {"TLS 1.2 C024", 0x0303, 0xC024, "ec", "ECDHE-ECDSA-AES256-SHA384", nullptr},
    {"TLS 1.2 C030", 0x0303, 0xC030, "rsa", "ECDHE-RSA-AES256-GCM-SHA384", nullptr},
    {"TLS 1.2 C028", 0x0303, 0xC028, "rsa", "ECDHE-RSA-AES256-SHA384", nullptr},
    {"TLS 1.2 003D", 0x0303, 0x003D, "rsa", "AES256-SHA256", nullptr},
    {"TLS 1.2 C02B", 0x0303, 0xC02B, "ec", "ECDHE-ECDSA-AES128-GCM-SHA256", nullptr},
    {"TLS 1.2 C023", 0x0303, 0xC023, "ec", "ECDHE-ECDSA-AES128-SHA256", nullptr},
    {"TLS 1.2 C02F", 0x0303, 0xC02F, "rsa", "ECDHE-RSA-AES128-GCM-SHA256", nullptr},
    {"TLS 1.2 C027", 0x0303, 0xC027, "rsa", "ECDHE-RSA-AES128-SHA256", nullptr},
    {"TLS 1.2 003C", 0x0303, 0x003C, "rsa", "AES128-SHA256", nullptr},
    {"TLS 1.2 C014", 0x0303, 0xC014, "rsa", "ECDHE-RSA-AES256-SHA", nullptr},
    {"TLS 1.2 0035", 0x0303, 0x0035, "rsa", "AES256-SHA", nullptr},
    {"TLS 1.2 C013", 0x0303, 0xC013, "rsa", "ECDHE-RSA-AES128-SHA", nullptr},
    {"TLS 1.2 002F", 0x0303, 0x002F, "rsa", "AES128-SHA", nullptr},
    {"TLS 1.2 C02F P-384", 0x0303, 0xC02F, "rsa", "ECDHE-RSA-AES128-GCM-SHA256", "P-384"},
    {"TLS 1.2 C02B P-521", 0x0303, 0xC02B, "ec", "ECDHE-ECDSA-AES128-GCM-SHA256", "P-521"},
    {"TLS 1.2 C030 P-521", 0x0303, 0xC030, "rsa", "ECDHE-RSA-AES256-GCM-SHA384", "P-521"},
    {"TLS 1.1 C014", 0x0302, 0xC014, "rsa", "ECDHE-RSA-AES256-SHA", nullptr},
    {"TLS 1.1 0035", 0x0302, 0x0035, "rsa", "AES256-SHA", nullptr},
    {"TLS 1.1 C013 P-384", 0x0302, 0xC013, "rsa", "ECDHE-RSA-AES128-SHA", "P-384"},
    {"TLS 1.1 002F", 0x0302, 0x002F, "rsa", "AES128-SHA", nullptr},
    {"TLS 1.0 C014 P-521", 0x0301, 0xC014, "rsa", "ECDHE-RSA-AES256-SHA", "P-521"},
    {"TLS 1.0 0035", 0x0301, 0x0035, "rsa", "AES256-SHA", nullptr},
    {"TLS 1.0 C013", 0x0301, 0xC013, "rsa", "ECDHE-RSA-AES128-SHA", nullptr},
    {"TLS 1.0 002F", 0x0301, 0x002F, "rsa", "AES128-SHA", nullptr},
};

std::vector<std::string> serverOptions(const InteropRow& r)
{
    std::vector<std::string> o = certOptions(r.key);
    if (r.version == 0x0304) {
        o.insert(o.end(), {"-tls1_3", "-ciphersuites", r.cipher});
    } else {
        o.push_back(r.version == 0x0303 ? "-tls1_2" : r.version == 0x0302 ? "-tls1_1" : "-tls1");
        o.insert(o.end(), {"-cipher", std::string(r.cipher) + (r.version == 0x0303 ? "" : ":@SECLEVEL=0")});
    }
    if (r.groups)
        o.insert(o.end(), {"-groups", r.groups});
    return o;
}

// Every version, suite, key kind and group against s_server, all versions
// enabled on our side: the version is the server's choice. Application data
// goes both ways and the secrets are the server's.
TEST_F(LiveTest, OpensslServerTable)
{
    for (const InteropRow& r : kInterop) {
        SCOPED_TRACE(r.name);
        OpensslServer server(dir, "s", serverOptions(r));
        ASSERT_NE(server.port, 0) << "s_server did not start";
        // The seed of the fuzz target's generator: every row's ClientHello
        // and key share are the same, and the flight a seed.
        CoreContext core("", 0);
        auto context = clientContext({0x1301, r.suite});
        auto conn = connectionOf(*context, core.ctx);
        Live live(*conn, server.port);
        ASSERT_EQ(live.handshake(), 0) << "alert " << conn->alertDescription << " " << conn->errorText;
        EXPECT_EQ(conn->version().value, r.version);
        EXPECT_EQ(conn->securityParameters.session.cipherSuite, r.suite);
        EXPECT_EQ(conn->getHandshakeStatus(), HAND_FULL_OK);
        EXPECT_EQ(conn->helloRetry, r.version == 0x0304 && r.groups != nullptr);
        expectKeyLog(server.keylog, live);
        const std::string ping = std::string("ping ") + r.name;
        ASSERT_TRUE(live.write(ping + "\n"));
        EXPECT_FALSE(waitForLine(server.log, ping).empty()) << "the server did not read our data";
        typeInto(server, "pong from the server\n");
        EXPECT_EQ(live.read("pong from the server"), 0);
        saveSeed(std::string("server ") + r.name, 0, r.suite, live.serverBytes);
    }
}

// RFC 9155: a TLS 1.2 server that would sign its key exchange only with
// SHA-1 finds no pair in our list (clients MUST NOT offer MD5 or SHA-1), so
// no handshake completes; with SHA-256 allowed too the same server signs
// with it.
TEST_F(LiveTest, OpensslServerSigningWithSha1Only)
{
    struct Row {
        const char* name;
        const char* key;
        const char* cipher;
        const char* sigalgs;
        bool completes;
    } rows[] = {
        {"RSA, SHA-1 only", "rsa", "ECDHE-RSA-AES128-GCM-SHA256", "RSA+SHA1", false},
        {"ECDSA, SHA-1 only", "ec", "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDSA+SHA1", false},
        {"RSA, SHA-1 or SHA-256", "rsa", "ECDHE-RSA-AES128-GCM-SHA256", "RSA+SHA1:RSA+SHA256", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> o = certOptions(r.key);
        o.insert(o.end(), {"-tls1_2", "-cipher", std::string(r.cipher) + ":@SECLEVEL=0", "-sigalgs", r.sigalgs});
        OpensslServer server(dir, "s", o);
        ASSERT_NE(server.port, 0) << "s_server did not start";
        CoreContext core("", 0);
        auto context = clientContext({0xC02F, 0xC02B});
        auto conn = connectionOf(*context, core.ctx);
        Live live(*conn, server.port);
        if (r.completes) {
            ASSERT_EQ(live.handshake(), 0) << "alert " << conn->alertDescription << " " << conn->errorText;
            EXPECT_EQ(conn->securityParameters.session.cipherSuite, 0xC02Fu);
        } else {
            EXPECT_NE(live.handshake(), 0);
            EXPECT_NE(conn->getHandshakeStatus(), HAND_FULL_OK);
        }
    }
}

// The finite-field DH suites of every version against gnutls-serv (the
// machine's openssl may be built or configured without them), our client
// with all versions and the server's choice of version: the secrets are the
// server's and application data comes back as it went.
TEST_F(LiveTest, GnutlsServerDheTable)
{
    TLS_NEED_GNUTLS_SERVER();
    struct Row {
        const char* name;
        uint16_t version;
        TLSCipherSuite suite;
        const char* cipher;  // GnuTLS's names of its bulk cipher and MAC
    } rows[] = {
        {"TLS 1.2 006B", 0x0303, 0x006B, "+AES-256-CBC:-MAC-ALL:+SHA256"},
        {"TLS 1.2 0067", 0x0303, 0x0067, "+AES-128-CBC:-MAC-ALL:+SHA256"},
        {"TLS 1.2 0039", 0x0303, 0x0039, "+AES-256-CBC"},
        {"TLS 1.2 0033", 0x0303, 0x0033, "+AES-128-CBC"},
        {"TLS 1.2 0016", 0x0303, 0x0016, "+3DES-CBC"},
        {"TLS 1.1 0039", 0x0302, 0x0039, "+AES-256-CBC"},
        {"TLS 1.1 0033", 0x0302, 0x0033, "+AES-128-CBC"},
        {"TLS 1.0 0039", 0x0301, 0x0039, "+AES-256-CBC"},
        {"TLS 1.0 0033", 0x0301, 0x0033, "+AES-128-CBC"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string version = r.version == 0x0303 ? "1.2" : r.version == 0x0302 ? "1.1" : "1.0";
        const std::string priority =
            "NORMAL:-VERS-ALL:+VERS-TLS" + version + ":-KX-ALL:+DHE-RSA:-CIPHER-ALL:" + r.cipher;
        GnutlsServer server(dir, "g", {"--echo", "--disable-client-cert", "--priority", priority, "--x509certfile",
                                       pki().file("rsa.pem"), "--x509keyfile", pki().file("rsa.key")});
        ASSERT_NE(server.port, 0) << server.why;
        CoreContext core("", 0);
        auto context = clientContext({0x1301, r.suite});
        allow3desFor(*context, {r.suite});
        auto conn = connectionOf(*context, core.ctx);
        Live live(*conn, server.port);
        ASSERT_EQ(live.handshake(), 0) << "alert " << conn->alertDescription << " " << conn->errorText << "\n"
                                       << suitetest::readFile<std::string>(server.log);
        EXPECT_EQ(conn->version().value, r.version);
        EXPECT_EQ(conn->securityParameters.session.cipherSuite, r.suite);
        EXPECT_EQ(conn->keyExchange, KEX_DHE);
        EXPECT_EQ(conn->getHandshakeStatus(), HAND_FULL_OK);
        expectKeyLog(server.keylog, live);
        const std::string ping = std::string("ping ") + r.name;
        ASSERT_TRUE(live.write(ping + "\n"));
        EXPECT_EQ(live.read(ping), 0) << "the server did not echo our data";
        saveSeed(std::string("server ") + r.name, 0, r.suite, live.serverBytes);
    }
}

// Session ids (TLS 1.0-1.2) and tickets (TLS 1.3): what one connection
// exports, the next one offers, and the server resumes it.
TEST_F(LiveTest, Resumption)
{
    struct Case {
        const char* name;
        const char* key;
        std::vector<std::string> options;
        Versions versions;
    } cases[] = {
        {"TLS 1.2 session id", "ec", {"-tls1_2"}, {true, true, true, false}},
        {"TLS 1.0 session id", "rsa", {"-tls1", "-cipher", "ALL:@SECLEVEL=0"}, {true, true, true, false}},
        {"TLS 1.3 ticket", "ec", {"-tls1_3"}, {}},
        {"TLS 1.3 ticket after a retry", "rsa", {"-tls1_3", "-groups", "P-384"}, {}},
    };
    unsigned char salt = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = certOptions(c.key);
        options.insert(options.end(), c.options.begin(), c.options.end());
        OpensslServer server(dir, "resume", options);
        ASSERT_NE(server.port, 0);
        auto context = clientContext({0x1301, 0x1302, 0xC02B, 0xC013}, c.versions);
        Bytes stored;
        {
            CoreContext core("", salt++);
            auto conn = connectionOf(*context, core.ctx);
            Live live(*conn, server.port);
            ASSERT_EQ(live.handshake(), 0) << conn->alertDescription << " " << conn->errorText;
            if (conn->isTLS13()) {
                // The tickets follow the handshake.
                EXPECT_EQ(live.pump([&] { return conn->securityParameters.session.resumptionTickets.size() >= 2; }), 0);
                EXPECT_TRUE(conn->resumptionUpdated);
            }
            OutputBuffer out;
            ASSERT_EQ(conn->getResumeParams(out), 0);
            stored = bytesOf(out);
            if (conn->isTLS13()) {
                OutputBuffer second, third;
                EXPECT_EQ(conn->getResumeParams(second), 0);
                EXPECT_NE(bytesOf(second), stored) << "each export hands out another ticket";
                EXPECT_EQ(conn->getResumeParams(third), 6) << "two tickets, two exports";
            }
        }
        CoreContext core("", salt++);
        auto conn = connectionOf(*context, core.ctx);
        ASSERT_EQ(conn->setResumeParams(stored.data(), static_cast<long>(stored.size())), 0);
        conn->serverName = "localhost";
        Live live(*conn, server.port);
        ASSERT_EQ(live.handshake(), 0) << conn->alertDescription << " " << conn->errorText;
        EXPECT_EQ(conn->getHandshakeStatus(), HAND_ABBR_OK);
        EXPECT_FALSE(conn->peerCertificateSeen) << "no certificate in a resumed handshake";
        expectKeyLog(server.keylog, live);
        ASSERT_TRUE(live.write("resumed ping\n"));
        EXPECT_FALSE(waitForLine(server.log, "resumed ping").empty());
    }
}

// RFC 7627 against openssl's server, with and without the
// extension on their side: our master secret is the one in their key log,
// and a session with an extended master secret resumes with one.
TEST_F(LiveTest, ExtendedMasterSecretWithOpensslServer)
{
    const std::string conf = dir.file("no-ems.cnf");
    suitetest::writeFile(conf, std::string("openssl_conf = default_conf\n[default_conf]\nssl_conf = ssl_sect\n"
                                           "[ssl_sect]\nsystem_default = system_default_sect\n"
                                           "[system_default_sect]\nOptions = -ExtendedMasterSecret\n"));
    struct Case {
        const char* name;
        bool serverEms;
        std::vector<std::string> options;
        TLSCipherSuite suite;
        Versions versions;
    } cases[] = {
        {"TLS 1.2", true, {"-tls1_2"}, 0xC02F, {false, false, true, false}},
        {"TLS 1.2 SHA-384", true, {"-tls1_2"}, 0xC030, {false, false, true, false}},
        {"TLS 1.0", true, {"-tls1", "-cipher", "ALL:@SECLEVEL=0"}, 0xC013, {true, false, false, false}},
        {"the server without it", false, {"-tls1_2"}, 0xC02F, {false, false, true, false}},
    };
    unsigned char salt = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = certOptions("rsa");
        options.insert(options.end(), c.options.begin(), c.options.end());
        OpensslServer server(dir, "ems", options,
                             c.serverEms ? std::vector<std::string>() : std::vector<std::string>{"OPENSSL_CONF=" + conf});
        ASSERT_NE(server.port, 0);
        auto context = clientContext({c.suite}, c.versions);
        Bytes stored, master;
        {
            CoreContext core("", salt++);
            auto conn = connectionOf(*context, core.ctx);
            Live live(*conn, server.port);
            ASSERT_EQ(live.handshake(), 0) << conn->alertDescription << " " << conn->errorText;
            EXPECT_EQ(conn->securityParameters.session.extendedMasterSecret, c.serverEms);
            expectKeyLog(server.keylog, live);
            OutputBuffer out;
            ASSERT_EQ(conn->getResumeParams(out), 0);
            stored = bytesOf(out);
            master.assign(conn->securityParameters.session.masterSecret,
                          conn->securityParameters.session.masterSecret + 48);
        }
        CoreContext core("", salt++);
        auto conn = connectionOf(*context, core.ctx);
        ASSERT_EQ(conn->setResumeParams(stored.data(), static_cast<long>(stored.size())), 0);
        Live live(*conn, server.port);
        ASSERT_EQ(live.handshake(), 0) << conn->alertDescription << " " << conn->errorText;
        EXPECT_EQ(conn->getHandshakeStatus(), HAND_ABBR_OK);
        EXPECT_EQ(conn->securityParameters.session.extendedMasterSecret, c.serverEms);
        EXPECT_EQ(toHex(conn->securityParameters.session.masterSecret, 48), toHex(master));
        ASSERT_TRUE(live.write("resumed ping\n"));
        EXPECT_FALSE(waitForLine(server.log, "resumed ping").empty());
    }
}

TEST_F(LiveTest, ExtendedMasterSecretWithGnutlsServer)
{
    TLS_NEED_GNUTLS_SERVER();
    struct Case {
        const char* name;
        const char* priority;
        bool ems;
    } cases[] = {
        {"with it", "NORMAL:-VERS-ALL:+VERS-TLS1.2", true},
        {"without it", "NORMAL:-VERS-ALL:+VERS-TLS1.2:%NO_SESSION_HASH", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GnutlsServer server(dir, "gems", {"--echo", "--disable-client-cert", "--priority", c.priority,
                                          "--x509certfile", pki().file("rsa.pem"), "--x509keyfile",
                                          pki().file("rsa.key")});
        ASSERT_NE(server.port, 0) << server.why;
        CoreContext core("", 0);
        auto context = clientContext({0x1301, 0xC02F});
        auto conn = connectionOf(*context, core.ctx);
        Live live(*conn, server.port);
        ASSERT_EQ(live.handshake(), 0) << "alert " << conn->alertDescription << " " << conn->errorText;
        EXPECT_EQ(conn->version().value, 0x0303);
        EXPECT_EQ(conn->securityParameters.session.extendedMasterSecret, c.ems);
        expectKeyLog(server.keylog, live);
        ASSERT_TRUE(live.write("ping ems\n"));
        EXPECT_EQ(live.read("ping ems"), 0);
    }
}

// Client certificates in the server's modes: requested (-verify) and
// required (-Verify), with an RSA or EC user certificate, or none.
TEST_F(LiveTest, ClientCertificates)
{
    struct Case {
        const char* name;
        const char* version;
        const char* mode;
        const char* user;  // "" none
        bool allowEmpty;
        int status;  // 0, 3 our alert, 4 the server's
        int alert;
    } cases[] = {
        {"TLS 1.3 required, RSA", "-tls1_3", "-Verify", "crsa", false, 0, 0},
        {"TLS 1.3 required, EC", "-tls1_3", "-Verify", "cec", false, 0, 0},
        {"TLS 1.3 required, EC P-384", "-tls1_3", "-Verify", "cec384", false, 0, 0},
        {"TLS 1.2 required, RSA", "-tls1_2", "-Verify", "crsa", false, 0, 0},
        {"TLS 1.2 required, EC", "-tls1_2", "-Verify", "cec", false, 0, 0},
        {"TLS 1.1 required, RSA", "-tls1_1", "-Verify", "crsa", false, 0, 0},
        {"TLS 1.3 requested, none, empty allowed", "-tls1_3", "-verify", "", true, 0, 0},
        {"TLS 1.2 requested, none, empty allowed", "-tls1_2", "-verify", "", true, 0, 0},
        {"TLS 1.3 requested, none", "-tls1_3", "-verify", "", false, 3, ALERT_HANDSHAKE_FAILURE},
        {"TLS 1.2 requested, none", "-tls1_2", "-verify", "", false, 3, ALERT_HANDSHAKE_FAILURE},
        {"TLS 1.3 required, none, empty allowed", "-tls1_3", "-Verify", "", true, 4, 116},
        {"TLS 1.2 required, none, empty allowed", "-tls1_2", "-Verify", "", true, 4, ALERT_HANDSHAKE_FAILURE},
    };
    unsigned char salt = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = certOptions("rsa");
        options.insert(options.end(), {c.version, c.mode, "1", "-CAfile", pki().file("root.pem")});
        if (std::string(c.version) != "-tls1_3" && std::string(c.version) != "-tls1_2")
            options.insert(options.end(), {"-cipher", "ALL:@SECLEVEL=0"});
        OpensslServer server(dir, "auth", options);
        ASSERT_NE(server.port, 0);
        auto context = clientContext({0x1301, 0xC02F, 0xC013});
        setOpt(*context, TLS_ALLOW_EMPTY_USER_CERT, c.allowEmpty);
        CoreContext core(c.user, salt++);
        auto conn = connectionOf(*context, core.ctx);
        Live live(*conn, server.port);
        int st = live.handshake();
        if (st == 0 && conn->isTLS13() && c.status == 4)
            st = live.pump([] { return false; }, 3000);  // the server's verdict follows our Finished
        EXPECT_EQ(st, c.status) << conn->alertDescription << " " << conn->errorText;
        if (c.status != 0) {
            EXPECT_EQ(conn->alertDescription, c.alert);
            continue;
        }
        ASSERT_TRUE(live.write("authenticated ping\n"));
        EXPECT_FALSE(waitForLine(server.log, "authenticated ping").empty());
        if (*c.user) {
            EXPECT_FALSE(waitForLine(server.log, "CN = " + std::string(c.user), 2000).empty())
                << "the server saw our certificate";
        }
    }
}

// s_server's commands: r renegotiates, R renegotiates asking for a client
// certificate (TLS 1.2); k and K update the keys (TLS 1.3).
TEST_F(LiveTest, RenegotiationAndKeyUpdate)
{
    for (const char* command : {"r", "R"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> options = certOptions("rsa");
        options.insert(options.end(), {"-tls1_2", "-CAfile", pki().file("root.pem")});
        OpensslServer server(dir, "reneg", options);
        ASSERT_NE(server.port, 0);
        auto context = clientContext({0xC02F}, {true, true, true, false});
        CoreContext core("crsa", 7);
        auto conn = connectionOf(*context, core.ctx);
        Live live(*conn, server.port);
        ASSERT_EQ(live.handshake(), 0) << conn->alertDescription << " " << conn->errorText;
        const Bytes firstRandom = live.clientRandom();
        const std::vector<unsigned char> firstVerify = conn->ownVerifyData;
        typeInto(server, std::string(command) + "\n");
        EXPECT_EQ(live.pump([&] {
            return live.clientRandom() != firstRandom && conn->getHandshakeStatus() == HAND_FULL_OK;
        }),
                  0)
            << conn->alertDescription << " " << conn->errorText;
        EXPECT_NE(conn->ownVerifyData, firstVerify);
        EXPECT_TRUE(conn->secureRenegotiation);
        expectKeyLog(server.keylog, live);
        ASSERT_TRUE(live.write("after renegotiation\n"));
        EXPECT_FALSE(waitForLine(server.log, "after renegotiation").empty());
        if (std::string(command) == "R") {
            EXPECT_FALSE(waitForLine(server.log, "CN = crsa", 2000).empty());
        }
    }

    std::vector<std::string> options = certOptions("ec");
    options.push_back("-tls1_3");
    OpensslServer server(dir, "update", options);
    ASSERT_NE(server.port, 0);
    auto context = clientContext({0x1301});
    CoreContext core("", 8);
    auto conn = connectionOf(*context, core.ctx);
    Live live(*conn, server.port);
    ASSERT_EQ(live.handshake(), 0);
    const Bytes read0 = secretOf(conn->readSuite->keySet.secret), write0 = secretOf(conn->writeSuite->keySet.secret);
    // s_server takes a command only as a line of its own.
    typeInto(server, "k\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    typeInto(server, "after k\n");
    EXPECT_EQ(live.read("after k"), 0);
    EXPECT_NE(secretOf(conn->readSuite->keySet.secret), read0);
    EXPECT_EQ(secretOf(conn->writeSuite->keySet.secret), write0) << "not asked to update";
    typeInto(server, "K\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    typeInto(server, "after K\n");
    EXPECT_EQ(live.read("after K"), 0);
    EXPECT_NE(secretOf(conn->writeSuite->keySet.secret), write0) << "asked to update";
    ASSERT_TRUE(live.write("ping under new keys\n"));
    EXPECT_FALSE(waitForLine(server.log, "ping under new keys").empty());
}

TEST_F(LiveTest, HostName)
{
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"localhost", true}, {"LOCALHOST", true}, {"127.0.0.1", true}, {"wrong.example", false},
                 {"127.0.0.2", false}, {"", false}};
    std::vector<std::string> options = certOptions("rsa");
    options.push_back("-tls1_3");
    OpensslServer server(dir, "host", options);
    ASSERT_NE(server.port, 0);
    unsigned char salt = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = clientContext({0x1301});
        CoreContext core("", salt++);
        auto conn = connectionOf(*context, core.ctx, c.name);
        Live live(*conn, server.port);
        const int st = live.handshake();
        EXPECT_EQ(st, c.ok ? 0 : 3);
        if (!c.ok) {
            EXPECT_EQ(conn->alertDescription, ALERT_BAD_CERTIFICATE);
        }
    }
}

// Server certificates our client refuses, each with the alert for its
// fault, which reaches the server.
TEST_F(LiveTest, CertificateAlerts)
{
    struct Case {
        const char* name;
        const char* cert;  // the server's certificate and key
        const char* version;
        int alert;
    } cases[] = {
        {"under a root nobody trusts", "alien", "-tls1_3", ALERT_UNKNOWN_CA},
        {"under a root nobody trusts, TLS 1.2", "alien", "-tls1_2", ALERT_UNKNOWN_CA},
        {"expired", "expired", "-tls1_3", ALERT_CERTIFICATE_EXPIRED},
        {"expired, TLS 1.2", "expired", "-tls1_2", ALERT_CERTIFICATE_EXPIRED},
        {"a CA certificate as the server's", "root", "-tls1_2", ALERT_BAD_CERTIFICATE},
    };
    unsigned char salt = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = certOptions(c.cert);
        options.push_back(c.version);
        OpensslServer server(dir, "certs", options);
        ASSERT_NE(server.port, 0);
        auto context = clientContext({0x1301, 0xC02F, 0xC02B});
        CoreContext core("", salt++);
        auto conn = connectionOf(*context, core.ctx);
        Live live(*conn, server.port);
        EXPECT_EQ(live.handshake(), 3);
        EXPECT_EQ(conn->alertDescription, c.alert) << conn->errorText;
        EXPECT_FALSE(conn->established);
        EXPECT_FALSE(waitForLine(server.log, "alert number " + std::to_string(c.alert), 3000).empty())
            << "the server did not get our alert";
    }
}

// A real server's flight changed on the way: each fault ends in its alert,
// and the alert reaches the server, within the time bound.
TEST_F(LiveTest, MisbehavingServer)
{
    // The body offset of the ServerHello's compression byte.
    auto compressionAt = [](const Bytes& sh) { return std::size_t(4 + 2 + 32 + 1 + sh[4 + 34]) + 2; };
    auto editMessage = [](Record& r, uint8_t type, const std::function<void(std::vector<Bytes>&, std::size_t)>& f) {
        if (r.type != CT_HANDSHAKE)
            return;
        std::vector<Bytes> m = splitHandshake(r.body);
        for (std::size_t i = 0; i < m.size(); ++i)
            if (m[i][0] == type) {
                f(m, i);
                break;
            }
        r.body.clear();
        for (const Bytes& b : m)
            r.body.insert(r.body.end(), b.begin(), b.end());
    };
    struct Case {
        const char* name;
        const char* version;
        std::function<void(Record&)> mutate;
        int alert;
    } cases[] = {
        {"downgrade marker", "-tls1_2",
         [&](Record& r) {
             editMessage(r, HT_SERVER_HELLO,
                         [](std::vector<Bytes>& m, std::size_t i) { std::memcpy(&m[i][4 + 2 + 24], "DOWNGRD\x01", 8); });
         },
         ALERT_ILLEGAL_PARAMETER},
        {"compression 1", "-tls1_2",
         [&](Record& r) {
             editMessage(r, HT_SERVER_HELLO,
                         [&](std::vector<Bytes>& m, std::size_t i) { m[i][compressionAt(m[i])] = 1; });
         },
         ALERT_ILLEGAL_PARAMETER},
        {"a second ServerKeyExchange", "-tls1_2",
         [&](Record& r) {
             editMessage(r, HT_SERVER_KEY_EXCHANGE,
                         [](std::vector<Bytes>& m, std::size_t i) { m.insert(m.begin() + long(i), m[i]); });
         },
         ALERT_UNEXPECTED_MESSAGE},
        {"a ServerKeyExchange signed over other randoms", "-tls1_2",
         [&](Record& r) {
             editMessage(r, HT_SERVER_HELLO, [](std::vector<Bytes>& m, std::size_t i) { m[i][4 + 2 + 3] ^= 1; });
         },
         ALERT_DECRYPT_ERROR},
        {"a TLS 1.3 key share off the curve", "-tls1_3",
         [&](Record& r) {
             editMessage(r, HT_SERVER_HELLO, [](std::vector<Bytes>& m, std::size_t i) {
                 ServerHelloMsg sh(nullptr, 0);
                 InputBuffer in(m[i].data() + 4, m[i].size() - 4);
                 TLS13KeyShare share;
                 ASSERT_EQ(sh.read(in), IO_OK);
                 ASSERT_TRUE(sh.getServerKeyShare(share));
                 share.keyExchange.items[64].value ^= 1;
                 sh.setServerKeyShare(share);
                 OutputBuffer out;
                 sh.write(out);
                 m[i] = bytesOf(out);
             });
         },
         ALERT_ILLEGAL_PARAMETER},
    };
    unsigned char salt = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = certOptions("rsa");
        options.push_back(c.version);
        OpensslServer server(dir, "bad", options);
        ASSERT_NE(server.port, 0);
        auto context = clientContext({0x1301, 0xC02F});
        CoreContext core("", salt++);
        auto conn = connectionOf(*context, core.ctx);
        Live live(*conn, server.port);
        live.mutate = c.mutate;
        // Bounded: the pump gives up (-1) when nothing comes within its time.
        EXPECT_EQ(live.handshake(), 3);
        EXPECT_EQ(conn->alertDescription, c.alert) << conn->errorText;
        EXPECT_FALSE(waitForLine(server.log, "alert number " + std::to_string(c.alert), 3000).empty())
            << "the server did not get our alert";
    }
}

// ---- gnutls-serv, which binds every address: it runs in a network
// namespace of its own with only the loopback interface up, in a child
// process that drives our client and writes one line per row.

struct GnutlsRow {
    const char* name;
    const char* priority;
    const char* key;
    std::vector<TLSCipherSuite> suites;
    uint16_t version;
    TLSCipherSuite suite;  // 0: the server's choice
    int status;
    int alert;
};

const GnutlsRow kGnutls[] = {
    {"TLS 1.3", "NORMAL", "rsa", {0x1301, 0x1302}, 0x0304, 0, 0, 0},
    {"TLS 1.3 ECDSA AES-128", "NORMAL:-CIPHER-ALL:+AES-128-GCM", "ec", {0x1301}, 0x0304, 0x1301, 0, 0},
    {"TLS 1.3 P-521 after a retry", "NORMAL:-GROUP-ALL:+GROUP-SECP521R1", "ec", {0x1302}, 0x0304, 0x1302, 0, 0},
    {"TLS 1.2 ECDHE-RSA GCM", "NORMAL:-VERS-ALL:+VERS-TLS1.2", "rsa", {0x1301, 0xC02F}, 0x0303, 0xC02F, 0, 0},
    {"TLS 1.2 ECDHE-ECDSA GCM P-384", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-GROUP-ALL:+GROUP-SECP384R1", "ec",
     {0x1301, 0xC02B, 0xC02C}, 0x0303, 0, 0, 0},
    {"TLS 1.2 DHE-RSA", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA", "rsa", {0x1301, 0x0033, 0x0039}, 0x0303, 0,
     0, 0},
    {"TLS 1.2 RSA", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+RSA", "rsa", {0x1301, 0x002F}, 0x0303, 0x002F, 0, 0},
    {"TLS 1.2 RSA 3DES", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+RSA:-CIPHER-ALL:+3DES-CBC", "rsa", {0x1301, 0x000A},
     0x0303, 0x000A, 0, 0},
    {"TLS 1.2 DHE-RSA 3DES", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+3DES-CBC", "rsa",
     {0x1301, 0x0016}, 0x0303, 0x0016, 0, 0},
    {"TLS 1.1 ECDHE-RSA", "NORMAL:-VERS-ALL:+VERS-TLS1.1", "rsa", {0x1301, 0xC013}, 0x0302, 0xC013, 0, 0},
    {"TLS 1.0 ECDHE-RSA P-521", "NORMAL:-VERS-ALL:+VERS-TLS1.0:-GROUP-ALL:+GROUP-SECP521R1", "rsa", {0x1301, 0xC014},
     0x0301, 0xC014, 0, 0},
    {"TLS 1.0 3DES", "NORMAL:-VERS-ALL:+VERS-TLS1.0:-KX-ALL:+RSA:-CIPHER-ALL:+3DES-CBC", "rsa", {0x1301, 0x000A},
     0x0301, 0x000A, 0, 0},
    {"no renegotiation_info", "NORMAL:-VERS-ALL:+VERS-TLS1.2:%DISABLE_SAFE_RENEGOTIATION", "rsa", {0x1301, 0xC02F},
     0x0303, 0, 3, ALERT_HANDSHAKE_FAILURE},
};

std::string gnutlsRow(const GnutlsRow& r, uint16_t port, const std::string& log, unsigned char salt,
                      const std::vector<std::string>& env)
{
    Process serv({"gnutls-serv", "--echo", "--disable-client-cert", "-p", std::to_string(port), "--priority",
                  r.priority, "--x509certfile",
                  pki().file(std::string(r.key) + ".pem"), "--x509keyfile", pki().file(std::string(r.key) + ".key")},
                 log, env);
    CoreContext core("", salt);
    auto context = clientContext(r.suites);
    allow3desFor(*context, r.suites);
    auto conn = connectionOf(*context, core.ctx);
    Live live(*conn, port);
    if (!live.sock.ok())
        return "gnutls-serv did not answer";
    const int st = live.handshake();
    const std::string state = " (alert " + std::to_string(conn->alertDescription) + ", " + conn->errorText + ")";
    if (st != r.status)
        return "status " + std::to_string(st) + state;
    if (st != 0)
        return conn->alertDescription == r.alert ? "" : "another alert" + state;
    if (conn->version().value != r.version)
        return "version " + std::to_string(conn->version().value);
    if (r.suite != 0 && conn->securityParameters.session.cipherSuite != r.suite)
        return "suite " + std::to_string(conn->securityParameters.session.cipherSuite);
    if (!live.write("echo this\n") || live.read("echo this") != 0)
        return "no echo";
    return "";
}

TEST_F(LiveTest, GnutlsServerTable)
{
    SUITE_NEED_PROGRAM("gnutls-serv", "gnutls-bin");
    TLS_NEED_LOOPBACK_NAMESPACE();
    const std::string result = dir.file("gnutls-results");
    // The priority strings alone say what the server offers, finite-field
    // DH included, whatever the machine's GnuTLS policy disables.
    const std::vector<std::string> env = gnutlsEnvironment(dir);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        if (::unshare(CLONE_NEWNET) != 0) {
            code = 3;
        } else if (std::system("ip link set lo up >/dev/null 2>&1") != 0) {
            code = 4;
        } else {
            std::ofstream out(result);
            uint16_t port = 5600;
            unsigned char salt = 200;
            for (const GnutlsRow& r : kGnutls) {
                out << r.name << "\t"
                    << gnutlsRow(r, port, dir.file("gnutls" + std::to_string(port) + ".out"), salt++, env) << "\n";
                out.flush();
                ++port;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3 or 4: the network namespace could not be made this time";
    std::ifstream in(result);
    std::string line;
    std::size_t rows = 0;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        ++rows;
        EXPECT_EQ(line.substr(tab + 1), "") << line.substr(0, tab);
    }
    EXPECT_EQ(rows, sizeof kGnutls / sizeof kGnutls[0]) << "the child stopped early";
}
}  // namespace
