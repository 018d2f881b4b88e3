#include "src/api/cades/sigpolicyapi.h"

#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"

int mrvSetSigPolicyAPI(MRVctx* ctx, const char* policyId, HashAlgo digestAlgo, const char* digest, const char* uri)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (policyId == nullptr || digest == nullptr)
    return mrvrc::kInvPar;
  return mrvRunBasic(ctx, [&]() -> int {
    ctx->cfgManager.setSigPolicy(policyId, hashAlgo2lvHashAlgo(digestAlgo), digest, uri != nullptr ? uri : "");
    return mrvrc::kOk;
  });
}
