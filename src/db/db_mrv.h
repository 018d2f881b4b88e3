#pragma once
// A database of files in a directory on disk, guarded between processes by the
// lock file "db.lck" of the directory.
#include <memory>
#include <string>

#include "FileSemaphore.h"
#include "db_base.h"

class DbCrtMrv;
class DbCrlMrv;
class DbSrvMrv;

class DbMrv : public DbBase {
public:
  // The files of a complete database, in the order they are counted and copied.
  static constexpr int kDbFileCount = 11;
  static const char* const m_dbFileNames[kDbFileCount];

  DbMrv();
  // Deletes the stores, then the lock (which releases it when still held).
  ~DbMrv() override;

  // Builds the directory, the lock and the stores from the database attribute
  // (a leading "~/" stands for the home directory); nothing is read or created
  // on disk. Throws std::runtime_error when the expanded path is too long.
  void connect(const char* dbAttr);

  void create() override;
  int isDbCreated() override;
  // Copies the database files in list order, stopping at the first one missing
  // in the source; the files copied before it stay.
  bool copyDb(const char* sourceDir) override;

  // The number of database files, in list order, that exist before the first
  // missing one; -1 when access to a file is refused.
  int getFilesCount();
  // Sets `name` to the path of the lock file and returns it.
  std::string& createSemaforeName(std::string& name);

  const std::string& directory() const { return m_dir; }

private:
  std::string m_dir;           // ends in "/"
  std::string m_dirNoSlash;    // without the final "/"
  std::unique_ptr<FileSemaphore> m_sem;
};
