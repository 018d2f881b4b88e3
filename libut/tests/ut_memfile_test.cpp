/*
 * Checks the in-memory streams: MemFile over buffers it owns or merely views, DetachedMemFile with
 * its fixed capacity, and ZeroFile, which just counts. An owned buffer grows when a write needs
 * room, while a view refuses. Much is checked through public fields such as allocLen, len and pos,
 * so the exact growth steps are pinned as well as the contents. write and set_pos return 0 when
 * done and -1 when refused; set_size returns 1 and 0.
 */
#include "MemFile.h"
#include "ZirizException.h"
#include "ut_stream_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace uttest;

TEST(MemFileOwned, GrowthSizes)
{
  MemFile m;
  EXPECT_EQ(m.length(), 0);
  char buf[8];
  // Preset to 9 to show that read stores the count: reading an empty stream succeeds with 0
  // octets.
  std::uint64_t got = 9;
  EXPECT_EQ(m.read(8, buf, &got), 0);
  EXPECT_EQ(got, 0u);
  // Byte by byte: 32, 64, 128 ...
  std::vector<std::int64_t> sizes;
  for (int i = 0; i < 130; ++i) {
    ASSERT_EQ(m.write(1, "x"), 0);
    if (sizes.empty() || sizes.back() != m.allocLen) sizes.push_back(m.allocLen);
  }
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{32, 64, 128, 256}));

  MemFile n;
  const std::string d = randomBytes(200, 1);
  n.write(100, d.data());
  EXPECT_EQ(n.allocLen, 128);
  n.write(1, d.data());
  EXPECT_EQ(n.allocLen, 128);
  n.write(40, d.data());
  EXPECT_EQ(n.allocLen, 256);  // grows by the bytes written: 128 + 40
  EXPECT_EQ(n.len, 141);
  // Overwriting inside the data, then reading it back.
  n.set_pos(10);
  n.write(5, "HELLO");
  EXPECT_EQ(n.len, 141);
  n.set_pos(8);
  char out[9] = {};
  n.read(9, out, &got);
  // From position 8 come two old octets, the five written at 10 to 14, then the old octets 15 and
  // 16.
  EXPECT_EQ(std::string(out, 9), d.substr(8, 2) + "HELLO" + d.substr(15, 2));
}

TEST(MemFileOwned, SizeReserveAllocateAndIndex)
{
  MemFile z(16, 0);
  EXPECT_EQ(z.len, 16);
  EXPECT_EQ(z.pos, 0);
  EXPECT_EQ(std::count(z.pBuf, z.pBuf + 16, 0), 16);
  EXPECT_EQ(*z[15], 0);
  EXPECT_THROW(z[16], ZirizException);
  EXPECT_THROW(z[-1], ZirizException);

  MemFile m;
  m.write(5, "abcde");
  EXPECT_EQ(m.allocLen, 32);
  // allocate returns the old length, which is the offset of the space it added.
  EXPECT_EQ(m.allocate(10), 5);
  EXPECT_EQ(m.len, 15);
  EXPECT_EQ(m.allocLen, 32);  // fitted, no new buffer
  // 15 + 20 does not fit in 32, so the buffer grows by the amount asked for, 32 + 20 = 52, and is
  // not doubled as in small writes.
  EXPECT_EQ(m.allocate(20), 15);
  EXPECT_EQ(m.allocLen, 52);  // exact growth
  m.reserve(100);
  EXPECT_EQ(m.allocLen, 100);
  m.reserve(10);
  EXPECT_EQ(m.allocLen, 100);
  m.set_pos(30);
  // Cutting the data below the position pulls the position back to the new end, from 30 to 20.
  EXPECT_EQ(m.set_size(20), 1);
  EXPECT_EQ(m.pos, 20);
  EXPECT_EQ(m.set_size(300), 1);
  EXPECT_EQ(m.allocLen, 300);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.pBuf), 5), "abcde");
  EXPECT_EQ(m.set_size(-1), 0);
  // The position may equal the length, which is where appending starts, but not exceed it.
  EXPECT_EQ(m.set_pos(300), 0);
  EXPECT_EQ(m.set_pos(301), -1);

  // detach passes the buffer to the caller, who must delete[] it. The object stays usable as an
  // empty stream that owns and wipes what it allocates next.
  unsigned char* raw = m.detach();
  EXPECT_EQ(m.pBuf, nullptr);
  EXPECT_EQ(m.len, 0);
  EXPECT_TRUE(m.bHeap && m.bWipe);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 5), "abcde");  // not cleared
  delete[] raw;
}

TEST(MemFileView, BoundsAndWiping)
{
  char mem[10];
  std::memset(mem, 'v', sizeof mem);
  {
    MemFile v(mem, 10, 0);
    v.set_pos(8);
    // Two octets would fit, but a write that does not fit whole changes neither the memory nor the
    // position.
    EXPECT_EQ(v.write(4, "WXYZ"), -1);
    EXPECT_EQ(v.pos, 8);
    EXPECT_EQ(std::string(mem, 10), std::string(10, 'v'));
    EXPECT_EQ(v.write(2, "WX"), 0);
    EXPECT_EQ(v.set_pos(10), 0);
    EXPECT_EQ(v.set_pos(11), -1);
    EXPECT_EQ(v.set_size(20), 0);
    v.reserve(50);
    EXPECT_EQ(v.allocLen, 10);
    // A view cannot grow: reserve does nothing, write returns -1, and allocate, which has no
    // failure value to return, throws.
    EXPECT_THROW(v.allocate(1), ZirizException);
    char buf[4];
    EXPECT_THROW(v.read(1, nullptr, nullptr), ZirizException);
    v.set_pos(6);
    std::uint64_t got = 0;
    EXPECT_EQ(v.read(4, buf, &got), 0);
    EXPECT_EQ(std::string(buf, 4), "vvWX");
  }
  EXPECT_EQ(std::string(mem, 10), "vvvvvvvvWX");  // a non-wiping view leaves it
  { MemFile v(mem, 10, 1); }
  EXPECT_EQ(std::count(mem, mem + 10, 0), 10);  // a wiping view clears it
  std::memset(mem, 'v', sizeof mem);
  {
    MemFile v(mem, 10, 1);
    // Without the detach, the destructor of this wiping view would clear mem at the closing brace.
    v.detach();  // detach never clears
  }
  EXPECT_EQ(std::string(mem, 10), std::string(10, 'v'));
  { ZeroizedMemFile guard(mem, 10); }
  EXPECT_EQ(std::count(mem, mem + 10, 0), 10);

  // A view of unknown length takes any position until set_size fixes one.
  std::memset(mem, 'u', sizeof mem);
  MemFile u(mem);
  EXPECT_EQ(u.length(), -1);
  EXPECT_EQ(u.set_pos(9), 0);
  EXPECT_EQ(*u[9], 'u');
  // Fixing the length at 5 also moves the position from 9 back to 5, and from then on writes and
  // indexes are checked against it.
  EXPECT_EQ(u.set_size(5), 1);
  EXPECT_EQ(u.length(), 5);
  EXPECT_EQ(u.pos, 5);
  EXPECT_EQ(u.write(1, "x"), -1);
  EXPECT_THROW(u[5], ZirizException);
}

TEST(MemFileOwned, TakenOverBuffersAndAssign)
{
  unsigned char* b = new unsigned char[4]{'a', 'b', 'c', 'd'};
  // The third argument hands b over to m and the fourth turns wiping off, so b is not deleted
  // here.
  MemFile m(b, 4, 1, 0);
  m.set_pos(4);
  EXPECT_EQ(m.write(3, "efg"), 0);  // an owned buffer grows
  EXPECT_EQ(memText(m), "abcdefg");
  char view[3] = {'x', 'y', 'z'};
  m.assign(view, 3, 0, 1);
  EXPECT_EQ(m.pos, 0);
  EXPECT_EQ(memText(m), "xyz");
  // Clears the viewed array, because assign asked for wiping, and returns m to its empty, owning
  // state.
  m.free_mem();
  EXPECT_EQ(std::count(view, view + 3, 0), 3);
  EXPECT_EQ(m.pBuf, nullptr);
  EXPECT_TRUE(m.bHeap && m.bWipe && !m.bUnknLen);

  unsigned char* r = MemFile::allocate_mem(4);
  std::memcpy(r, "1234", 4);
  r = MemFile::reallocate_mem(r, 4, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 4), "1234");
  // A smaller size returns the same block, so its length is still 8 when it is freed.
  EXPECT_EQ(MemFile::reallocate_mem(r, 8, 2), r);
  MemFile::free_mem(r, 8);
  MemFile::free_mem(nullptr, 0);
}

// A wiping MemFile must not leave its old buffer behind when it grows. The
// replaced buffer is inspected by the sanitizer's free hook, which runs while
// the memory is still valid.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
// The block to inspect; null switches the check in onFree off.
const volatile unsigned char* g_watch = nullptr;
std::size_t g_watchLen = 0;
int g_watchSeen = 0;
bool g_watchClean = false;

// Called for every free in the process, so other blocks are skipped. It stores results in globals,
// as the test cannot look at the block once it is released.
void onFree(const volatile void* p)
{
  if (p == nullptr || p != g_watch) return;
  bool clean = true;
  for (std::size_t i = 0; i < g_watchLen; ++i) clean = clean && g_watch[i] == 0;
  g_watchClean = clean;
  ++g_watchSeen;
}
void onMalloc(const volatile void*, std::size_t) {}
}  // namespace

TEST(MemFileWipe, OldBufferClearedOnGrowth)
{
  // Static, so that repeated runs in one process do not install the hooks twice.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  ASSERT_TRUE(installed);
  const std::string secret(32, 'S');
  for (bool wipe : {true, false}) {
    MemFile m(nullptr, 0, 1, wipe ? 1 : 0);
    // 32 octets fill the first allocation exactly, so one more octet forces a new buffer.
    m.write(32, secret.data());
    g_watchLen = 32;
    g_watchSeen = 0;
    // Set last, since a non-null pointer arms the hook and the length and counter must be ready by
    // then.
    g_watch = m.pBuf;
    m.write(1, "x");  // replaces the 32-byte buffer
    g_watch = nullptr;
    EXPECT_EQ(g_watchSeen, 1);
    // The run without wiping must find the old octets still there, which proves that the hook can
    // tell the difference.
    EXPECT_EQ(g_watchClean, wipe);
    EXPECT_EQ(memText(m), secret + "x");
    // set_size and reserve replace the buffer the same way.
    g_watchLen = static_cast<std::size_t>(m.allocLen);
    g_watchSeen = 0;
    g_watch = m.pBuf;
    m.reserve(m.allocLen + 1);
    g_watch = nullptr;
    EXPECT_EQ(g_watchSeen, 1);
    EXPECT_EQ(g_watchClean, wipe);
  }
}
#endif

TEST(MemFileDetached, FixedCapacity)
{
  char mem[8];
  ZUDAVARUVO::DetachedMemFile d(mem, 8);
  EXPECT_EQ(d.length(), 0);
  EXPECT_EQ(d.write(8, "12345678"), 0);
  EXPECT_EQ(d.write(1, "9"), -1);
  EXPECT_EQ(d.length(), 8);
  EXPECT_EQ(d.set_size(3), 1);
  EXPECT_EQ(d.get_pos(), 3);
  EXPECT_EQ(d.set_size(9), 0);
  EXPECT_EQ(d.set_pos(0), 0);
  // The limit is the length of 3, not the capacity of 8. The refused call leaves the position at 0
  // for the read below, which asks for 8 and gets 3.
  EXPECT_EQ(d.set_pos(4), -1);
  char buf[8];
  std::uint64_t got = 0;
  EXPECT_EQ(d.read(8, buf, &got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(*d[2], '3');
  EXPECT_THROW(d[3], ZirizException);
  EXPECT_THROW(d.read(1, nullptr, &got), ZirizException);
  // The text goes into the same storage, as detach returning mem shows later, so 9 octets exceed
  // the capacity and throw.
  d.assign("ab", 2);
  EXPECT_EQ(d.length(), 2);
  EXPECT_THROW(d.assign("123456789", 9), ZirizException);
  EXPECT_EQ(d.detach(), mem);
  EXPECT_EQ(d.length(), 0);
  // With the storage handed back, writes are refused and reads succeed with 0 octets.
  EXPECT_EQ(d.write(1, "x"), -1);
  EXPECT_EQ(d.read(1, buf, &got), 0);
  EXPECT_EQ(got, 0u);
}

TEST(MemFileZero, CountsAndFills)
{
  ZeroFile z;
  const std::string data(1000, 'd');
  for (int i = 0; i < 10; ++i) z.write(100, data.data());
  EXPECT_EQ(z.length(), 1000);
  unsigned char buf[5] = {9, 9, 9, 9, 9};
  std::uint64_t got = 0;
  EXPECT_EQ(z.read(5, buf, &got), 0);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(std::count(buf, buf + 5, 0), 5);
  // Reading advances the count just as writing does, 1000 + 5, whereas fprintf reports success and
  // adds nothing.
  EXPECT_EQ(z.length(), 1005);
  EXPECT_EQ(z.fprintf("%s", "text"), 0);
  EXPECT_EQ(z.length(), 1005);
  ZeroFile f(0x5A);
  f.read(2, buf, &got);
  EXPECT_EQ(buf[1], 0x5A);
  // Positions are not checked against a length here, so even a negative one is stored.
  EXPECT_EQ(f.set_pos(-7), 0);
  EXPECT_EQ(f.get_pos(), -7);
}
