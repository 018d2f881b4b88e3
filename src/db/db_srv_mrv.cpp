#include "db_srv_mrv.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "dbcrash.h"
#include "libut/ResultCodeException.h"

namespace {

constexpr int kApiInvalidParameter = 20;
constexpr int kApiDb = 158;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Parses one line as a decimal number followed by a word. False when the line
// holds no number in the range of int or no word after it.
bool parseLine(const char* p, const char* end, int& number, std::string& word)
{
  while (p < end && isSpace(*p))
    ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-'))
    negative = *p++ == '-';
  const char* digits = p;
  long long value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > static_cast<long long>(INT_MAX) + 1)
      return false;
  }
  if (p == digits)
    return false;
  if (negative)
    value = -value;
  if (value < INT_MIN || value > INT_MAX)
    return false;
  while (p < end && isSpace(*p))
    ++p;
  const char* start = p;
  while (p < end && !isSpace(*p) && *p != '\0')
    ++p;
  if (p == start)
    return false;
  number = static_cast<int>(value);
  word.assign(start, p);
  return true;
}

[[noreturn]] void throwWriteFailure()
{
  throw MrvApiException(kApiDb, "Błąd zapisu tabeli numerów importów");
}

// Holds the directory lock for a scope; a null lock means no locking. The lock
// object is shared by the stores of one connection: when it is held already (a
// CRL reader's span, say), that holding covers this operation, and taking it
// again would convert it and then release it under its holder.
class DirLock {
public:
  DirLock(FileSemaphore* sem, int exclusive) : m_sem(sem && !sem->isHeld() ? sem : nullptr)
  {
    if (m_sem && m_sem->p(exclusive) == 0)
      throw std::runtime_error("FileSemaphore::p: blad zajecia semafora");
  }
  ~DirLock()
  {
    if (m_sem)
      m_sem->v();
  }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

private:
  FileSemaphore* m_sem;  // null when this scope took nothing
};

}  // namespace

DbSrvMrv::DbSrvMrv(const char* directory, FileSemaphore* semaphore)
    : m_directory(directory ? directory : ""),
      m_path(m_directory + "imports.dat"),
      m_tmpPath(m_directory + "imports.tmp"),
      m_semaphore(semaphore)
{
}

// Called while a new database is made, which takes no lock: the new directory holds
// the database files and nothing else.
void DbSrvMrv::create()
{
  Lock g(m_mutex);
  m_numbers.clear();
  save();
}

void DbSrvMrv::readCfg()
{
  DirLock lock(m_semaphore, 0);
  Lock g(m_mutex);
  load();
}

void DbSrvMrv::saveCfg()
{
  DirLock lock(m_semaphore, 1);
  Lock g(m_mutex);
  save();
}

void DbSrvMrv::getLastImportNr(ServerUsage usage, const char* name, int& number)
{
  checkReadUsage(usage);
  DirLock lock(m_semaphore, 0);
  Lock g(m_mutex);
  load();
  DbSrvMem::getLastImportNr(usage, name, number);
}

void DbSrvMrv::setLastImportNr(ServerUsage usage, const char* name, int number)
{
  checkWriteUsage(usage);
  const std::string key = lowerName(name);
  bool storable = !key.empty();
  for (char c : key)
    if (isSpace(c) || c == '\0')
      storable = false;
  if (!storable)
    throw MrvApiException(kApiInvalidParameter,
                          "Nazwa serwera nie może być zapisana w tabeli numerów importów: " + key);
  DirLock lock(m_semaphore, 1);
  Lock g(m_mutex);
  load();
  DbSrvMem::setLastImportNr(usage, name, number);
  save();
}

void DbSrvMrv::delSrv(ServerUsage usage, const char* name)
{
  if (usage != SU_CRT)
    return;
  DirLock lock(m_semaphore, 1);
  Lock g(m_mutex);
  load();
  DbSrvMem::delSrv(usage, name);
  save();
}

void DbSrvMrv::load()
{
  FILE* f = std::fopen(m_path.c_str(), "rb");
  if (!f)
    throw MrvApiException(kApiDb, "Błąd otwarcia tabeli numerów importów");
  FileGuard guard(f);
  std::string text;
  char block[4096];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, f);
    text.append(block, n);
    if (n < sizeof block)
      break;
  }
  if (std::ferror(f))
    throw MrvApiException(kApiDb, "Błąd odczytu tabeli numerów importów");

  m_numbers.clear();
  const char* p = text.data();
  const char* const end = p + text.size();
  std::string word;
  while (p < end) {
    const char* eol = p;
    while (eol < end && *eol != '\n')
      ++eol;
    int number = 0;
    // The first line of a name wins.
    if (parseLine(p, eol, number, word))
      m_numbers.emplace(word, number);
    p = eol < end ? eol + 1 : end;
  }
}

void DbSrvMrv::save()
{
  std::string text;
  for (const auto& entry : m_numbers) {
    text += std::to_string(entry.second);
    text += ' ';
    text += entry.first;
    text += '\n';
  }

  // The new table goes to a temporary file that replaces "imports.dat" only once
  // it is complete on disk, so a crash leaves either the old or the new table.
  const int fd = ::open(m_tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throwWriteFailure();
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0)
    ok = false;
  if (::close(fd) != 0)
    ok = false;
  if (!ok) {
    ::unlink(m_tmpPath.c_str());
    throwWriteFailure();
  }
  dbCrashPoint("imports.tmp");
  if (std::rename(m_tmpPath.c_str(), m_path.c_str()) != 0) {
    ::unlink(m_tmpPath.c_str());
    throwWriteFailure();
  }
  // Make the rename itself durable. File systems that cannot sync a directory
  // answer EINVAL; the table is in place then all the same.
  const int dir = ::open(m_directory.empty() ? "." : m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    ::close(dir);
    if (!synced)
      throwWriteFailure();
  }
}
