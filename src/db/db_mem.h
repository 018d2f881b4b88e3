#pragma once
// A database held in process memory, shared by name by every connection of the
// process. A name's stores live until the process ends; each connection
// reaches the certificate store through a front of its own that holds its
// browsing cursor.
#include <map>
#include <string>

#include "db_base.h"
#include "db_crl_mem.h"
#include "db_crt_mem.h"
#include "db_srv_mem.h"
#include "libut/zudavaruvo/Abs_Sync.h"

// The three stores of one memory database.
struct DbMemHolder {
  DbCrtMem crt;
  DbCrlMem crl;
  DbSrvMem srv;
};

class DbMem : public DbBase {
public:
  DbMem() = default;
  // Leaves the shared stores alone.
  ~DbMem() override;

  // Attaches to the memory database of that name (ASCII letters compared
  // without case), making it on first use.
  void connect(const char* name);

  // A memory database always exists: nothing to create or copy.
  void create() override {}
  int isDbCreated() override { return DB_STATE_OK; }
  bool copyDb(const char*) override { return true; }

private:
  // Lower-cased name -> stores; nodes never move, so the stores stay put.
  static std::map<std::string, DbMemHolder> m_dbHolders;
  static ZUDAVARUVO::Abs_Mutex m_dbHoldersMutex;
};
