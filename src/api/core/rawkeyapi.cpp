#include "src/api/core/rawkeyapi.h"

#include <climits>
#include <memory>
#include <new>
#include <string>

#include "libfmtasn/libasn/asngent.h"
#include "libut/Logger.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/keys/keymgr.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace {

using mrvrc::kInvPar;
using mrvrc::kOk;

constexpr int kKeysNotPresent = 25;  // EMRV_KEYS_NOT_PRES
constexpr int kSignKeyMissing = 30;  // EMRV_SKEYS_NOT_PRES
constexpr int kNotImplemented = 137; // EMRV_NOT_IMPL
constexpr std::uint32_t kFunSign = 0x2;
constexpr std::uint32_t kFunDecrypt = 0x8;
constexpr int kMsgSign = 0x2;
constexpr int kMsgDecrypt = 0x8;
// The key manager's flag of a token's hash-and-sign mechanism.
constexpr int kSignWithMechanism = 0x10000;
constexpr int kRawSignatureRoom = 4096;

// This source's logger, taken once.
Logger& rawLogger()
{
  static Logger& logger = Logger::get();
  return logger;
}

void rawLog(ILogger::Severity severity, const std::string& text)
{
  Logger& l = rawLogger();
  if (l.enabled && l.level >= severity)
    l.log(severity, text.c_str());
}

// A caller buffer of `n` bytes, released through the logged delete-buffer
// call unless handed out.
class OutBuffer {
public:
  explicit OutBuffer(long n) : size_(n), p_(new unsigned char[static_cast<std::size_t>(n)]()) {}
  ~OutBuffer()
  {
    if (p_ != nullptr)
      (void)mrvDeleteBuffer(p_, size_);
  }
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;
  unsigned char* data() { return p_; }
  void handOut(void** out, long* outLen, long length)
  {
    *out = p_;
    *outLen = length;
    p_ = nullptr;
  }

private:
  long size_;
  unsigned char* p_;
};

// T1: one of the two time slots of the context.
int setTime(MRVctx* ctx, ASNgenTime*& slot, long yyyy, long mm, long dd, long hh, long m, long s)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  // Negative values of the five small fields fail as large unsigned ones.
  if (yyyy < 0 || yyyy > INT_MAX || static_cast<unsigned long>(mm) > 12 || static_cast<unsigned long>(dd) > 31 ||
      static_cast<unsigned long>(hh) > 23 || static_cast<unsigned long>(m) > 59 ||
      static_cast<unsigned long>(s) > 59)
    return kInvPar;
  return mrvRunBasic(
      ctx,
      [&]() -> int {
        InfoFile::Level level(ctx->report, kRootProcess);
        if (yyyy == 0 && mm == 0 && dd == 0 && hh == 0 && m == 0 && s == 0) {
          delete slot;
          slot = nullptr;
          return kOk;
        }
        std::unique_ptr<ASNgenTime> t(new ASNgenTime);
        t->build(static_cast<int>(yyyy), static_cast<int>(mm), static_cast<int>(dd), static_cast<int>(hh),
                 static_cast<int>(m), static_cast<int>(s), 0, 0);
        if (!t->isTimeValid())
          return kInvPar;
        delete slot;
        slot = t.release();
        return kOk;
      },
      false);
}

// The codes of the key manager's answers to a raw private-key operation.
int mapRawKeyResult(MRVctx* ctx, int km)
{
  switch (km) {
  case 1: return kInvPar;
  case 4: return mrvrc::kMem;
  case 13:
    ctx->removePINs();
    return 46;
  case 14: return 80;
  case 20: return 39;
  case 25: return 44;
  case 27: return 45;
  case 31: return 130;
  case 37:
  case 38: return 131;
  case 60: return 165;
  default: return mrvrc::kInternalError;
  }
}

int mapDecryptResult(MRVctx* ctx, int km)
{
  switch (km) {
  case 1: return kInvPar;
  case 4: return mrvrc::kMem;
  case 13:
    ctx->removePINs();
    return 46;
  case 14: return 80;
  case 25: return 44;
  case 27: return 45;
  case 31: return 130;
  case 37: return 131;
  case 60: return 165;
  default: return mrvrc::kInternalError;
  }
}

int mapEciesResult(int km)
{
  switch (km) {
  case 1: return kInvPar;
  case 4: return mrvrc::kMem;
  case 31: return 130;
  case 37: return 131;
  case 60: return 165;
  case 68: return 187;
  case 69: return 188;
  default: return mrvrc::kInternalError;
  }
}

// R2 and R3, steps 1 to 4: the decryption key and its session.
int openDecryptSession(MRVctx* ctx, std::unique_ptr<SessionGuard>& guard)
{
  mrvExpireUnlockedKeysInt(ctx);
  // As every decryption: nothing before an authentication.
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  if ((ctx->funAvailable & kFunDecrypt) == 0)
    return kKeysNotPresent;
  if ((ctx->keyManager.keyFlags & KMF_DEC_KEY) == 0)
    return kSignKeyMissing;
  // Both missing-PIN answers name the signing PIN here.
  return openKeySession(ctx, kMsgDecrypt, guard, false);
}

}  // namespace

int mrvSetVerifyTimeAPI(MRVctx* mrvCtx, long yyyy, long mm, long dd, long hh, long m, long s)
{
  if (checkMRVctx(mrvCtx) != 0)
    return checkMRVctx(mrvCtx);
  return setTime(mrvCtx, mrvCtx->verifyTime, yyyy, mm, dd, hh, m, s);
}

int mrvSetCurrentTimeAPI(MRVctx* mrvCtx, long yyyy, long mm, long dd, long hh, long m, long s)
{
  if (checkMRVctx(mrvCtx) != 0)
    return checkMRVctx(mrvCtx);
  return setTime(mrvCtx, mrvCtx->currentTime, yyyy, mm, dd, hh, m, s);
}

int mrvGetVerifyTimeAPI(MRVctx* mrvCtx, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s)
{
  const int checked = checkMRVctx(mrvCtx);
  if (checked != 0)
    return checked;
  if (yyyy == nullptr || mm == nullptr || dd == nullptr || hh == nullptr || m == nullptr || s == nullptr)
    return kInvPar;
  return mrvRunBasic(
      mrvCtx,
      [&]() -> int {
        InfoFile::Level level(mrvCtx->report, kRootProcess);
        if (mrvCtx->verifyTime == nullptr)
          return kOk;
        const ASNgenTime t(*mrvCtx->verifyTime);
        *yyyy = t.year;
        *mm = t.month;
        *dd = t.day;
        *hh = t.hour;
        *m = t.minute;
        *s = t.second;
        return kOk;
      },
      false);
}

int mrvSignRawMemAPI(MRVctx* mrvCtx, RawSigMode processMode, HashAlgo hashAlgo, const void* data, long dataLen,
                     void** sgn, long* sgnLen)
{
  rawLog(ILogger::Info, "mrvSignRawMemAPI START");
  const int checked = checkMRVctx(mrvCtx);
  if (checked != 0) {
    rawLog(ILogger::Error, "mrvSignRawMemAPI checkMRVctx return: " + std::to_string(checked));
    return checked;
  }
  resetApiCtx(mrvCtx);
  try {
    InfoFile::Level level(mrvCtx->report, kRootProtect);
    // The key manager takes a 32-bit count.
    if (data == nullptr || sgn == nullptr || sgnLen == nullptr || dataLen <= 0 || dataLen > INT_MAX)
      return kInvPar;
    OutBuffer buffer(kRawSignatureRoom);
    int length = kRawSignatureRoom;

    int flag = 0;
    switch (processMode) {
    case RAW_SIG_DATA: flag = KM_SIGN_RAW; break;
    case RAW_SIG_DIGEST: flag = KM_SIGN_DIGEST_INFO; break;
    case RAW_SIG_MESSAGE: flag = kSignWithMechanism; break;
    default: throw ZirizException("Assertion processMode failed in src/api/rawkeyapi");
    }
    const LvHashAlgo hash = hashAlgo2lvHashAlgo(hashAlgo);

    KeyManager& km = mrvCtx->keyManager;
    mrvExpireUnlockedKeysInt(mrvCtx);
    // As every signature: nothing before an authentication.
    if (mrvCtx->authDone == 0) {
      rawLog(ILogger::Error, "mrvSignRawMemAPI the context is not authenticated");
      return mrvrc::kNotInited;
    }
    if ((mrvCtx->funAvailable & kFunSign) == 0) {
      rawLog(ILogger::Error,
             "mrvSignRawMemAPI Signature key cannot be found !(mrvCtx->funAvailable & FUNA_SGN)");
      return kKeysNotPresent;
    }
    if ((km.keyFlags & KMF_SIGN_KEY) == 0) {
      rawLog(ILogger::Error, "mrvSignRawMemAPI Signature key cannot be found !(status & KM_STATUS_IS_SKEY)");
      return kSignKeyMissing;
    }
    // The remote services sign message digests only: there is no raw
    // signature to hand out.
    if (km.deviceType == KDEV_TOLVO || km.deviceType == KDEV_VARDO)
      return kNotImplemented;

    std::unique_ptr<SessionGuard> guard;
    if (!km.keepsSessionOpen())
      guard.reset(new SessionGuard(km));
    const int opened = km.openSession(kMsgSign);
    if (opened != 0) {
      rawLog(ILogger::Error, "mrvSignRawMemAPI openSession return kmRet: " + std::to_string(opened));
      return mapOpenSession(mrvCtx, opened);
    }

    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const int count = static_cast<int>(dataLen);
    const int rc = km.getSignAlgo() == KS_ECDSA
                       ? km.createECDSARawSignature(flag, bytes, count, buffer.data(), length, hash)
                       : km.createRSARawSignature(flag, bytes, count, buffer.data(), length, hash);
    if (rc != 0) {
      rawLog(ILogger::Error, "mrvSignRawMemAPI createRSASignature return kmRet: " + std::to_string(rc));
      return mapRawKeyResult(mrvCtx, rc);
    }
    if (length <= 0 || length > kRawSignatureRoom)
      throw ZirizException("Assertion sgnLen failed in src/api/rawkeyapi");
    buffer.handOut(sgn, sgnLen, length);
    rawLog(ILogger::Info, "mrvSignRawMemAPI END return MRV_OK");
    return kOk;
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    rawLog(ILogger::Error, std::string("mrvSignRawMemAPI END return MrvInternalError: ") + e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    rawLog(ILogger::Error, "mrvSignRawMemAPI END return error");
    return mrvrc::kUnknownException;
  }
}

int mrvDecryptRawMemAPI(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen)
{
  const int checked = checkMRVctx(mrvCtx);
  if (checked != 0)
    return checked;
  if (inMem == nullptr || outMem == nullptr || outMemLen == nullptr || inMemLen <= 0 || inMemLen > INT_MAX)
    return kInvPar;
  return mrvRunBasic(
      mrvCtx,
      [&]() -> int {
        InfoFile::Level level(mrvCtx->report, kRootUnprotect);
        std::unique_ptr<SessionGuard> guard;
        const int opened = openDecryptSession(mrvCtx, guard);
        if (opened != 0)
          return opened;
        OutBuffer buffer(inMemLen);
        int length = static_cast<int>(inMemLen);
        const int rc = mrvCtx->keyManager.decryptRSARaw(static_cast<const unsigned char*>(inMem),
                                                        static_cast<int>(inMemLen), buffer.data(), length);
        if (rc != 0)
          return mapDecryptResult(mrvCtx, rc);
        if (length < 0 || length > inMemLen)
          throw ZirizException("Assertion outMemLen failed in src/api/rawkeyapi");
        buffer.handOut(outMem, outMemLen, length);
        return kOk;
      },
      false);
}

int mrvGenerateSecretECIESMemAPI(MRVctx* mrvCtx, const void* extPubKey, long extPubKeyLen, int bitsToGenerate,
                                 void** outMem, long* outMemLen)
{
  const int checked = checkMRVctx(mrvCtx);
  if (checked != 0)
    return checked;
  if (extPubKey == nullptr || outMem == nullptr || outMemLen == nullptr || extPubKeyLen <= 0 ||
      extPubKeyLen > INT_MAX || bitsToGenerate <= 0)
    return kInvPar;
  return mrvRunBasic(
      mrvCtx,
      [&]() -> int {
        InfoFile::Level level(mrvCtx->report, kRootUnprotect);
        std::unique_ptr<SessionGuard> guard;
        const int opened = openDecryptSession(mrvCtx, guard);
        if (opened != 0)
          return opened;
        KeyManager& km = mrvCtx->keyManager;
        // The key manager wants room for at least the key's own size; the
        // secret handed out is bitsToGenerate / 8 bytes.
        const long wanted = (static_cast<long>(bitsToGenerate) + 7) / 8;
        const long keyBytes = km.decryptKeyLength > 0 ? (static_cast<long>(km.decryptKeyLength) + 7) / 8 : 0;
        const long room = wanted > keyBytes ? wanted : keyBytes;
        OutBuffer buffer(room);
        int length = static_cast<int>(room);
        const int rc = km.generateSecretECIES(static_cast<const unsigned char*>(extPubKey),
                                              static_cast<int>(extPubKeyLen), bitsToGenerate, buffer.data(), length);
        if (rc != 0)
          return mapEciesResult(rc);
        if (length != bitsToGenerate / 8)
          throw ZirizException("Assertion outMemLen failed in src/api/rawkeyapi");
        buffer.handOut(outMem, outMemLen, length);
        return kOk;
      },
      false);
}
