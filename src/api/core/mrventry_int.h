#pragma once
// The C++ side of src/api/core/mrventry.h: working functions and helpers of the interface code.
#include "src/api/core/mrventry.h"
// Logged entry points of the C interface whose implementations declare no
// entry point of their own (the profile, object and buffer entry points are
// declared beside their implementations). Each takes its implementation's
// parameters and returns its result unchanged; none throws.
#include "src/api/core/mrvcodes.h"
#include "src/misc/hashalgo.h"

struct MRVctx;
class SMIMEctx;
class SignedCertificate;

