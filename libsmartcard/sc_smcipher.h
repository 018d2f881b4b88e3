// One-shot padding, encryption and MAC functions over the secure-messaging
// contexts. Every result is a byte count, 0 on failure.
#ifndef LIBSMARTCARD_SC_SMCIPHER_H
#define LIBSMARTCARD_SC_SMCIPHER_H

#include "sc_crypto.h"

// Stateless entry points for single buffers: each cipher or MAC call builds a temporary context,
// runs it once and lets its destructor wipe the key. Padding goes straight to EncCtx::addPadding,
// which returns the length needed even when the output is null or too small.
unsigned int scPadData(SCPadAlgo pad, const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap,
                       unsigned int block);
// A null `iv` means an all-zero start block. A result above `cap` means that the output was cut
// short.
unsigned int scEncrypt(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
                       const unsigned char* iv, unsigned int ivLen, const unsigned char* in, unsigned int n,
                       unsigned char* out, unsigned int cap);
unsigned int scDecrypt(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
                       const unsigned char* iv, unsigned int ivLen, const unsigned char* in, unsigned int n,
                       unsigned char* out, unsigned int cap);
// A small `cap` shortens the MAC without an error, unlike scEncrypt. At most 64 bytes are given.
unsigned int scComputeCBCMac(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key,
                             unsigned int keyLen, const unsigned char* icv, unsigned int icvLen,
                             const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap);
// The expected value may be a prefix of the MAC; gives its length when equal.
unsigned int scVerifyCBCMac(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key,
                            unsigned int keyLen, const unsigned char* icv, unsigned int icvLen,
                            const unsigned char* in, unsigned int n, const unsigned char* expected,
                            unsigned int expectedLen);
unsigned int scComputeHMac(SCHashAlgo hash, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
                           const unsigned char* iv, unsigned int ivLen, const unsigned char* in, unsigned int n,
                           unsigned char* out, unsigned int cap);
// An expected value that is empty or longer than the computed MAC gives 0, as a mismatch does.
unsigned int scVerifyHMac(SCHashAlgo hash, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
                          const unsigned char* iv, unsigned int ivLen, const unsigned char* in, unsigned int n,
                          const unsigned char* expected, unsigned int expectedLen);

#endif
