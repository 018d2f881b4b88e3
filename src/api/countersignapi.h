#pragma once
// Counter-signatures of CMS and S/MIME signatures: one designated by the
// SigInfo of an earlier verification, or (without one) every signature and
// counter-signature of the message. XML counter-signatures belong to the
// XML signature layer, which this build does not include (113).
#include "libut/GenericFile.h"
#include "src/api/siginfo.h"

struct MRVctx;

// A message that carries its content, re-encoded by the message engine.
int mrvCounterSignSignatureGF(MRVctx* ctx, const SigInfo* signature, GenericFile* in, GenericFile* out,
                              int withTimeStamp);
// A detached signature, read whole and written in its own encoding.
int mrvCounterSignDetachedSignatureGF(MRVctx* ctx, const SigInfo* signature, GenericFile* in, GenericFile* out,
                                      int withTimeStamp);

int mrvCounterSignSignatureFileAPI(MRVctx* ctx, const SigInfo* signature, const char* inFile, const char* outFile,
                                   int withTimeStamp) noexcept;
int mrvCounterSignSignatureMemAPI(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength, void** out,
                                  long* outLength, int withTimeStamp) noexcept;
int mrvCounterSignDetachedSignatureFileAPI(MRVctx* ctx, const SigInfo* signature, const char* inFile,
                                           const char* outFile, int withTimeStamp) noexcept;
int mrvCounterSignDetachedSignatureMemAPI(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength,
                                          void** out, long* outLength, int withTimeStamp) noexcept;

int mrvCounterSignSignatureFile(MRVctx* ctx, const SigInfo* signature, const char* inFile, const char* outFile,
                                int withTimeStamp) noexcept;
int mrvCounterSignSignatureMem(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength, void** out,
                               long* outLength, int withTimeStamp) noexcept;
int mrvCounterSignDetachedSignatureFile(MRVctx* ctx, const SigInfo* signature, const char* inFile,
                                        const char* outFile, int withTimeStamp) noexcept;
int mrvCounterSignDetachedSignatureMem(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength,
                                       void** out, long* outLength, int withTimeStamp) noexcept;
