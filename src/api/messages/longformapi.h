#pragma once
// Upgrading signatures to the long form (complete references and values)
// or the archive form (an archive time-stamp over them): messages that
// carry their data, and detached CMS signatures with their data apart.
// The logged entry points below are declared first, with C linkage, by the table.
#include "src/api/core/mrvlog.h"
#include "libut/GenericFile.h"

struct MRVctx;

// `type` MSG_ADD_LONG or MSG_ADD_ARCHIVE (else 20). CMS and S/MIME through
// the message engine, XML through the XML signature layer, PDF through the
// PDF signer; 89 for encrypted CMS, 137 for other formats.
int mrvAddArchiveFormGF(MRVctx* ctx, int type, GenericFile* in, GenericFile* out, MRVctx* mrvTstCtx);
// Detached CMS signatures: every signer is verified over the data and
// upgraded; 156 for one that may not be, 113 for a bad `type` or a
// signature that carries its content. Detached XML signatures through the
// XML signature layer; 89 for other formats.
int mrvAddDetachedArchiveFormGF(MRVctx* ctx, int type, GenericFile* data, GenericFile* signatureIn,
                                GenericFile* signatureOut, MRVctx* mrvTstCtx);

int mrvAddArchiveFormMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                            MRVctx* mrvTstCtx) noexcept;
int mrvAddArchiveFormFileAPI(MRVctx* ctx, const char* inFile, const char* outFile, MRVctx* mrvTstCtx) noexcept;
int mrvAddLongFormMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen) noexcept;
int mrvAddLongFormFileAPI(MRVctx* ctx, const char* inFile, const char* outFile) noexcept;
// The detached forms: `inMem`/`inFile` is the signed data, `inSgnMem` or
// `inDetachedSignatureFile` the detached signature; the output is the
// upgraded signature, handed out only on success.
int mrvAddDetachedArchiveFormMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, const void* inSgnMem,
                                    long inSgnMemLen, void** outMem, long* outMemLen, MRVctx* mrvTstCtx) noexcept;
int mrvAddDetachedLongFormMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, const void* inSgnMem,
                                 long inSgnMemLen, void** outMem, long* outMemLen) noexcept;
int mrvAddDetachedArchiveFormFileAPI(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                     const char* outFile, MRVctx* mrvTstCtx) noexcept;
int mrvAddDetachedLongFormFileAPI(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                  const char* outFile) noexcept;

int mrvAddArchiveFormMem(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                         MRVctx* mrvTstCtx) noexcept;
int mrvAddArchiveFormFile(MRVctx* ctx, const char* inFile, const char* outFile, MRVctx* mrvTstCtx) noexcept;
int mrvAddLongFormMem(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen) noexcept;
int mrvAddLongFormFile(MRVctx* ctx, const char* inFile, const char* outFile) noexcept;
int mrvAddDetachedArchiveFormMem(MRVctx* ctx, const void* inMem, long inMemLen, const void* inSgnMem,
                                 long inSgnMemLen, void** outMem, long* outMemLen, MRVctx* mrvTstCtx) noexcept;
int mrvAddDetachedLongFormMem(MRVctx* ctx, const void* inMem, long inMemLen, const void* inSgnMem, long inSgnMemLen,
                              void** outMem, long* outMemLen) noexcept;
int mrvAddDetachedArchiveFormFile(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                                  const char* outFile, MRVctx* mrvTstCtx) noexcept;
int mrvAddDetachedLongFormFile(MRVctx* ctx, const char* inFile, const char* inDetachedSignatureFile,
                               const char* outFile) noexcept;
