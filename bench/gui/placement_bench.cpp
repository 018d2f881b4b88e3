// Opening a long PDF for the placement of a visible signature: a 300-page
// document made once, opened by the placement dialog GraphicalSignature as
// the signing dialog opens it (its construction counts the pages with the
// core's PDF reader and renders pages 1 to 5 at zoom 0 and 1, 50 and 62 dpi,
// through the page renderer pdftopng, then shows page 1), and the dialog
// destroyed; against Poppler's command line doing the same work as
// processes: pdfinfo for the page count and pdftoppm -png for the same pages
// at the same resolutions. Items are the pages rendered (10 per opening).
//
// The dialog runs pdftopng from the install prefix of its build (the test
// tree's is its own system root); when none is installed there the benchmark
// points the dialog at the build tree's (data/pdftopng/pdftopng beside
// bench/), writing nothing into the prefix, or fails saying so. Once per run, outside the measurement, each
// side's output is checked: the dialog's counter names 300 pages and its
// image folder holds the ten page images; pdfinfo reports 300 pages and
// pdftoppm wrote ten pictures.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actions/GraphicalSignature.h"
#include "actions/GraphicalSignatureOptionsFile.h"
#include "../bench_cpu.h"
#include "gui_bench_support.h"
#include "suite_pdf.h"

namespace {

using namespace guibench;

constexpr int kPlacementPages = 300;
// Pages rendered per opening: 1 to 5 at two zoom levels.
constexpr int kRenderedPages = 10;
constexpr int kProcessTimeoutMs = 60000;

// A page of text-like content: rows of short bars and a frame, so that the
// renderers have paths to fill on every page.
std::string pageContent(int page)
{
  std::ostringstream c;
  c << "q 0.6 G 1 w 36 36 523 770 re S Q\n0.1 g\n";
  for (int row = 0; row < 48; ++row) {
    const int y = 780 - row * 15;
    for (int word = 0; word < 9; ++word) {
      const int x = 50 + word * 56 + ((row * 7 + page * 3 + word * 5) % 11);
      const int w = 20 + ((row * 13 + word * 17 + page) % 27);
      c << x << ' ' << y << ' ' << w << " 6 re f\n";
    }
  }
  return c.str();
}

// The 300-page A4 document, a classic cross-reference table.
std::string longPdf()
{
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kPlacementPages; ++i)
    kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Count " + std::to_string(kPlacementPages) + " /Kids [ " + kids + "] >>");
  for (int i = 0; i < kPlacementPages; ++i) {
    const std::string content = pageContent(i + 1);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> /Contents " +
                      std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  return suitetest::pdfFromObjects(objects);
}

// The benchmark's folder (also its HOME while the dialog runs) with the
// document; `failed` tells why it is not usable.
struct PlacementMaterial {
  PlacementMaterial()
  {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/gui_bench_placement.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
      failed = "no temporary folder";
      return;
    }
    dir = buf.data();
    pdf = dir + "/long.pdf";
    const std::string bytes = longPdf();
    std::FILE* f = std::fopen(pdf.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f == nullptr || std::fclose(f) != 0 || !ok)
      failed = "the document could not be written";
    else if (::mkdir((dir + "/poppler").c_str(), 0700) != 0)
      failed = "the peer's folder could not be made";
  }
  ~PlacementMaterial()
  {
    if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0)
      std::fprintf(stderr, "gui_bench: %s could not be removed\n", dir.c_str());
  }
  PlacementMaterial(const PlacementMaterial&) = delete;
  PlacementMaterial& operator=(const PlacementMaterial&) = delete;

  std::string dir;
  std::string pdf;
  std::string failed;
};

PlacementMaterial& placementMaterial()
{
  static PlacementMaterial m;
  return m;
}

// The build tree's page renderer: data/pdftopng/pdftopng two folders above
// this program (bench/gui/gui_bench).
QString buildTreeRenderer()
{
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return QString();
  self[n] = '\0';
  return QFileInfo(QString::fromLocal8Bit(self)).absoluteDir().absoluteFilePath(
      QStringLiteral("../../data/pdftopng/pdftopng"));
}

// pdftopng where the dialog runs it: the installed one, else the build
// tree's, which the dialog is then pointed at (the install prefix may be a
// system folder: nothing is copied there). Empty when there is one, else why
// not.
std::string ensureRenderer()
{
  const QString target = GraphicalSignature::renderProgram();
  if (::access(QFile::encodeName(target).constData(), X_OK) == 0)
    return std::string();
  const QString source = QDir::cleanPath(buildTreeRenderer());
  if (source.isEmpty() || ::access(QFile::encodeName(source).constData(), X_OK) != 0)
    return "no page renderer at " + target.toStdString() + " and none in the build tree at " +
           source.toStdString();
  GraphicalSignature::setRenderProgram(source);
  return std::string();
}

// Closes every message box that comes up while it lives (the dialog would
// wait for a person) and keeps the first one's text; the wait box the dialog
// shows while rendering is left alone.
class BoxCloser {
public:
  BoxCloser()
  {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr)
        return;
      if (text.empty())
        text = box->text().toStdString();
      box->done(QMessageBox::Ok);
    });
    timer_.start(5);
  }
  std::string text;

private:
  QTimer timer_;
};

// The page images the dialog left in its image folder.
QStringList imagesInFolder()
{
  const QString folder = graphicalsignature::optionsFolder(false);
  if (folder.isEmpty())
    return QStringList();
  return QDir(folder + QStringLiteral("/images")).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

// Empty when the open dialog said nothing, shows 300 pages and its folder
// holds pages 1 to 5 at zoom 0 and 1; else what differs. A dialog that
// refused to open said why in a message box (`said`) and shows no counter.
std::string checkOurs(GraphicalSignature& dialog, const std::string& said)
{
  if (!said.empty())
    return "the dialog said: " + said;
  auto* counter = dialog.findChild<QLabel*>(QStringLiteral("pageLabel"));
  if (counter == nullptr || counter->text() != QStringLiteral("1/%1").arg(kPlacementPages))
    return "the dialog's page counter shows \"" + (counter != nullptr ? counter->text().toStdString() : "") +
           "\", not 1/300";
  QStringList expected;
  for (int k = 0; k <= 1; ++k)
    for (int page = 1; page <= 5; ++page)
      expected << QStringLiteral("%1_%2.png").arg(k).arg(page, 6, 10, QLatin1Char('0'));
  const QStringList found = imagesInFolder();
  if (found != expected)
    return "the image folder holds " + found.join(QLatin1Char(' ')).toStdString() +
           ", not pages 1 to 5 at zoom 0 and 1";
  return std::string();
}

void BM_PlacementOpen_Ours(benchmark::State& state)
{
  PlacementMaterial* m = readyMaterial(state, placementMaterial);
  if (m == nullptr)
    return;
  if (const std::string why = ensureRenderer(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  HomeScope home(m->dir);
  // The dialog runs inside the program, which always has its engine.
  std::unique_ptr<MrvGuiCtx> engine;
  if (mrvGuiCtx == nullptr)
    engine.reset(new MrvGuiCtx);
  QDialog parent;
  parent.setWindowTitle(QStringLiteral("Podpis elektroniczny"));
  parent.resize(900, 700);
  parent.show();
  QApplication::processEvents();
  const QStringList files{QString::fromStdString(m->pdf)};
  static bool checked = false;
  BoxCloser boxes;
  for (auto _ : state) {
    QVector<PdfSigAppCtx> placements;
    std::unique_ptr<GraphicalSignature> dialog(
        new GraphicalSignature(files, placements, QStringLiteral("Jan Nowak"), false, &parent));
    if (!checked) {
      state.PauseTiming();
      checked = true;
      const std::string why = checkOurs(*dialog, boxes.text);
      state.ResumeTiming();
      if (!why.empty()) {
        state.SkipWithError(why.c_str());
        break;
      }
    }
    dialog.reset();
  }
  state.SetItemsProcessed(state.iterations() * kRenderedPages);
}

// Runs `program` with `args` to its end; its standard output in `out`.
// False when it did not start, did not end in time or failed.
bool runProcess(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, args);
  if (!p.waitForStarted(kProcessTimeoutMs) || !p.waitForFinished(kProcessTimeoutMs)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  if (out != nullptr)
    *out = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_PlacementOpen_Poppler(benchmark::State& state)
{
  PlacementMaterial* m = readyMaterial(state, placementMaterial);
  if (m == nullptr)
    return;
  const QString pdf = QString::fromStdString(m->pdf);
  const QString out = QString::fromStdString(m->dir + "/poppler");
  static bool checked = false;
  for (auto _ : state) {
    QByteArray info;
    const bool ran = runProcess(QStringLiteral("pdfinfo"), {pdf}, &info) &&
                     runProcess(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("5"),
                                 pdf, out + QStringLiteral("/k0")}) &&
                     runProcess(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("62"),
                                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("5"),
                                 pdf, out + QStringLiteral("/k1")});
    if (!ran) {
      state.SkipWithError("pdfinfo or pdftoppm failed (poppler-utils installed?)");
      break;
    }
    if (!checked) {
      state.PauseTiming();
      checked = true;
      std::string why;
      if (!QString::fromLatin1(info).contains(QRegularExpression(QStringLiteral("Pages:\\s+300\\b"))))
        why = "pdfinfo does not report 300 pages";
      else if (QDir(out).entryList({QStringLiteral("*.png")}, QDir::Files).size() != kRenderedPages)
        why = "pdftoppm did not write ten pictures";
      state.ResumeTiming();
      if (!why.empty()) {
        state.SkipWithError(why.c_str());
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRenderedPages);
}

}  // namespace

// Whole jobs: each also with its processor time (cpu_s, every thread and the
// waited-for child processes) and once pinned to one core.
const auto kWholeJob = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
BENCH_METERED(BM_PlacementOpen_Ours, kWholeJob);
BENCH_METERED(BM_PlacementOpen_Poppler, kWholeJob);
