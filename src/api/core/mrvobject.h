#ifndef SRC_API_CORE_MRVOBJECT_H
#define SRC_API_CORE_MRVOBJECT_H
// Releasing an object that the C interface handed out (profiles, iterators,
// certificates, lists, names, results, message contexts): 0, or 20 for a null
// handle or one that is not live. The handle registry behind it is in
// mrvobject_int.h.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

int mrvDeleteObject(void* object) MRV_NOEXCEPT;
// Releasing a buffer the interface handed out, after clearing its first
// `length` bytes: 0, or 20 for a null buffer, a negative length or a handle
// (also declared with the profile calls, profileapi.h).
int mrvDeleteBuffer(void* buffer, long length) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
