// Verifying and unpacking hostile ASiC containers over memory with a context
// that stays off the network: every input ends with a code, a result comes
// only with a code of at most 10, and nothing is written on failure beyond
// what the copy of the data entry reached.
#include <cstdint>

#include "libut/MemFile.h"
#include "src/api/asic/asicapi.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // Deflate expands about a thousandfold: the bound keeps a run short.
  if (size > (1u << 16))
    return 0;
  static MRVctx* ctx = [] {
    mvXmlInit();
    auto* c = new MRVctx;
    c->cfgManager.setIntOpt(18, 1, true);
    return c;
  }();
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  ZeroFile out;
  MsgInfo* info = nullptr;
  const int rc = unzipAsicFile(ctx, &in, &out, &info);
  FUZZ_CHECK(rc >= 0);
  if (rc > 10)
    FUZZ_CHECK(info == nullptr);
  if (info != nullptr) {
    FUZZ_CHECK(info->status >= 0 && info->status <= 4);
    FUZZ_CHECK(mrvDeleteObjectAPI(info) == 0);
  }
  ctx->reportMem.free_mem();
  return 0;
}
