// Cross-checks with qpdf's command line: files we write pass its check and its
// view of every object equals ours; files it writes read back as it reads them.
#include "pdf_testutil.h"
#include "suite_cli.h"
#include "suite_need.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using pdftest::parsed;
using pdftest::written;

namespace {

std::string shellQuote(const std::string& s)
{
  return "'" + s + "'";
}

// Writes an object without its stream, as qpdf shows a stream's dictionary.
std::string dictionaryForm(const std::shared_ptr<PdfObject>& o)
{
  std::unique_ptr<PdfObject> copy(o->clone());
  if (copy->type == PDF_TYPE_DICTIONARY) static_cast<PdfDictionary&>(*copy).stream.reset();
  return written(*copy);
}

// qpdf's text of an object, parsed and written by us.
std::string qpdfObject(const std::string& path, int number, std::string* streamData = nullptr)
{
  int status = 0;
  std::string text =
      suitetest::runCommand("qpdf --show-object=" + std::to_string(number) + " " + shellQuote(path), &status);
  EXPECT_EQ(status, 0) << text;
  const std::string marker = "Dictionary:\n";
  const std::size_t at = text.find(marker);
  if (at != std::string::npos) text = text.substr(at + marker.size());
  if (streamData)
    *streamData = suitetest::runCommand("qpdf --show-object=" + std::to_string(number) + " --raw-stream-data " +
                                        shellQuote(path));
  return dictionaryForm(parsed(text));
}

struct Built {
  std::string file;
  std::map<int, std::shared_ptr<PdfIndirectObject>> objects;
};

// A one-page document with a content stream and an info dictionary that holds
// values of every kind.
Built buildDocument()
{
  const char* bodies[] = {
      "<</Pages 2 0 R/Type /Catalog>>",
      "<</Count 1/Kids [3 0 R]/Type /Pages>>",
      "<</Contents 4 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R/Resources <<>>/Type /Page>>",
      "<</Length 5 0 R>>\nstream\nq 1 0 0 1 0 0 cm Q\r\nendstream",
      "18",
      "<</Arr [1 (x) /Y [2] -.5 3. 4 0 R]/Flag false/Num -12/Sub <</Deep [<</Z /Name#20x>>]>>/Subject <00ff10>/Title (A \\(test\\) string\\n)>>",
  };
  Built b;
  b.file = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  for (int n = 1; n <= 6; ++n) {
    auto io = std::dynamic_pointer_cast<PdfIndirectObject>(
        parsed(std::to_string(n) + " 0 obj\n" + bodies[n - 1] + "\nendobj\n"));
    if (!io) throw std::runtime_error("fixture object does not parse");
    b.objects[n] = io;
    offsets.push_back(b.file.size());
    b.file += written(*io);
  }
  const std::size_t xref = b.file.size();
  b.file += "xref\n0 7\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    b.file += line;
  }
  b.file += "trailer\n<</Info 6 0 R/Root 1 0 R/Size 7>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return b;
}

TEST(PdfQpdfCrossCheck, WhatWeWriteQpdfReads)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  suitetest::ScratchDir dir;
  const Built b = buildDocument();
  suitetest::writeFile(dir.file("ours.pdf"), b.file);
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "qpdf --check ours.pdf", out)) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  for (const auto& e : b.objects) {
    SCOPED_TRACE(e.first);
    std::string data;
    EXPECT_EQ(qpdfObject(dir.file("ours.pdf"), e.first, &data), dictionaryForm(e.second->object));
    auto d = std::dynamic_pointer_cast<PdfDictionary>(e.second->object);
    if (d && d->stream) {
      EXPECT_EQ(data, d->stream->data);
    }
  }
}

TEST(PdfQpdfCrossCheck, WhatQpdfWritesWeRead)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("ours.pdf"), buildDocument().file);
  // Its plain form and one with an extra line end before each "endstream". (The QDF form ends
  // data with an LF right before "endstream" under an indirect /Length, which
  // only the document layer can resolve.)
  const char* modes[] = {"--object-streams=disable --stream-data=preserve",
                         "--object-streams=disable --stream-data=preserve --newline-before-endstream"};
  for (const char* mode : modes) {
    SCOPED_TRACE(mode);
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, std::string("qpdf ") + mode + " ours.pdf theirs.pdf", out)) << out;
    const std::string path = dir.file("theirs.pdf");
    const std::string file = suitetest::readFile<std::string>(path);
    const std::string xref = suitetest::runCommand("qpdf --show-xref " + shellQuote(path));
    std::istringstream lines(xref);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
      int number = 0;
      int gen = 0;
      long offset = 0;
      if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %ld", &number, &gen, &offset) != 3) continue;
      SCOPED_TRACE(line);
      ++seen;
      MemFile in(const_cast<char*>(file.data()), static_cast<long>(file.size()), 0, 0);
      ASSERT_EQ(in.set_pos(offset), 0);
      PdfParser parser(&in);
      auto io = std::dynamic_pointer_cast<PdfIndirectObject>(parser.getPdfObject());
      ASSERT_TRUE(io);
      EXPECT_EQ(io->reference->objectNumber, number);
      EXPECT_EQ(io->reference->generation, gen);
      std::string data;
      EXPECT_EQ(dictionaryForm(io->object), qpdfObject(path, number, &data));
      auto d = std::dynamic_pointer_cast<PdfDictionary>(io->object);
      if (d && d->stream) {
        const auto len = std::dynamic_pointer_cast<PdfInteger>(d->get("/Length"));
        EXPECT_EQ(d->stream->getData(len ? len->value : 0), data);
      }
    }
    EXPECT_GE(seen, 5);
  }
}

}  // namespace
