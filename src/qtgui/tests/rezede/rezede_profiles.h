#pragma once
// The signing profiles and settings the recertification program's tests
// start from: PKCS#11 profiles over the scripted module in a home's profile
// store, and the settings that name the default.
#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/ConfManager.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/misc/copyrigh.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace rezedetest {

// A signing profile of the store: a PKCS#11 profile over the scripted module.
struct ProfileSpec {
  explicit ProfileSpec(std::string n) : name(std::move(n)) {}
  std::string name;
  std::string dbType = "morvelan";
  std::string module;          // empty: the scripted module
  std::string moduleList;      // attribute 45
};

// The settings the context reads.
struct SettingsSpec {
  SettingsSpec(bool noDefault = false, std::string sig = std::string())
    : noDefaultProfile(noDefault), sigProfile(std::move(sig))
  {
  }
  bool noDefaultProfile = false;
  std::string sigProfile;
  std::string tlsCertPath;
  std::string language = "pl";
  // The services' addresses (both sets alike); empty ones are not written.
  std::string rezedeHost;
  std::string certificateHost;
  // The cloud-token configuration file the renewal edits; empty: not written.
  std::string tolvoConfigurationPath;
};

// The profiles in the store of the home `dir` (ends with "/").
inline void writeProfiles(const std::string& dir, const std::vector<ProfileSpec>& profiles)
{
  const std::string store = dir + ".davuzudezprofiles.conf";
  for (const ProfileSpec& s : profiles) {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    const std::string module = s.module.empty() ? std::string(FAKEP11_PATH) : s.module;
    std::vector<std::pair<long, std::string>> attrs = {{MRVPROFILE_ATTR_NAME, s.name},
                                                       {MRVPROFILE_ATTR_PKCS11_LIB, module},
                                                       {MRVPROFILE_ATTR_DB_TYPE, s.dbType}};
    // A folder only for the file database (the core refuses one otherwise).
    if (QString::fromStdString(s.dbType).compare(QLatin1String("morvelan"), Qt::CaseInsensitive) == 0)
      attrs.push_back({MRVPROFILE_ATTR_DB, dir + "db-" + s.name});
    if (!s.moduleList.empty())
      attrs.push_back({MRVPROFILE_ATTR_PKCS11_LIB_LIST, s.moduleList});
    for (const auto& a : attrs)
      EXPECT_EQ(0, mrvSetProfileAttr(p, a.first, a.second.data(), static_cast<long>(a.second.size())))
          << a.first;
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_PATH, store.c_str());
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
  }
}

// A profile with its key in a file (PKCS#12), like the demonstration one,
// in the store of the home `dir` (ends with "/").
inline void writeKeyFileProfile(const std::string& dir, const std::string& name)
{
  const std::string store = dir + ".davuzudezprofiles.conf";
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  ASSERT_NE(nullptr, p);
  const std::vector<std::pair<long, std::string>> attrs = {{MRVPROFILE_ATTR_NAME, name},
                                                           {MRVPROFILE_ATTR_PKCS12_FILE, dir + "user.p12"},
                                                           {MRVPROFILE_ATTR_DB_TYPE, "morvelan"},
                                                           {MRVPROFILE_ATTR_DB, dir + "db-" + name}};
  for (const auto& a : attrs)
    EXPECT_EQ(0, mrvSetProfileAttr(p, a.first, a.second.data(), static_cast<long>(a.second.size()))) << a.first;
  const int rc = mrvWriteProfile(p, PROFILE_MEDIA_PATH, store.c_str());
  mrvDeleteObject(p);
  ASSERT_EQ(0, rc);
}

// The settings file of the home HOME names.
inline void writeSettings(const SettingsSpec& s)
{
  UniversalConfMgr settings;
  settings.setData("\\Settings\\NoDefaultProfile", s.noDefaultProfile ? 1L : 0L);
  settings.setData("\\GuiSigProfile", s.sigProfile.c_str());
  settings.setData("\\Settings\\GuiLang", s.language.c_str());
  settings.setData("\\GuiRezedeificationTlsCertPath", s.tlsCertPath.c_str());
  if (!s.rezedeHost.empty()) {
    settings.setData("\\GuiRezedeificationHost", s.rezedeHost.c_str());
    settings.setData("\\GuiRezedeificationHostNonQual", s.rezedeHost.c_str());
  }
  if (!s.certificateHost.empty()) {
    settings.setData("\\GuiRezedeificationHostCertificateService", s.certificateHost.c_str());
    settings.setData("\\GuiRezedeificationHostNonQualCertificateService", s.certificateHost.c_str());
  }
  if (!s.tolvoConfigurationPath.empty())
    settings.setData("\\Settings\\GuiTolvoConfigurationPath", s.tolvoConfigurationPath.c_str());
  // Settings of this build: nothing is refreshed from the system file.
  settings.setData("\\Settings\\GuiLastVersionLabel", kProgramVersion);
  settings.setData("\\Settings\\GuiLastConfigUpdate", ConfManager::configVersion());
  settings.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
}

}  // namespace rezedetest
