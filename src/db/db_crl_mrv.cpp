#include "db_crl_mrv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "dbcrash.h"
#include "dbsearchutils.h"

namespace {

const char kIndexName[] = "crl_idx.asn";
const char kIndexCheckName[] = "crl_idx.chk";
const char kBackupSuffix[] = ".bak";
const char kTempSuffix[] = ".tmp";

bool endsWith(const std::string& text, const char* suffix)
{
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// A number as the store writes it into file names: an optional minus and
// decimal digits.
bool isDecimal(const std::string& text)
{
  size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (i == text.size())
    return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9')
      return false;
  return true;
}

// Backups of this store: "crl_idx.asn.bak", "crl_idx.chk.bak", "<n>.crl.bak" and
// "<n>.chk.bak". Other ".bak" files of the directory belong to someone else.
// Restore order: the CRL files first, then the index companion, the index
// last, so that a restore cut short still leaves an index that disagrees with
// its companion and the next insert restores again.
int backupRank(const std::string& name)
{
  if (name == std::string(kIndexName) + kBackupSuffix)
    return 3;
  if (name == std::string(kIndexCheckName) + kBackupSuffix)
    return 2;
  if (!endsWith(name, kBackupSuffix))
    return 0;
  const std::string base = name.substr(0, name.size() - 4);
  if (!endsWith(base, ".crl") && !endsWith(base, ".chk"))
    return 0;
  return isDecimal(base.substr(0, base.size() - 4)) ? 1 : 0;
}

void syncDirectory(const std::string& directory)
{
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  (void)::fsync(fd);
  ::close(fd);
}

// Replaces the file by the bytes so that it holds either its old or its new
// contents after a crash: temporary file, fsync, rename, fsync of the directory.
void writeDurable(const std::string& directory, const std::string& path, const std::vector<char>& bytes)
{
  const std::string temp = path + kTempSuffix;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("writeFile: blad otwarcia pliku: " + path);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0)
    ok = false;
  if (::close(fd) != 0)
    ok = false;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error("writeFile: blad zapisy pliku");
  }
  syncDirectory(directory);
}

// Copies the file durably; false when the source cannot be read.
bool copyDurable(const std::string& directory, const std::string& from, const std::string& to)
{
  std::vector<char> bytes;
  try {
    if (!readFile(from.c_str(), bytes, false))
      return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  writeDurable(directory, to, bytes);
  return true;
}

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

std::vector<char> makeDataForIntChk(const std::vector<char>& data)
{
  if (data.size() < 4)
    throw std::runtime_error("makeDataForIntChk: za krotkie dane");
  const unsigned long long length = data.size();
  std::vector<char> out(8);
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
  std::memcpy(out.data() + 4, data.data() + data.size() - 4, 4);
  return out;
}

int checkIntegrity(const char* path, const char* checkPath)
{
  std::vector<char> companion;
  try {
    if (!readFile(checkPath, companion, false))
      return 2;
  } catch (const std::runtime_error&) {
    return 2;
  }
  FILE* f = std::fopen(path, "rb");
  if (!f)
    return 1;
  FileGuard guard(f);
  if (std::fseek(f, 0, SEEK_END) != 0)
    return 1;
  const long length = std::ftell(f);
  if (length < 4 || std::fseek(f, length - 4, SEEK_SET) != 0)
    return 1;
  char tail[4];
  if (std::fread(tail, 1, 4, f) != 4)
    return 1;
  if (companion.size() != 8)
    return 1;
  const unsigned long long n = static_cast<unsigned long long>(length);
  for (int i = 0; i < 4; ++i)
    if (static_cast<unsigned char>(companion[i]) != ((n >> (8 * (3 - i))) & 0xFF))
      return 1;
  return std::memcmp(companion.data() + 4, tail, 4) == 0 ? 0 : 1;
}

DbCrlMrv::DbCrlMrv(const char* directory, FileSemaphore* semaphore)
    : m_directory(directory ? directory : ""), m_semaphore(semaphore), m_indexPath(m_directory + kIndexName),
      m_indexCheckPath(m_directory + kIndexCheckName)
{
}

void DbCrlMrv::create() { writeDurable(m_directory, m_indexPath, kEmptyCrlIndexDer); }

std::string DbCrlMrv::crlPath(long long n, const char* suffix) const
{
  return m_directory + std::to_string(n) + suffix;
}

std::string DbCrlMrv::makeCrlFilePath(int n) const { return crlPath(n, ".crl"); }

std::string DbCrlMrv::makeCrlIntChkFilePath(int n) const { return crlPath(n, ".chk"); }

void DbCrlMrv::getAllCrls(std::list<std::vector<char>>& crls)
{
  if (!m_semaphore)
    throw std::runtime_error("FileSemaphore::p: blad zajecia semafora");
  SemGuard guard(*m_semaphore, 0);
  std::list<std::string> names;
  readDir(m_directory.c_str(), names, ".crl");
  for (const std::string& name : names) {
    std::vector<char> bytes;
    try {
      if (!readFile((m_directory + name).c_str(), bytes, false))
        continue;
    } catch (const std::runtime_error&) {
      continue;  // an entry that cannot be read (a directory, say) is skipped like a missing one
    }
    crls.push_back(std::move(bytes));
  }
}

void DbCrlMrv::getCrlIndex(std::vector<char>& index, CrlDbLock& lock)
{
  if (!m_semaphore || m_semaphore->p(lock.exclusive == 1 ? 1 : 0) != 1)
    throw std::runtime_error("FileSemaphore::p: blad zajecia semafora");
  lock.owner = this;
  readFile(m_indexPath.c_str(), index, true);
}

void DbCrlMrv::getCrlByFileNum(int fileNumber, std::vector<char>& crl)
{
  readFile(makeCrlFilePath(fileNumber).c_str(), crl, true);
}

void DbCrlMrv::freeSynchro()
{
  if (!m_semaphore || m_semaphore->v() != 1)
    throw std::runtime_error("FileSemaphore::v: blad zwolnienia semafora");
}

void DbCrlMrv::removeBackups()
{
  std::list<std::string> names;
  readDir(m_directory.c_str(), names, kBackupSuffix);
  for (const std::string& name : names)
    if (backupRank(name) != 0)
      delFile((m_directory + name).c_str());
  syncDirectory(m_directory);
}

void DbCrlMrv::rollback(int n) { restore(n); }

void DbCrlMrv::restore(long long n)
{
  appendTxtLog((m_directory + "crl_rollback_log.txt").c_str(), ("rollback crlNUm = " + std::to_string(n)).c_str());

  std::list<std::string> names;
  readDir(m_directory.c_str(), names, kBackupSuffix);
  for (int rank = 1; rank <= 3; ++rank) {
    for (const std::string& name : names) {
      if (backupRank(name) != rank)
        continue;
      const std::string target = m_directory + name.substr(0, name.size() - 4);
      try {
        copyDurable(m_directory, m_directory + name, target);
      } catch (const std::runtime_error&) {
        // Restore what can be restored; the exception of the insert follows.
      }
      dbCrashPoint("crl.restore");
    }
  }
  // The damaged CRL goes only once the state before it is back in place.
  delFile(crlPath(n, ".crl").c_str());
  delFile(crlPath(n, ".chk").c_str());
  syncDirectory(m_directory);
}

void DbCrlMrv::insertCrl(const std::vector<char>& index, const std::vector<char>& crl, int fileNumber,
                         int replacedFileNumber)
{
  // Both companions first: input too short for one changes nothing.
  const std::vector<char> indexCheck = makeDataForIntChk(index);
  const std::vector<char> crlCheck = makeDataForIntChk(crl);

  // The CRL stored last; numbers are given out consecutively.
  const long long previous = static_cast<long long>(fileNumber) - 1;
  const std::string previousCrl = crlPath(previous, ".crl");
  const std::string previousCheck = crlPath(previous, ".chk");

  const int e = checkIntegrity(previousCrl.c_str(), previousCheck.c_str());
  if (e == 1) {
    restore(previous);
    throw std::runtime_error("Naruszona integralność bazy CRL (plik CRL). Wykonano operację restore");
  }
  if (e == 0 && checkIntegrity(m_indexPath.c_str(), m_indexCheckPath.c_str()) == 1) {
    restore(previous);
    throw std::runtime_error("Naruszona integralność bazy CRL (plik indeksu CRL-i). Wykonano operację restore");
  }

  removeBackups();
  dbCrashPoint("crl.bakclean");

  // The index is copied, never moved: it must exist at every moment. A backup
  // that cannot be written stops the insert while nothing has changed yet.
  if (fileExists(m_indexPath) && !copyDurable(m_directory, m_indexPath, m_indexPath + kBackupSuffix))
    throw std::runtime_error("readFile: blad odczytu pliku");
  dbCrashPoint("crl.indexbak");
  if (fileExists(m_indexCheckPath))
    copyDurable(m_directory, m_indexCheckPath, m_indexCheckPath + kBackupSuffix);
  dbCrashPoint("crl.indexchkbak");

  try {
    copyDurable(m_directory, previousCrl, previousCrl + kBackupSuffix);
  } catch (const std::runtime_error&) {
    // The CRL file itself stays in place; its copy only serves a restore.
  }
  dbCrashPoint("crl.prevbak");
  if (moveFile(previousCheck.c_str(), (previousCheck + kBackupSuffix).c_str()))
    syncDirectory(m_directory);
  dbCrashPoint("crl.prevchkbak");

  // The CRL before the index that names it.
  writeDurable(m_directory, crlPath(fileNumber, ".crl"), crl);
  dbCrashPoint("crl.data");
  writeDurable(m_directory, crlPath(fileNumber, ".chk"), crlCheck);
  dbCrashPoint("crl.datachk");
  writeDurable(m_directory, m_indexPath, index);
  dbCrashPoint("crl.index");
  writeDurable(m_directory, m_indexCheckPath, indexCheck);
  dbCrashPoint("crl.indexchk");

  if (replacedFileNumber != -1) {
    delFile(makeCrlFilePath(replacedFileNumber).c_str());
    syncDirectory(m_directory);
    dbCrashPoint("crl.replaced");
  }
}
