// A batch of 100 files of 4 KiB signed through the signing dialog as the
// user signs them (RSA-2048 key file, SHA-256, detached CAdES at the basic
// level): a DialogSign over the global engine, the files added to its list,
// "Dalej" pressed, the key file's password typed into the PIN dialog (from a
// timer), the tasks run by the dialog's queue on the workers, the end at the
// display of the results. Two peers:
// - BM_SignBatch_OpenSSL: the command-line loop a user would write, one
//   `openssl cms -sign -binary -outform DER -md sha256` process per file
//   started when the one before has ended;
// - BM_SignBatchInProcess_OpenSSL: libcrypto signing each file with CMS_sign
//   in this process (detached, binary, DER written to a file per input as
//   durably as the dialog writes: write, fsync, rename), against the same
//   dialog run as BM_SignBatchInProcess_Ours.
// Items are files.
//
// Building the dialog (the profile read again, the session opened) and
// closing it, and the removal of the outputs between runs (an existing output
// would ask the user), are outside the measurement, of wall and of processor
// time (cpu_s) alike. Once per run one output
// of each side is verified by libcrypto, outside the measurement.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QStringList>
#include <QThreadPool>
#include <QTreeWidgetItem>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "actions/DialogSign.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "../bench_cpu.h"
#include "gui_bench_support.h"
#include "../bench_process.h"

namespace {

using namespace guibench;

// 100 files; 4 in the smoke run.
const int kBatchFiles = benchsmoke::size(100, 4);
constexpr std::size_t kBatchFileBytes = 4 * 1024;
// The longest a dialog's run may take before the benchmark gives up on it.
constexpr qint64 kRunTimeoutMs = 300000;

// The inputs in `dir` (made once): distinct 4 KiB files, and where each
// side's outputs go.
struct Batch {
  explicit Batch(const std::string& root)
  {
    dir = root + "/batch";
    peerDir = root + "/batch-openssl";
    cliDir = root + "/batch-openssl-cli";
    if (std::system(("mkdir -p '" + dir + "' '" + peerDir + "' '" + cliDir + "'").c_str()) != 0) {
      failed = "the batch folders could not be made";
      return;
    }
    const std::vector<unsigned char>& block = contentBlock();
    for (int i = 0; i < kBatchFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "doc-%03d.bin", i);
      const std::string path = dir + "/" + name;
      std::vector<unsigned char> bytes(block.begin() + static_cast<std::ptrdiff_t>((i % 16) * kBatchFileBytes),
                                       block.begin() + static_cast<std::ptrdiff_t>((i % 16 + 1) * kBatchFileBytes));
      // No two inputs alike, so that no signature is a copy of another.
      for (int b = 0; b < 4; ++b)
        bytes[static_cast<std::size_t>(b)] = static_cast<unsigned char>(i >> (8 * b));
      std::FILE* f = std::fopen(path.c_str(), "wb");
      const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      if (f == nullptr || std::fclose(f) != 0 || !ok) {
        failed = "an input could not be written";
        return;
      }
      inputs.push_back(path);
      qInputs << QString::fromStdString(path);
      outputs.push_back(path + ".sig");
      peerOutputs.push_back(peerDir + "/" + name + ".p7s");
      cliOutputs.push_back(cliDir + "/" + name + ".p7s");
    }
  }

  static void removeAll(const std::vector<std::string>& paths)
  {
    for (const std::string& p : paths)
      std::remove(p.c_str());
  }
  // Moves the outputs of a run out of the way into a folder of their own
  // (removed at the end): the file system here skips inodes deleted in the
  // last seconds when it makes a file, so deleting hundreds of outputs per
  // run would slow down the next run's file creation and measure that.
  bool setAside(const std::vector<std::string>& paths)
  {
    const std::string spent = dir + "-spent/" + std::to_string(spentRuns++);
    if (std::system(("mkdir -p '" + spent + "'").c_str()) != 0)
      return false;
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (std::rename(paths[i].c_str(), (spent + "/" + std::to_string(i)).c_str()) != 0 && errno != ENOENT)
        return false;
    return true;
  }
  void removeSetAside() const
  {
    if (std::system(("rm -rf '" + dir + "-spent'").c_str()) != 0)
      std::fprintf(stderr, "gui_bench: %s-spent could not be removed\n", dir.c_str());
  }
  // The first of `paths` that is missing or empty; empty when all are there.
  static std::string firstMissing(const std::vector<std::string>& paths)
  {
    for (const std::string& p : paths) {
      std::FILE* f = std::fopen(p.c_str(), "rb");
      const bool there = f != nullptr && std::fgetc(f) != EOF;
      if (f != nullptr)
        std::fclose(f);
      if (!there)
        return p;
    }
    return std::string();
  }

  std::string dir;
  std::string peerDir;
  std::string cliDir;
  std::string failed;
  int spentRuns = 0;
  std::vector<std::string> inputs;
  QStringList qInputs;
  // Our outputs: the detached signature next to its input.
  std::vector<std::string> outputs;
  // libcrypto's, in process.
  std::vector<std::string> peerOutputs;
  // The command line's.
  std::vector<std::string> cliOutputs;
};

DialogMaterial* batchReady(benchmark::State& state) { return readyMaterial(state, dialogMaterial); }

Batch* batchFiles(benchmark::State& state, const DialogMaterial& m)
{
  static Batch batch(m.dir);
  if (!batch.failed.empty()) {
    state.SkipWithError(batch.failed.c_str());
    return nullptr;
  }
  return &batch;
}

// The end of a batch benchmark: the files and bytes counted, one of the
// side's signatures checked with libcrypto once per run of the program (the
// flag of the side's own), its outputs and the set-aside ones removed.
void finishBatch(benchmark::State& state, const DialogMaterial& m, Batch& batch, const std::vector<std::string>& outputs,
                 bool& checked)
{
  state.SetItemsProcessed(state.iterations() * kBatchFiles);
  state.SetBytesProcessed(state.iterations() * kBatchFiles * static_cast<std::int64_t>(kBatchFileBytes));
  if (!checked && !state.error_occurred()) {
    checked = true;
    const std::string why = checkDetachedCms(m.ca, outputs.front(), batch.inputs.front());
    if (!why.empty())
      state.SkipWithError(why.c_str());
  }
  Batch::removeAll(outputs);
  batch.removeSetAside();
}


// The signing dialog with a count of its result displays.
class BatchDialog : public DialogSign {
public:
  BatchDialog() : DialogSign(nullptr, -1, false) {}
  void displayResults() override
  {
    DialogSign::displayResults();
    ++displayed;
  }
  QtGuiSelectedFilesTreeWidget* tree() const
  {
    return findChild<QtGuiSelectedFilesTreeWidget*>(QStringLiteral("selectedFilesTreeWidget"));
  }
  QPushButton* next() const
  {
    auto* box = findChild<QtGuiSignDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box != nullptr ? box->nextButton : nullptr;
  }
  // The result line under a file's row ("" when there is none).
  QString resultLine(const QString& path) const
  {
    QtGuiSelectedFilesTreeWidget* t = tree();
    QTreeWidgetItem* row = t != nullptr ? t->findRow(path) : nullptr;
    return row != nullptr && row->childCount() > 0 ? row->child(0)->text(0) : QString();
  }
  int displayed = 0;
};

void settle()
{
  for (int i = 0; i < 3; ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One run of the dialog over the batch: the files listed, "Dalej" pressed,
// the PIN dialog answered, until the results are displayed. False with the
// reason in `why` when the run did not end or a window other than the PIN
// dialog came up.
bool runDialog(BatchDialog& dialog, const Batch& batch, std::string& why)
{
  PinAnswerer answerer(QString::fromLatin1(kKeyPass));
  dialog.addFileList(batch.qInputs);
  QPushButton* next = dialog.next();
  if (next == nullptr) {
    why = "the dialog has no start button";
    return false;
  }
  next->click();
  QElapsedTimer clock;
  clock.start();
  // The answerer's timer wakes the loop at least every few milliseconds.
  while (dialog.displayed == 0 && answerer.unexpected.isEmpty() && clock.elapsed() < kRunTimeoutMs)
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (!answerer.unexpected.isEmpty()) {
    why = "unexpected window: " + answerer.unexpected.toStdString();
    return false;
  }
  if (dialog.displayed == 0) {
    why = "the dialog's run did not end";
    return false;
  }
  if (answerer.pinDialogs != 1) {
    why = "the password was asked " + std::to_string(answerer.pinDialogs) + " times, not once";
    return false;
  }
  return true;
}

void BM_SignBatch_Ours(benchmark::State& state)
{
  DialogMaterial* m = batchReady(state);
  if (m == nullptr)
    return;
  HomeScope home(m->dir);
  Batch* batch = batchFiles(state, *m);
  if (batch == nullptr)
    return;
  DialogEngine engine(*m);
  if (!engine.failed.empty()) {
    state.SkipWithError(engine.failed.c_str());
    return;
  }
  MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  std::unique_ptr<BatchDialog> dialog;
  auto closeDialog = [&] {
    QThreadPool::globalInstance()->waitForDone();
    settle();
    dialog.reset();
    settle();
  };
  benchcpu::TimedCpu cpu;
  for (auto _ : state) {
    state.PauseTiming();
    cpu.pause();
    closeDialog();
    std::string why;
    if (!batch->setAside(batch->outputs))
      why = "the outputs of the last run could not be moved away";
    {
      // A dialog that cannot open its session says why in a message box.
      PinAnswerer boxes(QString::fromLatin1(kKeyPass));
      if (why.empty())
        dialog.reset(new BatchDialog);
      settle();
      if (why.empty() && !boxes.unexpected.isEmpty())
        why = "the dialog did not open: " + boxes.unexpected.toStdString();
    }
    cpu.resume();
    state.ResumeTiming();

    const bool ran = why.empty() && runDialog(*dialog, *batch, why);

    state.PauseTiming();
    cpu.pause();
    if (ran) {
      const std::string missing = Batch::firstMissing(batch->outputs);
      if (!missing.empty()) {
        const QString line = dialog->resultLine(QString::fromStdString(missing.substr(0, missing.size() - 4)));
        why = "no output " + missing + ": " + line.toStdString();
      }
    }
    cpu.resume();
    state.ResumeTiming();
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  cpu.report(state);
  closeDialog();
  static bool checked = false;
  finishBatch(state, *m, *batch, batch->outputs, checked);
}

// libcrypto's detached signature of `in`: CMS_sign over the whole file
// (binary), its DER written to `out` as durably as the dialog writes its
// outputs: into a new file beside it, synced (fsync), then renamed over
// `out`.
bool opensslSignFile(const DialogMaterial& m, const std::string& in, const std::string& out)
{
  BIO* data = BIO_new_file(in.c_str(), "rb");
  CMS_ContentInfo* cms = data != nullptr ? CMS_sign(m.cert, m.key, nullptr, data, CMS_BINARY | CMS_DETACHED) : nullptr;
  unsigned char* der = nullptr;
  const int len = cms != nullptr ? i2d_CMS_ContentInfo(cms, &der) : -1;
  CMS_ContentInfo_free(cms);
  BIO_free(data);
  bool ok = len > 0;
  const std::string temp = out + ".part";
  const int fd = ok ? ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
  ok = fd >= 0;
  for (int done = 0; ok && done < len;) {
    const ssize_t w = ::write(fd, der + done, static_cast<std::size_t>(len - done));
    ok = w > 0;
    done += ok ? static_cast<int>(w) : 0;
  }
  ok = ok && ::fsync(fd) == 0;
  if (fd >= 0)
    ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), out.c_str()) == 0;
  if (!ok && fd >= 0)
    ::unlink(temp.c_str());
  OPENSSL_free(der);
  return ok;
}

// One side of a peer's batch: `signOne(m, in, out)` signs each input into
// its output of `outputs`; `what` names the peer in the failure; `checked`
// is the side's flag of its one check.
template <class SignOne>
void peerBatch(benchmark::State& state, const char* what, std::vector<std::string> Batch::*outputs, bool& checked,
               SignOne signOne)
{
  DialogMaterial* m = batchReady(state);
  if (m == nullptr)
    return;
  Batch* batch = batchFiles(state, *m);
  if (batch == nullptr)
    return;
  const std::vector<std::string>& outs = batch->*outputs;
  benchcpu::TimedCpu cpu;
  for (auto _ : state) {
    state.PauseTiming();
    cpu.pause();
    const bool aside = batch->setAside(outs);
    cpu.resume();
    state.ResumeTiming();
    if (!aside) {
      state.SkipWithError("the outputs of the last run could not be moved away");
      break;
    }
    std::size_t i = 0;
    while (i < batch->inputs.size() && signOne(*m, batch->inputs[i], outs[i]))
      ++i;
    if (i != batch->inputs.size()) {
      state.SkipWithError((std::string(what) + " did not sign " + batch->inputs[i]).c_str());
      break;
    }
  }
  cpu.report(state);
  finishBatch(state, *m, *batch, outs, checked);
}

// `openssl cms -sign` run as a process over `in` (its output streams on
// /dev/null), waited for; true on exit status 0.
bool opensslCliSignFile(const DialogMaterial& m, const std::string& in, const std::string& out)
{
  long peakKiB = 0;
  return benchprocess::run("openssl",
                           {"cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256", "-signer",
                            m.file("signer.pem"), "-inkey", m.file("signer.key"), "-in", in, "-out", out},
                           peakKiB);
}

void BM_SignBatch_OpenSSL(benchmark::State& state)
{
  static bool checked = false;
  peerBatch(state, "the openssl command line", &Batch::cliOutputs, checked, opensslCliSignFile);
}

// The same dialog run as BM_SignBatch_Ours, paired with libcrypto in process.
void BM_SignBatchInProcess_Ours(benchmark::State& state) { BM_SignBatch_Ours(state); }

void BM_SignBatchInProcess_OpenSSL(benchmark::State& state)
{
  static bool checked = false;
  peerBatch(state, "libcrypto", &Batch::peerOutputs, checked, opensslSignFile);
}

}  // namespace

// Whole jobs: each also with its processor time (cpu_s, every thread and the
// waited-for child processes) and once pinned to one core.
const auto kWholeJob = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
BENCH_METERED(BM_SignBatch_Ours, kWholeJob);
BENCH_METERED(BM_SignBatch_OpenSSL, kWholeJob);
BENCH_METERED(BM_SignBatchInProcess_Ours, kWholeJob);
BENCH_METERED(BM_SignBatchInProcess_OpenSSL, kWholeJob);
