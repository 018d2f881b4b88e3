#include "src/api/core/crlapi_int.h"
#include "src/api/core/netprefetch.h"

#include <memory>
#include <new>

#include "libut/File.h"
#include "libut/MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/zirizbuffer.h"

namespace {

using mrvrc::kOk;
using mrvrc::kInvPar;
using mrvrc::kOpenInFile;
using mrvrc::kInvCrtFmt;
constexpr int kInternal = mrvrc::kInternalError;
constexpr int kUnknownExc = mrvrc::kUnknownException;
using mrvrc::kMem;
using mrvrc::kCrlNotFound;

}  // namespace

int mrvAllocateCrlFromMemAPI(const void* data, long size, SignedCertRevList** out)
{
  if (data == nullptr || out == nullptr || size <= 0)
    return kInvPar;
  MemFile in(const_cast<void*>(data), size, 0, 0);
  return mrvHandOutInt(mrvAllocateFromGF(&in, out), out);
}

int mrvAllocateCrlFromFileAPI(const char* path, SignedCertRevList** out)
{
  if (path == nullptr || out == nullptr)
    return kInvPar;
  File f;
  if (f.open(path, "rb") != 0)
    return kOpenInFile;
  return withFileInMemory(f, [&](GenericFile* in) { return mrvHandOutInt(mrvAllocateFromGF(in, out), out); });
}

int mrvGetCopyOfCrlIssuerDnAPI(const SignedCertRevList* crl, DistinguishedName** out)
{
  if (crl == nullptr || out == nullptr)
    return kInvPar;
  try {
    std::unique_ptr<DistinguishedName> copy(new DistinguishedName);
    *copy = crl->tbsCertList.issuer;
    *out = copy.release();
    return mrvHandOutInt(kOk, out);
  } catch (const ZirizException& e) {
    ZirizTextBuffer::getInstance()->setZirizTxt(e.what());
    return kInternal;
  } catch (const std::bad_alloc&) {
    return kMem;
  } catch (...) {
    return kUnknownExc;
  }
}

int mrvGetCrlLastUpdateAPI(const SignedCertRevList* crl, long* year, long* month, long* day, long* hour,
                           long* minute, long* second)
{
  if (crl == nullptr || year == nullptr || month == nullptr || day == nullptr || hour == nullptr ||
      minute == nullptr || second == nullptr)
    return kInvPar;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!crl->tbsCertList.thisUpdate.copyTime(&y, &mo, &d, &h, &mi, &s, false))
    return kInvCrtFmt;
  *year = y;
  *month = mo;
  *day = d;
  *hour = h;
  *minute = mi;
  *second = s;
  return kOk;
}

static int verifiedCrl(MRVctx* ctx, const DistinguishedName& issuer, bool arl, char** der, int* len)
{
  resetApiCtx(ctx);
  return mrvGuardBasic([&] {
    // What the background downloads brought in counts for this check.
    cache2Db(ctx);
    char* out = nullptr;
    int n = 0;
    if (ctx->revManager.getVerifiedCrl(issuer, arl, &out, &n) != 0) {
      delete[] out;
      return kCrlNotFound;
    }
    *der = out;
    *len = n;
    return kOk;
  });
}

int mrvGetVerifiedCrlForIssuerAPI(MRVctx* ctx, const DistinguishedName* issuer, long arl, char** der, int* len)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (issuer == nullptr || der == nullptr || len == nullptr)
    return kInvPar;
  return verifiedCrl(ctx, *issuer, arl != 0, der, len);
}

int mrvGetVerifiedCrlAPI(MRVctx* ctx, const SignedCertificate* cert, char** der, int* len)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (cert == nullptr || der == nullptr || len == nullptr)
    return kInvPar;
  return verifiedCrl(ctx, cert->tbsCertificate.issuer, cert->isCaCrt(), der, len);
}
