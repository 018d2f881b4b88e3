#include "tolvo/TolvoConfig.h"

#include <cpptoml.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "mainwindow/GuiConstants.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"

namespace {

// A table's key, only when it holds a string.
std::string stringAt(const cpptoml::table& root, const char* table, const char* key)
{
  return root.get_qualified_as<std::string>(novaricloud::createKeyPath(table, key)).value_or(std::string());
}


const char kProxyTable[] = "CloudProxy";

// One table header line of a configuration text: [begin, end) covers the
// line with its line break; `name` is the header's key as written, without
// the brackets and surrounding blanks; `array` for "[[...]]".
struct HeaderLine {
  size_t begin;
  size_t end;
  std::string name;
  bool array;
};

// The table header lines of `text`: lines whose first non-blank character is
// '[' outside any string, comment, array or inline table. Follows the lexical
// states of the module's nesting check, so that a bracket in a multi-line
// string or array never counts as a header.
std::vector<HeaderLine> headerLines(const std::string& text)
{
  enum { Normal, Comment, Basic, Literal, MlBasic, MlLiteral } state = Normal;
  std::vector<HeaderLine> headers;
  size_t depth = 0;
  const size_t n = text.size();
  bool lineStart = true;
  for (size_t i = 0; i < n; ++i) {
    if (lineStart && state == Normal && depth == 0) {
      size_t j = i;
      while (j < n && (text[j] == ' ' || text[j] == '\t'))
        ++j;
      if (j < n && text[j] == '[') {
        HeaderLine h{i, n, std::string(), j + 1 < n && text[j + 1] == '['};
        size_t k = j + (h.array ? 2 : 1);
        // The key runs to the first ']' outside quotes.
        char quote = 0;
        std::string name;
        for (; k < n && text[k] != '\n'; ++k) {
          const char c = text[k];
          if (quote != 0) {
            if (c == '\\' && quote == '"' && k + 1 < n && text[k + 1] != '\n') {
              name += c;
              name += text[++k];
              continue;
            }
            if (c == quote)
              quote = 0;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == ']') {
            break;
          }
          name += c;
        }
        const size_t first = name.find_first_not_of(" \t");
        const size_t last = name.find_last_not_of(" \t");
        h.name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        const size_t eol = text.find('\n', k);
        h.end = eol == std::string::npos ? n : eol + 1;
        headers.push_back(h);
        i = h.end - 1;
        lineStart = true;
        continue;
      }
    }
    lineStart = false;
    const char c = text[i];
    switch (state) {
      case Normal:
        if (c == '#') {
          state = Comment;
        } else if (c == '"') {
          if (text.compare(i, 3, "\"\"\"") == 0) {
            state = MlBasic;
            i += 2;
          } else {
            state = Basic;
          }
        } else if (c == '\'') {
          if (text.compare(i, 3, "'''") == 0) {
            state = MlLiteral;
            i += 2;
          } else {
            state = Literal;
          }
        } else if (c == '[' || c == '{') {
          ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
          --depth;
        }
        break;
      case Comment:
        if (c == '\n')
          state = Normal;
        break;
      case Basic:
        if (c == '\\')
          ++i;
        else if (c == '"' || c == '\n')
          state = Normal;
        break;
      case Literal:
        if (c == '\'' || c == '\n')
          state = Normal;
        break;
      case MlBasic:
        if (c == '\\') {
          ++i;
        } else if (text.compare(i, 3, "\"\"\"") == 0) {
          state = Normal;
          i += 2;
        }
        break;
      case MlLiteral:
        if (text.compare(i, 3, "'''") == 0) {
          state = Normal;
          i += 2;
        }
        break;
    }
    if (i < n && text[i] == '\n')
      lineStart = true;
  }
  return headers;
}

bool namesProxyTable(const std::string& name)
{
  return name == kProxyTable || name == std::string("\"") + kProxyTable + "\"" ||
         name == std::string("'") + kProxyTable + "'";
}

// True for well-formed UTF-8 without surrogates or overlong forms: TOML files
// are UTF-8, and a value that is not cannot be written so that it reads back.
bool isUtf8(const std::string& s)
{
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = p[i];
    size_t len;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len)
      return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// A TOML basic string holding exactly `s`: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string basicString(const std::string& s)
{
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// Overwrites a text that held a password before it is freed.
void wipe(std::string& s)
{
  volatile char* p = s.empty() ? nullptr : &s[0];
  for (size_t i = 0; i < s.size(); ++i)
    p[i] = 0;
  s.clear();
}

// The whole file; false when it cannot be read or is larger than the module
// accepts. A missing file reads as empty (`exists` false).
bool readWhole(const std::string& path, std::string& text, bool& exists)
{
  text.clear();
  exists = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT;
  exists = true;
  char buf[8192];
  bool ok = true;
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0) {
      ok = false;
      break;
    }
    if (r == 0)
      break;
    text.append(buf, static_cast<size_t>(r));
    if (text.size() > novaricloud::CloudConfig::MaxFileSize) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

// Replaces the file at `path` by `data` through a temporary file in the same
// folder: a link keeps naming the file it named, the mode stays (0600 for a
// new file), the data is flushed before the rename, and the old file stays
// when anything fails.
bool replaceFile(const std::string& path, const std::string& data)
{
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat st;
  mode_t mode = 0600;
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed)
    mode = st.st_mode & 07777;
  std::string tmp = target + ".XXXXXX";
  const int fd = ::mkstemp(&tmp[0]);
  if (fd < 0)
    return false;
  if (existed && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
    (void)!::fchown(fd, st.st_uid, st.st_gid);
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < data.size()) {
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (ok && ::fsync(fd) != 0)
    ok = false;
  if (::close(fd) != 0)
    ok = false;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0)
    ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// The document without its proxy table, as the writer renders it: equal for
// two documents whose other tables and keys are the same.
std::string othersOf(const cpptoml::table& root)
{
  auto table = std::static_pointer_cast<cpptoml::table>(root.clone());
  table->erase(kProxyTable);
  std::ostringstream out;
  out << *table;
  return out.str();
}

}  // namespace

TolvoConfig::TolvoConfig(const std::string& configPath, const std::string& tlsCertPath, const std::string& subCaPath,
                         const std::string& sub2CaPath, bool load)
    : configPath(configPath)
{
  if (load)
    reload(configPath, tlsCertPath, subCaPath, sub2CaPath);
}

TolvoConfig::~TolvoConfig() = default;

bool TolvoConfig::reload(const std::string& path, const std::string& tlsCert, const std::string& subCa,
                         const std::string& sub2Ca)
{
  configPath = path;
  tlsCertPath = tlsCert;
  subCaPath = subCa;
  sub2CaPath = sub2Ca;
  clear();
  if (configPath.empty())
    return false;
  try {
    const std::shared_ptr<cpptoml::table> root = novaricloud::parseCloudConfigFile(configPath);
    const struct {
      const char* table;
      ServiceSection* section;
    } tables[] = {{"tolvoActivation", &activation}, {"tolvoKeys", &keys}, {"tolvo", &signing}};
    for (const auto& t : tables) {
      t.section->url = stringAt(*root, t.table, "URL");
      t.section->caCrt = stringAt(*root, t.table, "CA_CRT");
      t.section->tlsCert = stringAt(*root, t.table, "TLS_CERT");
      t.section->tlsSub = stringAt(*root, t.table, "TLS_SUB");
      t.section->tlsSub2 = stringAt(*root, t.table, "TLS_SUB2");
    }
  } catch (const std::exception&) {
    // Unreadable, too large, too deep or not TOML: nothing is configured.
    clear();
    return false;
  }
  return validCofiguration();
}

bool TolvoConfig::validCofiguration() const { return !activation.url.empty() && !keys.url.empty(); }

void TolvoConfig::clear()
{
  signing = ServiceSection();
  activation = ServiceSection();
  keys = ServiceSection();
}

const TolvoConfig::ServiceSection* TolvoConfig::section(ConfigType type) const
{
  switch (type) {
    case ConfigType::Activation: return &activation;
    case ConfigType::Keys: return &keys;
    case ConfigType::Signing: return &signing;
  }
  return nullptr;
}

const std::string& TolvoConfig::getUrl(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->url : empty;
}

const std::string& TolvoConfig::getCaCrt(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->caCrt : empty;
}

const std::string& TolvoConfig::getTlsCert(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->tlsCert : empty;
}

const std::string& TolvoConfig::getTlsSub(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->tlsSub : empty;
}

const std::string& TolvoConfig::getTlsSub2(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->tlsSub2 : empty;
}

bool TolvoConfig::updateProxyInConfiguration(bool useSystem, const std::string& host, int port,
                                             const std::string& user, const std::string& password)
{
  if (configPath.empty())
    return false;
  const std::string& h = useSystem ? empty : host;
  const std::string& u = useSystem ? empty : user;
  const std::string& w = useSystem ? empty : password;
  const int p = useSystem ? 0 : port;
  if (!isUtf8(h) || !isUtf8(u) || !isUtf8(w))
    return false;

  std::string old;
  bool exists = false;
  if (!readWhole(configPath, old, exists)) {
    wipe(old);
    return false;
  }

  const std::vector<HeaderLine> headers = headerLines(old);
  size_t begin = old.size();
  size_t end = old.size();
  bool found = false;
  for (size_t i = 0; i < headers.size(); ++i) {
    if (!namesProxyTable(headers[i].name))
      continue;
    // An array of proxy tables, or the table twice: no file this editor can
    // change without guessing.
    if (headers[i].array || found) {
      wipe(old);
      return false;
    }
    found = true;
    begin = headers[i].begin;
    end = i + 1 < headers.size() ? headers[i + 1].begin : old.size();
  }

  // The new lines end as the file's first line does.
  const size_t firstBreak = old.find('\n');
  const char* nl = firstBreak != std::string::npos && firstBreak > 0 && old[firstBreak - 1] == '\r' ? "\r\n" : "\n";
  std::string block;
  block += std::string("[") + kProxyTable + "] " + nl;
  block += std::string("USE_PROXY_FROM_SYSTEM = \"") + (useSystem ? "1" : "0") + "\"" + nl;
  block += "HOST = " + basicString(h) + nl;
  block += "PORT = " + std::to_string(p) + nl;
  block += "USER = " + basicString(u) + nl;
  block += "PASSWORD = " + basicString(w) + nl;

  std::string text;
  text.reserve(old.size() + block.size() + 2);
  text.append(old, 0, begin);
  if (!found && !text.empty() && text.back() != '\n')
    text += nl;
  text += block;
  text.append(old, end, std::string::npos);
  wipe(block);

  bool ok = false;
  try {
    const std::shared_ptr<cpptoml::table> root = novaricloud::parseCloudConfigText(text);
    const std::string table = kProxyTable;
    using novaricloud::createKeyPath;
    auto str = [&](const char* key) {
      return root->get_qualified_as<std::string>(createKeyPath(table, key));
    };
    const auto flag = str("USE_PROXY_FROM_SYSTEM");
    const auto rh = str("HOST");
    const auto ru = str("USER");
    const auto rw = str("PASSWORD");
    const auto rp = root->get_qualified_as<int64_t>(createKeyPath(table, "PORT"));
    ok = flag && *flag == (useSystem ? "1" : "0") && rh && *rh == h && ru && *ru == u && rw && *rw == w && rp &&
         *rp == p;
    // Exactly the five keys: nothing else may have joined the table.
    const auto proxy = root->get_table(table);
    ok = ok && proxy && std::distance(proxy->begin(), proxy->end()) == 5;
    if (ok && exists) {
      // Every other table and key as before, when the old file was readable.
      std::shared_ptr<cpptoml::table> before;
      try {
        before = novaricloud::parseCloudConfigText(old);
      } catch (const std::exception&) {
      }
      if (before)
        ok = othersOf(*before) == othersOf(*root);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  ok = ok && replaceFile(configPath, text);
  wipe(text);
  wipe(old);
  return ok;
}
