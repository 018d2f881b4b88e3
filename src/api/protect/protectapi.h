#ifndef SRC_API_PROTECT_PROTECTAPI_H
#define SRC_API_PROTECT_PROTECTAPI_H
// Protecting a message (sign, envelope for recipients, or both; S/MIME or
// bare CMS: MSG_SIGN, MSG_ENCRYPT) and unprotecting one of any supported
// format, from files or memory. The DoNotCheckHash forms verify only, a
// content digest that differs from the signed one not held against the
// signature; they write no call log.
#include "src/api/core/mrvcapi.h"
#include "src/api/messages/msgctxapi.h"

MRV_EXTERN_C_BEGIN

int mrvProtectMessageFile(MRVctx* mrvCtx, const char* adr, const char* inFile, const char* outFile, int type) MRV_NOEXCEPT;
int mrvProtectMessageMem(MRVctx* mrvCtx, const char* adr, const void* inMem, long inMemLen, void** outMem,
                         long* outMemLen, int type) MRV_NOEXCEPT;
int mrvUnprotectMessageFile(MRVctx* mrvCtx, const char* inFile, const char* outFile, MsgInfo** msgInfo) MRV_NOEXCEPT;
int mrvUnprotectMessageMem(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                           MsgInfo** msgInfo) MRV_NOEXCEPT;
int mrvUnprotectMessageReservedMem(MRVctx* mrvCtx, const char* inMem, long inMemLen, char* outMem, long* outMemLen,
                                   MsgInfo** msgInfo) MRV_NOEXCEPT;
int mrvUnprotectMsgFile(MRVctx* mrvCtx, const char* inFile, const char* outFile, const char* outFile2,
                        MsgInfo** msgInfo) MRV_NOEXCEPT;
int mrvUnprotectMsgMem(MRVctx* mrvCtx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                       void** outMem2, long* outMemLen2, MsgInfo** msgInfo) MRV_NOEXCEPT;
int mrvCheckRecipient(MRVctx* mrvCtx, const char* address, void** outMem, long* outMemLen) MRV_NOEXCEPT;
// Verification only, a content digest that differs from the signed one not
// held against the signature; exported without a logged form.
int mrvUnprotectMessageDoNotCheckHashFile(MRVctx* mrvCtx, const char* inFile, MsgInfo** msgInfo) MRV_NOEXCEPT;
int mrvUnprotectMessageDoNotCheckHashMem(MRVctx* mrvCtx, const char* inMem, long inMemLen, MsgInfo** msgInfo) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
