#include "mainwindow/ConfManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "src/src/config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile_store.h"

namespace {

const char kBaseName[] = "davuzudez.conf";
const char kSystemDir[] = "/opt/morvelan_signer/etc/";
const char kNode[] = "\\Settings\\";

std::string key(const char* name) { return std::string(kNode) + name; }

// One setting: its name in the file and the field it fills.
struct LongSetting {
  const char* name;
  long ConfManager::*field;
};
struct BoolSetting {
  const char* name;
  bool ConfManager::*field;
};
struct TextSetting {
  const char* name;
  std::string ConfManager::*field;
};

const LongSetting kLongs[] = {
    {"GuiNetTimeout", &ConfManager::GuiNetTimeout},
    {"GuiHash", &ConfManager::GuiHash},
    {"GuiSym", &ConfManager::GuiSym},
    {"GuiCommitmentType", &ConfManager::GuiCommitmentType},
    {"GuiPinQueryType", &ConfManager::GuiPinQueryType},
    {"GuiKeepPinMinutes", &ConfManager::GuiKeepPinMinutes},
    {"CadesArchiveDigestMethod", &ConfManager::CadesArchiveDigestMethod},
    {"Timestamp", &ConfManager::Timestamp},
    {"SealTimestamp", &ConfManager::SealTimestamp},
    {"GuiCadesExtenstion", &ConfManager::GuiCadesExtenstion},
};
const BoolSetting kBools[] = {
    {"NoDefaultProfile", &ConfManager::NoDefaultProfile},
    {"GuiCheckSgnCert", &ConfManager::GuiCheckSgnCert},
    {"GuiEnvelopeXmlDocAsBinary", &ConfManager::GuiEnvelopeXmlDocAsBinary},
    {"SigningCertificateV2", &ConfManager::SigningCertificateV2},
    {"GuiAddGraphSign", &ConfManager::GuiAddGraphSign},
    {"GuiAddGraphSeal", &ConfManager::GuiAddGraphSeal},
    {"DefaultCertificateSet", &ConfManager::defaultCertificateSet},
};
const TextSetting kTexts[] = {
    {"GuiSigProfile", &ConfManager::GuiSigProfile},
    {"GuiLastVersionLabel", &ConfManager::GuiLastVersionLabel},
    {"GuiLang", &ConfManager::GuiLang},
    {"GuiCardServiceCertPath", &ConfManager::GuiCardServiceCertPath},
    {"DefaultCertificateId", &ConfManager::defaultCertificateId},
};

bool readable(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isReadable(); }

}  // namespace

ConfManager::ConfManager() = default;

std::string ConfManager::settingsFileName(ProfileMedia media)
{
  if (media == PROFILE_MEDIA_SYSTEM)
    return std::string(kSystemDir) + kBaseName;
  return QDir::homePath().toStdString() + "/." + kBaseName;
}

void ConfManager::loadConfiguration(ProfileMedia media, const std::string& name, bool /*update*/)
{
  const std::string file = name.empty() ? settingsFileName(media) : name;
  if (!readable(file))
    return;
  UniversalConfMgr store;
  store.loadFromFile(file.c_str());
  for (const LongSetting& s : kLongs)
    store.getData(key(s.name).c_str(), this->*s.field, false);
  for (const BoolSetting& s : kBools) {
    long v = 0;
    if (store.getData(key(s.name).c_str(), v, false))
      this->*s.field = v != 0;
  }
  for (const TextSetting& s : kTexts)
    store.getData(key(s.name).c_str(), this->*s.field, false);
}

void ConfManager::writeSettings()
{
  const std::string file = settingsFileName(PROFILE_MEDIA_USER);
  UniversalConfMgr store;
  if (readable(file))
    store.loadFromFile(file.c_str());  // keeps the keys other programs wrote
  for (const LongSetting& s : kLongs)
    store.setData(key(s.name).c_str(), this->*s.field);
  for (const BoolSetting& s : kBools)
    store.setData(key(s.name).c_str(), static_cast<long>(this->*s.field ? 1 : 0));
  for (const TextSetting& s : kTexts)
    store.setData(key(s.name).c_str(), (this->*s.field).c_str());
  store.seveToFile(file.c_str());
}

bool ConfManager::savePinPolicy()
{
  try {
    writeSettings();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ConfManager::updateSettingsIfNeeded(bool /*save*/) { return false; }

void ConfManager::setPredefinedExtensionsConfigIfNotSet() {}

void ConfManager::testAndCopyProfiles()
{
  const std::string user = getProfileCfgFileName(PROFILE_MEDIA_USER, std::string());
  if (readable(user))
    return;
  const std::string system = getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, std::string());
  if (!readable(system))
    return;
  if (!QFile::copy(QString::fromStdString(system), QString::fromStdString(user)))
    throw std::runtime_error("cannot copy " + system + " to " + user);
  QFile::setPermissions(QString::fromStdString(user), QFile::ReadOwner | QFile::WriteOwner);
}

std::string ConfManager::getProfileCfgFileName(ProfileMedia media, const std::string& name) const
{
  // The core reads the medium's file itself; the engine names the same file.
  std::string file = name.empty() ? std::string(getCfgFileName(media, nullptr) ? getCfgFileName(media, nullptr) : "")
                                  : name;
  if (file.size() >= 2 && file[0] == '~' && file[1] == '/')
    file = QDir::homePath().toStdString() + file.substr(1);
  return file;
}

std::string ConfManager::getLanguageFromSignerUserConfig() const
{
  const std::string file = settingsFileName(PROFILE_MEDIA_USER);
  if (!readable(file))
    return std::string();
  UniversalConfMgr store;
  std::string lang;
  store.loadFromFile(file.c_str());
  store.getData(key("GuiLang").c_str(), lang, false);
  return lang;
}

void ConfManager::setDefaultCertificateId(std::string id)
{
  defaultCertificateId = std::move(id);
  defaultCertificateSet = true;
}

void ConfManager::resetDefaultCertificate()
{
  defaultCertificateId.clear();
  defaultCertificateSet = false;
  writeSettings();
}
