#pragma once
// The C++ side of src/api/messages/detachedapi.h: working functions and helpers of the interface code.
#include "src/api/messages/detachedapi.h"
// Detached signatures: CMS ones made over any data; CMS and XML ones
// verified against their data, extended by a further signer and
// time-stamped, as stream cores with memory and file forms. XML signatures
// go to the XML signature layer; an XML verification result owns the XML
// context it was made in.
#include "libut/GenericFile.h"
#include "src/api/messages/msginfo.h"

struct MRVctx;

int mrvDetachedSignMessageGF(MRVctx* ctx, GenericFile* in, GenericFile* out, int timeStampSignature);
int mrvVerifyDetachedSignatureGF(MRVctx* ctx, GenericFile* data, const char* uri, GenericFile* signature,
                                 MsgInfo** msgInfo);
int mrvAddDetachedSignatureGF(MRVctx* ctx, GenericFile* data, GenericFile* signatureIn, GenericFile* signatureOut,
                              int timeStampSignature);
int mrvTimeStampDetachedSignatureGF(MRVctx* ctx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out);

int mrvDetachedSignMessageMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, void** detachedSignatureMem,
                                 long* detachedSignatureLen, int timeStampSignature) noexcept;
int mrvDetachedSignMessageFileAPI(MRVctx* ctx, const char* inFile, const char* detachedSignatureFile,
                                  int timeStampSignature) noexcept;
int mrvVerifyDetachedSignatureMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, const void* detachedSignatureMem,
                                     long detachedSignatureMemLen, MsgInfo** msgInfo) noexcept;
int mrvVerifyDetachedSignatureFileAPI(MRVctx* ctx, const char* inFile, const char* detachedSignatureFile,
                                      MsgInfo** msgInfo) noexcept;
int mrvAddDetachedSignatureMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, const void* inDetachedSignatureMem,
                                  long inDetachedSignatureMemLen, void** outDetachedSignatureMem,
                                  long* outDetachedSignatureMemLen, int timeStampSignature) noexcept;
int mrvAddDetachedSignatureFileAPI(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                   const char* outFile, int timeStampSignature) noexcept;
int mrvTimeStampDetachedSignatureMemAPI(MRVctx* ctx, MRVctx* mrvTstCtx, const void* inDetachedSignatureMem,
                                        long inDetachedSignatureMemLen, void** outDetachedSignatureMem,
                                        long* outDetachedSignatureMemLen) noexcept;
int mrvTimeStampDetachedSignatureFileAPI(MRVctx* ctx, MRVctx* mrvTstCtx, const char* inFile,
                                         const char* outFile) noexcept;

