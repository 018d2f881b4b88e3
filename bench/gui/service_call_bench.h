// Shared parts of the service call benchmarks (one call of a desktop SOAP
// client over the suite's TLS against the same generated proxy on the SOAP
// runtime's OpenSSL layer): the service material, the service double as a
// process of its own, and the peer program that makes the OpenSSL side's
// calls (peer/rezede_call_peer.cpp) with its report.
//
// Both sides call the double (127.0.0.1, TLS 1.2 only, an RSA-2048
// certificate for "localhost") on a new connection per call, as the double
// closes each after its answer, and offer the last session for resumption,
// so the timed calls are resumed handshakes. kWarmup calls (one full, the
// others resumed) are not timed. The peer makes as many calls as the run has
// iterations and reports their elapsed time, which the run spreads evenly
// over its iterations (manual time); the desktop side times each call with
// the same clock, so both report items per second alike.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui_bench_support.h"

namespace servicecall {

constexpr int kWarmup = 3;

// A CA and a server certificate for "localhost" (key and chain in one PEM
// file, as the double reads it), in a directory that is also HOME, where the
// clients' log goes.
struct ServiceMaterial : benchkeys::KeyFiles {
  ServiceMaterial(const char* name, const char* caSubject)
      : KeyFiles({name, caSubject, "/CN=localhost",
                  "subjectAltName=DNS:localhost\\nextendedKeyUsage=serverAuth\\nbasicConstraints=CA:FALSE\\n",
                  guibench::kKeyPass, false})
  {
    if (!failed.empty())
      return;
    std::ofstream out(file("server.pem"), std::ios::binary);
    for (const char* part : {"signer.key", "signer.pem", "ca.crt"}) {
      std::ifstream in(file(part), std::ios::binary);
      out << in.rdbuf();
    }
    if (!out.flush())
      failed = "the server's key file was not written";
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
};

// A program started with its standard output and error in `log`; stopped
// (if it still runs) and reaped at the end.
class Child {
public:
  Child(const std::vector<std::string>& argv, const std::string& log)
  {
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
        ::_exit(126);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child()
  {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }

  // Waits at most `seconds` for the end; the exit status, or -1 when the
  // program was killed, did not end in time (it is killed then) or failed.
  int wait(int seconds)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pid_ > 0 && !ended_) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (r < 0 || std::chrono::steady_clock::now() > deadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// The lines of a file that begin with `prefix`, the prefix cut.
inline std::vector<std::string> linesOf(const std::string& path, const std::string& prefix)
{
  std::vector<std::string> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      out.push_back(line.substr(prefix.size()));
  return out;
}

// The service double `program` for `connections` connections, TLS 1.2
// only, answering `operation` at `path`; `failed` tells why it is not usable.
class ServiceDouble {
public:
  ServiceDouble(const char* program, const ServiceMaterial& m, const std::string& path, const std::string& operation,
                long long connections)
      : path_(path), operation_(operation), log_(m.file("double-" + std::to_string(++runs_) + ".out")),
        child_({program, "--cert", m.file("server.pem"), "--tls", "12", "--count", std::to_string(connections)},
               log_)
  {
    if (!child_.started()) {
      failed = "the service double did not start";
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      const std::vector<std::string> p = linesOf(log_, "PORT ");
      if (!p.empty())
        port_ = std::atoi(p.front().c_str());
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (port_ == 0)
      failed = "the service double did not tell its port";
  }

  std::string url() const { return "https://localhost:" + std::to_string(port_) + "/" + path_; }

  // Empty when the double served exactly `connections` connections, each
  // over TLS 1.2 and all but the first resumed, and answered the operation
  // on each; else why not.
  std::string served(long long connections) const
  {
    const std::vector<std::string> versions = linesOf(log_, "CONN version=");
    const std::vector<std::string> requests = linesOf(log_, "REQUEST " + operation_ + " ");
    if (static_cast<long long>(versions.size()) != connections ||
        static_cast<long long>(requests.size()) != connections)
      return "the double served " + std::to_string(versions.size()) + " connections and " +
             std::to_string(requests.size()) + " calls, not " + std::to_string(connections);
    for (const std::string& v : versions)
      if (v != "TLSv1.2")
        return "a connection used " + v + ", not TLS 1.2";
    // Only the first handshake is a full one.
    const std::size_t resumed = linesOf(log_, "RESUMED").size();
    if (static_cast<long long>(resumed) != connections - 1)
      return "the double resumed " + std::to_string(resumed) + " of " + std::to_string(connections) +
             " connections";
    return std::string();
  }

  std::string failed;

private:
  static inline int runs_ = 0;
  std::string path_;
  std::string operation_;
  std::string log_;
  Child child_;
  int port_ = 0;
};

// The material and the started service double of one run: the double takes
// the warm-up calls and one call per iteration of `state`. Null (the run
// marked skipped with the reason) when either is not there.
inline std::unique_ptr<ServiceDouble> startService(benchmark::State& state, ServiceMaterial& (*material)(),
                                                   const char* program, const std::string& path,
                                                   const std::string& operation, ServiceMaterial*& m)
{
  m = guibench::readyMaterial(state, material);
  if (m == nullptr)
    return nullptr;
  const long long connections = kWarmup + static_cast<long long>(state.max_iterations);
  auto service = std::make_unique<ServiceDouble>(program, *m, path, operation, connections);
  if (!service->failed.empty()) {
    state.SkipWithError(service->failed.c_str());
    return nullptr;
  }
  return service;
}


// The peer's report: "CALLS n NS elapsed RESUMED r CIPHER name VERSION v".
struct PeerReport {
  long long calls = 0;
  long long ns = 0;
  long long resumed = 0;
  std::string cipher;
  std::string version;
};

inline bool readReport(const std::string& log, PeerReport& r)
{
  const std::vector<std::string> lines = linesOf(log, "CALLS ");
  if (lines.size() != 1)
    return false;
  std::istringstream in(lines.front());
  std::string ns, resumed, cipher, version;
  in >> r.calls >> ns >> r.ns >> resumed >> r.resumed >> cipher >> r.cipher >> version >> r.version;
  return !in.fail() && ns == "NS" && resumed == "RESUMED" && cipher == "CIPHER" && version == "VERSION";
}


// Runs the peer program `peerProgram` for `operation` against `service` (kWarmup untimed
// calls, then as many as the run has iterations) and reports its time per
// call; the run fails with the reason when the peer, its protocol, its
// resumption or the double's count is not as expected.
inline void runPeer(benchmark::State& state, const char* peerProgram, const ServiceMaterial& m, ServiceDouble& service,
                    const char* operation)
{
  const long long calls = static_cast<long long>(state.max_iterations);
  const long long connections = kWarmup + calls;
  const std::string log = m.file(std::string("peer-") + operation + ".out");
  PeerReport report;
  std::string why;
  {
    Child peer({peerProgram, operation, service.url(), m.file("ca.crt"), std::to_string(kWarmup),
                std::to_string(calls)},
               log);
    // Every call of the peer is bounded by its 10 s limits.
    const int rc = peer.started() ? peer.wait(static_cast<int>(60 + connections)) : -1;
    if (rc != 0 || !readReport(log, report) || report.calls != calls) {
      const std::vector<std::string> error = linesOf(log, "ERROR ");
      why = "the peer failed (" + std::to_string(rc) + "): " + (error.empty() ? std::string("no report") : error[0]);
    } else if (report.version != "TLSv1.2") {
      why = "the peer used " + report.version + ", not TLS 1.2";
    } else if (report.resumed != calls) {
      why = "the peer resumed " + std::to_string(report.resumed) + " of " + std::to_string(calls) + " calls";
    }
  }
  if (why.empty())
    why = service.served(connections);
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const double each = static_cast<double>(report.ns) / 1e9 / static_cast<double>(calls);
  for (auto _ : state)
    state.SetIterationTime(each);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(report.cipher);
}

// The desktop side: `call(n)` makes call n and returns why it failed (empty
// on success); kWarmup untimed calls, then one timed call per iteration.
// `done` ends the client (closing its connection) before the double's
// count is checked.
inline void runOurs(benchmark::State& state, ServiceDouble& service, const std::function<std::string(long long)>& call,
                    const std::function<void()>& done)
{
  const long long connections = kWarmup + static_cast<long long>(state.max_iterations);
  std::string why;
  for (long long i = 0; why.empty() && i < kWarmup; ++i)
    why = call(i);
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  long long n = kWarmup;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    why = call(n++);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    state.SetIterationTime(took.count());
  }
  state.SetItemsProcessed(state.iterations());
  done();
  why = service.served(connections);
  if (!why.empty())
    state.SkipWithError(why.c_str());
}

}  // namespace servicecall
