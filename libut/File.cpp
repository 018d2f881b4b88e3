#include "File.h"

#include "Charset.h"
#include "Logger.h"
#include "ZirizException.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int InvalidFileHandleValue = -1;

Logger* const s_logger = &Logger::get();

void logError(const std::string& text)
{
  if (s_logger->enabled && s_logger->level >= ILogger::Error) s_logger->error(text.c_str());
}

// Open flags of an fopen-style mode text: a letter sets the access mode, "+"
// upgrades the one set by the last letter, "b" and "t" are ignored.
int modeFlags(const char* mode)
{
  int flags = O_RDONLY;
  char last = 0;
  for (const char* p = mode ? mode : ""; *p; ++p) {
    switch (*p) {
    case 'r': flags = O_RDONLY; last = 'r'; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; last = 'w'; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; last = 'a'; break;
    case '+':
      // A "+" before any letter is refused like any other invalid mode.
      ZIRIZ_ASSERT(last != 0);
      flags = (flags & ~(O_RDONLY | O_WRONLY | O_RDWR)) | O_RDWR;
      break;
    case 'b':
    case 't': break;
    default: ZIRIZ_ASSERT(0);
    }
  }
  return flags;
}

}  // namespace

bool File::fileNamesAsUtf8 = false;

File::File(bool flag) : handle(InvalidFileHandleValue), m_flag(flag), m_reserved(nullptr) {}

File::File(int descriptor, bool flag) : handle(descriptor), m_flag(flag), m_reserved(nullptr) {}

File::~File() { close(); }

short File::open(const char* path, const char* mode, int permissions)
{
  const int flags = modeFlags(mode);
  const int fd = ::open(path ? path : "", flags, static_cast<mode_t>(permissions));
  if (fd < 0) {
    const int err = errno;
    logError("File::open. open error: " + std::to_string(err) + ", file: " + (path ? path : ""));
    errno = err;
    return -1;
  }
  handle = fd;
  return 0;
}

short File::open(const char* path, const char* mode) { return open(path, mode, 0600); }

short File::open(const wchar_t* path, const char* mode, int permissions)
{
  std::string name;
  if (path == nullptr || !ZUDAVARUVO::cs_unicodeLe2SystemDefault(path, -1, name)) {
    logError("File::open. cs_unicodeLe2SystemDefault error");
    return -1;
  }
  return open(name.c_str(), mode, permissions);
}

short File::open(const wchar_t* path, const char* mode) { return open(path, mode, 0600); }

short File::create(const char* path)
{
  const int fd = ::open(path ? path : "", O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return -1;
  handle = fd;
  return 0;
}

short File::close()
{
  if (handle < 0) return 0;
  const int r = ::close(handle);
  handle = InvalidFileHandleValue;
  return r == 0 ? 0 : -1;
}

short File::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  ZIRIZ_ASSERT((int)(long)handle > -1 && buff != NULL);
  if (readCount) *readCount = 0;
  const ssize_t r = ::read(handle, buff, static_cast<std::size_t>(count));
  // The failure is the status; the unsigned count never carries -1.
  if (r < 0) return -1;
  if (readCount) *readCount = static_cast<std::uint64_t>(r);
  return 0;
}

short File::write(std::uint64_t count, const void* buff)
{
  if (handle < 0) return -1;
  if (count == 0) return 0;
  if (buff == nullptr) return -1;
  const ssize_t r = ::write(handle, buff, static_cast<std::size_t>(count));
  return r >= 0 && static_cast<std::uint64_t>(r) == count ? 0 : -1;
}

short File::set_pos(std::int64_t position)
{
  ZIRIZ_ASSERT(handle != InvalidFileHandleValue);
  return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0 ? -1 : 0;
}

std::int64_t File::get_pos() const
{
  if (handle < 0) return -1;
  return ::lseek(handle, 0, SEEK_CUR);
}

std::int64_t File::length() const
{
  if (handle < 0) return -1;
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  return st.st_size;
}

std::int64_t File::allocate(std::int64_t count)
{
  if (handle < 0 || count < 0) return -1;
  const std::int64_t saved = get_pos();
  if (saved < 0) return -1;
  const off_t end = ::lseek(handle, 0, SEEK_END);
  if (end < 0) return -1;
  unsigned char zeros[512] = {};
  for (std::int64_t left = count; left > 0;) {
    const std::size_t piece = left < 512 ? static_cast<std::size_t>(left) : sizeof zeros;
    const ssize_t w = ::write(handle, zeros, piece);
    if (w < 0 || static_cast<std::size_t>(w) != piece) return -1;
    left -= static_cast<std::int64_t>(piece);
  }
  if (::lseek(handle, end, SEEK_SET) < 0) return -1;
  if (set_pos(saved) != 0) return -1;
  return end;
}

void File::setFileNamesAsUtf8(bool value) { fileNamesAsUtf8 = value; }

void* File::createMutex(const char*) { return nullptr; }
void* File::createMutex(const wchar_t*) { return nullptr; }
void File::destroyMutex(void*) {}
void File::releaseMutex(void*) {}
int File::waitForMutex(void*, unsigned long) { return 0; }

// ---------------------------------------------------------------- SafeFile

SafeFile::SafeFile() : File(false), removeMode(0) {}

SafeFile::SafeFile(int mode) : File(false), removeMode(mode) {}

SafeFile::SafeFile(const char* p, int mode) : File(false), removeMode(mode)
{
  if (p) path = p;
}

SafeFile::~SafeFile()
{
  close();
  if (path.empty()) return;
  if (removeMode == 1)
    secure_remove(path.c_str());
  else if (removeMode == 2)
    ::unlink(path.c_str());
}

int SafeFile::fopen(const char* p, const char* mode)
{
  if (open(p, mode) != 0) return 0;
  path = p;
  return 1;
}

int SafeFile::fclose() { return close() == 0 ? 1 : 0; }

int SafeFile::fwrite(const void* buffer, int size, int count)
{
  if (size < 0 || count < 0) return -1;
  const std::uint64_t n = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(count);
  return write(n, buffer) == 0 ? count : -1;
}

int SafeFile::fread(void* buffer, int size, int count)
{
  if (size < 0 || count < 0) return -1;
  const std::uint64_t n = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(count);
  std::uint64_t got = 0;
  if (read(n, buffer, &got) != 0) return -1;
  return static_cast<int>(got);
}

// ------------------------------------------------------------ secure removal

SecureRemoveStartTimer secure_remove_start_timer = nullptr;
SecureRemoveStepTimer secure_remove_step_timer = nullptr;
SecureRemoveEndTimer secure_remove_end_timer = nullptr;

int secure_remove(const char* path, const char* label, int progress)
{
  if (path == nullptr) return 0;
  const long size = fileLength(path);
  SafeFile file(0);
  if (size < 0 || !file.fopen(path, "r+b")) return 0;

  std::uint64_t timer = 0;
  if (progress && secure_remove_start_timer) {
    timer = secure_remove_start_timer("BEZPIECZNE KASOWANIE", label, static_cast<std::uint64_t>(size), 0);
    if (timer == 0) return 0;
  }
  auto endTimer = [&] {
    if (progress && secure_remove_end_timer) secure_remove_end_timer(timer);
  };

  std::unique_ptr<unsigned char[]> heap(new (std::nothrow) unsigned char[32768]);
  unsigned char stackBuf[512];
  unsigned char* buf = heap ? heap.get() : stackBuf;
  const std::size_t bufSize = heap ? 32768 : sizeof stackBuf;

  static const unsigned char kPasses[3] = {0x00, 0xFF, 0x00};
  for (unsigned char fill : kPasses) {
    std::memset(buf, fill, bufSize);
    bool ok = file.set_pos(0) == 0;
    for (long off = 0; ok && off < size;) {
      const std::size_t piece = static_cast<std::size_t>(size - off) < bufSize ? static_cast<std::size_t>(size - off) : bufSize;
      ok = file.write(piece, buf) == 0;
      if (ok && progress && secure_remove_step_timer) secure_remove_step_timer(timer, static_cast<std::uint64_t>(off));
      off += static_cast<long>(piece);
    }
    if (!ok) {
      heap.reset();
      endTimer();
      return 0;
    }
  }
  heap.reset();
  if (file.close() != 0) {
    endTimer();
    return 0;
  }
  endTimer();
  return std::remove(path) == 0 ? 1 : 0;
}

long fileLength(const char* path)
{
  const int fd = ::open(path ? path : "", O_RDONLY);
  if (fd < 0) return -1;
  struct stat st;
  const int r = ::fstat(fd, &st);
  ::close(fd);
  return r == 0 ? static_cast<long>(st.st_size) : -1;
}

const char* GetSystemErrorDescription(std::uint64_t code, char* buffer, std::size_t length)
{
  const int err = code == ~std::uint64_t(0) ? errno : static_cast<int>(code);
  const char* text = std::strerror(err);
  if (text == nullptr) return nullptr;
  if (buffer == nullptr && length != 0)
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(std::strlen(text) + 1));
  if (buffer == nullptr || length == 0) return text;
  std::strncpy(buffer, text, length);
  buffer[length - 1] = '\0';
  return buffer;
}

const char* GetSystemErrorDescriptionOEM(std::uint64_t code, char* buffer, std::size_t length)
{
  return GetSystemErrorDescription(code, buffer, length);
}

const char* getDeclinationString(unsigned int count, const char* form1, const char* form2, const char* form3)
{
  if (count == 1) return form1;
  const unsigned last = count % 10, lastTwo = count % 100;
  if (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14)) return form2 ? form2 : form3;
  return form3;
}
