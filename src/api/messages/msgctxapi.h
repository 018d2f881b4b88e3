#ifndef SRC_API_MESSAGES_MSGCTXAPI_H
#define SRC_API_MESSAGES_MSGCTXAPI_H
// The streaming message context: a caller creates a message context
// (SMIMEctx) on an MRVctx, starts it with MSG_* flags, feeds the content in
// any number of steps, finishes it and fetches the CMS signature it built.
// Buffers handed out are released with mrvDeleteBuffer, the context with
// mrvDeleteObject.
#include "src/api/core/mrvcapi.h"

// The digest algorithm (src/misc/hashalgo.h).
#include "src/api/core/mrvhashalgo.h"
#include "src/src/keys/msgflags.h"

MRV_EXTERN_C_BEGIN

int mrvCreateMsgCtx(SMIMEctx** msgCtx, MRVctx* mrvCtx) MRV_NOEXCEPT;
int mrvProcessMsgInit(SMIMEctx* msgCtx, int processMode) MRV_NOEXCEPT;
int mrvProcessMsgStep(SMIMEctx* msgCtx, void* inbuff, long inlen, void** outbuff, long* outlen) MRV_NOEXCEPT;
int mrvProcessMsgFinish(void* msgCtx, void** outbuff, long* outlen) MRV_NOEXCEPT;
int mrvCreateMsgSignature(SMIMEctx* msgCtx, void** sgn, long* sgnLen) MRV_NOEXCEPT;
int mrvSetDigest(void* msgCtx, HashAlgo hashAlgo, const char* hash, long hashLen) MRV_NOEXCEPT;
int mrvSetVerifyCertificate(SMIMEctx* msgCtx, const SignedCertificate* cert) MRV_NOEXCEPT;
int mrvGenerateSessionKey(SMIMEctx* msgCtx) MRV_NOEXCEPT;
int mrvEncryptSessionKey(SMIMEctx* msgCtx, const char* adr, void** sesKey, long* sesKeyLen) MRV_NOEXCEPT;
int mrvDecryptSessionKey(SMIMEctx* msgCtx, void* sesKey, long sesKeyLen) MRV_NOEXCEPT;
int mrvCertGetSerialNumberText(const SignedCertificate* cert, char** buffer, long* len) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
