// The typed profiles: their own attributes and their own keys in a profile node.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "StrUtils.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/misc/pathutils.h"

namespace {

constexpr long kOk = 0;
constexpr long kBadParam = 33;
constexpr long kShortBuffer = 34;
constexpr long kDefault = 37;
constexpr long kEmpty = 38;
constexpr long kModifierBits = MRVPROFILE_ATTR_FLAG_DEFAULT | MRVPROFILE_ATTR_FLAG_NONE;
constexpr std::size_t kMaxText = 254;
constexpr std::size_t kTokenSize = 32;
constexpr std::size_t kReaderNameSize = 64;
constexpr std::size_t kCardIdSize = 16;

// The low 32 bits of a decimal number (leading white space and a sign allowed,
// reading stops at the first other character), sign-extended.
int64_t lowDecimal32(const char* text, long length)
{
  long i = 0;
  while (i < length && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  uint32_t v = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative)
    v = 0u - v;
  return static_cast<int32_t>(v);
}

// An 8-byte integer into a buffer of at least 8 bytes; a null buffer is a size
// query answered without touching the length.
long int64Out(int64_t v, char* buffer, long* length, bool setLength)
{
  if (*length < 8)
    return kShortBuffer;
  if (!buffer)
    return kOk;
  std::memcpy(buffer, &v, 8);
  if (setLength)
    *length = 8;
  return kOk;
}

// A home-relative key-file path expanded; false when the result is too long.
bool expandSftPath(const std::string& path, std::string& out)
{
  char buf[1024];
  if (buildSftFilePath(path.c_str(), buf, sizeof buf) != 0)
    return false;
  out = buf;
  return true;
}

// A stored 0/1 flag: false for any other stored value.
bool loadFlag(UniversalConfMgr* store, const std::string& path, bool& flag)
{
  flag = false;
  long v = 0;
  if (!store->getData(path.c_str(), v, false))
    return true;
  if (v != 0 && v != 1)
    return false;
  flag = v == 1;
  return true;
}

// A label or reader name read from a profile file. Earlier versions padded
// these values with spaces to their full size before saving; a stored value of
// exactly that size loses its trailing spaces, so that it reads back as it was
// set.
std::string storedText(const std::string& value, std::size_t size)
{
  std::string out(value);
  if (out.size() == size)
    while (!out.empty() && out.back() == ' ')
      out.pop_back();
  return out;
}

// The bytes of a text or binary value.
bool readBytes(UniversalConfMgr* store, const std::string& path, std::string& out)
{
  std::vector<char> bytes;
  if (!store->getData(path.c_str(), bytes, false))
    return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

MrvProfile* createProfileOfType(long type)
{
  switch (type) {
  case MRVPROFILE_TYPE_PKCS12: return new Pkcs12Profile;
  case MRVPROFILE_TYPE_VORTA23: return new Vorta23Profile;
  case MRVPROFILE_TYPE_PKCS11: return new Pkcs11Profile;
  case MRVPROFILE_TYPE_CSP: return new CspProfile;
  case MRVPROFILE_TYPE_MEMORY: return new MemoryProfile;
  case MRVPROFILE_TYPE_TOLVO: return new TolvoProfile;
  case MRVPROFILE_TYPE_VARDO: return new VardoProfile;
  default: return nullptr;
  }
}

// ===== PKCS#12 key file

Pkcs12Profile::Pkcs12Profile() : MrvProfile(MRVPROFILE_TYPE_PKCS12) {}

// The content holds the user's keys (encrypted): cleared before it is released.
Pkcs12Profile::~Pkcs12Profile()
{
  if (!m_data.empty())
    ZeroizeMemory(&m_data[0], m_data.size());
}

Pkcs12Profile& Pkcs12Profile::operator=(const Pkcs12Profile& other)
{
  if (this != &other) {
    m_file = other.m_file;
    m_data = other.m_data;
    assignBase(other);
  }
  return *this;
}

long Pkcs12Profile::setAttr(long id, const char* value, long length)
{
  if (length < 0 || (!value && length != 0))
    return kBadParam;
  switch (id) {
  case MRVPROFILE_ATTR_PKCS12_FILE: {
    if (static_cast<std::size_t>(length) > kMaxText)
      return kBadParam;
    std::string expanded;
    if (!expandSftPath(std::string(value ? value : "", static_cast<std::size_t>(length)), expanded))
      return kBadParam;
    m_file = expanded;
    return kOk;
  }
  case MRVPROFILE_ATTR_PKCS12_DATA:
    if (length < 1)
      return kBadParam;
    m_data.assign(value, static_cast<std::size_t>(length));
    return kOk;
  default: return MrvProfile::setAttr(id, value, length);
  }
}

long Pkcs12Profile::getAttr(long id, char* buffer, long* length) const
{
  if (badLength(length))
    return kBadParam;
  switch (id) {
  case MRVPROFILE_ATTR_PKCS12_FILE: return copyOut(m_file, buffer, length);
  case MRVPROFILE_ATTR_PKCS12_DATA: return copyOut(m_data, buffer, length);
  default: return MrvProfile::getAttr(id, buffer, length);
  }
}

bool Pkcs12Profile::loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix)
{
  std::string file;
  if (!store->getData((prefix + "Pkcs12File").c_str(), file, false) || !expandSftPath(file, m_file))
    return false;
  return loadFlag(store, prefix + "IgnoreSftFile", m_ignoreSftFile);
}

void Pkcs12Profile::saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const
{
  // Written also when empty: the reader requires the key, so a profile saved
  // without it could not be read back.
  store->setData((prefix + "Pkcs12File").c_str(), m_file.c_str());
  store->setData((prefix + "IgnoreSftFile").c_str(), m_ignoreSftFile ? 1L : 0L);
}

bool Pkcs12Profile::loadProfile(UniversalConfMgr* store, const char* prefix)
{
  std::string file;
  return store->getData((std::string(prefix) + "Pkcs12File").c_str(), file, false) && expandSftPath(file, m_file);
}

// ===== Vorta device

Vorta23Profile::Vorta23Profile() : MrvProfile(MRVPROFILE_TYPE_VORTA23) {}

Vorta23Profile& Vorta23Profile::operator=(const Vorta23Profile& other)
{
  if (this != &other) {
    m_vortaType = other.m_vortaType;
    m_cardIdDefault = other.m_cardIdDefault;
    m_cardId = other.m_cardId;
    assignBase(other);
  }
  return *this;
}

long Vorta23Profile::setAttr(long id, const char* value, long length)
{
  if (length < 0 || (!value && length != 0))
    return kBadParam;
  const bool toDefault = (id & MRVPROFILE_ATTR_FLAG_DEFAULT) != 0;
  const bool toNone = (id & MRVPROFILE_ATTR_FLAG_NONE) != 0;
  switch (id & ~kModifierBits) {
  case MRVPROFILE_ATTR_VORTA_TYPE:
    if (toDefault || toNone) {
      m_vortaType = 1;
      return kOk;
    }
    return readInt64(value, length, m_vortaType) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_VORTA_TYPE_TEXT:
    if (toDefault || toNone) {
      m_vortaType = 1;
      return kOk;
    }
    if (length < 1)
      return kBadParam;
    m_vortaType = lowDecimal32(value, length) != 0 ? 1 : 0;
    return kOk;
  case MRVPROFILE_ATTR_VORTA_CARD_ID:
    m_cardId.clear();
    if (toDefault) {
      m_cardIdDefault = true;
      return kOk;
    }
    if (toNone) {
      m_cardIdDefault = false;
      return kOk;
    }
    if (static_cast<std::size_t>(length) != kCardIdSize)
      return kBadParam;
    m_cardId.assign(value, kCardIdSize);
    m_cardIdDefault = false;
    return kOk;
  default: return MrvProfile::setAttr(id, value, length);
  }
}

long Vorta23Profile::getAttr(long id, char* buffer, long* length) const
{
  if (badLength(length))
    return kBadParam;
  switch (id) {
  case MRVPROFILE_ATTR_VORTA_TYPE: return int64Out(m_vortaType, buffer, length, true);
  case MRVPROFILE_ATTR_VORTA_TYPE_TEXT: return copyOut(std::to_string(m_vortaType), buffer, length);
  case MRVPROFILE_ATTR_VORTA_CARD_ID: {
    const long given = *length;
    *length = static_cast<long>(kCardIdSize);
    if (!buffer)
      return kOk;
    if (given < static_cast<long>(kCardIdSize))
      return kShortBuffer;
    if (m_cardIdDefault)
      return kDefault;
    if (m_cardId.empty())
      return kEmpty;
    std::memcpy(buffer, m_cardId.data(), kCardIdSize);
    return kOk;
  }
  default: return MrvProfile::getAttr(id, buffer, length);
  }
}

bool Vorta23Profile::loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix)
{
  long status = 0;
  if (!store->getData((prefix + "V23CardIdStatus").c_str(), status, false))
    return false;
  m_cardId.clear();
  switch (status) {
  case 1: m_cardIdDefault = true; break;
  case 2: {
    m_cardIdDefault = false;
    std::vector<char> id;
    if (!store->getData((prefix + "V23CardId").c_str(), id, false) || id.size() != kCardIdSize)
      return false;
    m_cardId.assign(id.begin(), id.end());
    break;
  }
  case 0: m_cardIdDefault = false; break;
  default: return false;
  }
  long type = 1;
  store->getData((prefix + "V23Type").c_str(), type, false);
  m_vortaType = type;
  return true;
}

void Vorta23Profile::saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const
{
  long status = 0;
  if (m_cardIdDefault) {
    status = 1;
  } else if (!m_cardId.empty()) {
    store->setData((prefix + "V23CardId").c_str(), m_cardId.data(), static_cast<long>(m_cardId.size()));
    status = 2;
  }
  store->setData((prefix + "V23CardIdStatus").c_str(), status);
  store->setData((prefix + "V23Type").c_str(), static_cast<long>(m_vortaType));
}

bool Vorta23Profile::loadProfile(UniversalConfMgr*, const char*)
{
  return false;
}

// ===== PKCS#11 token

namespace {

// A token label: emptied first; the modifier bits choose the default or empty
// state, otherwise up to 32 bytes kept as given.
long setToken(Pkcs11Profile::KeySel& sel, bool toDefault, bool toNone, const char* value, long length)
{
  sel.value.clear();
  if (toDefault) {
    sel.isDefault = true;
    return kOk;
  }
  if (toNone) {
    sel.isDefault = false;
    return kOk;
  }
  if (static_cast<std::size_t>(length) > kTokenSize)
    return kBadParam;
  sel.value.assign(value ? value : "", value ? static_cast<std::size_t>(length) : 0);
  sel.isDefault = false;
  return kOk;
}

// A label is delivered with its own length. In the default and empty states
// the buffer must hold the largest label, as a size query then answers, so
// that the read after the query learns the state.
long getToken(const Pkcs11Profile::KeySel& sel, char* buffer, long* length)
{
  const bool hasValue = !sel.isDefault && !sel.value.empty();
  const long size = static_cast<long>(hasValue ? sel.value.size() : kTokenSize);
  const long capacity = *length;
  if (capacity < size) {
    if (buffer)
      return kShortBuffer;
    *length = size;
    return kOk;
  }
  *length = size;
  if (!buffer)
    return kOk;
  if (sel.isDefault)
    return kDefault;
  if (sel.value.empty())
    return kEmpty;
  // Zeroed as far as a full label reaches, so that a caller's buffer of that
  // size holds a terminated text.
  std::memset(buffer, 0, std::min(static_cast<std::size_t>(capacity), kTokenSize));
  std::memcpy(buffer, sel.value.data(), sel.value.size());
  return kOk;
}

long setKeyId(Pkcs11Profile::KeySel& sel, bool toDefault, bool toNone, const char* value, long length)
{
  sel.value.clear();
  if (toDefault) {
    sel.isDefault = true;
    return kOk;
  }
  sel.isDefault = false;
  if (!toNone && value)
    sel.value.assign(value, static_cast<std::size_t>(length));
  return kOk;
}

long getKeyId(const Pkcs11Profile::KeySel& sel, char* buffer, long* length)
{
  const long size = static_cast<long>(sel.value.size());
  if (*length < size) {
    if (buffer)
      return kShortBuffer;
    *length = size;
    return kOk;
  }
  *length = size;
  if (!buffer)
    return kOk;
  if (sel.isDefault)
    return kDefault;
  if (sel.value.empty())
    return kEmpty;
  std::memcpy(buffer, sel.value.data(), sel.value.size());
  return kOk;
}

// Saves a selector as its value (when not default and not empty) and status.
void saveSel(UniversalConfMgr* store, const std::string& prefix, const char* key, const Pkcs11Profile::KeySel& sel)
{
  long status = 0;
  if (sel.isDefault) {
    status = 1;
  } else if (!sel.value.empty()) {
    store->setData((prefix + key).c_str(), sel.value.data(), static_cast<long>(sel.value.size()));
    status = 2;
  }
  store->setData((prefix + key + "Status").c_str(), status);
}

// A token label of the profile-file layout; false for a missing status, an
// unknown status, or a missing or too long label.
bool loadToken(UniversalConfMgr* store, const std::string& prefix, const char* key, Pkcs11Profile::KeySel& sel)
{
  long status = 0;
  if (!store->getData((prefix + key + "Status").c_str(), status, false))
    return false;
  sel.value.clear();
  switch (status) {
  case 1: sel.isDefault = true; return true;
  case 0: sel.isDefault = false; return true;
  case 2: {
    sel.isDefault = false;
    std::string label;
    if (!readBytes(store, prefix + key, label) || label.size() > kTokenSize)
      return false;
    sel.value = storedText(label, kTokenSize);
    return true;
  }
  default: return false;
  }
}

// A key identifier of the profile-file layout; an unknown status is passed over.
bool loadKeyId(UniversalConfMgr* store, const std::string& prefix, const char* key, Pkcs11Profile::KeySel& sel)
{
  long status = 0;
  if (!store->getData((prefix + key + "Status").c_str(), status, false))
    return false;
  sel.value.clear();
  switch (status) {
  case 1: sel.isDefault = true; return true;
  case 0: sel.isDefault = false; return true;
  case 2:
    sel.isDefault = false;
    return readBytes(store, prefix + key, sel.value);
  default: return true;
  }
}

// The file-reader layout: labels are texts of 1 to 32 bytes and every status
// must be known.
bool readerToken(UniversalConfMgr* store, const std::string& prefix, const char* key, Pkcs11Profile::KeySel& sel)
{
  long status = 0;
  if (!store->getData((prefix + key + "Status").c_str(), status, false))
    return false;
  sel.value.clear();
  switch (status) {
  case 1: sel.isDefault = true; return true;
  case 0: sel.isDefault = false; return true;
  case 2: {
    sel.isDefault = false;
    std::string label;
    if (!store->getData((prefix + key).c_str(), label, false) || label.empty() || label.size() > kTokenSize)
      return false;
    sel.value = storedText(label, kTokenSize);
    return true;
  }
  default: return false;
  }
}

bool readerKeyId(UniversalConfMgr* store, const std::string& prefix, const char* key, Pkcs11Profile::KeySel& sel)
{
  long status = 0;
  if (!store->getData((prefix + key + "Status").c_str(), status, false))
    return false;
  sel.value.clear();
  switch (status) {
  case 1: sel.isDefault = true; return true;
  case 0: sel.isDefault = false; return true;
  case 2: sel.isDefault = false; return readBytes(store, prefix + key, sel.value);
  default: return false;
  }
}

void loadInt(UniversalConfMgr* store, const std::string& path, int64_t& out)
{
  long v = 0;
  out = store->getData(path.c_str(), v, false) ? v : 0;
}

}  // namespace

Pkcs11Profile::Pkcs11Profile() : MrvProfile(MRVPROFILE_TYPE_PKCS11)
{
  m_sId.isDefault = true;
  m_dId.isDefault = true;
}

Pkcs11Profile& Pkcs11Profile::operator=(const Pkcs11Profile& other)
{
  if (this != &other) {
    m_readerName = other.m_readerName;
    m_lib = other.m_lib;
    m_libList = other.m_libList;
    m_syncByLib = other.m_syncByLib;
    m_sTok = other.m_sTok;
    m_dTok = other.m_dTok;
    m_sId = other.m_sId;
    m_dId = other.m_dId;
    m_sUsage = other.m_sUsage;
    m_dUsage = other.m_dUsage;
    m_externSPin = other.m_externSPin;
    m_externDPin = other.m_externDPin;
    m_disableAutoExternPins = other.m_disableAutoExternPins;
    assignBase(other);
  }
  return *this;
}

long Pkcs11Profile::setAttr(long id, const char* value, long length)
{
  if (length < 0 || (!value && length != 0))
    return kBadParam;
  const bool toDefault = (id & MRVPROFILE_ATTR_FLAG_DEFAULT) != 0;
  const bool toNone = (id & MRVPROFILE_ATTR_FLAG_NONE) != 0;
  const bool modified = toDefault || toNone;
  const std::size_t len = static_cast<std::size_t>(length);
  switch (id & ~kModifierBits) {
  case MRVPROFILE_ATTR_PKCS11_LIB:
    if (modified || len > kMaxText)
      return kBadParam;
    m_lib.assign(value ? value : "", value ? len : 0);
    return kOk;
  case MRVPROFILE_ATTR_PKCS11_LIB_LIST:
    if (modified)
      return kBadParam;
    m_libList.assign(value ? value : "", value ? len : 0);
    return kOk;
  case MRVPROFILE_ATTR_SKEY_TOKEN: return setToken(m_sTok, toDefault, toNone, value, length);
  case MRVPROFILE_ATTR_DKEY_TOKEN: return setToken(m_dTok, toDefault, toNone, value, length);
  case MRVPROFILE_ATTR_SKEY_ID: return setKeyId(m_sId, toDefault, toNone, value, length);
  case MRVPROFILE_ATTR_DKEY_ID: return setKeyId(m_dId, toDefault, toNone, value, length);
  case MRVPROFILE_ATTR_SKEY_USAGE:
  case MRVPROFILE_ATTR_DKEY_USAGE: {
    int64_t& usage = (id & ~kModifierBits) == MRVPROFILE_ATTR_SKEY_USAGE ? m_sUsage : m_dUsage;
    if (modified) {
      usage = 0;
      return kOk;
    }
    return readInt64(value, length, usage) ? kOk : kBadParam;
  }
  case MRVPROFILE_ATTR_SKEY_USAGE_TEXT:
  case MRVPROFILE_ATTR_DKEY_USAGE_TEXT: {
    int64_t& usage = (id & ~kModifierBits) == MRVPROFILE_ATTR_SKEY_USAGE_TEXT ? m_sUsage : m_dUsage;
    if (modified) {
      usage = 0;
      return kOk;
    }
    if (length < 1)
      return kBadParam;
    usage = lowDecimal32(value, length);
    return kOk;
  }
  case MRVPROFILE_ATTR_EXTERN_SPIN: return readInt64(value, length, m_externSPin) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_EXTERN_DPIN: return readInt64(value, length, m_externDPin) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_PKCS11_SYNC_BY_LIB: return readFlag(value, length, m_syncByLib) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_AUTO_EXTERN_PINS:
    return readFlag(value, length, m_disableAutoExternPins) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_INIT_FLAG: return readFlag(value, length, m_initFlag) ? kOk : kBadParam;
  // The default of the reader and of the certificate is none: the search
  // takes every reader and no certificate restricts it.
  case MRVPROFILE_ATTR_READER_NAME:
    if (toDefault) {
      m_readerName.clear();
      return kOk;
    }
    if (toNone || !value || len < 1 || len > kReaderNameSize)
      return kBadParam;
    m_readerName.assign(value, len);
    return kOk;
  case MRVPROFILE_ATTR_SKEY_CERT:
    if (toDefault) {
      m_cert.clear();
      return kOk;
    }
    if (toNone || !value || len < 1)
      return kBadParam;
    m_cert.assign(value, len);
    return kOk;
  case MRVPROFILE_ATTR_CERT_FILTER:
    if (!value || len < 1)
      return kBadParam;
    m_certFilter.assign(value, len);
    return kOk;
  case MRVPROFILE_ATTR_CERT_FILTER_FIELD: return readInt64(value, length, m_certFilterField) ? kOk : kBadParam;
  default: return MrvProfile::setAttr(id, value, length);
  }
}

long Pkcs11Profile::getAttr(long id, char* buffer, long* length) const
{
  if (badLength(length))
    return kBadParam;
  switch (id) {
  case MRVPROFILE_ATTR_PKCS11_LIB: return copyOut(m_lib, buffer, length);
  case MRVPROFILE_ATTR_PKCS11_LIB_LIST: return copyOut(m_libList, buffer, length);
  case MRVPROFILE_ATTR_SKEY_TOKEN: return getToken(m_sTok, buffer, length);
  case MRVPROFILE_ATTR_DKEY_TOKEN: return getToken(m_dTok, buffer, length);
  case MRVPROFILE_ATTR_SKEY_ID: return getKeyId(m_sId, buffer, length);
  case MRVPROFILE_ATTR_DKEY_ID: return getKeyId(m_dId, buffer, length);
  case MRVPROFILE_ATTR_SKEY_USAGE: return int64Out(m_sUsage, buffer, length, true);
  case MRVPROFILE_ATTR_DKEY_USAGE: return int64Out(m_dUsage, buffer, length, true);
  case MRVPROFILE_ATTR_EXTERN_SPIN: return int64Out(m_externSPin, buffer, length, false);
  case MRVPROFILE_ATTR_EXTERN_DPIN: return int64Out(m_externDPin, buffer, length, false);
  case MRVPROFILE_ATTR_SKEY_USAGE_TEXT: return copyOut(std::to_string(m_sUsage), buffer, length);
  case MRVPROFILE_ATTR_DKEY_USAGE_TEXT: return copyOut(std::to_string(m_dUsage), buffer, length);
  case MRVPROFILE_ATTR_PKCS11_SYNC_BY_LIB: return flagOut(m_syncByLib, buffer, length);
  case MRVPROFILE_ATTR_AUTO_EXTERN_PINS: return flagOut(m_disableAutoExternPins, buffer, length);
  case MRVPROFILE_ATTR_INIT_FLAG: return flagOut(m_initFlag, buffer, length);
  case MRVPROFILE_ATTR_READER_NAME: return m_readerName.empty() ? kEmpty : copyOut(m_readerName, buffer, length);
  case MRVPROFILE_ATTR_SKEY_CERT: return m_cert.empty() ? kEmpty : copyOut(m_cert, buffer, length);
  case MRVPROFILE_ATTR_CERT_FILTER: return m_certFilter.empty() ? kEmpty : copyOut(m_certFilter, buffer, length);
  case MRVPROFILE_ATTR_CERT_FILTER_FIELD: return int64Out(m_certFilterField, buffer, length, true);
  default: return MrvProfile::getAttr(id, buffer, length);
  }
}

bool Pkcs11Profile::loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix)
{
  std::string text;
  if (store->getData((prefix + "ReaderName").c_str(), text, false))
    m_readerName = storedText(text, kReaderNameSize);
  if (!store->getData((prefix + "PKCS11Library").c_str(), m_libList, false))
    return false;
  m_lib = m_libList.substr(0, m_libList.find(';'));
  if (!loadFlag(store, prefix + "PKCS11KeepSessionOpen", m_keepSessionOpen))
    return false;
  if (store->getData((prefix + "CertFilter").c_str(), text, false))
    m_certFilter = text;
  long field = 0;
  if (store->getData((prefix + "CertFilterFieldType").c_str(), field, false))
    m_certFilterField = field;
  if (!loadFlag(store, prefix + "PKCS11SyncByLib", m_syncByLib) ||
      !loadFlag(store, prefix + "IgnoreSftFile", m_ignoreSftFile))
    return false;
  if (!loadToken(store, prefix, "SKeyTok", m_sTok) || !loadToken(store, prefix, "DKeyTok", m_dTok) ||
      !loadKeyId(store, prefix, "SKeyId", m_sId) || !loadKeyId(store, prefix, "DKeyId", m_dId))
    return false;
  loadInt(store, prefix + "SKeyUsageSpec", m_sUsage);
  loadInt(store, prefix + "DKeyUsageSpec", m_dUsage);
  loadInt(store, prefix + "externSPin", m_externSPin);
  loadInt(store, prefix + "externDPin", m_externDPin);
  return loadFlag(store, prefix + "DisableAutoExternPins", m_disableAutoExternPins);
}

void Pkcs11Profile::saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const
{
  if (!m_readerName.empty())
    store->setData((prefix + "ReaderName").c_str(), m_readerName.c_str());
  store->setData((prefix + "PKCS11Library").c_str(), (m_libList.empty() ? m_lib : m_libList).c_str());
  store->setData((prefix + "PKCS11SyncByLib").c_str(), m_syncByLib ? 1L : 0L);
  if (!m_certFilter.empty())
    store->setData((prefix + "CertFilter").c_str(), m_certFilter.c_str());
  if (m_certFilterField != 0)
    store->setData((prefix + "CertFilterFieldType").c_str(), static_cast<long>(m_certFilterField));
  store->setData((prefix + "PKCS11KeepSessionOpen").c_str(), m_keepSessionOpen ? 1L : 0L);
  store->setData((prefix + "IgnoreSftFile").c_str(), m_ignoreSftFile ? 1L : 0L);
  saveSel(store, prefix, "SKeyTok", m_sTok);
  saveSel(store, prefix, "DKeyTok", m_dTok);
  saveSel(store, prefix, "SKeyId", m_sId);
  saveSel(store, prefix, "DKeyId", m_dId);
  if (m_sUsage != 0)
    store->setData((prefix + "SKeyUsageSpec").c_str(), static_cast<long>(m_sUsage));
  if (m_dUsage != 0)
    store->setData((prefix + "DKeyUsageSpec").c_str(), static_cast<long>(m_dUsage));
  store->setData((prefix + "externSPin").c_str(), static_cast<long>(m_externSPin));
  store->setData((prefix + "externDPin").c_str(), static_cast<long>(m_externDPin));
  store->setData((prefix + "DisableAutoExternPins").c_str(), m_disableAutoExternPins ? 1L : 0L);
}

bool Pkcs11Profile::loadProfile(UniversalConfMgr* store, const char* prefixText)
{
  const std::string prefix(prefixText ? prefixText : "");
  if (!store->getData((prefix + "PKCS11Library").c_str(), m_lib, false))
    return false;
  long v = 0;
  m_syncByLib = store->getData((prefix + "PKCS11SyncByLib").c_str(), v, false) && v != 0;
  v = 0;
  m_keepSessionOpen = store->getData((prefix + "PKCS11KeepSessionOpen").c_str(), v, false) && v != 0;
  if (!readerToken(store, prefix, "SKeyTok", m_sTok) || !readerToken(store, prefix, "DKeyTok", m_dTok) ||
      !readerKeyId(store, prefix, "SKeyId", m_sId) || !readerKeyId(store, prefix, "DKeyId", m_dId))
    return false;
  loadInt(store, prefix + "externSPin", m_externSPin);
  loadInt(store, prefix + "externDPin", m_externDPin);
  m_sUsage = 0;
  m_dUsage = 0;
  return true;
}

// ===== CSP

CspProfile::CspProfile() : MrvProfile(MRVPROFILE_TYPE_CSP) {}

CspProfile& CspProfile::operator=(const CspProfile& other)
{
  if (this != &other) {
    m_provider = other.m_provider;
    m_container = other.m_container;
    m_provType = other.m_provType;
    m_keySpec = other.m_keySpec;
    m_option = other.m_option;
    m_cert = other.m_cert;
    assignBase(other);
  }
  return *this;
}

long CspProfile::setAttr(long id, const char* value, long length)
{
  if (length < 0 || (!value && length != 0))
    return kBadParam;
  const std::size_t len = static_cast<std::size_t>(length);
  auto bytes = [&](std::string& member) {
    if (!value || len < 1)
      return kBadParam;
    member.assign(value, len);
    return kOk;
  };
  switch (id & ~kModifierBits) {
  case MRVPROFILE_ATTR_SKEY_CERT: return bytes(m_cert);
  case MRVPROFILE_ATTR_CSP_PROVIDER: return bytes(m_provider);
  case MRVPROFILE_ATTR_CSP_CONTAINER: return bytes(m_container);
  case MRVPROFILE_ATTR_CSP_PROV_TYPE: return readInt64(value, length, m_provType) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_CSP_KEY_SPEC: return readInt64(value, length, m_keySpec) ? kOk : kBadParam;
  case MRVPROFILE_ATTR_CSP_OPTION:
    if (!value || length != 1)
      return kBadParam;
    m_option = value[0];
    return kOk;
  default: return MrvProfile::setAttr(id, value, length);
  }
}

long CspProfile::getAttr(long id, char* buffer, long* length) const
{
  if (badLength(length))
    return kBadParam;
  switch (id) {
  case MRVPROFILE_ATTR_SKEY_CERT: return m_cert.empty() ? kEmpty : copyOut(m_cert, buffer, length);
  case MRVPROFILE_ATTR_CSP_PROVIDER: return copyOut(m_provider, buffer, length);
  case MRVPROFILE_ATTR_CSP_CONTAINER: return copyOut(m_container, buffer, length);
  case MRVPROFILE_ATTR_CSP_PROV_TYPE: return int64Out(m_provType, buffer, length, true);
  case MRVPROFILE_ATTR_CSP_KEY_SPEC: return int64Out(m_keySpec, buffer, length, true);
  case MRVPROFILE_ATTR_CSP_OPTION:
    if (*length < 1)
      return kShortBuffer;
    if (!buffer)
      return kOk;
    buffer[0] = m_option;
    *length = 1;
    return kOk;
  default: return MrvProfile::getAttr(id, buffer, length);
  }
}

bool CspProfile::loadKeys(UniversalConfMgr* store, const std::string& prefix)
{
  if (!store->getData((prefix + "CspProvider").c_str(), m_provider, false) ||
      !store->getData((prefix + "CspContainer").c_str(), m_container, false))
    return false;
  long v = 0;
  if (!store->getData((prefix + "CspProvType").c_str(), v, false))
    return false;
  m_provType = v;
  if (!store->getData((prefix + "CspKeySpec").c_str(), v, false))
    return false;
  m_keySpec = v;
  return true;
}

bool CspProfile::loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix)
{
  return loadKeys(store, prefix);
}

void CspProfile::saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const
{
  store->setData((prefix + "CspProvider").c_str(), m_provider.c_str());
  store->setData((prefix + "CspContainer").c_str(), m_container.c_str());
  store->setData((prefix + "CspProvType").c_str(), static_cast<long>(m_provType));
  store->setData((prefix + "CspKeySpec").c_str(), static_cast<long>(m_keySpec));
}

bool CspProfile::loadProfile(UniversalConfMgr* store, const char* prefix)
{
  return loadKeys(store, prefix ? prefix : "");
}

// ===== keys in memory

MemoryProfile::MemoryProfile() : MrvProfile(MRVPROFILE_TYPE_MEMORY) {}

MemoryProfile& MemoryProfile::operator=(const MemoryProfile& other)
{
  assignBase(other);
  return *this;
}

long MemoryProfile::setAttr(long id, const char* value, long length)
{
  return MrvProfile::setAttr(id, value, length);
}

long MemoryProfile::getAttr(long id, char* buffer, long* length) const
{
  if (badLength(length))
    return kBadParam;
  return MrvProfile::getAttr(id, buffer, length);
}

bool MemoryProfile::loadCfgDependingOnDevType(UniversalConfMgr*, const std::string&)
{
  return true;
}

void MemoryProfile::saveCfgDependingOnProfileType(UniversalConfMgr*, const std::string&) const {}

bool MemoryProfile::loadProfile(UniversalConfMgr*, const char*)
{
  return false;
}

// ===== remote services

RemoteServiceProfile::RemoteServiceProfile(long type, long paramId, long urlId)
    : MrvProfile(type), m_paramId(paramId), m_urlId(urlId)
{
}

void RemoteServiceProfile::assignRemote(const RemoteServiceProfile& other)
{
  if (this != &other) {
    m_param = other.m_param;
    m_url = other.m_url;
    m_cert = other.m_cert;
    assignBase(other);
  }
}

long RemoteServiceProfile::setAttr(long id, const char* value, long length)
{
  if (length < 0 || (!value && length != 0))
    return kBadParam;
  const long plain = id & ~kModifierBits;
  std::string* member = plain == m_paramId ? &m_param
                        : plain == m_urlId ? &m_url
                        : plain == MRVPROFILE_ATTR_SKEY_CERT ? &m_cert
                                                             : nullptr;
  if (!member)
    return MrvProfile::setAttr(id, value, length);
  if (!value || length < 1)
    return kBadParam;
  member->assign(value, static_cast<std::size_t>(length));
  return kOk;
}

long RemoteServiceProfile::getAttr(long id, char* buffer, long* length) const
{
  if (badLength(length))
    return kBadParam;
  const std::string* member = id == m_paramId ? &m_param
                              : id == m_urlId ? &m_url
                              : id == MRVPROFILE_ATTR_SKEY_CERT ? &m_cert
                                                                : nullptr;
  if (!member)
    return MrvProfile::getAttr(id, buffer, length);
  return member->empty() ? kEmpty : copyOut(*member, buffer, length);
}

void RemoteServiceProfile::saveCfgDependingOnProfileType(UniversalConfMgr*, const std::string&) const {}

bool RemoteServiceProfile::loadProfile(UniversalConfMgr*, const char*)
{
  return false;
}

TolvoProfile::TolvoProfile()
    : RemoteServiceProfile(MRVPROFILE_TYPE_TOLVO, MRVPROFILE_ATTR_TOLVO_PARAM, MRVPROFILE_ATTR_TOLVO_URL)
{
}

TolvoProfile& TolvoProfile::operator=(const TolvoProfile& other)
{
  assignRemote(other);
  return *this;
}

bool TolvoProfile::loadCfgDependingOnDevType(UniversalConfMgr*, const std::string&)
{
  return true;
}

VardoProfile::VardoProfile()
    : RemoteServiceProfile(MRVPROFILE_TYPE_VARDO, MRVPROFILE_ATTR_VARDO_PARAM, MRVPROFILE_ATTR_VARDO_URL)
{
}

VardoProfile& VardoProfile::operator=(const VardoProfile& other)
{
  assignRemote(other);
  return *this;
}

bool VardoProfile::loadCfgDependingOnDevType(UniversalConfMgr*, const std::string&)
{
  return false;
}
