// The hash-algorithm numbers of the public C interface and their conversion to
// and from the crypto library's numbers (GHASH-128 has no interface number).
#ifndef MISC_HASHALGO_H
#define MISC_HASHALGO_H

#include "LvHash.h"
#include "src/api/core/mrvhashalgo.h"

// 0 for a number outside 1 to 12.
LvHashAlgo hashAlgo2lvHashAlgo(HashAlgo algo);
// 0 for GHASH-128 and for a number outside 1 to 13.
HashAlgo lvHashAlgo2hashAlgo(LvHashAlgo algo);

#endif
