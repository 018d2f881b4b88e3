#pragma once
// A connection to one database: its certificate, CRL and server stores, and the
// operations on the database as a whole.
#include <memory>
#include <utility>

#include "db_crl_base.h"
#include "db_crt_base.h"
#include "db_srv_base.h"

// A store in use by a connection: either owned (deleted with the pointer or at
// its next change) or borrowed (it belongs to someone else, such as the
// process-wide stores of a memory database, and is never deleted here).
template <class T>
class DbStorePtr {
public:
  DbStorePtr() = default;
  ~DbStorePtr() { reset(); }
  DbStorePtr(DbStorePtr&& other) noexcept
      : m_ptr(std::exchange(other.m_ptr, nullptr)), m_owned(std::exchange(other.m_owned, false))
  {
  }
  DbStorePtr& operator=(DbStorePtr&& other) noexcept
  {
    if (this != &other) {
      reset();
      m_ptr = std::exchange(other.m_ptr, nullptr);
      m_owned = std::exchange(other.m_owned, false);
    }
    return *this;
  }
  DbStorePtr(const DbStorePtr&) = delete;
  DbStorePtr& operator=(const DbStorePtr&) = delete;

  void own(std::unique_ptr<T> store) noexcept
  {
    reset();
    m_owned = store != nullptr;
    m_ptr = store.release();
  }
  void borrow(T* store) noexcept
  {
    reset();
    m_ptr = store;
  }
  void reset() noexcept
  {
    if (m_owned)
      delete m_ptr;
    m_ptr = nullptr;
    m_owned = false;
  }
  T* get() const { return m_ptr; }
  bool owned() const { return m_owned; }
  explicit operator bool() const { return m_ptr != nullptr; }

private:
  T* m_ptr = nullptr;
  bool m_owned = false;
};

class DbBase {
public:
  DbBase() = default;
  // Deletes the stores it owns; borrowed ones stay.
  virtual ~DbBase();
  // Takes over the three stores, each with its ownership, and leaves the
  // source empty.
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

  DbCrtBase* crtStore() const { return m_crtDb.get(); }
  DbCrlBase* crlStore() const { return m_crlDb.get(); }
  DbSrvBase* srvStore() const { return m_srvDb.get(); }

protected:
  // Deletes the owned stores and forgets the borrowed ones.
  void deleteStores();

  DbStorePtr<DbCrtBase> m_crtDb;
  DbStorePtr<DbCrlBase> m_crlDb;
  DbStorePtr<DbSrvBase> m_srvDb;
};

// Database states answered by isDbCreated.
enum DbState : int {
  DB_STATE_OK = 0,
  DB_STATE_INCOMPLETE = 2,
  DB_STATE_VERSION = 46,
  DB_STATE_NONE = 47,
  DB_STATE_ACCESS = 49,
};
