// One lock for the process environment: held alone while it is changed, and
// shared while a PKCS#11 module is called (modules read the environment in
// their calls, from any thread). glibc's setenv may move the environment's
// array while getenv reads it.
#ifndef LIBUT_ENVLOCK_H
#define LIBUT_ENVLOCK_H

#include <shared_mutex>

inline std::shared_mutex& environmentMutex()
{
    static std::shared_mutex m;
    return m;
}

#endif
