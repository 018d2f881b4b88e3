// Content of the file benchmarks: one block of pseudo-random octets
// (xorshift from a seed) repeated up to the size wanted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace benchcontent {

inline std::vector<unsigned char> patternBlock(std::size_t size, std::uint32_t seed)
{
  std::vector<unsigned char> b(size);
  std::uint32_t x = seed;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<unsigned char>(x);
  }
  return b;
}

// Writes `block` repeated until `total` octets (a multiple of the block's
// size) to `path`; false on failure.
inline bool writeRepeated(const char* path, const std::vector<unsigned char>& block, std::int64_t total)
{
  std::FILE* f = std::fopen(path, "wb");
  bool ok = f != nullptr && !block.empty();
  for (std::int64_t done = 0; ok && done < total; done += static_cast<std::int64_t>(block.size()))
    ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
  if (f != nullptr)
    ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace benchcontent
