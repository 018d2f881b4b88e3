// The streaming message context of the C interface (see msgctxapi.h).
#include "src/api/messages/msgctxapi_int.h"

#include <cstring>
#include <memory>
#include <string>

#include "MemFile.h"
#include "algmap.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/callframe.h"
#include "src/api/cms/cmsreaders.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/msgctxframe.h"
#include "src/api/core/netprefetch.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/cms/smimectx.h"
#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/keys/recipients.h"

using msgctxframe::asMsgCtx;
using msgctxframe::moveNetStore;
using msgctxframe::runOnMsgCtx;

namespace {

constexpr int kOk = 0;
constexpr int kInvPar = 20;
constexpr int kNotInited = 22;
constexpr int kKeysNotPresent = 25;
constexpr int kInvWorkMode = 113;

// Option 14: a signature is written wrapped in a ContentInfo; option 19: the
// context only decrypts.
constexpr int kOptContentInfo = 14;
constexpr int kOptDecryptOnly = 19;

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/msgctxapi").c_str());
}

int engineResult(int rc) { return rc > 10 ? rc : kOk; }

}  // namespace

// ---------------------------------------------------------------- shared pieces

namespace msgctx {

int checkHandle(const SMIMEctx* msgCtx)
{
  if (msgCtx == nullptr || SMIMEctx::checkHandle(msgCtx) != 0)
    return kInvPar;
  return checkMRVctx(msgCtx->mrvCtx);
}

int handOut(GenericFile& produced, void** outbuff, long* outlen)
{
  if (outbuff == nullptr || outlen == nullptr)
    return kOk;
  *outbuff = nullptr;
  *outlen = 0;
  const std::int64_t n = produced.length();
  if (n <= 0)
    return kOk;
  if (n > static_cast<std::int64_t>(LONG_MAX))
    return 100;
  std::unique_ptr<char[]> copy(new char[static_cast<std::size_t>(n)]);
  std::uint64_t got = 0;
  if (produced.set_pos(0) != 0 || produced.read(static_cast<std::uint64_t>(n), copy.get(), &got) != 0 ||
      got != static_cast<std::uint64_t>(n))
    return 59;
  *outbuff = copy.release();
  *outlen = static_cast<long>(n);
  return kOk;
}

int openKeySession(MRVctx* ctx, int flags)
{
  switch (ctx->keyManager.openSession(flags)) {
  case 0: return kOk;
  case 13: ctx->removePINs(); return 46;
  case 23: return 40;
  case 24: return 43;
  case 25: return 44;
  case 31:
  case 36: return 42;
  case 37: return 131;
  case 48: return 35;
  case 49: return 36;
  case 50: return 144;
  case 60: return 165;
  default: internalError("openSession result");
  }
}

void closeKeySession(MRVctx* ctx)
{
  if (ctx->cfgManager.getKeepSessionOpen() || ctx->keyManager.isPinExternal())
    return;
  (void)ctx->keyManager.closeSession();
}

long digestLength(HashAlgo algo)
{
  switch (algo) {
  case HASH_ALGO_SHA1: return 20;
  case HASH_ALGO_SHA224: return 28;
  case HASH_ALGO_SHA256: return 32;
  case HASH_ALGO_SHA384: return 48;
  case HASH_ALGO_SHA512: return 64;
  case HASH_ALGO_RIPEMD128: return 16;
  case HASH_ALGO_RIPEMD160: return 20;
  case HASH_ALGO_MD5: return 16;
  case HASH_ALGO_SHA3_224: return 28;
  case HASH_ALGO_SHA3_256: return 32;
  case HASH_ALGO_SHA3_384: return 48;
  case HASH_ALGO_SHA3_512: return 64;
  default: return 0;
  }
}

void keepSideSha1(SMIMEctx* msgCtx, bool needed)
{
  if (!msgCtx->sideSha1 || needed == !msgCtx->sideSha1Dropped)
    return;
  MessageDigestCtxList& list = msgCtx->getSignEnvMsgCtx()->digests;
  if (needed)
    list.addFirstIfNotPresent(LV_HASH_DHF_ALGO_SHA1);
  else
    list.remove(LV_HASH_DHF_ALGO_SHA1);
  msgCtx->sideSha1Dropped = !needed;
}

}  // namespace msgctx

namespace {

// Whether a message of `mode` may read the SHA-1 digest of its content: a
// verification whose signature comes only after the content (any signature
// may be given then, one over SHA-1 too), the forms built from existing
// signatures, a time-stamp request, a bare or external signature, a device
// that digests by itself, and a signature whose configured hash or signature
// algorithm is SHA-1. A plain signature under another hash never reads it,
// nor does the verification of a signature named before the start whose
// signers neither name SHA-1 (it is listed then) nor sign with it over the
// content.
bool mayReadSha1(const SMIMEctx* msgCtx, const MRVctx* ctx, unsigned mode)
{
  if (mode == MSG_VER_SIGN && msgCtx->signatureNamed)
    return msgCtx->namedSignatureReadsSha1;
  const unsigned others = MSG_VER_SIGN | MSG_VER_SIG_ONLY | MSG_ADD_LONG | MSG_ADD_ARCHIVE | MSG_TIME_STAMP_REQ |
                          MSG_SIGN_SIG_ONLY | MSG_SIGN_RAW | MSG_EXTERNAL_SIGN;
  if (!(mode & MSG_SIGN) || (mode & others) || ctx->extSigCtx != nullptr)
    return true;
  const ConfigurationManager& cfg = ctx->cfgManager;
  if (cfg.getDevType() == KDEV_VORTA || cfg.getHashAlgo(false, true, false) == LV_HASH_DHF_ALGO_SHA1 ||
      cfg.getHashAlgo(false, false, false) == LV_HASH_DHF_ALGO_SHA1)
    return true;
  AlgorithmIdentifier configured;
  if (cfg.getSignatureAlgorithmIdentifier(configured, false)) {
    LvHashAlgo h = LV_HASH_DHF_ALGO_SHA256;
    signatureAlgoIdToDigestParameters(configured, &h, nullptr);
    if (h == LV_HASH_DHF_ALGO_SHA1)
      return true;
  }
  // An RSA-PSS certificate may name the hash; the engine adds that one to
  // the list itself, but only for a certificate known by now.
  return ctx->userCert == nullptr && !ctx->keyManager.signCert;
}

}  // namespace

// ---------------------------------------------------------------- internal layer

int mrvCreateMsgCtxInt(SMIMEctx** msgCtx, void* mrvCtx)
{
  if (msgCtx == nullptr)
    return kInvPar;
  int rc = checkMRVctx(mrvCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = static_cast<MRVctx*>(mrvCtx);
  ctx->warnings = 0;
  std::unique_ptr<SMIMEctx> s(new SMIMEctx(ctx->cfgManager.getIntOpt(kOptDecryptOnly) != 0, &ctx->report));
  s->mrvCtx = ctx;
  s->pkcs7Only = true;
  s->streamMode = false;
  // A new context lists SHA-1 and the configured hash, each once.
  MsgCtx* layer = s->getSignEnvMsgCtx();
  layer->digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA1);
  const LvHashAlgo configured = ctx->cfgManager.getHashAlgo(false, true, false);
  if (configured != LV_HASH_DHF_ALGO_SHA1)
    layer->digests.addIfNotPresent(configured);
  // The start call takes SHA-1 out again for a message that cannot read it.
  s->sideSha1 = configured != LV_HASH_DHF_ALGO_SHA1;
  *msgCtx = s.release();
  return kOk;
}

namespace {

// The key manager's answer while decrypting, as an interface code.
int decryptResult(int km, bool finish)
{
  switch (km) {
  case 0: return kOk;
  case 2: return kInvWorkMode;
  case 9: return 59;
  case 10: return finish ? 78 : 141;
  case 11: return 62;
  case 18: return 77;
  case 20: return 39;
  default: internalError("decryption result");
  }
}

// A message context that decrypts bare content hands the clear text of
// every piece out: the engine's layer without a structure only digests or
// enciphers, so the pieces go through the key manager with the session key
// that mrvDecryptSessionKey installed.
bool decryptsBareContent(const SMIMEctx* msgCtx)
{
  return (msgCtx->msgFlags & MSG_DECRYPT) && !msgCtx->streamMode && !(msgCtx->msgFlags & MSG_VER_SIGN);
}

}  // namespace

int mrvProcessMsgInitInt(SMIMEctx* msgCtx, int processMode)
{
  if (SMIMEctx::checkHandle(msgCtx) != 0)
    return kInvPar;
  const unsigned mode = static_cast<unsigned>(processMode);
  if ((mode & MSG_ENCAPS) && !(mode & (MSG_SIGN | MSG_ENCRYPT)))
    return kInvPar;
  const unsigned low = 0xFF;
  if ((mode & MSG_SIGN_SIG_ONLY) && (mode & (low | MSG_SIGN_RAW)))
    return kInvWorkMode;
  if ((mode & MSG_VER_SIG_ONLY) && (mode & (low | MSG_SIGN_RAW | MSG_EXTERNAL_SIGN)))
    return kInvWorkMode;
  int rc = checkMRVctx(msgCtx->mrvCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  msgCtx->msgFlags = mode;
  msgCtx->detachedContentInfo = ctx->cfgManager.getIntOpt(kOptContentInfo) != 0;

  if ((mode & MSG_SIGN) && !(ctx->funAvailable & FUNA_SGN) && ctx->extSigCtx == nullptr &&
      !(mode & MSG_EXTERNAL_SIGN))
    return ctx->authDone == 0 ? kNotInited : kKeysNotPresent;
  if ((mode & MSG_VER_SIGN) && !(ctx->funAvailable & FUNA_VER))
    return kKeysNotPresent;
  if ((mode & MSG_ENCRYPT) && !(ctx->funAvailable & FUNA_ENC))
    return kKeysNotPresent;
  if (mode & MSG_DECRYPT) {
    // As for signing: a context not (or no longer) authenticated is asked
    // to authenticate, not told that it has no key.
    if (!(ctx->funAvailable & FUNA_DEC))
      return ctx->authDone == 0 ? kNotInited : kKeysNotPresent;
    if (msgCtx->getEncEnvMsgCtx()->sesKeyReady == 0)
      return kInvWorkMode;
  }
  // A new message: nothing signed for an earlier one is carried over.
  msgCtx->rawSignature.clear();
  msgctx::keepSideSha1(msgCtx, mayReadSha1(msgCtx, ctx, mode));
  // A signature named before this start speaks for this message alone.
  msgCtx->signatureNamed = false;
  msgCtx->namedSignatureReadsSha1 = false;
  if (decryptsBareContent(msgCtx)) {
    // The engine opens enveloped structures only; bare cipher text is
    // deciphered by the key manager under the installed session key.
    return decryptResult(ctx->keyManager.processMsgInit(msgCtx->getEncEnvMsgCtx(), MSG_DECRYPT, nullptr), false);
  }
  return engineResult(msgCtx->processMsgInit(mode, nullptr));
}

namespace {

// The checks of the stream calls: 20, 21, 22 for a signature of a context
// whose PIN was wiped or expired since the message began (it authenticates
// again, as mrvCreateMsgSignature says), or 25 for a context that can do
// nothing.
int checkStreamCall(SMIMEctx* msgCtx)
{
  const int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  const MRVctx* ctx = msgCtx->mrvCtx;
  const unsigned mode = msgCtx->msgFlags;
  if ((mode & MSG_SIGN) && !(mode & MSG_EXTERNAL_SIGN) && ctx->extSigCtx == nullptr && ctx->authDone == 0 &&
      !(ctx->funAvailable & FUNA_SGN))
    return kNotInited;
  return ctx->funAvailable == 0 ? kKeysNotPresent : kOk;
}

}  // namespace

int mrvProcessMsgStepGF(SMIMEctx* msgCtx, GenericFile* in, GenericFile* out)
{
  if (in == nullptr || out == nullptr)
    return kInvPar;
  const int rc = checkStreamCall(msgCtx);
  if (rc != 0)
    return rc;
  if (decryptsBareContent(msgCtx))
    return decryptResult(msgCtx->mrvCtx->keyManager.processMsgStep(msgCtx->getEncEnvMsgCtx(), in, out), false);
  return engineResult(msgCtx->processMsgStep(in, out));
}

int mrvProcessMsgFinishGF(SMIMEctx* msgCtx, GenericFile* out)
{
  if (out == nullptr)
    return kInvPar;
  int rc = checkStreamCall(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  const unsigned mode = msgCtx->msgFlags;
  // A signature named while this message streamed came too late for it, and
  // speaks for no later one.
  msgCtx->signatureNamed = false;
  msgCtx->namedSignatureReadsSha1 = false;
  const bool session = !(mode & (MSG_VER_SIGN | MSG_VER_SIG_ONLY)) && ctx->extSigCtx == nullptr;
  if (session && (rc = msgctx::openKeySession(ctx, static_cast<int>(mode))) != 0)
    return rc;
  try {
    rc = decryptsBareContent(msgCtx)
             ? decryptResult(ctx->keyManager.processMsgFinish(msgCtx->getEncEnvMsgCtx(), out), true)
             : engineResult(msgCtx->processMsgFinish(out));
    rc = moveNetStore(ctx, rc);
  } catch (...) {
    if (session)
      msgctx::closeKeySession(ctx);
    throw;
  }
  if (session)
    msgctx::closeKeySession(ctx);
  return rc;
}

int mrvCreateMsgSignatureGF(SMIMEctx* msgCtx, GenericFile* out)
{
  if (out == nullptr)
    return kInvPar;
  int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  if (ctx->extSigCtx == nullptr) {
    mrvExpireUnlockedKeysInt(ctx);
    if (ctx->authDone == 0)
      return kNotInited;
    if (!(ctx->funAvailable & FUNA_SGN))
      return kKeysNotPresent;
  }
  if (out->set_pos(0) != 0)
    return 62;
  if (msgCtx->msgFlags & MSG_SIGN_SIG_ONLY) {
    const std::vector<unsigned char>& v = msgCtx->rawSignature;
    if (!v.empty() && out->write(v.size(), v.data()) != 0)
      return 62;
  } else {
    // Always a ContentInfo of id-signedData around the SignedData, as every
    // CMS reader expects; the readers here still take a bare SignedData.
    ContentInfo<SignedData>& wrapped = msgCtx->signedContentInfo;
    if (!wrapped.contentPresent) {
      wrapped.contentType = OID_PKCS7_SIGNED_DATA;
      wrapped.contentPresent = 1;
    }
    if (wrapped.write(out) <= 0)
      return 62;
  }
  return moveNetStore(ctx, kOk);
}

int mrvSetVerifyCertificateInt(SMIMEctx* msgCtx, const SignedCertificate* cert)
{
  if (cert == nullptr)
    return kInvPar;
  const int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  if (!(msgCtx->msgFlags & MSG_VER_SIG_ONLY))
    return kInvWorkMode;
  msgCtx->getSignEnvMsgCtx()->keyInfo = cert->tbsCertificate.subjectPublicKeyInfo;
  return kOk;
}

int mrvGenerateSessionKeyInt(SMIMEctx* msgCtx)
{
  const int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  if (ctx->authDone == 0)
    return kNotInited;
  if (!(ctx->funAvailable & FUNA_ENC))
    return kKeysNotPresent;
  MsgCtx* layer = msgCtx->getEncEnvMsgCtx();
  layer->processMode = MSG_ENCRYPT;
  const bool vorta = ctx->cfgManager.getDevType() == KDEV_VORTA;
  const ASNobjectId& algo = ctx->cfgManager.getCfgFile().getSymAlgo(vorta);
  switch (ctx->keyManager.generateSesKey(layer, algo)) {
  case 0: return kOk;
  case 1: return kInvPar;
  case 2: return kInvWorkMode;
  case 20: return 39;
  case 46: return 31;
  default: internalError("generateSesKey result");
  }
}

int mrvEncryptSessionKeyInt(SMIMEctx* msgCtx, const char* adr, void** sesKey, long* sesKeyLen)
{
  if (sesKey == nullptr || sesKeyLen == nullptr)
    return kInvPar;
  int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  if (!(ctx->funAvailable & FUNA_ENC))
    return kKeysNotPresent;
  RecipientPaths paths(true);
  const int resolved = prepareRecipientsList(paths, adr, ctx);
  if (resolved > 10)
    return resolved;
  msgCtx->recipients.clear();
  for (__ListPosition* p = paths.GetHeadPosition(); p != nullptr;) {
    CertificatePath* path = paths.GetNext(p);
    if (path != nullptr && !path->empty())
      msgCtx->recipients.push_back(std::make_shared<SignedCertificate>(path->first()->certificate));
  }
  EnvelopedDataReader env;
  const bool wrapped = ctx->cfgManager.getIntOpt(kOptContentInfo) != 0;
  EnvelopedData& target = wrapped ? env.wrappedData.content.inner : static_cast<EnvelopedData&>(env);
  env.wrapped = wrapped;
  env.current = &target;
  if (wrapped) {
    env.wrappedData.contentType = OID_PKCS7_ENVELOPED_DATA;
    env.wrappedData.contentPresent = 1;
  }
  // The enveloped layer's state: version, algorithm and IV of the content
  // cipher under the session key, then one recipient entry per recipient.
  // The recipients stay with the context: an enveloped message that it
  // starts afterwards is made for them under the same session key.
  rc = msgCtx->encryptSessionKey(&target);
  if (rc > 10)
    return rc;
  MemFile der;
  if (env.write(der) != 0)
    return 100;
  rc = msgctx::handOut(der, sesKey, sesKeyLen);
  if (rc != 0)
    return rc;
  return resolved;
}

int mrvDecryptSessionKeyInt(SMIMEctx* msgCtx, void* sesKey, long sesKeyLen)
{
  if (sesKey == nullptr || sesKeyLen < 0)
    return kInvPar;
  int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  MRVctx* ctx = msgCtx->mrvCtx;
  mrvExpireUnlockedKeysInt(ctx);
  if (ctx->authDone == 0)
    return kNotInited;
  if (!(ctx->funAvailable & FUNA_DEC))
    return kKeysNotPresent;
  MemFile in(sesKey, sesKeyLen, 0, 0);
  EnvelopedDataReader env;
  if ((rc = readCmsWithBase64Retry(env, in, nullptr)) > 10)
    return rc;
  if ((rc = msgctx::openKeySession(ctx, MSG_DECRYPT)) != 0)
    return rc;
  try {
    rc = msgCtx->decryptSessionKey(env.current);
  } catch (...) {
    msgctx::closeKeySession(ctx);
    throw;
  }
  msgctx::closeKeySession(ctx);
  return rc;
}

int mrvPrepareSignedDataForPDFGF(SMIMEctx* msgCtx, const char* digest, long digestLen, LvHashAlgo algo,
                                 const SignedCertificate* cert, GenericFile* out)
{
  const int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  return engineResult(msgCtx->prepareSignedData(&msgCtx->signedData(), digest, digestLen, algo, cert, out));
}

int mrvAddSignAndTimeStampToSignerInfoGF(SMIMEctx* msgCtx, const char* sig, long sigLen, LvHashAlgo algo,
                                         bool timeStamp)
{
  const int rc = msgctx::checkHandle(msgCtx);
  if (rc != 0)
    return rc;
  SignedData& sd = msgCtx->signedData();
  __ListPosition* first = sd.signerInfos.GetHeadPosition();
  SignerInfo* signer = first != nullptr ? ASNsetList<SignerInfo>::GetAt(first) : nullptr;
  if (signer == nullptr)
    return kInvPar;
  return engineResult(msgCtx->addSignAndTimeStampToSignerInfo(signer, sig, sigLen, algo, timeStamp));
}

// ---------------------------------------------------------------- memory forms

int mrvCreateMsgCtxAPI(SMIMEctx** msgCtx, MRVctx* mrvCtx)
{
  if (msgCtx == nullptr)
    return kInvPar;
  const int rc = checkMRVctx(mrvCtx);
  if (rc != 0)
    return rc;
  const int made = mrvGuardBasic([&] { return mrvCreateMsgCtxInt(msgCtx, mrvCtx); });
  if (made > 10)
    return made;
  resetApiCtx(mrvCtx);
  try {
    InfoFile::Level root(mrvCtx->report, "RaportPrzetwarzaniaWiadomości");
  } catch (...) {
    // The report root is cosmetic here; the context exists all the same.
  }
  return applyWarningRule(mrvCtx, kOk);
}

int mrvProcessMsgInitAPI(SMIMEctx* msgCtx, int processMode)
{
  if (SMIMEctx::checkHandle(msgCtx) != 0)
    return kInvPar;
  const int rc = checkMRVctx(msgCtx->mrvCtx);
  if (rc != 0)
    return rc;
  cache2Db(msgCtx->mrvCtx);
  return runOnMsgCtx(msgCtx, [&] { return mrvProcessMsgInitInt(msgCtx, processMode); });
}

int mrvProcessMsgStepAPI(SMIMEctx* msgCtx, void* inbuff, long inlen, void** outbuff, long* outlen)
{
  if (inbuff == nullptr || inlen < 0)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] {
    MemFile in(inbuff, inlen, 0, 0);
    MemFile out;
    const int rc = mrvProcessMsgStepGF(msgCtx, &in, &out);
    if (rc > 10)
      return rc;
    const int given = msgctx::handOut(out, outbuff, outlen);
    return given != 0 ? given : rc;
  });
}

int mrvProcessMsgFinishAPI(void* msgCtx, void** outbuff, long* outlen)
{
  return runOnMsgCtx(msgCtx, [&] {
    MemFile out;
    const int rc = mrvProcessMsgFinishGF(asMsgCtx(msgCtx), &out);
    if (rc > 10)
      return rc;
    const int given = msgctx::handOut(out, outbuff, outlen);
    return given != 0 ? given : rc;
  });
}

int mrvCreateMsgSignatureAPI(SMIMEctx* msgCtx, void** sgn, long* sgnLen)
{
  if (sgn == nullptr || sgnLen == nullptr)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] {
    MemFile out;
    const int rc = mrvCreateMsgSignatureGF(msgCtx, &out);
    if (rc > 10)
      return rc;
    const int given = msgctx::handOut(out, sgn, sgnLen);
    return given != 0 ? given : rc;
  });
}

int mrvSetDigestAPI(void* msgCtx, HashAlgo hashAlgo, const char* hash, long hashLen)
{
  if (hashLen <= 0 || hashAlgo == 0 || hash == nullptr)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] {
    SMIMEctx* s = asMsgCtx(msgCtx);
    const LvHashAlgo algo = hashAlgo2lvHashAlgo(hashAlgo);
    // A digest whose length does not fit its algorithm would be signed as
    // given: refused.
    if (algo == 0 || hashLen != msgctx::digestLength(hashAlgo))
      return kInvPar;
    s->storedDigest.assign(reinterpret_cast<const unsigned char*>(hash),
                           reinterpret_cast<const unsigned char*>(hash) + hashLen);
    s->storedDigestAlgo = algo;
    return kOk;
  });
}

int mrvSetVerifyCertificateAPI(SMIMEctx* msgCtx, const SignedCertificate* cert)
{
  if (cert == nullptr)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] { return mrvSetVerifyCertificateInt(msgCtx, cert); });
}

int mrvGenerateSessionKeyAPI(SMIMEctx* msgCtx)
{
  return runOnMsgCtx(msgCtx, [&] { return mrvGenerateSessionKeyInt(msgCtx); });
}

int mrvEncryptSessionKeyAPI(SMIMEctx* msgCtx, const char* adr, void** sesKey, long* sesKeyLen)
{
  if (sesKey == nullptr || sesKeyLen == nullptr)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] { return mrvEncryptSessionKeyInt(msgCtx, adr, sesKey, sesKeyLen); });
}

int mrvDecryptSessionKeyAPI(SMIMEctx* msgCtx, void* sesKey, long sesKeyLen)
{
  if (sesKey == nullptr || sesKeyLen < 0)
    return kInvPar;
  return runOnMsgCtx(msgCtx, [&] { return mrvDecryptSessionKeyInt(msgCtx, sesKey, sesKeyLen); });
}

int mrvCertGetSerialNumberTextAPI(const SignedCertificate* cert, char** buffer, long* len)
{
  if (cert == nullptr || buffer == nullptr || len == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    std::string digits;
    try {
      ASNintegerToXmlString(&cert->tbsCertificate.serialNumber, digits);
    } catch (const MrvApiException& e) {
      throw ZirizException(e.what());
    }
    std::unique_ptr<char[]> copy(new char[digits.size() > 0 ? digits.size() : 1]);
    std::memcpy(copy.get(), digits.data(), digits.size());
    *buffer = copy.release();
    *len = static_cast<long>(digits.size());
    return kOk;
  });
}

// ---------------------------------------------------------------- BufferGuard

void BufferGuard::executeNow()
{
  if (buffer_ != nullptr)
    (void)mrvDeleteBuffer(buffer_, length_);
  buffer_ = nullptr;
  length_ = 0;
}
