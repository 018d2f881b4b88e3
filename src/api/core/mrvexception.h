#pragma once
// The shared exception mapping of the profile, server, proxy, remote-seal,
// device, database, number and trusted-list functions of the C interface in
// the module's build: every exception that escapes their work becomes a result
// code, and its text becomes the interface's error text. Header-only: the
// trusted-list functions of the core use it too.
#include <exception>
#include <new>
#include <utility>

#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"

class MrvProfile;

// The result code of an interface function.
using MrvError = int;

namespace mrvframe {

// Rethrows the exception being handled and keeps its text; the code the
// result-code form returns for it.
inline MrvError classifyCurrentException() noexcept
{
  try {
    throw;
  } catch (const MrvApiException& e) {
    keepText(e.what());
    return e.getCode();
  } catch (const ZirizException& e) {
    keepText(e.what());
    return mrvrc::kInternalError;
  } catch (const std::bad_alloc& e) {
    keepText(e.what());
    return mrvrc::kMem;
  } catch (const std::exception& e) {
    keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    keepText("catched unknown exception");
    return mrvrc::kUnknownException;
  }
}

}  // namespace mrvframe

// Call only while an exception is being handled: it is rethrown, classified and
// never lets out. MrvApiException gives its code, ZirizException 141,
// std::bad_alloc 100, another std::exception 141, anything else 161 with the
// text "catched unknown exception". The profile form stores the same text and
// returns null.
template <typename R>
R mrvHandleException() noexcept;

template <>
inline MrvError mrvHandleException<MrvError>() noexcept
{
  return mrvframe::classifyCurrentException();
}

template <>
inline MrvProfile* mrvHandleException<MrvProfile*>() noexcept
{
  mrvframe::classifyCurrentException();
  return nullptr;
}

// The guard of those functions: the mapping above in the module's build, the
// prepared form's mapping in the signer's.
template <class Work>
int mrvGuardFamily(Work&& work) noexcept
{
#ifdef SUITE_MODULE_BUILD
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return mrvHandleException<MrvError>();
  }
#else
  return mrvGuardPrepared(std::forward<Work>(work));
#endif
}

// The prepared form (context check and reset inside the guard, the warning
// rule after it) under the family's guard.
template <class Work>
int mrvApiCallFamily(MRVctx* ctx, Work&& work, bool warningRule = true) noexcept
{
  mrvframe::CallDetailScope detail;
  detail.add(ctx);
  const int rc = mrvGuardFamily([&]() {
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
