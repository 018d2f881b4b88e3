// Fuzz target for object streams: the first two bytes give /N and /First,
// the rest is the stream's decoded data; every object the cross-reference
// data place in the stream is resolved.
#include "MemFile.h"
#include "pdfdocument.h"
#include "pdffilter.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string entry(std::size_t offset)
{
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2) return 0;
  const int n = data[0] % 16;
  const int first = data[1];
  std::string deflated;
  try {
    compress(reinterpret_cast<const char*>(data) + 2, size - 2, deflated);
  } catch (const PdfFmtException&) {
    return 0;
  }
  std::string text = "%PDF-1.5\n";
  const std::size_t at = text.size();
  text += "3 0 obj\n<</Type /ObjStm/N " + std::to_string(n) + "/First " + std::to_string(first) + "/Length " +
          std::to_string(deflated.size()) + "/Filter /FlateDecode>>\nstream\n" + deflated + "\nendstream\nendobj\n";
  // A hybrid section: objects 4 to 19 live in stream 3 at indexes 0 to 15.
  std::string rows;
  for (int i = 0; i < 16; ++i) rows += std::string("\x02\x00\x03", 3) + static_cast<char>(i);
  std::string xrefData;
  compress(rows, xrefData);
  const std::size_t stm = text.size();
  text += "20 0 obj\n<</Type /XRef/Size 21/Index [4 16]/W [1 2 1]/Filter /FlateDecode/Length " +
          std::to_string(xrefData.size()) + ">>\nstream\n" + xrefData + "\nendstream\nendobj\n";
  const std::size_t table = text.size();
  text += "xref\n0 1\n0000000000 65535 f \n3 1\n" + entry(at) + "trailer\n<</Size 21/XRefStm " + std::to_string(stm) +
          ">>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  MemFile in(&text[0], static_cast<long>(text.size()), 0, 0);
  PdfDocument doc;
  try {
    doc.read(&in);
    for (int k = 4; k < 20; ++k) {
      try {
        doc.resolve(doc.getObject(k));
      } catch (const PdfFmtException&) {
      }
    }
  } catch (const PdfFmtException&) {
  } catch (const PdfIoException&) {
  }
  return 0;
}
