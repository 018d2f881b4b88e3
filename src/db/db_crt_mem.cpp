/*
 * Keeps certificates in a map from identifier to bytes, beside multimaps that lead from a hash,
 * key identifier or name field to identifiers. A search takes identifiers from one multimap and
 * copies the certificates out of the main map, so its results outlive the mutex hold. insertCert
 * and deleteCert change the map and its indexes under one hold, which keeps them in step. Browsing
 * works on a Cursor given by the caller; the calls without one use m_cursor.
 */
#include "db_crt_mem.h"

#include <climits>

#include "ZirizException.h"

// The destructor unlocks on early returns and exceptions alike.
class DbCrtMem::Lock {
public:
  explicit Lock(ZUDAVARUVO::Abs_Mutex& m) : m_m(m) { m_m.lock(); }
  ~Lock() { m_m.unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

private:
  ZUDAVARUVO::Abs_Mutex& m_m;
};

DbCrtMem::DbCrtMem() = default;

DbCrtMem::DbCrtMem(DbCrtMem&& other) : m_mutex()
{
  // The new object has a fresh mutex and nobody else can reach it yet, so locking the source is
  // enough.
  Lock g(other.m_mutex);
  m_certs = std::move(other.m_certs);
  // Numbering goes on from the source's count, so a new certificate cannot take the identifier of
  // a moved one.
  m_nextId = other.m_nextId;
  m_serNum = std::move(other.m_serNum);
  m_sbjDn = std::move(other.m_sbjDn);
  m_keyId = std::move(other.m_keyId);
  m_crtHash = std::move(other.m_crtHash);
  m_fields = std::move(other.m_fields);
  m_ca = std::move(other.m_ca);
  m_cursor = other.m_cursor;
  other.m_certs.clear();
  other.m_cursor = Cursor{};
}

// The caller must hold the mutex. Matches are appended; `out` is not cleared.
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
  // insertCert builds the same key of type and value. The value is matched as given, with no
  // change of case here.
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

void DbCrtMem::listCerts(std::list<CrtItem>& out)
{
  Lock g(m_mutex);
  for (const auto& c : m_certs)
    insertCrtItem(out, c.first, c.second);
}

void DbCrtMem::insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                          const std::vector<char>& crtHash, const std::vector<char>& keyId, const std::string&,
                          const std::vector<char>& certificate, const std::list<DnFld>& fields, bool isCa)
{
  Lock g(m_mutex);
  // The certificate hash alone decides what is a repeat; the first copy stays and the call returns
  // silently.
  if (m_crtHash.find(crtHash) != m_crtHash.end())
    return;
  const int32_t id = m_nextId;
  // The last identifier given out is INT32_MAX - 1, so the increment below cannot overflow.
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

bool DbCrtMem::top() { return top(m_cursor); }
bool DbCrtMem::next() { return next(m_cursor); }
bool DbCrtMem::prev() { return prev(m_cursor); }
int32_t DbCrtMem::getCrtId() { return getCrtId(m_cursor); }
void DbCrtMem::setCrtId(int32_t id) { setCrtId(m_cursor, id); }
void DbCrtMem::get(std::vector<char>& certificate) { get(m_cursor, certificate); }
void DbCrtMem::deleteCert() { deleteCert(m_cursor); }

bool DbCrtMem::top(Cursor& cursor)
{
  Lock g(m_mutex);
  const auto it = m_certs.begin();
  cursor.valid = it != m_certs.end();
  cursor.id = cursor.valid ? it->first : 0;
  return cursor.valid;
}

bool DbCrtMem::next(Cursor& cursor)
{
  Lock g(m_mutex);
  if (!cursor.valid)
    return false;
  // From the identifier: the certificate it stood on may be gone meanwhile.
  const auto it = m_certs.upper_bound(cursor.id);
  cursor.valid = it != m_certs.end();
  cursor.id = cursor.valid ? it->first : 0;
  return cursor.valid;
}

bool DbCrtMem::prev(Cursor& cursor)
{
  Lock g(m_mutex);
  if (!cursor.valid)
    return false;
  // Finds the current certificate or, if it is gone, the one after it; one step back is right in
  // both cases. With 3, 5, 8 stored and 5 deleted, a cursor at 5 finds 8 and steps to 3.
  auto it = m_certs.lower_bound(cursor.id);
  if (it == m_certs.begin()) {
    // Stepping before the first certificate ends the browsing: next() returns false too until
    // top() or setCrtId() sets a place.
    cursor = Cursor{};
    return false;
  }
  --it;
  cursor.id = it->first;
  return true;
}

int32_t DbCrtMem::getCrtId(const Cursor& cursor)
{
  Lock g(m_mutex);
  ZIRIZ_ASSERT(cursor.valid && m_certs.count(cursor.id) != 0);
  return cursor.id;
}

void DbCrtMem::setCrtId(Cursor& cursor, int32_t id)
{
  Lock g(m_mutex);
  // An unknown identifier makes the cursor invalid without an error. Identifiers start at 0, so
  // `valid` has to tell a real 0 from no place.
  cursor.valid = m_certs.count(id) != 0;
  cursor.id = cursor.valid ? id : 0;
}

void DbCrtMem::get(const Cursor& cursor, std::vector<char>& certificate)
{
  Lock g(m_mutex);
  const auto it = cursor.valid ? m_certs.find(cursor.id) : m_certs.end();
  ZIRIZ_ASSERT(it != m_certs.end());
  certificate = it->second;
}

void DbCrtMem::deleteCert(Cursor& cursor)
{
  Lock g(m_mutex);
  const auto at = cursor.valid ? m_certs.find(cursor.id) : m_certs.end();
  ZIRIZ_ASSERT(at != m_certs.end());
  const int32_t id = at->first;
  eraseId(m_serNum, id);
  eraseId(m_sbjDn, id);
  eraseId(m_keyId, id);
  eraseId(m_crtHash, id);
  for (auto it = m_fields.begin(); it != m_fields.end();)
    it = it->second == id ? m_fields.erase(it) : std::next(it);
  m_ca.remove(id);
  // The cursor already moves on here, so a deleting loop must not call next() as well: with 1, 2,
  // 3 stored, deleting 1 leaves it on 2.
  const auto following = m_certs.erase(at);
  cursor.valid = following != m_certs.end();
  cursor.id = cursor.valid ? following->first : 0;
}
