// Interface benchmarks.
//
// The system bundle /etc/ssl/certs/ca-certificates.crt read whole into
// certificates: mrvAllocateCertsFromFileAPI against a PEM_read_bio_X509 loop
// over a file BIO. Both open the file and parse every certificate each round;
// items are certificates, bytes the file's size.
//
// The message context signing and verifying 1 GiB of detached content
// against libcrypto's CMS streaming (further below).
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "../bench_rss.h"
#include "api_bench_support.h"
#include "signcert.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/keys/msgctx.h"

namespace {

const char kBundle[] = "/etc/ssl/certs/ca-certificates.crt";

std::int64_t bundleSize()
{
  std::ifstream f(kBundle, std::ios::binary | std::ios::ate);
  return f ? static_cast<std::int64_t>(f.tellg()) : 0;
}

void BM_LoadCertBundle_Ours(benchmark::State& state)
{
  const std::int64_t size = bundleSize();
  if (size == 0) {
    state.SkipWithError("no system bundle");
    return;
  }
  long count = 0;
  for (auto _ : state) {
    CertificateList* list = nullptr;
    if (mrvAllocateCertsFromFileAPI(kBundle, 1, &list) != 0) {
      state.SkipWithError("bundle not read");
      return;
    }
    mrvNofCertsOnListAPI(list, &count);
    benchmark::DoNotOptimize(list);
    delete list;
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_LoadCertBundle_OpenSSL(benchmark::State& state)
{
  const std::int64_t size = bundleSize();
  if (size == 0) {
    state.SkipWithError("no system bundle");
    return;
  }
  long count = 0;
  for (auto _ : state) {
    BIO* bio = BIO_new_file(kBundle, "rb");
    if (bio == nullptr) {
      state.SkipWithError("bundle not opened");
      return;
    }
    count = 0;
    for (X509* x; (x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) != nullptr; ++count) {
      benchmark::DoNotOptimize(x);
      X509_free(x);
    }
    BIO_free(bio);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_LoadCertBundle_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCertBundle_OpenSSL)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------
// The streaming message context over 1 GiB of detached content: a signature
// (RSA-2048 key file, SHA-256) made through mrvProcessMsgInit / Step / Finish
// and mrvCreateMsgSignature, and the same signature verified through
// mrvSetDigestAlgoFromMsgSignature, the MSG_VER_SIGN stream and
// mrvVerifyMsgSignatureExt. The peer is libcrypto as `openssl cms -sign
// -binary -stream` and `cms -verify -binary` run it: a streaming CMS BIO fed
// the content, then CMS_verify over a content BIO. Every side takes the content
// in 64 KiB pieces from one generated block; rss_mib is the growth of the
// peak resident set over the run.

namespace {

using namespace apibench;

// libcrypto's streamed detached signature over the content, as `openssl cms
// -sign -binary -stream` makes it: the content written through the data BIO
// of CMS_dataInit (digesting on its way to a sink that keeps nothing, the
// content being detached), then CMS_dataFinal and the DER signature; empty on
// failure.
std::vector<unsigned char> opensslSign(const MsgMaterial& mm)
{
  std::vector<unsigned char> out;
  const int flags = CMS_DETACHED | CMS_BINARY | CMS_STREAM | CMS_PARTIAL;
  CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
  if (cms == nullptr)
    return out;
  BIO* sink = BIO_new(BIO_s_null());
  BIO* in = nullptr;
  if (CMS_add1_signer(cms, mm.cert, mm.key, EVP_sha256(), flags) != nullptr && sink != nullptr)
    in = CMS_dataInit(cms, sink);
  if (in != nullptr) {
    const std::vector<unsigned char>& block = contentBlock();
    bool ok = true;
    for (std::int64_t done = 0; ok && done < kMsgBytes; done += kStep)
      ok = BIO_write(in, block.data(), static_cast<int>(kStep)) == static_cast<int>(kStep);
    if (ok && BIO_flush(in) == 1 && CMS_dataFinal(cms, in) == 1) {
      unsigned char* der = nullptr;
      const int n = i2d_CMS_ContentInfo(cms, &der);
      if (n > 0)
        out.assign(der, der + n);
      OPENSSL_free(der);
    }
    // Frees the digest chain down to, not including, the sink.
    while (in != nullptr && in != sink) {
      BIO* next = BIO_pop(in);
      BIO_free(in);
      in = next;
    }
  }
  BIO_free(sink);
  CMS_ContentInfo_free(cms);
  return out;
}

const std::vector<unsigned char>& referenceSignature()
{
  MsgMaterial& mm = msgMaterial();
  if (mm.failed.empty() && mm.signature.empty())
    mm.signature = opensslSign(mm);
  return mm.signature;
}

// Start, 64 KiB steps over the content and finish of a message context;
// nothing is expected back from the steps of a detached operation.
bool streamContent(SMIMEctx* m, int mode)
{
  if (mrvProcessMsgInit(m, mode) > 10)
    return false;
  const std::vector<unsigned char>& block = contentBlock();
  void* in = const_cast<unsigned char*>(block.data());
  for (std::int64_t done = 0; done < kMsgBytes; done += kStep) {
    void* ob = nullptr;
    long ol = 0;
    const int rc = mrvProcessMsgStep(m, in, static_cast<long>(kStep), &ob, &ol);
    BufferGuard guard(ob, ol);
    if (rc > 10)
      return false;
  }
  void* ob = nullptr;
  long ol = 0;
  const int rc = mrvProcessMsgFinish(m, &ob, &ol);
  BufferGuard guard(ob, ol);
  return rc <= 10;
}

void BM_MsgCtxSignDetached_Ours(benchmark::State& state)
{
  MsgMaterial& mm = msgMaterial();
  if (!mm.failed.empty()) {
    state.SkipWithError(mm.failed.c_str());
    return;
  }
  MRVctx* ctx = keyFileContext(mm);
  if (ctx == nullptr) {
    state.SkipWithError("key file context not set up");
    return;
  }
  benchrss::resetPeakRss();
  const long base = benchrss::rssKiB("VmHWM");
  for (auto _ : state) {
    SMIMEctx* m = nullptr;
    if (mrvCreateMsgCtx(&m, ctx) != 0 || m == nullptr) {
      state.SkipWithError("no message context");
      break;
    }
    bool ok = streamContent(m, MSG_SIGN);
    void* sb = nullptr;
    long sl = 0;
    ok = ok && mrvCreateMsgSignature(m, &sb, &sl) == 0 && sl > 0;
    benchmark::DoNotOptimize(sb);
    {
      BufferGuard guard(sb, sl);
    }
    mrvDeleteObject(m);
    if (!ok) {
      state.SkipWithError("signing failed");
      break;
    }
  }
  finishMsgBench(state, base);
  mrvDeinit(ctx);
}

void BM_MsgCtxSignDetached_OpenSSL(benchmark::State& state)
{
  MsgMaterial& mm = msgMaterial();
  if (!mm.failed.empty()) {
    state.SkipWithError(mm.failed.c_str());
    return;
  }
  benchrss::resetPeakRss();
  const long base = benchrss::rssKiB("VmHWM");
  for (auto _ : state) {
    const std::vector<unsigned char> sig = opensslSign(mm);
    if (sig.empty()) {
      state.SkipWithError("signing failed");
      break;
    }
    benchmark::DoNotOptimize(sig.data());
  }
  finishMsgBench(state, base);
}

void BM_MsgCtxVerifyDetached_Ours(benchmark::State& state)
{
  MsgMaterial& mm = msgMaterial();
  const std::vector<unsigned char>& ref = referenceSignature();
  if (!mm.failed.empty() || ref.empty()) {
    state.SkipWithError(mm.failed.empty() ? "no reference signature" : mm.failed.c_str());
    return;
  }
  MRVctx* ctx = keyFileContext(mm);
  if (ctx == nullptr) {
    state.SkipWithError("key file context not set up");
    return;
  }
  std::vector<unsigned char> sig = ref;
  benchrss::resetPeakRss();
  const long base = benchrss::rssKiB("VmHWM");
  for (auto _ : state) {
    SMIMEctx* m = nullptr;
    if (mrvCreateMsgCtx(&m, ctx) != 0 || m == nullptr) {
      state.SkipWithError("no message context");
      break;
    }
    bool ok = mrvSetDigestAlgoFromMsgSignature(m, sig.data(), static_cast<long>(sig.size())) <= 10 &&
              streamContent(m, MSG_VER_SIGN);
    MsgInfo* info = nullptr;
    ok = ok && mrvVerifyMsgSignatureExt(m, sig.data(), static_cast<long>(sig.size()), &info) == 0 && info != nullptr;
    // Status 2 is a negative verdict: a wrong digest over the content.
    ok = ok && info->status != 2;
    if (info != nullptr)
      mrvDeleteObject(info);
    mrvDeleteObject(m);
    if (!ok) {
      state.SkipWithError("verification failed");
      break;
    }
  }
  finishMsgBench(state, base);
  mrvDeinit(ctx);
}

// The content as a read-only source BIO: the 64 KiB block repeated up to
// 1 GiB, handed out in reads of at most 64 KiB.
struct ContentSource {
  std::int64_t pos = 0;
};

int contentRead(BIO* b, char* out, int len)
{
  auto* src = static_cast<ContentSource*>(BIO_get_data(b));
  if (src == nullptr || len <= 0)
    return 0;
  const std::vector<unsigned char>& block = contentBlock();
  const std::int64_t left = kMsgBytes - src->pos;
  if (left <= 0)
    return 0;
  std::size_t at = static_cast<std::size_t>(src->pos % static_cast<std::int64_t>(kStep));
  std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(len), kStep - at, static_cast<std::size_t>(left)});
  std::memcpy(out, block.data() + at, n);
  src->pos += static_cast<std::int64_t>(n);
  return static_cast<int>(n);
}

long contentCtrl(BIO* b, int cmd, long, void*)
{
  auto* src = static_cast<ContentSource*>(BIO_get_data(b));
  switch (cmd) {
  case BIO_CTRL_EOF:
    return src == nullptr || src->pos >= kMsgBytes ? 1 : 0;
  case BIO_CTRL_RESET:
    if (src != nullptr)
      src->pos = 0;
    return 1;
  case BIO_CTRL_FLUSH:
    return 1;
  default:
    return 0;
  }
}

BIO_METHOD* contentMethod()
{
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "generated content");
    BIO_meth_set_read(m, contentRead);
    BIO_meth_set_ctrl(m, contentCtrl);
    return m;
  }();
  return method;
}

void BM_MsgCtxVerifyDetached_OpenSSL(benchmark::State& state)
{
  MsgMaterial& mm = msgMaterial();
  const std::vector<unsigned char>& ref = referenceSignature();
  if (!mm.failed.empty() || ref.empty()) {
    state.SkipWithError(mm.failed.empty() ? "no reference signature" : mm.failed.c_str());
    return;
  }
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, mm.ca);
  benchrss::resetPeakRss();
  const long base = benchrss::rssKiB("VmHWM");
  for (auto _ : state) {
    const unsigned char* p = ref.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(ref.size()));
    ContentSource src;
    BIO* content = BIO_new(contentMethod());
    bool ok = cms != nullptr && content != nullptr;
    if (ok) {
      BIO_set_data(content, &src);
      BIO_set_init(content, 1);
      ok = CMS_verify(cms, nullptr, store, content, nullptr, CMS_BINARY) == 1;
    }
    BIO_free(content);
    CMS_ContentInfo_free(cms);
    if (!ok) {
      state.SkipWithError("verification failed");
      break;
    }
  }
  finishMsgBench(state, base);
  X509_STORE_free(store);
}

BENCH_METERED(BM_MsgCtxSignDetached_Ours, benchcpu::realMillis);
BENCH_METERED(BM_MsgCtxSignDetached_OpenSSL, benchcpu::realMillis);
BENCH_METERED(BM_MsgCtxVerifyDetached_Ours, benchcpu::realMillis);
BENCH_METERED(BM_MsgCtxVerifyDetached_OpenSSL, benchcpu::realMillis);

}  // namespace
