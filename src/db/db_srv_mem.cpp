/*
 * Keeps import numbers in a map under lower-cased server names. Each operation settles the usage
 * and builds the key first, then holds the mutex only around the map access.
 */
#include "db_srv_mem.h"

#include <stdexcept>

#include "libut/ResultCodeException.h"

namespace {
constexpr int kApiInvalidParameter = 20;
}

// The mutex has to be recursive: DbSrvMrv calls these methods while it already holds it.
DbSrvMem::DbSrvMem() : m_mutex(true, true) {}

DbSrvMem::DbSrvMem(DbSrvMem&& other) noexcept
    : m_numbers(std::move(other.m_numbers)), m_mutex(std::move(other.m_mutex))
{
}

// Changes only the bytes A to Z, so "Srv1.PL" becomes "srv1.pl"; a null name gives the empty key.
std::string DbSrvMem::lowerName(const char* name)
{
  std::string out(name ? name : "");
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void DbSrvMem::checkReadUsage(ServerUsage usage)
{
  if (usage != SU_CRT)
    throw MrvApiException(kApiInvalidParameter,
                          "Odczyt numeru importu dozwolony jest tylko dla serwera certyfikatów");
}

void DbSrvMem::checkWriteUsage(ServerUsage usage)
{
  if (usage != SU_CRT)
    throw MrvApiException(kApiInvalidParameter,
                          "Zmiana numeru importu dozwolona jest tylko dla serwera certyfikatów");
}

void DbSrvMem::delSrv(ServerUsage usage, const char* name)
{
  if (usage != SU_CRT)
    return;
  const std::string key = lowerName(name);
  Lock g(m_mutex);
  // Erasing an unknown name changes nothing and raises no error.
  m_numbers.erase(key);
}

void DbSrvMem::getLastImportNr(ServerUsage usage, const char* name, int& number)
{
  checkReadUsage(usage);
  const std::string key = lowerName(name);
  Lock g(m_mutex);
  const auto it = m_numbers.find(key);
  if (it == m_numbers.end())
    throw std::runtime_error("Serwer nie znaleziony: " + key);
  number = it->second;
}

void DbSrvMem::setLastImportNr(ServerUsage usage, const char* name, int number)
{
  checkWriteUsage(usage);
  const std::string key = lowerName(name);
  Lock g(m_mutex);
  // Adds the name when it is new and otherwise replaces its number, even with a lower one.
  m_numbers[key] = number;
}
