#include "tlsctx.h"

#include <memory>

#include "sessioncache.h"
#include "tlsclientconnection.h"
#include "tlsserverconnection.h"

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
    case TLS_ALLOW_EMPTY_USER_CERT:
    case TLS_USE_VERSION_13:
    case TLS_SESSION_TICKET_COUNT:
        value = 0;
        return true;
    case TLS_USE_VERSION_10:
    case TLS_USE_VERSION_11:
    case TLS_USE_VERSION_12:
    case TLS_FORCE_SECURE_RENEGOTIATION:
        value = 1;
        return true;
    default:
        return false;
    }
}

bool implemented(TLSCipherSuite suite)
{
    for (const auto& row : TLSCipherSuiteBase::availableCipherSuites)
        if (row.first == suite) return true;
    for (const auto& row : TLSCipherSuiteBase::tls13CipherSuites)
        if (row.first == suite) return true;
    return false;
}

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
    if (!out) {
        *count = n;
        return 0;
    }
    if (*count < n) return 2;
    *count = n;
    for (long i = 0; i < n; ++i) out[i] = table[static_cast<std::size_t>(i)].first;
    return 0;
}

TLSConnection* TLSContext::makeSession(MRVctx* ctx)
{
    if (isClient) return new TLSClientConnection(ctx, cipherSuites, options, *this);
    return new TLSServerConnection(ctx, cipherSuites, options, sessionCache);
}

int TLSContext::createSession(TLSSession** out, MRVctx* ctx)
{
    if (cipherSuites.empty()) return 2;
    if (!out) return 2;
    MutexLock lock(mutex);
    std::unique_ptr<TLSConnection> session(makeSession(ctx));
    const int status = session->init();
    if (status != 0) {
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
