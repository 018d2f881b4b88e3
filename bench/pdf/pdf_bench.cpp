// Opening a 100 MB PDF of 2,000 pages (cross-reference table and stream
// forms) and resolving its catalog, page tree and AcroForm, against libqpdf;
// and appending an incremental update to it, with the growth of the peak
// resident set as a counter.
#include "bench_cpu.h"
#include "bench_rss.h"
#include "bench_smoke.h"

#include "File.h"
#include "pdfdocument.h"
#include "pdffilter.h"

#include <benchmark/benchmark.h>

#ifdef PDF_BENCH_QPDF
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#endif

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 2000;
// 2,000 x 50 KiB: about 100 MB; 2,000 x 512 bytes in the smoke run.
const std::size_t kContentBytes = benchsmoke::size<std::size_t>(50 * 1024, 512);
constexpr int kFields = 20;

// Catalog 1, page tree 2 with 20 intermediate nodes, AcroForm 3, fields;
// each page a dictionary and an uncompressed content stream.
std::string buildFile(bool xrefStream)
{
  std::string f = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  const auto add = [&](int n, const std::string& body) {
    if (offsets.size() <= static_cast<std::size_t>(n)) offsets.resize(n + 1, 0);
    offsets[n] = f.size();
    f += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  const int nodes = 20;
  const int perNode = kPages / nodes;
  const int firstNode = 4;
  const int firstField = firstNode + nodes;
  const int firstPage = firstField + kFields;
  std::string kids;
  for (int i = 0; i < nodes; ++i) kids += std::to_string(firstNode + i) + " 0 R ";
  std::string fields;
  for (int i = 0; i < kFields; ++i) fields += std::to_string(firstField + i) + " 0 R ";
  add(1, "<</AcroForm 3 0 R/Pages 2 0 R/Type /Catalog>>");
  add(2, "<</Count " + std::to_string(kPages) + "/Kids [" + kids + "]/Type /Pages>>");
  add(3, "<</DA (/Helv 0 Tf 0 g)/Fields [" + fields + "]>>");
  for (int i = 0; i < nodes; ++i) {
    std::string k;
    for (int p = 0; p < perNode; ++p) k += std::to_string(firstPage + 2 * (i * perNode + p)) + " 0 R ";
    add(firstNode + i, "<</Count " + std::to_string(perNode) + "/Kids [" + k + "]/Parent 2 0 R/Type /Pages>>");
  }
  for (int i = 0; i < kFields; ++i)
    add(firstField + i, "<</FT /Tx/Rect [10 10 100 30]/T (field" + std::to_string(i) + ")/P " +
                            std::to_string(firstPage) + " 0 R/Subtype /Widget>>");
  std::mt19937 rng(7);
  std::string content(kContentBytes, ' ');
  for (int p = 0; p < kPages; ++p) {
    const int n = firstPage + 2 * p;
    add(n, "<</Contents " + std::to_string(n + 1) + " 0 R/MediaBox [0 0 595 842]/Parent " +
               std::to_string(firstNode + p / perNode) + " 0 R/Resources <<>>/Type /Page>>");
    for (std::size_t i = 0; i < content.size(); i += 64) content[i] = static_cast<char>('a' + rng() % 26);
    offsets.resize(n + 2, 0);
    offsets[n + 1] = f.size();
    f += std::to_string(n + 1) + " 0 obj\n<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content +
         "\nendstream\nendobj\n";
  }
  const int size = static_cast<int>(offsets.size());
  const std::size_t at = f.size();
  if (!xrefStream) {
    f += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    char line[32];
    for (int n = 1; n < size; ++n) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
      f += line;
    }
    f += "trailer\n<</Root 1 0 R/Size " + std::to_string(size) + ">>\n";
  } else {
    std::string rows;
    for (int n = 0; n < size + 1; ++n) {
      const std::size_t off = n == size ? at : offsets[n];
      rows.push_back(static_cast<char>(n == 0 ? 0 : 1));
      for (int b = 3; b >= 0; --b) rows.push_back(static_cast<char>((off >> (8 * b)) & 0xFF));
    }
    std::string deflated;
    compress(rows, deflated);
    f += std::to_string(size) + " 0 obj\n<</Filter /FlateDecode/Length " + std::to_string(deflated.size()) +
         "/Root 1 0 R/Size " + std::to_string(size + 1) + "/Type /XRef/W [1 4 0]>>\nstream\n" + deflated +
         "\nendstream\nendobj\n";
  }
  f += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
  return f;
}

struct Corpus {
  std::string dir;
  std::string paths[2];
  std::size_t sizes[2] = {0, 0};
  Corpus()
  {
    char templ[] = "/tmp/pdf_bench.XXXXXX";
    if (mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = templ;
    for (int form = 0; form < 2; ++form) {
      const std::string text = buildFile(form == 1);
      paths[form] = dir + (form == 0 ? "/table.pdf" : "/stream.pdf");
      std::ofstream(paths[form], std::ios::binary) << text;
      sizes[form] = text.size();
    }
  }
  ~Corpus()
  {
    for (const std::string& p : paths) std::remove(p.c_str());
    std::remove((dir + "/update.pdf").c_str());
    rmdir(dir.c_str());
  }
};

Corpus& corpus()
{
  static Corpus c;
  return c;
}

std::shared_ptr<PdfDictionary> dictOf(PdfDocument& doc, const std::shared_ptr<PdfObject>& o)
{
  return std::dynamic_pointer_cast<PdfDictionary>(doc.resolve(o));
}

// Catalog, every node and page of the tree, the form and its fields.
int resolveOurs(PdfDocument& doc)
{
  auto catalog = dictOf(doc, doc.crossRefDicts.front().trailer->get("/Root"));
  int seen = 0;
  std::vector<std::shared_ptr<PdfDictionary>> todo{dictOf(doc, catalog->get("/Pages"))};
  while (!todo.empty()) {
    auto node = todo.back();
    todo.pop_back();
    ++seen;
    auto kids = std::dynamic_pointer_cast<PdfArray>(doc.resolve(node->get("/Kids")));
    if (!kids) continue;
    for (const auto& k : kids->items) todo.push_back(dictOf(doc, k));
  }
  auto form = dictOf(doc, catalog->get("/AcroForm"));
  auto fields = std::dynamic_pointer_cast<PdfArray>(doc.resolve(form->get("/Fields")));
  for (const auto& f : fields->items) seen += dictOf(doc, f) ? 1 : 0;
  return seen;
}

void BM_PdfOpen_Ours(benchmark::State& state)
{
  const int form = static_cast<int>(state.range(0));
  Corpus& c = corpus();
  for (auto _ : state) {
    File file;
    if (file.open(c.paths[form].c_str(), "rb") != 0) {
      state.SkipWithError("cannot open");
      return;
    }
    PdfDocument doc;
    doc.read(&file);
    benchmark::DoNotOptimize(resolveOurs(doc));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.sizes[form]));
  state.SetLabel(form == 0 ? "xref table" : "xref stream");
}
// Both forms; also processor time and on one core (bench_cpu.h).
const auto bothForms = [](benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond); };
BENCH_METERED(BM_PdfOpen_Ours, bothForms);

#ifdef PDF_BENCH_QPDF
int resolveQpdf(QPDF& q)
{
  QPDFObjectHandle catalog = q.getRoot();
  int seen = 0;
  std::vector<QPDFObjectHandle> todo{catalog.getKey("/Pages")};
  while (!todo.empty()) {
    QPDFObjectHandle node = todo.back();
    todo.pop_back();
    ++seen;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    for (int i = 0; i < kids.getArrayNItems(); ++i) todo.push_back(kids.getArrayItem(i));
  }
  QPDFObjectHandle fields = catalog.getKey("/AcroForm").getKey("/Fields");
  for (int i = 0; i < fields.getArrayNItems(); ++i) seen += fields.getArrayItem(i).isDictionary() ? 1 : 0;
  return seen;
}

void BM_PdfOpen_Qpdf(benchmark::State& state)
{
  const int form = static_cast<int>(state.range(0));
  Corpus& c = corpus();
  for (auto _ : state) {
    QPDF q;
    q.processFile(c.paths[form].c_str());
    benchmark::DoNotOptimize(resolveQpdf(q));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.sizes[form]));
  state.SetLabel(form == 0 ? "xref table" : "xref stream");
}
BENCH_METERED(BM_PdfOpen_Qpdf, bothForms);
#endif

// Opens the file, copies it to the output unchanged and appends an update
// that replaces the catalog and adds an object.
void BM_PdfUpdate_Ours(benchmark::State& state)
{
  const int form = static_cast<int>(state.range(0));
  Corpus& c = corpus();
  const std::string outPath = c.dir + "/update.pdf";
  long peakGrowth = 0;
  for (auto _ : state) {
    benchrss::resetPeakRss();
    const long before = benchrss::rssKiB("VmRSS");
    {
      File in;
      File out;
      if (in.open(c.paths[form].c_str(), "rb") != 0 || out.open(outPath.c_str(), "w+b") != 0) {
        state.SkipWithError("cannot open");
        return;
      }
      PdfDocument doc;
      doc.read(&in);
      doc.addNewUpdate();
      if (in.set_pos(0) != 0 || in.copyTo(out) != 0) {
        state.SkipWithError("copy failed");
        return;
      }
      auto root = std::dynamic_pointer_cast<PdfIndirectObject>(doc.getObject(1));
      std::shared_ptr<PdfIndirectObject> catalog(static_cast<PdfIndirectObject*>(root->clone()));
      auto ref = doc.getNewIndirectReference();
      static_cast<PdfDictionary&>(*catalog->object).set("/Extra", std::make_shared<PdfIndirectReference>(*ref));
      auto extra = std::make_shared<PdfIndirectObject>(ref);
      extra->object = std::make_shared<PdfString>("(appended)");
      doc.addObject(catalog, false, 0);
      doc.addObject(extra, false, 0);
      doc.writeUpdate(&out);
    }
    peakGrowth = std::max(peakGrowth, benchrss::rssKiB("VmHWM") - before);
    std::remove(outPath.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.sizes[form]));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakGrowth) / 1024.0;
  state.SetLabel(form == 0 ? "xref table" : "xref stream");
}
BENCHMARK(BM_PdfUpdate_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- verification ---------------------------------------------------------
// Verifying the signature of the 100 MB document (the xref-table form,
// signed once at start-up by the key file of the interface benchmarks),
// against pdfsig -nocert run as a process on the same file; hashing the byte
// ranges dominates both. The growth of the peak resident set is a counter.
#include "../api/api_bench_support.h"
#include "pdfsigner.h"
#include "src/api/messages/siginfo.h"

namespace {

struct SignedCorpus {
  std::string path;
  std::size_t size = 0;
  MRVctx* ctx = nullptr;
  SignedCorpus()
  {
    const apibench::MsgMaterial& mm = apibench::msgMaterial();
    if (!mm.failed.empty())
      throw std::runtime_error(mm.failed);
    ctx = apibench::keyFileContext(mm);
    if (ctx == nullptr)
      throw std::runtime_error("no signing context");
    Corpus& c = corpus();
    path = c.dir + "/signed.pdf";
    File in, out;
    if (in.open(c.paths[0].c_str(), "rb") != 0 || out.open(path.c_str(), "wb+") != 0)
      throw std::runtime_error("cannot open the signing files");
    PdfSigner signer(ctx);
    if (signer.sign(&in, &out, 0) > 10)
      throw std::runtime_error("signing failed");
    size = static_cast<std::size_t>(out.length());
  }
  ~SignedCorpus() { std::remove(path.c_str()); }
};

SignedCorpus& signedCorpus()
{
  static SignedCorpus c;
  return c;
}

void BM_PdfVerify_Ours(benchmark::State& state)
{
  SignedCorpus& c = signedCorpus();
  long peakGrowth = 0;
  for (auto _ : state) {
    const long before = benchrss::rssKiB("VmHWM");
    File file;
    if (file.open(c.path.c_str(), "rb") != 0) {
      state.SkipWithError("cannot open");
      return;
    }
    PdfSigner signer(c.ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    if (signer.verify(&file, results) > 10 || results.size() != 1 || results[0]->status < 3) {
      state.SkipWithError("verification failed");
      return;
    }
    peakGrowth = std::max(peakGrowth, benchrss::rssKiB("VmHWM") - before);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.size));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakGrowth) / 1024.0;
}
BENCH_METERED(BM_PdfVerify_Ours, benchcpu::realMillis);

void BM_PdfVerify_Poppler(benchmark::State& state)
{
  SignedCorpus& c = signedCorpus();
  const std::string command = "pdfsig -nocert '" + c.path + "' > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pdfsig failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.size));
  state.SetLabel("pdfsig as a process");
}
BENCH_METERED(BM_PdfVerify_Poppler, benchcpu::realMillis);

}  // namespace
