// The logged entry points of the operations on existing CMS signatures: each
// hands its BEGIN and END entries to the call log, calls its implementation
// (the function of the same name with the suffix API) and returns the result
// unchanged.
#include "calllog.h"
#include "cmssigapi.h"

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
