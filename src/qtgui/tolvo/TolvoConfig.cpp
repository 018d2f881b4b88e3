#include "engine/CoreHandles.h"
#include "tolvo/TolvoConfig.h"

#include <QCoreApplication>

#include <cpptoml.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "libfmtasn/libx509/signcert.h"
#include "OutputFile.h"
#include "libut/SystemRoot.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/InstallPaths.h"
#include "src/api/core/base64api.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"
#include "src/src/tsl/tslmanager.h"
#include "tolvo/TolvoConfigFile.h"

// ---------------------------------------------------------------- text edits

namespace tolvofile {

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

bool replaceFile(const std::string& path, const std::string& data)
{
  struct stat st;
  const bool existed = ::stat(path.c_str(), &st) == 0;
  // The text may hold the proxy password: the file is its owner's alone
  // (a wider mode is narrowed first, so that the replacement keeps 0600),
  // and a failed write's temporary file is overwritten before it goes.
  if (existed && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 07700) != 0)
    return false;
  OutputFile out(true);
  if (out.fopen(path.c_str(), "wb") != 1)
    return false;
  if (!existed && out.setNewFileMode(0600) != 1)
    return false;
  constexpr size_t kPiece = 1 << 20;
  for (size_t done = 0; done < data.size(); done += kPiece)
    if (out.write(std::min(kPiece, data.size() - done), data.data() + done) != 0)
      return false;
  return out.commit() == 0;
}

// The lock the module takes too (novaricloud::ConfigFileLock): one lock for
// every writer of the file.
using novaricloud::ConfigFileLock;

bool replaceIfUnchanged(const std::string& path, const std::string& oldText, const std::string& newText,
                        bool* changed)
{
  if (changed != nullptr)
    *changed = false;
  const ConfigFileLock lock(path);
  std::string now;
  bool exists = false;
  const bool read = readWhole(path, now, exists);
  // A file that exists but cannot be locked is another writer's for now.
  const bool same = read && now == oldText && (lock.held || !exists);
  wipe(now);
  if (!same) {
    if (changed != nullptr)
      *changed = read;
    return false;
  }
  return replaceFile(path, newText);
}


bool namesTable(const std::string& headerName, const std::string& table)
{
  return headerName == table || headerName == "\"" + table + "\"" || headerName == "'" + table + "'";
}

bool findTable(const std::string& text, const std::string& name, Span& table)
{
  const std::vector<HeaderLine> headers = headerLines(text);
  for (size_t i = 0; i < headers.size(); ++i) {
    if (headers[i].array || !namesTable(headers[i].name, name))
      continue;
    table.begin = headers[i].begin;
    table.end = i + 1 < headers.size() ? headers[i + 1].begin : text.size();
    return true;
  }
  return false;
}

std::vector<Span> arrayEntries(const std::string& text, const std::string& name)
{
  std::vector<Span> entries;
  const std::vector<HeaderLine> headers = headerLines(text);
  for (size_t i = 0; i < headers.size(); ++i) {
    if (!headers[i].array || !namesTable(headers[i].name, name))
      continue;
    Span s;
    s.begin = headers[i].begin;
    s.end = i + 1 < headers.size() ? headers[i + 1].begin : text.size();
    entries.push_back(s);
  }
  return entries;
}

bool findStringValue(const std::string& text, const Span& within, const std::string& key, Span& value)
{
  size_t line = text.find('\n', within.begin);
  // The header line holds no key.
  line = line == std::string::npos || line >= within.end ? within.end : line + 1;
  while (line < within.end) {
    size_t eol = text.find('\n', line);
    if (eol == std::string::npos || eol > within.end)
      eol = within.end;
    size_t i = line;
    auto blanks = [&] {
      while (i < eol && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    };
    blanks();
    bool keyFound = false;
    if (text.compare(i, key.size(), key) == 0) {
      i += key.size();
      keyFound = true;
    } else if (text.compare(i, key.size() + 2, "\"" + key + "\"") == 0) {
      i += key.size() + 2;
      keyFound = true;
    }
    if (keyFound) {
      blanks();
      if (i < eol && text[i] == '=') {
        ++i;
        blanks();
        if (i < eol && text[i] == '"' && text.compare(i, 3, "\"\"\"") != 0) {
          const size_t open = i++;
          while (i < eol && text[i] != '"')
            i += text[i] == '\\' ? 2 : 1;
          if (i < eol) {
            value.begin = open + 1;
            value.end = i;
            return true;
          }
        }
      }
    }
    line = eol + 1;
  }
  return false;
}

std::string appendToTable(const std::string& text, const Span& table, const std::string& line)
{
  // The table's text up to the line feed before the next header.
  size_t end = table.end;
  if (end < text.size() && end > table.begin && text[end - 1] == '\n')
    --end;
  std::string out = text.substr(0, end);
  if (!out.empty() && out.back() == '\n')
    out += line + "\n";
  else
    out += "\n" + line;
  out.append(text, end, std::string::npos);
  return out;
}

std::string insertAtStart(const std::string& text, const std::string& block)
{
  // Skips blank and comment lines; anything else before the first header is
  // a root key.
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '#') {
      const size_t eol = text.find('\n', i);
      i = eol == std::string::npos ? text.size() : eol + 1;
    } else {
      break;
    }
  }
  if (i == text.size() || text[i] == '[')
    return block + text;
  const std::vector<HeaderLine> headers = headerLines(text);
  if (!headers.empty())
    return text.substr(0, headers.front().begin) + block + text.substr(headers.front().begin);
  return text + (text.back() == '\n' ? "" : "\n") + block;
}

bool isPlainValue(const std::string& s)
{
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F)
      return false;
  }
  return true;
}

std::string slashPath(std::string path)
{
  for (char& c : path)
    if (c == '\\')
      c = '/';
  return path;
}

bool certificateBody(const std::string& dud, std::string& body)
{
  static const std::string begin = "-----BEGIN CERTIFICATE-----";
  static const std::string end = "-----END CERTIFICATE-----";
  body.clear();
  const size_t b = dud.find(begin);
  if (b == std::string::npos)
    return false;
  const size_t e = dud.find(end, b + begin.size());
  if (e == std::string::npos)
    return false;
  for (size_t i = b + begin.size(); i < e; ++i) {
    const char c = dud[i];
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
      continue;
    const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=';
    if (!base64) {
      body.clear();
      return false;
    }
    body += c;
  }
  return true;
}

namespace {

// A rendering of a document that does not depend on the order in which its
// tables hold their keys (the parser's maps keep no order of their own).
// The module's parser bounds the nesting, and with it the recursion.
std::string canonical(const std::shared_ptr<cpptoml::base>& node)
{
  if (node->is_table()) {
    std::vector<std::string> items;
    for (const auto& entry : *node->as_table())
      items.push_back(basicString(entry.first) + "=" + canonical(entry.second));
    std::sort(items.begin(), items.end());
    std::string out = "{";
    for (const std::string& item : items)
      out += item + ",";
    return out + "}";
  }
  if (node->is_table_array()) {
    std::string out = "[[";
    for (const auto& t : *node->as_table_array())
      out += canonical(t) + ",";
    return out + "]]";
  }
  if (node->is_array()) {
    std::string out = "[";
    for (const auto& v : *node->as_array())
      out += canonical(v) + ",";
    return out + "]";
  }
  auto holder = cpptoml::make_table();
  holder->insert("v", node);
  std::ostringstream text;
  text << *holder;
  return text.str();
}

}  // namespace

bool commitEdit(const std::string& path, const std::string& oldText, const std::string& newText,
                const std::function<void(cpptoml::table&)>& expect, bool* changed)
{
  if (changed != nullptr)
    *changed = false;
  std::string got, want;
  try {
    const std::shared_ptr<cpptoml::table> after = novaricloud::parseCloudConfigText(newText);
    const std::shared_ptr<cpptoml::table> before = novaricloud::parseCloudConfigText(oldText);
    auto changed = std::static_pointer_cast<cpptoml::table>(before->clone());
    expect(*changed);
    got = canonical(after);
    want = canonical(changed);
  } catch (const std::exception&) {
    return false;
  }
  const bool ok = got == want && replaceIfUnchanged(path, oldText, newText, changed);
  wipe(got);
  wipe(want);
  return ok;
}

namespace {

const char kTokenArray[] = "tolvoToken";

// A header of the token array's own sub-tables ("[tolvoToken.x]" or
// "[[tolvoToken.x]]"): they belong to the entry above them.
bool isTokenSubTable(const HeaderLine& h)
{
  const std::string prefix = std::string(kTokenArray) + ".";
  return h.name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool findTokenEntry(const std::string& text, const std::function<bool(const std::string&)>& matches,
                    TokenEntry& entry)
{
  std::shared_ptr<cpptoml::table> root;
  try {
    root = novaricloud::parseCloudConfigText(text);
  } catch (const std::exception&) {
    return false;
  }
  const auto array = root ? root->get_table_array(kTokenArray) : nullptr;
  if (!array)
    return false;
  std::vector<Span> spans;
  const std::vector<HeaderLine> headers = headerLines(text);
  for (size_t i = 0; i < headers.size(); ++i) {
    if (!headers[i].array || !namesTable(headers[i].name, kTokenArray))
      continue;
    size_t next = i + 1;
    while (next < headers.size() && isTokenSubTable(headers[next]))
      ++next;
    spans.push_back({headers[i].begin, next < headers.size() ? headers[next].begin : text.size()});
  }
  const auto& tables = array->get();
  if (spans.size() != tables.size())
    return false;
  for (size_t i = 0; i < tables.size(); ++i) {
    const auto devId = tables[i]->get_as<std::string>("DEV_ID");
    const auto crt = tables[i]->get_as<std::string>("CRT");
    if (!devId || !crt || !matches(*devId))
      continue;
    entry.begin = spans[i].begin;
    entry.end = spans[i].end;
    entry.index = i;
    entry.devId = *devId;
    entry.crt = *crt;
    return true;
  }
  return false;
}

std::string withoutTokenEntry(const std::string& text, const TokenEntry& entry)
{
  if (entry.begin > entry.end || entry.end > text.size())
    return text;
  return text.substr(0, entry.begin) + text.substr(entry.end);
}

bool removeTokenEntry(const std::string& path, const std::string& text, const TokenEntry& entry, bool* changed)
{
  if (changed != nullptr)
    *changed = false;
  if (path.empty() || entry.begin >= entry.end || entry.end > text.size())
    return false;
  return commitEdit(path, text, withoutTokenEntry(text, entry), [&](cpptoml::table& doc) {
    auto array = doc.get_table_array(kTokenArray);
    if (!array || entry.index >= array->get().size())
      throw std::runtime_error("no such token entry");
    array->get().erase(array->get().begin() + static_cast<std::ptrdiff_t>(entry.index));
    // A file without token headers has no token array at all.
    if (array->get().empty())
      doc.erase(kTokenArray);
  }, changed);
}

}  // namespace tolvofile

using namespace tolvofile;

namespace {

// Default addresses of the remote-signing and the cloud services, as TOML
// string literals.
const char kActivationUrl[] = "\"https://tolvo.morvelan.eu/tolvo/ws/activation\"";
const char kKeysUrl[] = "\"https://tolvo.morvelan.eu/tolvo/ws/keys\"";
const char kSigningUrl[] = "\"https://tolvo.morvelan.eu/tolvo/ws/tolvo\"";
const char kCloudUrl[] = "\"https://cloud.morvelan.eu/services/\"";

// The installation's own files, under the prefix or in the tree around the
// program (mainwindow/InstallPaths.h); the template also in the system's
// folder.
const char kDefaultTlsCert[] = "etc/tolvoTls.cer";
const char kDefaultSubCa[] = "etc/tolvoSubCa.cer";
const char kDefaultSub2Ca[] = "etc/tolvo.morvelan.eu.cer";
const char kTemplate[] = "novariCloud.ini";
const char kSystemEtc[] = "/etc/morvelan_signer/";

std::string installed(const char* relative)
{
  return installpaths::find(QString::fromLatin1(relative)).toStdString();
}

const char kTokenMarker[] = "[[tolvoToken]]";
const char kTokenTable[] = "tolvoToken";
const char kTokensDirectory[] = "TOKENS_DIRECTORY";
const char kUrl[] = "URL";
const char kTlsCert[] = "TLS_CERT";
const char kTlsSub[] = "TLS_SUB";
const char kTlsSub2[] = "TLS_SUB2";
const char kCaCrt[] = "CA_CRT";
const char kDevId[] = "DEV_ID";
const char kCrt[] = "CRT";
const char kCommonTable[] = "KarvenCloud";
const char kProxyTable[] = "CloudProxy";

// Larger folders of token files are refused rather than read without end.
const size_t kMaxTokenFiles = 1024;

const char kNoPathText[] = QT_TRANSLATE_NOOP("QObject", "Brak ścieżki do pliku z konfiguracją!");
const char kCertReadText[] = QT_TRANSLATE_NOOP("QObject", "Wystąpił błąd odczytu certyfikatu!");
const char kReplaceText[] =
    QT_TRANSLATE_NOOP("QObject", "Wystąpił błąd podczas zamiany certyfikatu w pliku z konfiguracją!");

[[noreturn]] void fail(const char* text)
{
  throw std::runtime_error(QCoreApplication::translate("QObject", text).toUtf8().toStdString());
}

// A key of a table, only when it holds a string.
std::string stringAt(const cpptoml::table& root, const std::string& table, const std::string& key)
{
  return root.get_qualified_as<std::string>(createKeyPath(table, key)).value_or(std::string());
}

// The literal without its quotes.
std::string unquoted(const char* literal)
{
  const std::string s = literal;
  return s.substr(1, s.size() - 2);
}

// The document without its proxy table, rendered apart from the order of
// its keys: equal for two documents whose other tables and keys are the same.
std::string othersOf(const cpptoml::table& root)
{
  auto table = std::static_pointer_cast<cpptoml::table>(root.clone());
  table->erase(kProxyTable);
  return tolvofile::canonical(table);
}

// The token entries of one parsed text. An entry without a device id or a
// certificate (or with one of another type) makes the list unreadable.
std::vector<std::pair<std::string, std::string>> entriesOf(const cpptoml::table& root, const std::string& origin)
{
  std::vector<std::pair<std::string, std::string>> out;
  const auto array = root.get_table_array(kTokenTable);
  if (!array)
    return out;
  for (const auto& entry : *array) {
    const auto devId = entry->get_as<std::string>(kDevId);
    const auto crt = entry->get_as<std::string>(kCrt);
    if (!devId || !crt)
      throw std::runtime_error("token entry without " + std::string(devId ? kCrt : kDevId) + " in " + origin);
    out.emplace_back(*devId, *crt);
  }
  return out;
}

// A certificate's Base64 body in PEM armour, as the core reads it.
std::string wrapDud(const std::string& base64)
{
  return "-----BEGIN CERTIFICATE-----\n" + base64 + "\n-----END CERTIFICATE-----";
}

// The 20-byte SHA-1 key identifier; false when the key has no bits.
bool keyIdOf(const SignedCertificate& cert, unsigned char id[20])
{
  return cert.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(id);
}

}  // namespace

std::string createKeyPath(const std::string& table, const std::string& key) { return table + "." + key; }

TolvoConfig::TolvoConfig(const std::string& configPath, const std::string& tlsCertPath, const std::string& subCaPath,
                         const std::string& sub2CaPath, bool load)
    : configPath(configPath)
{
  if (load)
    reload(configPath, tlsCertPath, subCaPath, sub2CaPath);
}

TolvoConfig::~TolvoConfig()
{
  wipe(proxyPassword);
}

bool TolvoConfig::reload(const std::string& path, const std::string& tlsCert, const std::string& subCa,
                         const std::string& sub2Ca)
{
  configPath = path;
  tlsCertPath = tlsCert;
  subCaPath = subCa;
  sub2CaPath = sub2Ca;
  struct stat st;
  if (!configPath.empty() && ::lstat(configPath.c_str(), &st) != 0 && errno == ENOENT) {
    // The first template that exists, byte for byte, as a private file.
    const std::string t =
        installpaths::findConfig(QLatin1String(kTemplate), QString::fromStdString(suiteSystemPath(kSystemEtc)))
            .toStdString();
    std::string data;
    bool exists = false;
    if (readWhole(t, data, exists) && exists)
      replaceFile(configPath, data);
  }
  if (tlsCertPath.empty())
    tlsCertPath = installed(kDefaultTlsCert);
  if (subCaPath.empty())
    subCaPath = installed(kDefaultSubCa);
  if (sub2CaPath.empty())
    sub2CaPath = installed(kDefaultSub2Ca);
  clear();
  tokens.clear();
  tokensDirectory.clear();
  try {
    novaricloud::parseCloudConfigFile(configPath);
    reloadTolvoActivationConfiguration();
    reloadTolvoKeysConfiguration();
    reloadTolvoConfiguration();
    addKarvenConfiguration();
    TSLManager::getInstance()->getProxy(proxyHost, proxyPort, proxyUser, proxyPassword);
    novaricloud::parseCloudConfigFile(configPath);
    readTokens();
  } catch (const std::exception&) {
    // Unreadable, too large, too deep, not TOML, or an unreadable token list.
    clear();
    tokens.clear();
    tokensDirectory.clear();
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
  proxyHost.clear();
  proxyPort = 0;
  proxyUser.clear();
  wipe(proxyPassword);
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

// ---------------------------------------------------------------- loading

bool TolvoConfig::writeDefaultTable(const std::string& table, const std::string& block, const std::string& url)
{
  std::string old;
  bool exists = false;
  if (!readWhole(configPath, old, exists))
    return false;
  Span span;
  if (!findTable(old, table, span)) {
    // A new table of the default form, first in the file.
    const std::string text = insertAtStart(old, block);
    std::shared_ptr<cpptoml::table> fresh;
    try {
      fresh = novaricloud::parseCloudConfigText(block);
    } catch (const std::exception&) {
      return false;
    }
    return commitEdit(configPath, old, text, [&](cpptoml::table& doc) {
      if (doc.contains(table))
        throw std::runtime_error("table exists");
      doc.insert(table, fresh->get(table));
    });
  }
  // The table is there without an address: complete it, never write it twice.
  Span value;
  std::string text;
  if (findStringValue(old, span, kUrl, value)) {
    if (value.end != value.begin)
      return false;
    text = old.substr(0, value.begin) + url.substr(1, url.size() - 2) + old.substr(value.end);
  } else {
    text = appendToTable(old, span, std::string(kUrl) + " = " + url);
  }
  return commitEdit(configPath, old, text, [&](cpptoml::table& doc) {
    const auto t = doc.get_table(table);
    if (!t)
      throw std::runtime_error("no table");
    t->insert(kUrl, unquoted(url.c_str()));
  });
}

void TolvoConfig::reloadService(const std::string& table, ServiceSection& s, bool withSub2)
{
  auto root = novaricloud::parseCloudConfigFile(configPath);
  s.url = stringAt(*root, table, kUrl);
  if (s.url.empty()) {
    const char* url = table == "tolvoActivation" ? kActivationUrl : table == "tolvoKeys" ? kKeysUrl : kSigningUrl;
    // "[tolvoActivation] " ends its lines with a blank; the other two tables
    // only their certificate lines.
    const std::string blank = withSub2 ? " " : "";
    std::string block = "[" + table + "] \n";
    block += std::string(kUrl) + " = " + url + blank + "\n";
    block += std::string(kTlsCert) + " = " + basicString(slashPath(tlsCertPath)) + " \n";
    if (!subCaPath.empty())
      block += std::string(kTlsSub) + " = " + basicString(slashPath(subCaPath)) + " \n";
    if (withSub2 && !sub2CaPath.empty())
      block += std::string(kTlsSub2) + " = " + basicString(slashPath(sub2CaPath)) + " \n";
    writeDefaultTable(table, block, url);
    root = novaricloud::parseCloudConfigFile(configPath);
    s.url = stringAt(*root, table, kUrl);
  }
  struct {
    const char* key;
    std::string* field;
  } const fields[] = {{kCaCrt, &s.caCrt}, {kTlsCert, &s.tlsCert}, {kTlsSub, &s.tlsSub}};
  for (const auto& f : fields) {
    const std::string v = stringAt(*root, table, f.key);
    if (!v.empty())
      *f.field = v;
  }
  s.tlsSub2 = stringAt(*root, table, kTlsSub2);
  if (s.tlsSub2.empty() && addSub2CaToConfig("[" + table + "]")) {
    root = novaricloud::parseCloudConfigFile(configPath);
    s.tlsSub2 = stringAt(*root, table, kTlsSub2);
  }
}

void TolvoConfig::reloadTolvoActivationConfiguration() { reloadService("tolvoActivation", activation, true); }

void TolvoConfig::reloadTolvoKeysConfiguration() { reloadService("tolvoKeys", keys, false); }

void TolvoConfig::reloadTolvoConfiguration() { reloadService("tolvo", signing, false); }

void TolvoConfig::addKarvenConfiguration()
{
  const auto root = novaricloud::parseCloudConfigFile(configPath);
  if (!stringAt(*root, kCommonTable, kUrl).empty())
    return;
  std::string block = std::string("[") + kCommonTable + "] \n";
  block += std::string(kUrl) + " = " + kCloudUrl + "\n";
  block += std::string(kTlsCert) + " = \"\" \n";
  block += std::string(kTlsSub) + " = \"\" \n";
  block += "HIDE_PHYS_TOKENS = 0 \n";
  block += "ONLY_DYNAMIC_DEV_ID = 0 \n";
  writeDefaultTable(kCommonTable, block, kCloudUrl);
}

bool TolvoConfig::addSub2CaToConfig(const std::string& header)
{
  const std::string table = header.size() > 2 ? header.substr(1, header.size() - 2) : std::string();
  std::string old;
  bool exists = false;
  Span span;
  if (table.empty() || !readWhole(configPath, old, exists) || !findTable(old, table, span))
    return false;
  size_t end = span.end;
  if (end < old.size() && end > span.begin && old[end - 1] == '\n')
    --end;
  if (old.substr(span.begin, end - span.begin).find(kTlsSub2) != std::string::npos)
    return false;
  const std::string path = slashPath(sub2CaPath);
  const std::string text = appendToTable(old, span, std::string(kTlsSub2) + " = " + basicString(path));
  return commitEdit(configPath, old, text, [&](cpptoml::table& doc) {
    const auto t = doc.get_table(table);
    if (!t || t->contains(kTlsSub2))
      throw std::runtime_error("TLS_SUB2 present");
    t->insert(kTlsSub2, path);
  });
}

// ---------------------------------------------------------------- tokens

void TolvoConfig::readTokens()
{
  if (configPath.empty())
    return;
  tokens.clear();
  std::string text;
  bool exists = false;
  if (!readWhole(configPath, text, exists) || !exists)
    throw std::runtime_error("the configuration file cannot be read");
  const auto root = novaricloud::parseCloudConfigText(text);
  if (text.find(kTokensDirectory) == std::string::npos) {
    tokensDirectory.clear();
    tokens = entriesOf(*root, configPath);
    return;
  }
  const auto array = root->get_table_array(kTokenTable);
  const auto first = array && !array->get().empty() ? array->get().front() : nullptr;
  const auto folder = first ? first->get_as<std::string>(kTokensDirectory) : cpptoml::option<std::string>();
  if (!folder)
    throw std::runtime_error("the first token entry names no tokens folder");
  tokensDirectory = *folder;
  readTokensFromDirectory();
}

void TolvoConfig::readTokensFromDirectory()
{
  if (tokensDirectory.empty())
    return;
  DIR* dir = ::opendir(tokensDirectory.c_str());
  if (dir == nullptr)
    throw std::runtime_error("the tokens folder cannot be read");
  std::vector<std::string> names;
  bool tooMany = false;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.compare(dot + 1, std::string::npos, "tok") != 0)
      continue;
    const std::string full = tokensDirectory + "/" + name;
    struct stat st;
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (names.size() == kMaxTokenFiles) {
      tooMany = true;
      break;
    }
    names.push_back(name);
  }
  ::closedir(dir);
  if (tooMany)
    throw std::runtime_error("too many token files");
  // The folder's own order differs between file systems: by name.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string full = tokensDirectory + "/" + name;
    const auto entries = entriesOf(*novaricloud::parseCloudConfigFile(full), full);
    tokens.insert(tokens.end(), entries.begin(), entries.end());
  }
}

bool TolvoConfig::writeToConfig(const std::string& devId, const std::string& certDud)
{
  std::string body;
  if (configPath.empty() || !certificateBody(certDud, body) || !isPlainValue(devId) || !isUtf8(devId))
    return false;
  std::string old;
  bool exists = false;
  if (!readWhole(configPath, old, exists))
    return false;
  std::string block = std::string(kTokenMarker) + " \n";
  block += std::string(kDevId) + " = " + basicString(devId) + " \n";
  block += std::string(kCrt) + "= " + basicString(body) + " \n";
  return commitEdit(configPath, old, insertAtStart(old, block), [&](cpptoml::table& doc) {
    auto array = doc.get_table_array(kTokenTable);
    if (!array) {
      if (doc.contains(kTokenTable))
        throw std::runtime_error("not an array of tables");
      array = cpptoml::make_table_array();
      doc.insert(kTokenTable, array);
    }
    auto entry = cpptoml::make_table();
    entry->insert(kDevId, devId);
    entry->insert(kCrt, body);
    array->get().insert(array->get().begin(), entry);
  });
}

void TolvoConfig::updateCertificateInConfiguration(const std::string& devId, const std::string& certDud)
{
  if (configPath.empty())
    fail(kNoPathText);
  std::string body;
  if (!certificateBody(certDud, body))
    fail(kCertReadText);
  std::string old;
  bool exists = false;
  if (!readWhole(configPath, old, exists) || !exists)
    fail(kReplaceText);
  // Throws on a file that does not parse or an entry without its keys.
  const auto entries = entriesOf(*novaricloud::parseCloudConfigText(old), configPath);
  const std::vector<Span> spans = arrayEntries(old, kTokenTable);
  if (spans.size() != entries.size())
    throw std::runtime_error("token entries that are not tables of their own");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].first != devId)
      continue;
    Span value;
    if (!findStringValue(old, spans[i], kCrt, value))
      fail(kReplaceText);
    const std::string text = old.substr(0, value.begin) + body + old.substr(value.end);
    const bool ok = commitEdit(configPath, old, text, [&](cpptoml::table& doc) {
      doc.get_table_array(kTokenTable)->get()[i]->insert(kCrt, body);
    });
    if (!ok)
      fail(kReplaceText);
    return;
  }
  fail(kReplaceText);
}

void TolvoConfig::updateCertificateInConfiguration(const std::string& certDud)
{
  const corehandles::CoreCertificate cert(certDud);
  unsigned char id[20];
  if (cert.get() == nullptr || !keyIdOf(*cert.get(), id))
    fail(kCertReadText);
  for (const auto& token : tokens) {
    const corehandles::CoreCertificate stored(wrapDud(token.second));
    if (stored.get() == nullptr)
      continue;
    unsigned char other[20];
    const bool match = keyIdOf(*stored.get(), other)
                           ? std::memcmp(id, other, sizeof id) == 0
                           : stored.get()->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey ==
                                 cert.get()->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
    if (match) {
      updateCertificateInConfiguration(token.first, certDud);
      return;
    }
  }
  fail(kReplaceText);
}

void TolvoConfig::updateCertificateInConfiguration(const SignedCertificate& certificate)
{
  std::vector<char> der;
  certificate.writeToVector(der);
  char* text = nullptr;
  long length = 0;
  if (der.empty() || mrvBase64EncodeMem(der.data(), static_cast<long>(der.size()), &text, &length, 0) != 0 ||
      text == nullptr) {
    if (text != nullptr)
      (void)mrvDeleteBufferAPI(text, length);
    fail(kCertReadText);
  }
  const std::string base64(text, static_cast<size_t>(length));
  (void)mrvDeleteBufferAPI(text, length);
  updateCertificateInConfiguration(wrapDud(base64));
}

bool TolvoConfig::isCertInConfiguration(const SignedCertificate* certificate)
{
  readTokens();
  if (certificate == nullptr)
    return false;
  for (const auto& token : tokens) {
    const corehandles::CoreCertificate stored(wrapDud(token.second));
    if (stored.get() != nullptr &&
        stored.get()->tbsCertificate.serialNumber == certificate->tbsCertificate.serialNumber)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- proxy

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
  // A file that does not parse stays as it is, even where the new lines
  // would make it parse: what it holds cannot be checked to survive.
  std::shared_ptr<cpptoml::table> before;
  if (exists) {
    try {
      before = novaricloud::parseCloudConfigText(old);
    } catch (const std::exception&) {
      wipe(old);
      return false;
    }
  }

  const std::vector<HeaderLine> headers = headerLines(old);
  size_t begin = old.size();
  size_t end = old.size();
  bool found = false;
  for (size_t i = 0; i < headers.size(); ++i) {
    if (!namesTable(headers[i].name, kProxyTable))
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
    // Every other table and key as before.
    if (ok && before)
      ok = othersOf(*before) == othersOf(*root);
  } catch (const std::exception&) {
    ok = false;
  }
  ok = ok && replaceIfUnchanged(configPath, old, text, nullptr);
  wipe(text);
  wipe(old);
  return ok;
}
