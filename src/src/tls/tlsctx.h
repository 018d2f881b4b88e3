#pragma once
// The configuration shared by all sessions of one side and the factory of
// those sessions: numbered options with defaults, the enabled cipher suites in
// preference order and, for a server, the session cache.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libut/zudavaruvo/Abs_Sync.h"
#include "src/src/tls/tlsapi.h"
#include "src/src/tls/tlsciphersuite.h"

struct MRVctx;
class CertificatePath;
class SignedCertificate;

namespace TLSAPI {

class SessionCache;

// The own certificate paths of a context's sessions: the path of one
// certificate in one core context is built once and shared, read only, by
// every session that presents it, instead of being found (and its signatures
// checked) per session. An entry is dropped after kLifetimeSeconds so that
// changes to the certificate store reach new sessions; failures are never
// kept.
class OwnPathCache {
public:
    static constexpr long kLifetimeSeconds = 60;
    static constexpr std::size_t kMaxEntries = 8;

    OwnPathCache();
    ~OwnPathCache();
    OwnPathCache(const OwnPathCache&) = delete;
    OwnPathCache& operator=(const OwnPathCache&) = delete;

    // findPath's status for `cert` in `ctx`, with `path` the stored path or
    // the one found now (null on failure).
    int find(MRVctx& ctx, SignedCertificate& cert, std::shared_ptr<const CertificatePath>& path);
    void clear();

private:
    struct Entry;
    ZUDAVARUVO::Abs_Mutex mutex;
    std::vector<Entry*> entries;  // owned, oldest first
};

enum TLSOption : int32_t {
    TLS_REQUIRE_CLIENT_AUTH = 0,
    TLS_DEBUG = 1,
    TLS_IGNORE_CRL_CHECK = 2,
    TLS_SESSION_LIFETIME = 3,
    TLS_USE_VERSION_10 = 4,
    TLS_USE_VERSION_11 = 5,
    TLS_USE_VERSION_12 = 6,
    TLS_DISABLE_EXTENSIONS = 7,
    TLS_ALLOW_EMPTY_USER_CERT = 8,
    TLS_USE_VERSION_13 = 9,
    TLS_SESSION_TICKET_COUNT = 10,
    TLS_FORCE_SECURE_RENEGOTIATION = 11,
    // Flag, default off: the 3DES suites (SWEET32) may be offered and accepted.
    TLS_USE_3DES = 12,
    // Flag, default on: TLS 1.0-1.2 offer and accept the extended master
    // secret (RFC 7627); off, neither side sends the extension and a session
    // hash is never used.
    TLS_EXTENDED_MASTER_SECRET = 13,
    // Flag, default off: a server gives a DHE suite to a client that names no
    // finite-field group, over the RFC 5114 group; off, such a client gets
    // ECDHE or RSA, and DHE runs only over an RFC 7919 group the client named.
    TLS_DHE_RFC5114_GROUP = 14,
};

// The options that were set; any id may be stored.
class TLSOptions {
public:
    // 0 with the stored value (sign-extended) or the option's default; 2 for
    // an id without a default that was never set (`value` untouched).
    int getOption(TLSOption id, unsigned long& value) const;
    // The first min(length, 8) bytes as a little-endian number; its low 32
    // bits are stored. Always 0.
    int setOption(TLSOption id, const unsigned char* bytes, long length);

    // Convenience for the stack: the option's value, or `fallback` when it has
    // neither a stored value nor a default.
    unsigned long value(TLSOption id, unsigned long fallback = 0) const {
        unsigned long v = fallback;
        getOption(id, v);
        return v;
    }

    std::map<TLSOption, int32_t> values;
};

class TLSContext {
public:
    // A client context, or a server context with its session cache.
    explicit TLSContext(bool isClient);
    ~TLSContext();
    TLSContext(const TLSContext&) = delete;
    TLSContext& operator=(const TLSContext&) = delete;

    // Stores the option; a server context applies a non-zero session
    // lifetime to its cache at once. 0.
    int setOption(TLSOption id, const unsigned char* bytes, long length);
    // 0, or 2 when a suite is not implemented (the old list stays).
    int setCipherSuites(const TLSCipherSuite* suites, long count);
    // The implemented TLS 1.0-1.2 suites in table order: 0, or 2 for no
    // arguments or too small a count.
    int getCipherSuites(TLSCipherSuite* out, long* count) const;

    // Makes and starts a session bound to `ctx`: 0 with `*out` set, 2 without
    // enabled suites, or the failing start's status (its error text becomes
    // the context's).
    int createSession(TLSSession** out, MRVctx* ctx);
    // Makes a session without a core context and without starting it.
    int createSessionBegin(TLSSession** out);

    // Forward to the server's session cache; 7 in a client context.
    int getSessionCount(long& n) const;
    int getSessionIDCount(long& n) const;
    int freeExpiredSessions();

    bool client() const { return isClient; }

    ZUDAVARUVO::Abs_Mutex mutex;
    TLSOptions options;
    SessionCache* sessionCache = nullptr;  // owned; null in a client context
    OwnPathCache ownPaths;
    std::vector<TLSCipherSuite> cipherSuites;
    bool isClient;
    mutable std::string errorText;

private:
    TLSConnection* makeSession(MRVctx* ctx);
};

}  // namespace TLSAPI
