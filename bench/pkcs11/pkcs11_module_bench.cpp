// Object search and attribute reads through the function lists of two
// PKCS#11 modules: ours (log off, simulated in-process reader) and SoftHSM,
// each with 1000 session data objects. One label is searched; one object's
// label is read (ours checks the card's presence on every read). Our token is
// the maker's card, a file-system image the simulated reader library holds in
// its first reader, as in the module's own tests.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <memory>
#include <string>

#include "libsmartcard/tests/doubles/fakepcsc.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11impl/tests/module/card_images.h"

namespace {

constexpr int kObjects = 1000;

std::string tempDir()
{
  char dir[] = "/tmp/p11benchXXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
  return dir;
}

// One loaded module with a session holding kObjects data objects.
struct Module {
  explicit Module(bool ours)
  {
    root = tempDir();
    std::string path;
    if (ours) {
      mkdir((root + "/.KARVEN").c_str(), 0755);
      std::ofstream(root + "/.KARVEN/pkcs11.conf")
          << "EnableLogging = no\nNolbexLibrary = \"" << NOLBEX_PATH << ";Sim\"\nEnabledReaderSubsystems = VORTA-SECK\n"
          << "PKCS15Flags = 0x10000010\n";
      // The module reads its configuration when it is loaded.
      setenv("HOME", root.c_str(), 1);
      // The same library the module loads: one state, scripted from here.
      try {
        fake = std::make_unique<FakePcsc>(NOLBEX_PATH);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return;
      }
      auto loadImage = reinterpret_cast<int (*)(int, const char*)>(dlsym(fake->handle, "fake_load_image"));
      const std::string image = root + "/maker.img";
      if (!loadImage || !cardimages::writeImage(image, cardimages::makerCard()) || !loadImage(0, image.c_str())) {
        std::fprintf(stderr, "the simulated reader library takes no card image\n");
        return;
      }
      path = KARVENP11_PATH;
    } else {
      mkdir((root + "/tokens").c_str(), 0700);
      std::ofstream(root + "/softhsm2.conf") << "directories.tokendir = " << root
                                             << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
      setenv("SOFTHSM2_CONF", (root + "/softhsm2.conf").c_str(), 1);
      if (std::system("softhsm2-util --init-token --free --label bench --pin 1234 --so-pin 87654321 >/dev/null") != 0)
        return;
      path = SOFTHSM_PATH;
    }
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      std::fprintf(stderr, "dlopen: %s\n", dlerror());
      return;
    }
    auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(handle, "C_GetFunctionList"));
    if (!get || get(&f) != CKR_OK || f->C_Initialize(nullptr) != CKR_OK) {
      std::fprintf(stderr, "%s does not initialise\n", path.c_str());
      return;
    }
    CK_SLOT_ID slots[8];
    CK_ULONG n = 8;
    if (f->C_GetSlotList(CK_TRUE, slots, &n) != CKR_OK || n == 0) {
      std::fprintf(stderr, "no slot\n");
      return;
    }
    const CK_RV opened = f->C_OpenSession(slots[0], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session);
    if (opened != CKR_OK) {
      std::fprintf(stderr, "C_OpenSession: 0x%lX\n", opened);
      return;
    }
    CK_OBJECT_CLASS cls = CKO_DATA;
    CK_BBOOL no = CK_FALSE;
    for (int i = 0; i < kObjects; ++i) {
      const std::string label = "object-" + std::to_string(i);
      // Public objects: SoftHSM makes data objects private by default.
      CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                          {CKA_TOKEN, &no, 1},
                          {CKA_PRIVATE, &no, 1},
                          {CKA_LABEL, const_cast<char*>(label.data()), label.size()}};
      CK_OBJECT_HANDLE h = 0;
      const CK_RV rv = f->C_CreateObject(session, t, 4, &h);
      if (rv != CKR_OK) {
        std::fprintf(stderr, "C_CreateObject: 0x%lX\n", rv);
        return;
      }
      if (i == kObjects / 2) target = h;
    }
    ready = true;
  }
  ~Module()
  {
    if (f) f->C_Finalize(nullptr);
    std::system(("rm -rf '" + root + "'").c_str());
  }
  std::string root;
  std::unique_ptr<FakePcsc> fake;
  void* handle = nullptr;
  CK_FUNCTION_LIST* f = nullptr;
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE target = 0;
  bool ready = false;
};

Module& module(bool ours)
{
  static Module* o = new Module(true);
  static Module* s = new Module(false);
  return ours ? *o : *s;
}

void findObjects(benchmark::State& state, bool ours)
{
  Module& m = module(ours);
  if (!m.ready) {
    state.SkipWithError("module set-up failed");
    return;
  }
  const std::string label = "object-" + std::to_string(kObjects / 2);
  CK_ATTRIBUTE t{CKA_LABEL, const_cast<char*>(label.data()), label.size()};
  for (auto _ : state) {
    CK_OBJECT_HANDLE found[2];
    CK_ULONG n = 0;
    if (m.f->C_FindObjectsInit(m.session, &t, 1) != CKR_OK || m.f->C_FindObjects(m.session, found, 2, &n) != CKR_OK ||
        m.f->C_FindObjectsFinal(m.session) != CKR_OK || n != 1) {
      state.SkipWithError("search failed");
      return;
    }
    benchmark::DoNotOptimize(found[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

void getAttributeValue(benchmark::State& state, bool ours)
{
  Module& m = module(ours);
  if (!m.ready) {
    state.SkipWithError("module set-up failed");
    return;
  }
  for (auto _ : state) {
    char label[32];
    CK_ATTRIBUTE t{CKA_LABEL, label, sizeof label};
    if (m.f->C_GetAttributeValue(m.session, m.target, &t, 1) != CKR_OK) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(label[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindObjects_Ours(benchmark::State& state) { findObjects(state, true); }
void BM_FindObjects_Softhsm(benchmark::State& state) { findObjects(state, false); }
void BM_GetAttributeValue_Ours(benchmark::State& state) { getAttributeValue(state, true); }
void BM_GetAttributeValue_Softhsm(benchmark::State& state) { getAttributeValue(state, false); }

BENCHMARK(BM_FindObjects_Ours);
BENCHMARK(BM_FindObjects_Softhsm);
BENCHMARK(BM_GetAttributeValue_Ours);
BENCHMARK(BM_GetAttributeValue_Softhsm);

}  // namespace
