#pragma once
// CRL store of a database directory. The index record lives in "crl_idx.asn",
// CRL number n in "<n>.crl". The last write is guarded by 8-byte integrity
// companions (".chk"), and each insert keeps ".bak" copies of what it changed,
// so that an insert that finds the previous write damaged can restore the state
// before it.
#include <list>
#include <string>
#include <vector>

#include "FileSemaphore.h"
#include "db_crl_base.h"

class DbCrlMrv : public DbCrlBase {
public:
  // `directory` ends in "/"; the lock file is shared with the other stores of
  // the directory and not owned.
  DbCrlMrv(const char* directory, FileSemaphore* semaphore);

  // Writes the empty index (no companion) into a new database directory.
  void create();

  // Every readable "*.crl" file of the directory, in listing order, under the
  // shared lock.
  void getAllCrls(std::list<std::vector<char>>& crls) override;
  // Stores the CRL as number `fileNumber` and the new index; the caller holds the
  // exclusive lock. Throws std::runtime_error, after a restore, when the previous
  // write is found damaged.
  void insertCrl(const std::vector<char>& index, const std::vector<char>& crl, int fileNumber,
                 int replacedFileNumber) override;
  // Takes the database lock (exclusive when the token asks for it), records it in
  // the token and reads the index.
  void getCrlIndex(std::vector<char>& index, CrlDbLock& lock) override;
  // Reads "<n>.crl"; a missing file throws.
  void getCrlByFileNum(int fileNumber, std::vector<char>& crl) override;
  // Releases the database lock.
  void freeSynchro() override;

  // Restores the state before CRL number `n` was stored from the ".bak" copies
  // and logs the restore.
  void rollback(int n);

  std::string makeCrlFilePath(int n) const;
  std::string makeCrlIntChkFilePath(int n) const;

private:
  std::string crlPath(long long n, const char* suffix) const;
  void restore(long long n);
  void removeBackups();

  std::string m_directory;
  FileSemaphore* m_semaphore;
  std::string m_indexPath;
  std::string m_indexCheckPath;
};

// The integrity companion of a file: its length (low 32 bits, big-endian) and
// its last four bytes. Throws std::runtime_error for data shorter than 4 bytes.
std::vector<char> makeDataForIntChk(const std::vector<char>& data);
// 0 the file agrees with its companion, 1 it does not (or cannot be read),
// 2 the companion cannot be read.
int checkIntegrity(const char* path, const char* checkPath);
