// The card log. Each line is formatted whole and written with one write(2) on a
// file opened for appending, so lines of several threads and processes sharing
// one file interleave line by line and never mix.
#include "logapi.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Longest path kept, in characters. The arrays that hold one add a byte for the terminator.
constexpr size_t kMaxPath = 1024;

char g_path[kMaxPath + 1];
// Null while the log is off; g_path while on (an empty path is standard error).
const char* g_destination = nullptr;

int openForAppend(const char* path)
{
  // The log shows masked APDUs and card events: readable by its owner only.
  return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// write may accept fewer bytes than asked, so the loop goes on from the first unwritten byte. A
// call interrupted by a signal is repeated, and any other error drops the rest of the line.
void writeAll(int fd, const char* data, size_t n)
{
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// The file is opened and closed for each line, so if it is renamed or removed while the log is on,
// the next line creates it anew. If the open fails, the line is dropped without notice to the
// caller.
void emit(const std::string& line)
{
  if (g_destination == nullptr) return;
  if (g_destination[0] == '\0') {
    writeAll(STDERR_FILENO, line.data(), line.size());
    return;
  }
  const int fd = openForAppend(g_destination);
  if (fd < 0) return;
  writeAll(fd, line.data(), line.size());
  ::close(fd);
}

long threadId()
{
  return static_cast<long>(::syscall(SYS_gettid));
}

void appendFormatted(std::string& out, const char* format, va_list arguments)
{
  // Formatting consumes a va_list, so the first attempt uses a copy and leaves the caller's list
  // intact for the second.
  va_list copy;
  va_copy(copy, arguments);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  // n leaves out the terminator: 511 characters still fit in small, while 512 take the longer way
  // below.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  const size_t at = out.size();
  // vsnprintf also writes a terminator, so the string grows by n + 1 and is then trimmed by one.
  // For n = 600 it grows by 601 and keeps 600.
  out.resize(at + static_cast<size_t>(n) + 1);
  std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, arguments);
  out.resize(at + static_cast<size_t>(n));
}

// The format must take a string and two longs, in that order. At most 49 time characters, two
// numbers of up to 20 and 7 fixed characters make 96, so n stays below the size of buf and can
// serve as the length.
std::string head(const char* format)
{
  char now[50];
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, format, getStrCurrentTime(now), static_cast<long>(::getpid()),
                              threadId());
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

extern "C" {

int logAddFileLog(const char* path)
{
  if (path == nullptr || path[0] == '\0') {
    if (::fcntl(STDERR_FILENO, F_GETFD) == -1) return 2;
    g_path[0] = '\0';
    g_destination = g_path;
    return 0;
  }
  char cut[kMaxPath + 1];
  // strncpy writes no terminator when the path has 1024 characters or more, hence the explicit one
  // after it.
  std::strncpy(cut, path, kMaxPath);
  cut[kMaxPath] = '\0';
  // A trial open of the cut path, the same one later lines will use. g_path is written only after
  // it succeeds, so a failure keeps the former destination.
  const int fd = openForAppend(cut);
  if (fd < 0) return errno;
  ::close(fd);
  std::memcpy(g_path, cut, sizeof g_path);
  g_destination = g_path;
  return 0;
}

void logDelFileLog(void)
{
  g_destination = nullptr;
}

void logWrite(const char* /*module*/, int /*level*/, const char* text)
{
  if (g_destination == nullptr) return;
  std::string line = head("%s [%6ld, %6ld]: ");
  line += text ? text : "";
  line += '\n';
  emit(line);
}

void logWriteArgPtr(const char* /*module*/, int /*level*/, const char* format, va_list arguments)
{
  if (g_destination == nullptr || format == nullptr) return;
  std::string line = head("%s [%6lu, %6lu]: ");
  appendFormatted(line, format, arguments);
  line += '\n';
  emit(line);
}

void logWriteVar(const char* module, int level, const char* format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  logWriteArgPtr(module, level, format, arguments);
  va_end(arguments);
}

char* getStrCurrentTime(char* buffer)
{
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  struct tm local;
  const time_t seconds = tv.tv_sec;
  ::localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0. Microseconds are cut, not rounded, to
  // milliseconds: 123999 gives 123.
  std::snprintf(buffer, 50, "%04d-%02d-%02d, %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  return buffer;
}

int logInitialize(void) { return 0; }
void logFinalize(void) {}
void logSetLevel(int) {}
void logEnableModule(const char*) {}
void logDisableModule(const char*) {}
int logAddModule(const char*) { return 0; }

}
