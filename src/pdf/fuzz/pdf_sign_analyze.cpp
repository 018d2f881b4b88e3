// Fuzz target for the signer's read side: the input is a whole file; it is
// analysed for a visible signature on its last page and its signatures and
// document security store are listed. Any failure must be a PDF exception.
#include "MemFile.h"
#include "pdfappearance.h"
#include "pdfdss.h"
#include "pdfsigner.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string bytes(reinterpret_cast<const char*>(data), size);
  MemFile in(bytes.empty() ? nullptr : &bytes[0], static_cast<long>(bytes.size()), 0, 0);
  try {
    PdfDocument doc;
    CrossRefDictionary* newest = PdfSigner::initPdfDoc(&doc, &in);
    if (newest == nullptr || !newest->trailer)
      return 0;
    std::vector<PdfSigOrTst> list;
    PdfDssMap dss;
    PdfSigner::findSignatures(doc, *newest->trailer, list, &dss, doc.fileKeyLength != 0);
    for (const PdfSigOrTst& s : list) {
      try {
        PdfSigner::getSignatureFromDictionary(static_cast<PdfDictionary*>(s.dictionary.get()));
      } catch (const PdfFmtException&) {
      }
    }
    PdfSigAppCtx app;
    app.imageData.write(2, "\xFF\xD8");
    app.page = 0;
    app.x = 1, app.y = 1, app.width = 20, app.height = 10;
    PdfSignatureObjects objects;
    std::vector<std::shared_ptr<PdfIndirectReference>> pages;
    PdfSigner::analyze(doc, *newest->trailer, &objects, pages, &app);
  } catch (const PdfFmtException&) {
  } catch (const PdfIoException&) {
  }
  return 0;
}
