#include "univcfgmgr.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "ConfigFileLock.h"
#include "StrUtils.h"
#include "txnfile.h"

namespace {

std::string upper(const char* p)
{
  std::string s(p);
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string expandFileName(const char* name)
{
  if (!name)
    return std::string();
  if (name[0] == '~' && name[1] == '/') {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/") + (name + 1);
  }
  return name;
}

void checkPath(const char* path)
{
  if (!path)
    throw std::runtime_error("parametr path nie moze byc NULL");
  if (path[0] != '\\')
    throw std::runtime_error("parametr path musi zaczynac sie znakiem \\");
  // The text form ends a path at its first "[" and at the line end, and strips
  // spaces before the bracket: such a path would read back as another entry.
  const size_t n = std::strlen(path);
  if (std::strpbrk(path, "[\r\n") || path[n - 1] == ' ')
    throw std::runtime_error(std::string("parametr path zawiera niedozwolony znak: ") + path);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

UniversalConfMgr::UniversalConfMgr() : m_profileMedia(0), m_pendingChanges(false) {}

UniversalConfMgr::~UniversalConfMgr() = default;

void UniversalConfMgr::store(const char* path, NodeDesc&& node)
{
  m_entries[upper(path)] = std::move(node);
  m_pendingChanges = true;
}

void UniversalConfMgr::setData(const char* path, long value)
{
  checkPath(path);
  NodeDesc n;
  n.type = UCM_LONG;
  n.lValue = value;
  store(path, std::move(n));
}

void UniversalConfMgr::setData(const char* path, const char* text)
{
  checkPath(path);
  // A string is written between double quotes without escapes.
  if (text && std::strpbrk(text, "\"\r\n"))
    throw std::runtime_error(std::string("wartosc zawiera niedozwolony znak: ") + path);
  NodeDesc n;
  n.type = UCM_STRING;
  n.sValue = text ? text : "";
  store(path, std::move(n));
}

void UniversalConfMgr::setData(const char* path, const char* data, long len)
{
  checkPath(path);
  if (len > 0 && !data)
    throw std::runtime_error("parametr data nie moze byc NULL");
  NodeDesc n;
  n.type = UCM_BINARY;
  if (len > 0)
    n.bValue.assign(data, data + len);
  store(path, std::move(n));
}

const NodeDesc* UniversalConfMgr::findNodeDesc(const char* path) const
{
  auto it = m_entries.find(upper(path));
  return it == m_entries.end() ? nullptr : &it->second;
}

bool UniversalConfMgr::getData(const char* path, long& out, bool mustExist) const
{
  const NodeDesc* n = findNodeDesc(path);
  if (!n) {
    if (mustExist)
      throw std::runtime_error(std::string("getData(): opcja nie znaleziona: ") + path);
    return false;
  }
  if (n->type != UCM_LONG) {
    if (mustExist)
      throw std::runtime_error(std::string("getData( long ): niezgodny typ: ") + path);
    return false;
  }
  out = n->lValue;
  return true;
}

bool UniversalConfMgr::getData(const char* path, std::string& out, bool mustExist) const
{
  const NodeDesc* n = findNodeDesc(path);
  if (!n) {
    if (mustExist)
      throw std::runtime_error(std::string("getData(): opcja nie znaleziona: ") + path);
    return false;
  }
  if (n->type != UCM_STRING) {
    if (mustExist)
      throw std::runtime_error(std::string("getData( string ): niezgodny typ: ") + path);
    return false;
  }
  out = n->sValue;
  return true;
}

bool UniversalConfMgr::getData(const char* path, std::vector<char>& out, bool mustExist) const
{
  const NodeDesc* n = findNodeDesc(path);
  if (!n) {
    if (mustExist)
      throw std::runtime_error(std::string("getData(): opcja nie znaleziona: ") + path);
    return false;
  }
  if (n->type == UCM_BINARY) {
    out = n->bValue;
    return true;
  }
  if (n->type == UCM_STRING) {
    out.insert(out.end(), n->sValue.begin(), n->sValue.end());
    return true;
  }
  if (mustExist)
    throw std::runtime_error(std::string("getData( binary|string ): niezgodny typ: ") + path);
  return false;
}

bool UniversalConfMgr::isPath1BeginOfPath2(const std::string& p1, const std::string& p2)
{
  if (p1.empty() || p2.empty())
    throw std::runtime_error("Niepoprawna sciezka");
  if (p2.compare(0, p1.size(), p1) != 0)
    return false;
  return p2.size() == p1.size() || p1.back() == '\\' || p2[p1.size()] == '\\';
}

bool UniversalConfMgr::doesPathExist(const char* path) const
{
  const std::string p = upper(path);
  if (p.empty())
    throw std::runtime_error("Niepoprawna sciezka");
  if (m_entries.count(p) != 0)
    return true;
  // Entries below the path sort together after "<path>\"; a sibling such as
  // "<path>-x" may sort between the path and them.
  const std::string below = p.back() == '\\' ? p : p + '\\';
  auto it = m_entries.lower_bound(below);
  return it != m_entries.end() && it->first.compare(0, below.size(), below) == 0;
}

void UniversalConfMgr::remove(const char* path)
{
  const std::string p = upper(path);
  if (p.empty())
    throw std::runtime_error("Niepoprawna sciezka");
  m_entries.erase(p);
  const std::string below = p.back() == '\\' ? p : p + '\\';
  auto it = m_entries.lower_bound(below);
  while (it != m_entries.end() && it->first.compare(0, below.size(), below) == 0)
    it = m_entries.erase(it);
}

void UniversalConfMgr::clear() { m_entries.clear(); }

char* UniversalConfMgr::ommitWhite(char* p)
{
  while (isBlank(*p))
    ++p;
  return p;
}

int UniversalConfMgr::readLine(FILE* f, std::string& line)
{
  line.clear();
  bool any = false;
  for (;;) {
    const int c = std::fgetc(f);
    if (c == EOF) {
      if (std::ferror(f))
        return -1;
      return any ? 1 : 0;
    }
    any = true;
    if (c == '\n')
      return 1;
    if (c != '\r')
      line.push_back(static_cast<char>(c));
  }
}

int UniversalConfMgr::analyzeLine(char* line, std::map<std::string, NodeDesc>& into)
{
  char* p = ommitWhite(line);
  if (!*p || *p == '#')
    return 1;
  char* br = std::strchr(line, '[');
  if (!br)
    return 0;
  char* pathEnd = br;
  while (pathEnd > p + 1 && pathEnd[-1] == ' ')
    --pathEnd;
  if (pathEnd < p)  // "[" inside the leading blanks cannot happen; keep the bound
    pathEnd = p;

  char* q = ommitWhite(br + 1);
  UCMNodeType type;
  switch (*q) {
  case 'l': case 'L': type = UCM_LONG; break;
  case 's': case 'S': type = UCM_STRING; break;
  case 'b': case 'B': type = UCM_BINARY; break;
  default: return 0;
  }
  q = ommitWhite(q + 1);
  if (*q != ']')
    return 0;
  q = ommitWhite(q + 1);
  if (*q != '=')
    return 0;
  q = ommitWhite(q + 1);

  std::string value;
  if (*q == '"') {
    char* start = q + 1;
    char* close = std::strchr(start, '"');
    if (!close)
      return 0;
    char* after = ommitWhite(close + 1);
    if (*after && *after != '#')
      return 0;
    value.assign(start, close);
  } else if (type == UCM_BINARY) {
    // Hexadecimal digits may be separated by blanks; the value runs to a comment.
    char* hash = std::strchr(q, '#');
    char* end = hash ? hash : q + std::strlen(q);
    while (end > q && isBlank(end[-1]))
      --end;
    value.assign(q, end);
  } else {
    char* stop = std::strpbrk(q, "# ");
    if (!stop) {
      value.assign(q);
    } else if (*stop == '#') {
      value.assign(q, stop);
    } else {
      char* rest = ommitWhite(stop);
      if (*rest && *rest != '#')
        return 0;
      value.assign(q, stop);
    }
  }

  NodeDesc node;
  node.type = type;
  if (type == UCM_STRING) {
    node.sValue = value;
  } else if (type == UCM_LONG) {
    long v;
    char c;
    if (value.empty())
      return 0;
    if (std::sscanf(value.c_str(), "%ld%c", &v, &c) != 1 && std::sscanf(value.c_str(), "%lx%c", &v, &c) != 1)
      return 0;
    node.lValue = v;
  } else {
    if (!value.empty()) {
      const int need = Hex2Bin(value.c_str(), static_cast<int>(value.size()), nullptr, 0);
      if (need == static_cast<int>(0x80000000))
        return 0;
      const int count = need < 0 ? -need : need;
      std::vector<unsigned char> bytes(static_cast<size_t>(count) + 1);
      if (Hex2Bin(value.c_str(), static_cast<int>(value.size()), bytes.data(), count) != count)
        return 0;
      node.bValue.assign(bytes.begin(), bytes.begin() + count);
    }
  }

  *pathEnd = '\0';
  const std::string key = upper(p);
  if (into.count(key))
    return -1;
  into.emplace(key, std::move(node));
  return 1;
}

void UniversalConfMgr::loadFromFile(const char* fileName)
{
  m_entries.clear();
  const std::string name = expandFileName(fileName);
  FILE* f = std::fopen(name.c_str(), "r");
  if (!f)
    throw std::runtime_error("Błąd otwarcia pliku konfiguracyjnego: " + name);
  std::string line;
  for (int lineNo = 1;; ++lineNo) {
    const int r = readLine(f, line);
    if (r < 0) {
      std::fclose(f);
      throw std::runtime_error("Blad odczytu pliku: " + name);
    }
    if (r == 0)
      break;
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    const int a = analyzeLine(buf.data(), m_entries);
    if (a != 1) {
      std::fclose(f);
      char num[64];
      std::snprintf(num, sizeof num, a == 0 ? ": Blad skladni w linii: %d" : ": Podwojna definicja wartosci w linii: %d",
                    lineNo);
      throw std::runtime_error("Plik: " + name + num);
    }
  }
  std::fclose(f);
  m_profileMedia = 2;
}

void UniversalConfMgr::saveNode(std::ostream& out, const char* path, const NodeDesc& node)
{
  switch (node.type) {
  case UCM_KEY:
    out << path << '\n';
    break;
  case UCM_LONG:
    out << path << "[l] = " << node.lValue << '\n';
    break;
  case UCM_STRING:
    out << path << "[s] = \"" << node.sValue << "\"\n";
    break;
  case UCM_BINARY: {
    std::string hex(node.bValue.size() * 2, '\0');
    if (!node.bValue.empty())
      Bin2Hex(reinterpret_cast<const unsigned char*>(node.bValue.data()), static_cast<int>(node.bValue.size()),
              &hex[0], nullptr);
    out << path << "[b] = " << hex << '\n';
    break;
  }
  default:
    throw std::runtime_error(std::string("Niepoprawny typ wezla dla sciezki: ") + path);
  }
}

namespace {

bool sameNode(const NodeDesc& a, const NodeDesc& b)
{
  return a.type == b.type && a.lValue == b.lValue && a.sValue == b.sValue && a.bValue == b.bValue;
}

// The lock of a settings or profile file for one rewrite. A missing file is
// made (empty, readable by its owner only) so that the first writers queue on
// it as well, and removed again when the rewrite fails; where it cannot be
// made the write reports why.
class FileRewrite {
public:
  explicit FileRewrite(const std::string& name) : m_name(name)
  {
    m_lock = std::make_unique<ConfigFileLock>(name);
    if (!m_lock->held && m_lock->error == ENOENT && TxnFile::createExclusive(name, "", 0, 0600)) {
      m_created = true;
      m_lock = std::make_unique<ConfigFileLock>(name);
    }
    if (m_lock->held || m_lock->error == ENOENT)
      return;
    const int err = m_lock->error;
    std::runtime_error failure(err == EWOULDBLOCK ? "Plik zajety przez inny program: " + name
                                                  : "Blad otwarcia pliku: " + name);
    errno = err;
    throw failure;
  }
  ~FileRewrite()
  {
    if (m_created && !m_done) {
      const int err = errno;
      ::unlink(m_name.c_str());
      errno = err;
    }
  }
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;
  void done() { m_done = true; }

private:
  std::string m_name;
  std::unique_ptr<ConfigFileLock> m_lock;
  bool m_created = false;
  bool m_done = false;
};

}  // namespace

void UniversalConfMgr::writeEntries(const std::string& name, const std::map<std::string, NodeDesc>& entries)
{
  // A string read unquoted from a file may hold a double quote, which the quoted form
  // written here cannot carry: refuse before anything is written.
  for (const auto& e : entries)
    if (e.second.type == UCM_STRING && e.second.sValue.find_first_of("\"\r\n") != std::string::npos)
      throw std::runtime_error("Niepoprawna wartosc dla sciezki: " + e.first);
  std::ostringstream text;
  for (const auto& e : entries)
    saveNode(text, e.first.c_str(), e.second);
  const std::string bytes = text.str();
  if (!TxnFile::replaceWhole(name, bytes.data(), bytes.size(), 0600))
    throw std::runtime_error("Blad otwarcia pliku: " + name);
}

void UniversalConfMgr::seveToFile(const char* fileName)
{
  const std::string name = expandFileName(fileName);
  FileRewrite rewrite(name);
  writeEntries(name, m_entries);
  rewrite.done();
}

void UniversalConfMgr::updateFile(const char* fileName, const std::function<void(UniversalConfMgr&)>& change)
{
  const std::string name = expandFileName(fileName);
  FileRewrite rewrite(name);
  UniversalConfMgr now;
  if (::access(name.c_str(), F_OK) == 0)
    now.loadFromFile(name.c_str());
  change(now);
  writeEntries(name, now.m_entries);
  rewrite.done();
  m_entries = std::move(now.m_entries);
  m_pendingChanges = false;
}

void UniversalConfMgr::saveChangesToFile(const char* fileName, const UniversalConfMgr& base)
{
  const std::map<std::string, NodeDesc>& mine = m_entries;
  UniversalConfMgr merged;
  merged.updateFile(fileName, [&](UniversalConfMgr& now) {
    for (const auto& e : base.m_entries)
      if (mine.find(e.first) == mine.end())
        now.m_entries.erase(e.first);
    for (const auto& e : mine) {
      const auto was = base.m_entries.find(e.first);
      if (was == base.m_entries.end() || !sameNode(was->second, e.second))
        now.m_entries[e.first] = e.second;
    }
  });
  m_pendingChanges = false;
}

void UniversalConfMgr::update(std::map<std::string, NodeDesc>& result, const std::map<std::string, NodeDesc>& primary,
                              const std::map<std::string, NodeDesc>& secondary)
{
  result = primary;
  for (const auto& e : secondary)
    result.insert(e);
}

void UniversalConfMgr::printf() const
{
  for (const auto& e : m_entries) {
    const NodeDesc& n = e.second;
    switch (n.type) {
    case UCM_LONG: {
      char v[32];
      std::snprintf(v, sizeof v, "0x%lX", static_cast<unsigned long>(n.lValue));
      std::printf("%s %s %s\n", e.first.c_str(), "L", v);
      break;
    }
    case UCM_STRING: std::printf("%s %s %s\n", e.first.c_str(), "S", n.sValue.c_str()); break;
    case UCM_BINARY: std::printf("%s %s %s\n", e.first.c_str(), "B", ""); break;
    case UCM_KEY: std::printf("%s %s %s\n", e.first.c_str(), "K", ""); break;
    default: std::printf("%s %s %s\n", e.first.c_str(), "U", ""); break;
    }
  }
}
