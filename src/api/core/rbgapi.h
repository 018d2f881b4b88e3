#pragma once
// mrvRbgFillInt: random bytes from a core context's generator. Header-only, so
// that the libraries below the API (the TLS stack among them) can call it.
#include "src/api/core/mrvctx.h"

// Fills `buffer` with `length` random bytes. 0 (10 or less is success); 20 bad
// arguments; 31 the generator is not seeded (EMRV_SEED_NOT_PRES); 141 the
// generator failed.
inline int mrvRbgFillInt(MRVctx* ctx, char* buffer, int length)
{
    if (ctx == nullptr || buffer == nullptr || length < 0) return 20;
    return ctx->rbg.fill(reinterpret_cast<unsigned char*>(buffer), static_cast<std::size_t>(length));
}
