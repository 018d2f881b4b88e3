// Shared checks of the ASN.1 fuzz targets.
#ifndef ASN_FUZZ_UTIL_H
#define ASN_FUZZ_UTIL_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"

// Turns a broken property into a crash the fuzzer can record: a failed check traps, with or
// without assertions enabled. One helper encodes a value into a fresh vector, the other hashes
// those octets and compares the result with the value's own digest.
#define FUZZ_CHECK(cond)                                      \
    do {                                                      \
        if (!(cond)) {                                        \
            __builtin_trap();                                 \
        }                                                     \
    } while (0)

// The three read modes: plain decoding, keeping a view of the input, and keeping a private copy.
inline const unsigned char kReadFlags[3] = {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY};

inline std::vector<char> fuzzEncode(const ASNobject& o, long* result)
{
    MemFile m;
    *result = o.write(&m);
    if (*result <= 0)
        return {};
    return std::vector<char>(m.pBuf, m.pBuf + m.len);
}

// Digest of a value equals the digest of what it writes.
inline void checkDigest(const ASNobject& o, const std::vector<char>& written)
{
    unsigned char a[32], b[32];
    o.computeDigest(LV_HASH_DHF_ALGO_SHA256, a, 32);
    LvHash* h = o.createHashCtx(LV_HASH_DHF_ALGO_SHA256);
    h->init();
    // An empty vector may have a null data pointer, so the hash is then finished without a step.
    if (!written.empty())
        h->step(reinterpret_cast<const unsigned char*>(written.data()), static_cast<unsigned int>(written.size()));
    h->finish();
    h->getHash(32, b);
    delete h;
    FUZZ_CHECK(std::memcmp(a, b, 32) == 0);
}

#endif
