#pragma once
// Installing certificates and CRLs from memory or files into the context's
// certificate and CRL databases, and moving the context's network store (what
// validation fetched from the network) into those databases.
#include "libut/GenericFile.h"

struct MRVctx;

// The shared work over a stream: every certificate read until no further one
// is there (count in `*count` when not null), or one CRL, verified and stored.
int mrvInstallCrt(MRVctx* ctx, GenericFile* in, int flag, long* count);
int mrvInstallCrl(MRVctx* ctx, GenericFile* in, int flag);

// `flag` must not be 0; `count` may be null. 22 before initialisation, 20 for
// missing data, 56 when the file does not open.
int mrvInstallMemCrtAPI(MRVctx* ctx, const char* data, int size, int flag, long* count);
int mrvInstallFileCrtAPI(MRVctx* ctx, const char* path, int flag, long* count);
int mrvInstallMemCrlAPI(MRVctx* ctx, const char* data, int size, int flag);
int mrvInstallFileCrlAPI(MRVctx* ctx, const char* path, int flag);

// The logged entry points of the four install functions.
extern "C" {
int mrvInstallMemCrt(MRVctx* ctx, const char* data, int size, int flag, long* count) noexcept;
int mrvInstallFileCrt(MRVctx* ctx, const char* path, int flag, long* count) noexcept;
int mrvInstallMemCrl(MRVctx* ctx, const char* data, int size, int flag) noexcept;
int mrvInstallFileCrl(MRVctx* ctx, const char* path, int flag) noexcept;
}

// The process-wide network cache (no context): 0, or 141 with the text kept
// when emptying fails an assertion, 161 for any other failure.
int mrvNetCacheClearAPI();
// Every value is stored as it is given; 0.
int mrvNetCacheSetTimeoutAPI(int seconds);
int mrvNetCacheGetTimeoutAPI();
int mrvNetCacheSetMaxLenAPI(int entries);
int mrvNetCacheGetMaxLenAPI();
