#include "database.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t MAX_PATH_LEN = 255;
}

DataBase::DataBase() : m_side(0) {}

DataBase::~DataBase() { close(); }

void DataBase::clearErrors()
{
  m_side = 0;
  m_data.clearError();
  m_index.clearError();
}

bool DataBase::buildPaths(const char* name)
{
  if (!name || std::strlen(name) + 4 > MAX_PATH_LEN)
    return false;
  m_idxPath = std::string(name) + ".idx";
  m_dtaPath = std::string(name) + ".dta";
  return true;
}

short DataBase::create(const char* name, short n, const IndexDesc* desc)
{
  clearErrors();
  if (!buildPaths(name))
    return failIdx();
  if (!m_index.create(m_idxPath.c_str(), n, desc))
    return failIdx();
  if (!m_data.create(m_dtaPath.c_str(), n, desc))
    return failDat();
  return 1;
}

short DataBase::open(const char* name)
{
  clearErrors();
  if (m_index.isOpen() && m_data.isOpen())
    return 1;
  if (!buildPaths(name))
    return failIdx();
  if (!m_index.open(m_idxPath.c_str()))
    return failIdx();
  if (!m_data.open(m_dtaPath.c_str())) {
    m_index.close();
    return failDat();
  }
  const short n = m_index.getIndexCount();
  if (n != m_data.getIndexCount()) {
    m_index.close();
    m_data.close();
    return failIdx();
  }
  for (short i = n - 1; i >= 0; --i) {
    m_index.selectIndex(i);
    if (firstLive(true) == 0) {
      const short side = m_side;
      m_index.close();
      m_data.close();
      m_side = side;
      return 0;
    }
  }
  return 1;
}

short DataBase::close()
{
  clearErrors();
  // The data file goes first: records are only ever appended or flagged, so the old
  // index stays valid over the new data file if we stop between the two.
  const bool dataOk = m_data.close() != 0;
  const bool idxOk = m_index.close() != 0;
  if (!idxOk)
    return failIdx();
  if (!dataOk)
    return failDat();
  return 1;
}

void DataBase::selectIndex(short idx) { m_index.selectIndex(idx); }

short DataBase::insert(const char* const* keys, const void* data, int64_t length, int64_t* recNo)
{
  clearErrors();
  const int64_t rec = m_data.insert(keys, data, length);
  if (rec == 0)
    return failDat();
  if (!m_index.insert(keys, rec)) {
    m_data.remove(rec);
    return failIdx();
  }
  if (recNo)
    *recNo = rec;
  return 1;
}

short DataBase::currentState(int64_t* recNo)
{
  int64_t rec = 0;
  const short r = m_index.data(nullptr, &rec);
  if (r == 0)
    return failIdx();
  if (r < 0)
    return -1;
  const short d = m_data.data(rec, nullptr, nullptr, nullptr, false);
  if (d == 0)
    return failDat();
  if (recNo)
    *recNo = rec;
  return d;
}

short DataBase::firstLive(bool forward)
{
  const short t = forward ? m_index.top() : m_index.bottom();
  if (t == 0)
    return failIdx();
  if (t < 0)
    return -1;
  // A walk longer than the index can hold has met a cycle in a damaged file.
  for (int64_t steps = m_index.entryBound(); steps >= 0; --steps) {
    const short st = currentState(nullptr);
    if (st == 0 || st == 1)
      return st;
    if (st < 0)
      return -1;
    const short s = m_index.skip(forward ? 1 : -1);
    if (s == 0)
      return failIdx();
    if (s < 0)
      return -1;
  }
  return failIdx();
}

short DataBase::top()
{
  clearErrors();
  return firstLive(true);
}

short DataBase::bottom()
{
  clearErrors();
  return firstLive(false);
}

short DataBase::skip(long n)
{
  clearErrors();
  if (n == 0)
    return 1;
  const int dir = n > 0 ? 1 : -1;
  long wanted = n > 0 ? n : -n;
  int64_t steps = 0;
  const int64_t bound = m_index.entryBound();
  while (wanted > 0) {
    if (steps > bound)
      return failIdx();
    const short s = m_index.skip(dir);
    if (s == 0)
      return failIdx();
    if (s < 0) {
      for (int64_t i = 0; i < steps; ++i)
        if (m_index.skip(-dir) <= 0)
          return failIdx();
      return -1;
    }
    ++steps;
    const short st = currentState(nullptr);
    if (st == 0)
      return 0;
    if (st == 1)
      --wanted;
  }
  return 1;
}

short DataBase::seek(const char* key)
{
  clearErrors();
  const short r = m_index.seek(key);
  if (r == 0)
    return failIdx();
  if (r < 0) {
    const short b = firstLive(false);
    return b == 0 ? 0 : -1;
  }
  short result = r;
  std::vector<char> cur(static_cast<size_t>(m_index.getKeyLength()) + 1, 0);
  for (int64_t steps = m_index.entryBound(); steps >= 0; --steps) {
    const short st = currentState(nullptr);
    if (st == 0)
      return 0;
    if (st == 1)
      return result;
    const short s = m_index.skip(1);
    if (s == 0)
      return failIdx();
    if (s < 0) {
      const short b = firstLive(false);
      return b == 0 ? 0 : -1;
    }
    result = 3;
    if (m_index.data(cur.data(), nullptr) == 1 && std::strcmp(cur.data(), key) == 0)
      result = 1;
  }
  return failIdx();
}

short DataBase::data(char** keys, char** data, int64_t* length)
{
  clearErrors();
  int64_t rec = 0;
  const short r = m_index.data(nullptr, &rec);
  if (r == 0)
    return failIdx();
  if (r < 0)
    return -1;
  const short d = m_data.data(rec, keys, data, length, false);
  if (d == 0)
    return failDat();
  return d == 1 ? 1 : -1;
}

int64_t DataBase::recNo()
{
  clearErrors();
  int64_t rec = 0;
  const short st = currentState(&rec);
  if (st == 0)
    return 0;
  return st == 1 ? rec : -1;
}

short DataBase::setRec(int64_t rec)
{
  clearErrors();
  const short n = m_data.getIndexCount();
  const short sel = m_index.getSelectedIndex();
  if (!m_data.isOpen() || sel >= n)
    return failDat();
  std::vector<char*> keys(static_cast<size_t>(n), nullptr);
  const short d = m_data.data(rec, keys.data(), nullptr, nullptr, false);
  if (d != 1) {
    for (char* k : keys)
      std::free(k);
    return failDat();
  }
  std::string key(keys[static_cast<size_t>(sel)]);
  for (char* k : keys)
    std::free(k);
  if (m_index.seek(key.c_str()) != 1)
    return failIdx();
  std::vector<char> cur(static_cast<size_t>(m_index.getKeyLength()) + 1, 0);
  for (int64_t steps = m_index.entryBound(); steps >= 0; --steps) {
    int64_t at = 0;
    if (m_index.data(cur.data(), &at) != 1)
      return failIdx();
    if (at == rec)
      return 1;
    if (std::strcmp(cur.data(), key.c_str()) != 0 || m_index.skip(1) != 1)
      return failIdx();
  }
  return failIdx();
}

short DataBase::update(const void* data, int64_t length)
{
  clearErrors();
  int64_t rec = 0;
  const short r = m_index.data(nullptr, &rec);
  if (r == 0)
    return failIdx();
  if (r < 0)
    return -1;
  const short u = m_data.update(rec, data, length);
  if (u == 0)
    return failDat();
  if (u == 2)
    return -1;
  return u;
}

short DataBase::remove()
{
  clearErrors();
  int64_t rec = 0;
  const short r = m_index.data(nullptr, &rec);
  if (r == 0)
    return failIdx();
  if (r < 0)
    return -1;
  if (!m_data.remove(rec))
    return failDat();
  return 1;
}

bool DataBase::isOutOfMemory() const
{
  return m_data.getLastError() == DBF_NOMEM || m_index.getLastError() == DBF_NOMEM;
}

bool DataBase::rebuild(const char* name)
{
  clearErrors();
  if (!name || !*name || !buildPaths(name))
    return false;
  std::string tmpName(name);
  tmpName.back() = '#';
  const std::string oldIdx = m_idxPath, oldDta = m_dtaPath;

  DataFile old;
  if (!old.open(oldDta.c_str()))
    return false;
  DataBase tmp;
  ::unlink((tmpName + ".idx").c_str());
  ::unlink((tmpName + ".dta").c_str());
  if (!tmp.create(tmpName.c_str(), old.getIndexCount(), old.getDescriptors()) || !tmp.open(tmpName.c_str()))
    return false;
  const short n = old.getIndexCount();
  int64_t rec = 0;
  short w = old.top(&rec);
  while (w == 1) {
    std::vector<char*> keys(static_cast<size_t>(n), nullptr);
    char* data = nullptr;
    int64_t len = 0;
    const short d = old.data(rec, keys.data(), &data, &len, false);
    bool ok = d != 0;
    if (d == 1)
      ok = tmp.insert(keys.data(), data, len, nullptr) == 1;
    for (char* k : keys)
      std::free(k);
    std::free(data);
    if (!ok)
      return false;
    w = old.next(rec, &rec);
  }
  if (w == 0)
    return false;
  if (!tmp.close() || !old.close())
    return false;
  // Renaming over the old files replaces each one whole.
  const bool a = std::rename((tmpName + ".dta").c_str(), oldDta.c_str()) == 0;
  const bool b = std::rename((tmpName + ".idx").c_str(), oldIdx.c_str()) == 0;
  return a && b;
}
