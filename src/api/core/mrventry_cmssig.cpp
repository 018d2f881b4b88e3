// The logged entry points of the operations on existing CMS signatures: each
// hands its BEGIN and END entries to the call log, calls its implementation
// (the function of the same name with the suffix API) and returns the result
// unchanged.
#include "src/api/core/calllog.h"
#include "src/api/messages/cmssigapi_int.h"
#ifdef SUITE_MODULE_BUILD
#include "src/api/core/mrvlog_int.h"
#endif

#ifndef SUITE_MODULE_BUILD
int mrvVerifyMsgSignature(SMIMEctx* msgCtx, void* sgn, long sgnLen, SigInfo** sigInfo) noexcept
{
  return calllog::callInteger("mrvVerifyMsgSignature",
                              [&] { return mrvVerifyMsgSignatureAPI(msgCtx, sgn, sgnLen, sigInfo); });
}

int mrvVerifyMsgSignatureExt(SMIMEctx* msgCtx, void* sgn, long sgnLen, MsgInfo** msgInfo) noexcept
{
  return calllog::callInteger("mrvVerifyMsgSignatureExt",
                              [&] { return mrvVerifyMsgSignatureExtAPI(msgCtx, sgn, sgnLen, msgInfo); });
}

int mrvTimeStampMsgSignatures(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                              MRVctx* mrvTstCtx) noexcept
{
  return calllog::callInteger("mrvTimeStampMsgSignatures", [&] {
    return mrvTimeStampMsgSignaturesAPI(msgCtx, inSgn, inSgnLen, outSgn, outSgnLen, mrvTstCtx);
  });
}

int mrvAddLongFormMsgSignature(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen) noexcept
{
  return calllog::callInteger("mrvAddLongFormMsgSignature",
                              [&] { return mrvAddLongFormMsgSignatureAPI(msgCtx, inSgn, inSgnLen, outSgn, outSgnLen); });
}

int mrvAddArchiveFormMsgSignature(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                                  MRVctx* mrvTstCtx) noexcept
{
  return calllog::callInteger("mrvAddArchiveFormMsgSignature", [&] {
    return mrvAddArchiveFormMsgSignatureAPI(msgCtx, inSgn, inSgnLen, outSgn, outSgnLen, mrvTstCtx);
  });
}

int mrvAddMsgSignature(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen) noexcept
{
  return calllog::callInteger("mrvAddMsgSignature",
                              [&] { return mrvAddMsgSignatureAPI(msgCtx, inSgn, inSgnLen, outSgn, outSgnLen); });
}

int mrvSetDigestAlgoFromMsgSignature(void* msgCtx, const void* sgn, long sgnLen) noexcept
{
  return calllog::callInteger("mrvSetDigestAlgoFromMsgSignature",
                              [&] { return mrvSetDigestAlgoFromMsgSignatureAPI(msgCtx, sgn, sgnLen); });
}
#else
// The module's build: the same entries, traced (mrvlog.h).

int mrvVerifyMsgSignature(SMIMEctx* msgCtx, void* sgn, long sgnLen, SigInfo** sigInfo) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvVerifyMsgSignatureAPI),
                        [&] { return mrvVerifyMsgSignatureAPI(msgCtx, sgn, sgnLen, sigInfo); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(sgn), MRVLOG_P(sgnLen), MRVLOG_P(sigInfo));
}

int mrvVerifyMsgSignatureExt(SMIMEctx* msgCtx, void* sgn, long sgnLen, MsgInfo** msgInfo) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvVerifyMsgSignatureExtAPI),
                        [&] { return mrvVerifyMsgSignatureExtAPI(msgCtx, sgn, sgnLen, msgInfo); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(sgn), MRVLOG_P(sgnLen), MRVLOG_P(msgInfo));
}

int mrvTimeStampMsgSignatures(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                              MRVctx* mrvTstCtx) noexcept
{
  return mrvlog::traced(
      MRVLOG_TRACE_NAME(mrvTimeStampMsgSignaturesAPI),
      [&] { return mrvTimeStampMsgSignaturesAPI(msgCtx, inSgn, inSgnLen, outSgn, outSgnLen, mrvTstCtx); },
      mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(inSgn), MRVLOG_P(inSgnLen), MRVLOG_P(outSgn),
      MRVLOG_P(outSgnLen), MRVLOG_P(mrvTstCtx));
}

int mrvAddLongFormMsgSignature(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvAddLongFormMsgSignatureAPI),
                        [&] { return mrvAddLongFormMsgSignatureAPI(msgCtx, inSgn, inSgnLen, outSgn, outSgnLen); },
                        MRVLOG_P(msgCtx), MRVLOG_P(inSgn), MRVLOG_P(inSgnLen), MRVLOG_P(outSgn), MRVLOG_P(outSgnLen));
}

int mrvAddArchiveFormMsgSignature(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                                  MRVctx* mrvTstCtx) noexcept
{
  return mrvlog::traced(
      MRVLOG_TRACE_NAME(mrvAddArchiveFormMsgSignatureAPI),
      [&] { return mrvAddArchiveFormMsgSignatureAPI(msgCtx, inSgn, inSgnLen, outSgn, outSgnLen, mrvTstCtx); },
      MRVLOG_P(msgCtx), MRVLOG_P(inSgn), MRVLOG_P(inSgnLen), MRVLOG_P(outSgn), MRVLOG_P(outSgnLen),
      MRVLOG_P(mrvTstCtx));
}

int mrvAddMsgSignature(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvAddMsgSignatureAPI),
                        [&] { return mrvAddMsgSignatureAPI(msgCtx, inSgn, inSgnLen, outSgn, outSgnLen); },
                        mrvlog::param("(SMIMEctx*)msgCtx", msgCtx), MRVLOG_P(inSgn), MRVLOG_P(inSgnLen),
                        MRVLOG_P(outSgn), MRVLOG_P(outSgnLen));
}

int mrvSetDigestAlgoFromMsgSignature(void* msgCtx, const void* sgn, long sgnLen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvSetDigestAlgoFromMsgSignatureAPI),
                        [&] { return mrvSetDigestAlgoFromMsgSignatureAPI(msgCtx, sgn, sgnLen); }, MRVLOG_P(msgCtx),
                        MRVLOG_P(sgn), MRVLOG_P(sgnLen));
}
#endif  // SUITE_MODULE_BUILD
