#pragma once
// The CRL store interface: a store keeps the DER of the CRL index record and one
// DER CRL per file number, as opaque bytes. Choosing, numbering and replacing
// CRLs is the work of the CRL database front above it.
#include <cstdint>
#include <list>
#include <vector>

// DER of an empty CRL index (next file number 0, no items): what a new store holds.
inline const std::vector<char> kEmptyCrlIndexDer = {0x30, 0x05, 0x02, 0x01, 0x00, 0x30, 0x00};

class DbCrlBase;

// Lock token held from getCrlIndex until the caller is done with the store.
struct CrlDbLock {
  DbCrlBase* owner = nullptr;
  int exclusive = 0;
  explicit CrlDbLock(int exclusive_ = 0) : exclusive(exclusive_) {}
  ~CrlDbLock();                        // calls owner->freeSynchro() when owner is set (never throws out)
  CrlDbLock(const CrlDbLock&) = delete; CrlDbLock& operator=(const CrlDbLock&) = delete;
};

class DbCrlBase {
public:
  virtual ~DbCrlBase() = default;
  virtual void getAllCrls(std::list<std::vector<char>>& crls) = 0;
  virtual void insertCrl(const std::vector<char>& index, const std::vector<char>& crl, int fileNumber, int replacedFileNumber) = 0;
  virtual void getCrlIndex(std::vector<char>& index, CrlDbLock& lock) = 0;
  virtual void getCrlByFileNum(int fileNumber, std::vector<char>& crl) = 0;
  virtual void freeSynchro() = 0;
};

inline CrlDbLock::~CrlDbLock()
{
  if (!owner)
    return;
  try {
    owner->freeSynchro();
  } catch (...) {
    // A destructor may run while an exception passes; a failed release is dropped.
  }
}
