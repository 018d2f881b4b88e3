#pragma once
// The empty database: no database at all. Every store operation does nothing.
#include "db_base.h"
#include "db_crt_none.h"

// CRL store that holds nothing; its index is empty and it takes no lock.
class DbCrlNone : public DbCrlBase {
public:
  void getAllCrls(std::list<std::vector<char>>& crls) override;
  void insertCrl(const std::vector<char>&, const std::vector<char>&, int, int) override {}
  void getCrlIndex(std::vector<char>& index, CrlDbLock& lock) override;
  void getCrlByFileNum(int, std::vector<char>&) override {}
  void freeSynchro() override {}
};

// Server store that holds nothing.
class DbSrvNone : public DbSrvBase {
public:
  void delSrv(ServerUsage, const char*) override {}
  void getLastImportNr(ServerUsage, const char*, int&) override {}
  void setLastImportNr(ServerUsage, const char*, int) override {}
};

class DbNone : public DbBase {
public:
  DbNone();

  void create() override {}
  int isDbCreated() override { return DB_STATE_OK; }
  bool copyDb(const char*) override { return true; }
};
