// Taking the digest algorithms of a hostile signature into a message
// context: every input ends with a code, never a fault, and the digests it
// listed can start.
#include <cstdint>

#include "MemFile.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  static MRVctx* ctx = new MRVctx;
  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.pkcs7Only = true;
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  const int rc = mrvSetDigestAlgoFromMsgSignatureGF(&s, &in);
  FUZZ_CHECK(rc == 0 || rc == 89 || rc == 100);
  s.getSignEnvMsgCtx()->digests.init();
  ctx->reportMem.free_mem();
  return 0;
}
