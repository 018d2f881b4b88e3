#pragma once
// CRL store in memory: the index record and the CRLs by file number, shared by
// every connection to one memory database of the process.
#include <list>
#include <map>
#include <vector>

#include "db_crl_base.h"
#include "libut/zudavaruvo/Abs_Sync.h"

class DbCrlMem : public DbCrlBase {
public:
  // An empty store: no CRLs and the empty index.
  DbCrlMem();
  // Takes over the CRLs, the index and the mutex.
  DbCrlMem(DbCrlMem&& other) noexcept;
  DbCrlMem(const DbCrlMem&) = delete;
  DbCrlMem& operator=(const DbCrlMem&) = delete;

  // Every CRL in ascending file-number order; takes the mutex for itself.
  void getAllCrls(std::list<std::vector<char>>& crls) override;
  // Replaces the index, stores the CRL under `fileNumber` and drops the CRL of
  // `replacedFileNumber` when there is one. The caller holds the lock.
  void insertCrl(const std::vector<char>& index, const std::vector<char>& crl, int fileNumber,
                 int replacedFileNumber) override;
  // Locks the mutex (readers and writers alike), records the lock in the token
  // and copies the index out.
  void getCrlIndex(std::vector<char>& index, CrlDbLock& lock) override;
  // The CRL stored under the number; empty when there is none.
  void getCrlByFileNum(int fileNumber, std::vector<char>& crl) override;
  void freeSynchro() override;

private:
  ZUDAVARUVO::Abs_Mutex m_mutex;  // recursive
  std::map<int, std::vector<char>> m_crls;
  std::vector<char> m_index;
};
