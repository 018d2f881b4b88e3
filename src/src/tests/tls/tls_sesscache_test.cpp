// The server's session cache: id reservation, session lookup and expiry,
// one-time tickets with their age window (modulo 2^32), and the bounds on the
// number of entries with eviction of the oldest. Time is injected through the
// entries' time stamps, the cache's lifetime and its clock, so nothing sleeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "src/src/tls/sessioncache.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tests/tls/tls_peer.h"

using namespace TLSAPI;
using tlspeer::seedFixed;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes key(uint32_t n, std::size_t length = 32)
{
    Bytes k(length, 0xA5);
    for (int i = 0; i < 4; ++i) k[i] = static_cast<unsigned char>(n >> (8 * (3 - i)));
    return k;
}

SessionParameters params(TLSCipherSuite suite, std::time_t stamp, unsigned char secretByte = 0x11)
{
    SessionParameters p;
    p.cipherSuite = suite;
    p.version = TLS_VERSION_33;
    std::memset(p.masterSecret, secretByte, sizeof p.masterSecret);
    p.createdAt = stamp;
    return p;
}

TEST(TlsSessionCache, NewIdsAreFreshReservedAndReleased)
{
    MRVctx ctx;
    seedFixed(ctx, 9);
    SessionCache cache;
    std::set<Bytes> seen;
    for (int i = 0; i < 50; ++i) {
        Bytes id;
        ASSERT_EQ(cache.getNewID(&ctx, id), 0);
        ASSERT_EQ(id.size(), 32u);
        EXPECT_TRUE(seen.insert(id).second);
    }
    EXPECT_EQ(cache.getSessionIDCount(), 50);
    EXPECT_EQ(cache.getSessionCount(), 0);

    cache.freeID(*seen.begin());
    cache.freeID(*seen.begin());  // a second release changes nothing
    cache.freeID(Bytes());
    EXPECT_EQ(cache.getSessionIDCount(), 49);
}

TEST(TlsSessionCache, NewIdFailsWithoutGenerator)
{
    MRVctx ctx;
    ctx.rbg.setAutoSeed(false);
    SessionCache cache;
    Bytes id = {1, 2, 3};
    EXPECT_EQ(cache.getNewID(&ctx, id), 7);
    EXPECT_EQ(id, (Bytes{1, 2, 3}));
    EXPECT_EQ(cache.getSessionIDCount(), 0);
    EXPECT_EQ(cache.getNewID(nullptr, id), 7);
}

TEST(TlsSessionCache, SessionsFoundAsCopiesAndFirstAddWins)
{
    SessionCache cache;
    const std::time_t now = std::time(nullptr);
    cache.add(key(1), params(0xC02F, now - 5, 0x11));
    cache.add(key(1), params(0x002F, now, 0x22));  // ignored

    EXPECT_EQ(cache.find(Bytes()), nullptr);
    EXPECT_EQ(cache.find(key(2)), nullptr);
    auto got = cache.find(key(1));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->cipherSuite, 0xC02F);
    EXPECT_EQ(got->masterSecret[0], 0x11);
    EXPECT_EQ(got->createdAt, now - 5);  // a find renews nothing

    // Changing the copy leaves the stored entry alone.
    got->cipherSuite = 0x0035;
    EXPECT_EQ(cache.find(key(1))->cipherSuite, 0xC02F);

    // Releasing the reservation does not remove the session.
    cache.freeID(key(1));
    EXPECT_NE(cache.find(key(1)), nullptr);
    EXPECT_EQ(cache.getSessionCount(), 1);
}

TEST(TlsSessionCache, FindRefusesEntriesOlderThanLifetime)
{
    const std::time_t now = std::time(nullptr);
    struct Case {
        const char* name;
        uint64_t lifetime;
        std::time_t age;
        bool found;
    } cases[] = {
        {"no lifetime: any age", 0, 100000, true},
        {"within lifetime", 180, 100, true},
        {"beyond lifetime", 180, 500, false},
        {"stamp in the future", 180, -1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCache cache;
        cache.lifetime = c.lifetime;
        cache.add(key(7), params(0xC02F, now - c.age));
        EXPECT_EQ(cache.find(key(7)) != nullptr, c.found);
    }
}

// Without the lifetime option an entry lasts two hours after its full
// handshake, and entries past that go when the next one is stored.
TEST(TlsSessionCache, TwoHoursByDefaultAndExpiredGoOnTheNextAdd)
{
    const std::time_t now = std::time(nullptr);
    SessionCache cache;
    EXPECT_EQ(cache.lifetime, 7200u);
    cache.add(key(1), params(0xC02F, now - 7100));
    cache.add(key(2), params(0xC02F, now - 7300));
    cache.add(key(1, 98), Bytes(32, 1), VarLenInt<4>(0), params(0x1301, now - 7300));
    // key(2) went when the ticket was stored.
    EXPECT_EQ(cache.getSessionCount(), 2);
    EXPECT_NE(cache.find(key(1)), nullptr);
    EXPECT_EQ(cache.find(key(2)), nullptr);
    cache.add(key(3), params(0xC02F, now));
    // The ticket went; key(1) is within its two hours still.
    EXPECT_EQ(cache.getSessionCount(), 2);
    EXPECT_NE(cache.find(key(1)), nullptr);
    EXPECT_NE(cache.find(key(3)), nullptr);
}

// A session found again stays as old as its full handshake: when the cache
// is full it is the first to go, resumed or not.
TEST(TlsSessionCache, FullCacheEvictsTheOldestEvenWhenResumed)
{
    const std::time_t now = std::time(nullptr);
    SessionCache cache;
    const std::size_t n = SessionCache::MAX_SESSIONS;
    cache.add(key(0), params(0xC02F, now - 100));
    for (uint32_t i = 1; i < n; ++i) cache.add(key(i), params(0xC02F, now - 50));
    ASSERT_NE(cache.find(key(0)), nullptr);
    for (uint32_t i = 0; i < 10; ++i) cache.add(key(n + i), params(0xC02F, now));
    EXPECT_EQ(cache.getSessionCount(), static_cast<long>(n));
    EXPECT_EQ(cache.find(key(0)), nullptr);
    // Nine of those stored at the same time went with it.
    int gone = 0;
    for (uint32_t i = 1; i < n; ++i) gone += cache.find(key(i)) == nullptr ? 1 : 0;
    EXPECT_EQ(gone, 9);
}

// A session resumed every minute still ends a lifetime after the full
// handshake that made it, and the next store removes it.
TEST(TlsSessionCache, ResumptionsDoNotExtendTheLifetime)
{
    const std::time_t t0 = 1700000000;
    std::time_t clock = t0;
    SessionCache cache;
    cache.clock = [&clock] { return clock; };
    cache.lifetime = 180;
    cache.add(key(1), params(0xC02F, t0));
    struct Step {
        std::time_t at;
        bool found;
    } steps[] = {{60, true}, {120, true}, {179, true}, {180, true}, {181, false}, {240, false}};
    for (const Step& st : steps) {
        clock = t0 + st.at;
        EXPECT_EQ(cache.find(key(1)) != nullptr, st.found) << st.at;
    }
    cache.add(key(2), params(0xC02F, clock));
    EXPECT_EQ(cache.getSessionCount(), 1);
    EXPECT_NE(cache.find(key(2)), nullptr);
}

// The ticket_lifetime the server announces: at most seven days, and on a
// session resumed from a ticket only what is left since its full handshake.
TEST(TlsSessionCache, TicketLifetimeBoundedAndCountedFromTheFullHandshake)
{
    const std::time_t t0 = 1700000000;
    const uint64_t week = 7 * 24 * 3600;
    struct Case {
        const char* name;
        uint64_t lifetime;
        std::time_t sessionAge;
        uint32_t announced;
    } cases[] = {
        {"fresh session, default lifetime", SessionCache::DEFAULT_LIFETIME, 0, 7200},
        {"resumed after 100 s of 180", 180, 100, 80},
        {"resumed in the last second", 180, 179, 1},
        {"nothing left", 180, 180, 0},
        {"long past", 180, 5000, 0},
        {"lifetime above seven days is cut", 30 * 24 * 3600, 0, static_cast<uint32_t>(week)},
        {"cut lifetime, resumed after six days", 30 * 24 * 3600, 6 * 24 * 3600, 24 * 3600},
        {"cut lifetime, resumed after eight days", 30 * 24 * 3600, 8 * 24 * 3600, 0},
        {"no lifetime: seven days", 0, 0, static_cast<uint32_t>(week)},
        {"session stamped in the future", 180, -10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCache cache;
        cache.clock = [] { return t0; };
        cache.lifetime = c.lifetime;
        EXPECT_LE(cache.ticketLifetime(), week);
        EXPECT_EQ(cache.ticketLifetimeLeft(params(0x1301, t0 - c.sessionAge)), c.announced);
    }
}

TEST(TlsSessionCache, FreeExpiredRemovesOldEntriesAndTheirIds)
{
    MRVctx ctx;
    seedFixed(ctx, 3);
    SessionCache cache;
    // Stored without a limit, so that storing does not expire them already.
    cache.lifetime = 0;
    const std::time_t now = std::time(nullptr);
    Bytes oldId, newId, pending;
    ASSERT_EQ(cache.getNewID(&ctx, oldId), 0);
    ASSERT_EQ(cache.getNewID(&ctx, newId), 0);
    ASSERT_EQ(cache.getNewID(&ctx, pending), 0);
    cache.add(oldId, params(0xC02F, now - 120));
    cache.add(newId, params(0xC02F, now - 10));
    cache.add(key(1, 98), Bytes(32, 1), VarLenInt<4>(5), params(0x1301, now - 120));
    cache.add(key(2, 98), Bytes(32, 2), VarLenInt<4>(5), params(0x1301, now));
    cache.add(key(3, 98), Bytes(32, 3), VarLenInt<4>(5), params(0x1301, now + 3600));  // clock set back
    EXPECT_EQ(cache.getSessionCount(), 5);

    cache.lifetime = 60;
    cache.freeExpiredSessions();
    EXPECT_EQ(cache.getSessionCount(), 2);
    EXPECT_EQ(cache.getSessionIDCount(), 2);  // newId and the one never stored
    EXPECT_EQ(cache.find(oldId), nullptr);
    EXPECT_NE(cache.find(newId), nullptr);
    Bytes psk;
    EXPECT_NE(cache.findData(key(2, 98), VarLenInt<4>(5), psk), nullptr);
    EXPECT_EQ(cache.findData(key(1, 98), VarLenInt<4>(5), psk), nullptr);
    EXPECT_EQ(cache.findData(key(3, 98), VarLenInt<4>(5), psk), nullptr);

    // With lifetime 0 everything older than the current second goes.
    cache.lifetime = 0;
    cache.add(key(9), params(0xC02F, now - 2));
    cache.freeExpiredSessions();
    EXPECT_EQ(cache.find(key(9)), nullptr);
}

TEST(TlsSessionCache, TicketAgeWindowModulo2To32)
{
    const std::time_t now = std::time(nullptr);
    struct Case {
        const char* name;
        uint64_t lifetime;
        uint32_t ageAdd;
        uint32_t obfuscated;
        std::time_t issuedAgo;
        bool valid;
    } cases[] = {
        {"age 0", 0, 1000, 1000, 0, true},
        {"no lifetime: seven days and 76 ms", 0, 1000, 1000 + 604800076u, 0, true},
        {"no lifetime: seven days and 77 ms is too late", 0, 1000, 1000 + 604800077u, 0, false},
        {"no lifetime: session made more than seven days ago", 0, 1000, 1000, 604801, false},
        {"lifetime above seven days is cut", 2592000, 1000, 1000 + 604800077u, 0, false},
        {"cut lifetime: session made six days ago", 2592000, 1000, 1000, 518400, true},
        {"cut lifetime: session made eight days ago", 2592000, 1000, 1000, 691200, false},
        {"obfuscated below age_add: a huge age", 10, 1000, 999, 0, false},
        {"within lifetime", 10, 1000, 1000 + 9000, 0, true},
        {"last ms of the window", 10, 1000, 1000 + 10076, 0, true},
        {"beyond the window", 10, 1000, 1000 + 10077, 0, false},
        {"sum wrapped past 2^32", 10, 0xFFFFFF00u, 0x00000100u, 0, true},
        {"wrapped and too old", 10, 0xFFFFFF00u, 0x00002800u + 0x100u, 0, false},
        {"server clock says older than lifetime", 10, 1000, 1000, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCache cache;
        cache.lifetime = c.lifetime;
        cache.add(key(4, 98), Bytes(48, 0x5C), VarLenInt<4>(c.ageAdd), params(0x1302, now - c.issuedAgo));
        Bytes psk;
        auto got = cache.findData(key(4, 98), VarLenInt<4>(c.obfuscated), psk);
        EXPECT_EQ(got != nullptr, c.valid);
        if (c.valid) {
            EXPECT_EQ(got->cipherSuite, 0x1302);
            EXPECT_EQ(psk, Bytes(48, 0x5C));
        } else {
            EXPECT_TRUE(psk.empty());
        }
        EXPECT_EQ(cache.getSessionCount(), 1);  // findData removes nothing
    }
}

TEST(TlsSessionCache, TicketsAreSpentOnce)
{
    SessionCache cache;
    cache.lifetime = 30;
    const std::time_t now = std::time(nullptr);
    cache.add(key(5, 98), Bytes(32, 7), VarLenInt<4>(100), params(0x1301, now));
    cache.add(key(5, 98), Bytes(32, 8), VarLenInt<4>(100), params(0x1302, now));  // first stays
    Bytes psk;
    EXPECT_EQ(cache.findData(key(6, 98), VarLenInt<4>(100), psk), nullptr);
    auto got = cache.findData(key(5, 98), VarLenInt<4>(150), psk);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->cipherSuite, 0x1301);
    EXPECT_EQ(psk, Bytes(32, 7));
    cache.useData(key(5, 98));
    cache.useData(key(5, 98));
    EXPECT_EQ(cache.findData(key(5, 98), VarLenInt<4>(150), psk), nullptr);
    EXPECT_EQ(cache.getSessionCount(), 0);
}

TEST(TlsSessionCache, BoundedWithOldestEvicted)
{
    MRVctx ctx;
    seedFixed(ctx, 5);
    SessionCache cache;
    const std::time_t now = std::time(nullptr);
    // The oldest session sits in the middle of the key order, and holds a
    // reservation that goes with it.
    const std::size_t n = SessionCache::MAX_SESSIONS;
    Bytes oldestId;
    ASSERT_EQ(cache.getNewID(&ctx, oldestId), 0);
    for (uint32_t i = 0; i < n - 1; ++i) cache.add(key(i + 10), params(0xC02F, now - 10));
    cache.add(oldestId, params(0xC02F, now - 1000));
    for (uint32_t i = 0; i < n - 1; ++i)
        cache.add(key(i + 10, 98), Bytes(32, 1), VarLenInt<4>(0), params(0x1301, now - 10));
    cache.add(key(3, 98), Bytes(32, 2), VarLenInt<4>(0), params(0x1301, now - 1000));
    EXPECT_EQ(cache.getSessionCount(), static_cast<long>(2 * n));
    EXPECT_EQ(cache.getSessionIDCount(), 1);

    cache.add(key(1), params(0xC02F, now));
    cache.add(key(1, 98), Bytes(32, 3), VarLenInt<4>(0), params(0x1301, now));
    EXPECT_EQ(cache.getSessionCount(), static_cast<long>(2 * n));
    EXPECT_EQ(cache.find(oldestId), nullptr);
    EXPECT_EQ(cache.getSessionIDCount(), 0);
    EXPECT_NE(cache.find(key(1)), nullptr);
    EXPECT_NE(cache.find(key(10)), nullptr);
    Bytes psk;
    EXPECT_EQ(cache.findData(key(3, 98), VarLenInt<4>(0), psk), nullptr);
    EXPECT_NE(cache.findData(key(1, 98), VarLenInt<4>(0), psk), nullptr);
}

}  // namespace
