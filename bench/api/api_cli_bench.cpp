// CMS messages of large files, each side the process a caller runs on the
// same files: ours the C interface's one-job program (api_cms_once: key file,
// log-in, SHA-256, bare DER, end), the peer the `openssl cms` command line:
// - a detached signature made and verified at 256 MiB and 1 GiB;
// - an attached signature made (`-stream -nodetach`) and an AES-256-CBC
//   enveloped message made (`-stream`) at 1 GiB;
// - our own attached signature verified into a file by both sides (1 GiB);
// - openssl's enveloped message decrypted into a file (1 GiB) and its S/MIME
//   multipart/signed message verified into a file (256 MiB and 1 GiB of
//   content, the peer `openssl smime -verify`) by both sides: the
//   like-for-like forms of cms_bench's in-process BM_CmsDecrypt and
//   BM_SmimeVerify.
// rss_mib is the peak resident set of the measured process and cpu_s its
// processor time, both from the wait4 of its own parent (bench_process.h,
// runChild). BM_CmsCliCrossCheck has each side's outputs (and
// api_sign_once's, of BM_ProcessSign1MiB) read by the other side;
// BM_ChildPeakSelfCheck checks the memory figures against a known load. The
// inputs live in a folder below TMPDIR and are removed at the end; the smoke
// run takes 1 and 2 MiB. Each pair also runs pinned to one core. Our programs
// make each output durable before they end; the detached signature's second
// peer row (_OpenSSLSynced) syncs openssl's output too, so that the pair
// compares like work; the detached pairs also run at 4 KiB and 1 MiB, where
// the process's start-up is most of the cost.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "../bench_tmp.h"
#include "../bench_selfcheck.h"
#include "api_bench_support.h"

namespace {

using namespace apibench;

const std::int64_t kMiB = std::int64_t(1) << 20;
const std::int64_t kSmall = benchsmoke::size<std::int64_t>(256 * kMiB, 1 * kMiB);
const std::int64_t kLarge = benchsmoke::size<std::int64_t>(1024 * kMiB, 2 * kMiB);
// Files small enough that the process's start and end are most of its cost.
const std::int64_t kTiny = 4 * 1024;
const std::int64_t kStartup = 1 * kMiB;

// The folder of the inputs, below TMPDIR: made on first use and removed with
// everything in it when the program ends.
struct InputDir {
  InputDir() : path(benchtmp::makeDir("cms-cli-inputs.")) {}
  ~InputDir()
  {
    for (const std::string& f : files)
      std::remove(f.c_str());
    if (!path.empty())
      ::rmdir(path.c_str());
  }
  std::string file(const std::string& name)
  {
    const std::string p = path + "/" + name;
    files.push_back(p);
    return p;
  }
  std::string path;
  std::vector<std::string> files;
};

InputDir& inputs()
{
  static InputDir d;
  return d;
}

// The content of `size` octets as a file, written once.
const std::string* contentFile(std::int64_t size, std::string& why)
{
  static std::map<std::int64_t, std::string> made;
  auto it = made.find(size);
  if (it != made.end())
    return &it->second;
  if (inputs().path.empty()) {
    why = "no input folder in the build tree";
    return nullptr;
  }
  const std::string p = inputs().file("content-" + std::to_string(size) + ".bin");
  if (!benchcontent::writeRepeated(p.c_str(), contentBlock(), size)) {
    why = "the content file could not be written";
    return nullptr;
  }
  return &made.emplace(size, p).first->second;
}

// The key file's material as the command lines take it.
struct Cli {
  std::string p12, cert, key, ca;
};

const Cli& cli()
{
  static const Cli c = [] {
    const MsgMaterial& mm = msgMaterial();
    ::setenv("MRV_KEY_PASSWORD", kKeyPin, 1);
    return Cli{mm.dir + "/signer.p12", mm.dir + "/signer.pem", mm.dir + "/signer.key", mm.dir + "/ca.crt"};
  }();
  return c;
}

// One measured process: `program ARGS...` through the launcher.
bool runMeasured(const std::string& program, const std::vector<std::string>& args, benchprocess::Usage& used)
{
  return benchprocess::runChild(BENCH_PEAK_LAUNCH, program, args, used);
}

bool runOnce(const std::string& program, const std::vector<std::string>& args)
{
  benchprocess::Usage used;
  return runMeasured(program, args, used);
}

std::vector<std::string> signArgs(const std::string& in, const std::string& out, bool detached)
{
  std::vector<std::string> a = {"cms", "-sign", "-binary", "-md", "sha256", "-in", in, "-signer", cli().cert,
                                "-inkey", cli().key, "-outform", "DER", "-out", out};
  if (!detached) {
    a.push_back("-nodetach");
    a.push_back("-stream");
  }
  return a;
}

std::vector<std::string> verifyArgs(const std::string& sig, const std::string* content, const std::string& out)
{
  std::vector<std::string> a = {"cms", "-verify", "-binary", "-inform", "DER", "-in", sig, "-CAfile", cli().ca,
                                "-out", out};
  if (content != nullptr) {
    a.push_back("-content");
    a.push_back(*content);
  }
  return a;
}

std::vector<std::string> encryptArgs(const std::string& in, const std::string& out)
{
  return {"cms", "-encrypt", "-binary", "-stream", "-aes256", "-in", in, "-outform", "DER", "-out", out, cli().cert};
}

std::vector<std::string> decryptArgs(const std::string& in, const std::string& out)
{
  return {"cms", "-decrypt", "-binary", "-inform", "DER", "-in", in, "-recip", cli().cert, "-inkey", cli().key,
          "-out", out};
}

// Ours: api_cms_once FORM KEYFILE ARGS...
std::vector<std::string> ours(const char* form, std::vector<std::string> args)
{
  args.insert(args.begin(), {form, cli().p12});
  return args;
}

// One process per iteration, `program ARGS...`; its figures are the counters.
// With `synced`, that output file is made durable after each process, inside
// the timed iteration.
void measure(benchmark::State& state, const std::string& program, const std::vector<std::string>& args,
             const std::string* synced = nullptr)
{
  benchprocess::Totals totals;
  for (auto _ : state) {
    benchprocess::Usage used;
    if (!runMeasured(program, args, used)) {
      state.SkipWithError((program + " failed").c_str());
      return;
    }
    if (synced != nullptr && !syncFile(*synced)) {
      state.SkipWithError(("the output of " + program + " could not be synced").c_str());
      return;
    }
    totals.add(used);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  totals.report(state);
}

// openssl's detached signature over the content of `size`, made once.
const std::string* referenceSignature(std::int64_t size, std::string& why)
{
  static std::map<std::int64_t, std::string> made;
  auto it = made.find(size);
  if (it != made.end())
    return &it->second;
  const std::string* content = contentFile(size, why);
  if (content == nullptr)
    return nullptr;
  const std::string p = inputs().file("ref-" + std::to_string(size) + ".p7s");
  if (!runOnce("openssl", signArgs(*content, p, true))) {
    why = "openssl could not sign the content";
    return nullptr;
  }
  return &made.emplace(size, p).first->second;
}

// Our attached signature over the content of `size`, made once.
const std::string* ourAttached(std::int64_t size, std::string& why)
{
  static std::map<std::int64_t, std::string> made;
  auto it = made.find(size);
  if (it != made.end())
    return &it->second;
  const std::string* content = contentFile(size, why);
  if (content == nullptr)
    return nullptr;
  const std::string p = inputs().file("ours-" + std::to_string(size) + ".p7m");
  if (!runOnce(API_CMS_ONCE, ours("sign-attached", {*content, p}))) {
    why = "our attached signature failed";
    return nullptr;
  }
  return &made.emplace(size, p).first->second;
}

// openssl's message over the content of `size` made once by the command
// `args` gives for the content's and the output's paths: an enveloped
// message for the signer, or an S/MIME multipart/signed message.
const std::string* opensslMessage(std::int64_t size, std::string& why, const char* kind,
                                  std::vector<std::string> (*args)(const std::string&, const std::string&))
{
  static std::map<std::string, std::string> made;
  const std::string key = std::string(kind) + "-" + std::to_string(size);
  auto it = made.find(key);
  if (it != made.end())
    return &it->second;
  const std::string* content = contentFile(size, why);
  if (content == nullptr)
    return nullptr;
  const std::string p = inputs().file("openssl-" + key);
  const std::vector<std::string> a = args(*content, p);
  if (!runOnce(a.front(), std::vector<std::string>(a.begin() + 1, a.end()))) {
    why = std::string("openssl could not make the ") + kind + " message";
    return nullptr;
  }
  return &made.emplace(key, p).first->second;
}

// The content as a text entity (its Base64 in lines, a text/plain header and
// CRLF line ends, as `-text` makes it) in a multipart/signed message: an
// S/MIME reader takes the first part as a MIME entity. openssl streams it
// (`-stream`), so that a message of 1 GiB of content is made in little
// memory.
std::vector<std::string> smimeSignArgs(const std::string& in, const std::string& out)
{
  return {"sh", "-c",
          "base64 -w 76 \"$1\" > \"$2.txt\" && openssl cms -sign -stream -text -md sha256 -in \"$2.txt\" "
          "-signer \"$3\" "
          "-inkey \"$4\" -out \"$2\"; rc=$?; rm -f \"$2.txt\"; exit $rc",
          "sh", in, out, cli().cert, cli().key};
}

std::vector<std::string> opensslEncryptArgs(const std::string& in, const std::string& out)
{
  std::vector<std::string> a = encryptArgs(in, out);
  a.insert(a.begin(), "openssl");
  return a;
}

const std::string* opensslEnveloped(std::int64_t size, std::string& why)
{
  return opensslMessage(size, why, "enveloped.p7m", opensslEncryptArgs);
}

const std::string* opensslSmime(std::int64_t size, std::string& why)
{
  return opensslMessage(size, why, "signed.eml", smimeSignArgs);
}

// The input of a benchmark, or null with the reason given to the state.
template <class Make>
const std::string* input(benchmark::State& state, Make make)
{
  std::string why;
  const std::string* p = msgMaterial().failed.empty() ? make(state.range(0), why) : nullptr;
  if (p == nullptr)
    state.SkipWithError(msgMaterial().failed.empty() ? why.c_str() : msgMaterial().failed.c_str());
  return p;
}

void BM_CmsCliSignDetached_Ours(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("ours.p7s");
  measure(state, API_CMS_ONCE, ours("sign", {*content, out}));
  std::remove(out.c_str());
}

void BM_CmsCliSignDetached_OpenSSL(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("openssl.p7s");
  measure(state, "openssl", signArgs(*content, out, true));
  std::remove(out.c_str());
}

// openssl's signature written as durably as ours: its output synced.
void BM_CmsCliSignDetached_OpenSSLSynced(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("openssl-synced.p7s");
  measure(state, "openssl", signArgs(*content, out, true), &out);
  std::remove(out.c_str());
}

void BM_CmsCliVerifyDetached_Ours(benchmark::State& state)
{
  const std::string* sig = input(state, referenceSignature);
  const std::string* content = sig != nullptr ? input(state, contentFile) : nullptr;
  if (content == nullptr)
    return;
  measure(state, API_CMS_ONCE, ours("verify", {cli().ca, *content, *sig}));
}

void BM_CmsCliVerifyDetached_OpenSSL(benchmark::State& state)
{
  const std::string* sig = input(state, referenceSignature);
  const std::string* content = sig != nullptr ? input(state, contentFile) : nullptr;
  if (content == nullptr)
    return;
  measure(state, "openssl", verifyArgs(*sig, content, "/dev/null"));
}

void BM_CmsCliSignAttached_Ours(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("ours-signing.p7m");
  measure(state, API_CMS_ONCE, ours("sign-attached", {*content, out}));
  std::remove(out.c_str());
}

void BM_CmsCliSignAttached_OpenSSL(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("openssl-signing.p7m");
  measure(state, "openssl", signArgs(*content, out, false));
  std::remove(out.c_str());
}

void BM_CmsCliEncrypt_Ours(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("ours.env");
  measure(state, API_CMS_ONCE, ours("encrypt", {cli().ca, cli().cert, *content, out}));
  std::remove(out.c_str());
}

void BM_CmsCliEncrypt_OpenSSL(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("openssl.env");
  measure(state, "openssl", encryptArgs(*content, out));
  std::remove(out.c_str());
}

void BM_CmsCliVerifyAttached_Ours(benchmark::State& state)
{
  const std::string* msg = input(state, ourAttached);
  if (msg == nullptr)
    return;
  const std::string out = inputs().file("ours-verified.bin");
  measure(state, API_CMS_ONCE, ours("open", {cli().ca, *msg, out}));
  std::remove(out.c_str());
}

void BM_CmsCliVerifyAttached_OpenSSL(benchmark::State& state)
{
  const std::string* msg = input(state, ourAttached);
  if (msg == nullptr)
    return;
  const std::string out = inputs().file("openssl-verified.bin");
  measure(state, "openssl", verifyArgs(*msg, nullptr, out));
  std::remove(out.c_str());
}

// openssl's enveloped message decrypted into a file by each side.
void BM_CmsCliDecrypt_Ours(benchmark::State& state)
{
  const std::string* msg = input(state, opensslEnveloped);
  if (msg == nullptr)
    return;
  const std::string out = inputs().file("ours-decrypted.bin");
  measure(state, API_CMS_ONCE, ours("open", {cli().ca, *msg, out}));
  std::remove(out.c_str());
}

void BM_CmsCliDecrypt_OpenSSL(benchmark::State& state)
{
  const std::string* msg = input(state, opensslEnveloped);
  if (msg == nullptr)
    return;
  const std::string out = inputs().file("openssl-decrypted.bin");
  measure(state, "openssl", decryptArgs(*msg, out));
  std::remove(out.c_str());
}

// openssl's S/MIME multipart/signed message verified, its content written to
// a file, by each side.
void BM_SmimeCliVerify_Ours(benchmark::State& state)
{
  const std::string* msg = input(state, opensslSmime);
  if (msg == nullptr)
    return;
  const std::string out = inputs().file("ours-smime.bin");
  measure(state, API_CMS_ONCE, ours("open", {cli().ca, *msg, out}));
  std::remove(out.c_str());
}

void BM_SmimeCliVerify_OpenSSL(benchmark::State& state)
{
  const std::string* msg = input(state, opensslSmime);
  if (msg == nullptr)
    return;
  const std::string out = inputs().file("openssl-smime.bin");
  measure(state, "openssl", {"smime", "-verify", "-in", *msg, "-CAfile", cli().ca, "-out", out});
  std::remove(out.c_str());
}

// Each pair's outputs read by the other side, once, over the small content:
// what one side signs the other verifies, what one side encrypts the other
// decrypts to the content. A pair whose sides made different messages would
// compare different work.
void BM_CmsCliCrossCheck(benchmark::State& state)
{
  std::string why;
  const std::string* content = msgMaterial().failed.empty() ? contentFile(kMiB, why) : nullptr;
  if (content == nullptr) {
    state.SkipWithError(msgMaterial().failed.empty() ? why.c_str() : msgMaterial().failed.c_str());
    return;
  }
  const std::string made = inputs().file("cross.msg"), back = inputs().file("cross.out");
  const std::string c = *content;
  struct Case {
    const char* name;
    std::string maker;
    std::vector<std::string> make;
    std::string reader;
    std::vector<std::string> read;
    bool givesContent;  // `back` must then be the content
  };
  const std::string o = API_CMS_ONCE;
  const std::vector<std::string> smime = smimeSignArgs(c, made);
  const std::vector<Case> cases = {
      {"our detached signature, openssl verifies", o, ours("sign", {c, made}), "openssl",
       verifyArgs(made, &c, back), false},
      {"openssl's detached signature, ours verifies", "openssl", signArgs(c, made, true), o,
       ours("verify", {cli().ca, c, made}), false},
      {"api_sign_once's signature, openssl verifies", API_SIGN_ONCE, {cli().p12, c, made}, "openssl",
       verifyArgs(made, &c, back), false},
      {"our attached signature, openssl verifies", o, ours("sign-attached", {c, made}), "openssl",
       verifyArgs(made, nullptr, back), true},
      {"openssl's attached signature, ours verifies", "openssl", signArgs(c, made, false), o,
       ours("open", {cli().ca, made, back}), true},
      {"our enveloped message, openssl decrypts", o, ours("encrypt", {cli().ca, cli().cert, c, made}), "openssl",
       decryptArgs(made, back), true},
      {"openssl's enveloped message, ours decrypts", "openssl", encryptArgs(c, made), o,
       ours("open", {cli().ca, made, back}), true},
      {"openssl's S/MIME signed message, ours verifies", "sh",
       std::vector<std::string>(smime.begin() + 1, smime.end()), o,
       ours("open", {cli().ca, made, back}), false},
  };
  for (auto _ : state) {
    for (const Case& k : cases) {
      std::remove(made.c_str());
      std::remove(back.c_str());
      long unused = 0;
      if (!runOnce(k.maker, k.make) || !runOnce(k.reader, k.read) ||
          (k.givesContent && !benchprocess::run("cmp", {"-s", c, back}, unused))) {
        state.SkipWithError(k.name);
        break;
      }
    }
  }
  std::remove(made.c_str());
  std::remove(back.c_str());
}

void BM_ChildPeakSelfCheck(benchmark::State& state) { benchselfcheck::childPeak(state); }

// Each pair as it runs and pinned to one core, processor time beside.
const auto twoSizes = [](benchmark::internal::Benchmark* b) {
  b->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
};
// The detached pairs also at the start-up sizes.
const auto startupAndTwoSizes = [](benchmark::internal::Benchmark* b) {
  b->Arg(kTiny)->Arg(kStartup)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
};
const auto oneSize = [](benchmark::internal::Benchmark* b) {
  b->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
};

BENCH_METERED(BM_CmsCliSignDetached_Ours, startupAndTwoSizes);
BENCH_METERED(BM_CmsCliSignDetached_OpenSSL, startupAndTwoSizes);
BENCH_METERED(BM_CmsCliSignDetached_OpenSSLSynced, startupAndTwoSizes);
BENCH_METERED(BM_CmsCliVerifyDetached_Ours, startupAndTwoSizes);
BENCH_METERED(BM_CmsCliVerifyDetached_OpenSSL, startupAndTwoSizes);
BENCH_METERED(BM_CmsCliSignAttached_Ours, oneSize);
BENCH_METERED(BM_CmsCliSignAttached_OpenSSL, oneSize);
BENCH_METERED(BM_CmsCliEncrypt_Ours, oneSize);
BENCH_METERED(BM_CmsCliEncrypt_OpenSSL, oneSize);
BENCH_METERED(BM_CmsCliVerifyAttached_Ours, oneSize);
BENCH_METERED(BM_CmsCliVerifyAttached_OpenSSL, oneSize);
BENCH_METERED(BM_CmsCliDecrypt_Ours, oneSize);
BENCH_METERED(BM_CmsCliDecrypt_OpenSSL, oneSize);
BENCH_METERED(BM_SmimeCliVerify_Ours, twoSizes);
BENCH_METERED(BM_SmimeCliVerify_OpenSSL, twoSizes);
BENCHMARK(BM_CmsCliCrossCheck)->Iterations(1);
BENCHMARK(BM_ChildPeakSelfCheck)->Iterations(3);

}  // namespace
