#pragma once
// The C++ side of src/api/core/optapi.h: working functions and helpers of the interface code.
#include "src/api/core/optapi.h"
// Context options: numeric and text options of a context, the process-wide
// options, the choice of the token by its identification and the library
// information string. The …API functions return result codes and never throw;
// the …Int and …Ctx forms are the layers below them for other interface code.
struct MRVctx;

// Numeric options. The …API forms answer the process-wide option without a
// context and run the context frame otherwise.
int mrvSetOptionAPI(MRVctx* ctx, long id, long value);
int mrvSetCtxOption(MRVctx* ctx, long id, long value);
int mrvSetOptionInt(MRVctx* ctx, long id, long value);
int mrvGetOptionAPI(MRVctx* ctx, long id, long* out);
int mrvGetCtxOption(MRVctx* ctx, long id, long* out);
int mrvGetOptionInt(MRVctx* ctx, long id, long* out);

// Options that belong to the process, not to a context.
bool isGlobalOption(long id);
int mrvSetGlobalOption(long id, long value);
int mrvGetGlobalOption(long id, long* out);

// Text options (the configuration's session texts); null when not set.
const char* mrvGetTextOptionAPI(MRVctx* ctx, long id);
const char* mrvGetTextOptionInt(MRVctx* ctx, long id);
int mrvSetTextOptionAPI(MRVctx* ctx, long id, const char* text);
int mrvSetTextOptionInt(MRVctx* ctx, long id, const char* text);

// Chooses the signing (first != 0) or decryption token by the first 48
// characters of its identification.
int mrvSetTokenSnAPI(MRVctx* ctx, const char* ident, int first);

// Writes the zero-terminated library information string into buf.
int mrvLibraryInfoAPI(char* buf, int len);

// Whether the hash algorithm in force suits the signing key: 0, or 159 with an
// error entry in the report naming the hash.
int checkHashWithSigningKey(MRVctx* ctx);

