#include "installapi.h"

#include <ctime>
#include <memory>

#include "libut/File.h"
#include "libut/MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/callframe.h"
#include "src/api/crtapi.h"
#include "src/api/mrvcodes.h"
#include "src/api/mrvctx.h"

namespace {

using mrvrc::kOk;
using mrvrc::kNotInited;
using mrvrc::kOpenInFile;
using mrvrc::kInvCrtFmt;
using mrvrc::kOldCrl;
using mrvrc::kInvCrlFmt;
using mrvrc::kMem;
using mrvrc::kDb;
using mrvrc::kCrlNotValidYet;
using mrvrc::kCrlInvSign;
using mrvrc::kCrlPathBuild;
using mrvrc::kCrlVerifErr;

[[noreturn]] void assertionFailed()
{
  throw ZirizException("Assertion FALSE failed in src/api/installapi.cpp");
}

// What is left of the stream, as the limit of one read.
long leftOf(GenericFile* in)
{
  const std::int64_t total = in->length();
  const std::int64_t pos = in->get_pos();
  if (total < 0 || pos < 0 || total < pos)
    return -1;
  const std::int64_t left = total - pos;
  return left > 0x7fffffff ? 0x7fffffff : static_cast<long>(left);
}

// The checks shared by the memory and file forms, before any reading.
int precheck(MRVctx* ctx, bool haveInput)
{
  if (ctx->initDone == 0)
    return kNotInited;
  if (!haveInput)
    return mrvrc::kInvPar;
  return kOk;
}

}  // namespace

int MRVctx::moveFromNetStoreToDB()
{
  if (netStore.IsEmpty() && netStoreCrls.empty())
    return kOk;
  for (__ListPosition* p = netStore.GetHeadPosition(); p != nullptr;) {
    SignedCertificate* cert = netStore.GetNext(p);
    if (cert == nullptr)
      continue;
    const int rc = certManager.insert(*cert);
    if (rc == 0 || rc == 13)
      continue;
    if (rc == 2)
      return kDb;
    assertionFailed();
  }
  netStore.Clean();
  for (const auto& crl : netStoreCrls) {
    const int rc = revManager.insert(*crl);
    if (rc == 0 || rc == 4 || rc == 6)
      continue;
    if (rc == 1)
      return kMem;
    if (rc == 2)
      return kDb;
    assertionFailed();
  }
  netStoreCrls.clear();
  return kOk;
}

int mrvInstallCrt(MRVctx* ctx, GenericFile* in, int flag, long* count)
{
  if (flag == 0)
    return mrvrc::kInvPar;
  long n = 0;
  // Every successful read consumes the bytes of a certificate, so the loop
  // ends with the stream.
  for (;;) {
    std::unique_ptr<SignedCertificate> cert(new SignedCertificate);
    const long r = SignedCertificate::readBinAndB64Callback(cert.get(), in, leftOf(in), 0);
    if (r == EASN_MEM)
      return kMem;
    if (r <= 0)
      break;
    const int rc = ctx->certManager.insert(*cert);
    if (rc == 0 || rc == 13) {
      ++n;
      continue;
    }
    if (rc == 2)
      return kDb;
    assertionFailed();
  }
  if (count != nullptr)
    *count = n;
  return kOk;
}

int mrvInstallCrl(MRVctx* ctx, GenericFile* in, int flag)
{
  SignedCertRevList* read = nullptr;
  const int rr = mrvAllocateFromGF(in, &read);
  std::unique_ptr<SignedCertRevList> crl(read);
  if (rr == kMem)
    return kMem;
  if (rr != kOk)
    return rr == kInvCrtFmt ? kInvCrlFmt : rr;
  if (crl->tbsCertList.thisUpdate.exportTime(true) > static_cast<long long>(std::time(nullptr)))
    return kCrlNotValidYet;
  const int vr = ctx->revManager.verifyCrl(crl.get(), nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr);
  if (vr == 7)
    return kCrlInvSign;
  if (vr == 10)
    return kCrlPathBuild;
  if (vr != 0)
    return kCrlVerifErr;
  if (flag == 0)
    return mrvrc::kInvPar;
  const int ir = ctx->revManager.insert(*crl);
  switch (ir) {
  case 0:
    ctx->crtCache.clearAll();
    return kOk;
  case 1:
    return kMem;
  case 2:
    return kDb;
  case 6:
    return kOldCrl;
  default:
    assertionFailed();
  }
}

int mrvInstallMemCrtAPI(MRVctx* ctx, const char* data, int size, int flag, long* count)
{
  return mrvApiCallBasic(ctx, [&] {
    const int rc = precheck(ctx, data != nullptr && size > 0);
    if (rc != kOk)
      return rc;
    MemFile in(const_cast<char*>(data), size, 0, 0);
    return mrvInstallCrt(ctx, &in, flag, count);
  });
}

int mrvInstallFileCrtAPI(MRVctx* ctx, const char* path, int flag, long* count)
{
  return mrvApiCallBasic(ctx, [&] {
    const int rc = precheck(ctx, path != nullptr);
    if (rc != kOk)
      return rc;
    File f;
    if (f.open(path, "rb") != 0)
      return kOpenInFile;
    return mrvInstallCrt(ctx, &f, flag, count);
  });
}

int mrvInstallMemCrlAPI(MRVctx* ctx, const char* data, int size, int flag)
{
  return mrvApiCallBasic(ctx, [&] {
    const int rc = precheck(ctx, data != nullptr && size > 0);
    if (rc != kOk)
      return rc;
    MemFile in(const_cast<char*>(data), size, 0, 0);
    return mrvInstallCrl(ctx, &in, flag);
  });
}

int mrvInstallFileCrlAPI(MRVctx* ctx, const char* path, int flag)
{
  return mrvApiCallBasic(ctx, [&] {
    const int rc = precheck(ctx, path != nullptr);
    if (rc != kOk)
      return rc;
    File f;
    if (f.open(path, "rb") != 0)
      return kOpenInFile;
    return mrvInstallCrl(ctx, &f, flag);
  });
}

int mrvNetCacheClearAPI()
{
  return mrvGuardBasic([] {
    NetworkManager::cacheMgr.cleanCache();
    return kOk;
  });
}

int mrvNetCacheSetTimeoutAPI(int seconds)
{
  NetworkManager::cacheMgr.timeout = seconds;
  return kOk;
}

int mrvNetCacheGetTimeoutAPI() { return NetworkManager::cacheMgr.timeout; }

int mrvNetCacheSetMaxLenAPI(int entries)
{
  NetworkManager::cacheMgr.maxLen = entries;
  return kOk;
}

int mrvNetCacheGetMaxLenAPI() { return NetworkManager::cacheMgr.maxLen; }
