#ifndef SRC_API_CORE_MRVHASHALGO_H
#define SRC_API_CORE_MRVHASHALGO_H
/* The digest algorithm numbers of the C interface (HashAlgo). A C header,
   apart from mrvenums.h because the module's code has a HashAlgo of its own. */
#include "src/api/core/mrvcapi.h"

MRV_ENUM(HashAlgo, int){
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

#endif /* SRC_API_CORE_MRVHASHALGO_H */
