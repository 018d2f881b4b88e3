// Shared helpers of the name and time fuzz targets.
#ifndef X509N_FUZZ_UTIL_H
#define X509N_FUZZ_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A property that must hold for every input: abort so the fuzzer reports it.
#define X509N_FUZZ_CHECK(cond)                                                  \
    do {                                                                        \
        if (!(cond)) {                                                          \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, \
                         __LINE__);                                             \
            std::abort();                                                       \
        }                                                                       \
    } while (0)

// Takes a 32-bit flag word off the front of the input (zero when too short).
inline unsigned long takeFlags(const uint8_t*& data, size_t& size)
{
    unsigned long f = 0;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size)
        f = (f << 8) | *data;
    return f;
}

#endif
