// SrvDsc: the run-time descriptor of a network server, filled from the stored
// server parameters of a profile by parsing their URL, and the URL grammar
// shared by everything that talks to servers.
#ifndef SRC_SRVDSC_H
#define SRC_SRVDSC_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libfmtasn/libx509/dname.h"
#include "src/db/ServerUsage.h"

struct SrvParams;

// Result codes of the core carried by MrvApiException.
enum : int {
  EMRV_API_INV_PAR = 20,  // invalid parameter
  EMRV_INV_REG = 24,      // invalid configuration entry
  EMRV_SRV_EXIST = 152    // a server of that name is already configured
};

// The transport of a descriptor.
enum SrvTypes : int {
  ST_NONE = 0,     // not set
  ST_DC = 1,       // "dc://" directory service, default port 7123
  ST_FTP = 2,      // default port 21
  ST_HTTP = 3,     // default port 80
  ST_HTTP_TS = 4,  // "http://" of a time-stamp server, default port 80
  ST_LDAP = 5,     // default port 389
  ST_HTTPS = 6     // default port 443
};

class SrvDsc {
public:
  // The standard LDAP search scopes.
  enum LDAPScope : int { SCOPE_BASE = 0, SCOPE_ONE = 1, SCOPE_SUB = 2 };

  SrvDsc();
  // Throws MrvApiException 20 when the URL of `params` does not parse.
  explicit SrvDsc(const SrvParams& params);
  SrvDsc(const SrvDsc& other) = default;
  SrvDsc& operator=(const SrvDsc& other) = default;
  // Throws MrvApiException 20 when the URL does not parse; the descriptor is
  // then left as it was.
  SrvDsc& operator=(const SrvParams& params);
  ~SrvDsc();

  // The three CA fields from `dn`: a copy, its hash (computeDnHash) and its DER.
  void setCaDn(const DistinguishedName& dn);
  // The CA name from its DER: an empty `der` clears the name and returns true;
  // a `der` that does not read returns false (the hash is kept then).
  bool setCaDn(const std::vector<char>& der);
  void setEmptyCaDn();

  // "Wskazany węzeł", "Jeden poziom", "Poddrzewo", or "<niepoprawna wartość>".
  static std::string GetLdapScopeNameTxt(LDAPScope scope);
  static const std::map<LDAPScope, std::string> m_scopeNameMap;

  ServerUsage usage = ServerUsage(0);
  std::vector<char> caDnHash;  // SHA-1 of the normalised CA name, or empty
  std::vector<char> caDnDer;   // DER of the CA name as set, or empty
  std::string name;
  SrvTypes type = ST_NONE;
  // The host; for the HTTP types the whole URL as stored.
  std::string address;
  int port = 0;
  std::string user;
  std::string password;
  // FTP: the file's path from the '/' after the host and port.
  std::string path;
  // Copied to and from the stored parameters together with the period.
  int64_t last = 0;
  int64_t periodSeconds = 0;
  int64_t windowsAuth = 0;
  // LDAP parts: the base as written, the filter with its %-escapes decoded.
  std::string ldapRootDn;
  LDAPScope ldapScope = SCOPE_BASE;
  std::string ldapFilter;
  std::vector<std::string> ldapAttributes;
  DistinguishedName caDn;
};

// Splits a server URL into its transport, host, port and the rest from the '/'
// after host and port. `usage` SU_DAT makes "http" ST_HTTP_TS. Throws
// MrvApiException 20 for a URL that does not parse.
void parseBeginOfUrl(const std::string& url, ServerUsage usage, SrvTypes& type, std::string& host, int& port,
                     std::string& rest);
// Whether `url` parses and uses the transport `expected` (the three HTTP types
// stand for each other); false with the reason in `errText` otherwise.
bool checkUrlProtocol(const std::string& url, SrvTypes expected, std::string& errText);
// `hash` becomes the 20-byte SHA-1 of the DER of a normalised copy of `dn`.
void computeDnHash(const DistinguishedName& dn, std::vector<char>& hash);
// One decimal integer with an optional sign and surrounding white space, which
// fits 32 bits; `value` is written only on success.
bool inputInt(const char* text, int& value);
// The text before the first `separator`, removed from `text` with the
// separator; all of `text` when it holds none.
std::string getFirstText(std::string& text, char separator);

// One part of an LDAP URL (RFC 4516: the base DN, one attribute name or the
// filter) percent-encoded as %XX: every octet except RFC 3986's unreserved
// characters, its sub-delimiters and ":", "@", "/", so "?", "%", "#", space
// and all non-ASCII octets among them. With `listItem` also "," (it separates
// the attribute names). The URL parse decodes each part after splitting.
std::string ldapUrlPart(const std::string& text, bool listItem);

// The URL with any user information of its authority replaced by "***", for
// error texts.
std::string maskUrlCredentials(const std::string& url);

// Default LDAP search parameters for certificate (SU_CRT) and CRL (SU_CRL)
// servers, searching under the country of `caName` ("c=PL" without one).
// Another usage fails the core's assertion.
void setDefaultLdapValues(SrvDsc* server, ServerUsage usage, const DistinguishedName* caName);

#endif
