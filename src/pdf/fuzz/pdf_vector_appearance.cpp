// Fuzz target for the vector appearance: the input is the artwork PDF; when
// it is accepted, the appearance of a signature is built from its page
// (content inflated, resources copied into a new update). Any failure must
// be a PDF exception.
#include "MemFile.h"
#include "pdfappearance.h"
#include "pdfsigner.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  PdfSigAppCtx app;
  if (mrvSetPdfSigAppVectorDocAPI(&app, reinterpret_cast<const char*>(data), static_cast<std::int64_t>(size)) != 0)
    return 0;
  app.width = 150;
  app.height = 40;
  app.rotation = 90;
  try {
    PdfDocument target;
    target.addNewUpdate();
    target.lastObjectNumber = 100;
    PdfSigner signer(nullptr);
    signer.appCtx = &app;
    auto top = signer.createTopLevelAppearanceXObject(&target, false, 100, 0);
    MemFile out;
    top->write(&out);
  } catch (const PdfFmtException&) {
  } catch (const PdfIoException&) {
  }
  return 0;
}
