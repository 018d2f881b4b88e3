#pragma once
// The C++ side of src/api/messages/cmssigapi.h: working functions and helpers of the interface code.
#include "src/api/messages/cmssigapi.h"
// Operations on an existing CMS SignedData (DER or Base64, bare or in a
// ContentInfo) through a message context: verifying it against the content
// streamed through the context (or a bare signature value against the
// context's verification certificate), time-stamping all its signers, their
// long and archive forms, merging the context's own signature into it, and
// taking from it the digest algorithms the context must compute. Changed
// signatures are written in the encoding and wrapping they were read in.
#include "GenericFile.h"

struct MRVctx;
class SMIMEctx;
class SigInfo;
class MsgInfo;

// ---- internal layer
int mrvVerifyMsgSignatureGF(SMIMEctx* msgCtx, GenericFile* in, SigInfo** sigInfo);
int mrvVerifyMsgSignatureExtGF(SMIMEctx* msgCtx, GenericFile* in, MsgInfo** msgInfo);
int mrvTimeStampMsgSignaturesGF(SMIMEctx* msgCtx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out);
// `mode` MSG_ADD_LONG or MSG_ADD_ARCHIVE; `flag` is not used. Runs a guard of
// its own and checks neither the handle nor the owning context.
int mrvAddArchiveFormMsgSignatureGF(void* msgCtx, int mode, GenericFile* in, GenericFile* out, MRVctx* mrvTstCtx,
                                    bool flag);
int mrvAddMsgSignatureGF(SMIMEctx* msgCtx, GenericFile* in, GenericFile* out);
int mrvSetDigestAlgoFromMsgSignatureGF(void* msgCtx, GenericFile* in);

// ---- implementation functions (memory forms)
int mrvVerifyMsgSignatureAPI(SMIMEctx* msgCtx, void* sgn, long sgnLen, SigInfo** sigInfo);
int mrvVerifyMsgSignatureExtAPI(SMIMEctx* msgCtx, void* sgn, long sgnLen, MsgInfo** msgInfo);
int mrvTimeStampMsgSignaturesAPI(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                                 MRVctx* mrvTstCtx);
int mrvAddLongFormMsgSignatureAPI(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen);
int mrvAddArchiveFormMsgSignatureAPI(void* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen,
                                     MRVctx* mrvTstCtx);
int mrvAddMsgSignatureAPI(SMIMEctx* msgCtx, void* inSgn, long inSgnLen, void** outSgn, long* outSgnLen);
int mrvSetDigestAlgoFromMsgSignatureAPI(void* msgCtx, const void* sgn, long sgnLen);

