#pragma once
// Time-stamping a signed document: a signature time-stamp on every signer
// of a CMS or S/MIME message, obtained through the time-stamp context (or
// the working context when that is null).
#include "libut/GenericFile.h"

struct MRVctx;

// 0, 22 not authenticated, 89 encrypted CMS, 32/30 key readiness, 203 a
// format that cannot be time-stamped (RFC 1421, ASiC), 113 XML and PDF
// (their layers are not part of this build), or the engine's code.
int mrvTimeStampMessageGF(MRVctx* mrvCtx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out);

int mrvTimeStampMessageMemAPI(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const void* inMem, long inMemLen, void** outMem,
                              long* outMemLen) noexcept;
int mrvTimeStampMessageFileAPI(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const char* inFile, const char* outFile) noexcept;

int mrvTimeStampMessageMem(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const void* inMem, long inMemLen, void** outMem,
                           long* outMemLen) noexcept;
int mrvTimeStampMessageFile(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const char* inFile, const char* outFile) noexcept;
