// RSA-2048 signing on a logged-in SoftHSM session: the client's signRSA (module
// lock file on) against C_SignInit/C_Sign called through the function list.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pkcs11dev.h"
#include "suite_cli.h"
#include "suite_env.h"

namespace {

const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

// A private token with one RSA-2048 key, and a client logged in to it. The
// process works inside the token's directory, so the lock file lands there.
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
    if (dev.initLib(kSoftHsm) != 0 || dev.initSlots(1) != 0)
      throw std::runtime_error("module");
    for (int i = 0; i < dev.slotNum && dev.isSession == -1; ++i) {
      CK_TOKEN_INFO ti;
      if (dev.getTokenInfo(i, &ti) == 0 && std::memcmp(ti.label, "bench ", 6) == 0)
        dev.openSession(i, false);
    }
    const unsigned char id[] = {1};
    if (dev.isSession == -1 || dev.login(reinterpret_cast<const unsigned char*>("1234"), 4, false, false) != 0 ||
        dev.getRSAPrivateKeyHandle(key, nullptr, id, 1, nullptr, 0, nullptr, 0) != 0)
      throw std::runtime_error("session");
    digestInfo.assign({0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04,
                       0x02, 0x01, 0x05, 0x00, 0x04, 0x20});
    digestInfo.resize(digestInfo.size() + 32, 0xA5);
  }

  suitetest::ScratchDir dir;
  std::unique_ptr<suitetest::EnvScope> conf;
  PKCS11Device dev;
  CK_OBJECT_HANDLE key = 0;
  std::vector<unsigned char> digestInfo;
};

Token& token()
{
  static Token t;
  return t;
}

void BM_Pkcs11SignRsa2048_Ours(benchmark::State& state)
{
  Token& t = token();
  unsigned char sig[256];
  for (auto _ : state) {
    CK_ULONG len = sizeof sig;
    if (t.dev.signRSA(t.key, t.digestInfo.data(), static_cast<int>(t.digestInfo.size()), sig, len, nullptr, 0) != 0) {
      state.SkipWithError("signRSA failed");
      break;
    }
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Pkcs11SignRsa2048_Direct(benchmark::State& state)
{
  Token& t = token();
  const CK_FUNCTION_LIST& f = t.dev.module->functions;
  unsigned char sig[256];
  for (auto _ : state) {
    CK_MECHANISM mech = {CKM_RSA_PKCS, nullptr, 0};
    CK_ULONG len = sizeof sig;
    if (f.C_SignInit(t.dev.hSession, &mech, t.key) != CKR_OK ||
        f.C_Sign(t.dev.hSession, t.digestInfo.data(), t.digestInfo.size(), sig, &len) != CKR_OK) {
      state.SkipWithError("C_Sign failed");
      break;
    }
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Pkcs11SignRsa2048_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pkcs11SignRsa2048_Direct)->Unit(benchmark::kMicrosecond);

}  // namespace
