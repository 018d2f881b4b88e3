// The TLV codecs work in place: not one heap allocation on any path, including
// the recursive walkers over nested and hostile input.
#include "bertlv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> g_news{0};
}

// Counting replacements for the whole test binary; they forward to malloc/free.
__attribute__((noinline)) void* operator new(std::size_t n)
{
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n)
{
  return operator new(n);
}
// The nothrow forms too, or the library's nothrow allocations would be neither
// counted nor released by the allocator that made them.
__attribute__((noinline)) void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
  g_news.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
__attribute__((noinline)) void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept
{
  return operator new(n, t);
}
__attribute__((noinline)) void operator delete(void* p) noexcept
{
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept
{
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept
{
  std::free(p);
}

namespace {

TEST(BerTlvAllocation, NoneOnAnyPath)
{
  std::vector<unsigned char> deep;
  for (int i = 0; i < 25; ++i) deep.insert(deep.end(), {0x24, 0x80});
  deep.insert(deep.end(), {0x04, 0x01, 0x55});
  for (int i = 0; i < 25; ++i) deep.insert(deep.end(), {0x00, 0x00});
  const unsigned char fcp[] = {0x62, 0x11, 0x82, 0x01, 0x01, 0x83, 0x02, 0x3F, 0x00, 0xA5, 0x08, 0x80,
                               0x01, 0x05, 0x83, 0x03, 0x11, 0x22, 0x33, 0x85, 0x02, 0xAB, 0xCD};
  const unsigned char hist[] = {0x31, 0xC0, 0x73, 0xF8, 0x21, 0x80};
  unsigned char out[64];

  const long before = g_news.load();
  for (const auto& input : {std::pair<const unsigned char*, size_t>{fcp, sizeof fcp},
                            std::pair<const unsigned char*, size_t>{deep.data(), deep.size()}}) {
    size_t h = 0, c = 0, e = 0, size = sizeof out;
    unsigned int tag = 0, unused = 0;
    const unsigned char* p = nullptr;
    asnBerTlvGetObjectInfo(input.first, input.second, &tag, &h, &c, &e);
    asnBerTlvReadObject(input.first, input.second, &tag, &p, &c);
    asnBerTlvReadObjectContents(input.first, input.second, &tag, out, &size);
    asnBerTlvFindObject(input.first, input.second, 0x85, &h, &c, &e, 64);
    asnBerTlvReadInteger(input.first, input.second, &tag, &p, &c);
    asnBerTlvReadBitString(input.first, input.second, &tag, &p, &c, &unused);
  }
  asnBerTlvWriteObject(0x9F7F, fcp, sizeof fcp, out, sizeof out);
  asnBerTlvWriteInteger(0x02, fcp, 4, out, sizeof out);
  asnBerTlvWriteBitString(0x03, fcp, 4, 3, out, sizeof out);
  size_t n = 0;
  asnCompactTlvFindObject(hist, sizeof hist, 7, &n);
  asnCompactTlvWriteObject(7, hist, 3, out, sizeof out);
  EXPECT_EQ(g_news.load(), before);

  // The counter itself works.
  delete new int(1);
  EXPECT_EQ(g_news.load(), before + 1);
}

}  // namespace

// The count of heap allocations so far, for the other allocation tests of this binary.
long scTestAllocationCount() { return g_news.load(); }
