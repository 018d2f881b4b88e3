// A TLS server under load: 50,000 full TLS 1.2 handshakes (ECDHE-RSA-2048,
// AES-128-GCM) from 100 concurrent libssl clients over loopback TCP, each
// connection one request and its answer, against our server (the socket
// factory's server side, a thread per connection: BM_TlsServerLoad_Ours) and
// against a libssl server built the same way (BM_TlsServerLoad_OpenSSL). The
// clients offer neither a session nor tickets, so every handshake is full and
// our server stores every session: the cache is full after 20,000.
//
// Counters: the handshake rate of the first and of the last tenth-of-the-run
// block (handshakes/s) and their ratio, the most and the mean connections open
// at once on the server, and the growth of the resident set per 10,000
// handshakes from the 30,000th to the last (the cache full since the
// 20,000th); in a measuring run our server's benchmark fails when that
// growth passes 1 MiB. One iteration; with SUITE_BENCH_SMOKE=1, 2,000
// handshakes from 20 clients.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_certs.h"
#include "bench_core.h"
#include "bench_net.h"
#include "../bench_rss.h"
#include "../bench_smoke.h"
#include "src/src/tls/tls_socket.h"
#include "src/src/tls/tlsapi.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

struct Plan {
    long handshakes;
    int clients;
};

Plan plan() { return {benchsmoke::size(50000L, 2000L), benchsmoke::size(100, 20)}; }

// The server's side of the run: accepts until stopped and hands each
// connection to a thread of its own running `serve`; counts the connections
// open at once.
class Server {
public:
    explicit Server(std::function<void(int fd)> serve) : m_serve(std::move(serve))
    {
        m_listener = benchnet::listenLoopback(m_port, 256);
        m_accepter = std::thread([this] { acceptLoop(); });
        m_sampler = std::thread([this] { sampleLoop(); });
    }
    ~Server()
    {
        drain();
        ::close(m_listener);
    }
    // Stops accepting and waits for the open connections to end.
    void drain()
    {
        if (m_stop.exchange(true))
            return;
        m_accepter.join();
        m_sampler.join();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_open == 0; });
    }
    int port() const { return m_port; }
    int mostOpen() const { return m_most; }
    double meanOpen() const { return m_samples ? static_cast<double>(m_sampleSum) / m_samples : 0.0; }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_open;
                if (m_open > m_most)
                    m_most = m_open;
            }
            std::thread([this, fd] {
                m_serve(fd);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (--m_open == 0)
                    m_idle.notify_all();
            }).detach();
        }
    }
    // Samples the open connections every 5 ms while any is open.
    void sampleLoop()
    {
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_open > 0) {
                m_sampleSum += m_open;
                ++m_samples;
            }
        }
    }

    std::function<void(int)> m_serve;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accepter, m_sampler;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_open = 0;
    int m_most = 0;
    long m_sampleSum = 0;
    long m_samples = 0;
};

// The clients: `plan.clients` threads making connections until
// `plan.handshakes` have ended; the time and resident set at the end of
// each tenth of the run.
struct ClientRun {
    std::vector<double> blockEnds;  // seconds from the start
    std::vector<long> blockRss;     // KiB
    long failures = 0;
};

ClientRun runClients(const Plan& p, int port)
{
    const LocalhostIdentity& id = localhostIdentity();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES128-GCM-SHA256");
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), id.root);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

    const long block = p.handshakes / 10;
    ClientRun run;
    run.blockEnds.assign(10, 0.0);
    run.blockRss.assign(10, 0);
    std::atomic<long> started{0}, ended{0}, failures{0};
    const Clock::time_point t0 = Clock::now();
    auto one = [&]() -> bool {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        SSL* s = SSL_new(ctx);
        if (ok) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            SSL_set_fd(s, fd);
            SSL_set_tlsext_host_name(s, "localhost");
            SSL_set1_host(s, "localhost");
            ok = SSL_connect(s) == 1 && !SSL_session_reused(s);
        }
        if (ok) {
            const char request[] = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
            ok = SSL_write(s, request, sizeof request - 1) == static_cast<int>(sizeof request - 1);
        }
        std::string answer;
        char buf[512];
        for (int n; ok && (n = SSL_read(s, buf, sizeof buf)) > 0;)
            answer.append(buf, static_cast<std::size_t>(n));
        ok = ok && answer == kAnswer;
        SSL_free(s);
        ERR_clear_error();
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    std::vector<std::thread> clients;
    for (int c = 0; c < p.clients; ++c)
        clients.emplace_back([&] {
            while (started.fetch_add(1) < p.handshakes) {
                if (!one())
                    ++failures;
                const long n = ended.fetch_add(1) + 1;
                if (n % block == 0 && n / block <= 10) {
                    run.blockEnds[static_cast<std::size_t>(n / block - 1)] =
                        std::chrono::duration<double>(Clock::now() - t0).count();
                    run.blockRss[static_cast<std::size_t>(n / block - 1)] = benchrss::rssKiB("VmRSS");
                }
            }
        });
    for (std::thread& t : clients)
        t.join();
    SSL_CTX_free(ctx);
    run.failures = failures;
    return run;
}

// Our server's resident set may grow by at most this much per 10,000
// handshakes once its cache is full (KiB); more fails the benchmark.
constexpr double kRssGrowthBoundKiB = 1024.0;

// `boundRss`: the growth above kRssGrowthBoundKiB is an error. Only a
// measuring run is judged: the smoke run's 2,000 handshakes never fill the
// cache, and the sanitizers' quarantine grows the set as it goes. The test
// tree applies the same bound to the server's heap at a small count, with the
// cache filled first (OurPeersTest.FullCacheHeapGrowsAtMostAMebibytePerTenThousandHandshakes).
void report(benchmark::State& state, const Plan& p, const ClientRun& run, const Server& server, long serverFailures,
            bool boundRss)
{
    const double block = static_cast<double>(p.handshakes / 10);
    const double first = block / run.blockEnds[0];
    const double last = block / (run.blockEnds[9] - run.blockEnds[8]);
    state.counters["rate_first"] = first;
    state.counters["rate_last"] = last;
    state.counters["rate_last_over_first"] = last / first;
    state.counters["open_most"] = server.mostOpen();
    state.counters["open_mean"] = server.meanOpen();
    // From the end of the sixth block (30,000 of 50,000) to the end.
    const double growth = static_cast<double>(run.blockRss[9] - run.blockRss[5]);
    const double growthPer10k = growth * 10000.0 / (4.0 * block);
    state.counters["rss_growth_KiB_per_10k"] = growthPer10k;
    state.counters["rss_end_MiB"] = static_cast<double>(run.blockRss[9]) / 1024.0;
    state.counters["failures"] = static_cast<double>(run.failures + serverFailures);
    if (run.failures + serverFailures > 0)
        state.SkipWithError("handshakes failed");
    else if (boundRss && !benchsmoke::on() && growthPer10k > kRssGrowthBoundKiB)
        state.SkipWithError(("resident set grew by " + std::to_string(static_cast<long>(growthPer10k)) +
                             " KiB per 10,000 handshakes with the cache full, more than 1 MiB")
                                .c_str());
}

// The server's core contexts, one per open connection, made before the run:
// each holds the server's key and certificate and trusts the root, as a clone
// of a server's context does.
class CorePool {
public:
    explicit CorePool(int n)
    {
        const LocalhostIdentity& id = localhostIdentity();
        for (int i = 0; i < n; ++i) {
            m_all.push_back(std::make_unique<BenchCore>("loadbench", id.rootDer, &id.keyDer, &id.crtDer));
            m_free.push_back(&m_all.back()->ctx);
        }
    }
    MRVctx* first() { return &m_all.front()->ctx; }
    int take(MRVctx** out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.empty())
            return 100;
        *out = m_free.back();
        m_free.pop_back();
        return 0;
    }
    void give(MRVctx* ctx)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(ctx);
    }

private:
    std::vector<std::unique_ptr<BenchCore>> m_all;
    std::vector<MRVctx*> m_free;
    std::mutex m_mutex;
};

void loadOurs(benchmark::State& state)
{
    const Plan p = plan();
    try {
        CorePool pool(p.clients + 8);
        using F = ZUDAVARUVO::Tls_Socket_Factory;
        const TLSCipherSuiteC suite = 0xC02F;
        F factory(pool.first(), F::TLS_SIDE_SERVER, &suite, 1, false);
        factory.setContextFunctions([&pool](MRVctx*, MRVctx** out) { return pool.take(out); },
                                    [&pool](MRVctx* ctx) { pool.give(ctx); });
        factory.setProtocolVersion(false, false, true, false);
        factory.setCheckCrls(false);
        for (auto _ : state) {
            std::atomic<long> failures{0};
            auto server = std::make_unique<Server>([&factory, &failures](int fd) {
                try {
                    std::unique_ptr<ZUDAVARUVO::Abs_Socket> s(factory.getSocket(fd));
                    unsigned char buf[1024];
                    std::string request;
                    while (request.find("\r\n\r\n") == std::string::npos) {
                        const int n = s->read(buf, sizeof buf);
                        if (n <= 0)
                            throw std::runtime_error("read");
                        request.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
                    }
                    s->write(reinterpret_cast<const unsigned char*>(kAnswer), sizeof kAnswer - 1);
                } catch (const std::exception& e) {
                    ++failures;
                }
            });
            const ClientRun run = runClients(p, server->port());
            server->drain();
            report(state, p, run, *server, failures, true);
            long sessions = 0, ids = 0;
            tlsGetSessionCount(factory.tlsCtx, &sessions, &ids);
            state.counters["cached_sessions"] = static_cast<double>(sessions);
            server.reset();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void loadOpenssl(benchmark::State& state)
{
    const Plan p = plan();
    const LocalhostIdentity& id = localhostIdentity();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES128-GCM-SHA256");
    SSL_CTX_use_certificate(ctx, id.crt);
    SSL_CTX_use_PrivateKey(ctx, id.key);
    SSL_CTX_sess_set_cache_size(ctx, 20000);
    for (auto _ : state) {
        std::atomic<long> failures{0};
        auto server = std::make_unique<Server>([ctx, &failures](int fd) {
            SSL* s = SSL_new(ctx);
            SSL_set_fd(s, fd);
            bool ok = SSL_accept(s) == 1;
            std::string request;
            char buf[1024];
            while (ok && request.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(s, buf, sizeof buf);
                ok = n > 0;
                if (ok)
                    request.append(buf, static_cast<std::size_t>(n));
            }
            ok = ok && SSL_write(s, kAnswer, sizeof kAnswer - 1) == static_cast<int>(sizeof kAnswer - 1);
            if (ok)
                SSL_shutdown(s);
            SSL_free(s);
            ERR_clear_error();
            ::close(fd);
            if (!ok)
                ++failures;
        });
        const ClientRun run = runClients(p, server->port());
        server->drain();
        report(state, p, run, *server, failures, false);
        state.counters["cached_sessions"] = static_cast<double>(SSL_CTX_sess_number(ctx));
        server.reset();
    }
    SSL_CTX_free(ctx);
}

BENCHMARK(loadOurs)->Name("BM_TlsServerLoad_Ours")->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(loadOpenssl)->Name("BM_TlsServerLoad_OpenSSL")->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
