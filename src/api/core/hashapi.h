#pragma once
// Digests of memory buffers for the interface and the core. The digest
// numbers are this function's own: 1 SHA-1, 2 MD5, 3 SHA-224, 4 SHA-256,
// 5 SHA-384, 6 SHA-512, 7 RIPEMD-128, 8 RIPEMD-160, 9 to 12 SHA3-224 to
// SHA3-512.

// Hashes `length` bytes of `data` into `out`, whose size `*outLength` gives on
// entry and which receives the digest size. 0 on success; 20 for a null
// argument, an empty buffer, a size of 0 or less or an unknown digest; 120
// when `out` is too small; 141 when the crypto library fails.
extern "C" int mrvHashMem(const void* data, long length, long algorithm, void* out, long* outLength) noexcept;

class GenericFile;

// The implementation of mrvHashMem.
int mrvHashMemAPI(const void* data, long length, long algorithm, void* out, long* outLength);
// The digest of a whole file: 56 when it cannot be opened, 59 for a read
// error; an empty file gives the digest of no bytes. Otherwise as mrvHashMem.
int mrvHashFileAPI(const char* path, long algorithm, void* out, long* outLength);
// The digest of a whole stream from position 0, read in pieces of at most
// 40960 bytes: 20 for a null output or an unknown digest, 120 when `out` is
// too small (nothing else changes), 59 for a read error.
int mrvHashGF(GenericFile* in, long algorithm, void* out, long* outLength);
