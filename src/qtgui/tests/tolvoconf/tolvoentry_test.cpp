// The configuration program's start-up, run in process: the settings and a
// profile from the home folder, the window until it closes, and the
// cloud-token path stored after a first run and kept after a later one; a
// start-up the engine refuses ends with 1 and opens no window.
#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>

#include "TolvoConfigurationDialog.h"
#include "TolvoConfigurationEntry.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/LimitSingleInstance.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/tsl/tslmanager.h"

namespace {

class TolvoEntry : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    TSLManager::getInstance()->setEuListUrl(std::string());
  }
  // One signing profile in the user's profile file, with its database under
  // the home folder.
  void writeProfile()
  {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
    ASSERT_NE(nullptr, p);
    const std::string name = "Tolvo", key = home.file("none.p12"), db = home.file("db"), type = "morvelan";
    ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_NAME, name.c_str(), static_cast<long>(name.size())));
    ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS12_FILE, key.c_str(), static_cast<long>(key.size())));
    ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_DB_TYPE, type.c_str(), static_cast<long>(type.size())));
    ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_DB, db.c_str(), static_cast<long>(db.size())));
    ASSERT_EQ(0, mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr));
    mrvDeleteObject(p);
  }
  void writeSettings(const std::string& tolvoPath)
  {
    UniversalConfMgr store;
    store.setData("\\Settings\\NoDefaultProfile", 0L);
    store.setData("\\GuiSigProfile", "Tolvo");
    store.setData("\\Settings\\GuiLang", "pl");
    if (!tolvoPath.empty())
      store.setData("\\Settings\\GuiTolvoConfigurationPath", tolvoPath.c_str());
    store.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
  }
  // Runs the program with a timer that closes its window once shown; the
  // exit code, and whether a window was seen.
  int runProgram(MrvGuiCtx& ctx, bool& windowSeen, std::string& storedPath)
  {
    windowSeen = false;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TolvoConfigurationDialog*>(w))
          if (window->isVisible()) {
            windowSeen = true;
            window->QMainWindow::close();
          }
    });
    closer.start();
    guitest::ModalAnswerer answer;
    LimitSingleInstance guard("TOLVO_ENTRY_TEST");
    char program[] = "morvelan_tolvoconfiguration";
    char* argv[] = {program, nullptr};
    int argc = 1;
    const int code = tolvoConfigurationMain(argc, argv, ctx, guard);
    boxes = answer.boxes;
    // What the program left in the settings file.
    MrvGuiCtx reader;
    reader.settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
    storedPath = reader.settings->GuiTolvoConfigurationPath;
    if (ctx.mainCtx != nullptr) {
      ctx.deinit(false);
      EXPECT_EQ(0, mrvDeinit(ctx.mainCtx));
    }
    return code;
  }
  std::vector<guitest::SeenBox> boxes;
};

TEST_F(TolvoEntry, StoresTheDefaultPathOnceAndKeepsAStoredOne)
{
  struct Case {
    const char* what;
    std::string stored;  // before the run
    std::string after;
  } cases[] = {
      {"first run", "", home.path() + "/.novariCloud.ini"},
      {"stored path kept", home.file("mine.ini"), home.file("mine.ini")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The engine names the user's files after the home folder when it is
    // made: before the profile is written.
    MrvGuiCtx ctx;
    writeProfile();
    writeSettings(c.stored);
    bool seen = false;
    std::string stored;
    EXPECT_EQ(0, runProgram(ctx, seen, stored));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    EXPECT_EQ(c.after, stored);
  }
}

TEST_F(TolvoEntry, UnloadableSettingsEndWithOneAndNoWindow)
{
  // No profile at all: the engine reports it and the program ends.
  MrvGuiCtx ctx;
  writeSettings("");
  bool seen = true;
  std::string stored;
  EXPECT_EQ(1, runProgram(ctx, seen, stored));
  EXPECT_FALSE(seen);
  EXPECT_EQ(1u, boxes.size());
  EXPECT_EQ("", stored);
}

}  // namespace
