// A signing task of the desktop engine over a 1 GiB file (RSA-2048 key file,
// SHA-256, detached CMS at the basic level), as the signing dialog runs it:
// the task built, the file operations before, the signature into the working
// file, the file operations after (the working file renamed onto the
// output); against libcrypto signing the same file as `openssl cms -sign
// -binary -stream` does it (the content streamed through the digest BIO,
// the signature written as DER into a temporary file, then renamed onto the
// output). A verification task of the same engine over a 1 GiB enveloping
// CMS signature made by the key file (SHA-256; the CA trusted, its CRL given
// locally, no network), as the verification dialog runs it: the task built,
// the file operations before, the verification with the signed content
// extracted into the output, the file operations after, the result tree
// deleted; against libcrypto verifying the same signature as `openssl cms
// -verify -binary -stream -out` does it with the CA and its CRL in the trust
// store and CRL checking on. rss_mib is the growth of the peak resident set
// over the run.
//
// The engine needs a QApplication and so an X display: without one the
// program runs itself again under `xvfb-run -a`.
#include <benchmark/benchmark.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>

#include <QApplication>

#include <QTreeWidgetItem>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

#include "actions/MVResultEvent.h"
#include "../bench_cpu.h"
#include "gui_bench_support.h"

namespace {

using namespace guibench;

Material* ready(benchmark::State& state) { return readyMaterial(state, material); }

// Runs `body` per iteration with the peak resident set measured from its
// start; `body` answers false on failure with the reason in `why`.
template <class Body>
void measure(benchmark::State& state, Body body)
{
  benchrss::measurePeak(state, body, [](benchmark::State& st, long base) { finish(st, base); });
}

// One signing task through the engine: built, prepared, signed, finished.
// The output is removed afterwards, so that every run finds none (an
// existing one would make the preparation ask the user), unless `kept`
// takes its path.
bool engineSignTask(Engine& engine, const std::string& input, std::string& why, std::string* kept = nullptr)
{
  QSharedPointer<MVTaskParam> task = engine.signingTask(input, SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  if (task.isNull()) {
    why = "the engine refused the task";
    return false;
  }
  int rc = engine->fileOperationsBegin(task);
  if (rc != 0 || task->skip) {
    why = "file operations before signing: " + std::to_string(rc);
    return false;
  }
  MVResultEvent event;
  event.task = task;
  rc = engine->sign(task, &event);
  if (rc > 10) {
    why = "signing failed: " + std::to_string(rc) + " " + engine->getMrvReportText().toStdString();
    return false;
  }
  rc = engine->fileOperationsEnd(task);
  const std::string output = task->output.toStdString();
  if (rc != 0 || !exists(output)) {
    why = "file operations after signing: " + std::to_string(rc);
    return false;
  }
  if (kept != nullptr)
    *kept = output;
  else
    std::remove(output.c_str());
  engine->resetGuiContext();
  return true;
}

// Empty when `sig` is a detached CMS signature of `content` by the key
// file's signer over SHA-256 that libcrypto verifies up to the CA; else why
// not. Each side's signature is checked once per run of the program, outside
// the measurement, so that no broken signature is timed unseen.
std::string checkDetached(const Material& m, const std::string& sig, const std::string& content)
{
  return checkDetachedCms(m.ca, sig, content);
}

void BM_SignTaskDetached_Ours(benchmark::State& state)
{
  Material* m = ready(state);
  if (m == nullptr)
    return;
  Engine engine(*m);
  if (!engine.failed.empty()) {
    state.SkipWithError(engine.failed.c_str());
    return;
  }
  measure(state, [&](std::string& why) { return engineSignTask(engine, m->content, why); });
  static bool checked = false;
  if (checked || state.error_occurred())
    return;
  checked = true;
  std::string output, why;
  if (!engineSignTask(engine, m->content, why, &output)) {
    state.SkipWithError(why.c_str());
    return;
  }
  why = checkDetached(*m, output, m->content);
  std::remove(output.c_str());
  if (!why.empty())
    state.SkipWithError(why.c_str());
}

// libcrypto's detached signature of `in` as the command line streams it:
// CMS_sign with CMS_STREAM (no digest yet), the content copied through the
// data BIO by SMIME_crlf_copy as for binary input, the SignedData finished,
// written as DER to `out`.tmp and renamed onto `out`. (The command line
// streams a detached signature only into S/MIME output, which carries the
// content too; its streamed DER output embeds the content. The engine's
// output is DER without the content, so the peer writes the same.)
bool opensslSignDetached(const Material& m, const std::string& in, const std::string& out)
{
  const int flags = CMS_BINARY | CMS_DETACHED | CMS_STREAM;
  const std::string temporary = out + ".tmp";
  BIO* data = BIO_new_file(in.c_str(), "rb");
  CMS_ContentInfo* cms = data != nullptr ? CMS_sign(m.cert, m.key, nullptr, data, flags) : nullptr;
  BIO* digest = cms != nullptr ? CMS_dataInit(cms, nullptr) : nullptr;
  bool ok = digest != nullptr && SMIME_crlf_copy(data, digest, flags) == 1 && CMS_dataFinal(cms, digest) == 1;
  BIO_free_all(digest);
  if (ok) {
    BIO* sink = BIO_new_file(temporary.c_str(), "wb");
    ok = sink != nullptr && i2d_CMS_bio(sink, cms) == 1;
    ok = sink != nullptr && BIO_free(sink) == 1 && ok;
  }
  CMS_ContentInfo_free(cms);
  BIO_free(data);
  if (ok)
    ok = std::rename(temporary.c_str(), out.c_str()) == 0;
  if (!ok)
    std::remove(temporary.c_str());
  return ok;
}

void BM_SignTaskDetached_OpenSSL(benchmark::State& state)
{
  Material* m = ready(state);
  if (m == nullptr)
    return;
  const std::string out = m->content + ".openssl.sig";
  measure(state, [&](std::string& why) {
    why = "signing failed";
    return opensslSignDetached(*m, m->content, out);
  });
  static bool checked = false;
  if (!checked && !state.error_occurred()) {
    checked = true;
    const std::string why = checkDetached(*m, out, m->content);
    if (!why.empty())
      state.SkipWithError(why.c_str());
  }
  std::remove(out.c_str());
}

// The verification pair's material, made once: the enveloping signature of
// the content by the key file (made by the engine), the CA's CRL (DER file
// and as libcrypto reads it) and the content's SHA-256. `failed` tells why
// it is not usable.
struct Verification {
  explicit Verification(const Material& m)
  {
    contentDigest = sha256File(m.content);
    crl = makeCaCrl(m);
    if (contentDigest.empty() || crl.empty()) {
      failed = "the content's digest or the CA's CRL could not be made";
      return;
    }
    BIO* b = BIO_new_file(crl.c_str(), "rb");
    peerCrl = b != nullptr ? d2i_X509_CRL_bio(b, nullptr) : nullptr;
    BIO_free(b);
    if (peerCrl == nullptr) {
      failed = "libcrypto does not read the CRL";
      return;
    }
    Engine engine(m);
    if (!engine.failed.empty()) {
      failed = engine.failed;
      return;
    }
    QSharedPointer<MVTaskParam> task = engine.signingTask(m.content, SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING);
    MVResultEvent event;
    event.task = task;
    if (task.isNull() || engine->fileOperationsBegin(task) != 0 || task->skip || engine->sign(task, &event) > 10 ||
        engine->fileOperationsEnd(task) != 0) {
      failed = "the engine did not make the enveloping signature: " + engine->getMrvReportText().toStdString();
      return;
    }
    // Named so that the content extracted by the verification ("signed")
    // never lands on the input.
    signature = m.file("signed.p7m");
    if (std::rename(task->output.toStdString().c_str(), signature.c_str()) != 0)
      failed = "the enveloping signature is missing";
  }
  ~Verification() { X509_CRL_free(peerCrl); }
  Verification(const Verification&) = delete;
  Verification& operator=(const Verification&) = delete;

  std::string failed;
  std::string signature;
  std::string crl;
  std::string contentDigest;
  X509_CRL* peerCrl = nullptr;
};

Verification* verificationReady(benchmark::State& state, Material& m)
{
  static Verification v(m);
  if (!v.failed.empty()) {
    state.SkipWithError(v.failed.c_str());
    return nullptr;
  }
  return &v;
}

// Empty when the extracted `output` holds the content; else why not.
std::string checkExtracted(const Verification& v, const std::string& output)
{
  return sha256File(output) == v.contentDigest ? std::string() : "the extracted content differs from the input";
}

// One verification task through the engine as the verification dialog runs
// it: built from the file's name, prepared, verified into its result tree
// (deleted afterwards), finished. The extracted content is removed
// afterwards, so that every run finds no output (an existing one would make
// the preparation ask the user), unless `kept` takes its path; `status`
// takes the task's lowest signature status.
bool engineVerifyTask(Engine& engine, const std::string& signature, std::string& why, std::string* kept = nullptr,
                      long* status = nullptr)
{
  engine->fromVerifyWizard = true;
  std::list<QSharedPointer<MVTaskParam>> tasks;
  std::list<MVBadFileParam> bad;
  if (!engine->buildTaskList(MRV_OP_VERIFY, {QString::fromStdString(signature)}, tasks, bad) || !bad.empty() ||
      tasks.size() != 1) {
    why = "the engine refused the task";
    return false;
  }
  QSharedPointer<MVTaskParam> task = tasks.front();
  if (task->detached || task->protectionType == SIG_XML || task->protectionType == SIG_PDF) {
    why = "the signature was not taken for an enveloping CMS signature";
    return false;
  }
  int rc = engine->fileOperationsBegin(task);
  if (rc != 0 || task->skip) {
    why = "file operations before verifying: " + std::to_string(rc);
    return false;
  }
  MVResultEvent event;
  event.task = task;
  rc = engine->verifySignature(task, &event);
  std::unique_ptr<QTreeWidgetItem> tree(event.treeItem);
  event.treeItem = nullptr;
  if (rc > 10) {
    why = "verification failed: " + std::to_string(rc) + " " + engine->getMrvReportText().toStdString();
    return false;
  }
  rc = engine->fileOperationsEnd(task);
  const std::string output = task->output.toStdString();
  if (rc != 0 || !exists(output)) {
    why = "file operations after verifying: " + std::to_string(rc);
    return false;
  }
  if (status != nullptr)
    *status = task->lowestStatus;
  if (kept != nullptr)
    *kept = output;
  else
    std::remove(output.c_str());
  engine->resetGuiContext();
  return true;
}

void BM_VerifyTask_Ours(benchmark::State& state)
{
  Material* m = ready(state);
  Verification* v = m != nullptr ? verificationReady(state, *m) : nullptr;
  if (v == nullptr)
    return;
  Engine engine(*m);
  std::string why = engine.failed;
  if (!why.empty() || !prepareVerification(*engine, v->crl, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  static bool checked = false;
  if (!checked) {
    // Once, before the measurement: the signature verifies as correct and
    // the extracted content is the input.
    checked = true;
    std::string output;
    long status = 0;
    if (!engineVerifyTask(engine, v->signature, why, &output, &status)) {
      state.SkipWithError(why.c_str());
      return;
    }
    why = checkExtracted(*v, output);
    std::remove(output.c_str());
    if (why.empty() && status != 4)
      why = "the signature's status is " + std::to_string(status) + ", not correct";
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  measure(state, [&](std::string& error) { return engineVerifyTask(engine, v->signature, error); });
}

// libcrypto's verification of the enveloping signature `sig` as the command
// line runs it with `-verify -binary -stream -inform DER -out OUT -CAfile
// TRUST -crl_check`: the DER read whole (d2i_CMS_bio), the CA and its CRL
// in the store with CRL checking, CMS_verify writing the content into `out`.
bool opensslVerifyEnveloping(const Material& m, const Verification& v, const std::string& out)
{
  BIO* in = BIO_new_file(v.signature.c_str(), "rb");
  CMS_ContentInfo* cms = in != nullptr ? d2i_CMS_bio(in, nullptr) : nullptr;
  X509_STORE* store = X509_STORE_new();
  bool ok = cms != nullptr && store != nullptr && X509_STORE_add_cert(store, m.ca) == 1 &&
            X509_STORE_add_crl(store, v.peerCrl) == 1 && X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK) == 1;
  BIO* sink = ok ? BIO_new_file(out.c_str(), "wb") : nullptr;
  ok = ok && sink != nullptr && CMS_verify(cms, nullptr, store, nullptr, sink, CMS_BINARY | CMS_STREAM) == 1;
  ok = sink != nullptr && BIO_free(sink) == 1 && ok;
  X509_STORE_free(store);
  CMS_ContentInfo_free(cms);
  BIO_free(in);
  return ok;
}

void BM_VerifyTask_OpenSSL(benchmark::State& state)
{
  Material* m = ready(state);
  Verification* v = m != nullptr ? verificationReady(state, *m) : nullptr;
  if (v == nullptr)
    return;
  const std::string out = m->file("signed.openssl.out");
  static bool checked = false;
  if (!checked) {
    checked = true;
    std::string why = opensslVerifyEnveloping(*m, *v, out) ? checkExtracted(*v, out) : "libcrypto refused the signature";
    std::remove(out.c_str());
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  measure(state, [&](std::string& why) {
    why = "verification failed";
    return opensslVerifyEnveloping(*m, *v, out);
  });
  std::remove(out.c_str());
}

}  // namespace

// Whole jobs: each also with its processor time (cpu_s, every thread and the
// waited-for child processes) and once pinned to one core.
const auto kWholeJob = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
BENCH_METERED(BM_SignTaskDetached_Ours, kWholeJob);
BENCH_METERED(BM_SignTaskDetached_OpenSSL, kWholeJob);
BENCH_METERED(BM_VerifyTask_Ours, kWholeJob);
BENCH_METERED(BM_VerifyTask_OpenSSL, kWholeJob);

// The desktop libraries fix their log files' paths under HOME while the
// program loads: the benchmarks run in a child whose HOME is a folder of this
// run, removed afterwards, so that nothing is written in the user's home.
constexpr const char* kScratchHome = "GUI_BENCH_SCRATCH_HOME";

int runInScratchHome(char** argv)
{
  char dir[] = "/tmp/gui_bench_homeXXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::perror("gui_bench: mkdtemp");
    return 1;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv("HOME", dir, 1);
    setenv(kScratchHome, dir, 1);
    execv("/proc/self/exe", argv);
    std::perror("gui_bench: exec");
    _exit(127);
  }
  int status = 1;
  if (child < 0 || waitpid(child, &status, 0) != child)
    status = 1 << 8;
  const std::string remove = std::string("rm -rf '") + dir + "'";
  if (std::system(remove.c_str()) != 0)
    std::fprintf(stderr, "gui_bench: %s was not removed\n", dir);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv)
{
  if (std::getenv(kScratchHome) == nullptr)
    return runInScratchHome(argv);
  if (needsXServer(argc, argv)) {
    reexecUnderXvfb(argc, argv);
    std::fprintf(stderr, "gui_bench: no X display and no xvfb-run\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  std::unique_ptr<QApplication> app;
  // Listing the benchmarks needs no display; without one the benchmarks
  // report it.
  if (haveDisplay())
    app.reset(new QApplication(argc, argv));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
