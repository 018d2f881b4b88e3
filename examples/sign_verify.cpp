// The C++ build of sign_verify.c: the same program through the same headers,
// which C++ callers include as they stand (C linkage, no exceptions).
#include "sign_verify.c"
