/*
 * Stores sessions and TLS 1.3 tickets in two maps, and keeps beside each an index of (creation
 * time, key) pairs ordered by age. A map and its index have to change together, which is why
 * single removals go through eraseSession and eraseTicket. Both add methods first drop expired
 * entries, then evict the oldest until there is room, then insert into index and map. Lookups
 * return copies and leave expired entries in place for a later add or sweep. The private helpers
 * take no lock and rely on their caller holding the mutex.
 */
#include "src/src/tls/sessioncache.h"

#include <string.h>

#include <string>

#include "libut/Logger.h"
#include "src/api/core/rbgapi.h"
#include "src/misc/urifmt.h"

namespace TLSAPI {

namespace {

const char* const kPrefix = "### Server session cache: ";

bool logOn()
{
    Logger& l = Logger::get();
    return l.enabled && l.level > 3;
}

void logKey(const char* text, const CacheKey& key, const char* tail = "")
{
    // Checked before the hex text is built, so a lookup does not pay for the conversion when debug
    // logging is off.
    if (!logOn())
        return;
    std::string hex;
    Bin2HexString(reinterpret_cast<const char*>(key.data()), key.size(), hex);
    std::string line = kPrefix;
    line += text;
    line += hex;
    line += tail;
    Logger::get().debug(line.c_str(), "tls");
}

// The bytes are overwritten before clear(), which would set the size to zero and leave the old
// contents in the buffer. explicit_bzero is used because a compiler may drop a plain memset of
// memory that is not read again.
void wipe(std::vector<unsigned char>& bytes)
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

}  // namespace

// Also runs for an entry that was moved into the map; its psk vector is empty by then, so nothing
// is wiped twice.
SessionCache::TicketEntry::~TicketEntry() { wipe(psk); }

SessionCache::~SessionCache()
{
    Lock lock(mutex);
    sessions.clear();
    ticketData.clear();
    reservedIds.clear();
    sessionAges.clear();
    ticketAges.clear();
}

// The comparison is strict: with a limit of 7200, an age of 7200 seconds still passes and 7201
// does not.
bool SessionCache::tooOld(std::time_t stamp, std::time_t now, uint64_t limit)
{
    // A stamp in the future wraps to a huge age.
    return static_cast<uint64_t>(now - stamp) > limit;
}

// A lifetime of 7200 is returned as it is, while 0 and 1000000 both give 604800. The bound also
// keeps the result within the 32 bits that ticketLifetimeLeft casts to.
uint64_t SessionCache::ticketLifetime() const
{
    return lifetime == 0 || lifetime > MAX_TICKET_LIFETIME ? MAX_TICKET_LIFETIME : lifetime;
}

// A session made 3000 seconds ago under a lifetime of 7200 gives 4200.
uint32_t SessionCache::ticketLifetimeLeft(const SessionParameters& session)
{
    Lock lock(mutex);
    const std::time_t t = now();
    const uint64_t limit = ticketLifetime();
    if (session.createdAt > t)
        return 0;
    const uint64_t age = static_cast<uint64_t>(t - session.createdAt);
    return age >= limit ? 0 : static_cast<uint32_t>(limit - age);
}

int SessionCache::getNewID(MRVctx* ctx, CacheKey& id)
{
    Lock lock(mutex);
    CacheKey fresh(SESSION_ID_LENGTH);
    // 2^256 ids: a repeat is a generator fault, so a handful of draws is
    // plenty and the loop stays bounded.
    for (int attempt = 0;; ++attempt) {
        // After 16 draws that were all reserved, or a generator result above 10, the method gives
        // up with `id` still unchanged.
        if (attempt == 16 ||
            mrvRbgFillInt(ctx, reinterpret_cast<char*>(fresh.data()), static_cast<int>(fresh.size())) > 10)
            return 7;
        if (reservedIds.count(fresh) == 0)
            break;
    }
    id = fresh;
    logKey("new session id: ", id);
    reservedIds.insert(id);
    return 0;
}

void SessionCache::add(const CacheKey& id, const SessionParameters& params)
{
    Lock lock(mutex);
    if (sessions.count(id) != 0)
        return;
    logKey("add session parameters: ", id);
    auto copy = std::make_unique<SessionParameters>(params);
    // Turns the copied chain into DER once, here, so that the copies made by find share those
    // bytes instead of cloning certificates. If encoding fails, the entry keeps its decoded chain.
    copy->peerCertificates.freeze();
    if (lifetime != 0)
        dropExpired(now());
    // Ends only if index and map hold the same keys: eraseSession does nothing for a key the map
    // lacks, and the index would then not shrink.
    while (!sessionAges.empty() && sessions.size() >= MAX_SESSIONS)
        eraseSession(sessions.find(sessionAges.begin()->second), " deleted.");
    // The index entry comes first because it reads createdAt through `copy`, which is null after
    // the move in the next statement.
    sessionAges.emplace(copy->createdAt, id);
    sessions.emplace(id, std::move(copy));
}

std::unique_ptr<SessionParameters> SessionCache::find(const CacheKey& id)
{
    if (id.empty())
        return nullptr;
    Lock lock(mutex);
    auto it = sessions.find(id);
    if (it == sessions.end()) {
        logKey("session id not found: ", id);
        return nullptr;
    }
    // A session stamped in the future fails this test as well, but only when a lifetime is set.
    if (lifetime != 0 && tooOld(it->second->createdAt, now(), lifetime)) {
        logKey("session id expired: ", id);
        return nullptr;
    }
    logKey("session id found !!!: ", id);
    return std::make_unique<SessionParameters>(*it->second);
}

void SessionCache::freeID(const CacheKey& id)
{
    if (id.empty())
        return;
    Lock lock(mutex);
    logKey("free session id: ", id);
    reservedIds.erase(id);
}

void SessionCache::add(const CacheKey& ticketKey, const std::vector<unsigned char>& psk,
                       const VarLenInt<4>& ticketAgeAdd, const SessionParameters& params)
{
    Lock lock(mutex);
    if (ticketData.count(ticketKey) != 0)
        return;
    logKey("add session parameters for data: ", ticketKey);
    TicketEntry entry;
    entry.parameters = std::make_unique<SessionParameters>(params);
    entry.parameters->peerCertificates.freeze();
    entry.ticketAgeAdd = ticketAgeAdd;
    entry.psk = psk;
    if (lifetime != 0)
        dropExpired(now());
    while (!ticketAges.empty() && ticketData.size() >= MAX_TICKETS)
        eraseTicket(ticketData.find(ticketAges.begin()->second), " deleted.");
    ticketAges.emplace(entry.parameters->createdAt, ticketKey);
    ticketData.emplace(ticketKey, std::move(entry));
}

std::unique_ptr<SessionParameters> SessionCache::findData(const CacheKey& ticketKey,
                                                          const VarLenInt<4>& obfuscatedTicketAge,
                                                          std::vector<unsigned char>& psk)
{
    Lock lock(mutex);
    const char* status = "not in cache";
    std::unique_ptr<SessionParameters> found;
    auto it = ticketData.find(ticketKey);
    if (it != ticketData.end()) {
        const TicketEntry& e = it->second;
        // The client adds ticket_age_add to its age modulo 2^32.
        const uint32_t age = static_cast<uint32_t>(obfuscatedTicketAge.value - e.ticketAgeAdd.value);
        // In milliseconds, like the client's age: a lifetime of 7200 gives 7200077. This bounds
        // what the client claims, while `stale` measures the session by the cache's own clock.
        const uint64_t window = ticketLifetime() * 1000 + TICKET_AGE_GRACE_MS;
        const bool stale = tooOld(e.parameters->createdAt, now(), ticketLifetime());
        if (age < window && !stale) {
            status = "valid";
            found = std::make_unique<SessionParameters>(*e.parameters);
            // Wiped first because the assignment may reallocate or write fewer bytes, leaving
            // parts of the old key in memory. On a miss the caller's psk is not touched.
            wipe(psk);
            psk = e.psk;
        } else {
            status = "expired";
        }
    }
    logKey("data check: ", ticketKey, (std::string(" status: ") + status).c_str());
    return found;
}

void SessionCache::useData(const CacheKey& ticketKey)
{
    Lock lock(mutex);
    auto it = ticketData.find(ticketKey);
    if (it == ticketData.end())
        return;
    eraseTicket(it, " used.");
}

void SessionCache::freeExpiredSessions()
{
    Lock lock(mutex);
    // The counts are taken before the sweep, so they include the entries it is about to remove.
    if (logOn()) {
        const std::string line = std::string(kPrefix) + "sessions count: " +
                                 std::to_string(sessions.size() + ticketData.size()) +
                                 ", keys count: " + std::to_string(reservedIds.size());
        Logger::get().debug(line.c_str(), "tls");
    }
    dropExpired(now());
}

void SessionCache::eraseSession(std::map<CacheKey, std::unique_ptr<SessionParameters>>::iterator it, const char* why)
{
    if (it == sessions.end())
        return;
    logKey("session: ", it->first, why);
    // The index key is rebuilt from the stored createdAt, so that field must not change while the
    // session is in the map. The map entry goes last because `it` supplies the key for the steps
    // before it.
    sessionAges.erase({it->second->createdAt, it->first});
    reservedIds.erase(it->first);
    sessions.erase(it);
}

void SessionCache::eraseTicket(std::map<CacheKey, TicketEntry>::iterator it, const char* why)
{
    if (it == ticketData.end())
        return;
    logKey("session with data: ", it->first, why);
    ticketAges.erase({it->second.parameters->createdAt, it->first});
    // Destroys the TicketEntry, whose destructor wipes the pre-shared key.
    ticketData.erase(it);
}

void SessionCache::dropExpired(std::time_t now)
{
    // The oldest entries lead each index; entries stamped after `now` (the
    // clock was set back) close it.
    while (!sessionAges.empty() && tooOld(sessionAges.begin()->first, now, lifetime))
        eraseSession(sessions.find(sessionAges.begin()->second), " deleted.");
    // Needed as a separate pass from the back, since the loop above stops at the first entry that
    // is still fresh and would not reach a future stamp behind it.
    while (!sessionAges.empty() && sessionAges.rbegin()->first > now)
        eraseSession(sessions.find(sessionAges.rbegin()->second), " deleted.");
    while (!ticketAges.empty() && tooOld(ticketAges.begin()->first, now, ticketLifetime()))
        eraseTicket(ticketData.find(ticketAges.begin()->second), " deleted.");
    while (!ticketAges.empty() && ticketAges.rbegin()->first > now)
        eraseTicket(ticketData.find(ticketAges.rbegin()->second), " deleted.");
}

long SessionCache::getSessionCount()
{
    Lock lock(mutex);
    return static_cast<long>(sessions.size() + ticketData.size());
}

long SessionCache::getSessionIDCount()
{
    Lock lock(mutex);
    return static_cast<long>(reservedIds.size());
}

}  // namespace TLSAPI
