// Internal to the hash library: the two SHA-256 compressions over several
// blocks, and the switch that tests use to pin one of them.
#ifndef LV_SHA256_IMPL_H
#define LV_SHA256_IMPL_H

#include <cstddef>

// Compresses count 64-octet blocks into state (H0..H7).
void lvSha256BlocksPortable(const unsigned char *data, size_t count, unsigned int *state);
void lvSha256BlocksSimd(const unsigned char *data, size_t count, unsigned int *state);

// True when CPUID reports the SHA extensions.
bool lvSha256SimdSupported();

enum LvSha256Choice { LV_SHA256_AUTO = 0, LV_SHA256_PORTABLE = 1, LV_SHA256_SIMD = 2 };
// Test-only: pins the compression used by every SHA-224/256 object of the
// process (AUTO restores the run-time choice). Returns false, changing
// nothing, when SIMD is asked for on a processor without the extensions.
bool lvSha256SelectForTests(LvSha256Choice choice);

#endif
