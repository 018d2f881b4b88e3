#include "db_crt_mem.h"

#include <climits>

#include "ZirizException.h"

class DbCrtMem::Lock {
public:
  explicit Lock(ZUDAVARUVO::Abs_Mutex& m) : m_m(m) { m_m.lock(); }
  ~Lock() { m_m.unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

private:
  ZUDAVARUVO::Abs_Mutex& m_m;
};

DbCrtMem::DbCrtMem() : m_cursor(m_certs.end()) {}

DbCrtMem::DbCrtMem(DbCrtMem&& other) : m_mutex(), m_cursor(m_certs.end())
{
  Lock g(other.m_mutex);
  // A moved map keeps its nodes, so the cursor stays valid unless it was at the end.
  const bool atEnd = other.m_cursor == other.m_certs.end();
  const int32_t at = atEnd ? 0 : other.m_cursor->first;
  m_certs = std::move(other.m_certs);
  m_nextId = other.m_nextId;
  m_serNum = std::move(other.m_serNum);
  m_sbjDn = std::move(other.m_sbjDn);
  m_keyId = std::move(other.m_keyId);
  m_crtHash = std::move(other.m_crtHash);
  m_fields = std::move(other.m_fields);
  m_ca = std::move(other.m_ca);
  m_cursor = atEnd ? m_certs.end() : m_certs.find(at);
  other.m_certs.clear();
  other.m_cursor = other.m_certs.end();
}

void DbCrtMem::findIn(const KeyMap& map, std::list<CrtItem>& out, const std::vector<char>& key)
{
  const auto range = map.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    const auto c = m_certs.find(it->second);
    if (c != m_certs.end())
      insertCrtItem(out, c->first, c->second);
  }
}

void DbCrtMem::eraseId(KeyMap& map, int32_t id)
{
  for (auto it = map.begin(); it != map.end();)
    it = it->second == id ? map.erase(it) : std::next(it);
}

void DbCrtMem::findCertsBySerNumHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  Lock g(m_mutex);
  findIn(m_serNum, out, hash);
}

void DbCrtMem::findCertsBySbjDnHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  Lock g(m_mutex);
  findIn(m_sbjDn, out, hash);
}

void DbCrtMem::findCertsBySbjDnFld(std::list<CrtItem>& out, char type, const std::string& value)
{
  Lock g(m_mutex);
  const auto range = m_fields.equal_range(std::string(1, type) + value);
  for (auto it = range.first; it != range.second; ++it) {
    const auto c = m_certs.find(it->second);
    if (c != m_certs.end())
      insertCrtItem(out, c->first, c->second);
  }
}

void DbCrtMem::findCertsByKeyIdHash(std::list<CrtItem>& out, const std::vector<char>& keyId)
{
  Lock g(m_mutex);
  findIn(m_keyId, out, keyId);
}

void DbCrtMem::findCertsByCrtHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  Lock g(m_mutex);
  findIn(m_crtHash, out, hash);
}

void DbCrtMem::findCaCerts(std::list<CrtItem>& out)
{
  Lock g(m_mutex);
  for (int32_t id : m_ca) {
    const auto c = m_certs.find(id);
    if (c != m_certs.end())
      insertCrtItem(out, c->first, c->second);
  }
}

void DbCrtMem::insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                          const std::vector<char>& crtHash, const std::vector<char>& keyId, const std::string&,
                          const std::vector<char>& certificate, const std::list<DnFld>& fields, bool isCa)
{
  Lock g(m_mutex);
  if (m_crtHash.find(crtHash) != m_crtHash.end())
    return;
  const int32_t id = m_nextId;
  ZIRIZ_ASSERT(id < INT32_MAX);
  m_certs.emplace(id, certificate);
  ++m_nextId;
  m_serNum.emplace(serNumHash, id);
  m_sbjDn.emplace(sbjDnHash, id);
  m_keyId.emplace(keyId, id);
  m_crtHash.emplace(crtHash, id);
  for (const DnFld& f : fields)
    m_fields.emplace(std::string(1, f.type) + f.value, id);
  if (isCa)
    m_ca.push_back(id);
}

bool DbCrtMem::top()
{
  Lock g(m_mutex);
  m_cursor = m_certs.begin();
  return m_cursor != m_certs.end();
}

bool DbCrtMem::next()
{
  Lock g(m_mutex);
  if (m_cursor == m_certs.end())
    return false;
  ++m_cursor;
  return m_cursor != m_certs.end();
}

bool DbCrtMem::prev()
{
  Lock g(m_mutex);
  if (m_cursor == m_certs.end())
    return false;
  if (m_cursor == m_certs.begin()) {
    m_cursor = m_certs.end();
    return false;
  }
  --m_cursor;
  return true;
}

int32_t DbCrtMem::getCrtId()
{
  Lock g(m_mutex);
  ZIRIZ_ASSERT(m_cursor != m_certs.end());
  return m_cursor->first;
}

void DbCrtMem::setCrtId(int32_t id)
{
  Lock g(m_mutex);
  m_cursor = m_certs.find(id);
}

void DbCrtMem::get(std::vector<char>& certificate)
{
  Lock g(m_mutex);
  ZIRIZ_ASSERT(m_cursor != m_certs.end());
  certificate = m_cursor->second;
}

void DbCrtMem::deleteCert()
{
  Lock g(m_mutex);
  ZIRIZ_ASSERT(m_cursor != m_certs.end());
  const int32_t id = m_cursor->first;
  eraseId(m_serNum, id);
  eraseId(m_sbjDn, id);
  eraseId(m_keyId, id);
  eraseId(m_crtHash, id);
  for (auto it = m_fields.begin(); it != m_fields.end();)
    it = it->second == id ? m_fields.erase(it) : std::next(it);
  m_ca.remove(id);
  m_cursor = m_certs.erase(m_cursor);
}
