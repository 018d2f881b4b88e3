// The TLS context: option storage and defaults, the enabled and listed
// suites, session creation and the cache operations by side.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/src/tls/sessioncache.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsconnection.h"
#include "src/src/tls/tlsctx.h"

using namespace TLSAPI;

namespace {

TEST(TlsOptions, DefaultsOfAFreshContext)
{
    const TLSContext c(true);
    struct Case {
        int id;
        int status;
        unsigned long value;
    };
    // TLS 1.2 and 1.3 and the extended master secret on; TLS 1.0, 1.1, 3DES
    // and the RFC 5114 group off.
    const Case cases[] = {
        {0, 0, 0},  {1, 0, 0},  {2, 0, 0},  {3, 2, 777}, {4, 0, 0},  {5, 0, 0},   {6, 0, 1},   {7, 0, 0},
        {8, 0, 1},  {9, 0, 1},  {10, 0, 0}, {11, 0, 1},  {12, 0, 0}, {13, 0, 1},  {14, 0, 0},  {15, 2, 777},
        {-1, 2, 777},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        unsigned long v = 777;
        EXPECT_EQ(k.status, c.options.getOption(TLSOption(k.id), v));
        EXPECT_EQ(k.value, v);
    }
}

TEST(TlsOptions, ValuesAreLittleEndianLow32BitsSignExtended)
{
    struct Case {
        const char* name;
        int id;
        std::vector<unsigned char> bytes;
        unsigned long want;
    };
    const Case cases[] = {
        {"eight-byte count", 10, {3, 0, 0, 0, 0, 0, 0, 0}, 3},
        {"one-byte flag", 2, {1}, 1},
        {"an id nothing reads", 42, {42, 1}, 0x012A},
        {"bits above 32 dropped", 10, {5, 0, 0, 0, 1, 0, 0, 0}, 5},
        {"only the first eight bytes count", 3, {180, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 180},
        {"negative value sign-extended", 3, {0xFF, 0xFF, 0xFF, 0xFF}, static_cast<unsigned long>(-1L)},
        {"overwrites the default", 4, {0}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TLSContext c(true);
        EXPECT_EQ(0, c.setOption(TLSOption(k.id), k.bytes.data(), static_cast<long>(k.bytes.size())));
        unsigned long v = 777;
        EXPECT_EQ(0, c.options.getOption(TLSOption(k.id), v));
        EXPECT_EQ(k.want, v);
    }
}

TEST(TlsOptions, SessionLifetimeReachesOnlyAServerCache)
{
    TLSContext server(false);
    ASSERT_NE(nullptr, server.sessionCache);
    const unsigned char life[8] = {180};
    const unsigned char zero[8] = {};
    server.setOption(TLS_SESSION_LIFETIME, life, 8);
    EXPECT_EQ(180u, server.sessionCache->lifetime);
    // Zero is stored but leaves the cache as it was.
    server.setOption(TLS_SESSION_LIFETIME, zero, 8);
    EXPECT_EQ(180u, server.sessionCache->lifetime);
    unsigned long v = 1;
    EXPECT_EQ(0, server.options.getOption(TLS_SESSION_LIFETIME, v));
    EXPECT_EQ(0u, v);

    TLSContext client(true);
    EXPECT_EQ(nullptr, client.sessionCache);
    EXPECT_EQ(0, client.setOption(TLS_SESSION_LIFETIME, life, 8));
    EXPECT_EQ(0, client.options.getOption(TLS_SESSION_LIFETIME, v));
    EXPECT_EQ(180u, v);
}

TEST(TlsContextSuites, EnablingKeepsOrderAndRefusesUnknownSuites)
{
    TLSContext c(true);
    const TLSCipherSuite good[] = {0xC02F, 0x1301, 0xC02F};
    EXPECT_EQ(0, c.setCipherSuites(good, 3));
    EXPECT_EQ((std::vector<TLSCipherSuite>{0xC02F, 0x1301, 0xC02F}), c.cipherSuites);
    const TLSCipherSuite bad[] = {0xC02F, 0x0005};
    EXPECT_EQ(2, c.setCipherSuites(bad, 2));
    EXPECT_EQ((std::vector<TLSCipherSuite>{0xC02F, 0x1301, 0xC02F}), c.cipherSuites);
    EXPECT_EQ(0, c.setCipherSuites(nullptr, 0));
    EXPECT_TRUE(c.cipherSuites.empty());
}

TEST(TlsContextSuites, ListingGivesTheImplementedTls12TableOnly)
{
    TLSContext c(false);
    const TLSCipherSuite enabled[] = {0x1301, 0x1302};
    ASSERT_EQ(0, c.setCipherSuites(enabled, 2));

    EXPECT_EQ(2, c.getCipherSuites(nullptr, nullptr));
    long n = 0;
    EXPECT_EQ(0, c.getCipherSuites(nullptr, &n));
    EXPECT_EQ(21, n);

    std::vector<TLSCipherSuite> out(32, 0xDEAD);
    n = 20;
    EXPECT_EQ(2, c.getCipherSuites(out.data(), &n));
    EXPECT_EQ(20, n);
    EXPECT_EQ(0xDEADu, out[0]);

    n = 32;
    EXPECT_EQ(0, c.getCipherSuites(out.data(), &n));
    ASSERT_EQ(21, n);
    for (long i = 0; i < n; ++i) {
        EXPECT_EQ(TLSCipherSuiteBase::availableCipherSuites[static_cast<std::size_t>(i)].first,
                  out[static_cast<std::size_t>(i)]);
        EXPECT_NE(0x1301u, out[static_cast<std::size_t>(i)]);
        EXPECT_NE(0x1302u, out[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(0xDEADu, out[21]);
}

TEST(TlsContextSessions, NoSuiteMeansNoSession)
{
    MRVctx core;
    for (bool client : {true, false}) {
        TLSContext c(client);
        TLSSession* marker = reinterpret_cast<TLSSession*>(0x1234);
        TLSSession* s = marker;
        EXPECT_EQ(2, c.createSession(&s, &core));
        EXPECT_EQ(marker, s);
        EXPECT_EQ(2, c.createSessionBegin(&s));
        EXPECT_EQ(marker, s);
    }
}

TEST(TlsContextSessions, SessionsCopyTheContextAndTakeTheirSide)
{
    MRVctx core;
    TLSContext c(true);
    const TLSCipherSuite suites[] = {0xC02F, 0x1301};
    ASSERT_EQ(0, c.setCipherSuites(suites, 2));
    const unsigned char on = 1;
    c.setOption(TLS_DEBUG, &on, 1);
    TLSSession* s = nullptr;
    ASSERT_EQ(0, c.createSession(&s, &core));
    std::unique_ptr<TLSConnection> session(s);
    EXPECT_TRUE(session->isClient());
    EXPECT_EQ(&core, session->ctx);
    EXPECT_TRUE(session->debug);
    EXPECT_EQ(HS_SEND_HELLO, session->getCurrentStep());
    // Later changes reach only later sessions.
    c.setOption(TLS_USE_VERSION_10, &on, 1);
    EXPECT_EQ(0u, session->options.value(TLS_USE_VERSION_10));

    TLSSession* begun = nullptr;
    ASSERT_EQ(0, c.createSessionBegin(&begun));
    std::unique_ptr<TLSConnection> later(begun);
    EXPECT_EQ(nullptr, later->ctx);
    EXPECT_EQ(1u, later->options.value(TLS_USE_VERSION_10));
}

TEST(TlsContextSessions, ServerWithoutCertificateFailsWithTheSessionsText)
{
    MRVctx core;  // no profile: the key manager holds no certificate
    TLSContext c(false);
    const TLSCipherSuite suites[] = {0xC02F};
    ASSERT_EQ(0, c.setCipherSuites(suites, 1));
    TLSSession* marker = reinterpret_cast<TLSSession*>(0x1234);
    TLSSession* s = marker;
    EXPECT_EQ(5, c.createSession(&s, &core));
    EXPECT_EQ(marker, s);
    EXPECT_EQ("TLSConnection::setUserCrtPath. MORVELAN error: No paths for certificates provided", c.errorText);
}

TEST(TlsContextCache, OperationsBySide)
{
    TLSContext client(true);
    long n = -1;
    EXPECT_EQ(7, client.getSessionCount(n));
    EXPECT_EQ("TLSContext::getSessionCount: (sessionCache == NULL)", client.errorText);
    EXPECT_EQ(7, client.getSessionIDCount(n));
    EXPECT_EQ("TLSContext::getSessionIDCount: (sessionCache == NULL)", client.errorText);
    EXPECT_EQ(7, client.freeExpiredSessions());
    EXPECT_EQ("TLSContext::freeExpiredSessions: (sessionCache == NULL)", client.errorText);
    EXPECT_EQ(-1, n);

    MRVctx core;
    unsigned char seed[32] = {1, 2, 3};
    core.rbg.seedFixed(seed, sizeof seed);
    TLSContext server(false);
    CacheKey id;
    ASSERT_EQ(0, server.sessionCache->getNewID(&core, id));
    SessionParameters params;
    server.sessionCache->add(id, params);
    EXPECT_EQ(0, server.getSessionCount(n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(0, server.getSessionIDCount(n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(0, server.freeExpiredSessions());
    EXPECT_TRUE(server.errorText.empty());
}

}  // namespace
