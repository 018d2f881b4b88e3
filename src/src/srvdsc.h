// SrvDsc: the run-time descriptor of a network server, filled from the stored
// server parameters of a profile by parsing their URL.
#ifndef SRC_SRVDSC_H
#define SRC_SRVDSC_H

#include <cstdint>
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

enum SrvTypes : int {
  SRV_TYPE_DC = 1,        // "dc://" directory service
  SRV_TYPE_FTP = 2,
  SRV_TYPE_HTTP = 3,
  SRV_TYPE_HTTP_TSA = 4,  // HTTP of a time-stamp server
  SRV_TYPE_LDAP = 5,
  SRV_TYPE_HTTPS = 6
};

class SrvDsc {
public:
  SrvDsc();
  // Throws MrvApiException 20 when the URL of `params` does not parse.
  explicit SrvDsc(const SrvParams& params);
  SrvDsc(const SrvDsc& other) = default;
  SrvDsc& operator=(const SrvDsc& other) = default;
  SrvDsc& operator=(const SrvParams& params);
  ~SrvDsc();

  // Sets the CA name and the SHA-1 of its normalised DER encoding; a null or
  // empty name clears both.
  void setCaDn(const DistinguishedName* name);

  ServerUsage usage = ServerUsage(0);
  std::string name;
  SrvTypes type = SrvTypes(0);
  // The host; for the HTTP types the whole URL.
  std::string address;
  int port = 0;
  std::string user;
  std::string password;
  // FTP: the file's path from its leading "/"; percent escapes decoded.
  std::string path;
  // Copied to and from the stored parameters together with the period.
  int64_t last = 0;
  int64_t period = 0;
  int64_t winAuth = 0;
  DistinguishedName caDn;
  std::vector<unsigned char> caDnHash;
  // LDAP parts; percent escapes decoded.
  std::string ldapRootDn;
  int ldapScope = 0;  // 0 base, 1 one level, 2 subtree
  std::string ldapFilter;
  std::string ldapAttributes;  // names joined by ","

private:
  void parseUrl(const std::string& url);
};

// The URL with any user information of its authority replaced by "***", for
// error texts.
std::string maskUrlCredentials(const std::string& url);

#endif
