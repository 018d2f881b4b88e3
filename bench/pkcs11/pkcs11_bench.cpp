// RSA-2048 signing on a logged-in SoftHSM session: the client's signRSA (module
// lock file on) against C_SignInit/C_Sign called through the function list;
// the key manager's digest signature on its kept session against the same
// calls, and a whole fresh sequence (session, login, key search, signature,
// close) against pkcs11-tool run once per signature.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/src/profiles/mrvprofile_int.h"
#include "pkcs11dev.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "suite_env.h"

namespace {

const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

// A private token with one RSA-2048 key, made once. The process works inside
// the token's directory, so the lock file lands there.
struct Token {
  Token()
  {
    if (mkdir(dir.file("tokens").c_str(), 0700) != 0)
      throw std::runtime_error("mkdir");
    suitetest::writeFile(dir.file("softhsm2.conf"),
                         "directories.tokendir = " + dir.path() + "/tokens\nobjectstore.backend = file\n");
    conf = std::make_unique<suitetest::EnvScope>("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str());
    if (!suitetest::run(dir, "softhsm2-util --init-token --free --label bench --so-pin 12345678 --pin 1234") ||
        !suitetest::run(dir, std::string("pkcs11-tool --module ") + kSoftHsm +
                                 " --login --pin 1234 --keypairgen --key-type rsa:2048 --id 01 --label rsa"))
      throw std::runtime_error("token set-up failed");
    if (chdir(dir.path().c_str()) != 0)
      throw std::runtime_error("chdir");
    digestInfo.assign({0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04,
                       0x02, 0x01, 0x05, 0x00, 0x04, 0x20});
    digestInfo.resize(digestInfo.size() + 32, 0xA5);
  }

  suitetest::ScratchDir dir;
  std::unique_ptr<suitetest::EnvScope> conf;
  std::vector<unsigned char> digestInfo;
};

Token& token()
{
  static Token t;
  return t;
}

// A client logged in to the token for one benchmark run: a context of the
// key manager benchmarks finalises the module when it ends, so a session
// kept from an earlier run would be gone (the runs are interleaved).
struct TokenSession {
  TokenSession()
  {
    token();
    if (dev.initLib(kSoftHsm) != 0 || dev.initSlots(1) != 0)
      return;
    for (int i = 0; i < dev.slotNum && dev.isSession == -1; ++i) {
      CK_TOKEN_INFO ti;
      if (dev.getTokenInfo(i, &ti) == 0 && std::memcmp(ti.label, "bench ", 6) == 0)
        dev.openSession(i, false);
    }
    const unsigned char id[] = {1};
    ready = dev.isSession != -1 && dev.login(reinterpret_cast<const unsigned char*>("1234"), 4, false, false) == 0 &&
            dev.getRSAPrivateKeyHandle(key, nullptr, id, 1, nullptr, 0, nullptr, 0) == 0;
  }

  PKCS11Device dev;
  CK_OBJECT_HANDLE key = 0;
  bool ready = false;
};

void BM_Pkcs11SignRsa2048_Ours(benchmark::State& state)
{
  TokenSession t;
  if (!t.ready) {
    state.SkipWithError("no session on the token");
    return;
  }
  const std::vector<unsigned char>& info = token().digestInfo;
  unsigned char sig[256];
  for (auto _ : state) {
    CK_ULONG len = sizeof sig;
    if (t.dev.signRSA(t.key, info.data(), static_cast<int>(info.size()), sig, len, nullptr, 0) != 0) {
      state.SkipWithError("signRSA failed");
      break;
    }
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Pkcs11SignRsa2048_Direct(benchmark::State& state)
{
  TokenSession t;
  if (!t.ready) {
    state.SkipWithError("no session on the token");
    return;
  }
  const CK_FUNCTION_LIST& f = t.dev.module->functions;
  std::vector<unsigned char> info = token().digestInfo;
  unsigned char sig[256];
  for (auto _ : state) {
    CK_MECHANISM mech = {CKM_RSA_PKCS, nullptr, 0};
    CK_ULONG len = sizeof sig;
    if (f.C_SignInit(t.dev.hSession, &mech, t.key) != CKR_OK ||
        f.C_Sign(t.dev.hSession, info.data(), info.size(), sig, &len) != CKR_OK) {
      state.SkipWithError("C_Sign failed");
      break;
    }
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

// A context whose PKCS#11 profile names SoftHSM, its key manager bound, the
// module loaded and the bench token described; `keep` keeps the session.
struct TokenContext {
  explicit TokenContext(bool keep)
  {
    token();
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS11));
    std::string flag(8, '\0');
    flag[0] = keep ? 1 : 0;
    if (p->setAttr(MRVPROFILE_ATTR_NAME, std::string("BENCH")) != 0 ||
        p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(kSoftHsm)) != 0 ||
        p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, flag) != 0)
      throw std::runtime_error("profile");
    ctx.cfgManager.init(&ctx);
    if (ctx.cfgManager.setup(p.release(), false) != 0 || ctx.keyManager.init(&ctx) != 0)
      throw std::runtime_error("context");
    KeyManager& km = ctx.keyManager;
    if (km.deviceInit() != 0 || km.pkcs11Dev.initSlots(1) != 0)
      throw std::runtime_error("module");
    std::string desc = "bench";
    desc.resize(32, ' ');
    std::strcpy(km.sgnTokenDesc, desc.c_str());
    km.selectedSignKeyId = {0x01};
    km.wipePinsOnClose = false;
    if (!ctx.setPIN(1, "1234", 4))
      throw std::runtime_error("PIN");
    digest.assign(32, 0xA5);
  }
  int login() { return ctx.keyManager.openSessionAndLogin(1); }

  MRVctx ctx;
  std::vector<unsigned char> digest;
};

void BM_TokenSignRsa2048_Ours(benchmark::State& state)
{
  TokenContext t(true);
  KeyManager& km = t.ctx.keyManager;
  if (t.login() != 0) {
    state.SkipWithError("login failed");
    return;
  }
  unsigned char sig[256];
  for (auto _ : state) {
    int len = sizeof sig;
    if (km.pkcs11RSASignDigest(t.digest.data(), LV_HASH_DHF_ALGO_SHA256, sig, len) != 0) {
      state.SkipWithError("pkcs11RSASignDigest failed");
      break;
    }
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TokenSignRsa2048_Direct(benchmark::State& state)
{
  TokenContext t(true);
  KeyManager& km = t.ctx.keyManager;
  CK_OBJECT_HANDLE key = 0;
  if (t.login() != 0 || km.getPKCS11PrvKeyHandle(key, nullptr, km.selectedSignKeyId.data(), 1) != 0) {
    state.SkipWithError("login failed");
    return;
  }
  const CK_FUNCTION_LIST& f = km.pkcs11Dev.module->functions;
  const std::vector<unsigned char>& info = token().digestInfo;
  unsigned char sig[256];
  for (auto _ : state) {
    CK_MECHANISM mech = {CKM_RSA_PKCS, nullptr, 0};
    CK_ULONG len = sizeof sig;
    if (f.C_SignInit(km.pkcs11Dev.hSession, &mech, key) != CKR_OK ||
        f.C_Sign(km.pkcs11Dev.hSession, const_cast<unsigned char*>(info.data()), info.size(), sig, &len) != CKR_OK) {
      state.SkipWithError("C_Sign failed");
      break;
    }
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TokenSignRsa2048Fresh_Ours(benchmark::State& state)
{
  TokenContext t(false);
  KeyManager& km = t.ctx.keyManager;
  unsigned char sig[256];
  for (auto _ : state) {
    int len = sizeof sig;
    if (t.login() != 0 || km.pkcs11RSASignDigest(t.digest.data(), LV_HASH_DHF_ALGO_SHA256, sig, len) != 0) {
      state.SkipWithError("fresh signature failed");
      break;
    }
    km.pkcs11Dev.logout();
    km.closeSession();
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TokenSignRsa2048Fresh_Pkcs11tool(benchmark::State& state)
{
  Token& t = token();
  suitetest::writeFile(t.dir.file("di.bin"),
                       suitetest::Bytes(t.digestInfo.begin(), t.digestInfo.end()));
  const std::string cmd = std::string("pkcs11-tool --module ") + kSoftHsm +
                          " --token-label bench --login --pin 1234 --sign --id 01 -m RSA-PKCS -i di.bin -o sig.bin";
  for (auto _ : state) {
    if (!suitetest::run(t.dir, cmd)) {
      state.SkipWithError("pkcs11-tool failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Pkcs11SignRsa2048_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pkcs11SignRsa2048_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokenSignRsa2048_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokenSignRsa2048_Direct)->Unit(benchmark::kMicrosecond);
// The tool's work happens in a child process: both sides are timed by the clock.
BENCHMARK(BM_TokenSignRsa2048Fresh_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TokenSignRsa2048Fresh_Pkcs11tool)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
