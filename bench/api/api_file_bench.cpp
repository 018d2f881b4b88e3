// File forms of the interface over a 1 GiB file on disk, RSA-2048 key file,
// SHA-256: a detached signature made and verified, an attached CMS signature
// (option 7) made and opened, and an AES-256-CBC enveloped message made for
// the key file's certificate and opened, each against libcrypto as `openssl
// cms -sign|-verify -binary` runs it over file BIOs (attached signing
// streamed). Verification and
// opening take libcrypto's files on both sides. rss_mib is the growth of the
// peak resident set over the run.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "api_bench_support.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/src/keys/msgctx.h"

namespace {

using namespace apibench;

// The content as a file, written once from the generated block; the
// libcrypto-made detached and attached signatures over it beside it.
struct FileMaterial {
  FileMaterial()
  {
    MsgMaterial& mm = msgMaterial();
    if (!mm.failed.empty()) {
      failed = mm.failed;
      return;
    }
    content = mm.dir + "/content.bin";
    const bool ok = writeContentFile(content);
    detached = mm.dir + "/ref-detached.p7s";
    attached = mm.dir + "/ref-attached.p7m";
    enveloped = mm.dir + "/ref-enveloped.p7m";
    if (!ok || !opensslSignFile(mm, content, detached, true) || !opensslSignFile(mm, content, attached, false) ||
        !opensslEncryptFile(mm, content, enveloped))
      failed = "the content file or the reference messages could not be written";
  }
  ~FileMaterial()
  {
    for (const std::string& p : {content, detached, attached, enveloped})
      if (!p.empty())
        std::remove(p.c_str());
  }

  // libcrypto's signature of `in` into `out`, DER, as `openssl cms -sign
  // -binary` makes it: a detached one digests the content on its way through
  // CMS_final, an attached one streams it into the output.
  static bool opensslSignFile(const MsgMaterial& mm, const std::string& in, const std::string& out, bool detach)
  {
    const int flags = CMS_BINARY | (detach ? CMS_DETACHED : CMS_STREAM);
    BIO* data = BIO_new_file(in.c_str(), "rb");
    BIO* sink = BIO_new_file(out.c_str(), "wb");
    CMS_ContentInfo* cms = data != nullptr ? CMS_sign(mm.cert, mm.key, nullptr, data, flags) : nullptr;
    const bool ok = cms != nullptr && sink != nullptr &&
                    (detach ? i2d_CMS_bio(sink, cms) == 1 : i2d_CMS_bio_stream(sink, cms, data, flags) == 1);
    CMS_ContentInfo_free(cms);
    BIO_free(data);
    BIO_free(sink);
    return ok;
  }

  // libcrypto's streamed AES-256-CBC enveloped message of `in` for the key
  // file's certificate, as `openssl cms -encrypt -binary -aes256` makes it.
  static bool opensslEncryptFile(const MsgMaterial& mm, const std::string& in, const std::string& out)
  {
    const int flags = CMS_BINARY | CMS_STREAM;
    STACK_OF(X509)* recipients = sk_X509_new_null();
    BIO* data = BIO_new_file(in.c_str(), "rb");
    BIO* sink = BIO_new_file(out.c_str(), "wb");
    CMS_ContentInfo* cms = nullptr;
    if (recipients != nullptr && sk_X509_push(recipients, mm.cert) > 0 && data != nullptr)
      cms = CMS_encrypt(recipients, data, EVP_aes_256_cbc(), flags);
    const bool ok = cms != nullptr && sink != nullptr && i2d_CMS_bio_stream(sink, cms, data, flags) == 1;
    CMS_ContentInfo_free(cms);
    sk_X509_free(recipients);
    BIO_free(data);
    BIO_free(sink);
    return ok;
  }

  std::string failed, content, detached, attached, enveloped;
};

FileMaterial& fileMaterial()
{
  static FileMaterial m;
  return m;
}

// The set-up every benchmark of this file starts from; null with the reason
// given to the state when it cannot be had.
FileMaterial* ready(benchmark::State& state)
{
  FileMaterial& fm = fileMaterial();
  if (!fm.failed.empty()) {
    state.SkipWithError(fm.failed.c_str());
    return nullptr;
  }
  return &fm;
}

MRVctx* ourContext(benchmark::State& state)
{
  MRVctx* ctx = keyFileContext(msgMaterial());
  if (ctx == nullptr)
    state.SkipWithError("key file context not set up");
  else {
    // Bare CMS in DER, no S/MIME wrapping.
    mrvSetOptionInt(ctx, 7, 1);
    mrvSetOptionInt(ctx, 8, 0);
  }
  return ctx;
}

// Runs `body` per iteration with the peak resident set measured from its
// start; `body` answers false on failure with the reason in `why`.
template <class Body>
void measure(benchmark::State& state, Body body)
{
  benchrss::measurePeak(state, body, [](benchmark::State& st, long base) { finishMsgBench(st, base); });
}

// A verdict that is not negative (status 2) on a message info, which is freed.
bool positive(MsgInfo* info)
{
  const bool ok = info != nullptr && info->status != 2;
  if (info != nullptr)
    mrvDeleteObject(info);
  return ok;
}

void BM_DetachedSignFile_Ours(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  MRVctx* ctx = fm != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/ours.p7s";
  measure(state, [&](std::string& why) {
    const int rc = mrvDetachedSignMessageFile(ctx, fm->content.c_str(), out.c_str(), 0);
    why = "signing failed: " + std::to_string(rc);
    return rc == 0 || rc == 10;
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_DetachedSignFile_OpenSSL(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  if (fm == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/openssl.p7s";
  measure(state, [&](std::string& why) {
    why = "signing failed";
    return FileMaterial::opensslSignFile(msgMaterial(), fm->content, out, true);
  });
  std::remove(out.c_str());
}

void BM_VerifyDetachedFile_Ours(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  MRVctx* ctx = fm != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  measure(state, [&](std::string& why) {
    MsgInfo* info = nullptr;
    const int rc = mrvVerifyDetachedSignatureFile(ctx, fm->content.c_str(), fm->detached.c_str(), &info);
    why = "verification failed: " + std::to_string(rc);
    return rc <= 10 && positive(info);
  });
  mrvDeinit(ctx);
}

// CMS_verify over file BIOs: `data` the detached content, or null with the
// content written to `out`.
bool opensslVerifyFile(const std::string& sig, const char* data, const char* out)
{
  MsgMaterial& mm = msgMaterial();
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, mm.ca);
  BIO* in = BIO_new_file(sig.c_str(), "rb");
  BIO* content = data != nullptr ? BIO_new_file(data, "rb") : nullptr;
  BIO* sink = out != nullptr ? BIO_new_file(out, "wb") : nullptr;
  CMS_ContentInfo* cms = in != nullptr ? d2i_CMS_bio(in, nullptr) : nullptr;
  const bool ok = cms != nullptr && CMS_verify(cms, nullptr, store, content, sink, CMS_BINARY) == 1;
  CMS_ContentInfo_free(cms);
  BIO_free(in);
  BIO_free(content);
  BIO_free(sink);
  X509_STORE_free(store);
  return ok;
}

void BM_VerifyDetachedFile_OpenSSL(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  if (fm == nullptr)
    return;
  measure(state, [&](std::string& why) {
    why = "verification failed";
    return opensslVerifyFile(fm->detached, fm->content.c_str(), nullptr);
  });
}

void BM_ProtectSignedFile_Ours(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  MRVctx* ctx = fm != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/ours.p7m";
  measure(state, [&](std::string& why) {
    const int rc = mrvProtectMessageFile(ctx, nullptr, fm->content.c_str(), out.c_str(), MSG_SIGN);
    why = "signing failed: " + std::to_string(rc);
    return rc == 0 || rc == 10;
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_ProtectSignedFile_OpenSSL(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  if (fm == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/openssl.p7m";
  measure(state, [&](std::string& why) {
    why = "signing failed";
    return FileMaterial::opensslSignFile(msgMaterial(), fm->content, out, false);
  });
  std::remove(out.c_str());
}

void BM_UnprotectSignedFile_Ours(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  MRVctx* ctx = fm != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/ours.out";
  measure(state, [&](std::string& why) {
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, fm->attached.c_str(), out.c_str(), &info);
    why = "opening failed: " + std::to_string(rc);
    return rc <= 10 && positive(info);
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_UnprotectSignedFile_OpenSSL(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  if (fm == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/openssl.out";
  measure(state, [&](std::string& why) {
    why = "opening failed";
    return opensslVerifyFile(fm->attached, nullptr, out.c_str());
  });
  std::remove(out.c_str());
}

void BM_ProtectEncryptedFile_Ours(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  MRVctx* ctx = fm != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string list = selfAsRecipient();
  const std::string out = msgMaterial().dir + "/ours.env";
  measure(state, [&](std::string& why) {
    const int rc = mrvProtectMessageFile(ctx, list.data(), fm->content.c_str(), out.c_str(), MSG_ENCRYPT);
    why = "encryption failed: " + std::to_string(rc);
    return rc == 0 || rc == 10;
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_ProtectEncryptedFile_OpenSSL(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  if (fm == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/openssl.env";
  measure(state, [&](std::string& why) {
    why = "encryption failed";
    return FileMaterial::opensslEncryptFile(msgMaterial(), fm->content, out);
  });
  std::remove(out.c_str());
}

void BM_UnprotectEncryptedFile_Ours(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  MRVctx* ctx = fm != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/ours.dec";
  measure(state, [&](std::string& why) {
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, fm->enveloped.c_str(), out.c_str(), &info);
    if (info != nullptr)
      mrvDeleteObject(info);
    why = "decryption failed: " + std::to_string(rc);
    return rc == 0 || rc == 10;
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_UnprotectEncryptedFile_OpenSSL(benchmark::State& state)
{
  FileMaterial* fm = ready(state);
  if (fm == nullptr)
    return;
  const std::string out = msgMaterial().dir + "/openssl.dec";
  measure(state, [&](std::string& why) {
    MsgMaterial& mm = msgMaterial();
    BIO* in = BIO_new_file(fm->enveloped.c_str(), "rb");
    BIO* sink = BIO_new_file(out.c_str(), "wb");
    CMS_ContentInfo* cms = in != nullptr ? d2i_CMS_bio(in, nullptr) : nullptr;
    const bool ok = cms != nullptr && sink != nullptr && CMS_decrypt(cms, mm.key, mm.cert, nullptr, sink, CMS_BINARY) == 1;
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    BIO_free(sink);
    why = "decryption failed";
    return ok;
  });
  std::remove(out.c_str());
}

}  // namespace

BENCH_METERED(BM_DetachedSignFile_Ours, benchcpu::realMillis);
BENCH_METERED(BM_DetachedSignFile_OpenSSL, benchcpu::realMillis);
BENCH_METERED(BM_VerifyDetachedFile_Ours, benchcpu::realMillis);
BENCH_METERED(BM_VerifyDetachedFile_OpenSSL, benchcpu::realMillis);
BENCH_METERED(BM_ProtectSignedFile_Ours, benchcpu::realMillis);
BENCH_METERED(BM_ProtectSignedFile_OpenSSL, benchcpu::realMillis);
BENCH_METERED(BM_UnprotectSignedFile_Ours, benchcpu::realMillis);
BENCH_METERED(BM_UnprotectSignedFile_OpenSSL, benchcpu::realMillis);
BENCH_METERED(BM_ProtectEncryptedFile_Ours, benchcpu::realMillis);
BENCH_METERED(BM_ProtectEncryptedFile_OpenSSL, benchcpu::realMillis);
BENCH_METERED(BM_UnprotectEncryptedFile_Ours, benchcpu::realMillis);
BENCH_METERED(BM_UnprotectEncryptedFile_OpenSSL, benchcpu::realMillis);
