// Walking a sub-tree of the configuration store and checking required items.
#include <cctype>
#include <stdexcept>

#include "univcfgmgr.h"

namespace {
std::string upperOf(const char* p)
{
  std::string s(p ? p : "");
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool beginsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
}  // namespace

bool UniversalConfMgr::getIterator(Iterator& it, const char* prefix, UCMNodeType mask) const
{
  it.m_keyPath.clear();
  it.m_mask = mask;
  it.atEnd = false;
  it.m_onKey = false;
  it.m_store = this;
  it.m_prefix = upperOf(prefix);
  it.m_cursor = m_entries.lower_bound(it.m_prefix);
  if (it.m_cursor == m_entries.end() || !beginsWith(it.m_cursor->first, it.m_prefix)) {
    it.atEnd = true;
    return false;
  }
  if (it.matches())
    return true;
  ++it;
  return !it.atEnd;
}

bool UniversalConfMgr::Iterator::matches()
{
  const std::string& path = m_cursor->first;
  if (!beginsWith(path, m_prefix)) {
    atEnd = true;
    return false;
  }
  const size_t bs = path.size() > m_prefix.size() ? path.find('\\', m_prefix.size()) : std::string::npos;
  if (bs != std::string::npos) {
    m_onKey = true;
    if (!(m_mask & UCM_KEY))
      return false;
    m_keyPath = path.substr(0, bs + 1);
    // Stand on the last entry of the sub-key, so that the next step leaves it.
    auto next = m_cursor;
    for (++next; next != m_store->m_entries.end() && beginsWith(next->first, m_keyPath); ++next)
      m_cursor = next;
    return true;
  }
  m_onKey = false;
  return (m_mask & m_cursor->second.type & (UCM_LONG | UCM_STRING | UCM_BINARY)) != 0;
}

UniversalConfMgr::Iterator& UniversalConfMgr::Iterator::operator++()
{
  while (!atEnd) {
    ++m_cursor;
    if (m_cursor == m_store->m_entries.end()) {
      atEnd = true;
      break;
    }
    if (matches())
      break;
  }
  return *this;
}

const std::string& UniversalConfMgr::Iterator::itemPath() const { return m_onKey ? m_keyPath : m_cursor->first; }

void UniversalConfMgr::Iterator::getDescr(std::string* path, std::string* name, UCMNodeType* type) const
{
  const std::string& p = itemPath();
  if (name)
    *name = p.substr(m_prefix.size());
  if (path)
    *path = p;
  if (type)
    *type = m_onKey ? UCM_KEY : m_cursor->second.type;
}

void UniversalConfMgr::Iterator::getData(std::string& out) const
{
  if (m_cursor->second.type != UCM_STRING)
    throw std::runtime_error("getData( string ): niezgodny typ: " + itemPath());
  out = m_cursor->second.sValue;
}

void UniversalConfMgr::Iterator::getData(long& out) const
{
  if (m_cursor->second.type != UCM_LONG)
    throw std::runtime_error("getData( long ): niezgodny typ: " + itemPath());
  out = m_cursor->second.lValue;
}

void UniversalConfMgr::Iterator::getData(std::vector<char>& out) const
{
  if (m_cursor->second.type != UCM_BINARY)
    throw std::runtime_error("getData( binary ): niezgodny typ: " + itemPath());
  out = m_cursor->second.bValue;
}

bool UniversalConfMgr::checkConfItem(const char* path, UCMNodeType type) const
{
  std::string p = upperOf(path);
  if (type & UCM_KEY) {
    if (p.empty() || p.back() != '\\')
      p += '\\';
    auto it = m_entries.lower_bound(p);
    if (it != m_entries.end() && beginsWith(it->first, p))
      return true;
  }
  bool answer = (type & UCM_OPTIONAL) != 0;
  const uint32_t values = type & (UCM_LONG | UCM_STRING | UCM_BINARY);
  if (values) {
    auto it = m_entries.find(p);
    if (it != m_entries.end())
      answer = (it->second.type & values) != 0;
  }
  return answer;
}

int UniversalConfMgr::checkConf(CheckList* list) const
{
  for (int i = 0; list[i].path; ++i)
    if (!checkConfItem(list[i].path, static_cast<UCMNodeType>(list[i].type)))
      return -i;
  return 1;
}
