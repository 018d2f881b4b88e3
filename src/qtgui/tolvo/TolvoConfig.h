#pragma once
// The graphical programs' model of the cloud-token configuration (TOML): the
// address and TLS files of the activation, keys and signing services, the
// remote-signing tokens and the proxy. Loading completes missing default
// tables in the file; the edits add a token, replace a token's certificate
// and rewrite the proxy table. The file is read through the module's own
// parser, so the programs and the module agree on what a file holds and on
// its size and nesting limits, and every edit is a text edit that keeps the
// other bytes of the file (tolvo/TolvoConfigFile.h).
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class SignedCertificate;

namespace tolvofile {

// One remote-signing token entry of a configuration text: [begin, end) runs
// from its "[[tolvoToken]]" header to the next table header that is not one
// of the entry's own sub-tables, or to the end; `index` is its place in the
// parsed token array.
struct TokenEntry {
  size_t begin = 0;
  size_t end = 0;
  size_t index = 0;
  std::string devId;
  std::string crt;
};

// The first token entry whose device id `matches`. Entries without a string
// "DEV_ID" or "CRT" are passed over. False when none matches, or when the
// text does not parse or its token array is not written as one header per
// entry (no span could then be cut safely).
bool findTokenEntry(const std::string& text, const std::function<bool(const std::string&)>& matches,
                    TokenEntry& entry);
// `text` without the entry's span.
std::string withoutTokenEntry(const std::string& text, const TokenEntry& entry);
// Replaces the file at `path`, whose content was `text`, by the text without
// the entry, once the new text parses as the old document less that entry
// and the file still holds `text` (tolvofile::replaceIfUnchanged). False,
// with the file untouched, otherwise; `changed` tells that the file was
// rewritten meanwhile.
bool removeTokenEntry(const std::string& path, const std::string& text, const TokenEntry& entry,
                      bool* changed = nullptr);

}  // namespace tolvofile

// table + "." + key: the dotted path of every lookup.
std::string createKeyPath(const std::string& table, const std::string& key);

class TolvoConfig {
public:
  enum class ConfigType { Activation = 0, Keys = 1, Signing = 2 };

  // Keeps `configPath`; with `load` reads the file at once (reload, result not
  // kept). Without it the certificate paths stay empty.
  TolvoConfig(const std::string& configPath, const std::string& tlsCertPath, const std::string& subCaPath,
              const std::string& sub2CaPath, bool load);
  ~TolvoConfig();
  TolvoConfig(const TolvoConfig&) = delete;
  TolvoConfig& operator=(const TolvoConfig&) = delete;

  // Loads the file: copies a template when there is none, writes the missing
  // default tables and TLS_SUB2 lines, reads the services, the profile's proxy
  // and the token list. Never throws: false when anything failed (every value
  // is then empty), else validCofiguration().
  bool reload(const std::string& configPath, const std::string& tlsCertPath, const std::string& subCaPath,
              const std::string& sub2CaPath);
  // True when the activation and the keys service both have an address.
  bool validCofiguration() const;
  // Empties the three services and the proxy (the paths and tokens stay).
  void clear();

  // The values of one service's table as the last reload read them; `empty`
  // when the table or key is missing, not a string, or `type` names no service.
  const std::string& getUrl(ConfigType type) const;
  const std::string& getCaCrt(ConfigType type) const;
  const std::string& getTlsCert(ConfigType type) const;
  const std::string& getTlsSub(ConfigType type) const;
  const std::string& getTlsSub2(ConfigType type) const;

  const std::string& getConfigPath() const { return configPath; }
  const std::string& getTokensDirectory() const { return tokensDirectory; }
  // (device id, Base64 certificate text) of every token entry read.
  const std::vector<std::pair<std::string, std::string>>& getTokens() const { return tokens; }
  const std::string& getProxyHost() const { return proxyHost; }
  int getProxyPort() const { return proxyPort; }
  const std::string& getProxyUser() const { return proxyUser; }
  const std::string& getProxyPassword() const { return proxyPassword; }

  // Puts a new token entry at the start of the file. Nothing is written (and
  // false returned) when the certificate lacks its armour, the device id or
  // the certificate body holds a quote, a backslash or a control character,
  // or the file cannot be read or replaced.
  bool writeToConfig(const std::string& devId, const std::string& certDud);
  // Replaces the certificate of the first token entry of the main file with
  // this device id. Throws std::runtime_error with the user's text.
  void updateCertificateInConfiguration(const std::string& devId, const std::string& certDud);
  // The same for the token whose certificate has the public key of `certDud`,
  // among the tokens of the last readTokens.
  void updateCertificateInConfiguration(const std::string& certDud);
  void updateCertificateInConfiguration(const SignedCertificate& certificate);

  // Rewrites the "CloudProxy" table in place (appended when there is none);
  // with `useSystem` the address and credentials are written empty and the
  // port 0. The new text must read back with exactly these values in a table
  // of five keys and every other table unchanged. False, with the file
  // untouched, when it cannot be read, is too large, a value is no UTF-8, or
  // the result would not read back.
  bool updateProxyInConfiguration(bool useSystem, const std::string& host, int port, const std::string& user,
                                  const std::string& password);

  // Reads the token list again (and the tokens folder); throws
  // std::runtime_error when it is unreadable.
  void readTokens();
  // Appends the entries of the "tok" files of the tokens folder.
  void readTokensFromDirectory();
  // Rereads the token list; true when a token's certificate has the serial
  // number of `certificate`.
  bool isCertInConfiguration(const SignedCertificate* certificate);

private:
  struct ServiceSection {
    std::string caCrt, url, tlsCert, tlsSub, tlsSub2;
  };
  const ServiceSection* section(ConfigType type) const;

  // The steps of reload; each edit reads the current file, writes it and
  // parses it again.
  void reloadTolvoActivationConfiguration();
  void reloadTolvoKeysConfiguration();
  void reloadTolvoConfiguration();
  void addKarvenConfiguration();
  bool addSub2CaToConfig(const std::string& header);
  void reloadService(const std::string& table, ServiceSection& section, bool withSub2);
  // Writes the default table `table` at the start of the file, or completes
  // its URL when the table exists without one.
  bool writeDefaultTable(const std::string& table, const std::string& block, const std::string& url);
  void reloadTokensFrom(const std::string& text, const std::string& origin);

  std::string tokensDirectory;
  std::string configPath;
  std::string tlsCertPath, subCaPath, sub2CaPath;
  // In the order signing, activation, keys.
  ServiceSection signing, activation, keys;
  std::string proxyHost;
  int proxyPort = 0;
  std::string proxyUser, proxyPassword;
  std::vector<std::pair<std::string, std::string>> tokens;
};
