// The token list of the utility service: Pkcs11Utils::getTokenList over eight
// SoftHSM tokens with the module loaded (slot listing, slot and token records,
// a read-write session per token, the maker's token data asked for and not
// offered, the descriptions filled) against the same calls made straight
// through SoftHSM's function list. Items are tokens listed.
//
// Making the tokens (softhsm2-util) and loading the module are outside the
// measurement; once per run each side's count is checked against the eight.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <QList>
#include <QString>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "gui_bench_support.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

using namespace guibench;

constexpr int kTokens = 8;

// Eight tokens in a SoftHSM store of their own, selected by each benchmark for
// its run.
struct ListMaterial : SoftHsmMaterial {
  ListMaterial() : SoftHsmMaterial("token_list")
  {
    std::string script = "true";
    for (int i = 0; i < kTokens; ++i)
      script += " && softhsm2-util --init-token --free --label list-" + std::to_string(i) +
                " --so-pin 12345678 --pin 123456";
    fill(script, "softhsm2-util");
  }
};

ListMaterial& listMaterial()
{
  static ListMaterial m;
  return m;
}

void BM_TokenList_Ours(benchmark::State& state)
{
  ListMaterial* m = readyMaterial(state, &listMaterial);
  if (m == nullptr)
    return;
  const SoftHsmScope selected(m->conf);
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (p11.initLibrary(QString::fromLatin1(kSoftHsm)) != Pkcs11Utils::P11R_OK) {
    state.SkipWithError("the service did not load SoftHSM");
    return;
  }
  QList<TokenDescription> tokens;
  if (p11.getTokenList(tokens, false, false) != Pkcs11Utils::P11R_OK || tokens.size() != kTokens) {
    state.SkipWithError("the service did not list the eight tokens");
    p11.deinitLibrary();
    return;
  }
  for (auto _ : state) {
    tokens.clear();
    benchmark::DoNotOptimize(p11.getTokenList(tokens, false, false));
    benchmark::DoNotOptimize(tokens.size());
  }
  state.SetItemsProcessed(state.iterations() * kTokens);
  p11.deinitLibrary();
  PKCS11Device::unloadHandles();
}

// What the service asks of the module, straight through the function list:
// the slots with a token (count, then list), and per slot its two records and
// a read-write session opened and closed; the texts of both records are cut
// at the first NUL and trimmed into strings, as the descriptions hold them.
int listSoftHsm(CK_FUNCTION_LIST* f, std::vector<std::string>& labels)
{
  labels.clear();
  CK_ULONG count = 0;
  if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK)
    return -1;
  std::vector<CK_SLOT_ID> slots(count);
  if (f->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK)
    return -1;
  auto text = [](const CK_UTF8CHAR* bytes, std::size_t size) {
    std::size_t n = 0;
    while (n < size && bytes[n] != 0)
      ++n;
    while (n > 0 && bytes[n - 1] == ' ')
      --n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
  };
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_SLOT_INFO slot;
    CK_TOKEN_INFO token;
    if (f->C_GetSlotInfo(slots[i], &slot) != CKR_OK || f->C_GetTokenInfo(slots[i], &token) != CKR_OK)
      continue;
    CK_SESSION_HANDLE session = 0;
    if (f->C_OpenSession(slots[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK)
      continue;
    labels.push_back(text(token.label, sizeof token.label));
    benchmark::DoNotOptimize(text(token.serialNumber, sizeof token.serialNumber));
    benchmark::DoNotOptimize(text(token.model, sizeof token.model));
    benchmark::DoNotOptimize(text(token.manufacturerID, sizeof token.manufacturerID));
    benchmark::DoNotOptimize(text(slot.slotDescription, sizeof slot.slotDescription));
    f->C_CloseSession(session);
  }
  return static_cast<int>(labels.size());
}

void BM_TokenList_Softhsm(benchmark::State& state)
{
  ListMaterial* m = readyMaterial(state, &listMaterial);
  if (m == nullptr)
    return;
  const SoftHsmScope selected(m->conf);
  void* lib = dlopen(kSoftHsm, RTLD_NOW | RTLD_LOCAL);
  auto get = lib != nullptr ? reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"))
                            : nullptr;
  CK_FUNCTION_LIST* f = nullptr;
  if (get == nullptr || get(&f) != CKR_OK || f->C_Initialize(nullptr) != CKR_OK) {
    state.SkipWithError("SoftHSM did not load");
    return;
  }
  std::vector<std::string> labels;
  if (listSoftHsm(f, labels) != kTokens) {
    state.SkipWithError("SoftHSM did not list the eight tokens");
  } else {
    for (auto _ : state)
      benchmark::DoNotOptimize(listSoftHsm(f, labels));
    state.SetItemsProcessed(state.iterations() * kTokens);
  }
  f->C_Finalize(nullptr);
}

}  // namespace

BENCHMARK(BM_TokenList_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokenList_Softhsm)->Unit(benchmark::kMicrosecond);
