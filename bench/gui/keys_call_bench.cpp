// One call of the keys service (getCertificateByKeyId) as the configuration
// program makes it while its window waits: TolvoManager::getCertificateById
// over the keys client and the suite's TLS (SoapCryptCtx), with the trust
// context the manager builds from the configured CA file, against the same
// generated proxy on the SOAP runtime's OpenSSL layer (the peer program),
// both calling the keys service's double (service_call_bench.h).
#include <memory>
#include <stdexcept>
#include <string>

#include "TolvoManager.h"
#include "engine/MrvGuiCtx.h"
#include "service_call_bench.h"

namespace {

using namespace guibench;
using namespace servicecall;

const char kPath[] = "web-service/keys";
const char kOperation[] = "getCertificateByKeyId";
// The certificate text the double answers.
const char kCertificate[] = "-----BEGIN CERTIFICATE-----\nQUNDT1VOVA==\n-----END CERTIFICATE-----\n";

ServiceMaterial& serviceMaterial()
{
  static ServiceMaterial m("gui_bench_keys", "/CN=gui-bench-keys-ca");
  return m;
}

// The manager as the configuration program sets it up, from a cloud-token
// configuration whose services are the double and whose TLS root is the CA
// carrying the double's TLS (no sub-CA files, no proxy). `failed` tells why
// it is not usable.
class ConfigurationManager {
public:
  ConfigurationManager(const ServiceMaterial& m, const std::string& url)
  {
    engine_ = std::make_unique<MrvGuiCtx>();
    if (mrvGuiCtx != engine_.get()) {
      failed = "another engine is the global one";
      return;
    }
    const std::string path = m.file("novariCloud-" + std::to_string(++runs_) + ".ini");
    std::string text;
    for (const char* table : {"tolvoActivation", "tolvoKeys"})
      text += std::string("[") + table + "]\nURL = \"" + url + "\"\nTLS_CERT = \"" + m.file("ca.crt") +
              "\"\nTLS_SUB = \"" + m.file("none-sub.cer") + "\"\nTLS_SUB2 = \"" + m.file("none-sub2.cer") + "\"\n";
    text += "[tolvo]\nURL = \"https://localhost/\"\n[KarvenCloud]\nURL = \"https://localhost/\"\n";
    std::ofstream out(path, std::ios::binary);
    if (!(out << text).flush()) {
      failed = "the configuration was not written";
      return;
    }
    out.close();
    manager = std::make_unique<TolvoManager>();
    if (!manager->reloadConfig(path, "", "", "")) {
      failed = "the configuration did not load";
      return;
    }
    try {
      manager->init();
    } catch (const std::exception& e) {
      failed = std::string("the manager's set-up failed: ") + e.what();
    }
  }
  ~ConfigurationManager() { manager.reset(); }
  ConfigurationManager(const ConfigurationManager&) = delete;
  ConfigurationManager& operator=(const ConfigurationManager&) = delete;

  // One call with its answer checked; empty when it succeeded, else why not.
  std::string call(long long n)
  {
    std::string certificate;
    try {
      manager->getCertificateById("KEY-" + std::to_string(n), certificate);
    } catch (const std::exception& e) {
      return std::string("the call failed: ") + e.what();
    }
    return certificate == kCertificate ? std::string() : "the certificate is not the one the double sends";
  }

  std::unique_ptr<TolvoManager> manager;
  std::string failed;

private:
  static inline int runs_ = 0;
  std::unique_ptr<MrvGuiCtx> engine_;
};

void BM_KeysCall_Ours(benchmark::State& state)
{
  ServiceMaterial* m = nullptr;
  const std::unique_ptr<ServiceDouble> service =
      startService(state, serviceMaterial, KEYS_BENCH_DOUBLE, kPath, kOperation, m);
  if (!service)
    return;
  ConfigurationManager desktop(*m, service->url());
  if (!desktop.failed.empty()) {
    state.SkipWithError(desktop.failed.c_str());
    return;
  }
  runOurs(state, *service, [&](long long n) { return desktop.call(n); }, [&] { desktop.manager.reset(); });
}

void BM_KeysCall_OpenSSL(benchmark::State& state)
{
  ServiceMaterial* m = nullptr;
  const std::unique_ptr<ServiceDouble> service =
      startService(state, serviceMaterial, KEYS_BENCH_DOUBLE, kPath, kOperation, m);
  if (service)
    runPeer(state, REZEDE_CALL_PEER, *m, *service, kOperation);
}

}  // namespace

BENCHMARK(BM_KeysCall_Ours)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_KeysCall_OpenSSL)->Unit(benchmark::kMicrosecond)->UseManualTime();
