// Whole-stream protection: one message context from init to finish.
#include "src/api/protect/protectgf.h"
#include "src/api/core/netprefetch.h"

#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"

int mrvProtectMessageGF(MRVctx* ctx, const char* addressList, GenericFile* in, GenericFile* out,
                        std::uint32_t msgFlags)
{
  // A call without MSG_SIGN is turned away here, before recipients are considered, so MSG_ENCRYPT
  // alone gives 20 and not 113.
  if (ctx == nullptr || in == nullptr || out == nullptr || !(msgFlags & MSG_SIGN))
    return 20;
  if ((addressList != nullptr && *addressList != '\0') || (msgFlags & MSG_ENCRYPT))
    return 113;
  cache2Db(ctx);
  SMIMEctx s(false, &ctx->report);
  s.mrvCtx = ctx;
  s.streamMode = true;
  s.pkcs7Only = ctx->cfgManager.getIntOpt(7) != 0;
  s.base64Body = ctx->cfgManager.getIntOpt(8) != 0;
  s.mimeAttach = ctx->cfgManager.getIntOpt(9) != 0;
  s.mimeMultipart = ctx->cfgManager.getIntOpt(10) != 0;
  int rc = s.processMsgInit(msgFlags, out);
  // Codes up to 10 do not stop the run: the next step overwrites rc, and such a code from the
  // finish step is returned as 0.
  if (rc > 10)
    return rc;
  if ((rc = s.processMsgStep(in, out)) > 10)
    return rc;
  rc = s.processMsgFinish(out);
  return rc > 10 ? rc : 0;
}
