#include "src/src/net/srvdsc.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "LvHash.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "src/src/names/conv_xml.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/profiles/srvparams.h"

namespace {

void wipe(std::string& s)
{
  if (!s.empty())
    ZeroizeMemory(&s[0], s.size());
  s.clear();
}

[[noreturn]] void badUrl(const std::string& text) { throw MrvApiException(EMRV_API_INV_PAR, text); }

int getDefaultPort(SrvTypes type)
{
  switch (type) {
  case ST_DC: return 7123;
  case ST_FTP: return 21;
  case ST_HTTP:
  case ST_HTTP_TS: return 80;
  case ST_LDAP: return 389;
  case ST_HTTPS: return 443;
  default: badUrl("getDefaultPort: nieznay typ serwera");
  }
}

// "%XX" escapes of one part of an LDAP URL; the scan resumes after each decoded
// byte, so a decoded '%' is not decoded again.
std::string decodeFilter(const std::string& filter)
{
  std::string out;
  out.reserve(filter.size());
  for (size_t i = 0; i < filter.size(); ++i) {
    if (filter[i] != '%') {
      out += filter[i];
      continue;
    }
    const int hi = i + 1 < filter.size() ? hex2char(filter[i + 1]) : -1;
    const int lo = i + 2 < filter.size() ? hex2char(filter[i + 2]) : -1;
    if (hi < 0 || lo < 0)
      badUrl("Niepoprawny URL: Po znaku '%' powinny wystąpić dwa znaki heksadecymalne: " + filter);
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The LDAP part of a URL (RFC 4516 without extensions): /base?attributes?scope?filter.
void parseLdapRest(SrvDsc& d, const std::string& rest, const std::string& shown)
{
  if (rest.empty())
    badUrl("Niepoprawny URL: Brak parametru: rootDN  (" + shown + ")");
  if (rest[0] != '/')
    badUrl("Niepoprawny URL: Brak znaku '/' po adresie lub numerze portu (" + shown + ")");
  std::string query = rest.substr(1);
  std::string rootDn = getFirstText(query, '?');
  std::string attributes = getFirstText(query, '?');
  std::string scope = getFirstText(query, '?');
  const std::string filter = getFirstText(query, '?');
  if (!query.empty())
    badUrl("Niepoprawny URL: Mogą być maksymalnie 3 znaki '?'");

  ZUDAVARUVO::toLower(scope);
  SrvDsc::LDAPScope ldapScope;
  if (scope.empty() || scope == "base")
    ldapScope = SrvDsc::SCOPE_BASE;
  else if (scope == "one")
    ldapScope = SrvDsc::SCOPE_ONE;
  else if (scope == "sub")
    ldapScope = SrvDsc::SCOPE_SUB;
  else
    badUrl("Niepoprawny URL. Niepoprawne pole scope (" + shown + ")");

  // Every part is decoded after the split, so that an encoded "?" or "," stays
  // inside its part.
  std::vector<std::string> names;
  while (!attributes.empty())
    names.push_back(decodeFilter(getFirstText(attributes, ',')));
  std::string decoded = decodeFilter(filter);

  d.ldapRootDn = decodeFilter(rootDn);
  d.ldapScope = ldapScope;
  d.ldapAttributes = std::move(names);
  d.ldapFilter = std::move(decoded);
}

// Fills `d` from a record in the order of the stored form; throws on a URL that
// does not parse, leaving `d` partly filled.
void fill(SrvDsc& d, const SrvParams& p)
{
  d.ldapAttributes.clear();
  d.name = p.name;
  d.usage = p.usage;
  d.user = p.user;
  wipe(d.password);
  d.password = p.password;
  d.last = p.last;
  d.periodSeconds = p.period;
  d.windowsAuth = p.winAuth;
  if (!p.caName.empty()) {
    DistinguishedName ca;
    XmlStringToDn(p.caName, ca);
    d.setCaDn(ca);
  }

  std::string rest;
  parseBeginOfUrl(p.url, p.usage, d.type, d.address, d.port, rest);
  switch (d.type) {
  case ST_DC: break;
  case ST_FTP: d.path = rest; break;
  case ST_HTTP:
  case ST_HTTP_TS:
  case ST_HTTPS: d.address = p.url; break;
  case ST_LDAP: {
    std::string shown = p.url;
    ZUDAVARUVO::trimStr(shown);
    parseLdapRest(d, rest, maskUrlCredentials(shown));
    break;
  }
  default: badUrl("getDefaultPort: nieznay typ serwera");
  }
}

}  // namespace

// ---------------------------------------------------------------- text helpers

std::string ldapUrlPart(const std::string& text, bool listItem)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // strchr would also find the terminating NUL, hence the test of c first.
    const bool keep = (c < 0x80 && std::isalnum(c)) || (c != 0 && std::strchr("-._~!$&'()*+;=:@/", c) != nullptr)
                      || (c == ',' && !listItem);
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool inputInt(const char* text, int& value)
{
  if (text == nullptr)
    return false;
  std::string s(text);
  ZUDAVARUVO::trimStr(s);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size())
    return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{INT32_MAX} + 1)
      return false;
  }
  if (negative)
    v = -v;
  if (v < INT32_MIN || v > INT32_MAX)
    return false;
  value = static_cast<int>(v);
  return true;
}

std::string getFirstText(std::string& text, char separator)
{
  const size_t pos = text.find(separator);
  std::string first;
  if (pos == std::string::npos) {
    first.swap(text);
  } else {
    first = text.substr(0, pos);
    text.erase(0, pos + 1);
  }
  return first;
}

std::string maskUrlCredentials(const std::string& url)
{
  const size_t sep = url.find("://");
  if (sep == std::string::npos)
    return url;
  const size_t start = sep + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start)
    return url;
  return url.substr(0, start) + "***" + url.substr(at);
}

void computeDnHash(const DistinguishedName& dn, std::vector<char>& hash)
{
  DistinguishedName normalised(dn);
  normalised.normalize();
  unsigned char digest[20];
  normalised.computeDigest(LV_HASH_DHF_ALGO_SHA1, digest, sizeof digest);
  hash.assign(reinterpret_cast<const char*>(digest), reinterpret_cast<const char*>(digest) + sizeof digest);
}

// ---------------------------------------------------------------- URL grammar

void parseBeginOfUrl(const std::string& url, ServerUsage usage, SrvTypes& type, std::string& host, int& port,
                     std::string& rest)
{
  rest.clear();
  std::string u(url);
  ZUDAVARUVO::trimStr(u);
  // Error texts show the URL without any user information it carries.
  const std::string shown = maskUrlCredentials(u);
  const size_t sep = u.find("://");
  if (sep == std::string::npos)
    badUrl("Niepoprawny URL: Nie znaleziono podciągu :// (" + shown + ")");
  std::string scheme = u.substr(0, sep);
  ZUDAVARUVO::toUpper(scheme);
  if (scheme == "DC")
    type = ST_DC;
  else if (scheme == "LDAP")
    type = ST_LDAP;
  else if (scheme == "FTP")
    type = ST_FTP;
  else if (scheme == "HTTPS")
    type = ST_HTTPS;
  else if (scheme == "HTTP")
    type = usage == SU_DAT ? ST_HTTP_TS : ST_HTTP;
  else
    badUrl("Niepoprawny URL: Nieznany typ protokołu: " + scheme + " (" + shown + ")");

  const size_t start = sep + 3;
  const size_t mark = u.find_first_of(":/", start);
  if (mark == std::string::npos) {
    host = u.substr(start);
    port = getDefaultPort(type);
    return;
  }
  host = u.substr(start, mark - start);
  if (u[mark] == '/') {
    port = getDefaultPort(type);
    rest = u.substr(mark);
    return;
  }
  const size_t slash = u.find('/', mark + 1);
  const std::string portText =
      slash == std::string::npos ? u.substr(mark + 1) : u.substr(mark + 1, slash - mark - 1);
  if (!inputInt(portText.c_str(), port))
    badUrl("Niepoprawny URL: " + shown);
  if (slash != std::string::npos)
    rest = u.substr(slash);
}

bool checkUrlProtocol(const std::string& url, SrvTypes expected, std::string& errText)
{
  ZIRIZ_ASSERT(expected >= ST_DC && expected <= ST_HTTPS);
  SrvTypes type = ST_NONE;
  std::string host, rest;
  int port = 0;
  try {
    parseBeginOfUrl(url, SU_CRT, type, host, port, rest);
  } catch (const MrvApiException&) {
    errText = "Niepoprawny URL";
    return false;
  }
  switch (expected) {
  case ST_DC:
    if (type == ST_DC)
      return true;
    errText = "Wymagany jest protokół DC";
    return false;
  case ST_FTP:
    if (type == ST_FTP)
      return true;
    errText = "Wymagany jest protokół FTP";
    return false;
  case ST_LDAP:
    if (type == ST_LDAP)
      return true;
    errText = "Wymagany jest protokół LDAP";
    return false;
  default:
    if (type == ST_HTTP || type == ST_HTTP_TS || type == ST_HTTPS)
      return true;
    errText = "Wymagany jest protokół HTTP";
    return false;
  }
}

// ---------------------------------------------------------------- SrvDsc

const std::map<SrvDsc::LDAPScope, std::string> SrvDsc::m_scopeNameMap = {
    {SrvDsc::SCOPE_BASE, "Wskazany węzeł"},
    {SrvDsc::SCOPE_ONE, "Jeden poziom"},
    {SrvDsc::SCOPE_SUB, "Poddrzewo"},
};

std::string SrvDsc::GetLdapScopeNameTxt(LDAPScope scope)
{
  const auto it = m_scopeNameMap.find(scope);
  return it == m_scopeNameMap.end() ? "<niepoprawna wartość>" : it->second;
}

SrvDsc::SrvDsc() = default;

SrvDsc::SrvDsc(const SrvParams& params) { fill(*this, params); }

SrvDsc::~SrvDsc() { wipe(password); }

void SrvDsc::setCaDn(const DistinguishedName& dn)
{
  if (&dn != &caDn)
    caDn = dn;
  computeDnHash(caDn, caDnHash);
  caDnDer.clear();
  caDn.writeToVector(caDnDer);
}

bool SrvDsc::setCaDn(const std::vector<char>& der)
{
  caDnDer = der;
  if (der.empty()) {
    caDn = DistinguishedName();
    caDnHash.clear();
    return true;
  }
  // Read into a scratch name, so that a failed read leaves no half-read name.
  DistinguishedName read;
  if (read.readFromVector(der, 0) != static_cast<long>(der.size()))
    return false;
  caDn = read;
  computeDnHash(caDn, caDnHash);
  return true;
}

void SrvDsc::setEmptyCaDn()
{
  caDn = DistinguishedName();
  caDnHash.clear();
  caDnDer.clear();
}

SrvDsc& SrvDsc::operator=(const SrvParams& params)
{
  // Filled on a copy: a record whose URL does not parse leaves this one whole.
  SrvDsc next(*this);
  fill(next, params);
  wipe(password);
  *this = next;
  return *this;
}

// ---------------------------------------------------------------- LDAP defaults

void setDefaultLdapValues(SrvDsc* server, ServerUsage usage, const DistinguishedName* caName)
{
  ZIRIZ_ASSERT(server != nullptr);
  ZIRIZ_ASSERT(usage == SU_CRT || usage == SU_CRL);
  SrvDsc& d = *server;
  d.usage = usage;
  d.setEmptyCaDn();
  d.name.clear();
  d.type = ST_LDAP;
  d.address.clear();
  d.port = 389;
  d.user.clear();
  wipe(d.password);
  d.path.clear();
  d.periodSeconds = 0;
  d.ldapRootDn = "c=PL";
  d.ldapScope = SrvDsc::SCOPE_BASE;
  d.ldapFilter.clear();
  if (caName != nullptr) {
    const AttributeValue* country = caName->findAttribute(AttributeValue::ATTR_C);
    if (country != nullptr) {
      unsigned long size = 0;
      AttributeValue::AsnStringToUtf8(country->value, nullptr, &size);
      std::vector<char> text(size + 1, '\0');
      size = static_cast<unsigned long>(text.size());
      AttributeValue::AsnStringToUtf8(country->value, text.data(), &size);
      d.ldapRootDn = std::string("c=") + text.data();
    }
  }
  if (usage == SU_CRT) {
    d.ldapAttributes = {"userCertificate", "cACertificate"};
    d.ldapFilter = "(|(cn=$cn)(sn=$sn)(mail=$mail))";
  } else {
    d.ldapAttributes = {"authorityRevocationList", "certificateRevocationList"};
    d.ldapFilter = "(|(cn=$cn)(o=$o)(ou=$ou))";
  }
}
