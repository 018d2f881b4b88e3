/*
 * Ties a database directory to three file stores that share one lock object, and judges from the
 * files present whether a usable database is there. connect comes first: it sets the paths the
 * other methods work on and makes the stores that create requires.
 */
#include "db_mrv.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

#include "db_crl_mrv.h"
#include "db_crt_mrv.h"
#include "db_srv_mrv.h"
#include "dbsearchutils.h"
#include "libut/no_oop.h"
#include "src/misc/pathutils.h"

namespace {
constexpr const char* kVersionFile = "version.txt";
constexpr char kDbVersion = '7';
// The files of the three certificate tables that precede "version.txt": a
// directory holding just these is a database of an older format.
constexpr int kOldFormatFileCount = 6;
}  // namespace

// The order carries meaning. Counting stops at the first gap, so a count of 6 says that the
// certificate tables are there and "version.txt" is not.
const char* const DbMrv::m_dbFileNames[DbMrv::kDbFileCount] = {
    "ca.dta",      "ca.idx",   "certific.dta", "certific.idx", "dnfld.dta",   "dnfld.idx",
    "version.txt", "addidx.dta", "addidx.idx", "imports.dat",  "crl_idx.asn",
};

DbMrv::DbMrv() = default;

DbMrv::~DbMrv()
{
  // The stores use the lock: they go first.
  deleteStores();
  m_sem.reset();
}

void DbMrv::connect(const char* dbAttr)
{
  // The path is expanded before anything is torn down, so a failure here leaves an earlier
  // connection intact.
  char expanded[255];
  if (!buildDBDirectory(dbAttr ? dbAttr : "", expanded, sizeof expanded))
    throw std::runtime_error("DbMrv::connect. Blad wywolania funkcji: buildDBDirectory");
  // The old stores hold a plain pointer to the lock, so they must go before it is reset.
  deleteStores();
  m_sem.reset();

  m_dir = addSlashIfNeeded(expanded);
  m_dirNoSlash = m_dir.substr(0, m_dir.size() - 1);
  std::string lockName;
  m_sem = std::make_unique<FileSemaphore>(createSemaforeName(lockName), 0);
  m_crtDb.own(std::make_unique<DbCrtMrv>(m_dir.c_str(), m_sem.get()));
  m_crlDb.own(std::make_unique<DbCrlMrv>(m_dir.c_str(), m_sem.get()));
  m_srvDb.own(std::make_unique<DbSrvMrv>(m_dir.c_str(), m_sem.get()));
}

std::string& DbMrv::createSemaforeName(std::string& name)
{
  name = m_dir + "db.lck";
  return name;
}

int DbMrv::getFilesCount()
{
  int count = 0;
  for (const char* name : m_dbFileNames) {
    const std::string path = m_dir + name;
    // A refused access gives -1 even after files were found; other errors end the count. With only
    // "ca.dta" and "ca.idx" present the result is 2.
    if (::access(path.c_str(), F_OK) != 0)
      return errno == EACCES ? -1 : count;
    ++count;
  }
  return count;
}

void DbMrv::create()
{
  if (!m_crtDb || !m_crlDb || !m_srvDb)
    throw std::runtime_error("DbMrv::create. Brak polaczenia z baza danych");
  if (!createDirectoryPath(m_dirNoSlash.c_str(), false))
    throw std::runtime_error("DbMrv::create. Blad tworzenia katalogu baz danych");
  // The casts hold because connect puts exactly these types into the three slots.
  static_cast<DbCrtMrv*>(m_crtDb.get())->create();
  static_cast<DbCrlMrv*>(m_crlDb.get())->create();
  static_cast<DbSrvMrv*>(m_srvDb.get())->create();
  // Written last, so that in a new directory a creation cut short earlier is not reported as
  // DB_STATE_OK.
  writeFile((m_dir + kVersionFile).c_str(), std::vector<char>{kDbVersion});
}

int DbMrv::isDbCreated()
{
  if (::access(m_dirNoSlash.c_str(), F_OK) != 0) {
    if (errno == ENOENT)
      return DB_STATE_NONE;
    if (errno == EACCES)
      return DB_STATE_ACCESS;
  }
  const int count = getFilesCount();
  if (count == 0)
    return DB_STATE_NONE;
  // A directory whose files cannot be reached cannot be accessed, even when
  // the directory itself can be seen.
  if (count < 0)
    return DB_STATE_ACCESS;

  FILE* f = std::fopen((m_dir + kVersionFile).c_str(), "rb");
  if (!f)
    return count == kOldFormatFileCount ? DB_STATE_VERSION : DB_STATE_INCOMPLETE;
  FileGuard guard(f);
  // The buffer is larger than the one expected byte so that longer content shows: "7" followed by
  // a newline reads as 2 bytes and is refused.
  char version[4];
  const size_t n = std::fread(version, 1, sizeof version, f);
  if (n != 1 || version[0] != kDbVersion)
    return DB_STATE_VERSION;
  // The right version alone is not enough: if just "crl_idx.asn" is missing, the count is 10 and
  // the database is incomplete.
  return count == kDbFileCount ? DB_STATE_OK : DB_STATE_INCOMPLETE;
}

bool DbMrv::copyDb(const char* sourceDir)
{
  if (!createDirectoryPath(m_dirNoSlash.c_str(), false))
    throw std::runtime_error("DbMrv::copyDb");
  for (const char* name : m_dbFileNames)
    if (!copyDbFile(sourceDir ? sourceDir : "", m_dir.c_str(), name))
      return false;
  return true;
}
