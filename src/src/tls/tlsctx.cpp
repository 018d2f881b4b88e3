/*
 * Holds the settings that the sessions of one TLS side share and builds the sessions from them.
 * Setters fill the option map and the suite list; createSession and createSessionBegin refuse to
 * work while that list is empty, then makeSession passes both to a client or server connection and
 * lends it the path cache. Stored options take precedence over the defaults in optionDefault. The
 * path cache has its own mutex, apart from the one that serialises session creation.
 */
#include "src/src/tls/tlsctx.h"

#include <chrono>
#include <memory>

#include "src/src/validation/certpath.h"
#include "src/src/tls/sessioncache.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsserverconnection.h"

namespace TLSAPI {

namespace {

// Defaults of the options the stack reads; ids without an entry have none.
bool optionDefault(TLSOption id, unsigned long& value)
{
    switch (id) {
    case TLS_REQUIRE_CLIENT_AUTH:
    case TLS_DEBUG:
    case TLS_IGNORE_CRL_CHECK:
    case TLS_DISABLE_EXTENSIONS:
    case TLS_SESSION_TICKET_COUNT:
    // TLS 1.0 and 1.1 (BEAST, LUCKY13, SHA-1 transcripts), 3DES and the
    // RFC 5114 group only where a setting asks for them.
    case TLS_USE_VERSION_10:
    case TLS_USE_VERSION_11:
    case TLS_USE_3DES:
    case TLS_DHE_RFC5114_GROUP:
        value = 0;
        return true;
    case TLS_USE_VERSION_12:
    case TLS_USE_VERSION_13:
    case TLS_EXTENDED_MASTER_SECRET:
    case TLS_FORCE_SECURE_RENEGOTIATION:
    // A client without a certificate answers a server's request with an
    // empty Certificate; a server that requires one then refuses.
    case TLS_ALLOW_EMPTY_USER_CERT:
        value = 1;
        return true;
    // TLS_SESSION_LIFETIME, for example, ends here, so TLSOptions::value gives the caller's
    // fallback for it instead of 0.
    default:
        return false;
    }
}

// Searches both tables, so setCipherSuites accepts TLS 1.3 suites although getCipherSuites lists
// only the first table.
bool implemented(TLSCipherSuite suite)
{
    for (const auto& row : TLSCipherSuiteBase::availableCipherSuites)
        if (row.first == suite) return true;
    for (const auto& row : TLSCipherSuiteBase::tls13CipherSuites)
        if (row.first == suite) return true;
    return false;
}

// Unlocks on every way out of a scope, including the early return on a cache hit and exceptions.
// Copying is deleted because a copy would unlock the mutex a second time.
class MutexLock {
public:
    explicit MutexLock(ZUDAVARUVO::Abs_Mutex& m) : mutex(m) { mutex.lock(); }
    ~MutexLock() { mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    ZUDAVARUVO::Abs_Mutex& mutex;
};

}  // namespace

// The context is matched by address and the certificate by its encoded bytes, so two objects
// holding the same certificate share an entry.
struct OwnPathCache::Entry {
    const MRVctx* ctx;
    std::vector<char> der;  // the certificate the path is for
    std::chrono::steady_clock::time_point until;
    std::shared_ptr<const CertificatePath> path;
};

OwnPathCache::OwnPathCache() = default;

OwnPathCache::~OwnPathCache() { clear(); }

void OwnPathCache::clear()
{
    MutexLock lock(mutex);
    for (Entry* e : entries) delete e;
    entries.clear();
}

int OwnPathCache::find(MRVctx& ctx, SignedCertificate& cert, std::shared_ptr<const CertificatePath>& path)
{
    path.reset();
    std::vector<char> der;
    // A certificate that yields no bytes has no key: it skips both lookup and storage, and its
    // path is found anew each time.
    if (cert.writeToVector(der) <= 0) der.clear();
    // Taken before the path is found, so the time spent finding counts against the entry's 60
    // seconds.
    const auto now = std::chrono::steady_clock::now();
    if (!der.empty()) {
        MutexLock lock(mutex);
        for (std::size_t i = 0; i < entries.size();) {
            Entry* e = entries[i];
            // Erasing moves the next entry to index i, hence no increment here. The walk ends at a
            // hit, so expired entries behind it stay until a later call.
            if (e->until <= now) {
                delete e;
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (e->ctx == &ctx && e->der == der) {
                path = e->path;
                return 0;
            }
            ++i;
        }
    }
    // Found without the lock held: finding may fetch issuers from the network.
    auto found = std::make_shared<CertificatePath>();
    const int r = ctx.certManager.findPath(*found, cert, PATH_TYPE_CERTIFICATE, false, nullptr, true);
    if (r != 0) return r;
    path = found;
    if (der.empty()) return 0;
    std::unique_ptr<Entry> e(new Entry{&ctx, std::move(der), now + std::chrono::seconds(kLifetimeSeconds), found});
    // Another thread may have stored the same certificate meanwhile; both entries then hold a
    // found path and lookups return the first.
    MutexLock lock(mutex);
    // Dropping the oldest entry leaves sessions that use its path unharmed, as they share
    // ownership of it.
    if (entries.size() >= kMaxEntries) {
        delete entries.front();
        entries.erase(entries.begin());
    }
    entries.push_back(e.release());
    return 0;
}

int TLSOptions::getOption(TLSOption id, unsigned long& value) const
{
    const auto it = values.find(id);
    if (it != values.end()) {
        // Sign-extended: a stored -1 reads as all ones.
        value = static_cast<unsigned long>(static_cast<long>(it->second));
        return 0;
    }
    return optionDefault(id, value) ? 0 : 2;
}

int TLSOptions::setOption(TLSOption id, const unsigned char* bytes, long length)
{
    uint64_t v = 0;
    const long n = length < 8 ? length : 8;
    // Starts at the highest byte: 10 0e 00 00 gives 0x0e10 = 3600. With eight bytes the upper four
    // are cut off below; null bytes or a length below 1 store 0.
    for (long i = n - 1; bytes && i >= 0; --i) v = (v << 8) | bytes[i];
    values[id] = static_cast<int32_t>(static_cast<uint32_t>(v));
    return 0;
}

TLSContext::TLSContext(bool client) : isClient(client)
{
    if (!isClient) sessionCache = new SessionCache();
}

TLSContext::~TLSContext()
{
    delete sessionCache;
    sessionCache = nullptr;
}

int TLSContext::setOption(TLSOption id, const unsigned char* bytes, long length)
{
    options.setOption(id, bytes, length);
    if (!isClient && sessionCache && id == TLS_SESSION_LIFETIME) {
        unsigned long v = 0;
        if (options.getOption(TLS_SESSION_LIFETIME, v) == 0 && v != 0) sessionCache->lifetime = v;
    }
    return 0;
}

int TLSContext::setCipherSuites(const TLSCipherSuite* suites, long count)
{
    if (count < 1) {
        // An empty list is a valid setting, but createSession returns 2 until suites are set
        // again.
        cipherSuites.clear();
        return 0;
    }
    if (!suites) return 2;
    for (long i = 0; i < count; ++i)
        if (!implemented(suites[i])) return 2;
    cipherSuites.assign(suites, suites + count);
    return 0;
}

int TLSContext::getCipherSuites(TLSCipherSuite* out, long* count) const
{
    const auto& table = TLSCipherSuiteBase::availableCipherSuites;
    const long n = static_cast<long>(table.size());
    if (!count) return 2;
    // Size query: a caller asks with a null array first, then passes one with at least that many
    // elements.
    if (!out) {
        *count = n;
        return 0;
    }
    if (*count < n) return 2;
    *count = n;
    for (long i = 0; i < n; ++i) out[i] = table[static_cast<std::size_t>(i)].first;
    return 0;
}

// The connection receives a plain pointer to ownPaths, so the context must outlive its sessions.
TLSConnection* TLSContext::makeSession(MRVctx* ctx)
{
    TLSConnection* s = isClient ? static_cast<TLSConnection*>(new TLSClientConnection(ctx, cipherSuites, options, *this))
                                : new TLSServerConnection(ctx, cipherSuites, options, sessionCache);
    s->ownPaths = &ownPaths;
    return s;
}

int TLSContext::createSession(TLSSession** out, MRVctx* ctx)
{
    if (cipherSuites.empty()) return 2;
    if (!out) return 2;
    MutexLock lock(mutex);
    // Frees the session if init fails or throws; `*out` is written only on success.
    std::unique_ptr<TLSConnection> session(makeSession(ctx));
    const int status = session->init();
    if (status != 0) {
        // Copied now because the session is destroyed on return. An empty text leaves the
        // context's earlier one in place.
        if (!session->errorText.empty()) errorText = session->errorText;
        return status;
    }
    *out = session.release();
    return 0;
}

int TLSContext::createSessionBegin(TLSSession** out)
{
    if (cipherSuites.empty()) return 2;
    if (!out) return 2;
    MutexLock lock(mutex);
    *out = makeSession(nullptr);
    return 0;
}

int TLSContext::getSessionCount(long& n) const
{
    if (!sessionCache) {
        errorText = "TLSContext::getSessionCount: (sessionCache == NULL)";
        return 7;
    }
    n = sessionCache->getSessionCount();
    return 0;
}

int TLSContext::getSessionIDCount(long& n) const
{
    if (!sessionCache) {
        errorText = "TLSContext::getSessionIDCount: (sessionCache == NULL)";
        return 7;
    }
    n = sessionCache->getSessionIDCount();
    return 0;
}

int TLSContext::freeExpiredSessions()
{
    if (!sessionCache) {
        errorText = "TLSContext::freeExpiredSessions: (sessionCache == NULL)";
        return 7;
    }
    sessionCache->freeExpiredSessions();
    return 0;
}

}  // namespace TLSAPI
