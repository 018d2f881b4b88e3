// Hash objects by LvHashAlgo identifier.
#ifndef LV_HASH_FACTORY_H
#define LV_HASH_FACTORY_H

#include "LvGhash128.h"
#include "LvHash.h"
#include "LvMd5.h"
#include "LvRipemd.h"
#include "LvSha1.h"
#include "LvSha2.h"
#include "LvSha3.h"
#include "LvShake.h"

// A new, uninitialised hash owned by the caller; LvArgumentRangeException for
// an unknown identifier.
LvHash *lvHashCreateObject(LvHashAlgo id);

// One member object of every algorithm, one of them selected.
class LvGenericHash {
public:
    LvGenericHash();
    explicit LvGenericHash(LvHashAlgo id);
    LvGenericHash(const LvGenericHash &) = delete;
    LvGenericHash &operator=(const LvGenericHash &) = delete;

    // Points selectedHash at the member of id and marks that member not started.
    void setHashAlgo(LvHashAlgo id);
    // Digest octets of id, without creating anything.
    static unsigned int getGenericHashOctets(LvHashAlgo id);

private:
    LvMd5 md5;
    LvRipemd128 ripemd128;
    LvRipemd160 ripemd160;
    LvSha1 sha1;
    LvSha224 sha224;
    LvSha256 sha256;
    LvSha384 sha384;
    LvSha512 sha512;
    LvSha3 sha3;
    LvGhash128 ghash128;
#if defined(SUITE_MODULE_BUILD)
    LvShake shake128;
    LvShake shake256;
#endif

public:
    LvHash *selectedHash;  // one of the members above, never owned
};

#endif
