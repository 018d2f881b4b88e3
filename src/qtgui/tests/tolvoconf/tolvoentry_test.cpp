// The configuration program's start-up, run in process: the settings and a
// profile from the home folder, the window until it closes, and the
// cloud-token path stored after a first run and kept after a later one; a
// start-up the engine refuses ends with 1 and opens no window; the program
// opens in the home's language, its window and the boxes of its start alike.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <string>

#include "TolvoConfigurationDialog.h"
#include "TolvoConfigurationEntry.h"
#include "catalogue_words.h"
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
  void writeSettings(const std::string& tolvoPath, const char* language = "pl")
  {
    UniversalConfMgr store;
    store.setData("\\Settings\\NoDefaultProfile", 0L);
    store.setData("\\GuiSigProfile", "Tolvo");
    store.setData("\\Settings\\GuiLang", language);
    if (!tolvoPath.empty())
      store.setData("\\Settings\\GuiTolvoConfigurationPath", tolvoPath.c_str());
    store.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
  }
  // Runs the program with a timer that closes its window once shown; the
  // exit code, and whether a window was seen.
  int runProgram(MrvGuiCtx& ctx, bool& windowSeen, std::string& storedPath)
  {
    windowSeen = false;
    shown.clear();
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TolvoConfigurationDialog*>(w))
          if (window->isVisible()) {
            windowSeen = true;
            shown << guitest::shownTexts(window);
            window->QMainWindow::close();
          }
    });
    closer.start();
    guitest::ModalAnswerer answer([this](QWidget* w) {
      // The window is the closer's.
      if (qobject_cast<TolvoConfigurationDialog*>(w) != nullptr)
        return;
      shown << guitest::shownTexts(w);
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        shown << box->text();
        box->accept();
      } else {
        w->close();
      }
    });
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
  // The texts of the window and of each box, as they were shown.
  QStringList shown;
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

// The program opens in the home's language: in a home set to English the
// window and the box of a start the engine refuses (no profile) hold no
// Polish word of the catalogue, and in one set to Polish no English one.
TEST_F(TolvoEntry, OpensInTheHomesLanguage)
{
  const guitest::CatalogueWords words = guitest::catalogueWords();
  ASSERT_TRUE(words.error.isEmpty()) << words.error.toStdString();
  struct Case {
    const char* what;
    const char* language;
    bool profile;  // else the engine's load refuses with its box
  } cases[] = {
      {"window, English", "en", true},
      {"window, Polish", "pl", true},
      {"the load's box, English", "en", false},
      {"the load's box, Polish", "pl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // As in another home: the engine names its files when it is made.
    suitetest::ScratchDir own;
    suitetest::EnvScope inHome("HOME", own.path().c_str());
    MrvGuiCtx ctx;
    if (c.profile)
      writeProfile();
    writeSettings("", c.language);
    bool seen = false;
    std::string stored;
    EXPECT_EQ(c.profile ? 0 : 1, runProgram(ctx, seen, stored));
    EXPECT_EQ(c.profile, seen);
    if (!c.profile)
      EXPECT_EQ(1u, boxes.size());
    QStringList texts = shown;
    texts.removeAll(QString());
    ASSERT_FALSE(texts.isEmpty());
    const bool english = std::string(c.language) == "en";
    EXPECT_EQ(QStringList(), guitest::textsWithForeignWords(texts, english ? words.polish : words.english));
  }
}

}  // namespace
