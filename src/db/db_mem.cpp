#include "db_mem.h"

#include <memory>

std::map<std::string, DbMemHolder> DbMem::m_dbHolders;
ZUDAVARUVO::Abs_Mutex DbMem::m_dbHoldersMutex(true, true);

// The stores belong to the process-wide holder and are borrowed; only the
// certificate store's front (its cursor) is owned by the connection.
DbMem::~DbMem() = default;

void DbMem::connect(const char* name)
{
  std::string key(name ? name : "");
  for (char& c : key)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  m_dbHoldersMutex.lock();
  DbMemHolder* holder = nullptr;
  try {
    holder = &m_dbHolders.try_emplace(key).first->second;
  } catch (...) {
    m_dbHoldersMutex.unlock();
    throw;
  }
  m_dbHoldersMutex.unlock();
  m_crtDb.own(std::make_unique<DbCrtMemConnection>(holder->crt));
  m_crlDb.borrow(&holder->crl);
  m_srvDb.borrow(&holder->srv);
}
