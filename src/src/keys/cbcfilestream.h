// CBC file streams: a length-bounded plaintext stream turned into a block
// cipher's CBC ciphertext with PKCS #5 padding, and back. They carry the body
// of password-protected files; key, IV and any header are the caller's.
#ifndef SRC_CBCFILESTREAM_H
#define SRC_CBCFILESTREAM_H

#include "GenericFile.h"
#include "LvBc.h"
#include "LvHash.h"

// Results of both functions.
enum {
  SYMF_OK = 0,
  SYMF_MEMORY = 1,   // the work buffers could not be had
  SYMF_CIPHER = 3,   // the cipher failed; decrypting: wrong padding or length
  SYMF_READ = 5,     // reading the input failed or it ended before `length`
  SYMF_WRITE = 6,    // writing the output failed
};

// Encrypts `length` bytes from the current position of `in` to the current
// position of `out`: exactly ceil((length + 1) / B) * B bytes, no header.
// Failures of the crypto library other than the cipher's own raise
// ZirizException with the library's text.
int symEncryptFile(GenericFile* in, long length, GenericFile* out, LvBcAlgo algo, unsigned char* key,
                   int keyLength, unsigned char* iv, int ivLength);

// Decrypts `length` bytes of ciphertext from `in` into `out`. The trailing
// parameters take part in no current use and must be 0 or null.
int symDecryptFile(GenericFile* in, long length, GenericFile* out, LvBcAlgo algo, unsigned char* key,
                   int keyLength, unsigned char* iv, int ivLength, int hashAlgo = 0,
                   unsigned char* digest = nullptr, int digestLength = 0, LvHash* hash = nullptr, int flag = 0);

#endif
