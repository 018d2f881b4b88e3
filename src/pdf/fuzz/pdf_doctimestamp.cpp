// Fuzz target for reading a document time-stamp: the input starts with the
// value dictionary and is at the same time the file its /ByteRange points
// into. Any refusal must be a PDF exception or an empty result.
#include "MemFile.h"
#include "pdfparser.h"
#include "pdfsigner.h"
#include "pdfverifyint.h"
#include "src/api/core/mrvctx.h"
#include "src/src/net/timestamptoken.h"

#include <cstdint>
#include <string>

namespace {

MRVctx& context()
{
  static MRVctx* ctx = new MRVctx();
  return *ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string bytes(reinterpret_cast<const char*>(data), size);
  MemFile in(bytes.empty() ? nullptr : &bytes[0], static_cast<long>(bytes.size()), 0, 0);
  MRVctx& ctx = context();
  resetApiCtx(&ctx);
  try {
    PdfParser parser(&in);
    std::shared_ptr<PdfObject> o = parser.getPdfObject();
    if (!o || o->type != PDF_TYPE_DICTIONARY)
      return 0;
    PdfSigner signer(&ctx);
    (void)pdfverify::checkFrame(nullptr, &in, static_cast<PdfDictionary*>(o.get()), nullptr);
    (void)signer.getDocTimestamp(&in, static_cast<PdfDictionary*>(o.get()));
  } catch (const PdfFmtException&) {
  } catch (const PdfIoException&) {
  }
  return 0;
}
