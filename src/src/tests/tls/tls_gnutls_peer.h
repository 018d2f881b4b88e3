#pragma once
// GnuTLS as a peer of the TLS tests, for what the machine's openssl does not
// negotiate (finite-field Diffie-Hellman): the environment that keeps the
// system's GnuTLS policy out of the peer, and gnutls-serv in a network
// namespace of its own, reached through a relay on 127.0.0.1. Every wait is
// bounded.
#include <net/if.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "src/src/tests/tls/tls_peer.h"

namespace tlspeer {

// What a GnuTLS peer runs with: a system priority file of the test's own, so
// that a machine-wide policy (Debian's /etc/gnutls/config may switch off
// finite-field DH, say) does not decide what the peer offers; the priority
// string on its command line does. With `keylog`, the peer writes its
// secrets there.
inline std::vector<std::string> gnutlsEnvironment(const suitetest::ScratchDir& dir, const std::string& keylog = "")
{
    const std::string policy = dir.file("gnutls-system-priority");
    suitetest::writeFile(policy, std::string("# the test's own GnuTLS system priority file: no overrides\n"));
    std::vector<std::string> env = {"GNUTLS_SYSTEM_PRIORITY_FILE=" + policy};
    if (!keylog.empty())
        env.push_back("SSLKEYLOGFILE=" + keylog);
    return env;
}

// Brings the loopback interface of the calling process's network namespace
// up; only system calls, so that a child between fork and exec may use it.
inline bool bringLoopbackUp()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.ifr_name, "lo", 3);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
    if (ok) {
        r.ifr_flags = static_cast<short>(r.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
    }
    ::close(s);
    return ok;
}

// `gnutls-serv` listens on every address, so it runs in a network namespace
// with only loopback up. A thread of this process, moved into that namespace,
// relays each connection to 127.0.0.1:port (in this process's namespace) to
// the server there. The server's secrets go to `keylog` and its output to
// `log`. `options` are gnutls-serv's, without the port.
class GnutlsServer {
public:
    GnutlsServer(const suitetest::ScratchDir& dir, const std::string& name, const std::vector<std::string>& options)
        : log(dir.file(name + std::to_string(++count()) + ".out")), keylog(dir.file(name + std::to_string(count()) + ".keys"))
    {
        std::vector<std::string> argv = {"gnutls-serv", "-p", std::to_string(kInnerPort)};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<std::string> env = environmentWith(gnutlsEnvironment(dir, keylog));
        std::vector<char*> args, envp;
        for (std::string& a : argv)
            args.push_back(&a[0]);
        args.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);

        int ready[2] = {-1, -1};
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            why = "no pipe";
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            char verdict = 'y';
            if (::unshare(CLONE_NEWNET) != 0)
                verdict = 'n';
            else if (!bringLoopbackUp())
                verdict = 'l';
            (void)!::write(ready[1], &verdict, 1);
            if (verdict != 'y')
                ::_exit(3);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(ready[1]);
        char verdict = 0;
        if (pid < 0 || ::read(ready[0], &verdict, 1) != 1 || verdict != 'y') {
            ::close(ready[0]);
            why = verdict == 'n' ? "no network namespace" : verdict == 'l' ? "loopback not up" : "no child";
            return;
        }
        ::close(ready[0]);
        netns = ::open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (netns < 0) {
            why = "its namespace cannot be opened";
            return;
        }
        // gnutls-serv prints "... listening on IPv4 0.0.0.0 port N...done"
        // once it listens, and "...failed" when it cannot.
        // The line appears before its ending does: wait for the ending too.
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            line = waitForLine(log, "listening on IPv4", 100);
            if (line.find("done") != std::string::npos || line.find("failed") != std::string::npos)
                break;
        } while (std::chrono::steady_clock::now() < end);
        if (line.find("done") == std::string::npos) {
            why = "gnutls-serv did not listen: " + line;
            return;
        }
        uint16_t outer = 0;
        listener = Socket::listenLoopback(outer);
        if (!listener.ok()) {
            why = "no listener on 127.0.0.1";
            return;
        }
        std::atomic<int> entered{0};
        relay = std::thread([this, &entered] {
            if (::setns(netns, CLONE_NEWNET) != 0) {
                entered = -1;
                return;
            }
            entered = 1;
            relayLoop();
        });
        while (entered == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (entered < 0) {
            why = "the relay cannot enter the namespace";
            return;
        }
        port = outer;
    }
    GnutlsServer(const GnutlsServer&) = delete;
    GnutlsServer& operator=(const GnutlsServer&) = delete;
    ~GnutlsServer() { stop(); }

    void stop()
    {
        stopping = true;
        if (relay.joinable())
            relay.join();
        listener = Socket();
        if (netns >= 0)
            ::close(netns);
        netns = -1;
        if (pid <= 0)
            return;
        endChild(pid);
    }

    std::string log, keylog;
    uint16_t port = 0;  // 0: not started, `why` says what went wrong
    std::string why;

private:
    static constexpr uint16_t kInnerPort = 5556;  // the namespace is the server's alone

    struct Pair {
        Socket outer, inner;
        bool outerDone = false, innerDone = false;
    };

    // Copies what one side has to the other; at its end of file the other
    // side's writing half is shut, on an error both sides are closed.
    static void pump(Socket& from, Socket& to, bool& fromDone, bool& toDone)
    {
        unsigned char buf[16384];
        const ssize_t n = ::recv(from.fd, buf, sizeof buf, 0);
        if (n > 0 && to.send(Bytes(buf, buf + n)))
            return;
        fromDone = true;
        if (n == 0) {
            ::shutdown(to.fd, SHUT_WR);
        } else {
            toDone = true;
            ::shutdown(from.fd, SHUT_RDWR);
            ::shutdown(to.fd, SHUT_RDWR);
        }
    }

    void relayLoop()
    {
        std::vector<std::unique_ptr<Pair>> pairs;
        while (!stopping) {
            std::vector<pollfd> fds = {{listener.fd, POLLIN, 0}};
            std::vector<std::pair<Pair*, bool>> owner = {{nullptr, false}};  // pair, outer side
            for (auto& p : pairs) {
                if (!p->outerDone) {
                    fds.push_back({p->outer.fd, POLLIN, 0});
                    owner.push_back({p.get(), true});
                }
                if (!p->innerDone) {
                    fds.push_back({p->inner.fd, POLLIN, 0});
                    owner.push_back({p.get(), false});
                }
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                Pair& p = *owner[i].first;
                if (owner[i].second && !p.outerDone)
                    pump(p.outer, p.inner, p.outerDone, p.innerDone);
                else if (!owner[i].second && !p.innerDone)
                    pump(p.inner, p.outer, p.innerDone, p.outerDone);
            }
            for (std::size_t i = 0; i < pairs.size();)
                if (pairs[i]->outerDone && pairs[i]->innerDone)
                    pairs.erase(pairs.begin() + static_cast<long>(i));
                else
                    ++i;
            if (fds[0].revents & POLLIN) {
                auto p = std::make_unique<Pair>();
                p->outer = listener.accept(0);
                // This thread's sockets are made in the server's namespace.
                if (p->outer.ok())
                    p->inner = Socket::connectLoopback(kInnerPort, 5000);
                if (p->inner.ok())
                    pairs.push_back(std::move(p));
            }
        }
    }

    static int& count()
    {
        static int n = 0;
        return n;
    }

    pid_t pid = -1;
    int netns = -1;
    Socket listener;
    std::thread relay;
    std::atomic<bool> stopping{false};
};

}  // namespace tlspeer

// gnutls-serv is installed and can have a network namespace of its own.
#define TLS_NEED_GNUTLS_SERVER()                              \
    do {                                                      \
        SUITE_NEED_PROGRAM("gnutls-serv", "gnutls-bin");      \
        TLS_NEED_LOOPBACK_NAMESPACE();                        \
    } while (0)
