#include "tolvo/TolvoConfig.h"

#include <cpptoml.h>

#include <exception>
#include <memory>

#include "mainwindow/GuiConstants.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"

namespace {

// A table's key, only when it holds a string.
std::string stringAt(const cpptoml::table& root, const char* table, const char* key)
{
  return root.get_qualified_as<std::string>(novaricloud::createKeyPath(table, key)).value_or(std::string());
}

}  // namespace

TolvoConfig::TolvoConfig(const std::string& configPath, const std::string& tlsCertPath, const std::string& subCaPath,
                         const std::string& sub2CaPath, bool load)
    : configPath(configPath)
{
  if (load)
    reload(configPath, tlsCertPath, subCaPath, sub2CaPath);
}

TolvoConfig::~TolvoConfig() = default;

bool TolvoConfig::reload(const std::string& path, const std::string& tlsCert, const std::string& subCa,
                         const std::string& sub2Ca)
{
  configPath = path;
  tlsCertPath = tlsCert;
  subCaPath = subCa;
  sub2CaPath = sub2Ca;
  clear();
  if (configPath.empty())
    return false;
  try {
    const std::shared_ptr<cpptoml::table> root = novaricloud::parseCloudConfigFile(configPath);
    const struct {
      const char* table;
      ServiceSection* section;
    } tables[] = {{"tolvoActivation", &activation}, {"tolvoKeys", &keys}, {"tolvo", &signing}};
    for (const auto& t : tables) {
      t.section->url = stringAt(*root, t.table, "URL");
      t.section->caCrt = stringAt(*root, t.table, "CA_CRT");
      t.section->tlsCert = stringAt(*root, t.table, "TLS_CERT");
      t.section->tlsSub = stringAt(*root, t.table, "TLS_SUB");
      t.section->tlsSub2 = stringAt(*root, t.table, "TLS_SUB2");
    }
  } catch (const std::exception&) {
    // Unreadable, too large, too deep or not TOML: nothing is configured.
    clear();
    return false;
  }
  return validCofiguration();
}

bool TolvoConfig::validCofiguration() const { return !activation.url.empty() && !keys.url.empty(); }

void TolvoConfig::clear()
{
  signing = ServiceSection();
  activation = ServiceSection();
  keys = ServiceSection();
}

const TolvoConfig::ServiceSection* TolvoConfig::section(ConfigType type) const
{
  switch (type) {
    case ConfigType::Activation: return &activation;
    case ConfigType::Keys: return &keys;
    case ConfigType::Signing: return &signing;
  }
  return nullptr;
}

const std::string& TolvoConfig::getUrl(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->url : empty;
}

const std::string& TolvoConfig::getCaCrt(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->caCrt : empty;
}

const std::string& TolvoConfig::getTlsCert(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->tlsCert : empty;
}

const std::string& TolvoConfig::getTlsSub(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->tlsSub : empty;
}

const std::string& TolvoConfig::getTlsSub2(ConfigType type) const
{
  const ServiceSection* s = section(type);
  return s != nullptr ? s->tlsSub2 : empty;
}
