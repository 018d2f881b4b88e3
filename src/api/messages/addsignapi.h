#pragma once
// A further (parallel) signature on a message that already carries its
// signed data: CMS and S/MIME through the message engine's re-processing,
// XML through the XML signature layer. Base64 input gives Base64 output.
// The logged entry points below are declared first, with C linkage, by the table.
#include "src/api/core/mrvlog.h"
#include "libut/GenericFile.h"

struct MRVctx;

// The core: 0; 20, 22, 25 from the checks; 32 and 30 for bare CMS without
// configuration or signing key; 89 with a report entry for enveloped data
// and formats that take no added signature; the detection's, the key
// session's, the engine's and the XML layer's codes.
int mrvAddMessageSignatureGF(MRVctx* ctx, GenericFile* in, GenericFile* out, int timeStampSignature);

int mrvAddMessageSignatureMemAPI(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                                 int timeStampSignature) noexcept;
int mrvAddMessageSignatureFileAPI(MRVctx* ctx, const char* inFile, const char* outFile,
                                  int timeStampSignature) noexcept;

// The logged entry points.
int mrvAddMessageSignatureMem(MRVctx* ctx, const void* inMem, long inMemLen, void** outMem, long* outMemLen,
                              int timeStampSignature) noexcept;
int mrvAddMessageSignatureFile(MRVctx* ctx, const char* inFile, const char* outFile,
                               int timeStampSignature) noexcept;
