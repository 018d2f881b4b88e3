#include "db_base.h"

#include <utility>

DbBase::~DbBase() { deleteStores(); }

DbBase::DbBase(DbBase&& other) noexcept
    : m_crtDb(std::move(other.m_crtDb)), m_crlDb(std::move(other.m_crlDb)), m_srvDb(std::move(other.m_srvDb))
{
}

DbBase& DbBase::operator=(DbBase&& other) noexcept
{
  if (this != &other) {
    deleteStores();
    m_crtDb = std::move(other.m_crtDb);
    m_crlDb = std::move(other.m_crlDb);
    m_srvDb = std::move(other.m_srvDb);
  }
  return *this;
}

void DbBase::deleteStores()
{
  m_crtDb.reset();
  m_crlDb.reset();
  m_srvDb.reset();
}
