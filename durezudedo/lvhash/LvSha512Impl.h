// Internal to the hash library: the two compressions shared by SHA-384 and
// SHA-512 over several blocks, and the switch that tests use to pin one.
#ifndef LV_SHA512_IMPL_H
#define LV_SHA512_IMPL_H

#include <cstddef>
#include <cstdint>

// The 80 round constants of SHA-384/512, 32-octet aligned.
extern const uint64_t lvSha512K[80];

// Compresses count 128-octet blocks into state (H0..H7).
void lvSha512BlocksPortable(const unsigned char *data, size_t count, unsigned long long *state);
void lvSha512BlocksAvx2(const unsigned char *data, size_t count, unsigned long long *state);

// True when the processor flags allow the AVX2 path.
bool lvSha512Avx2Supported();

enum LvSha512Choice { LV_SHA512_AUTO = 0, LV_SHA512_PORTABLE = 1, LV_SHA512_AVX2 = 2 };
// Test-only: pins the compression used by every SHA-384/512 object of the
// process (AUTO restores the run-time choice). Returns false, changing
// nothing, when AVX2 is asked for on a processor without it.
bool lvSha512SelectForTests(LvSha512Choice choice);
// Test-only: true when the run-time choice is the AVX2 path.
bool lvSha512Avx2Active();

#endif
