#include "src/api/messages/fileforms.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

void reportFormError(MRVctx* ctx, const std::string& text)
{
  InfoFile::Tag tag("E");
  tag.msgClass = 2;
  ctx->report << tag << text;
}

void reportFormProfile(MRVctx* ctx)
{
  InfoFile::Level level(ctx->report, "UżytyProfil");
  // Through a chain writer, so that the name lands inside the element.
  ctx->report << (ctx->profile != nullptr ? ctx->profile->getName() : std::string());
}

bool sameFilePaths(const char* a, const char* b)
{
  struct stat sa;
  struct stat sb;
  if (a == nullptr || b == nullptr || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int openFormInput(MRVctx* ctx, File& file, const char* path)
{
  if (path != nullptr && file.open(path, "rb") == 0)
    return mrvrc::kOk;
  reportFormError(ctx, std::string("Nie można otworzyć pliku do odczytu: ") + (path != nullptr ? path : ""));
  return mrvrc::kOpenInFile;
}

int openFormOutput(MRVctx* ctx, OutputFile& file, const char* path, const char* mode, const char* modeOf)
{
  if (path != nullptr && file.fopen(path, mode) == 1) {
    // Given at the commit: the temporary file stays private while it is
    // written. A failure leaves the private mode.
    struct stat st;
    if (modeOf != nullptr && ::stat(modeOf, &st) == 0 && S_ISREG(st.st_mode))
      (void)file.setNewFileMode(static_cast<unsigned>(st.st_mode & 0777), false);
    return mrvrc::kOk;
  }
  reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + (path != nullptr ? path : ""));
  return 57;
}

void keepFormOutput(OutputFile& file)
{
  if (file.commit() != 0)
    throw ZirizException(("Nie można zapisać pliku wyjściowego: " + file.targetPath()).c_str());
}

int mapOpenSession(MRVctx* ctx, int answer, bool decryptOnly)
{
  switch (answer) {
  case 0: return 0;
  case 13:
    ctx->removePINs();
    return 46;
  case 23: return 40;
  case 24: return 43;
  case 25: return 44;
  case 31:
  case 36: return 42;
  case 37: return 131;
  case 48: return 35;
  case 49: return decryptOnly ? 36 : 35;
  case 50: return 144;
  case 60: return 165;
  default: throw ZirizException("Assertion openSession failed in src/api/fileforms");
  }
}

int openKeySession(MRVctx* ctx, int flags, std::unique_ptr<SessionGuard>& guard, bool decryptOnly)
{
  KeyManager& km = ctx->keyManager;
  if (!km.keepsSessionOpen())
    guard.reset(new SessionGuard(km));
  return mapOpenSession(ctx, km.openSession(flags), decryptOnly);
}

BufferedFormFile::BufferedFormFile(GenericFile& file, const std::atomic<bool>* cancel)
    : m_file(file), m_cancel(cancel), m_block(new unsigned char[kBlock])
{
}

BufferedFormFile::~BufferedFormFile() { explicit_bzero(m_block.get(), kBlock); }

short BufferedFormFile::flush()
{
  if (m_failed)
    return -1;
  if (m_pending == 0)
    return 0;
  const std::size_t n = m_pending;
  m_pending = 0;
  if (m_file.write(n, m_block.get()) != 0) {
    m_failed = true;
    return -1;
  }
  return 0;
}

short BufferedFormFile::dropReadAhead()
{
  const std::size_t unread = m_end - m_begin;
  m_begin = m_end = 0;
  if (unread == 0)
    return 0;
  const std::int64_t at = m_file.get_pos();
  if (at < static_cast<std::int64_t>(unread) || m_file.set_pos(at - static_cast<std::int64_t>(unread)) != 0) {
    m_failed = true;
    return -1;
  }
  return 0;
}

short BufferedFormFile::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  std::uint64_t done = 0;
  short status = 0;
  if (flush() != 0) {
    status = -1;
  } else {
    unsigned char* p = static_cast<unsigned char*>(buff);
    while (done < count) {
      if (m_begin == m_end) {
        m_begin = m_end = 0;
        std::uint64_t got = 0;
        // A request of a whole block or more bypasses it.
        const bool direct = count - done >= kBlock;
        const std::uint64_t ask = direct ? count - done : kBlock;
        if (m_cancel != nullptr && m_cancel->load(std::memory_order_acquire)) {
          status = -1;
          break;
        }
        status = m_file.read(ask, direct ? p + done : m_block.get(), &got);
        if (status != 0 || got > ask) {
          status = status != 0 ? status : -1;
          break;
        }
        if (got == 0)
          break;
        if (direct) {
          done += got;
          continue;
        }
        m_end = static_cast<std::size_t>(got);
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, m_end - m_begin));
      std::memcpy(p + done, m_block.get() + m_begin, n);
      m_begin += n;
      done += n;
    }
  }
  if (readCount != nullptr)
    *readCount = done;
  return status;
}

short BufferedFormFile::write(std::uint64_t count, const void* buff)
{
  if (m_failed || dropReadAhead() != 0)
    return -1;
  if (count == 0)
    return 0;
  if (count > kBlock - m_pending) {
    if (flush() != 0)
      return -1;
    if (count >= kBlock) {
      if (m_file.write(count, buff) != 0) {
        m_failed = true;
        return -1;
      }
      return 0;
    }
  }
  std::memcpy(m_block.get() + m_pending, buff, static_cast<std::size_t>(count));
  m_pending += static_cast<std::size_t>(count);
  return 0;
}

short BufferedFormFile::set_pos(std::int64_t pos)
{
  if (flush() != 0)
    return -1;
  m_begin = m_end = 0;
  return m_file.set_pos(pos);
}

std::int64_t BufferedFormFile::get_pos() const
{
  const std::int64_t at = m_file.get_pos();
  if (at < 0)
    return at;
  return at + static_cast<std::int64_t>(m_pending) - static_cast<std::int64_t>(m_end - m_begin);
}

std::int64_t BufferedFormFile::length() const
{
  const std::int64_t stored = m_file.length();
  if (stored < 0 || m_pending == 0)
    return stored;
  const std::int64_t at = m_file.get_pos();
  if (at < 0)
    return -1;
  return std::max(stored, at + static_cast<std::int64_t>(m_pending));
}
