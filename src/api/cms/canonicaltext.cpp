// The 64-octet scan of canonical text, in AVX2 where the processor has it
// (half the instructions of the SSE2 form, which clear-signing large texts
// otherwise spends beside the digest).
#include "src/api/cms/canonicaltext.h"

#include <immintrin.h>

#include "LvCpu.h"

namespace {

using Blocks = bool (*)(const char*, std::size_t&, std::size_t, bool&);

// The rule on one block's CR and LF masks (bit k: octet k).
inline bool blockPasses(std::uint64_t crs, std::uint64_t lfs, bool& crBefore)
{
  if (((crs << 1) | (crBefore ? 1u : 0u)) != lfs)
    return false;
  crBefore = (crs >> 63) != 0;
  return true;
}

__attribute__((target("avx2"))) bool blocksAvx2(const char* p, std::size_t& i, std::size_t n, bool& crBefore)
{
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const std::uint64_t crs =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr))) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)))) << 32;
    const std::uint64_t lfs =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf))) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)))) << 32;
    if (!blockPasses(crs, lfs, crBefore))
      return false;
  }
  return true;
}

}  // namespace

bool canonicalTextBlocksSse2(const char* p, std::size_t& i, std::size_t n, bool& crBefore)
{
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 64 <= n; i += 64) {
    std::uint64_t crs = 0, lfs = 0;
    for (int j = 0; j < 4; ++j) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * j));
      crs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << (16 * j);
      lfs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * j);
    }
    if (!blockPasses(crs, lfs, crBefore))
      return false;
  }
  return true;
}

bool canonicalTextBlocks(const char* p, std::size_t& i, std::size_t n, bool& crBefore)
{
  // The crypto library's reading of the processor (also its portable
  // switch): the compiler's own detection would add a start-up pass of CPUID
  // to every program that links the interface.
  static const Blocks blocks = lvcpu::features().avx2 ? blocksAvx2 : canonicalTextBlocksSse2;
  return blocks(p, i, n, crBefore);
}
