#pragma once
// The C++ side of src/api/core/ctxapi.h: working functions and helpers of the interface code.
#include "src/api/core/ctxapi.h"
// Making, cloning and ending contexts of the C interface, and the key-device
// presence test.
//
// Result codes: 0 success; 2 (PKCS#11 token or CSP profile), 3 (the Vorta device
// must be present), 4 (remote signing) and 5 (remote seal) are successes of
// mrvInitEx as well; 10 success with warnings; 20 invalid parameter, 21 foreign
// handle, 22 not authenticated, 24 unusable profile or device type, 27 network
// manager failed, 31 generator not seeded, 37/38/145 Vorta library, 39
// generator failure, 40 .. 165 device answers (see ctxapi.cpp), 100 out of
// memory, 130 the PKCS#11 module does not load, 141 internal error, 161
// unknown exception, 184/185 device library.
#include <string>

class MrvProfile;
struct MRVctx;

// Creates a context for `profile`, which the context owns from then on (and
// which is deleted on every failure).
int mrvInitExAPI(MRVctx** out, MrvProfile* profile);
// A new, independent context with the source's state, PINs and managers.
int mrvCloneCtxAPI(MRVctx* ctx, MRVctx** out);
int mrvCloneCtxInt(MRVctx* ctx, MRVctx** out);
// Releases the key device and frees the context.
int mrvDeinitAPI(MRVctx* ctx);
// Opens and closes a session on the key device of an authenticated context.
int mrvIsKeyDevPresentAPI(MRVctx* ctx);
// Creates the file database in `dir` unless it exists, and seeds its "tsl"
// folder from the installation: 0, 20, 158 (cannot be created), 160 (another
// version), 167 (no access, or the trusted lists could not be copied).
int mrvCreateDBAPI(const char* dir);
// Copies the installation's trusted lists into the database directory unless
// it already holds "tsl/EU.xml"; throws MrvApiException 167 when the copy fails.
int copyTSLFromInstDir(const char* dbDir);
// Copies the files and folders of `from` into `to` (created first); false when
// `from` cannot be opened as a directory.
bool CopyDirTo(const std::string& from, const std::string& to);

