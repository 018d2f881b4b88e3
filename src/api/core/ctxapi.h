#ifndef SRC_API_CORE_CTXAPI_H
#define SRC_API_CORE_CTXAPI_H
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
//
// Threads: a context serves one thread at a time. mrvCloneCtx is the one
// exception: several threads may clone the same context at once (the clones
// take turns over the source), and each clone then belongs to the thread that
// made it. No other call may use the source while it is being cloned, and a
// clone never shares its random generator's stream with its source.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

int mrvInitEx(MRVctx** out, MrvProfile* profile) MRV_NOEXCEPT;
int mrvCloneCtx(MRVctx* ctx, MRVctx** out) MRV_NOEXCEPT;
int mrvDeinit(MRVctx* ctx) MRV_NOEXCEPT;
int mrvIsKeyDevPresent(MRVctx* ctx) MRV_NOEXCEPT;
int mrvCreateDB(const char* dir) MRV_NOEXCEPT;
// Cancels (`cancel` non-zero) or allows again (zero) the network work of the
// context's calls: while cancelled, every socket wait of a call in progress
// or started later ends within a moment, and such a call that fails answers
// 165. Unlike every other call this one may come from any thread while
// another thread works on the context. 0, or 20/21 for a bad handle.
int mrvCancelPendingCalls(MRVctx* ctx, int cancel) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
