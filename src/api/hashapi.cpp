#include "src/api/hashapi.h"

#include <cstring>
#include <memory>

#include "LvHashFactory.h"

namespace {

LvHashAlgo lvAlgoOf(long algorithm)
{
  switch (algorithm) {
  case 1: return LV_HASH_DHF_ALGO_SHA1;
  case 2: return LV_HASH_DHF_ALGO_MD5;
  case 3: return LV_HASH_DHF_ALGO_SHA224;
  case 4: return LV_HASH_DHF_ALGO_SHA256;
  case 5: return LV_HASH_DHF_ALGO_SHA384;
  case 6: return LV_HASH_DHF_ALGO_SHA512;
  case 7: return LV_HASH_DHF_ALGO_RIPEMD128;
  case 8: return LV_HASH_DHF_ALGO_RIPEMD160;
  case 9: return LV_HASH_DHF_ALGO_SHA3_224;
  case 10: return LV_HASH_DHF_ALGO_SHA3_256;
  case 11: return LV_HASH_DHF_ALGO_SHA3_384;
  case 12: return LV_HASH_DHF_ALGO_SHA3_512;
  default: return static_cast<LvHashAlgo>(0);
  }
}

}  // namespace

extern "C" int mrvHashMem(const void* data, long length, long algorithm, void* out, long* outLength) noexcept
{
  if (data == nullptr || out == nullptr || outLength == nullptr || length <= 0 || *outLength <= 0)
    return 20;
  const LvHashAlgo algo = lvAlgoOf(algorithm);
  if (algo == static_cast<LvHashAlgo>(0))
    return 20;
  try {
    std::unique_ptr<LvHash> hash(lvHashCreateObject(algo));
    const long size = static_cast<long>(hash->getHashOctets());
    if (*outLength < size)
      return 120;
    *outLength = size;
    hash->init();
    // The hash takes at most 2^32 - 1 bytes a step.
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned long remaining = static_cast<unsigned long>(length);
    while (remaining > 0) {
      const unsigned step = remaining > (1ul << 30) ? (1u << 30) : static_cast<unsigned>(remaining);
      hash->step(p, step);
      p += step;
      remaining -= step;
    }
    hash->finish();
    hash->getHash(static_cast<unsigned>(size), static_cast<unsigned char*>(out));
    return 0;
  } catch (...) {
    return 141;
  }
}
