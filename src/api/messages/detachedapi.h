#ifndef SRC_API_MESSAGES_DETACHEDAPI_H
#define SRC_API_MESSAGES_DETACHEDAPI_H
// Detached signatures: CMS ones made over any data; CMS and XML ones
// verified against their data, extended by a further signer and
// time-stamped, from files or memory. Buffers handed out are released with
// mrvDeleteBuffer, results with mrvDeleteObject.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

int mrvDetachedSignMessageMem(MRVctx* ctx, const void* inMem, long inMemLen, void** detachedSignatureMem,
                              long* detachedSignatureLen, int timeStampSignature) MRV_NOEXCEPT;
int mrvDetachedSignMessageFile(MRVctx* ctx, const char* inFile, const char* detachedSignatureFile,
                               int timeStampSignature) MRV_NOEXCEPT;
int mrvVerifyDetachedSignatureMem(MRVctx* ctx, const void* inMem, long inMemLen, const void* detachedSignatureMem,
                                  long detachedSignatureMemLen, MsgInfo** msgInfo) MRV_NOEXCEPT;
int mrvVerifyDetachedSignatureFile(MRVctx* ctx, const char* inFile, const char* detachedSignatureFile,
                                   MsgInfo** msgInfo) MRV_NOEXCEPT;
int mrvAddDetachedSignatureMem(MRVctx* ctx, const void* inMem, long inMemLen, const void* inDetachedSignatureMem,
                               long inDetachedSignatureMemLen, void** outDetachedSignatureMem,
                               long* outDetachedSignatureMemLen, int timeStampSignature) MRV_NOEXCEPT;
int mrvAddDetachedSignatureFile(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                const char* outFile, int timeStampSignature) MRV_NOEXCEPT;
// A signature time-stamp on every signer (an XML signature: on every
// ds:Signature). The tokens are asked from the time-stamp servers of
// `mrvTstCtx`, through its network settings and with its server credentials
// or signed requests, whatever the network settings of `ctx`, which reads
// the signature and verifies the tokens; when `mrvTstCtx` is null, `ctx`
// asks its own servers. 125 when the context asked has no time-stamp server
// or works offline.
int mrvTimeStampDetachedSignatureMem(MRVctx* ctx, MRVctx* mrvTstCtx, const void* inDetachedSignatureMem,
                                     long inDetachedSignatureMemLen, void** outDetachedSignatureMem,
                                     long* outDetachedSignatureMemLen) MRV_NOEXCEPT;
int mrvTimeStampDetachedSignatureFile(MRVctx* ctx, MRVctx* mrvTstCtx, const char* inFile,
                                      const char* outFile) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
