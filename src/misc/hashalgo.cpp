#include "hashalgo.h"

// SHA-1 to MD5 share their numbers; the SHA-3 family sits one higher in the
// crypto library, behind GHASH-128.
LvHashAlgo hashAlgo2lvHashAlgo(HashAlgo algo)
{
  if (algo >= HASH_ALGO_SHA1 && algo <= HASH_ALGO_MD5)
    return LvHashAlgo(static_cast<int>(algo));
  if (algo >= HASH_ALGO_SHA3_224 && algo <= HASH_ALGO_SHA3_512)
    return LvHashAlgo(static_cast<int>(algo) + 1);
  return LvHashAlgo(0);
}

HashAlgo lvHashAlgo2hashAlgo(LvHashAlgo algo)
{
  if (algo >= LV_HASH_DHF_ALGO_SHA1 && algo <= LV_HASH_DHF_ALGO_MD5)
    return HashAlgo(static_cast<int>(algo));
  if (algo >= LV_HASH_DHF_ALGO_SHA3_224 && algo <= LV_HASH_DHF_ALGO_SHA3_512)
    return HashAlgo(static_cast<int>(algo) - 1);
  return HASH_ALGO_NONE;
}
