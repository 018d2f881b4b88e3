#pragma once
// What the hello and key-schedule tests need to talk to real TLS peers on
// loopback: byte helpers, a TCP socket with time-outs, plaintext records, a
// child process stopped by its pid, the peer's key log, and a small PKI made
// with the openssl command line. Every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/src/tls/outputbuffer.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace tlspeer {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const TLSAPI::OutputBuffer& out) { return Bytes(out.data.begin(), out.data.end()); }

// `v` in `n` bytes, most significant first.
inline Bytes be(uint64_t v, int n)
{
    Bytes b;
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return b;
}

// The parts one after the other.
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes framed(unsigned char type, const Bytes& body)
{
    Bytes b{type, static_cast<unsigned char>(body.size() >> 16), static_cast<unsigned char>(body.size() >> 8),
            static_cast<unsigned char>(body.size())};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes fromHex(const std::string& h)
{
    Bytes b;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

inline std::string toHex(const unsigned char* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }

inline void seedFixed(MRVctx& ctx, unsigned char salt = 0)
{
    unsigned char seed[32] = {3, 1, 4, 1, 5, 9, 2, 6};
    seed[31] = salt;
    ctx.rbg.seedFixed(seed, sizeof seed);
}

// ---- sockets

class Socket {
public:
    Socket() = default;
    explicit Socket(int f) : fd(f) {}
    Socket(Socket&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Socket& operator=(Socket&& o) noexcept
    {
        std::swap(fd, o.fd);
        return *this;
    }
    Socket(const Socket&) = delete;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // A listener on 127.0.0.1 with a port the kernel picks.
    static Socket listenLoopback(uint16_t& port)
    {
        Socket s(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s.fd, 4) != 0 ||
            ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return Socket();
        port = ntohs(a.sin_port);
        return s;
    }

    // Connects to 127.0.0.1:port, retrying for up to `ms` while nothing listens.
    static Socket connectLoopback(uint16_t port, int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            Socket s(::socket(AF_INET, SOCK_STREAM, 0));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (s.fd >= 0 && ::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                return s;
            if (std::chrono::steady_clock::now() > end)
                return Socket();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The next connection within `ms`, or none. Several threads may wait on
    // one listener: the one that loses the connection the poll announced
    // must not then block in accept, so the listener does not block.
    Socket accept(int ms) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return Socket();
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) == 0)
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        return Socket(::accept(fd, nullptr, nullptr));
    }

    bool ok() const { return fd >= 0; }

    bool send(const Bytes& b) const
    {
        std::size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Exactly n bytes, or false on close, error or time-out.
    bool recvExact(std::size_t n, Bytes& out, int ms) const
    {
        out.resize(n);
        std::size_t done = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (done < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1)
                return false;
            const ssize_t r = ::recv(fd, out.data() + done, n - done, 0);
            if (r <= 0)
                return false;
            done += static_cast<std::size_t>(r);
        }
        return true;
    }

    int fd = -1;
};

// ---- records

struct Record {
    uint8_t type = 0;
    uint16_t version = 0;
    Bytes body;
    Bytes wire() const
    {
        Bytes w{type, static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version),
                static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
        w.insert(w.end(), body.begin(), body.end());
        return w;
    }
};

inline bool readRecord(const Socket& s, Record& r, int ms = 5000)
{
    Bytes h;
    if (!s.recvExact(5, h, ms))
        return false;
    r.type = h[0];
    r.version = static_cast<uint16_t>(h[1] << 8 | h[2]);
    return s.recvExact(static_cast<std::size_t>(h[3] << 8 | h[4]), r.body, ms);
}

inline Bytes plainRecord(uint8_t type, uint16_t version, const Bytes& body)
{
    Record r;
    r.type = type;
    r.version = version;
    r.body = body;
    return r.wire();
}

// Splits concatenated handshake messages (header and body each).
inline std::vector<Bytes> splitHandshake(const Bytes& stream, std::size_t* rest = nullptr)
{
    std::vector<Bytes> out;
    std::size_t p = 0;
    while (p + 4 <= stream.size()) {
        const std::size_t n = std::size_t(stream[p + 1]) << 16 | std::size_t(stream[p + 2]) << 8 | stream[p + 3];
        if (p + 4 + n > stream.size())
            break;
        out.emplace_back(stream.begin() + p, stream.begin() + p + 4 + n);
        p += 4 + n;
    }
    if (rest)
        *rest = stream.size() - p;
    return out;
}

// ---- processes

// This process's environment with `extra` ("NAME=value") set on top of it.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Ends a child: SIGTERM, up to two seconds to exit, then SIGKILL; reaped
// either way, and `pid` set to -1.
inline void endChild(pid_t& pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// A child process with its output in a file; stopped by its pid at the end.
// `env` ("NAME=value") is set for the child on top of this process's own.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::string& outputFile,
            const std::vector<std::string>& env = {})
    {
        std::vector<std::string> environment = environmentWith(env);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Standard input stays open until the process is stopped: servers
        // that read commands from it end at its end of file.
        int in[2] = {-1, -1};
        if (::pipe(in) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::close(in[1]);
            ::dup2(in[0], 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        input = in[1];
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { stop(); }

    void stop()
    {
        if (input >= 0)
            ::close(input);
        input = -1;
        if (pid <= 0)
            return;
        endChild(pid);
    }

    pid_t pid = -1;
    int input = -1;
};

// Waits up to `ms` for a line of `file` that contains `what`; returns it.
inline std::string waitForLine(const std::string& file, const std::string& what, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        std::ifstream f(file);
        std::string line;
        while (std::getline(f, line))
            if (line.find(what) != std::string::npos)
                return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    } while (std::chrono::steady_clock::now() < end);
    return std::string();
}

// `openssl s_server` on 127.0.0.1 with a port it picks, keying its secrets
// into a key log.
class OpensslServer {
public:
    // Each server gets files of its own: a new one must not read the port of
    // an earlier one.
    OpensslServer(const suitetest::ScratchDir& dir, const std::string& name, std::vector<std::string> options,
                  const std::vector<std::string>& env = {})
        : log(dir.file(name + std::to_string(++count()) + ".out")), keylog(dir.file(name + std::to_string(count()) + ".keys"))
    {
        std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-keylogfile", keylog};
        argv.insert(argv.end(), options.begin(), options.end());
        proc = std::make_unique<Process>(argv, log, env);
        const std::string line = waitForLine(log, "ACCEPT");
        const std::size_t colon = line.rfind(':');
        if (colon != std::string::npos)
            port = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    }

    std::string log, keylog;
    uint16_t port = 0;
    std::unique_ptr<Process> proc;

private:
    static int& count()
    {
        static int n = 0;
        return n;
    }
};

// label -> client random (hex) -> secret
using KeyLog = std::map<std::string, std::map<std::string, Bytes>>;

inline KeyLog readKeyLog(const std::string& file)
{
    KeyLog out;
    std::ifstream f(file);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream l(line);
        std::string label, random, secret;
        if (line.empty() || line[0] == '#' || !(l >> label >> random >> secret))
            continue;
        for (char& c : random)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out[label][random] = fromHex(secret);
    }
    return out;
}

// Waits until the key log has `label` for this client random.
inline Bytes keyLogSecret(const std::string& file, const std::string& label, const Bytes& clientRandom, int ms = 5000)
{
    const std::string cr = toHex(clientRandom);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        const KeyLog k = readKeyLog(file);
        auto l = k.find(label);
        if (l != k.end()) {
            auto s = l->second.find(cr);
            if (s != l->second.end())
                return s->second;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    } while (std::chrono::steady_clock::now() < end);
    return Bytes();
}

// A self-signed server certificate: "rsa" (2048 bits) or "ec" (P-256).
inline bool makeServerKey(const suitetest::ScratchDir& dir, const std::string& kind)
{
    const std::string key = kind == "rsa" ? "-newkey rsa:2048" : "-newkey ec -pkeyopt ec_paramgen_curve:P-256";
    return suitetest::run(dir, "openssl req -x509 " + key + " -nodes -keyout " + kind + ".key -out " + kind +
                                   ".crt -subj /CN=localhost -days 2");
}

// Whether a child can make a network namespace of its own and bring its
// loopback interface up there (asked once per process). Peers that listen on
// every address (gnutls-serv, s_server) run in such a namespace.
inline bool loopbackNamespaceWorks()
{
    static const bool works = [] {
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            if (::unshare(CLONE_NEWNET) != 0)
                ::_exit(3);
            ::_exit(std::system("ip link set lo up >/dev/null 2>&1") == 0 ? 0 : 4);
        }
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return works;
}

}  // namespace tlspeer

// The test needs a network namespace with loopback only: `ip` is installed,
// and the kernel lets this process make the namespace.
#define TLS_NEED_LOOPBACK_NAMESPACE()                                                          \
    do {                                                                                       \
        SUITE_NEED_PROGRAM("ip", "iproute2");                                                  \
        SUITE_SKIP_UNLESS(::tlspeer::loopbackNamespaceWorks(),                                 \
                          "no network namespace on this kernel (unshare -n, ip link set lo up)"); \
    } while (0)

// ---- a PKI and core contexts for tests that drive whole sessions

#include "dbconfig.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace tlspeer {

// One root; server leaves for localhost and 127.0.0.1 with an RSA key
// ("srv-rsa") and a P-256 key ("srv-ec"), made with the openssl command line.
class SessionPki {
public:
    SessionPki() { ok = build(); }
    bool sh(const std::string& cmd)
    {
        std::string out;
        return suitetest::run(dir, cmd, out);
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    Bytes der(const std::string& name) const { return suitetest::readFile<Bytes>(dir.file(name + ".der")); }
    Bytes key(const std::string& name) const { return suitetest::readFile<Bytes>(dir.file(name + ".p8")); }

    suitetest::ScratchDir dir;
    bool ok = false;

private:
    bool leaf(const std::string& name, const std::string& newkey, const std::string& ext)
    {
        return sh("openssl req -new -newkey " + newkey + " -nodes -keyout " + name + ".key -out " + name +
                  ".csr -subj /CN=localhost -config ext.cnf") &&
               sh("openssl x509 -req -in " + name + ".csr -CA root.pem -CAkey root.key -CAcreateserial -days 2" +
                  " -sha256 -extfile ext.cnf -extensions " + ext + " -out " + name + ".pem") &&
               sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der") &&
               sh("openssl pkcs8 -topk8 -nocrypt -in " + name + ".key -outform DER -out " + name + ".p8");
    }
    bool build()
    {
        suitetest::writeFile(dir.file("ext.cnf"),
                             "[req]\ndistinguished_name=dn\n[dn]\n"
                             "[root]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                             "subjectKeyIdentifier=hash\n"
                             "[server]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                             "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n"
                             "authorityKeyIdentifier=keyid\n");
        return sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj /CN=SessionRoot"
                  " -days 30 -config ext.cnf -extensions root") &&
               sh("openssl x509 -in root.pem -outform DER -out root.der") &&
               leaf("srv-rsa", "rsa:2048", "server") &&
               leaf("srv-ec", "ec -pkeyopt ec_paramgen_curve:P-256", "server");
    }
};

inline SessionPki& sessionPki()
{
    static SessionPki p;
    return p;
}

inline std::shared_ptr<SignedCertificate> sessionCert(const Bytes& d)
{
    auto c = std::make_shared<SignedCertificate>();
    c->readFromBuff(reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()), 0);
    return c;
}

// A core context that trusts the session root, with a memory database and the
// network off; with `leaf` set, that certificate and key sign and decrypt.
struct SessionCore {
    explicit SessionCore(const std::string& leafName = "") : leaf(leafName)
    {
        // Contexts made on several threads at once each get a database name
        // of their own (in-memory databases of one name share their content).
        static std::atomic<int> counter{0};
        const int n = counter++;
        profile.reset(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        ctx.profile = profile.get();
        DbConfig& config = profile->getDbConfig();
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", ("tlssession" + std::to_string(n)).c_str());
        ctx.dbManager.init(&config);
        ctx.dbManager.createDb();
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.cfgManager.setIntOpt(55, 0, true);
        auto root = sessionCert(sessionPki().der("root"));
        ctx.keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
        ctx.keyManager.trustedCAs.AddTail(new SignedCertificate(*root));
        seedFixed(ctx, static_cast<unsigned char>(n));
        if (!leaf.empty()) {
            const Bytes key = sessionPki().key(leaf);
            ctx.keyManager.loadSoftwareKey(key.data(), key.size());
            auto cert = sessionCert(sessionPki().der(leaf));
            ctx.keyManager.signCert = cert;
            ctx.keyManager.encCert = cert;
        }
    }
    ~SessionCore()
    {
        ctx.dbManager.deinit();
        ctx.profile = nullptr;
    }
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

    std::string leaf;
    std::unique_ptr<MrvProfile> profile;
    MRVctx ctx;
};

}  // namespace tlspeer
