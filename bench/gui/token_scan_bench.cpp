// The search for the user's certificates on every token of the profile's
// module: two SoftHSM tokens holding 50 certificates between them, scanned
// by SelectUserCertificateDialog::findCertificates (module loaded, every
// slot's session, every certificate object's CKA_ID and value read and
// parsed, the records filled, module released) against GnuTLS listing the
// same certificates with gnutls_pkcs11_obj_list_import_url4 and parsing each
// (module loaded and released per scan as well). Items are certificates.
//
// Making the tokens (openssl, softhsm2-util, pkcs11-tool) and the engine's
// session is outside the measurement; once per run each side's count is
// checked against the 50 written.
#include <benchmark/benchmark.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs11.h>
#include <gnutls/x509.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>

#include "documents/SelectUserCertificateDialog.h"
#include "engine/MrvGuiCtx.h"
#include "gui_bench_support.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

using namespace guibench;

constexpr int kCertificates = 50;
constexpr const char* kPin = "318204";

// Two tokens with 25 certificates each in a SoftHSM store of their own, selected
// by each benchmark for its run.
struct ScanMaterial : SoftHsmMaterial {
  ScanMaterial() : SoftHsmMaterial("token_scan")
  {
    if (!failed.empty())
      return;
    std::string script = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
                         "-subj /CN=scan-ca -days 30 -out ca.crt && "
                         "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout u.key "
                         "-subj /CN=u -out u.csr && "
                         "printf 'keyUsage=digitalSignature,nonRepudiation\\nbasicConstraints=CA:FALSE\\n' > ext.cnf";
    for (const char* token : {"scan-a", "scan-b"})
      script += std::string(" && softhsm2-util --init-token --free --label ") + token +
                " --so-pin 12345678 --pin " + kPin;
    for (int i = 0; i < kCertificates; ++i) {
      const std::string n = std::to_string(i + 1);
      const char* token = i % 2 == 0 ? "scan-a" : "scan-b";
      script += " && openssl x509 -req -in u.csr -CA ca.crt -CAkey ca.key -set_serial " + n +
                " -days 30 -subj /CN=user-" + n + " -extfile ext.cnf -outform DER -out c" + n +
                ".der && pkcs11-tool --module " + kSoftHsm + " --login --pin " + kPin + " --token-label " +
                token + " --write-object c" + n + ".der --type cert --id " + std::to_string(1000 + i);
    }
    fill(script, "openssl, softhsm2-util, pkcs11-tool");
  }
};

ScanMaterial& scanMaterial()
{
  static ScanMaterial m;
  return m;
}

// The engine's session over a profile of the module, as the program opens it.
class ScanEngine {
public:
  explicit ScanEngine(const ScanMaterial& m)
  {
    TSLManager::getInstance()->setEuListUrl(std::string());
    engine_.reset(new MrvGuiCtx);
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    if (p == nullptr) {
      failed = "no profile";
      return;
    }
    const std::string keepOpen(8, '\0');
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_BENCH_TOKENS");
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB, kSoftHsm);
    setText(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, keepOpen);
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    engine_->profile = p;
    engine_->profileType = MRVPROFILE_TYPE_PKCS11;
    engine_->profileName = QStringLiteral("GUI_BENCH_TOKENS");
    engine_->profileCfgFileName = QString::fromStdString(m.dir + "/profiles.cfg");
    if (!engine_->init() || engine_->ctx == nullptr)
      failed = "the engine's session did not open";
  }
  ~ScanEngine()
  {
    endEngine(engine_);
    engine_.reset();
    PKCS11Device::unloadHandles();
  }
  ScanEngine(const ScanEngine&) = delete;
  ScanEngine& operator=(const ScanEngine&) = delete;

  MRVctx* ctx() const { return engine_->ctx; }
  std::string failed;

private:
  std::unique_ptr<MrvGuiCtx> engine_;
};

int scanOurs(MRVctx* ctx)
{
  std::string anyToken;
  return SelectUserCertificateDialog::findCertificates(ctx, anyToken, false, false).size();
}

// One scan by GnuTLS: the module added by hand (no system module list), the
// certificates of every token listed and parsed, everything released.
int scanGnutls(std::string& why)
{
  if (gnutls_pkcs11_init(GNUTLS_PKCS11_FLAG_MANUAL, nullptr) < 0 ||
      gnutls_pkcs11_add_provider(kSoftHsm, nullptr) < 0) {
    why = "GnuTLS did not load the module";
    gnutls_pkcs11_deinit();
    return -1;
  }
  gnutls_pkcs11_obj_t* objects = nullptr;
  unsigned int count = 0;
  int parsed = 0;
  if (gnutls_pkcs11_obj_list_import_url4(&objects, &count, "pkcs11:type=cert", GNUTLS_PKCS11_OBJ_FLAG_CRT) < 0) {
    why = "GnuTLS did not list the certificates";
    parsed = -1;
  } else {
    for (unsigned int i = 0; i < count; ++i) {
      gnutls_x509_crt_t crt = nullptr;
      if (gnutls_x509_crt_init(&crt) == 0 && gnutls_x509_crt_import_pkcs11(crt, objects[i]) == 0)
        ++parsed;
      if (crt != nullptr)
        gnutls_x509_crt_deinit(crt);
      gnutls_pkcs11_obj_deinit(objects[i]);
    }
    gnutls_free(objects);
  }
  gnutls_pkcs11_deinit();
  return parsed;
}

void BM_TokenCertScan_Ours(benchmark::State& state)
{
  ScanMaterial* m = readyMaterial(state, &scanMaterial);
  if (m == nullptr)
    return;
  const SoftHsmScope selected(m->conf);
  // The profile store and the settings follow HOME.
  HomeScope home(m->dir);
  ScanEngine engine(*m);
  if (!engine.failed.empty()) {
    state.SkipWithError(engine.failed.c_str());
    return;
  }
  MRVctx* ctx = engine.ctx();
  if (scanOurs(ctx) != kCertificates) {
    state.SkipWithError("the search did not find the 50 certificates");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(scanOurs(ctx));
  state.SetItemsProcessed(state.iterations() * kCertificates);
}

void BM_TokenCertScan_GnuTLS(benchmark::State& state)
{
  ScanMaterial* m = readyMaterial(state, &scanMaterial);
  if (m == nullptr)
    return;
  const SoftHsmScope selected(m->conf);
  std::string why;
  const int first = scanGnutls(why);
  if (first != kCertificates) {
    state.SkipWithError(first < 0 ? why.c_str() : "GnuTLS did not find the 50 certificates");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(scanGnutls(why));
  state.SetItemsProcessed(state.iterations() * kCertificates);
}

}  // namespace

BENCHMARK(BM_TokenCertScan_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TokenCertScan_GnuTLS)->Unit(benchmark::kMillisecond)->UseRealTime();
