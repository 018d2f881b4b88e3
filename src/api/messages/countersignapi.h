#pragma once
// Counter-signatures of CMS, S/MIME and XML signatures: one designated by the
// SigInfo of an earlier verification, or (without one, CMS and S/MIME only)
// every signature and counter-signature of the message. An XML signature is
// counter-signed in the document its verification result keeps (the result
// of a message operation; 113 for a result that keeps none, 20 without a
// designated signature), and that whole document is written out: the input
// serves only to tell the format. Option 28, when set, is the commitment
// type of a new XML counter-signature.
// The logged entry points below are declared first, with C linkage, by the table.
#include "src/api/core/mrvlog.h"
#include "libut/GenericFile.h"
#include "src/api/messages/siginfo.h"

struct MRVctx;
class MsgInfo;

// The counter-signatures a verification found below a signature: 0 for the
// forms without signed attributes. The SigInfo handed out stays owned by the
// signature it belongs to, and of an XML signature shares its document.
int mrvGetCounterSignatureCountAPI(const SigInfo* signature, long* count) noexcept;
int mrvGetCounterSignatureAPI(const SigInfo* signature, long index, SigInfo** counterSignature) noexcept;
// Verifies a counter-signature by ETSI rules at the context's verification
// time; the verdict is written into the SigInfo and the report.
int mrvVerifyCounterSignatureAPI(MRVctx* ctx, SigInfo* counterSignature) noexcept;

// Counter-signs every counter-signature below `signature` (not the new ones),
// depth first, with the attached or the detached core; what the cores write
// is discarded.
int signCounterSignatures(MRVctx* ctx, SigInfo* signature, GenericFile* in, int withTimeStamp);
int signDetachedCounterSignatures(MRVctx* ctx, SigInfo* signature, GenericFile* in, int withTimeStamp);
// Counter-signs every signature and counter-signature of a message file (of
// a detached signature file) that `message` is the verification result of.
// For XML every counter-signature goes into the one document the result
// keeps, written out once after the last signature.
int mrvCounterSignAllSignaturesFileAPI(MRVctx* ctx, MsgInfo* message, const char* inFile, const char* outFile,
                                       int withTimeStamp) noexcept;
int mrvCounterSignAllDetachedSignaturesFileAPI(MRVctx* ctx, MsgInfo* message, const char* inFile,
                                               const char* outFile, int withTimeStamp) noexcept;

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

int mrvGetCounterSignatureCount(const SigInfo* signature, long* count) noexcept;
int mrvGetCounterSignature(const SigInfo* signature, long index, SigInfo** counterSignature) noexcept;
int mrvVerifyCounterSignature(MRVctx* ctx, SigInfo* counterSignature) noexcept;
int mrvCounterSignAllSignaturesFile(MRVctx* ctx, MsgInfo* message, const char* inFile, const char* outFile,
                                    int withTimeStamp) noexcept;
int mrvCounterSignAllDetachedSignaturesFile(MRVctx* ctx, MsgInfo* message, const char* inFile, const char* outFile,
                                            int withTimeStamp) noexcept;

int mrvCounterSignSignatureFile(MRVctx* ctx, const SigInfo* signature, const char* inFile, const char* outFile,
                                int withTimeStamp) noexcept;
int mrvCounterSignSignatureMem(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength, void** out,
                               long* outLength, int withTimeStamp) noexcept;
int mrvCounterSignDetachedSignatureFile(MRVctx* ctx, const SigInfo* signature, const char* inFile,
                                        const char* outFile, int withTimeStamp) noexcept;
int mrvCounterSignDetachedSignatureMem(MRVctx* ctx, const SigInfo* signature, const void* in, long inLength,
                                       void** out, long* outLength, int withTimeStamp) noexcept;
