/*
 * Implements the settings that the typed profiles share: numbered attributes, database
 * configuration, accepted key usages, servers, proxy and remote-seal service. Attribute calls
 * enter through setAttr and getAttr, which switch on the id, pass the value to small
 * length-checking helpers and answer with a numeric code, while key-usage and server calls throw
 * MrvApiException. Captions and server names are upper-cased before they are looked up, so callers
 * may use any ASCII case. Servers live in a map keyed by sequence number, and reordering means
 * giving an entry a new number at one end. Nothing locks the profile itself; a mutex guards just
 * the process-wide database directory.
 */
#include "src/src/profiles/mrvprofile_int.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
// GCC 12 reports a false -Wmaybe-uninitialized inside its own <regex> at -O1.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "Logger.h"
#include "StrUtils.h"
#include "src/src/names/conv_xml.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/tsl/tslmanager.h"

namespace {

// Codes returned by the attribute calls: 0 for success, 33 for a refused id, length or value, 34
// for a buffer that is too small, 28 for text without a usable number.
constexpr long kOk = 0;
constexpr long kBadParam = 33;
constexpr long kShortBuffer = 34;
constexpr long kNoNumber = 28;
// Counted in bytes, not characters: a text of 254 bytes is accepted and one of 255 is refused.
// Database attributes bypass this limit because they do not go through setTextAttr.
constexpr std::size_t kMaxText = 254;

// These travel inside MrvApiException and are a separate set from the returned codes above.
constexpr int kApiInvPar = 20;
constexpr int kApiSrvExist = 152;
constexpr int kApiSrvNotFound = 168;
const char* const kSrvNotFoundText = "Brak serwera o zadanej nazwie";

// Works byte by byte under the current C locale. In the default "C" locale only a to z change, so
// the bytes of a multi-byte letter stay as they are. The cast to unsigned char is needed because
// toupper is undefined for negative char values. Null gives an empty text.
std::string upper(const char* text)
{
  std::string out(text ? text : "");
  for (char& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Clears a text that held a secret before its storage is released or reused.
void wipe(std::string& s)
{
  if (!s.empty())
    ZeroizeMemory(&s[0], s.size());
  s.clear();
}

bool debugOn()
{
  Logger& log = Logger::get();
  return log.enabled && log.level > ILogger::Info;
}

void debugLine(const std::string& line)
{
  if (debugOn())
    Logger::get().debug(line.c_str());
}

// The characters that split a profile's node path or a line of its file.
bool isProfileNameAllowed(const char* value, long length)
{
  // A null value is fine when length is 0, since the loop body never runs. Blanks pass here,
  // unlike in server names.
  for (long i = 0; i < length; ++i) {
    const char c = value[i];
    if (c == '\\' || c == '[' || c == ']' || c == '"')
      return false;
  }
  return true;
}

// The same rule as the stored server entries use for their names.
bool isServerNameAllowed(const std::string& name)
{
  if (name.empty())
    return false;
  for (char c : name)
    if (c == '\\' || c == '[' || c == ']' || c == '"' || std::isspace(static_cast<unsigned char>(c)))
      return false;
  return true;
}

// A sequence number one step beyond `from`; 20 when it would leave the int range.
int stepSequence(int from, int step)
{
  // The sum is formed in long long because int overflow is undefined. From INT_MAX a step of 1
  // gives a value that is seen to be out of range and throws instead of wrapping.
  const long long next = static_cast<long long>(from) + step;
  if (next > INT_MAX || next < INT_MIN)
    throw MrvApiException(kApiInvPar);
  return static_cast<int>(next);
}

// Both pointers refer to string literals, so a row owns nothing.
struct BuiltInUsage {
  const char* caption;
  const char* oid;
};

// The constructor feeds each row to addAcceptedExtKeyUsage, which throws on an identifier that
// does not parse or on two captions that clash after upper-casing. A bad row would therefore make
// profiles impossible to construct. A caption becomes a map key exactly as spelled, blanks
// included, apart from its case.
constexpr BuiltInUsage kBuiltInUsages[] = {
    {"Podpisywanie kodu aplikacji", "1.3.6.1.5.5.7.3.3"},
    {"Zabezpieczanie poczty elektronicznej (S/MIME)", "1.3.6.1.5.5.7.3.4"},
    {"Uwierzytelnienie serwera SSL/TLS", "1.3.6.1.5.5.7.3.1"},
    {"Uwierzytelnienie klienta SSL/TLS", "1.3.6.1.5.5.7.3.2"},
    {"Podpisywanie znaczników czasu", "1.3.6.1.5.5.7.3.8"},
    {"Podpisywanie odpowiedzi OCSP", "1.3.6.1.5.5.7.3.9"},
    {" Logowanie karty inteligentnej", "1.3.6.1.4.1.311.20.2.2"},
};

}  // namespace

// Twenty characters plus the terminator. m_tag has 20 bytes, and copies and comparisons use sizeof
// m_tag, so the terminator never takes part.
const char MrvProfile::MRV_PROFILE_MAGIC[21] = "MrvProfile:live#7Q2x";

// Walks the map because its key is the sequence number, not the name. Only the searched name is
// upper-cased here; stored names are compared as they are, so an entry has to be stored
// upper-cased to be found.
std::map<int, SrvParams>::iterator findSrv(std::map<int, SrvParams>& servers, const std::string& name)
{
  const std::string key = upper(name.c_str());
  for (auto it = servers.begin(); it != servers.end(); ++it)
    if (it->second.name == key)
      return it;
  return servers.end();
}

// Must keep the same comparison as findSrv: addSrv uses this one to detect duplicates, while the
// changing methods use the other.
std::map<int, SrvParams>::const_iterator findSrvConst(const std::map<int, SrvParams>& servers,
                                                      const std::string& name)
{
  const std::string key = upper(name.c_str());
  for (auto it = servers.begin(); it != servers.end(); ++it)
    if (it->second.name == key)
      return it;
  return servers.end();
}

MrvProfile::MrvProfile(long type) : m_type(type)
{
  m_dbConfig.setAttr("dbtype", "morvelan");
  std::memcpy(m_tag, MRV_PROFILE_MAGIC, sizeof m_tag);
  for (const BuiltInUsage& u : kBuiltInUsages)
    addAcceptedExtKeyUsage(u.caption, u.oid);
}

MrvProfile::~MrvProfile()
{
  // The tag tells a live profile from a released one.
  std::memset(m_tag, 0, sizeof m_tag);
  wipe(m_proxyPassword);
}

MrvProfile& MrvProfile::operator=(const MrvProfile& other)
{
  // Without this check a self-assignment would wipe the password below and then copy the emptied
  // text onto itself.
  if (this == &other)
    return *this;
  m_name = other.m_name;
  m_type = other.m_type;
  m_rootsFile = other.m_rootsFile;
  m_rootsReg = other.m_rootsReg;
  m_rootsEmptyPassword = other.m_rootsEmptyPassword;
  m_vortaLib = other.m_vortaLib;
  m_extKeyUsages = other.m_extKeyUsages;
  m_servers = other.m_servers;
  m_proxyAddress = other.m_proxyAddress;
  m_proxyPort = other.m_proxyPort;
  m_proxyUser = other.m_proxyUser;
  // Plain assignment could leave the tail of a longer old password in the reused storage, so the
  // old bytes are cleared first.
  wipe(m_proxyPassword);
  m_proxyPassword = other.m_proxyPassword;
  m_dbConfig = other.m_dbConfig;
  m_ignoreSftFile = other.m_ignoreSftFile;
  m_keepSessionOpen = other.m_keepSessionOpen;
  m_selectTolvoLib = other.m_selectTolvoLib;
  m_useSystemProxySettings = other.m_useSystemProxySettings;
  m_noProxyList = other.m_noProxyList;
  m_vardoAddress = other.m_vardoAddress;
  m_vardoSealId = other.m_vardoSealId;
  m_vardoUser = other.m_vardoUser;
  std::copy(std::begin(other.m_extraTexts), std::end(other.m_extraTexts), std::begin(m_extraTexts));
  // The tag goes along, so a copy passes isValidMrvProfile exactly when its source does.
  std::memcpy(m_tag, other.m_tag, sizeof m_tag);
  return *this;
}

bool MrvProfile::isValidMrvProfile() const
{
  return std::memcmp(m_tag, MRV_PROFILE_MAGIC, sizeof m_tag) == 0;
}

// --- attribute helpers

long MrvProfile::copyOut(const char* data, std::size_t size, char* buffer, long* length)
{
  if (static_cast<unsigned long>(*length) < size) {
    if (buffer)
      return kShortBuffer;
    *length = static_cast<long>(size);
    return kOk;
  }
  *length = static_cast<long>(size);
  if (buffer && size)
    std::memcpy(buffer, data, size);
  return kOk;
}

bool MrvProfile::readFlag(const char* value, long length, bool& out)
{
  // The value is the raw 8 bytes of an integer in the machine's byte order, not text. On refusal
  // out is untouched, so the member keeps its former setting.
  if (length != 8 || !value)
    return false;
  int64_t v;
  // memcpy is used because the caller's buffer need not be aligned for an int64_t.
  std::memcpy(&v, value, 8);
  if (v != 0 && v != 1)
    return false;
  out = v == 1;
  return true;
}

long MrvProfile::flagOut(bool flag, char* buffer, long* length)
{
  if (*length < 8)
    return kShortBuffer;
  if (!buffer)
    return kOk;
  // The entire buffer is zeroed, so with a length of 16 the flag fills the first 8 bytes and the
  // rest are 0. *length stays as the caller gave it.
  std::memset(buffer, 0, static_cast<std::size_t>(*length));
  const int64_t v = flag ? 1 : 0;
  std::memcpy(buffer, &v, 8);
  return kOk;
}

bool MrvProfile::readInt64(const char* value, long length, int64_t& out)
{
  if (length != 8 || !value)
    return false;
  std::memcpy(&out, value, 8);
  return true;
}

long MrvProfile::setTextAttr(std::string& member, const char* value, long length)
{
  // Through the unsigned cast a negative length also counts as too long.
  if (static_cast<unsigned long>(length) > kMaxText)
    return kBadParam;
  member.assign(value ? value : "", value ? static_cast<std::size_t>(length) : 0);
  return kOk;
}

// --- attributes

long MrvProfile::setAttr(long id, const char* value, long length)
{
  // Null is accepted only with length 0, which lets a caller empty a text attribute. The helpers
  // below rely on this check when they build strings from value and length.
  if (id < 0 || id > MRVPROFILE_ATTR_MAX || length < 0 || (!value && length != 0))
    return kBadParam;
  switch (id) {
  case MRVPROFILE_ATTR_NAME:
    if (!isProfileNameAllowed(value, length))
      return kBadParam;
    return setTextAttr(m_name, value, length);
  case MRVPROFILE_ATTR_DB: return setDbAttr("db", value, length);
  case MRVPROFILE_ATTR_DB_TYPE: return setDbAttr("dbtype", value, length);
  case MRVPROFILE_ATTR_DB_NAME: return setDbAttr("dbname", value, length);
  case MRVPROFILE_ATTR_DB_LOGIN: return setDbAttr("dblogin", value, length);
  case MRVPROFILE_ATTR_DB_PASS: return setDbAttr("dbpass", value, length);
  case MRVPROFILE_ATTR_ROOTS_FILE:
    // The roots come either from a file or from a registry entry, so setting one clears the other.
    m_rootsReg.clear();
    return setTextAttr(m_rootsFile, value, length);
  case MRVPROFILE_ATTR_ROOTS_REG:
    m_rootsFile.clear();
    return setTextAttr(m_rootsReg, value, length);
  case MRVPROFILE_ATTR_VORTA_LIB: return setTextAttr(m_vortaLib, value, length);
  case MRVPROFILE_ATTR_IGNORE_SFT_FILE: return readFlag(value, length, m_ignoreSftFile) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_KEEP_SESSION_OPEN: return readFlag(value, length, m_keepSessionOpen) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_SELECT_TOLVO_LIB: return readFlag(value, length, m_selectTolvoLib) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD:
    return readInt64(value, length, m_rootsEmptyPassword) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_USER_ID: return setTextAttr(m_extraTexts[0], value, length);
  case MRVPROFILE_ATTR_DOMAIN_ID: return setTextAttr(m_extraTexts[1], value, length);
  default:
    // Slots 0 and 1 of m_extraTexts belong to the user and domain ids, hence the offset of 2. With
    // the first id at 46, as the field's own list has it, 46 lands in slot 2 and 52 in slot 8, the
    // last of nine. Raising 52 needs a larger array and the same change in getAttr.
    if (id >= MRVPROFILE_ATTR_CA_NAME && id <= 52)
      return setTextAttr(m_extraTexts[id - MRVPROFILE_ATTR_CA_NAME + 2], value, length);
    return kBadParam;
  }
}

long MrvProfile::setAttr(long id, const std::string& value)
{
  // The call is virtual, so a typed profile's override of the pointer form also receives values
  // given as strings or numbers.
  return setAttr(id, value.data(), static_cast<long>(value.size()));
}

long MrvProfile::setAttr(long id, long value)
{
  try {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return setAttr(id, std::string(text));
  } catch (...) {
    return kBadParam;
  }
}

long MrvProfile::getAttr(long id, char* buffer, long* length) const
{
  if (badLength(length) || id < 0 || id > MRVPROFILE_ATTR_MAX)
    return kBadParam;
  // Follows the protocol of copyOut for a fixed 8-byte value: a null buffer with too little length
  // learns the size 8, a real buffer that is too small gets 34.
  auto int64Out = [&](int64_t v) -> long {
    if (*length < 8) {
      if (buffer)
        return kShortBuffer;
      *length = 8;
      return kOk;
    }
    *length = 8;
    if (buffer)
      std::memcpy(buffer, &v, 8);
    return kOk;
  };
  switch (id) {
  case MRVPROFILE_ATTR_NAME: return copyOut(m_name, buffer, length);
  case MRVPROFILE_ATTR_TYPE: return int64Out(m_type);
  case MRVPROFILE_ATTR_DB: return copyDbAttr("db", buffer, length);
  case MRVPROFILE_ATTR_DB_TYPE: return copyDbAttr("dbtype", buffer, length);
  case MRVPROFILE_ATTR_DB_NAME: return copyDbAttr("dbname", buffer, length);
  case MRVPROFILE_ATTR_DB_LOGIN: return copyDbAttr("dblogin", buffer, length);
  case MRVPROFILE_ATTR_DB_PASS: return copyDbAttr("dbpass", buffer, length);
  case MRVPROFILE_ATTR_ROOTS_FILE: return copyOut(m_rootsFile, buffer, length);
  case MRVPROFILE_ATTR_ROOTS_REG: return copyOut(m_rootsReg, buffer, length);
  case MRVPROFILE_ATTR_VORTA_LIB: return copyOut(m_vortaLib, buffer, length);
  case MRVPROFILE_ATTR_TYPE_TEXT: return copyOut(std::to_string(m_type), buffer, length);
  case MRVPROFILE_ATTR_IGNORE_SFT_FILE: return flagOut(m_ignoreSftFile, buffer, length);
  case MRVPROFILE_ATTR_KEEP_SESSION_OPEN: return flagOut(m_keepSessionOpen, buffer, length);
  case MRVPROFILE_ATTR_SELECT_TOLVO_LIB: return flagOut(m_selectTolvoLib, buffer, length);
  case MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD: return int64Out(m_rootsEmptyPassword);
  case MRVPROFILE_ATTR_USER_ID: return copyOut(m_extraTexts[0], buffer, length);
  case MRVPROFILE_ATTR_DOMAIN_ID: return copyOut(m_extraTexts[1], buffer, length);
  default:
    if (id >= MRVPROFILE_ATTR_CA_NAME && id <= 52)
      return copyOut(m_extraTexts[id - MRVPROFILE_ATTR_CA_NAME + 2], buffer, length);
    return kBadParam;
  }
}

long MrvProfile::getAttr(long id, std::string& out) const
{
  out.clear();
  long size = 0;
  // The first call asks only for the size and the second fetches the bytes. For an empty value the
  // second call again passes null and simply succeeds with size 0.
  long rc = getAttr(id, nullptr, &size);
  if (rc != kOk)
    return rc;
  std::vector<char> buf(static_cast<std::size_t>(size));
  rc = getAttr(id, buf.empty() ? nullptr : buf.data(), &size);
  // The size reported by the second call is capped by the buffer, so the text never extends past
  // the bytes allocated.
  if (rc == kOk)
    out.assign(buf.data(), std::min(buf.size(), static_cast<std::size_t>(size)));
  return rc;
}

long MrvProfile::getAttr(long id, std::vector<char>& out) const
{
  out.clear();
  long size = 0;
  long rc = getAttr(id, nullptr, &size);
  if (rc != kOk)
    return rc;
  out.resize(static_cast<std::size_t>(size));
  rc = getAttr(id, out.empty() ? nullptr : out.data(), &size);
  if (rc == kOk)
    out.resize(std::min(out.size(), static_cast<std::size_t>(size)));
  return rc;
}

long MrvProfile::getAttr(long id, long& out) const
{
  std::string text;
  const long rc = getAttr(id, text);
  if (rc != kOk)
    return rc;
  // strtol skips leading blanks and stops at the first non-digit, so "12abc" yields 12, while
  // "abc" or an empty text leaves end at begin and gives 28. On failure out keeps its value.
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE)
    return kNoNumber;
  out = v;
  return kOk;
}

namespace {
// Guards the two variables below, which all profiles in the process share.
std::mutex g_dbInstDirMutex;
std::string g_dbInstDir;
// Kept apart from the text so that an empty path can be a valid override: after setting "" the
// getter returns true with an empty text, after setting null it returns false.
bool g_dbInstDirSet = false;
}  // namespace

bool MrvProfile::getDefaultDbInstDir(std::string& out)
{
  std::lock_guard<std::mutex> lock(g_dbInstDirMutex);
  if (!g_dbInstDirSet)
    return false;
  out = g_dbInstDir;
  return true;
}

void MrvProfile::setDefaultDbInstDir(const char* path)
{
  std::lock_guard<std::mutex> lock(g_dbInstDirMutex);
  g_dbInstDirSet = path != nullptr;
  g_dbInstDir = path != nullptr ? path : "";
}

// Pieces are neither trimmed nor dropped: "a;;b" gives "a", "" and "b", and "a;" gives "a" and "".
// The final push after the loop is what makes the result non-empty even for an empty list.
std::vector<std::string> MrvProfile::splitLibs(std::string list)
{
  std::vector<std::string> libs;
  std::size_t start = 0;
  for (std::size_t pos; (pos = list.find(';', start)) != std::string::npos; start = pos + 1)
    libs.push_back(list.substr(start, pos - start));
  libs.push_back(list.substr(start));
  return libs;
}

// --- database configuration

long MrvProfile::setDbAttr(const char* name, const char* value, long length)
{
  try {
    // The value comes with a length and need not be terminated, so it is copied before c_str is
    // used. A zero byte inside it ends the text that the configuration receives.
    const std::string text(value ? value : "", value ? static_cast<std::size_t>(length) : 0);
    m_dbConfig.setAttr(name, text.c_str());
    return kOk;
  } catch (...) {
    return kBadParam;
  }
}

long MrvProfile::copyDbAttr(const char* name, char* buffer, long* length) const
{
  if (badLength(length))
    return kBadParam;
  std::string value;
  try {
    // Values are read from the current factory. A missing factory or a failing lookup throws
    // inside the try, and the caller sees 33 like any other refusal.
    const auto* factory = m_dbConfig.getCurrentFactory();
    if (!factory)
      throwNoCfgParamException("dbtype");
    const std::string key = dbcfg::lower(name);
    if (key == "dbtype")
      value = factory->getDbType();
    else
      factory->getAttr(key.c_str(), value);
  } catch (...) {
    return kBadParam;
  }
  return copyOut(value, buffer, length);
}

// --- accepted extended key usages

void MrvProfile::addAcceptedExtKeyUsage(const char* caption, const char* oidText)
{
  // Checks run before the map is touched, so a throw leaves the accepted usages unchanged.
  ASNobjectId oid;
  if (!oidText || !oid.build(oidText))
    throw MrvApiException(kApiInvPar, "Niepoprawny identyfikator rozszerzenia");
  if (!caption || !*caption)
    throw MrvApiException(kApiInvPar, "Brak nazwy rozszerzenia");
  const std::string key = upper(caption);
  auto it = m_extKeyUsages.find(key);
  if (it != m_extKeyUsages.end()) {
    // Adding the same caption with the same identifier again is harmless; only a different
    // identifier under a kept caption is an error, since replacing it silently would change what
    // the caption accepts.
    if (it->second == oid)
      return;
    throw MrvApiException(kApiInvPar, "Rozszerzenie extKeyUsage o zadanej nazwie i różnej wartości już istnieje");
  }
  m_extKeyUsages.emplace(key, oid);
}

void MrvProfile::delAcceptedExtKeyUsage(const char* caption)
{
  // An unknown caption is ignored without an error, and so is null, because it becomes an empty
  // key, which the add method refuses to store.
  m_extKeyUsages.erase(upper(caption));
}

long MrvProfile::getAcceptedExtKeyUsagesCount() const
{
  return static_cast<long>(m_extKeyUsages.size());
}

void MrvProfile::getAcceptedExtKeyUsage(long index, std::string& caption, ASNobjectId& oid) const
{
  if (index < 0 || index >= getAcceptedExtKeyUsagesCount())
    throw MrvApiException(kApiInvPar, "Niepoprawny indeks");
  // The index follows the sorted order of the upper-cased captions, not the order of adding, so
  // adding or deleting a usage can shift it. The caption comes back upper-cased.
  auto it = m_extKeyUsages.begin();
  std::advance(it, index);
  caption = it->first;
  oid = it->second;
}

// --- servers

void MrvProfile::addSrv(const SrvParams& server)
{
  if (!isServerNameAllowed(server.name))
    throw MrvApiException(kApiInvPar, "Niedozwolony znak w nazwie serwera");
  if (::findSrvConst(m_servers, server.name) != m_servers.end()) {
    Logger::get().warning("MrvProfile::addSrv server exists");
    throw MrvApiException(kApiSrvExist);
  }
  // New servers go to the end: the first gets 1, and after numbers 1, 2 and 5 the next gets 6.
  // Gaps are not refilled, since the order alone matters.
  const int sequence = m_servers.empty() ? 1 : stepSequence(m_servers.rbegin()->first, 1);
  SrvParams copy(server);
  // Lookups compare against an upper-cased name, so the stored copy has to be upper-cased for them
  // to find it.
  copy.name = upper(server.name.c_str());
  m_servers.emplace(sequence, std::move(copy));
}

void MrvProfile::updateSrv(const SrvParams& server)
{
  auto it = ::findSrv(m_servers, server.name);
  if (it == m_servers.end()) {
    Logger::get().error("MrvProfile::updateSrv No server with the specified name");
    throw MrvApiException(kApiSrvNotFound, kSrvNotFoundText);
  }
  it->second = server;
}

void MrvProfile::delSrv(const char* name)
{
  auto it = ::findSrv(m_servers, name ? name : "");
  // A null name is looked up as an empty one, and addSrv accepts no empty name.
  if (it == m_servers.end())
    throw MrvApiException(kApiSrvNotFound, kSrvNotFoundText);
  m_servers.erase(it);
}

void MrvProfile::moveSrvFirst(const char* name)
{
  auto it = ::findSrv(m_servers, name ? name : "");
  if (it == m_servers.end())
    throw MrvApiException(kApiSrvNotFound, kSrvNotFoundText);
  // Computed before anything is erased, so a sequence out of range throws with the map intact.
  // With servers 1, 2 and 3, moving the third gives it 0, and the next move to the front gives -1;
  // negative numbers are normal here.
  const int sequence = stepSequence(m_servers.begin()->first, -1);
  // The entry is copied out first because erase destroys it. The new number lies below the former
  // smallest one, so emplace cannot meet an existing key.
  SrvParams moved(it->second);
  m_servers.erase(it);
  m_servers.emplace(sequence, std::move(moved));
}

void MrvProfile::moveSrvLast(const char* name)
{
  auto it = ::findSrv(m_servers, name ? name : "");
  if (it == m_servers.end())
    throw MrvApiException(kApiSrvNotFound, kSrvNotFoundText);
  // Mirror of moveSrvFirst: the number is taken past the current last one. A server that is
  // already last still moves on, for example from 3 to 4, which leaves the order as it was.
  const int sequence = stepSequence(m_servers.rbegin()->first, 1);
  SrvParams moved(it->second);
  m_servers.erase(it);
  m_servers.emplace(sequence, std::move(moved));
}

bool MrvProfile::findSrv(const char* name, SrvParams* out) const
{
  // The scope operator is needed in these methods because the member findSrv hides the free
  // function of that name. A null out turns the call into a plain test for existence.
  auto it = ::findSrvConst(m_servers, name ? name : "");
  if (it == m_servers.end())
    return false;
  if (out)
    *out = it->second;
  return true;
}

void MrvProfile::getSrvListForCa(const std::string& caName, ServerUsage usage, std::map<int, SrvParams>& out) const
{
  // Matches are added to out without clearing it; an entry already there under the same sequence
  // number is overwritten.
  for (const auto& entry : m_servers) {
    const SrvParams& s = entry.second;
    if (s.usage == usage && (caName.empty() || s.caName == caName))
      out[entry.first] = s;
  }
}

void MrvProfile::getServerIterator(ServerUsage usage, const DistinguishedName* ca, long* count,
                                   ServerIterator** out) const
{
  // With a CA given, its name is turned into XML text and compared exactly with the server's
  // caName, so that field has to hold the same text form to match. Unlike in getSrvListForCa, an
  // empty text here does not mean every CA; a null ca does.
  std::string caText;
  if (ca)
    DnToXmlString(ca, caText);
  std::vector<SrvParams> copies;
  for (const auto& entry : m_servers) {
    const SrvParams& s = entry.second;
    if (s.usage == usage && (!ca || s.caName == caText))
      copies.push_back(s);
  }
  if (count)
    *count = static_cast<long>(copies.size());
  // The iterator holds its own copies, so later changes to the profile do not disturb a walk. With
  // a null out none is created and the call only counts.
  if (out)
    *out = new ServerIterator(std::move(copies));
}

SrvParams MrvProfile::getNextServer(ServerIterator* it) const
{
  if (!it || it->atEnd())
    throw MrvApiException(kApiInvPar);
  // The copy is taken before the step, because advancing changes what current refers to. With two
  // servers, two calls succeed and the third throws, so callers test atEnd or use the count.
  SrvParams copy(it->current());
  it->advance();
  return copy;
}

SrvParams MrvProfile::getServer(const ServerIterator* it) const
{
  if (!it || it->atEnd())
    throw MrvApiException(kApiInvPar);
  return it->current();
}

// --- proxy

void MrvProfile::insertProxy(const char* address, int port, const char* user, const char* password)
{
  m_proxyAddress = address ? address : "";
  m_proxyPort = port;
  m_proxyUser = user ? user : "";
  wipe(m_proxyPassword);
  m_proxyPassword = password ? password : "";
  TSLManager* tsl = TSLManager::getInstance();
  std::string a, u, p;
  int po = 0;
  // The manager is updated only when one of the four values differs. If they agree, setProxy is
  // not called and the use-system-settings flag keeps its state.
  tsl->getProxy(a, po, u, p);
  if (a != m_proxyAddress || po != m_proxyPort || u != m_proxyUser || p != m_proxyPassword) {
    tsl->setProxy(m_proxyAddress.c_str(), m_proxyPort, m_proxyUser.c_str(), m_proxyPassword.c_str());
    m_useSystemProxySettings = false;
  }
}

void MrvProfile::deleteProxy()
{
  // Leaves the proxy fields as in a newly constructed profile: empty texts, port 0 and no system
  // settings.
  m_useSystemProxySettings = false;
  m_proxyAddress.clear();
  m_proxyUser.clear();
  wipe(m_proxyPassword);
  m_proxyPort = 0;
}

void MrvProfile::getProxy(std::string& address, int& port, std::string& user, std::string& password,
                          bool& useSystemSettings) const
{
  address = m_proxyAddress;
  port = m_proxyPort;
  user = m_proxyUser;
  password = m_proxyPassword;
  useSystemSettings = m_useSystemProxySettings;
  // Checked before the line is joined so that no strings are built when debugging is off. The
  // password is deliberately absent from the line.
  if (debugOn())
    debugLine("MrvProfile::getProxy return proxyAddr: " + address + " proxyPort: " + std::to_string(port) +
              " proxyLogin: " + user + " END");
}

void MrvProfile::getProxyForUrl(const std::string& url, std::string& address, int& port, std::string& user,
                                std::string& password) const
{
  if (debugOn()) {
    debugLine("MrvProfile::getProxyForUrl BEGIN url: " + url);
    debugLine("MrvProfile::getProxyForUrl run getProxy END: ");
  }
  bool useSystemSettings = false;
  getProxy(address, port, user, password, useSystemSettings);
}

void MrvProfile::setUseProxyFromSystemSettings(bool use)
{
  m_useSystemProxySettings = use;
}

void MrvProfile::readProxyFromSystem() {}

bool MrvProfile::useProxyForSpecifiedUrl(const std::string& url) const
{
  // The exclusion list counts only together with the system settings; a proxy set explicitly
  // applies to every URL.
  if (!m_useSystemProxySettings)
    return true;
  try {
    for (std::string pattern : ZUDAVARUVO::splitString(m_noProxyList, ";")) {
      // Dots have to be escaped before stars are expanded, or the dot of the new ".*" would be
      // escaped too. With the suffix added below, "*.test" becomes ".*\.test.*". The whole URL
      // must match, so an entry without a leading star has to match from the scheme on. Other
      // regex characters keep their meaning, and a malformed pattern ends in the catch with true.
      ZUDAVARUVO::replaceAllSubStringsInString(pattern, ".", "\\.");
      ZUDAVARUVO::replaceAllSubStringsInString(pattern, "*", ".*");
      // A lone ordinary character is not taken as an entry: the walk ends here.
      if (pattern.size() < 2)
        return true;
      pattern += ".*";
      if (std::regex_match(url, std::regex(pattern, std::regex::ECMAScript)))
        return false;
    }
  } catch (...) {
    return true;
  }
  return true;
}

// --- remote-seal service

void MrvProfile::setVardoConfiguration(const char* address, const char* sealId, const char* user)
{
  // Replaces all three texts together; a null argument empties its field instead of keeping the
  // old value.
  m_vardoAddress = address ? address : "";
  m_vardoSealId = sealId ? sealId : "";
  m_vardoUser = user ? user : "";
  if (debugOn())
    debugLine("MrvProfile::setVardoConfiguration: vardoAddr: " + m_vardoAddress + " sealID: " + m_vardoSealId +
              " vardoUser: " + m_vardoUser + " END");
}

void MrvProfile::getVardoConfiguration(std::string& address, std::string& sealId, std::string& user) const
{
  address = m_vardoAddress;
  sealId = m_vardoSealId;
  user = m_vardoUser;
  if (debugOn())
    debugLine("MrvProfile::getVardoConfiguration return vardoAddr: " + address + " sealID: " + sealId +
              " vardoUser: " + user + " END");
}

void MrvProfile::deleteVardoConfiguration()
{
  m_vardoAddress.clear();
  m_vardoSealId.clear();
  m_vardoUser.clear();
  // No debugOn guard is needed around this call: the line joins no values and debugLine checks the
  // level itself.
  debugLine("MrvProfile::deleteVardoConfiguration");
}
