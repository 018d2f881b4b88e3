// Message-engine benchmarks over 1 GiB of content, streamed: signing with
// the content detached and attached (RSA-2048, SHA-256, CAdES attributes)
// and encrypting for one RSA recipient (AES-256-CBC), through the message
// context against libcrypto run as `openssl cms -sign|-encrypt -stream
// -binary` runs it (CMS_STREAM, then i2d_CMS_bio_stream). Both sides read
// the same generated content in 4096-byte pieces and write into a sink that
// keeps nothing; rss_mib is the growth of the peak resident set. In
// BM_SmimeVerify both sides check the signature with the signer's
// certificate given (no path) and write the signed entity out; libcrypto's
// SMIME_read_CMS first splits the whole multipart message into memory a line
// at a time, which is most of its time. api_bench's BM_SmimeCliVerify is the
// same job as two processes writing the content to a file.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GenericFile.h"
#include "bench/bench_cpu.h"
#include "bench/bench_smoke.h"
#include "bench/cms/cms_bench_support.h"
#include "asnoids.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "src/mime/smimemessagereader.h"
#include "src/src/tests/validation/certpath_support.h"

namespace {

using cmsbench::Sink;
using cmsbench::resetPeakRss;
using cmsbench::rssKiB;

// 1 GiB; 4 MiB in the smoke run.
const std::int64_t kGiB = benchsmoke::size(std::int64_t(1) << 30, std::int64_t(4) << 20);
constexpr std::size_t kPiece = 4096;

unsigned char patternByte(std::uint64_t i) { return static_cast<unsigned char>(i * 7 + (i >> 12)); }

// The content, generated as it is read: `size` bytes, at most 4096 a read.
class PatternSource : public GenericFile {
public:
  explicit PatternSource(std::uint64_t size) : size_(size) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* n = nullptr) override
  {
    std::uint64_t k = std::min<std::uint64_t>({count, kPiece, size_ - pos_});
    auto* p = static_cast<unsigned char*>(buff);
    for (std::uint64_t i = 0; i < k; ++i)
      p[i] = patternByte(pos_ + i);
    pos_ += k;
    if (n != nullptr)
      *n = k;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override
  {
    pos_ = static_cast<std::uint64_t>(p);
    return 0;
  }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(pos_); }
  std::int64_t length() const override { return static_cast<std::int64_t>(size_); }

private:
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
};


// The same content as a libcrypto source BIO, 4096 bytes a read at most.
struct PatternBio {
  std::uint64_t size = 0;
  std::uint64_t pos = 0;
};

int patternRead(BIO* b, char* out, int len)
{
  auto* s = static_cast<PatternBio*>(BIO_get_data(b));
  const std::uint64_t k = std::min<std::uint64_t>({static_cast<std::uint64_t>(len), kPiece, s->size - s->pos});
  for (std::uint64_t i = 0; i < k; ++i)
    out[i] = static_cast<char>(patternByte(s->pos + i));
  s->pos += k;
  return static_cast<int>(k);
}

long patternCtrl(BIO* b, int cmd, long, void*)
{
  auto* s = static_cast<PatternBio*>(BIO_get_data(b));
  switch (cmd) {
  case BIO_CTRL_EOF: return s->pos >= s->size ? 1 : 0;
  case BIO_CTRL_FLUSH: return 1;
  default: return 0;
  }
}

BIO* patternBio(PatternBio* state)
{
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pattern");
    BIO_meth_set_read(m, patternRead);
    BIO_meth_set_ctrl(m, patternCtrl);
    BIO_meth_set_create(m, [](BIO* b) {
      BIO_set_init(b, 1);
      return 1;
    });
    return m;
  }();
  BIO* b = BIO_new(method);
  BIO_set_data(b, state);
  return b;
}



// An RSA-2048 user with a self-signed certificate, in both libraries.
struct User {
  User()
  {
    key = certpath_test::rsaKey(2048);
    certpath_test::CertSpec s = certpath_test::plan("Bench Message User", 7, false);
    s.extra = {{NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment"}};
    cert = certpath_test::makeCert(s, key, nullptr, nullptr);
    ours = certpath_test::ours(cert);
    PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(key.get());
    unsigned char* der = nullptr;
    const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &der);
    pkcs8.assign(der, der + (n > 0 ? n : 0));
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(p8);
  }
  certpath_test::Key key;
  certpath_test::Cert cert;
  std::shared_ptr<SignedCertificate> ours;
  std::vector<unsigned char> pkcs8;
};

const User& user()
{
  static const User u;
  return u;
}

// A core context holding the user's key as a software key.
std::unique_ptr<MRVctx> context()
{
  auto ctx = std::make_unique<MRVctx>();
  const User& u = user();
  if (ctx->keyManager.loadSoftwareKey(u.pkcs8.data(), u.pkcs8.size()) != 0)
    return nullptr;
  ctx->keyManager.signCert = u.ours;
  ctx->keyManager.signKeyScheme = KeyManager::getKeyScheme(*u.ours);
  ctx->cfgManager.setIntOpt(52, 1, true);
  ctx->cfgManager.setIntOpt(2, 1, true);
  ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
  if (ctx->cfgManager.getCfgFile().setSymAlgo(ASNobjectId("2.16.840.1.101.3.4.1.42")) != 1)
    return nullptr;
  return ctx;
}

void finish(benchmark::State& state, long baseKiB)
{
  state.SetBytesProcessed(state.iterations() * state.range(0));
  const long grown = rssKiB("VmHWM") - baseKiB;
  state.counters["rss_mib"] = static_cast<double>(grown > 0 ? grown : 0) / 1024.0;
}

// Ours: one message per iteration through init, step and finish.
void ours(benchmark::State& state, std::uint32_t flags, bool detached)
{
  std::unique_ptr<MRVctx> ctx = context();
  if (ctx == nullptr) {
    state.SkipWithError("key set-up failed");
    return;
  }
  resetPeakRss();
  const long base = rssKiB("VmRSS");
  for (auto _ : state) {
    SMIMEctx s(false, &ctx->report);
    s.mrvCtx = ctx.get();
    s.streamMode = true;
    s.pkcs7Only = true;
    s.detachedContentInfo = detached;
    if (flags & MSG_ENCRYPT)
      s.recipients.push_back(user().ours);
    PatternSource in(static_cast<std::uint64_t>(state.range(0)));
    Sink out;
    if (s.processMsgInit(flags, &out) != 0 || s.processMsgStep(&in, &out) != 0 || s.processMsgFinish(&out) != 0) {
      state.SkipWithError("message failed");
      return;
    }
    ctx->reportMem.free_mem();
    benchmark::DoNotOptimize(out.written);
  }
  finish(state, base);
}

// libcrypto: CMS_sign or CMS_encrypt with CMS_STREAM, written by
// i2d_CMS_bio_stream into a null BIO.
void theirs(benchmark::State& state, bool encrypt, bool detached)
{
  const User& u = user();
  resetPeakRss();
  const long base = rssKiB("VmRSS");
  for (auto _ : state) {
    PatternBio content{static_cast<std::uint64_t>(state.range(0)), 0};
    BIO* in = patternBio(&content);
    BIO* out = BIO_new(BIO_s_null());
    int flags = CMS_STREAM | CMS_BINARY;
    CMS_ContentInfo* cms = nullptr;
    if (encrypt) {
      STACK_OF(X509)* to = sk_X509_new_null();
      sk_X509_push(to, u.cert.get());
      cms = CMS_encrypt(to, in, EVP_aes_256_cbc(), flags);
      sk_X509_free(to);
    } else {
      flags |= CMS_CADES | (detached ? CMS_DETACHED : 0);
      cms = CMS_sign(u.cert.get(), u.key.get(), nullptr, in, flags);
    }
    const bool ok = cms != nullptr && i2d_CMS_bio_stream(out, cms, in, flags) == 1;
    CMS_ContentInfo_free(cms);
    BIO_free(out);
    BIO_free(in);
    if (!ok || content.pos != content.size) {
      state.SkipWithError("libcrypto failed");
      return;
    }
  }
  finish(state, base);
}

void BM_CmsSignDetached_Ours(benchmark::State& state) { ours(state, MSG_SIGN, true); }
void BM_CmsSignDetached_OpenSSL(benchmark::State& state) { theirs(state, false, true); }
void BM_CmsSignAttached_Ours(benchmark::State& state) { ours(state, MSG_SIGN, false); }
void BM_CmsSignAttached_OpenSSL(benchmark::State& state) { theirs(state, false, false); }
void BM_CmsEncrypt_Ours(benchmark::State& state) { ours(state, MSG_ENCRYPT, false); }
void BM_CmsEncrypt_OpenSSL(benchmark::State& state) { theirs(state, true, false); }

// --- S/MIME multipart/signed over 256 MiB of text lines (CR LF), RSA-2048
// and SHA-256. Signing: the message context writes the header, the signed
// part and the signature into the sink; libcrypto runs CMS_sign with
// CMS_STREAM | CMS_DETACHED and SMIME_write_CMS as `openssl cms -sign
// -stream` does. Verifying: the same message, made once by libcrypto and
// held in memory, is read by the S/MIME reader in 64 KiB pieces (digest of
// the signed part, signature value checked against it), and by
// SMIME_read_CMS and CMS_verify.

// 256 MiB; 1 MiB in the smoke run.
const std::int64_t kSmimeBytes = benchsmoke::size(std::int64_t(256) << 20, std::int64_t(1) << 20);

char textByte(std::uint64_t i)
{
  // 64-byte lines: 62 letters and CR LF.
  const std::uint64_t col = i % 64;
  if (col == 62)
    return '\r';
  if (col == 63)
    return '\n';
  return static_cast<char>('a' + (i / 64 + col) % 26);
}

// The text repeats every 26 lines; it is copied from one period so that
// making it costs next to nothing beside what is measured.
constexpr std::uint64_t kTextPeriod = 26 * 64;

void fillText(std::uint64_t pos, char* out, std::uint64_t k)
{
  static const std::string period = [] {
    std::string t(kTextPeriod, '\0');
    for (std::uint64_t i = 0; i < kTextPeriod; ++i)
      t[i] = textByte(i);
    return t;
  }();
  while (k > 0) {
    const std::uint64_t at = pos % kTextPeriod;
    const std::uint64_t n = std::min(k, kTextPeriod - at);
    std::memcpy(out, period.data() + at, n);
    out += n;
    pos += n;
    k -= n;
  }
}

class TextSource : public GenericFile {
public:
  explicit TextSource(std::uint64_t size) : size_(size) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* n = nullptr) override
  {
    const std::uint64_t k = std::min<std::uint64_t>({count, kPiece, size_ - pos_});
    fillText(pos_, static_cast<char*>(buff), k);
    pos_ += k;
    if (n != nullptr)
      *n = k;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override
  {
    pos_ = static_cast<std::uint64_t>(p);
    return 0;
  }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(pos_); }
  std::int64_t length() const override { return static_cast<std::int64_t>(size_); }

private:
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
};

int textRead(BIO* b, char* out, int len)
{
  auto* s = static_cast<PatternBio*>(BIO_get_data(b));
  const std::uint64_t k = std::min<std::uint64_t>({static_cast<std::uint64_t>(len), kPiece, s->size - s->pos});
  fillText(s->pos, out, k);
  s->pos += k;
  return static_cast<int>(k);
}

BIO* textBio(PatternBio* state)
{
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "text");
    BIO_meth_set_read(m, textRead);
    BIO_meth_set_ctrl(m, patternCtrl);
    BIO_meth_set_create(m, [](BIO* b) {
      BIO_set_init(b, 1);
      return 1;
    });
    return m;
  }();
  BIO* b = BIO_new(method);
  BIO_set_data(b, state);
  return b;
}

// The content of the messages: a MIME entity around the text lines.
const char kEntityHeader[] = "Content-Type: text/plain\r\n\r\n";

void BM_SmimeSign_Ours(benchmark::State& state)
{
  std::unique_ptr<MRVctx> ctx = context();
  if (ctx == nullptr) {
    state.SkipWithError("key set-up failed");
    return;
  }
  resetPeakRss();
  const long base = rssKiB("VmRSS");
  for (auto _ : state) {
    SMIMEctx s(false, &ctx->report);
    s.mrvCtx = ctx.get();
    s.streamMode = true;
    s.mimeMultipart = true;
    s.mimeAttach = false;
    TextSource in(static_cast<std::uint64_t>(state.range(0)));
    Sink out;
    if (s.processMsgInit(MSG_SIGN, &out) != 0 || s.processMsgStep(&in, &out) != 0 || s.processMsgFinish(&out) != 0) {
      state.SkipWithError("message failed");
      return;
    }
    ctx->reportMem.free_mem();
    benchmark::DoNotOptimize(out.written);
  }
  finish(state, base);
}

void BM_SmimeSign_OpenSSL(benchmark::State& state)
{
  const User& u = user();
  resetPeakRss();
  const long base = rssKiB("VmRSS");
  for (auto _ : state) {
    PatternBio content{static_cast<std::uint64_t>(state.range(0)), 0};
    BIO* in = textBio(&content);
    BIO* out = BIO_new(BIO_s_null());
    const int flags = CMS_STREAM | CMS_DETACHED | CMS_BINARY | CMS_CADES;
    CMS_ContentInfo* cms = CMS_sign(u.cert.get(), u.key.get(), nullptr, in, flags);
    const bool ok = cms != nullptr && SMIME_write_CMS(out, cms, in, flags) == 1;
    CMS_ContentInfo_free(cms);
    BIO_free(out);
    BIO_free(in);
    if (!ok || content.pos != content.size) {
      state.SkipWithError("libcrypto failed");
      return;
    }
  }
  finish(state, base);
}

// The multipart/signed message both verifiers read, made once.
const std::string& signedMessage(std::int64_t size)
{
  static std::string msg;
  static std::int64_t made = -1;
  if (made == size)
    return msg;
  msg.clear();
  const User& u = user();
  PatternBio content{static_cast<std::uint64_t>(size), 0};
  BIO* entity = BIO_new(BIO_s_mem());
  BIO_write(entity, kEntityHeader, static_cast<int>(sizeof kEntityHeader - 1));
  {
    BIO* text = textBio(&content);
    char buf[65536];
    int n = 0;
    while ((n = BIO_read(text, buf, sizeof buf)) > 0)
      BIO_write(entity, buf, n);
    BIO_free(text);
  }
  const int flags = CMS_STREAM | CMS_DETACHED | CMS_BINARY;
  CMS_ContentInfo* cms = CMS_sign(u.cert.get(), u.key.get(), nullptr, entity, flags);
  BIO* out = BIO_new(BIO_s_mem());
  if (cms != nullptr && SMIME_write_CMS(out, cms, entity, flags) == 1) {
    char* p = nullptr;
    const long n = BIO_get_mem_data(out, &p);
    msg.assign(p, static_cast<std::size_t>(n));
    made = size;
  }
  CMS_ContentInfo_free(cms);
  BIO_free(out);
  BIO_free(entity);
  return msg;
}

void BM_SmimeVerify_Ours(benchmark::State& state)
{
  std::unique_ptr<MRVctx> ctx = context();
  const std::string& msg = signedMessage(state.range(0));
  if (ctx == nullptr || msg.empty()) {
    state.SkipWithError("set-up failed");
    return;
  }
  resetPeakRss();
  const long base = rssKiB("VmRSS");
  for (auto _ : state) {
    SMIMEctx s(false, &ctx->report);
    s.mrvCtx = ctx.get();
    s.streamMode = true;
    Sink out;
    s.reprocessOutput = &out;
    SMimeMessageReader r(false, &ctx->report);
    r.owner = &s;
    int rc = r.startAnalyzeMsg();
    constexpr std::size_t kRead = 65536;
    for (std::size_t at = 0; rc <= 10 && at < msg.size(); at += kRead) {
      const std::size_t n = std::min(kRead, msg.size() - at);
      MemFile in(const_cast<char*>(msg.data() + at), static_cast<long>(n), 0, 0);
      rc = r.stepAnalyzeMsg(in);
    }
    if (rc <= 10)
      rc = r.finishAnalyzeMsg();
    std::string md, ours;
    MessageDigestCtx* d = s.outerPipe.msgCtx.digests.getHashCtx(LV_HASH_DHF_ALGO_SHA256);
    // -5: the signed attributes verify; the content is detached.
    const int v = rc > 10 ? 0 : s.signedData().verify(user().ours.get(), md);
    if (d == nullptr || !(v == 1 || (v == -5 && !md.empty()))) {
      state.SkipWithError("verification failed");
      return;
    }
    if (!d->isFinished())
      d->finish();
    d->getHash(ours);
    if (ours != md) {
      state.SkipWithError("digest differs");
      return;
    }
    // The signed entity written out, as CMS_verify writes it on the peer's
    // side: both sides do the same work.
    if (out.written < static_cast<std::uint64_t>(state.range(0))) {
      state.SkipWithError("the signed content was not written");
      return;
    }
    ctx->reportMem.free_mem();
  }
  finish(state, base);
}

void BM_SmimeVerify_OpenSSL(benchmark::State& state)
{
  const std::string& msg = signedMessage(state.range(0));
  if (msg.empty()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const User& u = user();
  resetPeakRss();
  const long base = rssKiB("VmRSS");
  for (auto _ : state) {
    BIO* in = BIO_new_mem_buf(msg.data(), static_cast<int>(msg.size()));
    BIO* content = nullptr;
    CMS_ContentInfo* cms = SMIME_read_CMS(in, &content);
    STACK_OF(X509)* certs = sk_X509_new_null();
    sk_X509_push(certs, u.cert.get());
    BIO* out = BIO_new(BIO_s_null());
    const bool ok = cms != nullptr && CMS_verify(cms, certs, nullptr, content, out,
                                                 CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
    sk_X509_free(certs);
    BIO_free(out);
    BIO_free(content);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    if (!ok) {
      state.SkipWithError("libcrypto failed");
      return;
    }
  }
  finish(state, base);
}

}  // namespace

// Every pair also reports its processor time and runs on one core (bench_cpu.h).
const auto smimeSize = [](benchmark::internal::Benchmark* b) { b->Arg(kSmimeBytes)->Unit(benchmark::kMillisecond); };
const auto gib = [](benchmark::internal::Benchmark* b) { b->Arg(kGiB)->Unit(benchmark::kMillisecond); };
BENCH_METERED(BM_SmimeSign_Ours, smimeSize);
BENCH_METERED(BM_SmimeSign_OpenSSL, smimeSize);
BENCH_METERED(BM_SmimeVerify_Ours, smimeSize);
BENCH_METERED(BM_SmimeVerify_OpenSSL, smimeSize);
BENCH_METERED(BM_CmsSignDetached_Ours, gib);
BENCH_METERED(BM_CmsSignDetached_OpenSSL, gib);
BENCH_METERED(BM_CmsSignAttached_Ours, gib);
BENCH_METERED(BM_CmsSignAttached_OpenSSL, gib);
BENCH_METERED(BM_CmsEncrypt_Ours, gib);
BENCH_METERED(BM_CmsEncrypt_OpenSSL, gib);
