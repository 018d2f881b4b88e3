// Opening hostile signed messages, bare CMS and S/MIME, fed in pieces whose
// sizes come from the input: every input ends with a code, never a fault,
// and the signers found are judged.
#include <cstdint>
#include <memory>
#include <string>

#include "MemFile.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2 || size > (1u << 20))
    return 0;
  static MRVctx* ctx = new MRVctx;
  // The first byte: bit 0 bare CMS, the rest the size of the pieces.
  const bool bare = (data[0] & 1) != 0;
  const std::size_t piece = 1 + (static_cast<std::size_t>(data[0] >> 1) * 37);
  data += 1;
  size -= 1;
  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.pkcs7Only = bare;
  s.streamMode = true;
  s.localPathOnly = true;
  MemFile out;
  int rc = s.unprotectMsgInit(MSG_VER_SIGN);
  FUZZ_CHECK(rc == 0);
  for (std::size_t at = 0; rc == 0 && at < size; at += piece) {
    const std::size_t n = size - at < piece ? size - at : piece;
    MemFile in(const_cast<uint8_t*>(data + at), static_cast<long>(n), 0, 0);
    rc = s.unprotectMsgStep(&in, &out);
  }
  if (rc == 0)
    rc = s.unprotectMsgFinish(&out);
  FUZZ_CHECK(rc == 0 || rc > 10);
  FUZZ_CHECK(rc != 0 || !s.signatureResults.empty());
  ctx->reportMem.free_mem();
  return 0;
}
