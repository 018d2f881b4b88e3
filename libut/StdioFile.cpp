#include "StdioFile.h"

#include <sys/stat.h>

#include "ZirizException.h"

StdioFile::StdioFile() : fptr(nullptr) {}

StdioFile::StdioFile(FILE* stream) : fptr(stream) {}

StdioFile::~StdioFile()
{
  close();
}

short StdioFile::create(const char* path)
{
  ZIRIZ_ASSERT(fptr == NULL);
  if (!path) return -1;
  // "x": exclusive creation, an existing path is refused and left as it is.
  fptr = std::fopen(path, "w+bx");
  return fptr ? 0 : -1;
}

short StdioFile::open(const char* path, const char* mode)
{
  ZIRIZ_ASSERT(fptr == NULL);
  if (!path || !mode) return -1;
  fptr = std::fopen(path, mode);
  return fptr ? 0 : -1;
}

short StdioFile::close()
{
  if (!fptr) return -1;
  FILE* stream = fptr;
  fptr = nullptr;
  if (isStandard(stream)) {
    if (stream != stdin) std::fflush(stream);
    return 0;
  }
  return std::fclose(stream) == 0 ? 0 : -1;  // flushes first
}

short StdioFile::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  if (readCount) *readCount = 0;
  if (!fptr || (!buff && count)) return -1;
  const std::size_t n = std::fread(buff, 1, static_cast<std::size_t>(count), fptr);
  if (readCount) *readCount = n;
  return n < count && std::ferror(fptr) ? -1 : 0;
}

short StdioFile::write(std::uint64_t count, const void* buff)
{
  if (!fptr || (!buff && count)) return -1;
  std::clearerr(fptr);
  if (count == 0) return 0;
  if (std::fwrite(buff, 1, static_cast<std::size_t>(count), fptr) == count) return 0;
  return std::ferror(fptr) ? -1 : 0;
}

short StdioFile::set_pos(std::int64_t pos)
{
  if (!fptr || pos < 0) return -1;
  if (fseeko(fptr, static_cast<off_t>(pos), SEEK_SET) != 0) return -1;
  return ftello(fptr) == static_cast<off_t>(pos) ? 0 : -1;
}

std::int64_t StdioFile::get_pos() const
{
  if (!fptr) return -1;
  return static_cast<std::int64_t>(ftello(fptr));
}

std::int64_t StdioFile::length() const
{
  if (!fptr) return -1;
  // Pending output counts towards the length.
  std::fflush(fptr);
  struct stat st;
  if (fstat(fileno(fptr), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

int StdioFile::vfprintf(const char* format, va_list args)
{
  if (!fptr || !format) return 0;
  return std::vfprintf(fptr, format, args);
}

short StdioFile::allocate(std::uint64_t n)
{
  if (n == 0 || !fptr) return -1;
  const std::int64_t position = get_pos();
  if (position == -1) return -1;
  if (fseeko(fptr, 0, SEEK_END) != 0) return -1;
  static const unsigned char zeros[512] = {};
  while (n > 0) {
    const std::size_t block = n < sizeof zeros ? static_cast<std::size_t>(n) : sizeof zeros;
    if (std::fwrite(zeros, 1, block, fptr) != block) return -1;
    n -= block;
  }
  return set_pos(position);
}

short StdioFile::flush()
{
  if (!fptr) return -1;
  return std::fflush(fptr) == 0 ? 0 : -1;
}
