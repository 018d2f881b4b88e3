// Fuzz target for the PDF tokenizer and object parser: objects are read one
// after another until the input ends or fails, and every object that has a
// written form must read back to the same form.
#include "MemFile.h"
#include "pdfobject.h"
#include "pdfparser.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::string writtenForm(PdfObject& o)
{
  MemFile out;
  o.write(&out);
  return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
}

void checkRoundTrip(const std::shared_ptr<PdfObject>& o)
{
  // Markers have no written form, and a bare stream token has no /Length to
  // place its end.
  if (o->type == PDF_TYPE_STREAM || (o->type == PDF_TYPE_KEYWORD && o->keyword != "null")) return;
  std::string first;
  try {
    first = writtenForm(*o);
  } catch (const PdfWriteException&) {
    return;  // reals far beyond the written range
  }
  MemFile in(first.empty() ? nullptr : &first[0], static_cast<long>(first.size()), 0, 0);
  PdfParser again(&in);
  std::shared_ptr<PdfObject> back = again.getPdfObject();
  if (writtenForm(*back) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string bytes(reinterpret_cast<const char*>(data), size);
  MemFile in(bytes.empty() ? nullptr : &bytes[0], static_cast<long>(bytes.size()), 0, 0);
  PdfParser parser(&in);
  try {
    for (int i = 0; i < 10000; ++i) checkRoundTrip(parser.getPdfObject());
  } catch (const PdfFmtException&) {
  } catch (const PdfReadException&) {
  }
  return 0;
}
