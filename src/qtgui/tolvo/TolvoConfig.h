#pragma once
// The graphical programs' read-only view of the cloud-token configuration
// (TOML): the address and TLS files of the activation, keys and signing
// services. The file is read through the suite's module's own parser, so the
// programs and the module agree on what a file holds and on its size and
// nesting limits.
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
