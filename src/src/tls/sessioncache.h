#pragma once
// The server side's memory of resumable sessions, shared by every server
// connection of one context: TLS 1.0-1.2 sessions under their session id, the
// ids handed out and not yet released, and the TLS 1.3 tickets issued, each
// with the pre-shared key it stands for. Nothing is written to disk and no
// secret travels inside a ticket: a ticket is only a random name.
//
// Every operation holds the cache's recursive mutex for its whole run and hands
// out copies, so no caller keeps a pointer into the cache. An entry keeps the
// peer's chain as its DER, which the copies share, immutable, and decode only
// when asked for it. Each kind of entry
// is also indexed by the time its session was made by a full handshake, so
// that eviction and expiry take the oldest entries without a scan of the
// cache. A resumption renews nothing: a session, and every ticket issued on
// it, expires a lifetime after that full handshake.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "src/src/tls/inputbuffer.h"
#include "libut/zudavaruvo/Abs_Sync.h"
#include "src/src/tls/sessionparameters.h"

struct MRVctx;

namespace TLSAPI {

using CacheKey = std::vector<unsigned char>;

class SessionCache {
public:
    // Bounds on what one context remembers; beyond them the entry made
    // longest ago goes (its secrets wiped).
    static constexpr std::size_t MAX_SESSIONS = 20000;
    static constexpr std::size_t MAX_TICKETS = 20000;
    static constexpr std::size_t SESSION_ID_LENGTH = 32;
    // Grace added to the ticket lifetime when the client's ticket age is
    // judged, in milliseconds.
    static constexpr uint64_t TICKET_AGE_GRACE_MS = 77;

    // Seconds an entry stays usable after the full handshake that made its
    // session, two hours unless the context's session-lifetime option sets it
    // (0: no limit). Tickets never outlive seven days, whatever it says.
    static constexpr uint64_t DEFAULT_LIFETIME = 2 * 60 * 60;
    static constexpr uint64_t MAX_TICKET_LIFETIME = 7 * 24 * 60 * 60;
    uint64_t lifetime = DEFAULT_LIFETIME;
    // The clock in seconds since 1970; empty: the system's.
    std::function<std::time_t()> clock;

    SessionCache() = default;
    SessionCache(const SessionCache&) = delete;
    SessionCache& operator=(const SessionCache&) = delete;
    ~SessionCache();

    // Reserves a fresh 32-byte id from the context's generator. 0, or 7 when
    // the generator fails (nothing reserved then).
    int getNewID(MRVctx* ctx, CacheKey& id);
    // Stores a copy of `params` under `id`; an id already stored keeps its
    // entry unchanged.
    void add(const CacheKey& id, const SessionParameters& params);
    // A copy of the session stored under `id`, or none: empty id, unknown id,
    // or a session made longer ago than a non-zero lifetime.
    std::unique_ptr<SessionParameters> find(const CacheKey& id);
    // Releases the reservation of `id`; a stored session stays findable.
    void freeID(const CacheKey& id);

    // Stores a ticket (the key is the ticket with its 2-byte length prefix).
    // A key already present keeps its entry.
    void add(const CacheKey& ticketKey, const std::vector<unsigned char>& psk, const VarLenInt<4>& ticketAgeAdd,
             const SessionParameters& params);
    // The psk and a copy of the parameters of a ticket that is present, whose
    // session is not older than the ticket lifetime, and whose client-reported
    // age (the obfuscated age less ticket_age_add, modulo 2^32) lies within
    // that lifetime plus 77 ms. Nothing is removed or refreshed.
    std::unique_ptr<SessionParameters> findData(const CacheKey& ticketKey, const VarLenInt<4>& obfuscatedTicketAge,
                                                std::vector<unsigned char>& psk);
    // Spends a ticket: it is deleted and cannot be found again.
    void useData(const CacheKey& ticketKey);

    // The lifetime of tickets: the lifetime, at most seven days (seven days
    // when it is 0).
    uint64_t ticketLifetime() const;
    // The ticket_lifetime of a ticket issued now on `session`: what is left
    // of the ticket lifetime since the session was made, 0 when nothing is.
    uint32_t ticketLifetimeLeft(const SessionParameters& session);

    // Removes every session made more than `lifetime` seconds ago, and every
    // ticket more than the ticket lifetime (both: or in the future), with the
    // session's id reservation.
    void freeExpiredSessions();

    // Sessions plus tickets.
    long getSessionCount();
    // Reserved ids (those of stored sessions included until they expire).
    long getSessionIDCount();

private:
    struct TicketEntry {
        std::unique_ptr<SessionParameters> parameters;
        VarLenInt<4> ticketAgeAdd;
        std::vector<unsigned char> psk;

        TicketEntry() = default;
        TicketEntry(TicketEntry&&) = default;
        TicketEntry& operator=(TicketEntry&&) = delete;
        ~TicketEntry();
    };

    class Lock {
    public:
        explicit Lock(ZUDAVARUVO::Abs_Mutex& m) : mutex(m) { mutex.lock(); }
        ~Lock() { mutex.unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        ZUDAVARUVO::Abs_Mutex& mutex;
    };

    using AgeIndex = std::set<std::pair<std::time_t, CacheKey>>;

    std::time_t now() const { return clock ? clock() : std::time(nullptr); }
    static bool tooOld(std::time_t stamp, std::time_t now, uint64_t limit);
    void eraseSession(std::map<CacheKey, std::unique_ptr<SessionParameters>>::iterator it, const char* why);
    void eraseTicket(std::map<CacheKey, TicketEntry>::iterator it, const char* why);
    // Removes the entries past the lifetime (or stamped in the future): the
    // ends of the age indexes only.
    void dropExpired(std::time_t now);

    std::map<CacheKey, std::unique_ptr<SessionParameters>> sessions;
    std::set<CacheKey> reservedIds;
    std::map<CacheKey, TicketEntry> ticketData;
    AgeIndex sessionAges;
    AgeIndex ticketAges;
    ZUDAVARUVO::Abs_Mutex mutex;
};

}  // namespace TLSAPI
