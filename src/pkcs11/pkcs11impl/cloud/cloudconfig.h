// The module's view of the cloud-token configuration file (TOML): service
// addresses, TLS files, flags, proxy and the token lists, re-read on demand;
// objects and CA certificates written back into the same file.
#ifndef PKCS11IMPL_CLOUDCONFIG_H
#define PKCS11IMPL_CLOUDCONFIG_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConfigFileLock.h"
#include "src/pkcs11/pkcs11impl/front/logger.h"
#include "p11types.h"
#include "src/pkcs11/pkcs11impl/cloud/remotetoken.h"

namespace cpptoml {
class table;
}

namespace novaricloud {

// table + "." + key: the dotted path of a key inside a table.
std::string createKeyPath(const std::string& table, const std::string& key);

// The configuration file's lock, shared with the desktop programs.
using ConfigFileLock = ::ConfigFileLock;

class CloudConfig {
public:
  // Largest attribute value an object table holds, in bytes.
  static constexpr size_t MaxFieldSize = 512;
  // Larger configuration files are refused before parsing.
  static constexpr size_t MaxFileSize = 1024 * 1024;

  explicit CloudConfig(const std::string& path);
  CloudConfig(const CloudConfig&) = delete;
  CloudConfig& operator=(const CloudConfig&) = delete;

  // Re-reads the file; true when the result is usable.
  bool reload(const std::string& path);
  // The usability test on the values held (empties fileName without tokens).
  bool validCofiguration();
  // Forgets every value read from a file (not fileName).
  void clear();

  const std::string& getUrl(CloudType kind) const;
  const std::string& getCaCrt(CloudType kind) const;
  const std::string& getTlsCert(CloudType kind) const;
  const std::string& getTlsSub(CloudType kind) const;

  // Attributes of the object table `table`; false when there is none. A file
  // that does not parse or a value that does not convert throws.
  bool getObject(std::string table, std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>>& out);
  bool updateObject(const std::string& table, const char* value, CK_ULONG length, CK_ATTRIBUTE_TYPE type,
                    std::string& error);
  bool saveObject(const std::string& table, const CK_ATTRIBUTE* attributes, CK_ULONG count, std::string& error);
  bool saveCaCert(const std::string& devId, CloudType kind, const CK_ATTRIBUTE* attributes, CK_ULONG count,
                  std::string& error);

  // Key names of the file.
  const std::string kUrl = "URL";
  const std::string kDevId = "DEV_ID";
  const std::string kPwd = "PWD";
  const std::string kCrt = "CRT";
  const std::string kCaCrt = "CA_CRT";
  const std::string kTlsCert = "TLS_CERT";
  const std::string kTlsSub = "TLS_SUB";
  const std::string kHidePhysTokens = "HIDE_PHYS_TOKENS";
  const std::string kNoNet = "NO_NET";
  const std::string kOnlyDynamicDevId = "ONLY_DYNAMIC_DEV_ID";
  const std::string kTokenName = "TOKEN_NAME";
  const std::string kAuthTokenFolder = "AUTH_TOKEN_FOLDER";
  const std::string kCommon = "KarvenCloud";
  const std::string kProxy = "CloudProxy";
  const std::string kHost = "HOST";
  const std::string kPort = "PORT";
  const std::string kUser = "USER";
  const std::string kPassword = "PASSWORD";
  const std::string kTolvo = "tolvo";
  const std::string kVardo = "vardo";
  const std::string kToken = "Token";

  std::string fileName;
  std::vector<tolvoToken> signTokens;
  std::vector<vardoToken> sealTokens;
  std::string sealCaCrt, signCaCrt;
  std::string sealUrl, signUrl;
  std::string sealTlsCert, signTlsCert;
  std::string sealTlsSub, signTlsSub;
  bool hidePhysTokens = false;
  bool onlyDynamicDevId = false;
  bool noNet = false;
  std::string proxyHost;
  int proxyPort = 0;
  std::string proxyUser, proxyPassword;
  Pkcs11Logger logger;

private:
  void reloadCommonConfig(const cpptoml::table& root, CloudType kind);
  void reloadSealConfig(const cpptoml::table& root);
  void reloadSignConfig(const cpptoml::table& root);
  bool usable();
  // Writes the document over fileName through a temporary file in the same
  // folder; the old file stays when anything fails.
  bool writeFile(const cpptoml::table& root, std::string& error);
};

// Parses a configuration text with the limits for hostile input (size,
// nesting); throws cpptoml::parse_exception on any fault.
std::shared_ptr<cpptoml::table> parseCloudConfigText(const std::string& text);
// Reads and parses a configuration file; throws as above.
std::shared_ptr<cpptoml::table> parseCloudConfigFile(const std::string& path);

}  // namespace novaricloud

#endif
