// Internal to the hash library: the two SHA-1 compressions over several
// blocks, and the switch that tests use to pin one of them.
#ifndef LV_SHA1_IMPL_H
#define LV_SHA1_IMPL_H

#include <cstddef>

// Compresses count 64-octet blocks into state (H0..H4).
void lvSha1BlocksPortable(const unsigned char *data, size_t count, unsigned int *state);
void lvSha1BlocksSimd(const unsigned char *data, size_t count, unsigned int *state);
// Replaces the 20 octets of digest by their SHA-1, times over, on the SHA
// extensions (LvSha1::iterateDigest's loop with the words in registers).
void lvSha1IterateSimd(unsigned char *digest, long times);

// True when the processor flags allow the SHA extensions path.
bool lvSha1SimdSupported();

enum LvSha1Choice { LV_SHA1_AUTO = 0, LV_SHA1_PORTABLE = 1, LV_SHA1_SIMD = 2 };
// Test-only: pins the compression used by every SHA-1 object of the process
// (AUTO restores the run-time choice). Returns false, changing nothing, when
// SIMD is asked for on a processor without the extensions.
bool lvSha1SelectForTests(LvSha1Choice choice);
// Test-only: true when the run-time choice is the SHA extensions path.
bool lvSha1SimdActive();

#endif
