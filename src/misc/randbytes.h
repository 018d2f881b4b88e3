// Random bytes for IVs and salts from the suite's own deterministic generator.
#ifndef MISC_RANDBYTES_H
#define MISC_RANDBYTES_H

#include <cstddef>

// Fills [first, last) with uniformly distributed bytes. The process-wide
// generator (hash DRBG over SHA-256) is seeded on first use, and again in a
// child after fork, from getrandom(2); calls from several threads are
// serialised. Throws the crypto library's exception when the system gives no
// entropy.
void fillWithRandomBytes(unsigned char* first, unsigned char* last);
void fillWithRandomBytes(char* first, char* last);

#endif
