#include "db_crl_mem.h"

#include <utility>

DbCrlMem::DbCrlMem() : m_mutex(true), m_index(kEmptyCrlIndexDer) {}

DbCrlMem::DbCrlMem(DbCrlMem&& other) noexcept
    : m_mutex(std::move(other.m_mutex)), m_crls(std::move(other.m_crls)), m_index(std::move(other.m_index))
{
}

void DbCrlMem::getAllCrls(std::list<std::vector<char>>& crls)
{
  m_mutex.lock();
  try {
    for (const auto& entry : m_crls)
      crls.push_back(entry.second);
  } catch (...) {
    m_mutex.unlock();
    throw;
  }
  m_mutex.unlock();
}

void DbCrlMem::insertCrl(const std::vector<char>& index, const std::vector<char>& crl, int fileNumber,
                         int replacedFileNumber)
{
  // Copies first, so that a failed allocation leaves the store as it was.
  std::vector<char> newIndex(index);
  std::vector<char> newCrl(crl);
  m_crls[fileNumber].swap(newCrl);
  m_index.swap(newIndex);
  if (replacedFileNumber != -1)
    m_crls.erase(replacedFileNumber);
}

void DbCrlMem::getCrlIndex(std::vector<char>& index, CrlDbLock& lock)
{
  m_mutex.lock();
  lock.owner = this;
  index = m_index;
}

void DbCrlMem::getCrlByFileNum(int fileNumber, std::vector<char>& crl)
{
  const auto it = m_crls.find(fileNumber);
  if (it == m_crls.end())
    crl.clear();
  else
    crl = it->second;
}

void DbCrlMem::freeSynchro() { m_mutex.unlock(); }
