#include "src/api/protect/pemprotectapi.h"

#include <memory>
#include <string>

#include "MemFile.h"
#include "src/api/core/calllog.h"
#include "libut/File.h"
#include "src/api/core/callframe.h"
#include "src/api/core/handlekind.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/src/keys/msgctx.h"
#include "src/src/pem/pemprotect.h"
#include "src/src/keys/recipients.h"

namespace {

constexpr int kOpenOutFile = 57;
constexpr int kWriteOutFile = 62;

bool encrypting(int type) { return type == 'E' || type == 'S'; }

// Check, reset, the report's root and profile, the recipients of the
// encrypting kinds, then `write` over the resolved paths with the opener of
// the key session (closed again at the end unless the profile keeps it);
// failures are recorded in the report. The warning rule applies.
template <class Write>
int runProtect(MRVctx* ctx, const char* addressList, int type, Write&& write) noexcept
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  try {
    resetApiCtx(ctx);
    int rc = 0;
    {
      InfoFile::Level level(ctx->report, kRootProtect);
      reportFormProfile(ctx);
      RecipientPaths paths(true);
      if (encrypting(type))
        rc = prepareRecipientsList(paths, addressList, ctx);
      std::unique_ptr<SessionGuard> guard;
      auto session = [&]() {
        return openKeySession(ctx, encrypting(type) ? (MSG_SIGN | MSG_ENCRYPT) : MSG_SIGN, guard);
      };
      if (rc <= mrvrc::kWarning)
        rc = write(paths, session);
      if (rc > mrvrc::kWarning)
        logErr(ctx, rc);
    }
    return applyWarningRule(ctx, rc);
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

}  // namespace

int mrvProtectMsgFileAPI(MRVctx* ctx, const char* addressList, const char* inFile, const char* outFile,
                         const char* outFile2, int type) noexcept
{
  if (checkMRVctx(ctx) != 0)
    return checkMRVctx(ctx);
  if (inFile == nullptr || outFile == nullptr || (type != 'E' && type != 'S' && type != 'M') ||
      (type == 'E' && addressList == nullptr))
    return mrvrc::kInvPar;
  File input;
  OutputFile output(false);
  OutputFile output2(false);
  return runProtect(ctx, addressList, type, [&](RecipientPaths& paths, auto&& session) -> int {
    int r = openFormInput(ctx, input, inFile);
    if (r != 0)
      return r;
    // No output may be the input, nor the second output the first.
    for (const char* target : {outFile, outFile2}) {
      if (target != nullptr && sameFilePaths(inFile, target)) {
        reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + target);
        return kOpenOutFile;
      }
    }
    // The writer goes back over its header: the output is read and written.
    if ((r = openFormOutput(ctx, output, outFile, "w+b")) != 0)
      return r;
    if ((r = session()) != 0)
      return r;
    // A second output naming the first is refused.
    if (outFile2 != nullptr && sameFilePaths(outFile, outFile2)) {
      reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile2);
      return kOpenOutFile;
    }
    if (outFile2 != nullptr && (r = openFormOutput(ctx, output2, outFile2, "w+b")) != 0)
      return r;
    // A first output not yet in place is found by the path it replaces.
    if (outFile2 != nullptr && output.sameTarget(output2)) {
      reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + outFile2);
      return kOpenOutFile;
    }
    r = protect(&output, outFile2 != nullptr ? &output2 : nullptr, &input, paths, type, ctx);
    if (r > mrvrc::kWarning)
      return r;
    const bool closed = output.fclose() == 1;
    const bool closed2 = outFile2 == nullptr || output2.fclose() == 1;
    if (!closed || !closed2)
      return kWriteOutFile;
    keepFormOutput(output);
    keepFormOutput(output2);
    return r;
  });
}

int mrvProtectMsgMemAPI(MRVctx* ctx, const char* addressList, const void* in, long inLength, void** out,
                        long* outLength, void** out2, long* out2Length, int type) noexcept
{
  if (checkMRVctx(ctx) != 0)
    return checkMRVctx(ctx);
  if (in == nullptr || inLength < 0 || out == nullptr || outLength == nullptr ||
      (out2 != nullptr && out2Length == nullptr) || (type != 'E' && type != 'S' && type != 'M') ||
      (encrypting(type) && addressList == nullptr))
    return mrvrc::kInvPar;
  MemFile input(const_cast<void*>(in), inLength, 0);
  MemFile output;
  MemFile output2;
  return runProtect(ctx, addressList, type, [&](RecipientPaths& paths, auto&& session) -> int {
    int r = session();
    if (r != 0)
      return r;
    r = protect(&output, out2 != nullptr ? &output2 : nullptr, &input, paths, type, ctx);
    if (r > mrvrc::kWarning)
      return r;
    *outLength = static_cast<long>(output.len);
    *out = output.detach();
    if (out2 != nullptr) {
      *out2Length = static_cast<long>(output2.len);
      *out2 = output2.detach();
    }
    return r;
  });
}

// The module's build makes its traced entry in mrvlog.cpp.
#ifndef SUITE_MODULE_BUILD
int mrvProtectMsgMem(MRVctx* ctx, const char* addressList, const void* in, long inLength, void** out,
                     long* outLength, void** out2, long* out2Length, int type) noexcept
{
  return calllog::callInteger("mrvProtectMsgMem", [&] {
    return handlekind::checked<int>(
        [&] { return mrvProtectMsgMemAPI(ctx, addressList, in, inLength, out, outLength, out2, out2Length, type); },
        ctx, addressList, in, inLength, out, outLength, out2, out2Length, type);
  });
}
#endif
