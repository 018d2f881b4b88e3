#pragma once
// An engine of the test's own over a settings file in the test's home, for
// the settings pages that read and write the settings store; the file's
// values are read back through a tree of their own.
#include <QFile>

#include <memory>
#include <string>

#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "src/src/config/univcfgmgr.h"

namespace settingstest {

class SettingsStore : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine.reset(new MrvGuiCtx);
    engine->settings->GuiCheckUpdate = false;
  }
  void TearDown() override
  {
    engine.reset();
    guitest::GuiTest::TearDown();
  }

  static std::string settingsPath()
  {
    return ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().toStdString();
  }
  // The user's settings file with the PIN policy and keep time (seconds,
  // stored as minutes), loaded into the engine's store.
  void loadSettingsFile(long policy, long keepSeconds)
  {
    UniversalConfMgr store;
    store.setData("\\Settings\\NoDefaultProfile", 0L);
    store.setData("\\GuiSigProfile", "");
    store.setData("\\Settings\\GuiPinQueryType", policy);
    store.setData("\\Settings\\GuiKeepPinMinutes", keepSeconds / 60);
    store.seveToFile(settingsPath().c_str());
    engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
    ASSERT_EQ(policy, engine->settings->GuiPinQueryType);
    ASSERT_EQ(keepSeconds / 60 * 60, engine->settings->GuiKeepPinMinutes);
  }
  // A number under "\Settings\" of the file as it is on disk; -1 when absent.
  static long fileLong(const char* name)
  {
    UniversalConfMgr t;
    t.loadFromFile(settingsPath().c_str());
    long v = -1;
    return t.getData((std::string("\\Settings\\") + name).c_str(), v, false) ? v : -1;
  }
  static std::string fileText(const char* name)
  {
    UniversalConfMgr t;
    t.loadFromFile(settingsPath().c_str());
    std::string v;
    return t.getData((std::string("\\Settings\\") + name).c_str(), v, false) ? v : std::string("<absent>");
  }

  std::unique_ptr<MrvGuiCtx> engine;
};

}  // namespace settingstest
