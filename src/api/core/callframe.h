#pragma once
// The call frame of the interface's implementation functions: the context
// check, the reset of the report and the warning mask, one exception guard that
// turns every failure into a result code, and the warning rule.
// The guards keep failure texts in ZirizTextBuffer, so they link the interface
// library (src/api); the libraries below it use checkMRVctx alone.
#include <exception>
#include <utility>

#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/zirizbuffer.h"

// The context check of a function that throws instead: MrvApiException with
// code 20 or 21 and no text; on success the reset.
inline void prepareApiCtx(MRVctx* ctx)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    throw MrvApiException(rc);
  resetApiCtx(ctx);
}

namespace mrvframe {

// Keeps a failure text of this thread for the error text of the call's
// contexts; a failure to keep it (out of memory) leaves the previous text.
inline void keepText(const char* text) noexcept
{
  try {
    ZirizTextBuffer::getInstance()->setZirizTxt(text);
  } catch (...) {
  }
}

}  // namespace mrvframe

// The warning rule: 10 instead of a success (0 to 10) while a warning bit is set.
inline int applyWarningRule(const MRVctx* ctx, int rc)
{
  return rc >= 0 && rc <= mrvrc::kWarning && ctx->warnings != 0 ? mrvrc::kWarning : rc;
}

// The cancel rule: a call that failed while its context's calls were
// cancelled (mrvCancelPendingCalls) answers 165, whatever wait it was in.
inline int applyCancelRule(const MRVctx* ctx, int rc)
{
  const bool failed = rc < mrvrc::kOk || rc > mrvrc::kWarning;
  return failed && ctx->callsCancelled.load(std::memory_order_acquire) ? mrvrc::kActionCancelled : rc;
}

// The guard of the basic form: an assertion failure keeps its text and gives
// 141, anything else (an MrvApiException that no inner level caught too) 161
// with no text kept.
template <class Work>
int mrvGuardBasic(Work&& work) noexcept
{
  try {
    return std::forward<Work>(work)();
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

// The guard of the prepared form: an MrvApiException keeps its text and gives
// its code; an assertion failure or any other standard exception keeps its text
// and gives 141; anything else 161.
template <class Work>
int mrvGuardPrepared(Work&& work) noexcept
{
  try {
    return std::forward<Work>(work)();
  } catch (const MrvApiException& e) {
    mrvframe::keepText(e.what());
    return e.getCode();
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (const std::exception& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

// The basic form after the context and argument checks: reset, guarded work,
// and the warning rule unless `warningRule` is false.
template <class Work>
int mrvRunBasic(MRVctx* ctx, Work&& work, bool warningRule = true) noexcept
{
  mrvframe::CallDetailScope detail;
  detail.add(ctx);
  resetApiCtx(ctx);
  int rc = applyCancelRule(ctx, mrvGuardBasic(std::forward<Work>(work)));
  rc = warningRule ? applyWarningRule(ctx, rc) : rc;
  detail.finish(rc);
  return rc;
}

// The whole basic form for a function whose only precondition is its context:
// a bad handle returns 20 or 21 before anything is touched.
template <class Work>
int mrvApiCallBasic(MRVctx* ctx, Work&& work, bool warningRule = true) noexcept
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  return mrvRunBasic(ctx, std::forward<Work>(work), warningRule);
}

// The prepared form: the context check and reset run inside the guard, so a
// bad handle reaches the caller through the mapping (20 or 21).
template <class Work>
int mrvApiCallPrepared(MRVctx* ctx, Work&& work, bool warningRule = true) noexcept
{
  mrvframe::CallDetailScope detail;
  detail.add(ctx);
  const int rc = mrvGuardPrepared([&]() {
    prepareApiCtx(ctx);
    return std::forward<Work>(work)();
  });
  if (checkMRVctx(ctx) != 0)
    return rc;
  const int ruled = applyCancelRule(ctx, rc);
  const int answer = warningRule ? applyWarningRule(ctx, ruled) : ruled;
  detail.finish(answer);
  return answer;
}
