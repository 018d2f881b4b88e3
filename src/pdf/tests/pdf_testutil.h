// Helpers of the PDF tests: objects written to and parsed from memory.
#ifndef MRVPDF_TESTS_PDF_TESTUTIL_H
#define MRVPDF_TESTS_PDF_TESTUTIL_H

#include "MemFile.h"
#include "pdfobject.h"
#include "pdfparser.h"

#include <memory>
#include <string>

namespace pdftest {

inline std::string written(PdfObject& o)
{
  MemFile out;
  o.write(&out);
  return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
}

// A parser over a private copy of the text, kept alive with it.
struct Source {
  explicit Source(const std::string& text)
      : bytes(text), file(bytes.empty() ? nullptr : &bytes[0], static_cast<long>(bytes.size()), 0, 0), parser(&file)
  {
  }
  std::string bytes;
  MemFile file;
  PdfParser parser;
};

inline std::shared_ptr<PdfObject> parsed(const std::string& text)
{
  Source s(text);
  return s.parser.getPdfObject();
}

}  // namespace pdftest

#endif
