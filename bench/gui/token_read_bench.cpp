// Reading every certificate of a token: the card tools' PKCS#11 device
// (getAllKeyCertHandles, then getObjectAttribute of CKA_VALUE per handle)
// against the same work through SoftHSM's function list called directly
// (C_FindObjects, then per handle the two-call length query of
// C_GetAttributeValue and the read). One SoftHSM token of a private
// configuration holds 50 self-signed certificates (openssl, written by
// pkcs11-tool); both sides read on a read-only session of that token.
// Items are certificates read.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/pkcs11extdev.h"
#include "tests/documents/vendorless_device.h"
#include "gui_bench_support.h"
#include "suite_env.h"

namespace {

const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
constexpr int kCertificates = 50;

// A fresh directory below TMPDIR, removed with its contents at the end.
class WorkDir {
public:
  WorkDir()
  {
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tokenread.XXXXXX";
    if (mkdtemp(&name[0]) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~WorkDir()
  {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Runs a shell command line inside the directory, its output silenced.
  void run(const std::string& command) const
  {
    const std::string line = "cd '" + path_ + "' && (" + command + ") >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0)
      throw std::runtime_error("token set-up failed: " + command);
  }

private:
  std::string path_;
};

// The token's store, made once: one SoftHSM token "read" of a private
// configuration with the certificates written.
struct Store {
  Store()
  {
    std::ofstream(dir.file("softhsm2.conf"))
        << "directories.tokendir = " << dir.file("tokens") << "\nobjectstore.backend = file\nlog.level = ERROR\n";
    const guibench::SoftHsmScope selected(conf());
    const std::string tool = std::string("pkcs11-tool --module ") + kSoftHsm + " --token-label read";
    dir.run("mkdir -p tokens && softhsm2-util --init-token --free --label read --so-pin 12345678 --pin 1234");
    dir.run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem");
    dir.run("for i in $(seq 1 " + std::to_string(kCertificates) +
            "); do openssl req -x509 -key key.pem -subj /CN=reader$i/O=Bench -days 30 -outform DER -out c$i.der && " +
            tool + " --login --pin 1234 --write-object c$i.der --type cert --id $i --label c$i || exit 1; done");
  }
  std::string conf() const { return dir.file("softhsm2.conf"); }

  WorkDir dir;
};

// One benchmark run's device: the store selected, the module loaded and a
// read-only session open on the token; all of it closed at the end of the
// run, so that the benchmarks that follow find the module as they expect.
struct Token {
  explicit Token(const Store& store) : selected(store.conf())
  {
    if (device.initLib(kSoftHsm) != 0 || device.initSlots(1) != 0)
      throw std::runtime_error("module");
    for (int i = 0; i < device.slotNum && device.isSession == -1; ++i) {
      CK_TOKEN_INFO info;
      if (device.getTokenInfo(i, &info) == 0 && std::memcmp(info.label, "read ", 5) == 0)
        device.openSession(i, 1);
    }
    if (device.isSession == -1)
      throw std::runtime_error("session");
  }
  ~Token() { device.initLib(static_cast<const char*>(nullptr)); }

  guibench::SoftHsmScope selected;
  VendorlessDevice device;
};

// The run's device over the store (made on the first call); null, with the
// run marked skipped and the reason given, when either cannot be made.
std::unique_ptr<Token> token(benchmark::State& state)
{
  static std::unique_ptr<Store> store;
  static std::string why;
  std::unique_ptr<Token> t;
  try {
    if (!store && why.empty())
      store = std::make_unique<Store>();
    if (store)
      t = std::make_unique<Token>(*store);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!t)
    state.SkipWithError(why.c_str());
  return t;
}

void BM_TokenCertRead_Ours(benchmark::State& state)
{
  const std::unique_ptr<Token> t = token(state);
  if (!t)
    return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CK_OBJECT_HANDLE* handles = nullptr;
    unsigned long count = 0;
    if (t->device.getAllKeyCertHandles(&handles, count, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                       false) != 0 ||
        count != kCertificates) {
      delete[] handles;
      state.SkipWithError("certificate search failed");
      break;
    }
    std::unique_ptr<CK_OBJECT_HANDLE[]> owned(handles);
    for (unsigned long i = 0; i < count; ++i) {
      char* value = nullptr;
      unsigned long length = 0;
      if (t->device.getObjectAttribute(handles[i], CKA_VALUE, &value, length) != 0) {
        state.SkipWithError("value read failed");
        break;
      }
      std::unique_ptr<char[]> read(value);
      benchmark::DoNotOptimize(read.get());
      bytes += length;
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kCertificates);
}

void BM_TokenCertRead_Softhsm(benchmark::State& state)
{
  const std::unique_ptr<Token> t = token(state);
  if (!t)
    return;
  const CK_FUNCTION_LIST& f = t->device.module->functions;
  const CK_SESSION_HANDLE session = t->device.hSession;
  CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
  CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  CK_BBOOL yes = CK_TRUE;
  CK_ATTRIBUTE tmpl[] = {{CKA_CLASS, &certificateClass, sizeof certificateClass},
                         {CKA_TOKEN, &yes, sizeof yes},
                         {CKA_CERTIFICATE_TYPE, &x509, sizeof x509}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<CK_OBJECT_HANDLE> handles;
    bool ok = f.C_FindObjectsInit(session, tmpl, 3) == CKR_OK;
    while (ok) {
      CK_OBJECT_HANDLE portion[25];
      CK_ULONG got = 0;
      ok = f.C_FindObjects(session, portion, 25, &got) == CKR_OK;
      if (!ok || got == 0)
        break;
      handles.insert(handles.end(), portion, portion + got);
    }
    ok = f.C_FindObjectsFinal(session) == CKR_OK && ok;
    if (!ok || handles.size() != kCertificates) {
      state.SkipWithError("certificate search failed");
      break;
    }
    for (CK_OBJECT_HANDLE h : handles) {
      CK_ATTRIBUTE a = {CKA_VALUE, nullptr, 0};
      if (f.C_GetAttributeValue(session, h, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
        ok = false;
        break;
      }
      std::unique_ptr<unsigned char[]> value(new unsigned char[a.ulValueLen]);
      a.pValue = value.get();
      if (f.C_GetAttributeValue(session, h, &a, 1) != CKR_OK) {
        ok = false;
        break;
      }
      benchmark::DoNotOptimize(value.get());
      bytes += a.ulValueLen;
    }
    if (!ok) {
      state.SkipWithError("value read failed");
      break;
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kCertificates);
}

}  // namespace

BENCHMARK(BM_TokenCertRead_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TokenCertRead_Softhsm)->Unit(benchmark::kMicrosecond)->UseRealTime();
