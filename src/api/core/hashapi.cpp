#include "src/api/core/hashapi.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "MemFile.h"
#include "src/api/core/calllog.h"
#include "libut/File.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"

namespace {

constexpr int kReadInFile = 59;        // EMRV_RD_INFILE
constexpr std::int64_t kReadPiece = 40960;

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

int mrvHashGF(GenericFile* in, long algorithm, void* out, long* outLength)
{
  if (in == nullptr || out == nullptr || outLength == nullptr)
    return mrvrc::kInvPar;
  const LvHashAlgo algo = lvAlgoOf(algorithm);
  if (algo == static_cast<LvHashAlgo>(0))
    return mrvrc::kInvPar;
  try {
    std::unique_ptr<LvHash> hash(lvHashCreateObject(algo));
    const long size = static_cast<long>(hash->getHashOctets());
    if (*outLength < size)
      return mrvrc::kBuffTooShort;
    *outLength = size;
    const std::int64_t total = in->length();
    const std::size_t piece =
        static_cast<std::size_t>(total > 0 && total < kReadPiece ? total : kReadPiece);
    std::vector<unsigned char> buffer(piece > 0 ? piece : 1);
    if (in->set_pos(0) != 0)
      return kReadInFile;
    hash->init();
    for (;;) {
      std::uint64_t got = 0;
      if (in->read(buffer.size(), buffer.data(), &got) != 0)
        return kReadInFile;
      if (got == 0)
        break;
      hash->step(buffer.data(), static_cast<unsigned>(got));
    }
    hash->finish();
    hash->getHash(static_cast<unsigned>(size), static_cast<unsigned char*>(out));
    return mrvrc::kOk;
  } catch (const LvException& e) {
    throw ZirizException(e.what());
  }
}

int mrvHashMemAPI(const void* data, long length, long algorithm, void* out, long* outLength)
{
  if (data == nullptr || outLength == nullptr || length <= 0 || *outLength <= 0)
    return mrvrc::kInvPar;
  MemFile view(const_cast<void*>(data), length, 0);
  return mrvHashGF(&view, algorithm, out, outLength);
}

int mrvHashFileAPI(const char* path, long algorithm, void* out, long* outLength)
{
  if (path == nullptr)
    return mrvrc::kInvPar;
  File file;
  if (file.open(path, "rb") != 0)
    return mrvrc::kOpenInFile;
  return mrvHashGF(&file, algorithm, out, outLength);
}

// The module's build makes its traced entry in mrvlog.cpp.
#ifndef SUITE_MODULE_BUILD
extern "C" int mrvHashMem(const void* data, long length, long algorithm, void* out, long* outLength) noexcept
{
  return calllog::callInteger("mrvHashMem", [&] {
    return mrvGuardBasic([&] { return mrvHashMemAPI(data, length, algorithm, out, outLength); });
  });
}
#endif
