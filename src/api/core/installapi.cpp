#include "src/api/core/installapi_int.h"
#include "src/api/core/netprefetch.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "libut/File.h"
#include "libut/Logger.h"
#include "libut/MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/src/validation/certitem.h"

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

// The key manager's results of installing the user's certificate; -1 for a
// result without a row.
int mapInstallUserCrt(int km)
{
  switch (km) {
  case 0: return kOk;
  case 1: return mrvrc::kInvPar;
  case 3: return 137;   // EMRV_NOT_IMPL
  case 4: return kMem;
  case 7: return 86;    // EMRV_SFT_WRITE
  case 13: return 46;   // EMRV_PASSWORD
  case 16: return 76;   // EMRV_UNP_KEY_CRT
  case 19: return 74;   // EMRV_INV_CRT_PROF
  case 24: return 43;   // EMRV_CRD_NOT_FOUND
  case 25:
  case 34: return 44;   // EMRV_CRD_COM
  case 27: return 45;   // EMRV_CRD_BLOCKED
  case 31:
  case 36: return 42;   // EMRV_PKCS_LIB_INIT
  case 48: return 35;   // EMRV_SGN_PIN_NOT_PRES
  case 49: return 36;   // EMRV_DEC_PIN_NOT_PRES
  case 50: return 144;  // EMRV_ROOTS_PIN_NOT_PRES
  case 57: return 148;  // EMRV_CRT_WITH_SUCH_USAGE_EXISTS
  case 60: return 165;  // EMRV_ACTION_CANCELLED
  default: return -1;
  }
}

// The key manager's results of saving the signed configuration record.
int mapSaveConf(int km)
{
  switch (km) {
  case 0: return kOk;
  case 4: return kMem;
  case 6: return 83;    // EMRV_SFT_OPEN
  case 7: return 86;    // EMRV_SFT_WRITE
  case 8: return 85;    // EMRV_SFT_READ
  case 12:
  case 44:
  case 47: return 84;   // EMRV_SFT_FMT
  case 13: return 46;   // EMRV_PASSWORD
  case 20:
  case 21: return mrvrc::kVrt;
  case 23: return 40;   // EMRV_TMR_NOT_FOUND
  case 24: return 43;   // EMRV_CRD_NOT_FOUND
  case 25:
  case 26: return 44;   // EMRV_CRD_COM
  case 27: return 45;   // EMRV_CRD_BLOCKED
  case 31: return 130;  // EMRV_PKCS_NOT_INIT
  case 35: return 41;   // EMRV_NO_PKCS_LIB
  case 36: return 42;   // EMRV_PKCS_LIB_INIT
  case 37: return 131;  // EMRV_KEY_NOT_FOUND
  case 40: return 129;  // EMRV_PROFILE_NOT_LOADED
  case 41: return 33;   // EMRV_TOO_MANY_KEYS
  case 43: return 34;   // EMRV_TOO_MANY_TMRS
  case 46: return 31;   // EMRV_SEED_NOT_PRES
  case 48: return 35;   // EMRV_SGN_PIN_NOT_PRES
  case 49: return 36;   // EMRV_DEC_PIN_NOT_PRES
  case 50: return 144;  // EMRV_ROOTS_PIN_NOT_PRES
  case 51: return 150;  // EMRV_SGN_KEY_PIN_NOT_PRES
  case 53: return 151;  // EMRV_SGN_KEY_PASSWORD
  case 60: return 165;  // EMRV_ACTION_CANCELLED
  default: return -1;
  }
}

// The network manager's answers to a certificate query; a certificate that is
// not found and a cancelled query are the list found so far.
int mapNetQuery(int ce)
{
  switch (ce) {
  case 0:
  case 14:
  case 24: return kOk;
  case 1: return kMem;
  case 2: return kDb;
  case 17: return 103;  // EMRV_TCP_CON
  case 19: return 105;  // EMRV_TCP_CLOSED
  case 20: return 104;  // EMRV_TCP_SOCK
  case 21: return 106;  // EMRV_TCP_TIMEOUT
  case 25: return 107;  // EMRV_TCP_PROT
  case 31: return 108;  // EMRV_TCP_NO_SRV
  case 52: return 169;  // EMRV_CRL_HTTPS_RECURENCE
  default: return -1;
  }
}

// A mapped answer; a result without a row fails the assertion. A wrong PIN
// also forgets every PIN the context holds, so that it is not offered again.
int mapped(MRVctx* ctx, int km, int rc)
{
  if (rc < 0)
    assertionFailed();
  if (km == 13)
    ctx->removePINs();
  return rc;
}

constexpr int kUserCrt = 72;  // EMRV_USERCRT
constexpr int kNotImpl = 137; // EMRV_NOT_IMPL

void debugLine(const char* text) noexcept
{
  try {
    Logger::get().debug(text);
  } catch (...) {
  }
}

// A new buffer (new[], for mrvDeleteBufferAPI) with the DER of `cert`.
int derBuffer(const SignedCertificate& cert, void** der, long* len)
{
  MemFile m;
  if (cert.write(&m) <= 0 || m.len <= 0)
    return kMem;
  std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(m.len)]);
  std::memcpy(out.get(), m.pBuf, static_cast<std::size_t>(m.len));
  *len = static_cast<long>(m.len);
  *der = out.release();
  return kOk;
}

// The certificate query's list: handed out on success, deleted otherwise.
int netAnswer(int ce, std::unique_ptr<CertificateList>& list, CertificateList** out)
{
  const int rc = mapNetQuery(ce);
  if (rc < 0)
    assertionFailed();
  if (rc == kOk)
    *out = list.release();
  return mrvHandOutInt(rc, out);
}

}  // namespace

int mapSaveConfResult(int km) { return mapSaveConf(km); }

int MRVctx::loadUserCertificate()
{
  delete userCert;
  userCert = nullptr;
  if (!keyManager.signCert)
    return kUserCrt;
  userCert = new SignedCertificate(*keyManager.signCert);
  return kOk;
}

// MRVctx::moveFromNetStoreToDB lives with the managers (src/src/certstore/mrvctx_netstore.cpp).

int mrvInstallCrtGF(MRVctx* ctx, GenericFile* in, int flag, long* count)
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

int mrvInstallCrlGF(MRVctx* ctx, GenericFile* in, int flag)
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
    return mrvInstallCrtGF(ctx, &in, flag, count);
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
    return withFileInMemory(f, [&](GenericFile* in) { return mrvInstallCrtGF(ctx, in, flag, count); });
  });
}

int mrvInstallMemCrlAPI(MRVctx* ctx, const char* data, int size, int flag)
{
  return mrvApiCallBasic(ctx, [&] {
    const int rc = precheck(ctx, data != nullptr && size > 0);
    if (rc != kOk)
      return rc;
    MemFile in(const_cast<char*>(data), size, 0, 0);
    return mrvInstallCrlGF(ctx, &in, flag);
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
    return withFileInMemory(f, [&](GenericFile* in) { return mrvInstallCrlGF(ctx, in, flag); });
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

// ---------------------------------------------------------------- the user's certificate

int mrvInstallUsrCrtGF(MRVctx* ctx, GenericFile* in)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->authDone == 0)
    return kNotInited;
  SignedCertificate* read = nullptr;
  const int rr = mrvAllocateFromGF(in, &read);
  std::unique_ptr<SignedCertificate> cert(read);
  if (rr == kMem)
    return kMem;
  if (rr != kOk)
    return mrvrc::kInvPar;

  // Its status now; a check that cannot be made installs without a warning.
  CertificateItem item(*cert);
  if (ctx->revManager.getCrtStatus(item) == 0) {
    switch (item.certStatus) {
    case CRT_STATUS_VALID: break;
    case CRT_STATUS_REVOKED: ctx->warnings |= WARN_CRT_UN; break;
    case CRT_STATUS_EXPIRED:
    case CRT_STATUS_NOT_YET_VALID: ctx->warnings |= WARN_CRT_PTERM; break;
    case CRT_STATUS_SUSPENDED: ctx->warnings |= WARN_CRT_ZAW; break;
    default: assertionFailed();
    }
  }

  KeyManager& km = ctx->keyManager;
  const int ir = km.installUserCrt(*cert);
  int rc = mapped(ctx, ir, mapInstallUserCrt(ir));
  if (rc != kOk)
    return rc;
  const int dev = ctx->cfgManager.getDevType();
  if (dev != KDEV_VORTA && dev != KDEV_PKCS11) {
    const int sr = km.saveConf();
    rc = mapped(ctx, sr, mapSaveConf(sr));
    if (rc != kOk)
      return rc;
  }
  // A key manager without a signing certificate (an encryption certificate
  // was installed) is no failure here.
  (void)ctx->loadUserCertificate();
  return kOk;
}

int mrvInstallUsrCrtMemAPI(MRVctx* ctx, const void* data, long size)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->authDone == 0)
    return kNotInited;
  if (data == nullptr || size <= 0)
    return mrvrc::kInvPar;
  return mrvRunBasic(ctx, [&] {
    MemFile in(const_cast<void*>(data), size, 0, 0);
    return mrvInstallUsrCrtGF(ctx, &in);
  });
}

int mrvInstallUsrCrtFileAPI(MRVctx* ctx, const char* path)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->authDone == 0)
    return kNotInited;
  if (path == nullptr)
    return mrvrc::kInvPar;
  return mrvRunBasic(ctx, [&] {
    File f;
    if (f.open(path, "rb") != 0)
      return kOpenInFile;
    return mrvInstallUsrCrtGF(ctx, &f);
  });
}

int mrvGetUserCrtAPI(MRVctx* ctx, bool signing, void** der, long* len)
{
  return mrvApiCallBasic(
      ctx,
      [&]() -> int {
        if (der == nullptr || len == nullptr)
          return mrvrc::kInvPar;
        if (ctx->initDone == 0)
          return mrvrc::kInvCtx;
        KeyManager& km = ctx->keyManager;
        const SignedCertificate* cert = nullptr;
        if (km.isSignEncryptCrt()) {
          cert = km.signCert.get();
        } else if (!km.isSignOnlyCrt() && !km.isEncryptOnlyCrt()) {
          debugLine("mrvGetUserCrtAPI user cert is not signEncrypt, signOnly or encryptOnly");
          return kUserCrt;
        } else {
          cert = signing ? km.signCert.get() : km.encCert.get();
          if (cert == nullptr) {
            debugLine(signing ? "mrvGetUserCrtAPI MainUsrSgnCrt is not found despite sign profile"
                              : "mrvGetUserCrtAPI MainUsrEncCrt is not found despite encrypt profile");
            return kUserCrt;
          }
        }
        return derBuffer(*cert, der, len);
      },
      false);
}

int mrvGetUserDN2API(MRVctx* ctx, long signing, DistinguishedName** out)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (out == nullptr)
    return mrvrc::kInvPar;
  if (ctx->initDone == 0)
    return mrvrc::kInvCtx;
  ctx->warnings = 0;
  return mrvGuardBasic([&]() -> int {
    void* der = nullptr;
    long len = 0;
    const int rc = mrvGetUserCrt(ctx, signing != 0, &der, &len);
    if (rc != kOk)
      return rc;
    // The buffer is read, then wiped and released whatever the outcome.
    struct Release {
      void* p;
      long n;
      ~Release() { mrvDeleteBufferAPI(p, n); }
    } release{der, len};
    SignedCertificate cert;
    if (cert.readFromBuff(static_cast<const char*>(der), len, 0) != len)
      return kMem;
    std::unique_ptr<DistinguishedName> copy(new DistinguishedName);
    *copy = cert.tbsCertificate.subject;
    *out = copy.release();
    return mrvHandOutInt(kOk, out);
  });
}

int mrvGetUserAllCertsAPI(MRVctx* ctx, CertificateList** out)
{
  if (out == nullptr)
    return mrvrc::kInvPar;
  *out = nullptr;
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  return mrvRunBasic(
      ctx,
      [&]() -> int {
        if (ctx->authDone == 0)
          return kNotInited;
        std::vector<std::shared_ptr<SignedCertificate>> certs;
        ctx->keyManager.getAllCerts(certs);
        std::unique_ptr<CertificateList> list(new CertificateList);
        for (const auto& c : certs)
          list->AddTail(new SignedCertificate(*c));
        *out = list.release();
        return mrvHandOutInt(kOk, out);
      },
      false);
}

// ---------------------------------------------------------------- the network, CRLs and the device clock

int mrvGetCertsFromNetworkSNAPI(MRVctx* ctx, const DistinguishedName* issuer, const char* serial, int len,
                                CertificateList** out)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->authDone == 0)
    return kNotInited;
  return mrvRunBasic(ctx, [&]() -> int {
    if (issuer == nullptr || serial == nullptr || out == nullptr || len <= 0)
      return mrvrc::kInvPar;
    ASNinteger number;
    if (number.build(serial, static_cast<unsigned long>(len)) <= 0)
      return kMem;
    std::unique_ptr<CertificateList> list(new CertificateList);
    const int ce = ctx->netManager.queryForCertificates(*issuer, number, *list);
    return netAnswer(ce, list, out);
  });
}

int mrvGetCertsFromNetworkAPI(MRVctx* ctx, const DistinguishedName* issuer, const DistinguishedName* subject,
                              CertificateList** out)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->authDone == 0)
    return kNotInited;
  ctx->warnings = 0;
  if (issuer == nullptr || subject == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  const int rc = mrvGuardBasic([&]() -> int {
    std::unique_ptr<CertificateList> list(new CertificateList);
    const int ce = ctx->netManager.queryForCertificates(*issuer, *subject, *list, 0);
    return netAnswer(ce, list, out);
  });
  return applyWarningRule(ctx, rc);
}

int mrvVerifyCrlAPI(MRVctx* ctx, const SignedCertRevList* crl, long* verified, bool* expired)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (crl == nullptr || verified == nullptr || expired == nullptr)
    return mrvrc::kInvPar;
  *verified = 0;
  *expired = false;
  if (ctx->authDone == 0)
    return kNotInited;
  return mrvRunBasic(
      ctx,
      [&]() -> int {
        cache2Db(ctx);
        const int vr = ctx->revManager.verifyCrl(crl, nullptr, nullptr, expired, nullptr, nullptr, false, nullptr);
        switch (vr) {
        case 0: *verified = 1; return kOk;
        case 4:
        case 7:
        case 10:
        case 11: return kOk;
        case 1: return kMem;
        case 2: return kDb;
        case 9: return mrvrc::kVrt;
        default: assertionFailed();
        }
      },
      false);
}

int mrvGetDeviceTimeAPI(MRVctx* ctx, long* year, long* month, long* day, long* hour, long* minute, long* second)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (year == nullptr || month == nullptr || day == nullptr || hour == nullptr || minute == nullptr ||
      second == nullptr)
    return mrvrc::kInvPar;
  if (ctx->authDone == 0)
    return kNotInited;
  return mrvRunBasic(ctx, [&]() -> int {
    switch (ctx->keyManager.getDeviceTime(*year, *month, *day, *hour, *minute, *second)) {
    case 0: return kOk;
    case 3: return kNotImpl;
    case 20: return mrvrc::kVrt;
    default: assertionFailed();
    }
  });
}

int mrvGetVortaIdAPI(MRVctx* ctx, char* buf, int* len)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (buf == nullptr || len == nullptr || *len <= 0)
    return mrvrc::kInvPar;
  if (ctx->authDone == 0)
    return kNotInited;
  return mrvRunBasic(ctx, [&]() -> int {
    if (ctx->cfgManager.getDevType() != KDEV_VORTA)
      return kNotImpl;
    if (*len < static_cast<int>(TMR_ID_LENGTH))
      return mrvrc::kBuffTooShort;
    *len = static_cast<int>(TMR_ID_LENGTH);
    std::memcpy(buf, ctx->keyManager.tmrStatus.raw + TMR_ID_OFFSET, TMR_ID_LENGTH);
    return kOk;
  });
}
