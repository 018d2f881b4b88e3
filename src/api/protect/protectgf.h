#pragma once
// Whole-stream protection of a message through the message engine.
#include <cstdint>

#include "GenericFile.h"

struct MRVctx;

// Signs `in` into `out` as one message of the context's profile: bare CMS or
// S/MIME as options 7 to 10 say (bare CMS, Base64 body, attachment, multipart).
// `msgFlags` must hold MSG_SIGN; MSG_COUNTER_SIGN along with it makes the
// signer of a counter-signature (no content-type attribute). Recipients are
// not looked up here: a non-empty `addressList` or MSG_ENCRYPT gives 113.
// Interface code: 0, 20 for a missing argument, or the engine's code.
int mrvProtectMessageGF(MRVctx* ctx, const char* addressList, GenericFile* in, GenericFile* out,
                        std::uint32_t msgFlags);
