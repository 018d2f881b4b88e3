// CMS messages of large files through the file forms of the interface
// (RSA-2048 key file, SHA-256, bare DER) against the `openssl cms` command
// line run as a process on the same files, as a user would run it: a
// detached signature made and verified at 256 MiB and 1 GiB, an attached
// signature made (`-stream -nodetach`) and an AES-256-CBC enveloped message
// made (`-stream`) at 1 GiB, and our own attached signature verified into a
// file by both sides. rss_mib is the growth of our peak resident set over
// the run, and for the peer the peak resident set of its process. The inputs
// live in a folder of the build tree beside this program and are removed at
// the end; the smoke run takes 1 and 2 MiB. Each pair also runs pinned to
// one core, with the processor time of each side (cpu_s) beside.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "api_bench_support.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/protect/protectapi_int.h"
#include "src/src/keys/msgctx.h"

namespace {

using namespace apibench;

const std::int64_t kMiB = std::int64_t(1) << 20;
const std::int64_t kSmall = benchsmoke::size<std::int64_t>(256 * kMiB, 1 * kMiB);
const std::int64_t kLarge = benchsmoke::size<std::int64_t>(1024 * kMiB, 2 * kMiB);

// The folder of the inputs: beside the running program, made on first use
// and removed with everything in it when the program ends.
struct InputDir {
  InputDir()
  {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string base = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
    base = base.substr(0, base.rfind('/'));
    std::string tmpl = base + "/cms-cli-inputs.XXXXXX";
    if (mkdtemp(&tmpl[0]) != nullptr)
      path = tmpl;
  }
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

// Runs `openssl ARGS...`; see runProcess.
bool runOpenssl(const std::vector<std::string>& args, long& peakKiB) { return runProcess("openssl", args, peakKiB); }

// The key file's material as the command line takes it.
struct Cli {
  std::string cert, key, ca;
};

const Cli& cli()
{
  static const Cli c = [] {
    const MsgMaterial& mm = msgMaterial();
    return Cli{mm.dir + "/signer.pem", mm.dir + "/signer.key", mm.dir + "/ca.crt"};
  }();
  return c;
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

// Our context for the file forms: bare CMS in DER.
MRVctx* ourContext(benchmark::State& state)
{
  if (!msgMaterial().failed.empty()) {
    state.SkipWithError(msgMaterial().failed.c_str());
    return nullptr;
  }
  MRVctx* ctx = keyFileContext(msgMaterial());
  if (ctx == nullptr) {
    state.SkipWithError("key file context not set up");
    return nullptr;
  }
  mrvSetOptionInt(ctx, 7, 1);
  mrvSetOptionInt(ctx, 8, 0);
  return ctx;
}

void finishBytes(benchmark::State& state)
{
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Ours: `body` per iteration with the growth of the peak resident set.
template <class Body>
void measureOurs(benchmark::State& state, Body body)
{
  benchrss::measurePeak(state, body, [](benchmark::State& st, long base) {
    finishBytes(st);
    const long grown = benchrss::rssKiB("VmHWM") - base;
    st.counters["rss_mib"] = static_cast<double>(grown > 0 ? grown : 0) / 1024.0;
  });
}

// The peer: one openssl process per iteration, its peak resident set kept.
void measurePeer(benchmark::State& state, const std::vector<std::string>& args)
{
  long peak = 0;
  for (auto _ : state) {
    long kib = 0;
    if (!runOpenssl(args, kib)) {
      state.SkipWithError("openssl failed");
      return;
    }
    peak = std::max(peak, kib);
  }
  finishBytes(state);
  state.counters["rss_mib"] = static_cast<double>(peak) / 1024.0;
}

bool positive(MsgInfo* info)
{
  const bool ok = info != nullptr && info->status != 2;
  if (info != nullptr)
    mrvDeleteObject(info);
  return ok;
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
  long kib = 0;
  if (!runOpenssl(signArgs(*content, p, true), kib)) {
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
  MRVctx* ctx = keyFileContext(msgMaterial());
  if (ctx == nullptr) {
    why = "key file context not set up";
    return nullptr;
  }
  mrvSetOptionInt(ctx, 7, 1);
  mrvSetOptionInt(ctx, 8, 0);
  const std::string p = inputs().file("ours-" + std::to_string(size) + ".p7m");
  const int rc = mrvProtectMessageFile(ctx, nullptr, content->c_str(), p.c_str(), MSG_SIGN);
  mrvDeinit(ctx);
  if (rc != 0 && rc != 10) {
    why = "our attached signature failed: " + std::to_string(rc);
    return nullptr;
  }
  return &made.emplace(size, p).first->second;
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
  MRVctx* ctx = content != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string out = inputs().file("ours.p7s");
  measureOurs(state, [&](std::string& why) {
    const int rc = mrvDetachedSignMessageFile(ctx, content->c_str(), out.c_str(), 0);
    why = "signing failed: " + std::to_string(rc);
    return rc == 0 || rc == 10;
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_CmsCliSignDetached_OpenSSL(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("openssl.p7s");
  measurePeer(state, signArgs(*content, out, true));
  std::remove(out.c_str());
}

void BM_CmsCliVerifyDetached_Ours(benchmark::State& state)
{
  const std::string* sig = input(state, referenceSignature);
  const std::string* content = sig != nullptr ? input(state, contentFile) : nullptr;
  MRVctx* ctx = content != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  measureOurs(state, [&](std::string& why) {
    MsgInfo* info = nullptr;
    const int rc = mrvVerifyDetachedSignatureFile(ctx, content->c_str(), sig->c_str(), &info);
    why = "verification failed: " + std::to_string(rc);
    return rc <= 10 && positive(info);
  });
  mrvDeinit(ctx);
}

void BM_CmsCliVerifyDetached_OpenSSL(benchmark::State& state)
{
  const std::string* sig = input(state, referenceSignature);
  const std::string* content = sig != nullptr ? input(state, contentFile) : nullptr;
  if (content == nullptr)
    return;
  measurePeer(state, verifyArgs(*sig, content, "/dev/null"));
}

void BM_CmsCliSignAttached_Ours(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  MRVctx* ctx = content != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string out = inputs().file("ours-signing.p7m");
  measureOurs(state, [&](std::string& why) {
    const int rc = mrvProtectMessageFile(ctx, nullptr, content->c_str(), out.c_str(), MSG_SIGN);
    why = "signing failed: " + std::to_string(rc);
    return rc == 0 || rc == 10;
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_CmsCliSignAttached_OpenSSL(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("openssl-signing.p7m");
  measurePeer(state, signArgs(*content, out, false));
  std::remove(out.c_str());
}

void BM_CmsCliEncrypt_Ours(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  MRVctx* ctx = content != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string list = selfAsRecipient();
  const std::string out = inputs().file("ours.env");
  measureOurs(state, [&](std::string& why) {
    const int rc = mrvProtectMessageFile(ctx, list.data(), content->c_str(), out.c_str(), MSG_ENCRYPT);
    why = "encryption failed: " + std::to_string(rc);
    return rc == 0 || rc == 10;
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_CmsCliEncrypt_OpenSSL(benchmark::State& state)
{
  const std::string* content = input(state, contentFile);
  if (content == nullptr)
    return;
  const std::string out = inputs().file("openssl.env");
  measurePeer(state, {"cms", "-encrypt", "-binary", "-stream", "-aes256", "-in", *content, "-outform", "DER",
                      "-out", out, cli().cert});
  std::remove(out.c_str());
}

void BM_CmsCliVerifyAttached_Ours(benchmark::State& state)
{
  const std::string* msg = input(state, ourAttached);
  MRVctx* ctx = msg != nullptr ? ourContext(state) : nullptr;
  if (ctx == nullptr)
    return;
  const std::string out = inputs().file("ours-verified.bin");
  measureOurs(state, [&](std::string& why) {
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, msg->c_str(), out.c_str(), &info);
    why = "verification failed: " + std::to_string(rc);
    return rc <= 10 && positive(info);
  });
  std::remove(out.c_str());
  mrvDeinit(ctx);
}

void BM_CmsCliVerifyAttached_OpenSSL(benchmark::State& state)
{
  const std::string* msg = input(state, ourAttached);
  if (msg == nullptr)
    return;
  const std::string out = inputs().file("openssl-verified.bin");
  measurePeer(state, verifyArgs(*msg, nullptr, out));
  std::remove(out.c_str());
}

// Each pair as it runs and pinned to one core, processor time beside.
const auto twoSizes = [](benchmark::internal::Benchmark* b) {
  b->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
};
const auto oneSize = [](benchmark::internal::Benchmark* b) {
  b->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
};

BENCH_METERED(BM_CmsCliSignDetached_Ours, twoSizes);
BENCH_METERED(BM_CmsCliSignDetached_OpenSSL, twoSizes);
BENCH_METERED(BM_CmsCliVerifyDetached_Ours, twoSizes);
BENCH_METERED(BM_CmsCliVerifyDetached_OpenSSL, twoSizes);
BENCH_METERED(BM_CmsCliSignAttached_Ours, oneSize);
BENCH_METERED(BM_CmsCliSignAttached_OpenSSL, oneSize);
BENCH_METERED(BM_CmsCliEncrypt_Ours, oneSize);
BENCH_METERED(BM_CmsCliEncrypt_OpenSSL, oneSize);
BENCH_METERED(BM_CmsCliVerifyAttached_Ours, oneSize);
BENCH_METERED(BM_CmsCliVerifyAttached_OpenSSL, oneSize);

}  // namespace
