#pragma once
// A connection to one database: its certificate, CRL and server stores, and the
// operations on the database as a whole.
#include "db_crl_base.h"
#include "db_crt_base.h"
#include "db_srv_base.h"

class DbBase {
public:
  DbBase() = default;
  // Deletes the stores the pointers still point to.
  virtual ~DbBase();
  // Takes over the three stores and leaves the source empty.
  DbBase(DbBase&& other) noexcept;
  DbBase& operator=(DbBase&& other) noexcept;
  DbBase(const DbBase&) = delete;
  DbBase& operator=(const DbBase&) = delete;

  // Makes a new, empty database.
  virtual void create() = 0;
  // 0 complete and of the current version, 2 incomplete, 46 other version,
  // 47 no database, 49 the directory cannot be accessed.
  virtual int isDbCreated() = 0;
  // Copies the database from another directory: true when it is complete.
  virtual bool copyDb(const char* sourceDir) = 0;

  DbCrtBase* crtStore() const { return m_crtDb; }
  DbCrlBase* crlStore() const { return m_crlDb; }
  DbSrvBase* srvStore() const { return m_srvDb; }

protected:
  void deleteStores();

  DbCrtBase* m_crtDb = nullptr;
  DbCrlBase* m_crlDb = nullptr;
  DbSrvBase* m_srvDb = nullptr;
};

// Database states answered by isDbCreated.
enum DbState : int {
  DB_STATE_OK = 0,
  DB_STATE_INCOMPLETE = 2,
  DB_STATE_VERSION = 46,
  DB_STATE_NONE = 47,
  DB_STATE_ACCESS = 49,
};
