// Signing a 100 MB PDF by incremental update with an RSA-2048 key file,
// invisibly and with a visible appearance (a 1 MB JPEG, a 5 MB one-page
// vector PDF), through the interface's file form; against the floor of the
// work in libcrypto: the file copied, the SHA-256 of the signed byte ranges
// read back, one RSA-2048 signature. The inputs are generated at start-up in
// a temporary directory; the growth of the peak resident set is a counter.
// The same invisible signing is also timed against a command-line signer run
// as a process per signature, with an NSS database made at start-up; and a
// 200 MiB signed document is verified through the interface's file form
// against pdfsig as a process.
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../api/api_bench_support.h"
#include "../bench_cpu.h"
#include "pdfappearance.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msginfo.h"
#include "src/api/protect/pdfprotectapi.h"
#include "src/api/protect/protectapi.h"

namespace {

// Each pair also reports its processor time (the child's, where a side is a
// process) and runs on one core (bench_cpu.h).

constexpr int kSignPages = 200;
// 200 x 500 KiB: about 100 MB; 200 x 5 KiB in the smoke run.
const std::size_t kSignContentBytes = benchsmoke::size<std::size_t>(500 * 1024, 5 * 1024);
constexpr std::size_t kJpegBytes = 1 << 20;
constexpr std::size_t kVectorBytes = 5 << 20;
constexpr int kPdfSlot = 16384;  // the reserved /Contents slot

std::string deflated(const std::string& in)
{
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(in.data()),
                static_cast<uLong>(in.size()), Z_BEST_SPEED) != Z_OK)
    throw std::runtime_error("deflate failed");
  out.resize(n);
  return out;
}

// A document of `pages` pages under one page tree node, each page with a
// content stream of `content` bytes (given, or random text when empty), and
// a cross-reference table.
std::string buildDocument(int pages, std::size_t contentBytes, const std::string& flateContent)
{
  std::string f = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets(3 + 2 * static_cast<std::size_t>(pages), 0);
  const auto add = [&](int n, const std::string& body) {
    offsets[static_cast<std::size_t>(n)] = f.size();
    f += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (int p = 0; p < pages; ++p)
    kids += std::to_string(3 + 2 * p) + " 0 R ";
  add(1, "<</Pages 2 0 R/Type /Catalog>>");
  add(2, "<</Count " + std::to_string(pages) + "/Kids [" + kids + "]/Type /Pages>>");
  std::mt19937 rng(11);
  std::string content(contentBytes, ' ');
  for (int p = 0; p < pages; ++p) {
    const int n = 3 + 2 * p;
    add(n, "<</Contents " + std::to_string(n + 1) + " 0 R/MediaBox [0 0 595 842]/Parent 2 0 R/Resources <<>>/Type /Page>>");
    offsets[static_cast<std::size_t>(n + 1)] = f.size();
    if (flateContent.empty()) {
      for (std::size_t i = 0; i < content.size(); i += 64)
        content[i] = static_cast<char>('a' + rng() % 26);
      f += std::to_string(n + 1) + " 0 obj\n<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content +
           "\nendstream\nendobj\n";
    } else {
      f += std::to_string(n + 1) + " 0 obj\n<</Filter /FlateDecode/Length " + std::to_string(flateContent.size()) +
           ">>\nstream\n" + flateContent + "\nendstream\nendobj\n";
    }
  }
  const std::size_t at = f.size();
  f += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
  char line[32];
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
    f += line;
  }
  f += "trailer\n<</Root 1 0 R/Size " + std::to_string(offsets.size()) + ">>\nstartxref\n" + std::to_string(at) +
       "\n%%EOF\n";
  return f;
}

// A baseline JPEG of `bytes` octets: SOI, JFIF, a 3-component SOF0 of
// 1024 x 768, comment segments as filler, EOI. It is copied into the
// document, never decoded, so only its framing matters here.
std::string buildJpeg(std::size_t bytes)
{
  std::string j("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  j += std::string("\xFF\xC0\x00\x11\x08\x03\x00\x04\x00\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
  std::mt19937 rng(5);
  while (j.size() + 4 + 2 < bytes) {
    const std::size_t chunk = std::min<std::size_t>(65533, bytes - j.size() - 6);
    j += '\xFF';
    j += '\xFE';
    j += static_cast<char>((chunk + 2) >> 8);
    j += static_cast<char>((chunk + 2) & 0xFF);
    for (std::size_t i = 0; i < chunk; ++i)
      j += static_cast<char>('A' + rng() % 26);
  }
  j += "\xFF\xD9";
  return j;
}

// A one-page vector PDF of about `bytes` octets: a deflated content stream
// of random line segments.
std::string buildVector(std::size_t bytes)
{
  std::mt19937 rng(3);
  std::string ops;
  std::string content;
  while (content.size() < bytes) {
    for (int i = 0; i < 200000; ++i)
      ops += std::to_string(rng() % 400) + "." + std::to_string(rng() % 100) + " " + std::to_string(rng() % 200) +
             "." + std::to_string(rng() % 100) + (i % 2 ? " l\n" : " m\n");
    content = deflated(ops);
  }
  return buildDocument(1, 0, content);
}

struct SignCorpus {
  std::string dir, input, output;
  std::size_t inputBytes = 0;
  std::string jpeg, vector;
  SignCorpus()
  {
    const apibench::MsgMaterial& mm = apibench::msgMaterial();
    if (!mm.failed.empty())
      throw std::runtime_error(mm.failed);
    dir = mm.dir;
    input = dir + "/sign-in.pdf";
    output = dir + "/sign-out.pdf";
    const std::string doc = buildDocument(kSignPages, kSignContentBytes, std::string());
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr || std::fwrite(doc.data(), 1, doc.size(), f) != doc.size())
      throw std::runtime_error("cannot write the input");
    std::fclose(f);
    inputBytes = doc.size();
    jpeg = buildJpeg(kJpegBytes);
    vector = buildVector(kVectorBytes);
  }
  ~SignCorpus()
  {
    std::remove(input.c_str());
    std::remove(output.c_str());
  }
};

SignCorpus& signCorpus()
{
  static SignCorpus c;
  return c;
}

MRVctx* signingContext()
{
  static MRVctx* ctx = apibench::keyFileContext(apibench::msgMaterial());
  return ctx;
}

// One signing through the file form with `app` (null: invisible).
void signOnce(benchmark::State& state, PdfSigAppCtx* app)
{
  SignCorpus& c = signCorpus();
  MRVctx* ctx = signingContext();
  if (ctx == nullptr) {
    state.SkipWithError("no signing context");
    return;
  }
  long peakGrowth = 0;
  for (auto _ : state) {
    benchrss::resetPeakRss();
    const long before = benchrss::rssKiB("VmRSS");
    const int rc = mrvProtectPdfFileAPI(ctx, nullptr, c.input.c_str(), c.output.c_str(), 2, app);
    if (rc != 0) {
      state.SkipWithError(("signing failed: " + std::to_string(rc)).c_str());
      return;
    }
    peakGrowth = std::max(peakGrowth, benchrss::rssKiB("VmHWM") - before);
    std::remove(c.output.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.inputBytes));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakGrowth) / 1024.0;
}

void BM_PdfSign_Ours(benchmark::State& state) { signOnce(state, nullptr); }
BENCH_METERED(BM_PdfSign_Ours, benchcpu::realMillis);

// The floor in libcrypto: the input copied to the output with a slot's
// worth appended, the output read back through SHA-256 (all but the slot),
// one RSA-2048 PKCS#1 signature over the digest.
void BM_PdfSign_OpenSSL(benchmark::State& state)
{
  SignCorpus& c = signCorpus();
  const apibench::MsgMaterial& mm = apibench::msgMaterial();
  std::vector<unsigned char> buf(1 << 20);
  long peakGrowth = 0;
  for (auto _ : state) {
    benchrss::resetPeakRss();
    const long before = benchrss::rssKiB("VmRSS");
    std::FILE* in = std::fopen(c.input.c_str(), "rb");
    std::FILE* out = std::fopen(c.output.c_str(), "w+b");
    if (in == nullptr || out == nullptr) {
      state.SkipWithError("cannot open");
      return;
    }
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
      std::fwrite(buf.data(), 1, n, out);
    std::fclose(in);
    const std::vector<unsigned char> slot(kPdfSlot + 512, '0');
    std::fwrite(slot.data(), 1, slot.size(), out);
    std::fflush(out);
    std::rewind(out);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    std::size_t left = c.inputBytes + 512;
    while (left > 0 && (n = std::fread(buf.data(), 1, std::min(buf.size(), left), out)) > 0) {
      EVP_DigestUpdate(md, buf.data(), n);
      left -= n;
    }
    unsigned char digest[32];
    unsigned int dn = 0;
    EVP_DigestFinal_ex(md, digest, &dn);
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX* pk = EVP_PKEY_CTX_new(mm.key, nullptr);
    unsigned char sig[512];
    std::size_t sn = sizeof sig;
    if (pk == nullptr || EVP_PKEY_sign_init(pk) <= 0 || EVP_PKEY_CTX_set_rsa_padding(pk, RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(pk, EVP_sha256()) <= 0 || EVP_PKEY_sign(pk, sig, &sn, digest, dn) <= 0) {
      EVP_PKEY_CTX_free(pk);
      std::fclose(out);
      state.SkipWithError("libcrypto signing failed");
      return;
    }
    EVP_PKEY_CTX_free(pk);
    std::fclose(out);
    benchmark::DoNotOptimize(sig);
    peakGrowth = std::max(peakGrowth, benchrss::rssKiB("VmHWM") - before);
    std::remove(c.output.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.inputBytes));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakGrowth) / 1024.0;
}
BENCH_METERED(BM_PdfSign_OpenSSL, benchcpu::realMillis);

// The same document signed visibly: Arg 0 the 1 MB JPEG, Arg 1 the 5 MB
// vector PDF, in a 200 x 100 rectangle of the first page.
void BM_PdfSignVisible_Ours(benchmark::State& state)
{
  SignCorpus& c = signCorpus();
  PdfSigAppCtx app;
  int rc = mrvSetPdfSigAppRectAPI(&app, 50, 50, 200, 100);
  if (rc == 0)
    rc = mrvSetPdfSigAppOptionAPI(&app, PDF_SIG_APP_PAGE, 1);
  if (rc == 0)
    rc = state.range(0) == 0
             ? mrvSetPdfSigAppImageAPI(&app, c.jpeg.data(), static_cast<std::int32_t>(c.jpeg.size()), 1024, 768)
             : mrvSetPdfSigAppVectorDocAPI(&app, c.vector.data(), static_cast<std::int64_t>(c.vector.size()));
  if (rc != 0) {
    state.SkipWithError(("appearance refused: " + std::to_string(rc)).c_str());
    return;
  }
  state.SetLabel(state.range(0) == 0 ? "1 MB JPEG" : "5 MB vector PDF");
  signOnce(state, &app);
}
BENCHMARK(BM_PdfSignVisible_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file form of the interface, invisible, against the command-line signer
// below (which signs adbe.pkcs7.detached: it cannot add a CAdES signature).
void BM_ProtectPdfFile_Ours(benchmark::State& state) { signOnce(state, nullptr); }
BENCH_METERED(BM_ProtectPdfFile_Ours, benchcpu::realMillis);

// An NSS database holding the bench signer's key under one nickname; empty
// when certutil, pk12util or pdfsig are missing or fail.
std::string nssDatabase()
{
  static const std::string db = [] {
    const std::string dir = signCorpus().dir;
    const std::string script = "cd '" + dir +
                               "' && command -v pdfsig && mkdir -p nss && "
                               "certutil -N -d sql:nss --empty-password && "
                               "certutil -A -d sql:nss -n benchca -t CT,C,C -i ca.crt && "
                               "openssl pkcs12 -export -in signer.pem -inkey signer.key -name benchsigner "
                               "-passout pass: -out signer-nss.p12 && "
                               "pk12util -i signer-nss.p12 -d sql:nss -W ''";
    const std::string quiet = "( " + script + " ) >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0 ? "sql:" + dir + "/nss" : std::string();
  }();
  return db;
}

void BM_ProtectPdfFile_Poppler(benchmark::State& state)
{
  SignCorpus& c = signCorpus();
  const std::string db = nssDatabase();
  if (db.empty()) {
    state.SkipWithError("no NSS database or pdfsig");
    return;
  }
  const std::string cmd = "pdfsig -add-signature -digest SHA256 -nssdir '" + db + "' -nick benchsigner '" +
                          c.input + "' '" + c.output + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("pdfsig failed");
      return;
    }
    std::remove(c.output.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.inputBytes));
}
BENCH_METERED(BM_ProtectPdfFile_Poppler, benchcpu::realMillis);

// ---- verification through the interface's file form ------------------------
// A 200 MiB document (400 pages of 512 KiB; 20 of 5 KiB in the smoke run),
// signed once by the key file, verified through mrvUnprotectMessageFile:
// format detection, then the signature and its certificate path. The peer
// is pdfsig -nocert run as a process on the same file. Both report the peak
// resident set: ours as the growth of this process's peak over the call
// (peak_rss_growth_MiB), the peer's as the child's own peak
// (child_peak_rss_MiB, which includes its program and libraries).
// The input lives under the build tree, beside the program, and is removed.

constexpr int kVerifyPages = 400;
const std::size_t kVerifyContentBytes = benchsmoke::size<std::size_t>(512 * 1024, 5 * 1024);

struct VerifyCorpus {
  std::string dir, path, out;
  std::size_t bytes = 0;
  std::string failed;
  VerifyCorpus()
  {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string base = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("./x");
    base = base.substr(0, base.rfind('/'));
    std::string templ = base + "/pdf_verify.XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) {
      failed = "no directory beside the program";
      return;
    }
    dir = templ;
    const std::string in = dir + "/unsigned.pdf";
    path = dir + "/signed.pdf";
    out = dir + "/verify.out";
    {
      const std::string doc = buildDocument(kVerifyPages, kVerifyContentBytes, std::string());
      std::FILE* f = std::fopen(in.c_str(), "wb");
      const bool written = f != nullptr && std::fwrite(doc.data(), 1, doc.size(), f) == doc.size();
      if (f != nullptr)
        std::fclose(f);
      if (!written) {
        failed = "cannot write the input";
        return;
      }
    }
    MRVctx* ctx = signingContext();
    const int rc = ctx != nullptr ? mrvProtectPdfFileAPI(ctx, nullptr, in.c_str(), path.c_str(), 2, nullptr) : -1;
    std::remove(in.c_str());
    if (rc != 0) {
      failed = "signing failed: " + std::to_string(rc);
      return;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr && std::fseek(f, 0, SEEK_END) == 0)
      bytes = static_cast<std::size_t>(std::ftell(f));
    if (f != nullptr)
      std::fclose(f);
  }
  ~VerifyCorpus()
  {
    std::remove(path.c_str());
    std::remove(out.c_str());
    if (!dir.empty())
      rmdir(dir.c_str());
  }
};

VerifyCorpus& verifyCorpus()
{
  static VerifyCorpus c;
  return c;
}

void BM_VerifyPdfFile_Ours(benchmark::State& state)
{
  VerifyCorpus& c = verifyCorpus();
  MRVctx* ctx = signingContext();
  if (!c.failed.empty() || ctx == nullptr) {
    state.SkipWithError(c.failed.empty() ? "no signing context" : c.failed.c_str());
    return;
  }
  long peak = 0;
  for (auto _ : state) {
    benchrss::resetPeakRss();
    const long before = benchrss::rssKiB("VmRSS");
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, c.path.c_str(), c.out.c_str(), &info);
    const bool ok = rc <= 10 && info != nullptr && info->fileFormat == SIG_PDF && info->status >= 3;
    if (info != nullptr)
      mrvDeleteObject(info);
    if (!ok) {
      state.SkipWithError(("verification failed: " + std::to_string(rc)).c_str());
      return;
    }
    peak = std::max(peak, benchrss::rssKiB("VmHWM") - before);
  }
  std::remove(c.out.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCH_METERED(BM_VerifyPdfFile_Ours, benchcpu::realMillis);

// pdfsig as a process; its peak resident set from wait4.
void BM_VerifyPdfFile_Poppler(benchmark::State& state)
{
  VerifyCorpus& c = verifyCorpus();
  if (!c.failed.empty()) {
    state.SkipWithError(c.failed.c_str());
    return;
  }
  long peak = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    char program[] = "pdfsig";
    char flag[] = "-nocert";
    std::vector<char> file(c.path.begin(), c.path.end());
    file.push_back('\0');
    char* argv[] = {program, flag, file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "pdfsig", &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    struct rusage usage {};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("pdfsig failed");
      return;
    }
    peak = std::max(peak, usage.ru_maxrss);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
  state.counters["child_peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.SetLabel("pdfsig -nocert as a process");
}
BENCH_METERED(BM_VerifyPdfFile_Poppler, benchcpu::realMillis);

}  // namespace
