// The archive-digest functions over hostile encodings. The first octet picks
// a block size, the next two the offset of the content info; the rest is the
// output being digested. Whatever the input, the functions stay inside the
// blocks they are given, and a digest computed over blocks equals the one
// over the whole output.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/api/cms/smimearchivehash.h"
#include "src/misc/messagedigests.h"

namespace {

// 0: no digest; 1: digest in `out`.
int digest(std::vector<unsigned char>& msg, std::int32_t at, std::size_t blockSize, std::string& out)
{
  const std::size_t ci = static_cast<std::size_t>(at);
  const std::size_t first = std::min(msg.size(), std::max(blockSize, ci + 64));
  if (ci >= first) return 0;
  MemFile head(msg.data(), static_cast<long>(first), 0);
  std::int32_t contentStart = 0, eoc = 0, segment = 0;
  if (!SmimeArchiveHash::initArchiveHash(head, at, contentStart, eoc, segment)) return 0;
  MessageDigestCtxList digests;
  digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
  digests.init();
  SmimeArchiveHash::State state;
  state.eocExpected = eoc;
  state.segmentRemaining = segment;
  bool malformed = false;
  MemFile view(msg.data() + ci, static_cast<long>(first - ci), 0);
  bool more = SmimeArchiveHash::updateArchiveHash(view, digests, state, contentStart - at, &malformed);
  for (std::size_t off = first; more && off < msg.size(); off += blockSize) {
    const std::size_t n = std::min(blockSize, msg.size() - off);
    std::vector<unsigned char> chunk(msg.begin() + static_cast<long>(off), msg.begin() + static_cast<long>(off + n));
    MemFile block(chunk.data(), static_cast<long>(n), 0);
    more = SmimeArchiveHash::updateArchiveHash(block, digests, state, 0, &malformed);
  }
  if (malformed) return 0;
  if (more) SmimeArchiveHash::finishArchiveHash(digests, state.eocExpected, state.eocSeen);
  digests.finish();
  digests.getHash(LV_HASH_DHF_ALGO_SHA256, out);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 3) return 0;
  const std::size_t blockSize = 1 + data[0] % 64;
  const std::int32_t at = static_cast<std::int32_t>((data[1] << 8 | data[2]) % 256);
  // Exactly sized copies, so that the sanitizer sees any read past a block.
  std::vector<unsigned char> whole(data + 3, data + size);
  std::vector<unsigned char> split(whole);
  std::string one, many;
  const int a = digest(whole, at, whole.size() + 1, one);
  const int b = digest(split, at, blockSize, many);
  if (b == 1 && (a != 1 || one != many)) std::abort();
  return 0;
}
