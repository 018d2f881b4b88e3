#ifndef SRC_API_MESSAGES_CMSSIGAPI_H
#define SRC_API_MESSAGES_CMSSIGAPI_H
// Bare CMS signatures on a message context: verifying one, adding a
// signer, time stamps and the long and archive forms.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

int mrvVerifyMsgSignature(SMIMEctx* msgCtx, void* sgn, long sgnLen, SigInfo** sigInfo) MRV_NOEXCEPT;
int mrvVerifyMsgSignatureExt(SMIMEctx* msgCtx, void* sgn, long sgnLen, MsgInfo** msgInfo) MRV_NOEXCEPT;
// The tokens come from the time-stamp servers of `mrvTstCtx` (its network
// settings and credentials), whatever those of the message context's own
// context; null: that context's servers. 125 when the context asked has no
// time-stamp server or works offline.
int mrvTimeStampMsgSignatures(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                              MRVctx* mrvTstCtx) MRV_NOEXCEPT;
int mrvAddLongFormMsgSignature(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen) MRV_NOEXCEPT;
int mrvAddArchiveFormMsgSignature(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                                  MRVctx* mrvTstCtx) MRV_NOEXCEPT;
int mrvAddMsgSignature(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen) MRV_NOEXCEPT;
int mrvSetDigestAlgoFromMsgSignature(void* msgCtx, const void* sgn, long sgnLen) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
