#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"

#include <cpptoml.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Base64.h"
#include "StrUtils.h"

namespace novaricloud {

namespace {

// Nesting the parser and writer accept (they recurse per level).
constexpr int MaxDepth = 32;
constexpr unsigned MaxAttributeHexBytes = 1024;

const char* kindName(CloudType kind)
{
  switch (kind) {
  case SEAL: return "SEAL";
  case SIGN: return "SIGN";
  default: return "BOTH";
  }
}

// Refuses text whose brackets or dotted keys nest deeper than the parser,
// the writer and the destructors of the tree may safely recurse. Only the
// brackets the parser nests on count: a table header's, which ends with its
// line, and a value's arrays and inline tables; a bracket in a bare key is
// one of the key's characters.
void checkNesting(const std::string& text)
{
  enum { Normal, Comment, Basic, Literal, MlBasic, MlLiteral } state = Normal;
  int depth = 0;
  int dots = 0;
  bool value = false;       // after the line's '=', or inside an open array
  bool lineStart = true;    // nothing but blanks so far on the line
  bool headerLine = false;  // the line opened a table header
  auto endLine = [&] {
    dots = 0;
    if (headerLine) depth = 0;
    value = depth > 0;
    lineStart = true;
    headerLine = false;
  };
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const bool blank = c == ' ' || c == '\t' || c == '\r';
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
        if (value || depth > 0 || (c == '[' && lineStart)) {
          if (++depth > MaxDepth) throw cpptoml::parse_exception("configuration nested too deeply");
          headerLine = headerLine || !value;
        }
        dots = 0;
      } else if (c == ']' || c == '}') {
        if (depth > 0) --depth;
      } else if (c == '.') {
        // Dots of one key or header (a number or time holds one at most).
        if (++dots > MaxDepth) throw cpptoml::parse_exception("configuration key nested too deeply");
      } else if (c == '\n') {
        endLine();
      } else if (c == '=') {
        dots = 0;
        value = true;
      } else if (c == ',') {
        dots = 0;
      }
      lineStart = lineStart && (blank || c == '\n');
      break;
    case Comment:
      if (c == '\n') {
        state = Normal;
        endLine();
      }
      break;
    case Basic:
      if (c == '\\')
        ++i;
      else if (c == '"' || c == '\n')
        state = Normal;
      break;
    case Literal:
      if (c == '\'' || c == '\n') state = Normal;
      break;
    case MlBasic:
      if (c == '\\')
        ++i;
      else if (text.compare(i, 3, "\"\"\"") == 0) {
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
  }
}

std::string hexKey(CK_ATTRIBUTE_TYPE type)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lx", static_cast<unsigned long>(type));
  return buf;
}

std::string hexValue(const unsigned char* data, size_t length)
{
  if (length == 0) return std::string();
  std::string out(length * 2, '\0');
  const int n = Bin2Hex(data, static_cast<int>(length), &out[0], nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

CK_ATTRIBUTE_TYPE parseHexKey(const std::string& key)
{
  if (key.empty() || key.size() > 16 || key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw std::runtime_error("invalid attribute type " + key);
  return static_cast<CK_ATTRIBUTE_TYPE>(std::stoull(key, nullptr, 16));
}

}  // namespace

std::string createKeyPath(const std::string& table, const std::string& key) { return table + "." + key; }

std::shared_ptr<cpptoml::table> parseCloudConfigText(const std::string& text)
{
  if (text.size() > CloudConfig::MaxFileSize) throw cpptoml::parse_exception("configuration file too large");
  checkNesting(text);
  std::istringstream in(text);
  cpptoml::parser p(in);
  return p.parse();
}

std::shared_ptr<cpptoml::table> parseCloudConfigFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) throw cpptoml::parse_exception(path + " could not be opened for parsing");
  std::string text;
  char buf[8192];
  while (file.read(buf, sizeof buf) || file.gcount() > 0) {
    text.append(buf, static_cast<size_t>(file.gcount()));
    if (text.size() > CloudConfig::MaxFileSize) throw cpptoml::parse_exception("configuration file too large");
  }
  if (file.bad()) throw cpptoml::parse_exception(path + " could not be read");
  return parseCloudConfigText(text);
}

CloudConfig::CloudConfig(const std::string& path) : logger("CloudConfig : ")
{
  reload(path);
  logger.EnableByState(StateDebug, true);
}

void CloudConfig::clear()
{
  signTokens.clear();
  sealTokens.clear();
  sealCaCrt.clear();
  signCaCrt.clear();
  sealUrl.clear();
  signUrl.clear();
  sealTlsCert.clear();
  signTlsCert.clear();
  sealTlsSub.clear();
  signTlsSub.clear();
  hidePhysTokens = false;
  onlyDynamicDevId = false;
  noNet = false;
  proxyHost.clear();
  proxyPort = 0;
  proxyUser.clear();
  proxyPassword.clear();
}

void CloudConfig::reloadCommonConfig(const cpptoml::table& root, CloudType kind)
{
  const std::string& name = kind == SEAL ? kVardo : kind == SIGN ? kTolvo : kCommon;
  logger.LogEntry("reloadCommonConfig", StateDebug, CKR_OK, "confName=%s", name.c_str());
  struct Field {
    const std::string& key;
    std::string& seal;
    std::string& sign;
  };
  const Field fields[] = {{kUrl, sealUrl, signUrl},
                          {kCaCrt, sealCaCrt, signCaCrt},
                          {kTlsCert, sealTlsCert, signTlsCert},
                          {kTlsSub, sealTlsSub, signTlsSub}};
  for (const Field& f : fields) {
    auto v = root.get_qualified_as<std::string>(createKeyPath(name, f.key));
    if (!v || v->empty()) continue;
    if (kind != SIGN) f.seal = *v;
    if (kind != SEAL) f.sign = *v;
  }
}

void CloudConfig::reloadSealConfig(const cpptoml::table& root)
{
  logger.LogEntry("reloadSealConfig", StateDebug, CKR_OK, "BEGIN");
  reloadCommonConfig(root, SEAL);
  auto readToken = [this](const cpptoml::table& t) {
    vardoToken token;
    token.devId = t.get_as<std::string>(kDevId).value_or("");
    token.password = t.get_as<std::string>(kPwd).value_or("");
    token.crt = t.get_as<std::string>(kCrt).value_or("");
    token.authTokenFolder = t.get_as<std::string>(kAuthTokenFolder).value_or("");
    if (!token.devId.empty() && !token.password.empty() && !token.crt.empty()) sealTokens.push_back(token);
  };
  if (auto common = root.get_table(kCommon)) readToken(*common);
  if (auto arr = root.get_table_array(kVardo + kToken)) {
    for (const auto& element : *arr) readToken(*element);
    logger.LogEntry("reloadSealConfig", StateDebug, CKR_OK, "END");
  }
}

void CloudConfig::reloadSignConfig(const cpptoml::table& root)
{
  logger.LogEntry("reloadSignConfig", StateDebug, CKR_OK, "BEGIN");
  reloadCommonConfig(root, SIGN);
  if (auto arr = root.get_table_array(kTolvo + kToken)) {
    for (const auto& element : *arr) {
      tolvoToken token;
      token.devId = element->get_as<std::string>(kDevId).value_or("");
      token.crt = element->get_as<std::string>(kCrt).value_or("");
      token.tokenName = element->get_as<std::string>(kTokenName).value_or("");
      if (!token.devId.empty() && !token.crt.empty()) signTokens.push_back(token);
    }
    logger.LogEntry("reloadSignConfig", StateDebug, CKR_OK, "END");
  }
}

bool CloudConfig::reload(const std::string& path)
{
  clear();
  try {
    auto root = parseCloudConfigFile(path);
    reloadCommonConfig(*root, BOTH);
    auto flag = [&](const std::string& key) {
      auto v = root->get_qualified_as<int64_t>(createKeyPath(kCommon, key));
      return v && *v != 0;
    };
    hidePhysTokens = flag(kHidePhysTokens);
    onlyDynamicDevId = flag(kOnlyDynamicDevId);
    noNet = flag(kNoNet);
    proxyHost = root->get_qualified_as<std::string>(createKeyPath(kProxy, kHost)).value_or("");
    proxyUser = root->get_qualified_as<std::string>(createKeyPath(kProxy, kUser)).value_or("");
    proxyPassword = root->get_qualified_as<std::string>(createKeyPath(kProxy, kPassword)).value_or("");
    // An integer beyond 32 bits throws here and ends the reload.
    proxyPort = root->get_qualified_as<int>(createKeyPath(kProxy, kPort)).value_or(0);
    reloadSealConfig(*root);
    reloadSignConfig(*root);
  } catch (const std::exception& e) {
    logger.LogEntry("reload", StateError, CKR_GENERAL_ERROR, "errorMsg=%s", e.what());
    clear();
    return false;
  }
  fileName = path;
  return usable();
}

bool CloudConfig::usable()
{
  if (signTokens.empty() && sealTokens.empty()) {
    fileName.clear();
    return false;
  }
  if (!signTokens.empty() && signUrl.empty()) return false;
  if (!sealTokens.empty() && sealUrl.empty()) return false;
  return true;
}

bool CloudConfig::validCofiguration() { return usable(); }

static const std::string& pick(CloudType kind, const std::string& seal, const std::string& sign)
{
  static const std::string empty;
  return kind == SEAL ? seal : kind == SIGN ? sign : empty;
}

const std::string& CloudConfig::getUrl(CloudType kind) const { return pick(kind, sealUrl, signUrl); }
const std::string& CloudConfig::getCaCrt(CloudType kind) const { return pick(kind, sealCaCrt, signCaCrt); }
const std::string& CloudConfig::getTlsCert(CloudType kind) const { return pick(kind, sealTlsCert, signTlsCert); }
const std::string& CloudConfig::getTlsSub(CloudType kind) const { return pick(kind, sealTlsSub, signTlsSub); }

bool CloudConfig::getObject(std::string table, std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>>& out)
{
  auto root = parseCloudConfigFile(fileName);
  auto t = root->get_table(table);
  if (!t) return false;
  for (const auto& entry : *t) {
    if (entry.second->is_table() || entry.second->is_table_array()) continue;
    const CK_ATTRIBUTE_TYPE type = parseHexKey(entry.first);
    std::vector<unsigned char> bytes;
    if (auto s = entry.second->as<std::string>()) {
      const std::string& text = s->get();
      if (text.size() > static_cast<size_t>(INT32_MAX)) throw std::runtime_error("attribute value too long");
      unsigned char buf[MaxAttributeHexBytes];
      const int n = Hex2Bin(text.data(), static_cast<int>(text.size()), buf, sizeof buf);
      if (n < 0) throw std::runtime_error("invalid hexadecimal value of attribute " + entry.first);
      bytes.assign(buf, buf + n);
    }
    out[type] = std::move(bytes);
  }
  return true;
}

namespace {

// The configuration file's lock for a read-modify-write; false (with the
// error) when the file exists and another writer keeps it.
bool lockForUpdate(const ConfigFileLock& lock, const std::string& path, std::string& error)
{
  if (lock.held || ::access(path.c_str(), F_OK) != 0) return true;
  error = "configuration file " + path + " is locked by another writer";
  return false;
}

}  // namespace

bool CloudConfig::writeFile(const cpptoml::table& root, std::string& error)
{
  const std::string failText = "unable to open configuration file " + fileName;
  // A link to the file stays a link: the file it names is replaced.
  std::string target = fileName;
  if (char* real = ::realpath(fileName.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat st;
  mode_t mode = 0600;
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed) mode = st.st_mode & 07777;
  std::ostringstream text;
  text << root;
  const std::string data = text.str();
  // The writer cannot render every document it reads (an array holding
  // inline tables): never replace the file by text that does not read back.
  try {
    parseCloudConfigText(data);
  } catch (const std::exception& e) {
    error = std::string("configuration can not be written back: ") + e.what();
    return false;
  }
  std::string tmp = target + ".XXXXXX";
  const int fd = ::mkstemp(&tmp[0]);
  if (fd < 0) {
    error = failText;
    return false;
  }
  // The owner is kept where the process may keep it; the mode always.
  if (existed && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) (void)!::fchown(fd, st.st_uid, st.st_gid);
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < data.size()) {
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    error = failText;
    return false;
  }
  // Make the rename itself durable.
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool CloudConfig::updateObject(const std::string& table, const char* value, CK_ULONG length, CK_ATTRIBUTE_TYPE type,
                               std::string& error)
{
  try {
    if (length > MaxFieldSize) {
      error = "object over size. Max field size " + std::to_string(MaxFieldSize);
      return false;
    }
    if (!value && length != 0) {
      error = "invalid attribute value";
      return false;
    }
    // The read and the replace under the writers' one lock: no update of
    // another program in between is lost.
    const ConfigFileLock lock(fileName);
    if (!lockForUpdate(lock, fileName, error)) return false;
    auto root = parseCloudConfigFile(fileName);
    if (!root) return false;
    auto t = root->get_table(table);
    if (!t) return false;
    const std::string key = hexKey(type);
    t->erase(key);
    t->insert(key, hexValue(reinterpret_cast<const unsigned char*>(value), length));
    return writeFile(*root, error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool CloudConfig::saveObject(const std::string& table, const CK_ATTRIBUTE* attributes, CK_ULONG count,
                             std::string& error)
{
  try {
    const ConfigFileLock lock(fileName);
    if (!lockForUpdate(lock, fileName, error)) return false;
    auto root = parseCloudConfigFile(fileName);
    if (!root) {
      error = "can not parse conf file " + fileName;
      return false;
    }
    if (count != 0 && !attributes) {
      error = "invalid attribute value";
      return false;
    }
    auto t = cpptoml::make_table();
    for (CK_ULONG i = 0; i < count; ++i) {
      const CK_ATTRIBUTE& a = attributes[i];
      if (a.ulValueLen > MaxFieldSize) {
        error = "object over size. Max field size " + std::to_string(MaxFieldSize);
        return false;
      }
      if (!a.pValue && a.ulValueLen != 0) {
        error = "invalid attribute value";
        return false;
      }
      const std::string key = hexKey(a.type);
      t->erase(key);
      t->insert(key, hexValue(static_cast<const unsigned char*>(a.pValue), a.ulValueLen));
    }
    root->erase(table);
    root->insert(table, t);
    return writeFile(*root, error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool CloudConfig::saveCaCert(const std::string& devId, CloudType kind, const CK_ATTRIBUTE* attributes,
                             CK_ULONG count, std::string& error)
{
  logger.LogEntry("saveCaCert", StateDebug, CKR_OK, "devId=%s, type=%s, ulCount=%lu", devId.c_str(), kindName(kind),
                  static_cast<unsigned long>(count));
  try {
    const ConfigFileLock lock(fileName);
    if (!lockForUpdate(lock, fileName, error)) return false;
    auto root = parseCloudConfigFile(fileName);
    if (!root) {
      error = "can not parse conf file " + fileName;
      return false;
    }
    const std::string& name = kind == SEAL ? kVardo : kind == SIGN ? kTolvo : kCommon;
    auto t = root->get_table(name);
    if (!t) t = root->get_table(kCommon);
    if (!t) {
      error = "missing table " + kCommon + " in " + fileName;
      logger.LogEntry("saveCaCert", StateError, CKR_GENERAL_ERROR, "errorMsg=%s", error.c_str());
      return false;
    }
    const CK_ATTRIBUTE* value = nullptr;
    for (CK_ULONG i = 0; attributes && i < count && !value; ++i)
      if (attributes[i].type == CKA_VALUE) value = &attributes[i];
    if (!value) {
      error = "missing value" + fileName;
      logger.LogEntry("saveCaCert", StateError, CKR_GENERAL_ERROR, "errorMsg=%s", error.c_str());
      return false;
    }
    if ((!value->pValue && value->ulValueLen != 0) || value->ulValueLen > static_cast<CK_ULONG>(INT32_MAX / 2)) {
      error = "Invalid b64 conversion";
      logger.LogEntry("saveCaCert", StateError, CKR_GENERAL_ERROR, "errorMsg=%s", error.c_str());
      return false;
    }
    std::string b64((value->ulValueLen + 2) / 3 * 4, '\0');
    const long n = value->ulValueLen == 0 ? 0 :
      base64_encode_buffer(value->pValue, static_cast<long>(value->ulValueLen), &b64[0]);
    if (n < 0 || (n == 0 && value->ulValueLen != 0)) {
      error = "Invalid b64 conversion";
      logger.LogEntry("saveCaCert", StateError, CKR_GENERAL_ERROR, "errorMsg=%s", error.c_str());
      return false;
    }
    b64.resize(static_cast<size_t>(n));
    t->erase(kCaCrt);
    t->insert(kCaCrt, b64);
    if (!writeFile(*root, error)) {
      logger.LogEntry("saveCaCert", StateError, CKR_GENERAL_ERROR, "errorMsg=%s", error.c_str());
      return false;
    }
    logger.LogEntry("saveCaCert", StateDebug, CKR_OK, "SUCCESS");
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    logger.LogEntry("saveCaCert", StateError, CKR_GENERAL_ERROR, "handle exception : errorMsg=%s", error.c_str());
    return false;
  }
}

}  // namespace novaricloud
