/*
 * Turns a stored server record into a run-time descriptor by taking its URL apart. Assignment from
 * SrvParams parses into a temporary object, then copies the parts and the other record fields.
 * parseUrl picks the type and default port from the scheme and leaves host and port to
 * parseAuthority. A URL that does not parse ends in an MrvApiException whose text passes the URL
 * through maskUrlCredentials.
 */
#include "srvdsc.h"

#include <algorithm>
#include <cctype>

#include "LvHash.h"
#include "StrUtils.h"
#include "conv_xml.h"
#include "src/api/MrvApiException.h"
#include "srvparams.h"

namespace {

std::string upper(const std::string& s)
{
  std::string u(s);
  for (char& c : u)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Being noreturn, it lets ldapScopeOf end in a call to it without a return value.
[[noreturn]] void badUrl(const std::string& reason, const std::string& url)
{
  throw MrvApiException(EMRV_API_INV_PAR, "Niepoprawny URL: " + reason + " (" + maskUrlCredentials(url) + ")");
}

// "%XX" escapes decoded; a broken escape or an escaped zero byte is refused.
std::string unescape(const std::string& part, const std::string& url)
{
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') {
      out += part[i];
      continue;
    }
    // A digit missing at the end of the text counts as -1, so "%4" is refused there. "%41" gives 4
    // * 16 + 1 = 65, the letter A.
    const int hi = i + 1 < part.size() ? hex2char(part[i + 1]) : -1;
    const int lo = i + 2 < part.size() ? hex2char(part[i + 2]) : -1;
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
      badUrl("Niepoprawna sekwencja % w adresie", url);
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Splits "host[:port]" (an IPv6 literal in brackets); an absent or empty port
// gives `defaultPort`.
void parseAuthority(const std::string& authority, int defaultPort, const std::string& url, std::string& host,
                    int& port)
{
  size_t hostEnd;
  // The colons inside the brackets must not be taken for the port separator. "[::1]:636" gives the
  // host "[::1]", brackets kept, and the port 636.
  if (!authority.empty() && authority[0] == '[') {
    hostEnd = authority.find(']');
    if (hostEnd == std::string::npos)
      badUrl("Niepoprawna nazwa serwera", url);
    ++hostEnd;
    if (hostEnd < authority.size() && authority[hostEnd] != ':')
      badUrl("Niepoprawna nazwa serwera", url);
  } else {
    hostEnd = authority.find(':');
    if (hostEnd == std::string::npos)
      hostEnd = authority.size();
  }
  host = authority.substr(0, hostEnd);
  if (host.empty())
    badUrl("Brak nazwy serwera", url);
  for (char c : host)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)) || c == '@')
      badUrl("Niepoprawna nazwa serwera", url);

  port = defaultPort;
  if (hostEnd >= authority.size())
    return;
  const std::string digits = authority.substr(hostEnd + 1);
  if (digits.empty())
    return;
  long value = 0;
  for (char c : digits) {
    // The value is tested before it is multiplied, so it never exceeds 65535 * 10 + 9 = 655359 and
    // a long row of digits cannot overflow. The check after the loop refuses 0 and 65536.
    if (c < '0' || c > '9' || value > 65535)
      badUrl("Niepoprawny numer portu", url);
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535)
    badUrl("Niepoprawny numer portu", url);
  port = static_cast<int>(value);
}

int ldapScopeOf(const std::string& text, const std::string& url)
{
  const std::string s = upper(text);
  // A missing scope means base, and case does not matter: "sub" gives 2.
  if (s.empty() || s == "BASE")
    return 0;
  if (s == "ONE")
    return 1;
  if (s == "SUB")
    return 2;
  badUrl("Niepoprawny zakres wyszukiwania LDAP", url);
}

}  // namespace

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

SrvDsc::SrvDsc() = default;

SrvDsc::SrvDsc(const SrvParams& params) { *this = params; }

SrvDsc::~SrvDsc()
{
  // Overwrites the characters before the string releases its memory.
  if (!password.empty())
    ZeroizeMemory(&password[0], password.size());
}

void SrvDsc::setCaDn(const DistinguishedName* dn)
{
  caDnHash.clear();
  if (!dn || dn->getNumFields() == 0) {
    caDn = DistinguishedName();
    return;
  }
  caDn = *dn;
  // The hash is taken over a normalised copy: caDn keeps the name as given, while names that
  // normalise alike share one 20-byte hash.
  DistinguishedName normalised(*dn);
  normalised.normalize();
  unsigned char digest[20];
  normalised.computeDigest(LV_HASH_DHF_ALGO_SHA1, digest, sizeof digest);
  caDnHash.assign(digest, digest + sizeof digest);
}

SrvDsc& SrvDsc::operator=(const SrvParams& params)
{
  // The URL first: a descriptor that does not parse keeps what it had.
  SrvDsc parsed;
  // parseUrl reads usage to tell a time-stamp server's http address from a plain one, so it must
  // be set before the call.
  parsed.usage = params.usage;
  parsed.parseUrl(params.url);
  type = parsed.type;
  address = parsed.address;
  port = parsed.port;
  path = parsed.path;
  ldapRootDn = parsed.ldapRootDn;
  ldapScope = parsed.ldapScope;
  ldapFilter = parsed.ldapFilter;
  ldapAttributes = parsed.ldapAttributes;

  name = params.name;
  usage = params.usage;
  user = params.user;
  password = params.password;
  last = params.last;
  period = params.period;
  winAuth = params.winAuth;
  // The name is set even when caName is empty, so that a CA from an earlier assignment does not
  // stay behind.
  DistinguishedName ca;
  if (!params.caName.empty())
    XmlStringToDn(params.caName, ca);
  setCaDn(&ca);
  return *this;
}

// Sets only the parts its scheme has. The caller passes a fresh object, so the others keep their
// defaults, such as empty LDAP parts for an ftp address.
void SrvDsc::parseUrl(const std::string& url)
{
  const size_t sep = url.find("://");
  if (sep == std::string::npos)
    throw MrvApiException(EMRV_API_INV_PAR,
                          "Niepoprawny URL: Nie znaleziono podciągu :// (" + maskUrlCredentials(url) + ")");
  const std::string scheme = url.substr(0, sep);
  const std::string s = upper(scheme);
  int defaultPort;
  if (s == "DC") {
    type = SRV_TYPE_DC;
    defaultPort = 389;
  } else if (s == "LDAP") {
    type = SRV_TYPE_LDAP;
    defaultPort = 389;
  } else if (s == "FTP") {
    type = SRV_TYPE_FTP;
    defaultPort = 21;
  } else if (s == "HTTPS") {
    type = SRV_TYPE_HTTPS;
    defaultPort = 443;
  } else if (s == "HTTP") {
    type = usage == SU_DAT ? SRV_TYPE_HTTP_TSA : SRV_TYPE_HTTP;
    defaultPort = 80;
  } else {
    throw MrvApiException(EMRV_API_INV_PAR, "Niepoprawny URL: Nieznany typ protokołu: " + scheme + " (" +
                                                maskUrlCredentials(url) + ")");
  }

  const size_t start = sep + 3;
  const bool http = type == SRV_TYPE_HTTP || type == SRV_TYPE_HTTP_TSA || type == SRV_TYPE_HTTPS;
  const char* authorityEnds = http ? "/?#" : type == SRV_TYPE_LDAP ? "/?" : "/";
  const size_t end = std::min(url.find_first_of(authorityEnds, start), url.size());
  std::string authority = url.substr(start, end - start);
  const std::string rest = url.substr(end);

  if (http) {
    // The HTTP client takes the whole URL; user information stays its business.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
      authority.erase(0, at + 1);
    std::string host;
    // Run to check the host and obtain the port; the host itself is dropped because address takes
    // the full URL.
    parseAuthority(authority, defaultPort, url, host, port);
    address = url;
    return;
  }

  // User information has no place in these addresses; the record carries it.
  if (authority.find('@') != std::string::npos)
    badUrl("Niepoprawna nazwa serwera", url);
  parseAuthority(authority, defaultPort, url, address, port);
  if (type == SRV_TYPE_FTP || type == SRV_TYPE_DC) {
    path = unescape(rest, url);
    return;
  }

  // LDAP (RFC 4516): /dn?attributes?scope?filter?extensions
  std::string query = rest;
  if (!query.empty() && query[0] == '/')
    query.erase(0, 1);
  // "/dc=x?cn?sub?(uid=a)" gives the root dc=x, the attribute cn, scope 2 and the filter (uid=a).
  // Parts left out stay empty, and a sixth part is refused.
  std::string fields[5];
  size_t n = 0;
  for (size_t from = 0;;) {
    if (n == 5)
      badUrl("Za dużo części adresu LDAP", url);
    const size_t q = query.find('?', from);
    fields[n++] = query.substr(from, q == std::string::npos ? std::string::npos : q - from);
    if (q == std::string::npos)
      break;
    from = q + 1;
  }
  // Escapes are decoded after the split, so a "%3F" inside a part becomes a question mark without
  // starting a new part.
  ldapRootDn = unescape(fields[0], url);
  ldapAttributes = unescape(fields[1], url);
  ldapScope = ldapScopeOf(unescape(fields[2], url), url);
  ldapFilter = unescape(fields[3], url);
  // Extensions (fields[4]) are not used by the core.
}
