// Fuzz target for cross-reference stream rows and PNG predictors: the first
// bytes choose the field widths, the predictor and its columns, the rest are
// the stream's (unfiltered) data.
#include "MemFile.h"
#include "pdfdocument.h"
#include "pdfparser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 6) return 0;
  const int w0 = data[0] % 6;  // 5 is out of range on purpose
  const int w1 = data[1] % 6;
  const int w2 = data[2] % 6;
  const bool predictor = (data[3] & 1) != 0;
  const int columns = data[4];
  const int count = data[5];
  const std::string rows(reinterpret_cast<const char*>(data) + 6, size - 6);
  std::string text = "9 0 obj\n<</Type /XRef/Size " + std::to_string(count) + "/W [" + std::to_string(w0) + " " +
                     std::to_string(w1) + " " + std::to_string(w2) + "]";
  if (predictor) text += "/DecodeParms <</Predictor 12/Columns " + std::to_string(columns) + ">>";
  text += "/Length " + std::to_string(rows.size()) + ">>\nstream\n" + rows + "\nendstream\nendobj\n";
  MemFile in(&text[0], static_cast<long>(text.size()), 0, 0);
  PdfDocument doc;
  CrossRefDictionary section;
  try {
    PdfParser parser(&in);
    doc.loadXrefStream(&parser, section);
  } catch (const PdfFmtException&) {
  } catch (const PdfIoException&) {
  }
  return 0;
}
