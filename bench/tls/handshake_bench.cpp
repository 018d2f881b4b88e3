// Whole handshakes with both ends in one process over memory buffers: our
// client and server sessions against libssl's over memory BIOs, with the same
// server key, certificate, suite and group. Each iteration is one full (or
// resumed) handshake; the client checks the server's certificate on both
// sides. The finite-field DHE handshake is compared with GnuTLS's client and
// server over memory queues instead: the machine's libssl may be built without
// the DHE suites.
#include <benchmark/benchmark.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_certs.h"
#include "bench_core.h"
#include "dbconfig.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsctx.h"
#include "src/src/tls/tlsserverconnection.h"

namespace {

// The processor flags reach the output's context through tls_bench.cpp.

// One handshake configuration, shared by both implementations.
struct Config {
    const char* name;
    bool rsaKey;            // RSA-2048 server key, else ECDSA P-256
    int version;            // 0x0303 or 0x0304
    unsigned suite;         // IANA number
    const char* sslSuite;   // the same suite in libssl's naming
    const char* group;      // key-exchange group, or null for RSA key transport
    bool resume;            // measure the resumed handshake
};

const Config kConfigs[] = {
    {"TLS12_RSAkx2048", true, 0x0303, 0x003C, "AES128-SHA256", nullptr, false},
    {"TLS12_ECDHE_P256_RSA2048", true, 0x0303, 0xC02F, "ECDHE-RSA-AES128-GCM-SHA256", "P-256", false},
    {"TLS13_P256_RSA2048", true, 0x0304, 0x1301, "TLS_AES_128_GCM_SHA256", "P-256", false},
    {"TLS13_P256_ECDSA", false, 0x0304, 0x1301, "TLS_AES_128_GCM_SHA256", "P-256", false},
};
// TLS 1.2 DHE_RSA over ffdhe2048, the group our client names first.
const Config kDhe[] = {
    {"TLS12_DHE_FFDHE2048_RSA2048", true, 0x0303, 0x0067, "DHE-RSA-AES128-SHA256", "ffdhe2048", false},
};
const Config kResume[] = {
    {"TLS12", true, 0x0303, 0xC02F, "ECDHE-RSA-AES128-GCM-SHA256", "P-256", true},
    {"TLS13", true, 0x0304, 0x1301, "TLS_AES_128_GCM_SHA256", "P-256", true},
};

// A test root (ECDSA P-256) and the server's key and certificate under it,
// made once per key kind; both clients trust the root.
struct Pki {
    EVP_PKEY* rootKey = nullptr;
    X509* root = nullptr;
    std::vector<unsigned char> rootDer;
};

struct ServerIdentity {
    EVP_PKEY* key = nullptr;
    X509* crt = nullptr;
    std::vector<unsigned char> keyDer;  // PKCS#8
    std::vector<unsigned char> crtDer;
};

const Pki& pki()
{
    static Pki p = [] {
        Pki r;
        r.rootKey = EVP_EC_gen("P-256");
        r.root = makeCertificate(r.rootKey, "Bench Root", 1, nullptr, nullptr,
                                 {"basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign,cRLSign",
                                  "subjectKeyIdentifier=hash"});
        r.rootDer = derOf(r.root);
        return r;
    }();
    return p;
}

const ServerIdentity& identity(bool rsa)
{
    static ServerIdentity ids[2];
    ServerIdentity& id = ids[rsa ? 0 : 1];
    if (id.key)
        return id;
    const Pki& p = pki();
    id.key = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    id.crt = makeCertificate(id.key, "localhost", rsa ? 11 : 12, p.root, p.rootKey,
                             {"subjectAltName=DNS:localhost", "basicConstraints=CA:FALSE",
                              rsa ? "keyUsage=critical,digitalSignature,keyEncipherment"
                                  : "keyUsage=critical,digitalSignature",
                              "extendedKeyUsage=serverAuth", "authorityKeyIdentifier=keyid"});
    id.crtDer = derOf(id.crt);
    PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(id.key);
    unsigned char* q = nullptr;
    const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &q);
    id.keyDer.assign(q, q + n);
    OPENSSL_free(q);
    PKCS8_PRIV_KEY_INFO_free(p8);
    return id;
}

// ---- libssl over memory BIOs ----

struct SslContexts {
    SSL_CTX* cctx = nullptr;
    SSL_CTX* sctx = nullptr;
    explicit SslContexts(const Config& c)
    {
        const ServerIdentity& id = identity(c.rsaKey);
        cctx = SSL_CTX_new(TLS_client_method());
        sctx = SSL_CTX_new(TLS_server_method());
        const int v = c.version == 0x0304 ? TLS1_3_VERSION : TLS1_2_VERSION;
        for (SSL_CTX* x : {cctx, sctx}) {
            SSL_CTX_set_min_proto_version(x, v);
            SSL_CTX_set_max_proto_version(x, v);
            if (c.version == 0x0304)
                SSL_CTX_set_ciphersuites(x, c.sslSuite);
            else
                SSL_CTX_set_cipher_list(x, c.sslSuite);
            if (c.group)
                SSL_CTX_set1_groups_list(x, c.group);
            // Session ids for TLS 1.2 resumption, as our server keeps them.
            SSL_CTX_set_options(x, SSL_OP_NO_TICKET);
        }
        SSL_CTX_set_session_cache_mode(cctx, SSL_SESS_CACHE_CLIENT);
        SSL_CTX_set_session_cache_mode(sctx, SSL_SESS_CACHE_SERVER);
        SSL_CTX_set_num_tickets(sctx, c.resume && c.version == 0x0304 ? 1 : 0);
        SSL_CTX_use_certificate(sctx, id.crt);
        SSL_CTX_use_PrivateKey(sctx, id.key);
        X509_STORE_add_cert(SSL_CTX_get_cert_store(cctx), pki().root);
        SSL_CTX_set_verify(cctx, SSL_VERIFY_PEER, nullptr);
    }
    ~SslContexts()
    {
        SSL_CTX_free(cctx);
        SSL_CTX_free(sctx);
    }
};

// One handshake; returns the client's session for a later resumption.
SSL_SESSION* sslHandshake(const SslContexts& x, SSL_SESSION* resume, bool* resumed)
{
    SSL* client = SSL_new(x.cctx);
    SSL* server = SSL_new(x.sctx);
    BIO* c2s = BIO_new(BIO_s_mem());
    BIO* s2c = BIO_new(BIO_s_mem());
    BIO_up_ref(c2s);
    BIO_up_ref(s2c);
    SSL_set_bio(client, s2c, c2s);
    SSL_set_bio(server, c2s, s2c);
    SSL_set_connect_state(client);
    SSL_set_accept_state(server);
    SSL_set_tlsext_host_name(client, "localhost");
    if (resume)
        SSL_set_session(client, resume);
    bool done = false;
    for (int i = 0; i < 20 && !done; ++i) {
        const int a = SSL_do_handshake(client);
        const int b = SSL_do_handshake(server);
        done = a == 1 && b == 1;
    }
    SSL_SESSION* out = nullptr;
    if (done) {
        // A TLS 1.3 ticket arrives after the handshake: read it in.
        unsigned char buf[1];
        (void)SSL_read(client, buf, sizeof buf);
        out = SSL_get1_session(client);
        if (resumed)
            *resumed = SSL_session_reused(client) == 1;
    }
    // Marked as shut down, so that libssl keeps the session resumable.
    SSL_set_shutdown(client, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    SSL_set_shutdown(server, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    SSL_free(client);
    SSL_free(server);
    if (!done)
        throw std::runtime_error("libssl handshake failed");
    return out;
}

void handshakeOpenssl(benchmark::State& state, const Config& c)
{
    SslContexts x(c);
    SSL_SESSION* session = c.resume ? sslHandshake(x, nullptr, nullptr) : nullptr;
    for (auto _ : state) {
        bool resumed = false;
        SSL_SESSION* s = sslHandshake(x, session, &resumed);
        if (c.resume && !resumed) {
            state.SkipWithError("libssl did not resume");
            SSL_SESSION_free(s);
            break;
        }
        if (c.resume && c.version == 0x0304) {
            // A TLS 1.3 ticket is used once: continue with the new one.
            SSL_SESSION_free(session);
            session = s;
        } else {
            SSL_SESSION_free(s);
        }
    }
    SSL_SESSION_free(session);
    state.SetItemsProcessed(state.iterations());
}

// ---- GnuTLS over memory queues ----

// One direction of the connection: what one side wrote and the other reads.
struct Pipe {
    std::deque<unsigned char> bytes;
};

struct GnutlsEnd {
    gnutls_session_t session = nullptr;
    Pipe* in = nullptr;
    Pipe* out = nullptr;
};

ssize_t gnutlsPush(gnutls_transport_ptr_t p, const void* data, size_t n)
{
    auto* e = static_cast<GnutlsEnd*>(p);
    const auto* b = static_cast<const unsigned char*>(data);
    e->out->bytes.insert(e->out->bytes.end(), b, b + n);
    return static_cast<ssize_t>(n);
}

ssize_t gnutlsPull(gnutls_transport_ptr_t p, void* data, size_t n)
{
    auto* e = static_cast<GnutlsEnd*>(p);
    if (e->in->bytes.empty()) {
        gnutls_transport_set_errno(e->session, EAGAIN);
        return -1;
    }
    const size_t take = std::min(n, e->in->bytes.size());
    std::copy(e->in->bytes.begin(), e->in->bytes.begin() + static_cast<std::ptrdiff_t>(take),
              static_cast<unsigned char*>(data));
    e->in->bytes.erase(e->in->bytes.begin(), e->in->bytes.begin() + static_cast<std::ptrdiff_t>(take));
    return static_cast<ssize_t>(take);
}

// The server's key and certificate and the client's trust in the root, and
// the one version, suite and group measured.
struct GnutlsCredentials {
    gnutls_certificate_credentials_t server = nullptr;
    gnutls_certificate_credentials_t client = nullptr;
    std::string priority;
    explicit GnutlsCredentials(const Config& c)
    {
        const ServerIdentity& id = identity(c.rsaKey);
        gnutls_certificate_allocate_credentials(&server);
        gnutls_certificate_allocate_credentials(&client);
        gnutls_datum_t crt = {const_cast<unsigned char*>(id.crtDer.data()), static_cast<unsigned>(id.crtDer.size())};
        gnutls_datum_t key = {const_cast<unsigned char*>(id.keyDer.data()), static_cast<unsigned>(id.keyDer.size())};
        if (gnutls_certificate_set_x509_key_mem(server, &crt, &key, GNUTLS_X509_FMT_DER) < 0)
            throw std::runtime_error("GnuTLS refused the server key");
        gnutls_datum_t root = {const_cast<unsigned char*>(pki().rootDer.data()),
                               static_cast<unsigned>(pki().rootDer.size())};
        if (gnutls_certificate_set_x509_trust_mem(client, &root, GNUTLS_X509_FMT_DER) != 1)
            throw std::runtime_error("GnuTLS refused the root");
        // The same bulk cipher, MAC and group as our sessions use.
        priority = "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-RSA:-CIPHER-ALL:+AES-128-CBC:-MAC-ALL:+SHA256:"
                   "-GROUP-ALL:+GROUP-FFDHE2048";
    }
    ~GnutlsCredentials()
    {
        gnutls_certificate_free_credentials(server);
        gnutls_certificate_free_credentials(client);
    }
    GnutlsCredentials(const GnutlsCredentials&) = delete;
    GnutlsCredentials& operator=(const GnutlsCredentials&) = delete;
};

// One full handshake; throws when it does not finish.
void gnutlsHandshake(const GnutlsCredentials& x)
{
    Pipe c2s, s2c;
    GnutlsEnd client{nullptr, &s2c, &c2s}, server{nullptr, &c2s, &s2c};
    gnutls_init(&client.session, GNUTLS_CLIENT);
    gnutls_init(&server.session, GNUTLS_SERVER);
    for (GnutlsEnd* e : {&client, &server}) {
        gnutls_priority_set_direct(e->session, x.priority.c_str(), nullptr);
        gnutls_credentials_set(e->session, GNUTLS_CRD_CERTIFICATE, e == &client ? x.client : x.server);
        gnutls_transport_set_ptr(e->session, e);
        gnutls_transport_set_push_function(e->session, gnutlsPush);
        gnutls_transport_set_pull_function(e->session, gnutlsPull);
    }
    gnutls_server_name_set(client.session, GNUTLS_NAME_DNS, "localhost", 9);
    gnutls_session_set_verify_cert(client.session, "localhost", 0);
    int a = GNUTLS_E_AGAIN, b = GNUTLS_E_AGAIN;
    for (int round = 0; round < 20 && (a != 0 || b != 0); ++round) {
        if (a != 0) a = gnutls_handshake(client.session);
        if (b != 0) b = gnutls_handshake(server.session);
        if ((a < 0 && a != GNUTLS_E_AGAIN) || (b < 0 && b != GNUTLS_E_AGAIN))
            break;
    }
    const bool dhe = gnutls_kx_get(server.session) == GNUTLS_KX_DHE_RSA;
    gnutls_deinit(client.session);
    gnutls_deinit(server.session);
    if (a != 0 || b != 0)
        throw std::runtime_error(std::string("GnuTLS handshake failed: ") + gnutls_strerror(a != 0 ? a : b));
    if (!dhe)
        throw std::runtime_error("GnuTLS did not use DHE_RSA");
}

// GnuTLS with a system priority file of the benchmark's own, so that a
// machine-wide policy (Debian's /etc/gnutls/config may switch finite-field
// DH off) does not decide what it offers; the priority string does. The
// library reads the file's name when it initialises: it starts over once.
struct GnutlsPolicyFile {
    std::string dir, file;
    GnutlsPolicyFile()
    {
        char d[] = "/tmp/tlsbench-gnutls-XXXXXX";
        if (mkdtemp(d) == nullptr)
            throw std::runtime_error("no directory for the GnuTLS priority file");
        dir = d;
        file = dir + "/system-priority";
        FILE* f = std::fopen(file.c_str(), "w");
        if (f == nullptr)
            throw std::runtime_error("no GnuTLS priority file");
        std::fputs("# the benchmark's own GnuTLS system priority file: no overrides\n", f);
        std::fclose(f);
        setenv("GNUTLS_SYSTEM_PRIORITY_FILE", file.c_str(), 1);
        gnutls_global_deinit();
        if (gnutls_global_init() < 0)
            throw std::runtime_error("GnuTLS does not initialise");
    }
    ~GnutlsPolicyFile()
    {
        std::remove(file.c_str());
        std::remove(dir.c_str());
    }
};

void gnutlsWithoutSystemPolicy()
{
    static const GnutlsPolicyFile policy;
    (void)policy;
}

void handshakeGnutls(benchmark::State& state, const Config& c)
{
    try {
        gnutlsWithoutSystemPolicy();
        GnutlsCredentials x(c);
        for (auto _ : state)
            gnutlsHandshake(x);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- ours ----

void setOption(TLSAPI::TLSContext& tls, TLSAPI::TLSOption id, uint32_t value)
{
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    tls.setOption(id, b, sizeof b);
}

// One side's core context (an in-memory certificate database, trust in the
// root) and its TLS context, set to the one version and suite measured.
struct OurSide : BenchCore {
    OurSide(const Config& c, bool client)
        : BenchCore("tlsbench", pki().rootDer, client ? nullptr : &identity(c.rsaKey).keyDer,
                    client ? nullptr : &identity(c.rsaKey).crtDer),
          tls(client)
    {
        if (!client) {
            setOption(tls, TLSAPI::TLS_SESSION_LIFETIME, 3600);
            setOption(tls, TLSAPI::TLS_SESSION_TICKET_COUNT, c.resume ? 1 : 0);
        }
        const TLSAPI::TLSCipherSuite suite = c.suite;
        if (tls.setCipherSuites(&suite, 1) != 0)
            throw std::runtime_error("suite");
        setOption(tls, TLSAPI::TLS_USE_VERSION_10, 0);
        setOption(tls, TLSAPI::TLS_USE_VERSION_11, 0);
        setOption(tls, TLSAPI::TLS_USE_VERSION_12, c.version == 0x0303);
        setOption(tls, TLSAPI::TLS_USE_VERSION_13, c.version == 0x0304);
        // No revocation data in a benchmark; libssl checks none either.
        setOption(tls, TLSAPI::TLS_IGNORE_CRL_CHECK, 1);
    }
    TLSSession* session()
    {
        TLSSession* s = nullptr;
        if (tls.createSession(&s, &ctx) != 0)
            throw std::runtime_error("session: " + tls.errorText);
        return s;
    }

    TLSAPI::TLSContext tls;
};

// Moves the bytes between the two sessions until both are connected; false
// when either fails.
bool pump(TLSAPI::TLSConnection& client, TLSAPI::TLSConnection& server)
{
    TLSAPI::OutputBuffer toServer, app;
    static const unsigned char none = 0;
    long n = 0;
    if (client.unprotect(&none, &n, toServer, app) != 0)
        return false;
    for (int round = 0; round < 20; ++round) {
        if (!toServer.data.empty()) {
            TLSAPI::OutputBuffer toClient, a;
            long m = static_cast<long>(toServer.data.size());
            const int st = server.unprotect(toServer.data.data(), &m, toClient, a);
            if (st > 1 && st != 10)
                return false;
            toServer.data.clear();
            if (!toClient.data.empty()) {
                long k = static_cast<long>(toClient.data.size());
                const int ct = client.unprotect(toClient.data.data(), &k, toServer, a);
                if (ct > 1 && ct != 10)
                    return false;
            }
        }
        if (client.getHandshakeStatus() != TLSAPI::HAND_NOT_FINISH &&
            server.getHandshakeStatus() != TLSAPI::HAND_NOT_FINISH && toServer.data.empty())
            return true;
        if (toServer.data.empty())
            return false;
    }
    return false;
}

void handshakeOurs(benchmark::State& state, const Config& c)
{
    try {
        OurSide server(c, false), client(c, true);
        std::vector<unsigned char> resume;
        auto once = [&](bool offer) {
            std::unique_ptr<TLSAPI::TLSClientConnection> cc(
                static_cast<TLSAPI::TLSClientConnection*>(client.session()));
            std::unique_ptr<TLSAPI::TLSServerConnection> sc(
                static_cast<TLSAPI::TLSServerConnection*>(server.session()));
            cc->serverName = "localhost";
            if (offer && cc->setResumeParams(resume.data(), static_cast<long>(resume.size())) != 0)
                throw std::runtime_error("resumption parameters refused");
            if (!pump(*cc, *sc))
                throw std::runtime_error("handshake failed: " + cc->errorText + sc->errorText);
            if (offer && cc->getHandshakeStatus() != TLSAPI::HAND_ABBR_OK)
                throw std::runtime_error("not resumed");
            if (c.resume && (!offer || c.version == 0x0304)) {
                // A TLS 1.3 ticket is used once: continue with the new one.
                TLSAPI::OutputBuffer params;
                if (cc->getResumeParams(params) != 0)
                    throw std::runtime_error("no resumption parameters");
                resume.assign(params.data.begin(), params.data.end());
            }
        };
        if (c.resume)
            once(false);
        for (auto _ : state)
            once(c.resume);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.SetItemsProcessed(state.iterations());
}

const bool kRegistered = [] {
    for (const Config& c : kConfigs) {
        benchmark::RegisterBenchmark((std::string("BM_Handshake_") + c.name + "_Ours").c_str(), handshakeOurs, c);
        benchmark::RegisterBenchmark((std::string("BM_Handshake_") + c.name + "_OpenSSL").c_str(), handshakeOpenssl,
                                     c);
    }
    for (const Config& c : kDhe) {
        benchmark::RegisterBenchmark((std::string("BM_Handshake_") + c.name + "_Ours").c_str(), handshakeOurs, c);
        benchmark::RegisterBenchmark((std::string("BM_Handshake_") + c.name + "_GnuTLS").c_str(), handshakeGnutls,
                                     c);
    }
    for (const Config& c : kResume) {
        benchmark::RegisterBenchmark((std::string("BM_Resume_") + c.name + "_Ours").c_str(), handshakeOurs, c);
        benchmark::RegisterBenchmark((std::string("BM_Resume_") + c.name + "_OpenSSL").c_str(), handshakeOpenssl, c);
    }
    return true;
}();

}  // namespace
