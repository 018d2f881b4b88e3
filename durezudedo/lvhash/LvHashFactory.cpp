#include "LvHashFactory.h"

#include "LvException.h"

LvHash *lvHashCreateObject(LvHashAlgo id) {
    switch (id) {
        case LV_HASH_DHF_ALGO_SHA1: return new LvSha1();
        case LV_HASH_DHF_ALGO_SHA224: return new LvSha224();
        case LV_HASH_DHF_ALGO_SHA256: return new LvSha256();
        case LV_HASH_DHF_ALGO_SHA384: return new LvSha384();
        case LV_HASH_DHF_ALGO_SHA512: return new LvSha512();
        case LV_HASH_DHF_ALGO_RIPEMD128: return new LvRipemd128();
        case LV_HASH_DHF_ALGO_RIPEMD160: return new LvRipemd160();
        case LV_HASH_DHF_ALGO_MD5: return new LvMd5();
        case LV_HASH_DHF_ALGO_GHASH128: return new LvGhash128();
        case LV_HASH_DHF_ALGO_SHA3_224: return new LvSha3(224);
        case LV_HASH_DHF_ALGO_SHA3_256: return new LvSha3(256);
        case LV_HASH_DHF_ALGO_SHA3_384: return new LvSha3(384);
        case LV_HASH_DHF_ALGO_SHA3_512: return new LvSha3(512);
#if defined(SUITE_MODULE_BUILD)
        case LV_HASH_DHF_ALGO_SHAKE128: return new LvShake(LV_HASH_DHF_ALGO_SHAKE128, 128);
        case LV_HASH_DHF_ALGO_SHAKE256: return new LvShake(LV_HASH_DHF_ALGO_SHAKE256, 256);
#endif
    }
    LV_THROW(LvArgumentRangeException, "Nieznany identyfikator algorytmu.", "lvHashCreateObject");
}

#if defined(SUITE_MODULE_BUILD)
#define LV_GENERIC_SHAKE_INIT , shake128(LV_HASH_DHF_ALGO_SHAKE128, 128), shake256(LV_HASH_DHF_ALGO_SHAKE256, 256)
#else
#define LV_GENERIC_SHAKE_INIT
#endif

LvGenericHash::LvGenericHash() : sha3(256) LV_GENERIC_SHAKE_INIT, selectedHash(nullptr) {
    setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
}

LvGenericHash::LvGenericHash(LvHashAlgo id) : sha3(256) LV_GENERIC_SHAKE_INIT, selectedHash(nullptr) { setHashAlgo(id); }

void LvGenericHash::setHashAlgo(LvHashAlgo id) {
    LvHash *next = nullptr;
    switch (id) {
        case LV_HASH_DHF_ALGO_SHA1: next = &sha1; break;
        case LV_HASH_DHF_ALGO_SHA224: next = &sha224; break;
        case LV_HASH_DHF_ALGO_SHA256: next = &sha256; break;
        case LV_HASH_DHF_ALGO_SHA384: next = &sha384; break;
        case LV_HASH_DHF_ALGO_SHA512: next = &sha512; break;
        case LV_HASH_DHF_ALGO_RIPEMD128: next = &ripemd128; break;
        case LV_HASH_DHF_ALGO_RIPEMD160: next = &ripemd160; break;
        case LV_HASH_DHF_ALGO_MD5: next = &md5; break;
        case LV_HASH_DHF_ALGO_GHASH128: next = &ghash128; break;
        case LV_HASH_DHF_ALGO_SHA3_224: sha3.setHashBits(224); next = &sha3; break;
        case LV_HASH_DHF_ALGO_SHA3_256: sha3.setHashBits(256); next = &sha3; break;
        case LV_HASH_DHF_ALGO_SHA3_384: sha3.setHashBits(384); next = &sha3; break;
        case LV_HASH_DHF_ALGO_SHA3_512: sha3.setHashBits(512); next = &sha3; break;
#if defined(SUITE_MODULE_BUILD)
        case LV_HASH_DHF_ALGO_SHAKE128: next = &shake128; break;
        case LV_HASH_DHF_ALGO_SHAKE256: next = &shake256; break;
#endif
    }
    if (!next) LV_THROW(LvArgumentRangeException, "Nieznany identyfikator algorytmu.", "LvGenericHash::setHashAlgo");
    selectedHash = next;
    selectedHash->started = false;
}

unsigned int LvGenericHash::getGenericHashOctets(LvHashAlgo id) {
#if defined(SUITE_MODULE_BUILD)
    static const unsigned int octets[16] = {0, 20, 28, 32, 48, 64, 16, 20, 16, 16, 28, 32, 48, 64, 16, 32};
#else
    static const unsigned int octets[14] = {0, 20, 28, 32, 48, 64, 16, 20, 16, 16, 28, 32, 48, 64};
#endif
    const unsigned int last = sizeof octets / sizeof octets[0] - 1;
    unsigned int i = static_cast<unsigned int>(id);
    if (i == 0 || i > last)
        LV_THROW(LvArgumentRangeException, "Nieznany identyfikator algorytmu.", "LvGenericHash::getGenericHashOctets");
    return octets[i];
}
