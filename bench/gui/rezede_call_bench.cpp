// One call of the recertification service (getTransportCode) by the desktop
// client RezedeificationServiceConnector over the suite's TLS (SoapCryptCtx),
// against the same generated proxy on the SOAP runtime's OpenSSL layer.
// Both call the recertification service's double (a process of its own on
// 127.0.0.1, TLS 1.2 only, an RSA-2048 certificate for "localhost") and open
// a new connection per call, as the double closes each after its answer;
// each side offers the last session for resumption, so the timed calls are
// resumed handshakes. One full and two resumed calls warm up first and are
// not timed.
//
// The OpenSSL runtime and the desktop library's runtime cannot share a
// program, so the peer is the program rezede_call_peer: it is started once
// per run of the benchmark, makes as many calls as the run has iterations
// and reports their elapsed time, which the run spreads evenly over its
// iterations (manual time). The desktop side times each of its calls with
// the same clock, so both report items per second alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tls/bench_core.h"
#include "RezedeificationServiceConnector.h"
#include "gui_bench_support.h"

namespace {

using namespace guibench;

constexpr int kWarmup = 3;

// A CA and a server certificate for "localhost" (key and chain in one PEM
// file, as the double reads it), in a directory that is also HOME, where the
// client's log goes.
struct ServiceMaterial : benchkeys::KeyFiles {
  ServiceMaterial()
      : KeyFiles({"gui_bench_rezede", "/CN=gui-bench-service-ca", "/CN=localhost",
                  "subjectAltName=DNS:localhost\\nextendedKeyUsage=serverAuth\\nbasicConstraints=CA:FALSE\\n",
                  kKeyPass, false})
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

ServiceMaterial& serviceMaterial()
{
  static ServiceMaterial m;
  return m;
}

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
std::vector<std::string> linesOf(const std::string& path, const std::string& prefix)
{
  std::vector<std::string> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      out.push_back(line.substr(prefix.size()));
  return out;
}

// The recertification service's double for `connections` connections, TLS
// 1.2 only; `failed` tells why it is not usable.
class ServiceDouble {
public:
  ServiceDouble(const ServiceMaterial& m, long long connections)
      : log_(m.file("double-" + std::to_string(++runs_) + ".out")),
        child_({REZEDE_BENCH_DOUBLE, "--cert", m.file("server.pem"), "--tls", "12", "--count",
                std::to_string(connections)},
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

  std::string url() const { return "https://localhost:" + std::to_string(port_) + "/ws/rezede"; }

  // Empty when the double served exactly `connections` connections, each
  // over TLS 1.2, and answered a getTransportCode on each; else why not.
  std::string served(long long connections) const
  {
    const std::vector<std::string> versions = linesOf(log_, "CONN version=");
    const std::vector<std::string> requests = linesOf(log_, "REQUEST getTransportCode ");
    if (static_cast<long long>(versions.size()) != connections ||
        static_cast<long long>(requests.size()) != connections)
      return "the double served " + std::to_string(versions.size()) + " connections and " +
             std::to_string(requests.size()) + " calls, not " + std::to_string(connections);
    for (const std::string& v : versions)
      if (v != "TLSv1.2")
        return "a connection used " + v + ", not TLS 1.2";
    return std::string();
  }

  std::string failed;

private:
  static int runs_;
  std::string log_;
  Child child_;
  int port_ = 0;
};

int ServiceDouble::runs_ = 0;

// The desktop client as the recertification program sets it up: the
// engine's settings with the qualified service set at the double, an
// in-memory profile (no proxy), and a core context that trusts the CA
// carrying its TLS. `failed` tells why it is not usable.
class DesktopClient {
public:
  DesktopClient(const ServiceMaterial& m, const std::string& url) : core_("gui_bench_rezede", m.caDer, nullptr, nullptr)
  {
    engine_ = std::make_unique<MrvGuiCtx>();
    // The client reads its proxy through the global engine's profile.
    if (mrvGuiCtx != engine_.get()) {
      failed = "another engine is the global one";
      return;
    }
    engine_->profile = mrvCreateProfile(MRVPROFILE_TYPE_MEMORY);
    if (engine_->profile == nullptr) {
      failed = "no profile";
      return;
    }
    ConfManager& s = *engine_->settings;
    s.GuiRezedeificationHost = url;
    s.GuiRezedeificationHostCertificateService = url;
    client = std::make_unique<RezedeificationServiceConnector>(&core_.ctx, engine_->settings);
    try {
      client->setQualCertService();
    } catch (const std::exception& e) {
      failed = std::string("the client's set-up failed: ") + e.what();
    }
  }
  ~DesktopClient()
  {
    client.reset();
    if (engine_ && engine_->profile != nullptr)
      mrvDeleteObject(engine_->profile);
    if (engine_)
      engine_->profile = nullptr;
  }
  DesktopClient(const DesktopClient&) = delete;
  DesktopClient& operator=(const DesktopClient&) = delete;

  // One call with its answer checked; empty when it succeeded, else why not.
  std::string call(long long n)
  {
    const QByteArray session = "S" + QByteArray::number(n);
    try {
      if (client->getTransportCode(session) != "TC-" + session)
        return "the transport code is not the one the double sends";
    } catch (const std::exception& e) {
      return std::string("the call failed: ") + e.what();
    }
    return std::string();
  }

  std::unique_ptr<RezedeificationServiceConnector> client;
  std::string failed;

private:
  BenchCore core_;
  std::unique_ptr<MrvGuiCtx> engine_;
};

void BM_RezedeCall_Ours(benchmark::State& state)
{
  ServiceMaterial* m = readyMaterial(state, serviceMaterial);
  if (m == nullptr)
    return;
  const long long connections = kWarmup + static_cast<long long>(state.max_iterations);
  ServiceDouble service(*m, connections);
  if (!service.failed.empty()) {
    state.SkipWithError(service.failed.c_str());
    return;
  }
  DesktopClient desktop(*m, service.url());
  std::string why = desktop.failed;
  for (long long i = 0; why.empty() && i < kWarmup; ++i)
    why = desktop.call(i);
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  long long n = kWarmup;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    why = desktop.call(n++);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    state.SetIterationTime(took.count());
  }
  state.SetItemsProcessed(state.iterations());
  desktop.client.reset();
  why = service.served(connections);
  if (!why.empty())
    state.SkipWithError(why.c_str());
}

// The peer's report: "CALLS n NS elapsed RESUMED r CIPHER name VERSION v".
struct PeerReport {
  long long calls = 0;
  long long ns = 0;
  long long resumed = 0;
  std::string cipher;
  std::string version;
};

bool readReport(const std::string& log, PeerReport& r)
{
  const std::vector<std::string> lines = linesOf(log, "CALLS ");
  if (lines.size() != 1)
    return false;
  std::istringstream in(lines.front());
  std::string ns, resumed, cipher, version;
  in >> r.calls >> ns >> r.ns >> resumed >> r.resumed >> cipher >> r.cipher >> version >> r.version;
  return !in.fail() && ns == "NS" && resumed == "RESUMED" && cipher == "CIPHER" && version == "VERSION";
}

void BM_RezedeCall_OpenSSL(benchmark::State& state)
{
  ServiceMaterial* m = readyMaterial(state, serviceMaterial);
  if (m == nullptr)
    return;
  const long long calls = static_cast<long long>(state.max_iterations);
  const long long connections = kWarmup + calls;
  ServiceDouble service(*m, connections);
  if (!service.failed.empty()) {
    state.SkipWithError(service.failed.c_str());
    return;
  }
  const std::string log = m->file("peer.out");
  PeerReport report;
  std::string why;
  {
    Child peer({REZEDE_CALL_PEER, service.url(), m->file("ca.crt"), std::to_string(kWarmup), std::to_string(calls)},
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

}  // namespace

BENCHMARK(BM_RezedeCall_Ours)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_RezedeCall_OpenSSL)->Unit(benchmark::kMicrosecond)->UseManualTime();
