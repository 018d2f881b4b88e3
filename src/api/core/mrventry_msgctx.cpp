// The logged entry points of the streaming message context: each hands its
// BEGIN and END entries to the call log, calls its implementation (the
// function of the same name with the suffix API) with the same arguments and
// returns the result unchanged.
#include "src/api/core/calllog.h"
#include "src/api/messages/msgctxapi_int.h"
#ifdef SUITE_MODULE_BUILD
#include "src/api/core/mrvlog_int.h"
#endif

#ifndef SUITE_MODULE_BUILD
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
#else
// The module's build: the same entries, traced (mrvlog.h). The spelling of the
// message context's name differs between entries, as the interface has it.

int mrvCreateMsgCtx(SMIMEctx** msgCtx, MRVctx* mrvCtx) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvCreateMsgCtxAPI), [&] { return mrvCreateMsgCtxAPI(msgCtx, mrvCtx); },
                        mrvlog::param("(SMIMEctx**)msgCtx", msgCtx), MRVLOG_P(mrvCtx));
}

int mrvProcessMsgInit(SMIMEctx* msgCtx, int processMode) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvProcessMsgInitAPI),
                        [&] { return mrvProcessMsgInitAPI(msgCtx, processMode); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(processMode));
}

int mrvProcessMsgStep(SMIMEctx* msgCtx, void* inbuff, long inlen, void** outbuff, long* outlen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvProcessMsgStepAPI),
                        [&] { return mrvProcessMsgStepAPI(msgCtx, inbuff, inlen, outbuff, outlen); },
                        mrvlog::param("(SMIMEctx*) msgCtx", msgCtx), MRVLOG_P(inbuff), MRVLOG_P(inlen),
                        MRVLOG_P(outbuff), MRVLOG_P(outlen));
}

int mrvProcessMsgFinish(void* msgCtx, void** outbuff, long* outlen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvProcessMsgFinishAPI),
                        [&] { return mrvProcessMsgFinishAPI(msgCtx, outbuff, outlen); }, MRVLOG_P(msgCtx),
                        MRVLOG_P(outbuff), MRVLOG_P(outlen));
}

int mrvCreateMsgSignature(SMIMEctx* msgCtx, void** sgn, long* sgnLen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvCreateMsgSignatureAPI),
                        [&] { return mrvCreateMsgSignatureAPI(msgCtx, sgn, sgnLen); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(sgn), MRVLOG_P(sgnLen));
}

// The digest is read by count: its bytes never enter the line.
int mrvSetDigest(void* msgCtx, HashAlgo hashAlgo, const char* hash, long hashLen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvSetDigestAPI),
                        [&] { return mrvSetDigestAPI(msgCtx, hashAlgo, hash, hashLen); }, MRVLOG_P(msgCtx),
                        MRVLOG_P(hashAlgo), mrvlog::param("hash", mrvlog::opaque(hash)), MRVLOG_P(hashLen));
}

int mrvSetVerifyCertificate(SMIMEctx* msgCtx, const SignedCertificate* cert) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvSetVerifyCertificateAPI),
                        [&] { return mrvSetVerifyCertificateAPI(msgCtx, cert); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(cert));
}

int mrvGenerateSessionKey(SMIMEctx* msgCtx) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvGenerateSessionKeyAPI), [&] { return mrvGenerateSessionKeyAPI(msgCtx); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx));
}

int mrvEncryptSessionKey(SMIMEctx* msgCtx, const char* adr, void** sesKey, long* sesKeyLen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvEncryptSessionKeyAPI),
                        [&] { return mrvEncryptSessionKeyAPI(msgCtx, adr, sesKey, sesKeyLen); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(adr), MRVLOG_P(sesKey),
                        MRVLOG_P(sesKeyLen));
}

int mrvDecryptSessionKey(SMIMEctx* msgCtx, void* sesKey, long sesKeyLen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvDecryptSessionKeyAPI),
                        [&] { return mrvDecryptSessionKeyAPI(msgCtx, sesKey, sesKeyLen); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(sesKey), MRVLOG_P(sesKeyLen));
}
#endif  // SUITE_MODULE_BUILD
