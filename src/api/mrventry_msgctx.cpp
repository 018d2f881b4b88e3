// The logged entry points of the streaming message context: each hands its
// BEGIN and END entries to the call log, calls its implementation (the
// function of the same name with the suffix API) with the same arguments and
// returns the result unchanged.
#include "calllog.h"
#include "msgctxapi.h"

int mrvCreateMsgCtx(SMIMEctx** msgCtx, MRVctx* mrvCtx) noexcept
{
  return calllog::callInteger("mrvCreateMsgCtx", [&] { return mrvCreateMsgCtxAPI(msgCtx, mrvCtx); });
}

int mrvProcessMsgInit(SMIMEctx* msgCtx, int processMode) noexcept
{
  return calllog::callInteger("mrvProcessMsgInit", [&] { return mrvProcessMsgInitAPI(msgCtx, processMode); });
}

int mrvProcessMsgStep(SMIMEctx* msgCtx, void* inbuff, long inlen, void** outbuff, long* outlen) noexcept
{
  return calllog::callInteger("mrvProcessMsgStep",
                              [&] { return mrvProcessMsgStepAPI(msgCtx, inbuff, inlen, outbuff, outlen); });
}

int mrvProcessMsgFinish(void* msgCtx, void** outbuff, long* outlen) noexcept
{
  return calllog::callInteger("mrvProcessMsgFinish", [&] { return mrvProcessMsgFinishAPI(msgCtx, outbuff, outlen); });
}

int mrvCreateMsgSignature(SMIMEctx* msgCtx, void** sgn, long* sgnLen) noexcept
{
  return calllog::callInteger("mrvCreateMsgSignature", [&] { return mrvCreateMsgSignatureAPI(msgCtx, sgn, sgnLen); });
}

int mrvSetDigest(void* msgCtx, HashAlgo hashAlgo, const char* hash, long hashLen) noexcept
{
  return calllog::callInteger("mrvSetDigest", [&] { return mrvSetDigestAPI(msgCtx, hashAlgo, hash, hashLen); });
}

int mrvSetVerifyCertificate(SMIMEctx* msgCtx, const SignedCertificate* cert) noexcept
{
  return calllog::callInteger("mrvSetVerifyCertificate", [&] { return mrvSetVerifyCertificateAPI(msgCtx, cert); });
}

int mrvGenerateSessionKey(SMIMEctx* msgCtx) noexcept
{
  return calllog::callInteger("mrvGenerateSessionKey", [&] { return mrvGenerateSessionKeyAPI(msgCtx); });
}

int mrvEncryptSessionKey(SMIMEctx* msgCtx, const char* adr, void** sesKey, long* sesKeyLen) noexcept
{
  return calllog::callInteger("mrvEncryptSessionKey",
                              [&] { return mrvEncryptSessionKeyAPI(msgCtx, adr, sesKey, sesKeyLen); });
}

int mrvDecryptSessionKey(SMIMEctx* msgCtx, void* sesKey, long sesKeyLen) noexcept
{
  return calllog::callInteger("mrvDecryptSessionKey",
                              [&] { return mrvDecryptSessionKeyAPI(msgCtx, sesKey, sesKeyLen); });
}
