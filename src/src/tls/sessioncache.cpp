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

void wipe(std::vector<unsigned char>& bytes)
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

}  // namespace

SessionCache::TicketEntry::~TicketEntry() { wipe(psk); }

SessionCache::~SessionCache()
{
    Lock lock(mutex);
    sessions.clear();
    ticketData.clear();
    reservedIds.clear();
}

bool SessionCache::tooOld(std::time_t stamp, std::time_t now) const
{
    return static_cast<uint64_t>(now - stamp) > lifetime;
}

int SessionCache::getNewID(MRVctx* ctx, CacheKey& id)
{
    Lock lock(mutex);
    CacheKey fresh(SESSION_ID_LENGTH);
    // 2^256 ids: a repeat is a generator fault, so a handful of draws is
    // plenty and the loop stays bounded.
    for (int attempt = 0;; ++attempt) {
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
    while (sessions.size() >= MAX_SESSIONS)
        evictOldestSession();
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
    if (lifetime != 0 && tooOld(it->second->lastAccessTime, std::time(nullptr))) {
        logKey("session id expired: ", id);
        return nullptr;
    }
    logKey("session id found !!!: ", id);
    it->second->setLastAccessTime();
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
    entry.ticketAgeAdd = ticketAgeAdd;
    entry.psk = psk;
    while (ticketData.size() >= MAX_TICKETS)
        evictOldestTicket();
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
        const uint64_t window = lifetime * 1000 + TICKET_AGE_GRACE_MS;
        const bool stale = lifetime != 0 && tooOld(e.parameters->lastAccessTime, std::time(nullptr));
        if (age < window && !stale) {
            status = "valid";
            found = std::make_unique<SessionParameters>(*e.parameters);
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
    logKey("data used: ", ticketKey);
    ticketData.erase(it);
}

void SessionCache::freeExpiredSessions()
{
    Lock lock(mutex);
    if (logOn()) {
        const std::string line = std::string(kPrefix) + "sessions count: " +
                                 std::to_string(sessions.size() + ticketData.size()) +
                                 ", keys count: " + std::to_string(reservedIds.size());
        Logger::get().debug(line.c_str(), "tls");
    }
    const std::time_t now = std::time(nullptr);
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (tooOld(it->second->lastAccessTime, now)) {
            logKey("session: ", it->first, " deleted.");
            reservedIds.erase(it->first);
            it = sessions.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = ticketData.begin(); it != ticketData.end();) {
        if (tooOld(it->second.parameters->lastAccessTime, now)) {
            logKey("session with data: ", it->first, " deleted.");
            it = ticketData.erase(it);
        } else {
            ++it;
        }
    }
}

void SessionCache::evictOldestSession()
{
    auto oldest = sessions.begin();
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        if (it->second->lastAccessTime < oldest->second->lastAccessTime)
            oldest = it;
    if (oldest == sessions.end())
        return;
    logKey("session: ", oldest->first, " deleted.");
    reservedIds.erase(oldest->first);
    sessions.erase(oldest);
}

void SessionCache::evictOldestTicket()
{
    auto oldest = ticketData.begin();
    for (auto it = ticketData.begin(); it != ticketData.end(); ++it)
        if (it->second.parameters->lastAccessTime < oldest->second.parameters->lastAccessTime)
            oldest = it;
    if (oldest == ticketData.end())
        return;
    logKey("session with data: ", oldest->first, " deleted.");
    ticketData.erase(oldest);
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
