// The C interface of the TLS stack: argument checks and statuses, the buffers
// it hands out, and whole sessions driven only through the tls* functions:
// our client against our server in memory, and over loopback against
// `openssl s_server` and `openssl s_client`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asnseql.h"
#include "libut/MemFile.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tls/tlsapi.h"
#include "src/src/tls/tlsapi_stream.h"
#include "src/src/tls/tlsconnection.h"
#include "src/src/tls/tlsctx.h"

#if defined(__SANITIZE_ADDRESS__)
#define CAPI_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CAPI_TEST_ASAN 1
#endif
#endif
#ifdef CAPI_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace TLSAPI;
using namespace tlspeer;

namespace {

void option(TLSCtx* c, TLSOption id, unsigned long v)
{
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
    ASSERT_EQ(0, tlsSetOption(c, id, b, 8));
}

struct CtxHolder {
    TLSCtx* ctx = nullptr;
    ~CtxHolder() { tlsFreeContext(ctx); }
};
struct SessionHolder {
    TLSSession* s = nullptr;
    ~SessionHolder() { tlsFreeSession(s); }
};

const TLSCipherSuiteC kSuites[] = {0xC02F, 0xC030, 0xC02B, 0x002F, 0x1301, 0x1302};

// A client or server context with the suites above; TLS 1.3 as asked. A
// server keeps sessions for five minutes (tickets carry that lifetime).
void makeContext(CtxHolder& h, bool client, bool tls13, unsigned long tickets = 0)
{
    ASSERT_EQ(0, client ? tlsInitClient(&h.ctx) : tlsInitServer(&h.ctx));
    ASSERT_EQ(0, tlsSetCipherSuites(h.ctx, kSuites, sizeof kSuites / sizeof kSuites[0]));
    option(h.ctx, TLS_USE_VERSION_13, tls13 ? 1 : 0);
    option(h.ctx, TLS_IGNORE_CRL_CHECK, 1);
    if (!client)
        option(h.ctx, TLS_SESSION_LIFETIME, 300);
    if (tickets != 0)
        option(h.ctx, TLS_SESSION_TICKET_COUNT, tickets);
}

// One tlsUnprotect call with its outputs as vectors.
struct Step {
    int status = -1;
    TLSHandshakeStatus hs = HAND_NOT_FINISH;
    Bytes toSend, app;
};

Step unprotect(TLSSession* s, const Bytes& in)
{
    Step r;
    long len = static_cast<long>(in.size());
    unsigned char *out = nullptr, *app = nullptr;
    long outLen = -1, appLen = -1;
    r.status = tlsUnprotect(s, in.empty() ? nullptr : in.data(), &len, &out, &outLen, &app, &appLen, &r.hs);
    if (outLen > 0)
        r.toSend.assign(out, out + outLen);
    if (appLen > 0)
        r.app.assign(app, app + appLen);
    tlsFreeBuffer(out, outLen);
    tlsFreeBuffer(app, appLen);
    return r;
}

Bytes protect(TLSSession* s, const std::string& text)
{
    unsigned char* out = nullptr;
    long n = 0;
    EXPECT_EQ(0, tlsProtect(s, reinterpret_cast<const unsigned char*>(text.data()), static_cast<long>(text.size()),
                            &out, &n));
    Bytes b(out, out + n);
    tlsFreeBuffer(out, n);
    return b;
}

// The records of a byte stream, each whole.
std::vector<Bytes> records(const Bytes& stream)
{
    std::vector<Bytes> out;
    std::size_t p = 0;
    while (p + 5 <= stream.size()) {
        const std::size_t n = std::size_t(stream[p + 3]) << 8 | stream[p + 4];
        out.emplace_back(stream.begin() + p, stream.begin() + p + 5 + std::min(n, stream.size() - p - 5));
        p += 5 + n;
    }
    return out;
}

// Runs the handshake between a client and a server session in memory; every
// record is handed over on its own, and the client's statuses are collected.
struct Pair {
    SessionCore clientCore{""};
    SessionCore serverCore;
    CtxHolder clientCtx, serverCtx;
    SessionHolder client, server;
    std::vector<int> clientStatuses;
    Bytes pendingForClient;

    Pair(bool tls13, const std::string& leaf = "srv-rsa", unsigned long tickets = 0) : serverCore(leaf)
    {
        makeContext(clientCtx, true, tls13);
        makeContext(serverCtx, false, tls13, tickets);
    }

    void open(const Bytes* resume = nullptr)
    {
        tlsFreeSession(client.s);
        tlsFreeSession(server.s);
        client.s = server.s = nullptr;
        ASSERT_EQ(0, tlsCreateSession(clientCtx.ctx, &clientCore.ctx, &client.s));
        ASSERT_EQ(0, tlsCreateSession(serverCtx.ctx, &serverCore.ctx, &server.s)) << serverCtx.ctx->errorText;
        ASSERT_EQ(0, tlsSetServerNameIndication(client.s, "localhost"));
        if (resume != nullptr) {
            ASSERT_EQ(0, tlsSetResumeParams(client.s, resume->data(), static_cast<long>(resume->size())));
        }
    }

    // Until both sides report a finished handshake; false on a failure.
    bool handshake(TLSHandshakeStatus& clientHs, TLSHandshakeStatus& serverHs)
    {
        Step c = unprotect(client.s, Bytes());
        if (c.status != 0)
            return false;
        Bytes toServer = c.toSend;
        clientHs = serverHs = HAND_NOT_FINISH;
        for (int round = 0; round < 10 && (clientHs == HAND_NOT_FINISH || serverHs == HAND_NOT_FINISH); ++round) {
            Bytes toClient;
            for (const Bytes& r : records(toServer)) {
                Step s = unprotect(server.s, r);
                if (s.status != 0 && s.status != 1)
                    return false;
                serverHs = s.hs;
                toClient.insert(toClient.end(), s.toSend.begin(), s.toSend.end());
            }
            toServer.clear();
            for (const Bytes& r : records(toClient)) {
                if (clientHs != HAND_NOT_FINISH) {
                    pendingForClient.insert(pendingForClient.end(), r.begin(), r.end());
                    continue;
                }
                Step cs = unprotect(client.s, r);
                clientStatuses.push_back(cs.status);
                if (cs.status != 0 && cs.status != 1 && cs.status != 10)
                    return false;
                clientHs = cs.hs;
                toServer.insert(toServer.end(), cs.toSend.begin(), cs.toSend.end());
            }
        }
        return clientHs != HAND_NOT_FINISH && serverHs != HAND_NOT_FINISH;
    }
};

// ---- argument checks and statuses

TEST(TlsCApi, ArgumentChecksAndStatuses)
{
    CtxHolder client, server, empty;
    makeContext(client, true, true);
    makeContext(server, false, true);
    ASSERT_EQ(0, tlsInitClient(&empty.ctx));
    SessionCore core;
    SessionHolder fresh, srv;
    ASSERT_EQ(0, tlsCreateSession(client.ctx, &core.ctx, &fresh.s));
    SessionCore serverCore("srv-rsa");
    ASSERT_EQ(0, tlsCreateSession(server.ctx, &serverCore.ctx, &srv.s));

    const unsigned char one = 1, data[4] = {1, 2, 3, 4};
    TLSCipherSuiteC suites[32];
    long n = 0, m = 0;
    unsigned char* buf = nullptr;
    long len = 0;
    char* text = nullptr;
    static unsigned char marker;
    TLSSession* const sentinel = reinterpret_cast<TLSSession*>(&marker);
    TLSSession* untouched = sentinel;
    int level = 0, description = 0;
    TLSHandshakeStatus hs = HAND_NOT_FINISH;
    long negative = -1;
    ASNsequenceList<SignedCertificate>* list = nullptr;

    struct Case {
        const char* name;
        int expected;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"tlsInitClient(null)", 2, [] { return tlsInitClient(nullptr); }},
        {"tlsInitServer(null)", 2, [] { return tlsInitServer(nullptr); }},
        {"tlsSetOption length 0", 2, [&] { return tlsSetOption(client.ctx, TLS_DEBUG, &one, 0); }},
        {"tlsSetOption null value", 2, [&] { return tlsSetOption(client.ctx, TLS_DEBUG, nullptr, 1); }},
        {"tlsSetOption null ctx", 2, [&] { return tlsSetOption(nullptr, TLS_DEBUG, &one, 1); }},
        {"tlsSetCipherSuites count 0", 2, [&] { return tlsSetCipherSuites(client.ctx, kSuites, 0); }},
        {"tlsSetCipherSuites null", 2, [&] { return tlsSetCipherSuites(client.ctx, nullptr, 1); }},
        {"tlsSetCipherSuites unknown suite", 2,
         [&] {
             const TLSCipherSuiteC bad[] = {0xC02F, 0x1234};
             return tlsSetCipherSuites(client.ctx, bad, 2);
         }},
        {"tlsGetCipherSuites null count", 2, [&] { return tlsGetCipherSuites(client.ctx, suites, nullptr); }},
        {"tlsGetCipherSuites count too small", 2,
         [&] {
             n = 3;
             return tlsGetCipherSuites(client.ctx, suites, &n);
         }},
        {"tlsFreeExpiredSessions client", 2, [&] { return tlsFreeExpiredSessions(client.ctx); }},
        {"tlsFreeExpiredSessions server", 0, [&] { return tlsFreeExpiredSessions(server.ctx); }},
        {"tlsGetSessionCount client", 2, [&] { return tlsGetSessionCount(client.ctx, &n, &m); }},
        {"tlsGetSessionCount null", 2, [&] { return tlsGetSessionCount(server.ctx, nullptr, &m); }},
        {"tlsCreateSession no suites", 2, [&] { return tlsCreateSession(empty.ctx, &core.ctx, &untouched); }},
        {"tlsCreateSession null core", 2, [&] { return tlsCreateSession(client.ctx, nullptr, &untouched); }},
        {"tlsCreateSessionBegin no suites", 2, [&] { return tlsCreateSessionBegin(empty.ctx, &untouched); }},
        {"tlsCreateSessionEnd null core", 2, [&] { return tlsCreateSessionEnd(fresh.s, nullptr); }},
        {"tlsSetServerNameIndication null", 2, [&] { return tlsSetServerNameIndication(fresh.s, nullptr); }},
        {"tlsGetServerNameIndication null", 2, [&] { return tlsGetServerNameIndication(nullptr, &text); }},
        {"tlsSetResumeParams length 0", 2, [&] { return tlsSetResumeParams(fresh.s, data, 0); }},
        {"tlsSetResumeParams server", 6, [&] { return tlsSetResumeParams(srv.s, data, 4); }},
        {"tlsSetResumeParams garbage", 6, [&] { return tlsSetResumeParams(fresh.s, data, 4); }},
        {"tlsGetResumeParams server", 6, [&] { return tlsGetResumeParams(srv.s, &buf, &len); }},
        {"tlsGetResumeParams no handshake", 6, [&] { return tlsGetResumeParams(fresh.s, &buf, &len); }},
        {"tlsProtect length 0", 2, [&] { return tlsProtect(fresh.s, data, 0, &buf, &len); }},
        {"tlsProtect before handshake", 2, [&] { return tlsProtect(fresh.s, data, 4, &buf, &len); }},
        {"tlsUnprotect negative length", 2,
         [&] { return tlsUnprotect(fresh.s, data, &negative, &buf, &len, &buf, &len, &hs); }},
        {"tlsUnprotect null data with length", 2,
         [&] {
             long four = 4;
             return tlsUnprotect(fresh.s, nullptr, &four, &buf, &len, &buf, &len, &hs);
         }},
        {"tlsUnprotect null status", 2,
         [&] {
             long zero = 0;
             return tlsUnprotect(fresh.s, nullptr, &zero, &buf, &len, &buf, &len, nullptr);
         }},
        {"tlsGetMessage other type", 2, [&] { return tlsGetMessage(fresh.s, TLSMessageType(7), &buf, &len); }},
        {"tlsGetMessage null", 2, [&] { return tlsGetMessage(fresh.s, CLOSE_NOTIFY, nullptr, &len); }},
        {"tlsGetAlert none", 2, [&] { return tlsGetAlert(fresh.s, &level, &description); }},
        {"tlsGetAlert null", 2, [&] { return tlsGetAlert(fresh.s, nullptr, &description); }},
        {"tlsGetSessionId before handshake", 2, [&] { return tlsGetSessionId(fresh.s, &buf, &len); }},
        {"tlsGetCipherSuite before handshake", 2,
         [&] {
             TLSCipherSuiteC s = 0;
             return tlsGetCipherSuite(fresh.s, &s);
         }},
        {"tlsGetPeerCertificates before handshake", 2, [&] { return tlsGetPeerCertificates(fresh.s, &list); }},
        {"tlsGetLocalCertificates client without user certificate", 7,
         [&] { return tlsGetLocalCertificates(fresh.s, &list); }},
        {"tlsGetLocalCertificates null", 2, [&] { return tlsGetLocalCertificates(srv.s, nullptr); }},
    };
    for (const Case& c : cases) {
        buf = nullptr;
        len = 0;
        EXPECT_EQ(c.expected, c.call()) << c.name;
        EXPECT_EQ(nullptr, buf) << c.name;
        EXPECT_EQ(0, len) << c.name;
    }
    EXPECT_EQ(sentinel, untouched);
    EXPECT_EQ(nullptr, list);

    // Null handles of the release functions do nothing.
    tlsFreeContext(nullptr);
    tlsFreeSession(nullptr);
    tlsFreeBuffer(nullptr, 5);

    // The suite list is the implemented TLS 1.0-1.2 table, whatever is enabled.
    n = 0;
    ASSERT_EQ(0, tlsGetCipherSuites(client.ctx, nullptr, &n));
    EXPECT_EQ(21, n);
    ASSERT_EQ(0, tlsGetCipherSuites(client.ctx, suites, &n));
    EXPECT_EQ(21, n);

    ASSERT_EQ(0, tlsGetSessionCount(server.ctx, &n, &m));
    EXPECT_EQ(0, n);
}

TEST(TlsCApi, ErrorTextsAndNames)
{
    char* text = nullptr;
    long len = -1;
    tlsGetIntErrorDesc(nullptr, &text, &len);
    ASSERT_EQ(40, len);
    EXPECT_EQ("tlsGetIntErrorDesc. (TLSSession == NULL)", std::string(text, 40));
    tlsFreeBuffer(text, len);
    tlsGetIntErrorDesc2(nullptr, &text, &len);
    ASSERT_EQ(36, len);
    EXPECT_EQ("tlsGetIntErrorDesc. (TLSCtx == NULL)", std::string(text, 36));
    tlsFreeBuffer(text, len);
    tlsGetIntErrorDesc(nullptr, nullptr, &len);  // nothing happens

    CtxHolder c;
    makeContext(c, true, false);
    text = reinterpret_cast<char*>(&len);
    tlsGetIntErrorDesc2(c.ctx, &text, &len);
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(0, len);

    // A name never set: one zero byte.
    SessionCore core;
    SessionHolder s;
    ASSERT_EQ(0, tlsCreateSession(c.ctx, &core.ctx, &s.s));
    ASSERT_EQ(0, tlsGetServerNameIndication(s.s, &text));
    EXPECT_EQ(0, text[0]);
    tlsFreeBuffer(text, 1);
    ASSERT_EQ(0, tlsSetServerNameIndication(s.s, "example.org"));
    ASSERT_EQ(0, tlsGetServerNameIndication(s.s, &text));
    EXPECT_STREQ("example.org", text);
    tlsFreeBuffer(text, 12);

    // Alert texts come from the alert table, without a terminating zero.
    tlsGetAlertText(2, 42, &text, &len);
    ASSERT_EQ(42, len);
    EXPECT_EQ("Level: FATAL, Description: BAD CERTIFICATE", std::string(text, static_cast<std::size_t>(len)));
    tlsFreeBuffer(text, len);
    tlsGetAlertText(2, 42, nullptr, &len);  // nothing happens
}

// Only in builds with AddressSanitizer: its quarantine keeps released memory
// where the test can look at it.
#ifdef CAPI_TEST_ASAN
TEST(TlsCApi, FreeBufferZeroesBeforeRelease)
{
    // Freed memory stays in the sanitizer's quarantine; its allocator keeps
    // its own bookkeeping in the first 16 bytes, the rest is ours to look at.
    unsigned char* p = nullptr;
    long n = 0;
    tlsGetAlertText(2, 40, reinterpret_cast<char**>(&p), &n);
    ASSERT_GT(n, 32);
    tlsFreeBuffer(p, 0);  // frees nothing: still readable and unchanged
    EXPECT_NE(0, p[20]);
    tlsFreeBuffer(p, n);
    __asan_unpoison_memory_region(p, static_cast<std::size_t>(n));
    const Bytes after(p + 16, p + n);
    __asan_poison_memory_region(p, static_cast<std::size_t>(n));
    EXPECT_EQ(Bytes(static_cast<std::size_t>(n) - 16, 0), after);
}
#endif

// ---- sessions in memory

TEST(TlsCApi, FirstStepsOfAClient)
{
    CtxHolder c;
    makeContext(c, true, false);
    SessionCore core;
    SessionHolder s;
    ASSERT_EQ(0, tlsCreateSessionBegin(c.ctx, &s.s));
    ASSERT_EQ(0, tlsCreateSessionEnd(s.s, &core.ctx));
    ASSERT_EQ(0, tlsSetServerNameIndication(s.s, "localhost"));

    const Step hello = unprotect(s.s, Bytes());
    EXPECT_EQ(0, hello.status);
    EXPECT_EQ(HAND_NOT_FINISH, hello.hs);
    ASSERT_GT(hello.toSend.size(), 5u);
    EXPECT_EQ(22, hello.toSend[0]);
    EXPECT_TRUE(hello.app.empty());

    // Half a record: 1, no output, pointers untouched, the missing count back.
    const Bytes half = {22, 3, 3, 0, 40, 2, 0, 0};
    long len = static_cast<long>(half.size());
    unsigned char *out = nullptr, *app = nullptr;
    long outLen = -1, appLen = -1;
    TLSHandshakeStatus hs = HAND_FULL_OK;
    EXPECT_EQ(1, tlsUnprotect(s.s, half.data(), &len, &out, &outLen, &app, &appLen, &hs));
    EXPECT_EQ(0, outLen);
    EXPECT_EQ(0, appLen);
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(nullptr, app);
    EXPECT_EQ(HAND_NOT_FINISH, hs);
    EXPECT_EQ(37, len);
}

class TlsCApiPair : public ::testing::TestWithParam<bool> {};

// The DER of each certificate tlsGetPeerCertificates gives for the session.
static std::vector<Bytes> peerDer(TLSSession* session)
{
    std::vector<Bytes> out;
    ASNsequenceList<SignedCertificate>* list = nullptr;
    EXPECT_EQ(0, tlsGetPeerCertificates(session, &list));
    if (list == nullptr)
        return out;
    for (__ListPosition* pos = list->GetHeadPosition(); pos != nullptr;) {
        MemFile der;
        const SignedCertificate* c = list->GetNext(pos);
        EXPECT_GT(c->write(&der), 0);
        der.set_pos(0);
        const auto* b = reinterpret_cast<const unsigned char*>(der[0]);
        out.emplace_back(b, b + der.length());
    }
    delete list;
    return out;
}

TEST_P(TlsCApiPair, HandshakeDataResumptionAndClose)
{
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    Pair p(tls13, "srv-rsa", 1);
    p.open();
    TLSHandshakeStatus ch, sh;
    ASSERT_TRUE(p.handshake(ch, sh)) << p.serverCtx.ctx->errorText;
    EXPECT_EQ(HAND_FULL_OK, ch);
    EXPECT_EQ(HAND_FULL_OK, sh);

    // Both ends name the same suite, one of the version's that were enabled.
    TLSCipherSuiteC suite = 0, serverSuite = 1;
    ASSERT_EQ(0, tlsGetCipherSuite(p.client.s, &suite));
    ASSERT_EQ(0, tlsGetCipherSuite(p.server.s, &serverSuite));
    EXPECT_EQ(serverSuite, suite);
    if (tls13)
        EXPECT_TRUE(suite == 0x1301u || suite == 0x1302u) << suite;
    else
        EXPECT_TRUE(suite == 0xC02Fu || suite == 0xC030u || suite == 0x002Fu) << suite;

    // The client sees the server's leaf; the server lists its own path.
    const std::vector<Bytes> peerChain = peerDer(p.client.s);
    EXPECT_GE(peerChain.size(), 1u);
    ASNsequenceList<SignedCertificate>* local = nullptr;
    ASSERT_EQ(0, tlsGetLocalCertificates(p.server.s, &local));
    ASSERT_NE(nullptr, local);
    EXPECT_GE(local->GetCount(), 1);
    delete local;

    // Application data both ways (the tickets a TLS 1.3 server sent go first).
    for (const Bytes& r : records(p.pendingForClient))
        EXPECT_EQ(tls13 ? 10 : 0, unprotect(p.client.s, r).status);
    Step got = unprotect(p.server.s, protect(p.client.s, "GET / HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(0, got.status);
    EXPECT_EQ("GET / HTTP/1.0\r\n\r\n", std::string(got.app.begin(), got.app.end()));
    got = unprotect(p.client.s, protect(p.server.s, "HTTP/1.0 200 OK\r\n\r\n"));
    EXPECT_EQ(0, got.status);
    EXPECT_EQ("HTTP/1.0 200 OK\r\n\r\n", std::string(got.app.begin(), got.app.end()));

    unsigned char* id = nullptr;
    long idLen = 0;
    const int idStatus = tlsGetSessionId(p.client.s, &id, &idLen);
    if (!tls13) {
        EXPECT_EQ(0, idStatus);
        EXPECT_EQ(32, idLen);
    }
    tlsFreeBuffer(id, idLen);

    unsigned char* blob = nullptr;
    long blobLen = 0;
    ASSERT_EQ(0, tlsGetResumeParams(p.client.s, &blob, &blobLen));
    const Bytes params(blob, blob + blobLen);
    tlsFreeBuffer(blob, blobLen);

    // close_notify: the peer answers 4 with a warning-level description 0.
    unsigned char* rec = nullptr;
    long recLen = 0;
    ASSERT_EQ(0, tlsGetMessage(p.client.s, CLOSE_NOTIFY, &rec, &recLen));
    const Bytes closeRecord(rec, rec + recLen);
    tlsFreeBuffer(rec, recLen);
    EXPECT_EQ(4, unprotect(p.server.s, closeRecord).status);
    int level = 0, description = -1;
    ASSERT_EQ(0, tlsGetAlert(p.server.s, &level, &description));
    EXPECT_EQ(1, level);
    EXPECT_EQ(0, description);

    // A new session with the stored parameters is abbreviated, and reports the
    // server's chain it was resumed from, certificate for certificate.
    p.open(&params);
    ASSERT_TRUE(p.handshake(ch, sh));
    EXPECT_EQ(HAND_ABBR_OK, ch);
    EXPECT_EQ(HAND_ABBR_OK, sh);
    EXPECT_EQ(peerChain, peerDer(p.client.s));
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsCApiPair, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Tls13" : "Tls12"; });

TEST(TlsCApi, StatusTenOncePerTicket)
{
    ASSERT_TRUE(sessionPki().ok);
    Pair p(true, "srv-ec", 3);
    p.open();
    TLSHandshakeStatus ch, sh;
    ASSERT_TRUE(p.handshake(ch, sh));
    // The tickets may ride with the server's last flight or come later.
    int tens = 0;
    for (int s : p.clientStatuses)
        tens += s == 10;
    for (const Bytes& r : records(p.pendingForClient)) {
        const int s = unprotect(p.client.s, r).status;
        EXPECT_TRUE(s == 0 || s == 10) << s;
        tens += s == 10;
    }
    EXPECT_EQ(3, tens);
    // Data after the tickets: plain 0.
    EXPECT_EQ(0, unprotect(p.client.s, protect(p.server.s, "x")).status);
}

// A ticket is reported by the call that completed it, also when that input
// ends inside the next record: the call says 10, not 1, and the length comes
// back as given; the call that completes the record then says 0.
TEST(TlsCApi, StatusTenWithTheInputThatCompletedTheTicket)
{
    ASSERT_TRUE(sessionPki().ok);
    Pair p(true, "srv-ec", 1);
    p.open();
    TLSHandshakeStatus ch, sh;
    ASSERT_TRUE(p.handshake(ch, sh));
    const std::vector<Bytes> tickets = records(p.pendingForClient);
    ASSERT_EQ(1u, tickets.size());
    const Bytes data = protect(p.server.s, "after the ticket");
    const std::size_t half = data.size() / 2;
    Bytes first = tickets[0];
    first.insert(first.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(half));

    long len = static_cast<long>(first.size());
    unsigned char *out = nullptr, *app = nullptr;
    long outLen = -1, appLen = -1;
    TLSHandshakeStatus hs = HAND_NOT_FINISH;
    EXPECT_EQ(10, tlsUnprotect(p.client.s, first.data(), &len, &out, &outLen, &app, &appLen, &hs));
    EXPECT_EQ(static_cast<long>(first.size()), len);
    EXPECT_EQ(0, outLen);
    EXPECT_EQ(0, appLen);
    unsigned char* params = nullptr;
    long paramsLen = 0;
    EXPECT_EQ(0, tlsGetResumeParams(p.client.s, &params, &paramsLen));
    EXPECT_GT(paramsLen, 0);
    tlsFreeBuffer(params, paramsLen);

    const Step rest = unprotect(p.client.s, Bytes(data.begin() + static_cast<std::ptrdiff_t>(half), data.end()));
    EXPECT_EQ(0, rest.status);
    EXPECT_EQ("after the ticket", std::string(rest.app.begin(), rest.app.end()));
}

// ---- the stream transports' unprotect into caller memory

// What one tlsUnprotectTo pass gave: the data in caller memory, then appData.
struct ToStep {
    int status = -1;
    std::size_t plainLength = 0;
    Bytes plain, app, memory;
};

ToStep unprotectTo(TLSSession* s, const Bytes& in, std::size_t room)
{
    ToStep r;
    r.memory.assign(room, 0xEE);
    long len = static_cast<long>(in.size());
    OutputBuffer toSend, app;
    TLSHandshakeStatus hs = HAND_NOT_FINISH;
    r.status = tlsUnprotectTo(s, in.empty() ? nullptr : in.data(), &len, toSend, room ? r.memory.data() : nullptr,
                              room, &r.plainLength, app, &hs);
    r.plain.assign(r.memory.begin(), r.memory.begin() + static_cast<long>(std::min(r.plainLength, room)));
    r.app = bytesOf(app);
    wipeBuffer(app);
    return r;
}

// Three records (16384, 16384 and 7232 bytes) fed whole or cut anywhere,
// into rooms that hold all, some or none of them: the data arrive once and
// in order, caller memory first; a record goes there only when it fits.
TEST(TlsCApi, UnprotectToFillsCallerMemoryFirstInOrder)
{
    ASSERT_TRUE(sessionPki().ok);
    Pair p(true, "srv-ec");
    p.open();
    TLSHandshakeStatus ch, sh;
    ASSERT_TRUE(p.handshake(ch, sh));
    for (const Bytes& r : records(p.pendingForClient))
        ASSERT_EQ(0, unprotect(p.client.s, r).status);
    const std::size_t wire = 16384 + 22;  // one full record on the wire
    struct Case {
        const char* name;
        std::size_t room;
        std::size_t piece;  // 0: the whole input at once
        std::size_t firstPlain;  // caller-memory bytes of the first call
    };
    const Case cases[] = {
        {"room for everything", 65536, 0, 40000},
        {"room for the first record", 20000, 0, 16384},
        {"room for exactly one fragment", wire - 5, 0, 16384},
        {"one byte too few for any", wire - 6, 0, 0},
        // The third record would fit behind the first, but the second went
        // to appData: the third must follow it there.
        {"room for the first and the last", (wire - 5) + (7232 + 17), 0, 16384},
        {"no room", 0, 0, 0},
        {"one byte at a time", 17000, 1, 0},
        {"header pieces", 65536, 3, 0},
        {"cut inside every record", 65536, 1000, 0},
        {"a record and a byte", 65536, wire + 1, 16384},
        {"a record less a byte", 65536, wire - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text(40000, '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>((i * 131 + c.room + c.piece) % 251);
        const Bytes in = protect(p.server.s, text);
        ASSERT_EQ(3u, records(in).size());
        const std::size_t piece = c.piece ? c.piece : in.size();
        std::string got;
        for (std::size_t off = 0, call = 0; off < in.size(); off += piece, ++call) {
            const Bytes part(in.begin() + static_cast<long>(off),
                             in.begin() + static_cast<long>(std::min(in.size(), off + piece)));
            const ToStep r = unprotectTo(p.client.s, part, c.room);
            ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status;
            if (call == 0) {
                EXPECT_EQ(c.firstPlain, r.plainLength);
            }
            got.append(r.plain.begin(), r.plain.end());
            got.append(r.app.begin(), r.app.end());
            // Beyond what was filled, the memory holds no data: as it was,
            // wiped, or the inner type byte behind the last record.
            if (c.piece == 0) {
                for (std::size_t i = r.plainLength; i < r.memory.size(); ++i)
                    ASSERT_TRUE(r.memory[i] == 0xEE || r.memory[i] == 0 || r.memory[i] == 23) << i;
            }
        }
        EXPECT_TRUE(got == text);
    }
}

// Records that are not application data pass through the same memory (a
// ticket ahead of the data), and a record that fails leaves the data before
// it counted and its own plaintext wiped.
TEST(TlsCApi, UnprotectToWithTicketsAndABadRecord)
{
    ASSERT_TRUE(sessionPki().ok);
    Pair p(true, "srv-ec", 1);
    p.open();
    TLSHandshakeStatus ch, sh;
    ASSERT_TRUE(p.handshake(ch, sh));
    Bytes in = p.pendingForClient;
    const std::string text(20000, 'd');
    const Bytes data = protect(p.server.s, text);
    in.insert(in.end(), data.begin(), data.end());
    bool ticketSeen = p.clientStatuses.end() != std::find(p.clientStatuses.begin(), p.clientStatuses.end(), 10);
    ToStep r = unprotectTo(p.client.s, in, 65536);
    ticketSeen = ticketSeen || r.status == 10;
    EXPECT_TRUE(r.status == 0 || r.status == 10) << r.status;
    EXPECT_TRUE(ticketSeen);
    EXPECT_EQ(text, std::string(r.plain.begin(), r.plain.end()));
    EXPECT_TRUE(r.app.empty());

    Bytes bad = protect(p.server.s, std::string(40000, 'e'));
    bad.back() ^= 1;  // the third record's tag
    r = unprotectTo(p.client.s, bad, 65536);
    EXPECT_EQ(3, r.status);
    EXPECT_EQ(32768u, r.plainLength);
    EXPECT_EQ(std::string(32768, 'e'), std::string(r.plain.begin(), r.plain.end()));
    for (std::size_t i = 32768; i < 32768 + 7232; ++i)
        ASSERT_NE('e', r.memory[i]) << i;
    int level = 0, description = 0;
    ASSERT_EQ(0, tlsGetAlert(p.client.s, &level, &description));
    EXPECT_EQ(20, description);

    // Arguments: room without memory, no length out.
    long len = 1;
    OutputBuffer toSend, app;
    std::size_t filled = 7;
    unsigned char byte = 0;
    TLSHandshakeStatus hs;
    EXPECT_EQ(2, tlsUnprotectTo(p.client.s, &byte, &len, toSend, nullptr, 10, &filled, app, &hs));
    EXPECT_EQ(2, tlsUnprotectTo(p.client.s, &byte, &len, toSend, &byte, 1, nullptr, app, &hs));
}

TEST(TlsCApi, ServerAlertReachesTheClient)
{
    ASSERT_TRUE(sessionPki().ok);
    Pair p(false);
    p.open();
    Step hello = unprotect(p.client.s, Bytes());
    ASSERT_EQ(0, hello.status);
    // A ClientHello cut short inside its body ends in a fatal decode alert.
    Bytes broken = hello.toSend;
    broken[3] = 0;
    broken[4] = 8;
    broken.resize(13);
    broken[5 + 3] = 4;  // handshake length 4 inside the record
    Step s = unprotect(p.server.s, broken);
    ASSERT_EQ(3, s.status);
    ASSERT_EQ(7u, s.toSend.size());
    EXPECT_EQ(21, s.toSend[0]);
    Step c = unprotect(p.client.s, s.toSend);
    EXPECT_EQ(4, c.status);
    int level = 0, description = 0;
    ASSERT_EQ(0, tlsGetAlert(p.client.s, &level, &description));
    EXPECT_EQ(2, level);
    EXPECT_EQ(s.toSend[6], description);
}

// ---- over loopback against openssl

// Drives `session` over `sock` until the handshake completes; false on failure.
bool drive(TLSSession* session, const Socket& sock, Bytes first, Bytes& appData)
{
    Bytes in = std::move(first);
    for (int i = 0; i < 50; ++i) {
        Step s = unprotect(session, in);
        if (s.status != 0 && s.status != 1 && s.status != 10)
            return false;
        if (!s.toSend.empty() && !sock.send(s.toSend))
            return false;
        appData.insert(appData.end(), s.app.begin(), s.app.end());
        if (s.hs != HAND_NOT_FINISH)
            return true;
        Record r;
        if (!readRecord(sock, r))
            return false;
        in = r.wire();
    }
    return false;
}

class TlsCApiOpenssl : public ::testing::TestWithParam<bool> {};

TEST_P(TlsCApiOpenssl, ClientAgainstSServer)
{
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    OpensslServer server(sessionPki().dir, "capi-s", {"-cert", sessionPki().file("srv-rsa.pem"), "-key",
                                                       sessionPki().file("srv-rsa.key"), tls13 ? "-tls1_3" : "-tls1_2",
                                                       "-rev"});
    ASSERT_NE(0, server.port);
    CtxHolder c;
    makeContext(c, true, tls13);
    SessionCore core;
    SessionHolder s;
    ASSERT_EQ(0, tlsCreateSession(c.ctx, &core.ctx, &s.s));
    ASSERT_EQ(0, tlsSetServerNameIndication(s.s, "localhost"));
    Socket sock = Socket::connectLoopback(server.port);
    ASSERT_TRUE(sock.ok());
    Bytes app;
    ASSERT_TRUE(drive(s.s, sock, Bytes(), app));
    // -rev answers each line reversed.
    ASSERT_TRUE(sock.send(protect(s.s, "abcdef\n")));
    std::string answer;
    for (int i = 0; i < 20 && answer.find("fedcba") == std::string::npos; ++i) {
        Record r;
        ASSERT_TRUE(readRecord(sock, r));
        Step st = unprotect(s.s, r.wire());
        ASSERT_TRUE(st.status == 0 || st.status == 10) << st.status;
        answer.append(st.app.begin(), st.app.end());
    }
    EXPECT_NE(std::string::npos, answer.find("fedcba"));
}

TEST_P(TlsCApiOpenssl, ServerAgainstSClient)
{
    const bool tls13 = GetParam();
    ASSERT_TRUE(sessionPki().ok);
    CtxHolder c;
    makeContext(c, false, tls13);
    SessionCore core("srv-rsa");
    SessionHolder s;
    ASSERT_EQ(0, tlsCreateSession(c.ctx, &core.ctx, &s.s));
    uint16_t port = 0;
    Socket listener = Socket::listenLoopback(port);
    ASSERT_TRUE(listener.ok());
    const std::string out = sessionPki().file(std::string("capi-c") + (tls13 ? "13" : "12") + ".out");
    Process client({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                    sessionPki().file("root.pem"), "-verify_return_error", "-servername", "localhost",
                    tls13 ? "-tls1_3" : "-tls1_2", "-quiet"},
                   out);
    Socket sock = listener.accept(5000);
    ASSERT_TRUE(sock.ok());
    Record first;
    ASSERT_TRUE(readRecord(sock, first));
    Bytes app;
    ASSERT_TRUE(drive(s.s, sock, first.wire(), app)) << s.s->errorText;
    ASSERT_TRUE(sock.send(protect(s.s, "hello from our server\n")));
    EXPECT_NE("", waitForLine(out, "hello from our server"));
    // What the client types reaches us as application data.
    const std::string line = "typed by s_client\n";
    ASSERT_EQ(static_cast<ssize_t>(line.size()), ::write(client.input, line.data(), line.size()));
    std::string got(app.begin(), app.end());
    for (int i = 0; i < 20 && got.find("typed by") == std::string::npos; ++i) {
        Record r;
        ASSERT_TRUE(readRecord(sock, r));
        Step st = unprotect(s.s, r.wire());
        ASSERT_EQ(0, st.status);
        got.append(st.app.begin(), st.app.end());
    }
    EXPECT_NE(std::string::npos, got.find("typed by s_client"));
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsCApiOpenssl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Tls13" : "Tls12"; });

}  // namespace
