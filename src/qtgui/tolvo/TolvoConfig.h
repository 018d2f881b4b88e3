#pragma once
// The graphical programs' view of the cloud-token configuration (TOML): the
// address and TLS files of the activation, keys and signing services, and the
// one editor of its proxy table. The file is read through the suite's
// module's own parser, so the programs and the module agree on what a file
// holds and on its size and nesting limits.
#include <string>

class TolvoConfig {
public:
  enum class ConfigType { Activation = 0, Keys = 1, Signing = 2 };

  // Keeps `configPath`; with `load` reads the file at once (reload). A file
  // that cannot be read leaves every value empty.
  TolvoConfig(const std::string& configPath, const std::string& tlsCertPath, const std::string& subCaPath,
              const std::string& sub2CaPath, bool load);
  ~TolvoConfig();
  TolvoConfig(const TolvoConfig&) = delete;
  TolvoConfig& operator=(const TolvoConfig&) = delete;

  // Reads the file named by `configPath` again; false when it cannot be read
  // or parsed (every value is then empty), else validCofiguration().
  bool reload(const std::string& configPath, const std::string& tlsCertPath, const std::string& subCaPath,
              const std::string& sub2CaPath);
  // True when the activation and the keys service both have an address.
  bool validCofiguration() const;
  // Forgets the values read (the paths stay).
  void clear();

  // The values of one service's table as the last reload read them; `empty`
  // when the table or key is missing, not a string, or `type` names no service.
  const std::string& getUrl(ConfigType type) const;
  const std::string& getCaCrt(ConfigType type) const;
  const std::string& getTlsCert(ConfigType type) const;
  const std::string& getTlsSub(ConfigType type) const;
  const std::string& getTlsSub2(ConfigType type) const;

  const std::string& getConfigPath() const { return configPath; }

  // Rewrites the "CloudProxy" table of the file at the kept path: its lines
  // (header up to the next table header) become USE_PROXY_FROM_SYSTEM ("0" or
  // "1"), HOST, PORT, USER and PASSWORD, every other byte stays; without such
  // a table one is appended. With `useSystem` the address and credentials are
  // written empty and the port 0. The texts are written as TOML basic strings,
  // so no value can end its string or add keys. The new text must parse with
  // the module's parser and give back exactly these values and every other
  // table unchanged; it then replaces the file through a temporary file in the
  // same folder (the mode kept, 0600 for a new file), flushed and renamed.
  // False, with the file untouched, when it cannot be read, is too large, a
  // value is no UTF-8, or the result would not read back.
  bool updateProxyInConfiguration(bool useSystem, const std::string& host, int port, const std::string& user,
                                  const std::string& password);

private:
  struct ServiceSection {
    std::string caCrt, url, tlsCert, tlsSub, tlsSub2;
  };
  const ServiceSection* section(ConfigType type) const;

  std::string configPath;
  std::string tlsCertPath, subCaPath, sub2CaPath;
  // In the order signing, activation, keys.
  ServiceSection signing, activation, keys;
};
