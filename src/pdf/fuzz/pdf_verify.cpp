// Fuzz target for verification: the input is a whole file whose signature
// dictionaries, byte ranges, document time-stamps and later revisions are
// hostile. Every outcome must be a result code; nothing may crash or hang.
#include "MemFile.h"
#include "pdfsigner.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

MRVctx& context()
{
  static MRVctx* ctx = [] {
    auto* c = new MRVctx();
    // No network: the validation data are the document's own.
    c->cfgManager.setIntOpt(18, 1, true);
    return c;
  }();
  return *ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string bytes(reinterpret_cast<const char*>(data), size);
  MemFile in(bytes.empty() ? nullptr : &bytes[0], static_cast<long>(bytes.size()), 0, 0);
  MRVctx& ctx = context();
  resetApiCtx(&ctx);
  PdfSigner signer(&ctx);
  std::vector<std::unique_ptr<SigInfo>> results;
  try {
    (void)signer.verify(&in, results);
  } catch (const std::exception&) {
    // Errors below the PDF layer pass to the interface boundary, which maps
    // them to codes; they must be exceptions, never crashes.
  }
  ctx.docTimeStamps.clear();
  return 0;
}
