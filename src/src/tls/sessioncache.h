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
// is also indexed by its time stamp, so that eviction and expiry take the
// oldest entries without a scan of the cache.
#include <cstddef>
#include <cstdint>
#include <ctime>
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
    // Bounds on what one context remembers; beyond them the entry with the
    // oldest time stamp goes (its secrets wiped).
    static constexpr std::size_t MAX_SESSIONS = 20000;
    static constexpr std::size_t MAX_TICKETS = 20000;
    static constexpr std::size_t SESSION_ID_LENGTH = 32;
    // Grace added to the ticket lifetime when the client's ticket age is
    // judged, in milliseconds.
    static constexpr uint64_t TICKET_AGE_GRACE_MS = 77;

    // Seconds an entry stays usable after its last use, two hours unless the
    // context's session-lifetime option sets it (0: no limit). Also the
    // ticket_lifetime of every NewSessionTicket the server sends.
    static constexpr uint64_t DEFAULT_LIFETIME = 2 * 60 * 60;
    uint64_t lifetime = DEFAULT_LIFETIME;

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
    // A copy of the session stored under `id` (its time stamp refreshed), or
    // none: empty id, unknown id, or an entry older than a non-zero lifetime.
    std::unique_ptr<SessionParameters> find(const CacheKey& id);
    // Releases the reservation of `id`; a stored session stays findable.
    void freeID(const CacheKey& id);

    // Stores a ticket (the key is the ticket with its 2-byte length prefix).
    // A key already present keeps its entry.
    void add(const CacheKey& ticketKey, const std::vector<unsigned char>& psk, const VarLenInt<4>& ticketAgeAdd,
             const SessionParameters& params);
    // The psk and a copy of the parameters of a ticket that is present, not
    // older than a non-zero lifetime, and whose client-reported age (the
    // obfuscated age less ticket_age_add, modulo 2^32) lies within the
    // lifetime plus 77 ms. Nothing is removed or refreshed.
    std::unique_ptr<SessionParameters> findData(const CacheKey& ticketKey, const VarLenInt<4>& obfuscatedTicketAge,
                                                std::vector<unsigned char>& psk);
    // Spends a ticket: it is deleted and cannot be found again.
    void useData(const CacheKey& ticketKey);

    // Removes every session and ticket whose time stamp is more than
    // `lifetime` seconds old (or in the future), with the session's id
    // reservation.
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

    bool tooOld(std::time_t stamp, std::time_t now) const;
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
