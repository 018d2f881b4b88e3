// The hash-algorithm numbers of the public C interface and their conversion to
// and from the crypto library's numbers (GHASH-128 has no interface number).
#ifndef MISC_HASHALGO_H
#define MISC_HASHALGO_H

#include "LvHash.h"

enum HashAlgo : int {
  HASH_ALGO_NONE = 0,
  HASH_ALGO_SHA1 = 1,
  HASH_ALGO_SHA224 = 2,
  HASH_ALGO_SHA256 = 3,
  HASH_ALGO_SHA384 = 4,
  HASH_ALGO_SHA512 = 5,
  HASH_ALGO_RIPEMD128 = 6,
  HASH_ALGO_RIPEMD160 = 7,
  HASH_ALGO_MD5 = 8,
  HASH_ALGO_SHA3_224 = 9,
  HASH_ALGO_SHA3_256 = 10,
  HASH_ALGO_SHA3_384 = 11,
  HASH_ALGO_SHA3_512 = 12
};

// 0 for a number outside 1 to 12.
LvHashAlgo hashAlgo2lvHashAlgo(HashAlgo algo);
// 0 for GHASH-128 and for a number outside 1 to 13.
HashAlgo lvHashAlgo2hashAlgo(LvHashAlgo algo);

#endif
