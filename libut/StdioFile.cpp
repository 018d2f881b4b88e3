#include "StdioFile.h"

#include <sys/stat.h>

StdioFile::StdioFile(FILE* stream) : m_stream(stream) {}

StdioFile::~StdioFile()
{
  if (!m_stream) return;
  if (m_stream == stdin || m_stream == stdout || m_stream == stderr) {
    if (m_stream != stdin) std::fflush(m_stream);
    return;
  }
  std::fclose(m_stream);  // flushes first
}

short StdioFile::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  if (readCount) *readCount = 0;
  if (!m_stream || (!buff && count)) return -1;
  const std::size_t n = std::fread(buff, 1, static_cast<std::size_t>(count), m_stream);
  if (readCount) *readCount = n;
  return n < count && std::ferror(m_stream) ? -1 : 0;
}

short StdioFile::write(std::uint64_t count, const void* buff)
{
  if (!m_stream || (!buff && count)) return -1;
  if (count == 0) return 0;
  return std::fwrite(buff, 1, static_cast<std::size_t>(count), m_stream) == count ? 0 : -1;
}

short StdioFile::set_pos(std::int64_t pos)
{
  if (!m_stream || pos < 0) return -1;
  return fseeko(m_stream, static_cast<off_t>(pos), SEEK_SET) == 0 ? 0 : -1;
}

std::int64_t StdioFile::get_pos() const
{
  if (!m_stream) return -1;
  return static_cast<std::int64_t>(ftello(m_stream));
}

std::int64_t StdioFile::length() const
{
  if (!m_stream) return -1;
  // Pending output counts towards the length.
  std::fflush(m_stream);
  struct stat st;
  if (fstat(fileno(m_stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

short StdioFile::flush()
{
  if (!m_stream) return -1;
  return std::fflush(m_stream) == 0 ? 0 : -1;
}
