#pragma once
// Server store of a file database: the import numbers live in the text file
// "imports.dat" of the database directory, one line "<number> <name>\n" per
// server in ascending byte order of the lower-cased names. The inherited map is
// only a working copy, reloaded from the file by every operation.
#include <string>

#include "FileSemaphore.h"
#include "db_srv_mem.h"

class DbSrvMrv : public DbSrvMem {
public:
  // `directory` ends in "/"; `semaphore` is the lock of the database directory
  // (not owned; null: no locking). Nothing is read yet.
  DbSrvMrv(const char* directory, FileSemaphore* semaphore);

  // Creates an empty "imports.dat", replacing an existing one.
  void create();
  // Loads the file into the map under the shared lock. Throws MrvApiException
  // 158 when the file cannot be read.
  void readCfg();
  // Replaces the file with the map under the exclusive lock. Throws
  // MrvApiException 158 when the file cannot be written.
  void saveCfg();

  // Under the shared lock: load, then look up.
  void getLastImportNr(ServerUsage usage, const char* name, int& number) override;
  // Within one exclusive span: load, change, write, so that the numbers other
  // processes stored meanwhile survive. A refused usage writes nothing. A name
  // the file cannot hold (empty, or with white space) throws MrvApiException 20.
  void setLastImportNr(ServerUsage usage, const char* name, int number) override;
  void delSrv(ServerUsage usage, const char* name) override;

  const std::string& path() const { return m_path; }

private:
  void load();  // the caller holds the lock
  void save();  // the caller holds the exclusive lock

  std::string m_directory;
  std::string m_path;     // directory + "imports.dat"
  std::string m_tmpPath;  // directory + "imports.tmp", renamed over m_path
  FileSemaphore* m_semaphore;
};
