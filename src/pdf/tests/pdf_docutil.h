// Helpers of the document tests: a small PDF built by hand, files opened from
// memory, objects in a form that compares with qpdf's view, and the
// producers of the test corpus.
#ifndef MRVPDF_TESTS_PDF_DOCUTIL_H
#define MRVPDF_TESTS_PDF_DOCUTIL_H

#include "pdf_testutil.h"
#include "pdfdocument.h"
#include "pdfsecurity.h"
#include "suite_cli.h"
#include "suite_need.h"

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pdftest {

inline std::string quoted(const std::string& s)
{
  return "'" + s + "'";
}

inline std::string zlibDeflate(const std::string& in)
{
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(in.data()),
            static_cast<uLong>(in.size()), 6);
  out.resize(n);
  return out;
}

// Objects numbered from 1 behind a header, then a table and a trailer.
struct FileBuilder {
  std::string text = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::map<int, std::size_t> offsets;

  void object(int n, const std::string& body)
  {
    offsets[n] = text.size();
    text += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  void stream(int n, const std::string& dict, const std::string& data)
  {
    offsets[n] = text.size();
    text += std::to_string(n) + " 0 obj\n" + dict + "\nstream\n" + data + "\nendstream\nendobj\n";
  }
  static std::string entry(std::size_t off, int gen, char type)
  {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", off, gen, type);
    return line;
  }
  // A table over 0..max of `offsets`, objects missing from it free.
  std::size_t table(int max, const std::string& trailerBody, int from = 0)
  {
    const std::size_t at = text.size();
    text += "xref\n" + std::to_string(from) + " " + std::to_string(max + 1 - from) + "\n";
    for (int n = from; n <= max; ++n) {
      const auto it = offsets.find(n);
      text += it == offsets.end() ? entry(0, n == 0 ? 65535 : 0, 'f') : entry(it->second, 0, 'n');
    }
    text += "trailer\n" + trailerBody + "\n";
    return at;
  }
  void startxref(std::size_t at) { text += "startxref\n" + std::to_string(at) + "\n%%EOF\n"; }
};

// A one-page document with an indirect /Length, an AcroForm and strings of
// every shape in its info dictionary.
inline std::string baseDocument()
{
  FileBuilder b;
  const std::string content = zlibDeflate("BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n");
  b.object(1, "<</AcroForm <</Fields []>>/Pages 2 0 R/Type /Catalog>>");
  b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
  b.object(3, "<</Contents 4 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R"
              "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>/Type /Page>>");
  b.stream(4, "<</Filter /FlateDecode/Length 5 0 R>>", content);
  b.object(5, std::to_string(content.size()));
  b.object(6, "<</Author (\\101\\102C)/Producer (two\nlines)/Subject <00ff10>/Title (A \\(test\\) string\\n)>>");
  const std::size_t at = b.table(6, "<</ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"
                                    "/Info 6 0 R/Root 1 0 R/Size 7>>");
  b.startxref(at);
  return b.text;
}

// A table whose trailer names a cross-reference stream holding the packed
// objects (listed as free in the table for older readers).
inline std::string hybridDocument()
{
  FileBuilder b;
  b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
  b.object(3, "<</MediaBox [0 0 10 10]/Parent 2 0 R/Type /Page>>");
  const std::string objects = "<</Title (hybrid)>> [1 2 3]";
  const std::string header = "6 0 7 20 ";
  b.stream(5, "<</First " + std::to_string(header.size()) + "/Length " +
                  std::to_string(zlibDeflate(header + objects).size()) + "/N 2/Type /ObjStm/Filter /FlateDecode>>",
           zlibDeflate(header + objects));
  std::string rows;
  const auto row = [&rows](int type, unsigned v, int idx) {
    rows.push_back(static_cast<char>(type));
    rows.push_back(static_cast<char>(v >> 8));
    rows.push_back(static_cast<char>(v & 0xFF));
    rows.push_back(static_cast<char>(idx));
  };
  row(2, 5, 0);
  row(2, 5, 1);
  const std::string data = zlibDeflate(rows);
  b.stream(8, "<</Filter /FlateDecode/Index [6 2]/Length " + std::to_string(data.size()) +
                  "/Size 9/Type /XRef/W [1 2 1]>>",
           data);
  const std::size_t stm = b.offsets[8];
  b.offsets.erase(8);
  const std::size_t at = b.table(8, "<</Info 6 0 R/Root 1 0 R/Size 9/XRefStm " + std::to_string(stm) + ">>");
  b.startxref(at);
  return b.text;
}

// An opened document over a private copy of the bytes.
struct OpenDoc {
  explicit OpenDoc(const std::string& text)
      : bytes(text), file(bytes.empty() ? nullptr : &bytes[0], static_cast<long>(bytes.size()), 0, 0)
  {
    doc.read(&file);
  }
  std::string bytes;
  MemFile file;
  PdfDocument doc;
};

inline std::string hexOf(const std::string& s)
{
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

// Objects in a form both sides share: strings as the hex of their bytes
// (through `plain`, which decrypts them), reals by value, dictionaries by key.
inline std::string canonical(const std::shared_ptr<PdfObject>& o,
                             const std::function<std::string(const std::string&)>& plain)
{
  if (!o) return "<missing>";
  switch (o->type) {
    case PDF_TYPE_STRING:
      return "<" + hexOf(plain(pdfStringBytes(static_cast<PdfString&>(*o).value))) + ">";
    case PDF_TYPE_REAL: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.4f", static_cast<PdfReal&>(*o).value);
      return buf;
    }
    case PDF_TYPE_ARRAY: {
      std::string s = "[";
      for (const auto& i : static_cast<PdfArray&>(*o).items) s += canonical(i, plain) + " ";
      return s + "]";
    }
    case PDF_TYPE_DICTIONARY: {
      std::string s = "<<";
      for (const auto& e : static_cast<PdfDictionary&>(*o).entries) {
        PdfName key(e.first);
        s += written(key) + " " + canonical(e.second, plain) + " ";
      }
      return s + ">>";
    }
    case PDF_TYPE_INDIRECT_OBJECT:
      return canonical(static_cast<PdfIndirectObject&>(*o).object, plain);
    default:
      return written(*o);
  }
}

// Producers of the corpus, each from the base document in `dir`/base.pdf.
struct Producer {
  const char* name;
  const char* command;  // run inside the scratch directory; writes out.pdf
  const char* need;     // the program it runs, or an absolute path it reads; null: none
  const char* package;  // the Debian package that provides `need`
};

// Whether the producer's program or file is there (see suite_need.h); apply
// the verdict with SUITE_APPLY_NEED before running the producer.
inline suitetest::NeedVerdict needOf(const Producer& p)
{
  if (p.need == nullptr)
    return {suitetest::NeedOutcome::Run, ""};
  const bool present = p.need[0] == '/' ? suitetest::havePath(p.need) : suitetest::haveProgram(p.need);
  return suitetest::need(present, std::string("no ") + p.need + " for the producer " + p.name, p.package);
}

inline const std::vector<Producer>& producers()
{
  static const std::vector<Producer> list = {
      {"plain", "cp base.pdf out.pdf", nullptr, ""},
      {"ps2pdf", "printf '%%!PS\\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (Hello) show showpage\\n' "
                 "> a.ps && ps2pdf a.ps out.pdf",
       "ps2pdf", "ghostscript"},
      {"linearized", "qpdf --linearize base.pdf out.pdf", "qpdf", "qpdf"},
      {"objstm", "qpdf --object-streams=generate base.pdf out.pdf", "qpdf", "qpdf"},
      {"rc4-40", "qpdf --allow-weak-crypto --encrypt '' o 40 -- base.pdf out.pdf", "qpdf", "qpdf"},
      {"rc4-128", "qpdf --allow-weak-crypto --encrypt '' o 128 --use-aes=n -- base.pdf out.pdf", "qpdf", "qpdf"},
      {"aes-128", "qpdf --encrypt '' o 128 --use-aes=y -- base.pdf out.pdf", "qpdf", "qpdf"},
      {"aes-128-objstm", "qpdf --object-streams=generate --encrypt '' o 128 --use-aes=y -- base.pdf out.pdf", "qpdf",
       "qpdf"},
      {"aes-256-r6", "qpdf --encrypt '' o 256 -- base.pdf out.pdf", "qpdf", "qpdf"},
      {"aes-256-r5", "qpdf --allow-weak-crypto --encrypt '' o 256 --force-R5 -- base.pdf out.pdf", "qpdf", "qpdf"},
      {"aes-256-objstm", "qpdf --object-streams=generate --encrypt '' o 256 -- base.pdf out.pdf", "qpdf", "qpdf"},
      {"aes-256-owner-empty", "qpdf --encrypt u '' 256 --allow-insecure -- base.pdf out.pdf", "qpdf", "qpdf"},
      {"pikepdf",
       "/usr/bin/python3 -c \"import pikepdf; p = pikepdf.open('base.pdf'); "
       "p.save('out.pdf', object_stream_mode=pikepdf.ObjectStreamMode.generate)\"",
       "/usr/lib/python3/dist-packages/pikepdf", "python3-pikepdf"},
  };
  return list;
}

}  // namespace pdftest

#endif
