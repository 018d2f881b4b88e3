#include "src/src/profiles/srvparams.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "Base64.h"
#include "LvEcbCbc.h"
#include "LvException.h"
#include "LvOctMem.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "src/src/names/conv_xml.h"
#include "src/src/keys/instkey.h"
#include "src/api/core/MrvApiException.h"
#include "src/misc/randbytes.h"

namespace {

constexpr unsigned int kBlock = 16;

void wipe(std::string& s)
{
  if (!s.empty())
    ZeroizeMemory(&s[0], s.size());
  s.clear();
}

std::string upper(const std::string& s)
{
  std::string u(s);
  for (char& c : u)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
  if (text.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The scheme as given followed by the address without its own copy of the scheme.
std::string mkUrl(const std::string& address, const char* scheme)
{
  const std::string rest = startsWithNoCase(address, scheme) ? address.substr(std::strlen(scheme)) : address;
  if (rest.empty())
    throw MrvApiException(EMRV_API_INV_PAR, "Niepoprawny adres");
  return scheme + rest;
}

std::string ldapUrl(const SrvDsc& d)
{
  std::string url = mkUrl(d.address, "ldap://");
  if (d.port != 389)
    url += ":" + std::to_string(d.port);
  url += "/";
  if (d.ldapRootDn.empty())
    throw MrvApiException(EMRV_API_INV_PAR, "Parametr LdapRootDn nie może być pusty");
  // Built from the back, so that an empty field is kept only before a later one.
  // Each field is percent-encoded: a "?" or "%" in a name or filter would
  // otherwise end the field or be decoded when the URL is read back.
  std::string query;
  if (!d.ldapFilter.empty())
    query = "?" + ldapUrlPart(d.ldapFilter, false);
  switch (d.ldapScope) {
  case 0:
    if (!query.empty())
      query = "?base" + query;
    break;
  case 1: query = "?one" + query; break;
  case 2: query = "?sub" + query; break;
  default: throw MrvApiException(EMRV_API_INV_PAR, "Niepoprawna wartość parametru ldapScope");
  }
  std::string attributes;
  for (size_t i = 0; i < d.ldapAttributes.size(); ++i)
    attributes += (i ? "," : "") + ldapUrlPart(d.ldapAttributes[i], true);
  if (!attributes.empty())
    query = "?" + attributes + query;
  else if (!query.empty())
    query = "?" + query;
  return url + ldapUrlPart(d.ldapRootDn, false) + query;
}

// Characters a server name cannot carry: the store path splits on "\" and the
// text form on "[", "]" and '"'; the server import numbers split on white space.
bool isNameAllowed(const std::string& name)
{
  if (name.empty())
    return false;
  for (char c : name)
    if (c == '\\' || c == '[' || c == ']' || c == '"' || std::isspace(static_cast<unsigned char>(c)))
      return false;
  return true;
}

ServerUsage usageOfText(const std::string& text)
{
  const std::string u = upper(text);
  if (u == "DAT")
    return SU_DAT;
  if (u == "CRT")
    return SU_CRT;
  if (u == "CRL")
    return SU_CRL;
  if (u == "OCSP")
    return SU_OCSP;
  if (u == "ARCH")
    return SU_ARCH;
  return ServerUsage(0);
}

[[noreturn]] void damagedPassword()
{
  LV_THROW(LvEncryptionDecryptionException, "Uszkodzone zaszyfrowane hasło.", "decodeB64AndDecryptPassword");
}

}  // namespace

// ---------------------------------------------------------------- SrvParams

SrvParams::SrvParams(const SrvDsc& dsc) { *this = dsc; }

SrvParams::~SrvParams() { wipe(password); }

SrvParams& SrvParams::operator=(const SrvDsc& d)
{
  std::string built;
  switch (d.type) {
  case ST_DC:
    built = mkUrl(d.address, "dc://") + ":" + std::to_string(d.port);
    break;
  case ST_FTP:
    built = mkUrl(d.address, "ftp://");
    if (d.port != 21)
      built += ":" + std::to_string(d.port);
    if (d.path.empty() || d.path[0] != '/')
      throw MrvApiException(EMRV_API_INV_PAR, "Ścieżka do pliku musi zaczynać się od znaku: /");
    built += d.path;
    break;
  case ST_HTTP:
  case ST_HTTP_TS:
  case ST_HTTPS:
    built = d.address;
    break;
  case ST_LDAP:
    built = ldapUrl(d);
    break;
  default:
    throw MrvApiException(EMRV_API_INV_PAR, "Nieznany typ serwera");
  }

  name = d.name;
  usage = d.usage;
  user = d.user;
  wipe(password);
  password = d.password;
  legacyPassword = false;
  last = d.last;
  period = d.periodSeconds;
  winAuth = d.windowsAuth;
  if (d.caDn.getNumFields() > 0)
    DnToXmlString(&d.caDn, caName);
  url = built;
  return *this;
}

bool SrvParams::readSrv(const UniversalConfMgr* store, const char* keyPath, int& sequence)
{
  ZIRIZ_ASSERT(store != nullptr);
  ZIRIZ_ASSERT(keyPath != nullptr);
  const std::string k(keyPath);
  long number = 0;
  if (!store->getData((k + "SEQUENCE").c_str(), number, false))
    return false;
  // The map of a profile is keyed by 32-bit numbers; a wider one would collide.
  if (number < INT32_MIN || number > INT32_MAX)
    return false;
  sequence = static_cast<int>(number);
  if (!store->getData((k + "URL").c_str(), url, false))
    return false;
  std::string usageText;
  if (!store->getData((k + "USAGE").c_str(), usageText, false))
    return false;
  const ServerUsage u = usageOfText(usageText);
  if (u == 0)
    return false;
  usage = u;

  long value = 0;
  if (store->getData((k + "CADN_UTF8").c_str(), value, false))
    caNameUtf8 = value;
  store->getData((k + "CADN").c_str(), caName, false);
  store->getData((k + "USER").c_str(), user, false);
  std::string stored;
  if (store->getData((k + "PASSWORD").c_str(), stored, false)) {
    decodeB64AndDecryptPassword(stored, password);
  } else if (store->getData((k + "PASS").c_str(), stored, false)) {
    wipe(password);
    password = stored;
    legacyPassword = true;
  }
  wipe(stored);
  if (store->getData((k + "PERIODSECONDS").c_str(), value, false))
    period = value;
  else
    period = getDefaultSrvPeriod(usage);
  if (store->getData((k + "WINAUTH").c_str(), value, false))
    winAuth = value;
  return true;
}

void SrvParams::writeSrv(UniversalConfMgr* store, const char* base, int sequence) const
{
  ZIRIZ_ASSERT(store != nullptr);
  ZIRIZ_ASSERT(base != nullptr);
  if (!isNameAllowed(name))
    throw MrvApiException(EMRV_API_INV_PAR, "Niedozwolony znak w nazwie serwera");
  const std::string k = std::string(base) + "SRV\\" + name + "\\";
  if (store->doesPathExist((k + "SEQUENCE").c_str()))
    throw MrvApiException(EMRV_SRV_EXIST);
  { const SrvDsc check(*this); }  // a URL that does not parse throws here
  const char* usageText = getSrvUsageTxt(usage);
  // The store refuses these characters in a text; refused here, before the first
  // value is written, a server is never left half written.
  for (const std::string* text : {&url, &caName, &user})
    if (text->find_first_of("\"\r\n") != std::string::npos)
      throw MrvApiException(EMRV_API_INV_PAR, "Niedozwolony znak w parametrach serwera");
  std::string protectedPassword;
  encryptAndB64EncodePassword(password, protectedPassword);

  if (url.empty())
    store->remove((k + "URL").c_str());
  else
    store->setData((k + "URL").c_str(), url.c_str());
  store->setData((k + "USAGE").c_str(), usageText);
  store->setData((k + "SEQUENCE").c_str(), static_cast<long>(sequence));
  store->setData((k + "CADN_UTF8").c_str(), static_cast<long>(caNameUtf8));
  if (caName.empty())
    store->remove((k + "CADN").c_str());
  else
    store->setData((k + "CADN").c_str(), caName.c_str());
  if (user.empty())
    store->remove((k + "USER").c_str());
  else
    store->setData((k + "USER").c_str(), user.c_str());
  if (protectedPassword.empty())
    store->remove((k + "PASSWORD").c_str());
  else
    store->setData((k + "PASSWORD").c_str(), protectedPassword.c_str());
  if (legacyPassword)
    store->remove((k + "PASS").c_str());
  store->setData((k + "PERIODSECONDS").c_str(), static_cast<long>(period));
  store->setData((k + "WINAUTH").c_str(), static_cast<long>(winAuth));
}

void readAllServers(const UniversalConfMgr* store, const char* base, std::map<int, SrvParams>& servers)
{
  ZIRIZ_ASSERT(store != nullptr);
  ZIRIZ_ASSERT(base != nullptr);
  UniversalConfMgr::Iterator it;
  if (!store->getIterator(it, (std::string(base) + "SRV\\").c_str(), UCM_KEY))
    return;
  for (; !it.atEnd; ++it) {
    std::string path, name;
    it.getDescr(&path, &name, nullptr);
    if (!name.empty() && name.back() == '\\')
      name.pop_back();
    SrvParams srv;
    srv.name = upper(name);
    int sequence = 0;
    if (!srv.readSrv(store, path.c_str(), sequence))
      continue;
    if (!servers.emplace(sequence, srv).second)
      throw MrvApiException(EMRV_INV_REG, "Niepoprawny numer sekwencji");
  }
}

void writeAllServers(UniversalConfMgr* store, const char* base, const std::map<int, SrvParams>& servers)
{
  for (const auto& s : servers)
    s.second.writeSrv(store, base, s.first);
}

const char* getSrvUsageTxt(ServerUsage usage)
{
  const char* text = serverUsageText(usage);
  if (!text)
    throw MrvApiException(EMRV_API_INV_PAR, "Nieznany typ serwera");
  return text;
}

int getDefaultSrvPeriod(ServerUsage usage)
{
  switch (usage) {
  case SU_CRT: return 18000;
  case SU_CRL: return 3600;
  default: return 0;
  }
}

// ---------------------------------------------------------------- passwords

void encryptAndB64EncodePassword(const std::string& clear, std::string& out)
{
  const LvOctMem key = installationKey();
  const size_t n = clear.size();
  const size_t cipherLen = (n / kBlock + 1) * kBlock;
  LvOctMem plain(static_cast<unsigned int>(n + 1));  // never empty, so never a null buffer
  if (n)
    std::memcpy(static_cast<unsigned char*>(plain), clear.data(), n);
  LvOctMem blob(static_cast<unsigned int>(kBlock + cipherLen + kBlock));
  unsigned char* iv = blob;
  fillWithRandomBytes(iv, iv + kBlock);

  LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_PKCS7);
  cbc.setKey(key, INSTALLATION_KEY_OCTETS);
  const unsigned int written =
      cbc.process(LV_SYM_ENC_DIR_ENCRYPT, iv, kBlock, plain, static_cast<unsigned int>(n), iv + kBlock);
  ZIRIZ_ASSERT(written == cipherLen);

  const size_t total = kBlock + cipherLen;
  std::string text((total + 2) / 3 * 4, '\0');
  const long chars = base64_encode_buffer(iv, static_cast<long>(total), &text[0]);
  text.resize(static_cast<size_t>(chars));
  out = text;
}

void decodeB64AndDecryptPassword(const std::string& stored, std::string& out)
{
  // Spaces and line breaks are skipped; `stored` may be `out`, so take a copy.
  std::string text;
  text.reserve(stored.size());
  for (char c : stored)
    if (c != ' ' && c != '\r' && c != '\n')
      text += c;
  // Damaged values are refused before anything is decrypted: Base64 with "="
  // only in the last group, IV and at least one block, whole blocks.
  if (text.empty() || text.size() % 4 != 0)
    damagedPassword();
  const size_t pad = text.find('=');
  if (pad != std::string::npos && pad < text.size() - 2)
    damagedPassword();
  LvOctMem blob(static_cast<unsigned int>(text.size() / 4 * 3));
  const long got = base64_decode_buffer(text.data(), static_cast<long>(text.size()), static_cast<unsigned char*>(blob));
  if (got <= 0)
    damagedPassword();
  const size_t total = static_cast<size_t>(got);
  if (total < 2 * kBlock || (total - kBlock) % kBlock != 0)
    damagedPassword();

  const LvOctMem key = installationKey();
  const unsigned char* iv = blob;
  const unsigned int cipherLen = static_cast<unsigned int>(total - kBlock);
  LvOctMem plain(cipherLen + kBlock);
  LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_NONE);
  cbc.setKey(key, INSTALLATION_KEY_OCTETS);
  const unsigned int n = cbc.process(LV_SYM_ENC_DIR_DECRYPT, iv, kBlock, iv + kBlock, cipherLen, plain);
  ZIRIZ_ASSERT(n == cipherLen);
  // PKCS#7 checked here over the whole last block without an early exit: 1 to
  // 16 bytes, all equal to their count (a zero count is no padding).
  const unsigned char* last = static_cast<const unsigned char*>(plain) + n - kBlock;
  const unsigned int count = last[kBlock - 1];
  unsigned int bad = (count == 0) | (count > kBlock);
  for (unsigned int i = 0; i < kBlock; ++i) {
    const unsigned int inPad = (kBlock - i <= count) ? 1u : 0u;
    bad |= inPad & (last[i] != count ? 1u : 0u);
  }
  if (bad)
    LV_THROW(LvEncryptionDecryptionException, "Niewłaściwe dopełnienie.", "decodeB64AndDecryptPassword");
  wipe(out);
  out.assign(static_cast<const char*>(plain), n - count);
}

// ---------------------------------------------------------------- proxy

bool readProxy(const UniversalConfMgr* store, const char* base, bool& useSystemSettings, std::string& host,
               int& port, std::string& user, std::string& password)
{
  ZIRIZ_ASSERT(store != nullptr);
  ZIRIZ_ASSERT(base != nullptr);
  const std::string b = std::string(base) + "PROXY\\HTTP\\";
  if (store->getData((b + "ADDR").c_str(), host, false)) {
    useSystemSettings = false;
    long value = 0;
    port = store->getData((b + "PORT").c_str(), value, false) ? static_cast<int>(value) : 0;
    if (!store->getData((b + "USER").c_str(), user, false))
      user.clear();
    std::string stored;
    if (store->getData((b + "PASS").c_str(), stored, false) && !stored.empty()) {
      decodeB64AndDecryptPassword(stored, password);
      wipe(stored);
    } else {
      wipe(password);
    }
    // The trusted-list manager is given the proxy of the bound profile by the
    // configuration manager, not here: listing profiles must not change it.
    return true;
  }
  long system = 0;
  if (store->getData((b + "USESYSTEMSETTINGS").c_str(), system, false)) {
    host.clear();
    user.clear();
    wipe(password);
    port = 0;
    useSystemSettings = system != 0;
    return useSystemSettings;
  }
  useSystemSettings = false;
  return false;
}

void writeProxy(UniversalConfMgr* store, const char* base, bool useSystemSettings, const char* host, int port,
                const char* user, const char* password)
{
  ZIRIZ_ASSERT(store != nullptr);
  ZIRIZ_ASSERT(base != nullptr);
  const std::string b = std::string(base) + "PROXY\\HTTP\\";
  if (port != 0) {
    store->setData((b + "ADDR").c_str(), host ? host : "");
    store->setData((b + "PORT").c_str(), static_cast<long>(port));
    store->setData((b + "USER").c_str(), user ? user : "");
    if (password) {
      std::string protectedPassword;
      encryptAndB64EncodePassword(password, protectedPassword);
      store->setData((b + "PASS").c_str(), protectedPassword.c_str());
    }
  } else {
    store->remove(b.c_str());
  }
  store->setData((b + "USESYSTEMSETTINGS").c_str(), useSystemSettings ? 1L : 0L);
}

// ---------------------------------------------------------------- remote seal

bool readVardoConfiguration(const UniversalConfMgr* store, const char* base, std::string& address,
                            std::string& sealId, std::string& user)
{
  address.clear();
  sealId.clear();
  user.clear();
  ZIRIZ_ASSERT(store != nullptr);
  ZIRIZ_ASSERT(base != nullptr);
  const std::string b(base);
  if (!store->getData((b + "VARDO\\ADDR").c_str(), address, false))
    return false;
  if (!store->getData((b + "VARDO\\ID").c_str(), sealId, false)) {
    address.clear();
    sealId.clear();
    return false;
  }
  if (!store->getData((b + "VARDO\\USER").c_str(), user, false))
    user.clear();
  return true;
}

void writeVardoConfiguration(UniversalConfMgr* store, const char* base, const char* address, const char* sealId,
                             const char* user)
{
  ZIRIZ_ASSERT(store != nullptr);
  if (!base || !*base)
    return;
  const std::string b(base);
  store->setData((b + "VARDO\\ADDR").c_str(), address ? address : "");
  store->setData((b + "VARDO\\ID").c_str(), sealId ? sealId : "");
  store->setData((b + "VARDO\\USER").c_str(), user ? user : "");
}
