#pragma once
// The frame the interface's message-context functions share: the handle
// check, and the form around an internal call on a message context.
#include <utility>

#include "src/api/core/callframe.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"

namespace msgctxframe {

// The message context behind a handle; null for anything else.
inline SMIMEctx* asMsgCtx(void* handle)
{
  return SMIMEctx::checkHandle(handle) == 0 ? static_cast<SMIMEctx*>(static_cast<MRVObject*>(handle)) : nullptr;
}

// Moves what the call fetched from the network into the databases.
inline int moveNetStore(MRVctx* ctx, int rc)
{
  if (rc > 10)
    return rc;
  const int moved = ctx->moveFromNetStoreToDB();
  return moved > 10 ? moved : rc;
}

// Form M around an internal call on a message context: the handle and the
// owning context checked, the report and warnings reset (only the warnings
// when `emptyReport` is false), the body guarded and the warning rule applied.
template <class Body>
int runOnMsgCtx(const void* handle, Body&& body, bool emptyReport = true)
{
  if (SMIMEctx::checkHandle(handle) != 0)
    return 20;
  const SMIMEctx* c = static_cast<const SMIMEctx*>(static_cast<const MRVObject*>(handle));
  int rc = checkMRVctx(c->mrvCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = c->mrvCtx;
  if (emptyReport)
    resetApiCtx(ctx);
  else
    ctx->warnings = 0;
  rc = mrvGuardBasic(std::forward<Body>(body));
  return applyWarningRule(ctx, rc);
}

}  // namespace msgctxframe
