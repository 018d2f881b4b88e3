#include "db_none.h"

void DbCrlNone::getAllCrls(std::list<std::vector<char>>&) {}

void DbCrlNone::getCrlIndex(std::vector<char>& index, CrlDbLock&)
{
  index.clear();
}

DbNone::DbNone()
{
  m_crtDb = new DbCrtNone;
  m_crlDb = new DbCrlNone;
  m_srvDb = new DbSrvNone;
}
