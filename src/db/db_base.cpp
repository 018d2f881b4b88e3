#include "db_base.h"

#include <utility>

DbBase::~DbBase() { deleteStores(); }

DbBase::DbBase(DbBase&& other) noexcept
    : m_crtDb(std::exchange(other.m_crtDb, nullptr)),
      m_crlDb(std::exchange(other.m_crlDb, nullptr)),
      m_srvDb(std::exchange(other.m_srvDb, nullptr))
{
}

DbBase& DbBase::operator=(DbBase&& other) noexcept
{
  if (this != &other) {
    deleteStores();
    m_crtDb = std::exchange(other.m_crtDb, nullptr);
    m_crlDb = std::exchange(other.m_crlDb, nullptr);
    m_srvDb = std::exchange(other.m_srvDb, nullptr);
  }
  return *this;
}

void DbBase::deleteStores()
{
  delete std::exchange(m_crtDb, nullptr);
  delete std::exchange(m_crlDb, nullptr);
  delete std::exchange(m_srvDb, nullptr);
}
