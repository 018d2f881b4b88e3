// Unprotecting hostile input of any format (S/MIME, CMS, RFC 1421, XML, PDF,
// ASiC, each also as Base64 text) through the memory entry point, with a
// context that stays off the network and holds no keys: every input ends
// with a code, and a result comes only with success.
#include <cstdint>

#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/protect/protectapi_int.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > (1u << 16))
    return 0;
  static MRVctx* ctx = [] {
    mvXmlInit();
    auto* c = new MRVctx;
    c->cfgManager.setIntOpt(18, 1, true);
    return c;
  }();
  void* out = nullptr;
  long outLen = -5;
  MsgInfo* info = nullptr;
  const int rc = mrvUnprotectMessageMemAPI(ctx, data, static_cast<long>(size), &out, &outLen, &info);
  FUZZ_CHECK(rc == 0 || rc >= 10);
  if (rc > 10) {
    FUZZ_CHECK(info == nullptr && out == nullptr);
  } else {
    FUZZ_CHECK(outLen >= 0);
  }
  if (out != nullptr)
    FUZZ_CHECK(mrvDeleteBufferAPI(out, outLen) == 0);
  if (info != nullptr)
    FUZZ_CHECK(mrvDeleteObjectAPI(info) == 0);
  ctx->reportMem.free_mem();
  return 0;
}
