#include "db_mem.h"

#include <memory>

std::map<std::string, DbMemHolder> DbMem::m_dbHolders;
ZUDAVARUVO::Abs_Mutex DbMem::m_dbHoldersMutex(true, true);

DbMem::~DbMem()
{
  // The stores belong to the process-wide holder, not to this connection;
  // only the certificate store's front (its cursor) is the connection's.
  delete m_crtDb;
  m_crtDb = nullptr;
  m_crlDb = nullptr;
  m_srvDb = nullptr;
}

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
  auto front = std::make_unique<DbCrtMemConnection>(holder->crt);
  delete m_crtDb;
  m_crtDb = front.release();
  m_crlDb = &holder->crl;
  m_srvDb = &holder->srv;
}
