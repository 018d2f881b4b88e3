/*
 * Fills the three store slots with stores that do nothing; a requested CRL index comes back empty.
 */
#include "db_none.h"

void DbCrlNone::getAllCrls(std::list<std::vector<char>>&) {}

void DbCrlNone::getCrlIndex(std::vector<char>& index, CrlDbLock&)
{
  index.clear();
}

DbNone::DbNone()
{
  m_crtDb.own(std::make_unique<DbCrtNone>());
  m_crlDb.own(std::make_unique<DbCrlNone>());
  m_srvDb.own(std::make_unique<DbSrvNone>());
}
