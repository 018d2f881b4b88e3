// One call of the recertification service (getTransportCode) by the desktop
// client RezedeificationServiceConnector over the suite's TLS (SoapCryptCtx),
// against the same generated proxy on the SOAP runtime's OpenSSL layer, both
// calling the recertification service's double (service_call_bench.h).
//
// The OpenSSL runtime and the desktop library's runtime cannot share a
// program, so the peer is the program rezede_call_peer, started once per run
// of the benchmark.
#include <memory>
#include <string>

#include "../tls/bench_core.h"
#include "rezedeification/RezedeificationServiceConnector.h"
#include "service_call_bench.h"

namespace {

using namespace guibench;
using namespace servicecall;

const char kPath[] = "ws/rezede";
const char kOperation[] = "getTransportCode";

ServiceMaterial& serviceMaterial()
{
  static ServiceMaterial m("gui_bench_rezede", "/CN=gui-bench-service-ca");
  return m;
}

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
  ServiceMaterial* m = nullptr;
  const std::unique_ptr<ServiceDouble> service =
      startService(state, serviceMaterial, REZEDE_BENCH_DOUBLE, kPath, kOperation, m);
  if (!service)
    return;
  DesktopClient desktop(*m, service->url());
  if (!desktop.failed.empty()) {
    state.SkipWithError(desktop.failed.c_str());
    return;
  }
  runOurs(state, *service, [&](long long n) { return desktop.call(n); }, [&] { desktop.client.reset(); });
}

void BM_RezedeCall_OpenSSL(benchmark::State& state)
{
  ServiceMaterial* m = nullptr;
  const std::unique_ptr<ServiceDouble> service =
      startService(state, serviceMaterial, REZEDE_BENCH_DOUBLE, kPath, kOperation, m);
  if (service)
    runPeer(state, REZEDE_CALL_PEER, *m, *service, kOperation);
}

}  // namespace

BENCHMARK(BM_RezedeCall_Ours)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_RezedeCall_OpenSSL)->Unit(benchmark::kMicrosecond)->UseManualTime();
