#include "GenericFile.h"

#include <cstdio>
#include <memory>

GenericFile::~GenericFile() = default;

short GenericFile::copyTo(GenericFile& target, std::uint64_t count, std::uint64_t* copied)
{
  if (copied) *copied = 0;
  if (count == 0) return 0;

  unsigned char buf[2048];
  const bool whole = count == ~std::uint64_t(0);
  std::uint64_t total = 0;
  while (whole || total < count) {
    std::uint64_t ask = sizeof buf;
    if (!whole && count - total < ask) ask = count - total;
    std::uint64_t got = 0;
    if (read(ask, buf, &got) != 0) return -1;
    if (got == 0) break;
    if (got > ask) return -1;  // a stream that claims more than asked is broken
    if (target.write(got, buf) != 0) return -2;
    total += got;
  }
  if (copied) *copied = total;
  return 0;
}

int GenericFile::fprintf(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  // Through the virtual slot, so a stream that overrides vfprintf changes this too.
  const int r = vfprintf(format, args);
  va_end(args);
  return r;
}

int GenericFile::vfprintf(const char* format, va_list args)
{
  char stackBuf[2048];
  char* text = stackBuf;
  std::unique_ptr<char[]> heapBuf;
  std::size_t size = sizeof stackBuf;
  // 2048 bytes on the stack, then heap buffers doubling up to 16 MiB: 14 tries.
  constexpr int kMaxTries = 14;
  int n = -1;
  for (int attempt = 0; attempt < kMaxTries; ++attempt) {
    va_list copy;
    va_copy(copy, args);
    n = std::vsnprintf(text, size, format, copy);
    va_end(copy);
    if (n < 0) return -1;
    if (static_cast<std::size_t>(n) < size) break;
    if (attempt + 1 == kMaxTries) return -1;
    size *= 2;
    heapBuf.reset(new char[size]);
    text = heapBuf.get();
  }
  if (n == 0) return 0;
  if (write(static_cast<std::uint64_t>(n), text) != 0) return -2;
  return n;
}
