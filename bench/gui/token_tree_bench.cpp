// The diagnostics window's token tree: Pkcs11Utils::readTokens over eight
// SoftHSM tokens holding four certificates each, with the module loaded (both
// slot listings, per token its two records, a read-only session, the
// certificate search, each certificate's value and label read and parsed, the
// tree model built and sorted) against the same calls made straight through
// SoftHSM's function list with libcrypto's d2i_X509 parsing the values.
// Items are tokens read.
//
// Making the tokens and certificates and loading the module are outside the
// measurement; once per run each side's count is checked.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <QSharedPointer>
#include <QStandardItemModel>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "gui_bench_support.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

using namespace guibench;

constexpr int kTokens = 8;
constexpr int kCertificates = 4;

// Eight tokens of four certificates each in a SoftHSM store of their own, selected
// by each benchmark for its run.
struct TreeMaterial : SoftHsmMaterial {
  TreeMaterial() : SoftHsmMaterial("token_tree")
  {
    std::string script = "true";
    for (int c = 0; c < kCertificates; ++c)
      script += " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k" +
                std::to_string(c) + ".pem -subj /CN=tree-" + std::to_string(c) + " -days 30 -outform DER -out c" +
                std::to_string(c) + ".der";
    for (int i = 0; i < kTokens; ++i) {
      const std::string label = "tree-" + std::to_string(i);
      script += " && softhsm2-util --init-token --free --label " + label + " --so-pin 12345678 --pin 123456";
      for (int c = 0; c < kCertificates; ++c)
        script += std::string(" && pkcs11-tool --module ") + kSoftHsm + " --token-label " + label +
                  " --login --pin 123456 --write-object c" + std::to_string(c) + ".der --type cert --label cert-" +
                  std::to_string(c) + " --id 0" + std::to_string(c + 1);
    }
    fill(script, "openssl, softhsm2-util, pkcs11-tool");
  }
};

TreeMaterial& treeMaterial()
{
  static TreeMaterial m;
  return m;
}

// The certificates of the tree (third level).
int certificatesIn(const QStandardItemModel& model)
{
  int n = 0;
  for (int r = 0; r < model.rowCount(); ++r) {
    const QStandardItem* reader = model.item(r);
    for (int t = 0; t < reader->rowCount(); ++t)
      n += reader->child(t)->rowCount();
  }
  return n;
}

void BM_ReadTokens_Ours(benchmark::State& state)
{
  TreeMaterial* m = readyMaterial(state, &treeMaterial);
  if (m == nullptr)
    return;
  const SoftHsmScope selected(m->conf);
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (p11.initLibrary(QString::fromLatin1(kSoftHsm)) != Pkcs11Utils::P11R_OK) {
    state.SkipWithError("the service did not load SoftHSM");
    return;
  }
  QSharedPointer<QStandardItemModel> model;
  if (p11.readTokens(model, nullptr, true, false) != Pkcs11Utils::P11R_OK || !model ||
      certificatesIn(*model) != kTokens * kCertificates) {
    state.SkipWithError("the service did not read the 32 certificates");
    p11.deinitLibrary();
    return;
  }
  for (auto _ : state) {
    model.reset();
    benchmark::DoNotOptimize(p11.readTokens(model, nullptr, true, false));
    benchmark::DoNotOptimize(model->rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kTokens);
  model.reset();
  p11.deinitLibrary();
  PKCS11Device::unloadHandles();
}

// One attribute into `out`, read as the service reads it: into 4096 bytes
// first, and only when that is too small its length asked and read again.
bool attribute(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE type,
               std::vector<unsigned char>& out)
{
  out.resize(4096);
  CK_ATTRIBUTE a = {type, out.data(), out.size()};
  CK_RV rv = f->C_GetAttributeValue(s, o, &a, 1);
  if (rv == CKR_BUFFER_TOO_SMALL) {
    a = {type, nullptr, 0};
    if (f->C_GetAttributeValue(s, o, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
      return false;
    out.resize(a.ulValueLen);
    a.pValue = out.data();
    rv = f->C_GetAttributeValue(s, o, &a, 1);
  }
  if (rv != CKR_OK)
    return false;
  out.resize(a.ulValueLen);
  return true;
}

// What the service asks of the module, straight through the function list:
// all slots and the slots with a token (count, then list each), per slot its
// two records, a read-only session with the X.509 certificate search in
// batches of 25, each certificate's value (parsed by d2i_X509) and label.
int readSoftHsm(CK_FUNCTION_LIST* f)
{
  CK_ULONG all = 0;
  if (f->C_GetSlotList(CK_FALSE, nullptr, &all) != CKR_OK)
    return -1;
  std::vector<CK_SLOT_ID> allSlots(all);
  if (f->C_GetSlotList(CK_FALSE, allSlots.data(), &all) != CKR_OK)
    return -1;
  CK_ULONG count = 0;
  if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK)
    return -1;
  std::vector<CK_SLOT_ID> slots(count);
  if (f->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK)
    return -1;
  int certificates = 0;
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  CK_BBOOL yes = CK_TRUE;
  CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  CK_ATTRIBUTE query[] = {{CKA_CLASS, &cls, sizeof cls},
                          {CKA_TOKEN, &yes, sizeof yes},
                          {CKA_CERTIFICATE_TYPE, &x509, sizeof x509}};
  std::vector<unsigned char> value, label;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_SLOT_INFO slot;
    CK_TOKEN_INFO token;
    if (f->C_GetSlotInfo(slots[i], &slot) != CKR_OK || f->C_GetTokenInfo(slots[i], &token) != CKR_OK)
      continue;
    CK_SESSION_HANDLE session = 0;
    if (f->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK)
      continue;
    std::vector<CK_OBJECT_HANDLE> handles;
    if (f->C_FindObjectsInit(session, query, 3) == CKR_OK) {
      CK_OBJECT_HANDLE batch[25];
      CK_ULONG found = 0;
      while (f->C_FindObjects(session, batch, 25, &found) == CKR_OK && found > 0)
        handles.insert(handles.end(), batch, batch + found);
      f->C_FindObjectsFinal(session);
    }
    for (CK_OBJECT_HANDLE o : handles) {
      if (!attribute(f, session, o, CKA_VALUE, value))
        continue;
      (void)attribute(f, session, o, CKA_LABEL, label);
      const unsigned char* p = value.data();
      X509* cert = d2i_X509(nullptr, &p, static_cast<long>(value.size()));
      if (cert == nullptr)
        continue;
      ++certificates;
      X509_free(cert);
    }
    f->C_CloseSession(session);
  }
  return certificates;
}

void BM_ReadTokens_Softhsm(benchmark::State& state)
{
  TreeMaterial* m = readyMaterial(state, &treeMaterial);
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
  if (readSoftHsm(f) != kTokens * kCertificates) {
    state.SkipWithError("SoftHSM did not give the 32 certificates");
  } else {
    for (auto _ : state)
      benchmark::DoNotOptimize(readSoftHsm(f));
    state.SetItemsProcessed(state.iterations() * kTokens);
  }
  f->C_Finalize(nullptr);
}

}  // namespace

BENCHMARK(BM_ReadTokens_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTokens_Softhsm)->Unit(benchmark::kMillisecond);
