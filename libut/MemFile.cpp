/*
 * Moves bytes between callers and memory at a single position that reads and writes share, keeping
 * that position within the logical length wherever a length is known. In MemFile, flags for
 * ownership, wiping and unknown length decide each case: growth passes through regrow, release
 * through free_mem, and resetEmpty restores the state both start from. DetachedMemFile works
 * within a fixed capacity and ZeroFile only advances a counter. Nothing here locks, so callers
 * sharing a stream must serialize their calls.
 */
#include "MemFile.h"

#include "StrUtils.h"
#include "ZirizException.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Half the range, so that the sum of two sizes within the limit, such as pos + n in write, still
// fits in 64 bits.
constexpr std::int64_t kMaxSize = std::numeric_limits<std::int64_t>::max() / 2;

// Smallest power of two >= need, at least 32.
std::int64_t growthSize(std::int64_t need)
{
  // A need of 32 gives 32, a need of 33 gives 64.
  std::int64_t size = 32;
  while (size < need) size *= 2;
  return size;
}

}  // namespace

// ---------------------------------------------------------------- MemFile

MemFile::MemFile() { resetEmpty(); }

MemFile::MemFile(void* buffer, long length, int wipe)
    : MemFile(buffer, length, 0, wipe)
{
}

MemFile::MemFile(void* buffer, long length, int own, int wipe)
{
  // assign begins with free_mem, which reads pBuf and the flags, so they must hold valid values
  // first.
  resetEmpty();
  assign(buffer, length, own, wipe);
}

MemFile::MemFile(void* buffer)
    : pBuf(static_cast<unsigned char*>(buffer)), len(0), allocLen(0), pos(0),
      bHeap(false), bWipe(false), bUnknLen(true)
{
}

MemFile::MemFile(long size, int wipe)
{
  resetEmpty();
  bWipe = wipe != 0;
  if (size < 0 || size > kMaxSize) throw std::bad_alloc();
  if (size > 0) {
    pBuf = new unsigned char[static_cast<std::size_t>(size)]();
    len = allocLen = size;
  }
}

MemFile::~MemFile() { free_mem(); }

void MemFile::resetEmpty()
{
  pBuf = nullptr;
  len = allocLen = pos = 0;
  bHeap = true;
  bWipe = true;
  bUnknLen = false;
}

void MemFile::regrow(std::int64_t newSize, std::int64_t keep)
{
  if (newSize > kMaxSize) throw std::bad_alloc();
  // Allocated before the old buffer is touched: if new throws, the object still holds its former
  // contents.
  unsigned char* fresh = new unsigned char[static_cast<std::size_t>(newSize)];
  if (keep > 0) std::memcpy(fresh, pBuf, static_cast<std::size_t>(keep));
  // Zero the new tail so stale heap contents never become readable through len.
  if (newSize > keep) std::memset(fresh + keep, 0, static_cast<std::size_t>(newSize - keep));
  if (pBuf) {
    // The whole allocation is cleared, not just len bytes, because set_size may have lowered len
    // below bytes written earlier.
    if (bWipe && allocLen > 0) ZeroizeMemory(pBuf, static_cast<std::size_t>(allocLen));
    delete[] pBuf;
  }
  pBuf = fresh;
  allocLen = newSize;
}

// A short read is not an error: the result is 0 even at the end, and only readCount tells how much
// arrived. With len 10 and pos 8, a request for 5 copies 2 bytes.
short MemFile::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  ZIRIZ_ASSERT(buff != NULL);
  std::uint64_t n = 0;
  if (pBuf != nullptr) {
    if (bUnknLen) {
      // Without a known length the count is taken as given; the caller must keep it inside the
      // real buffer.
      n = count;
    } else {
      const std::uint64_t avail = static_cast<std::uint64_t>(len - pos);
      n = count < avail ? count : avail;
    }
    if (n > 0) std::memcpy(buff, pBuf + pos, static_cast<std::size_t>(n));
    pos += static_cast<std::int64_t>(n);
  }
  if (readCount) *readCount = n;
  return 0;
}

short MemFile::write(std::uint64_t count, const void* buff)
{
  if (count == 0) return 0;
  if (buff == nullptr) return -1;
  if (bUnknLen) {
    if (pBuf == nullptr) return -1;
    std::memcpy(pBuf + pos, buff, static_cast<std::size_t>(count));
    pos += static_cast<std::int64_t>(count);
    return 0;
  }
  if (count > static_cast<std::uint64_t>(kMaxSize)) {
    if (!bHeap) return -1;
    throw std::bad_alloc();
  }
  const std::int64_t n = static_cast<std::int64_t>(count);
  const std::int64_t end = pos + n;
  if (end > len) {
    // A view refuses a write that passes len as a whole, copying nothing and leaving pos alone. An
    // owned buffer grows instead.
    if (!bHeap) return -1;
    // Sizing from allocLen + n rather than from end keeps repeated small appends from reallocating
    // each time. With allocLen 32, pos and len 30 and n 10, end is 40 and growthSize(42) gives 64.
    if (end > allocLen) regrow(growthSize(allocLen + n), len);
  }
  std::memcpy(pBuf + pos, buff, static_cast<std::size_t>(n));
  pos = end;
  if (pos > len) len = pos;
  return 0;
}

short MemFile::set_pos(std::int64_t position)
{
  if (position < 0) return -1;
  // A position equal to len is valid and makes the next write an append; going further would open
  // a gap of unwritten bytes.
  if (!bUnknLen && position > len) return -1;
  pos = position;
  return 0;
}

std::int64_t MemFile::get_pos() const { return pos; }

std::int64_t MemFile::length() const { return bUnknLen ? -1 : len; }

int MemFile::set_size(std::int64_t size)
{
  if (size < 0) return 0;
  if (bUnknLen) {
    // allocLen is set too, since later bounds checks and any wiping go by it.
    len = allocLen = size;
    bUnknLen = false;
    if (pos > size) pos = size;
    return 1;
  }
  if (size > allocLen) {
    if (!bHeap) return 0;
    regrow(size, len);
  }
  len = size;
  if (pos > size) pos = size;
  return 1;
}

void MemFile::reserve(std::int64_t size)
{
  if (!bHeap || bUnknLen) return;
  if (size > allocLen) regrow(size, len);
}

std::int64_t MemFile::allocate(std::int64_t count)
{
  ZIRIZ_ASSERT(bHeap);
  // Tested by subtraction, so that a huge count cannot overflow the sum before it is compared.
  if (count < 0 || count > kMaxSize - allocLen) throw std::bad_alloc();
  // An offset is returned because a later regrow moves the buffer and invalidates pointers. With
  // len 40, allocLen 100 and count 70, the buffer grows to 170, len becomes 110 and the result is
  // 40.
  const std::int64_t start = len;
  if (allocLen < len + count) regrow(allocLen + count, len);
  len += count;
  return start;
}

unsigned char* MemFile::operator[](std::int64_t p)
{
  ZIRIZ_ASSERT(p < len || bUnknLen);
  ZIRIZ_ASSERT(p >= 0);
  return pBuf + p;
}

// Nothing is wiped, and the length and ownership flag are reset as well, so a caller that needs
// them must read them first.
unsigned char* MemFile::detach()
{
  unsigned char* b = pBuf;
  resetEmpty();
  return b;
}

void MemFile::free_mem()
{
  if (pBuf != nullptr) {
    // A wiping view clears the caller's memory here too, although it does not release it.
    if (bWipe && allocLen > 0) ZeroizeMemory(pBuf, static_cast<std::size_t>(allocLen));
    if (bHeap) delete[] pBuf;
  }
  resetEmpty();
}

void MemFile::assign(void* buffer, long length, int own, int wipe)
{
  // The former buffer goes first, so the new one must not be the buffer this object already owns.
  free_mem();
  pBuf = static_cast<unsigned char*>(buffer);
  if (length < 0 || pBuf == nullptr) length = 0;
  len = allocLen = length;
  pos = 0;
  bHeap = own != 0;
  bWipe = wipe != 0;
  bUnknLen = false;
}

unsigned char* MemFile::allocate_mem(std::size_t size) { return new unsigned char[size]; }

unsigned char* MemFile::reallocate_mem(unsigned char* buffer, std::size_t oldSize, std::size_t newSize)
{
  // Shrinking returns the same buffer; after real growth the old pointer is dead and the bytes
  // past oldSize are uninitialized.
  if (newSize <= oldSize) return buffer;
  unsigned char* fresh = new unsigned char[newSize];
  if (buffer != nullptr && oldSize > 0) {
    std::memcpy(fresh, buffer, oldSize);
    // The caller's buffer may hold secrets; do not leave a copy behind.
    ZeroizeMemory(buffer, oldSize);
  }
  delete[] buffer;
  return fresh;
}

void MemFile::free_mem(unsigned char* buffer, std::size_t size)
{
  if (buffer == nullptr) return;
  if (size != 0) ZeroizeMemory(buffer, size);
  delete[] buffer;
}

// ------------------------------------------------------- DetachedMemFile

namespace ZUDAVARUVO {

DetachedMemFile::DetachedMemFile(char* buffer, long capacity)
    : pBuf(buffer), len(0), totLen(capacity > 0 && buffer ? static_cast<std::uint64_t>(capacity) : 0), pos(0)
{
}

DetachedMemFile::~DetachedMemFile() = default;

short DetachedMemFile::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  ZIRIZ_ASSERT(buff != NULL);
  std::uint64_t n = 0;
  if (pBuf != nullptr) {
    const std::uint64_t avail = len - pos;
    n = count < avail ? count : avail;
    if (n > 0) std::memcpy(buff, pBuf + pos, static_cast<std::size_t>(n));
    pos += n;
  }
  if (readCount) *readCount = n;
  return 0;
}

short DetachedMemFile::write(std::uint64_t count, const void* buff)
{
  // Since pos <= len <= totLen, the subtraction cannot wrap. With totLen 16 and pos 12, 4 bytes
  // fit and 5 are refused whole.
  if (count > totLen - pos) return -1;
  if (count == 0) return 0;
  if (buff == nullptr) return -1;
  std::memcpy(pBuf + pos, buff, static_cast<std::size_t>(count));
  pos += count;
  if (pos > len) len = pos;
  return 0;
}

short DetachedMemFile::set_pos(std::int64_t position)
{
  if (position < 0 || static_cast<std::uint64_t>(position) > len) return -1;
  pos = static_cast<std::uint64_t>(position);
  return 0;
}

std::int64_t DetachedMemFile::get_pos() const { return static_cast<std::int64_t>(pos); }

std::int64_t DetachedMemFile::length() const { return static_cast<std::int64_t>(len); }

int DetachedMemFile::set_size(std::uint64_t size)
{
  if (size > totLen) return 0;
  // No byte is changed, so raising len makes readable whatever the buffer already holds.
  len = size;
  if (pos > size) pos = size;
  return 1;
}

char* DetachedMemFile::detach()
{
  char* b = pBuf;
  pBuf = nullptr;
  len = totLen = pos = 0;
  return b;
}

char* DetachedMemFile::operator[](long p)
{
  // The cast turns a negative offset into a huge value, which fails the same bound.
  ZIRIZ_ASSERT(static_cast<std::size_t>(p) < len);
  return pBuf + p;
}

// Copies into the existing buffer instead of adopting the source as MemFile::assign does; memcpy
// requires that the two do not overlap.
void DetachedMemFile::assign(const void* source, long ptrlen)
{
  ZIRIZ_ASSERT(static_cast<std::size_t>(ptrlen) <= totLen);
  if (ptrlen > 0) std::memcpy(pBuf, source, static_cast<std::size_t>(ptrlen));
  len = static_cast<std::uint64_t>(ptrlen);
  pos = 0;
}

}  // namespace ZUDAVARUVO

// --------------------------------------------------------------- ZeroFile

short ZeroFile::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  if (count > 0) {
    ZIRIZ_ASSERT(buff != NULL);
    std::memset(buff, fillByte, static_cast<std::size_t>(count));
  }
  pos += static_cast<std::int64_t>(count);
  if (readCount) *readCount = count;
  return 0;
}

short ZeroFile::write(std::uint64_t count, const void*)
{
  pos += static_cast<std::int64_t>(count);
  return 0;
}

short ZeroFile::set_pos(std::int64_t position)
{
  pos = position;
  return 0;
}

std::int64_t ZeroFile::get_pos() const { return pos; }

// The length follows the position, not the furthest point reached: after 100 bytes written and
// set_pos(0) it is 0.
std::int64_t ZeroFile::length() const { return pos; }

int ZeroFile::vfprintf(const char*, va_list) { return 0; }
