// The engine's start-up and core session over real profile files: the choice
// of the profile, the database check, the plain-HTTP time-stamp entry, init,
// deinit and the options taken from the settings.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeWidget>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "documents/SelectProfileDialog.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/tests/core/ctx_fixture.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/tsl/tslmanager.h"

namespace {

struct StoredProfile {
  StoredProfile(std::string n, std::string type = "morvelan", std::string url = std::string())
      : name(std::move(n)), dbType(std::move(type)), dalvonUrl(std::move(url))
  {
  }
  std::string name;
  std::string dbType;
  std::string dalvonUrl;  // empty: no time-stamp entry
};

class EngineSession : public guitest::GuiTest {
protected:
  static void SetUpTestSuite() { material_ = new ctxtest::Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    ASSERT_TRUE(material_->failed.empty()) << material_->failed;
    // No trusted list is fetched from outside: the list of lists has no address.
    TSLManager::getInstance()->setEuListUrl(std::string());
    engine.reset(new MrvGuiCtx);
  }
  void TearDown() override
  {
    if (engine) {
      engine->deinit(false);
      if (engine->mainCtx != nullptr) {
        EXPECT_EQ(0, mrvDeinit(engine->mainCtx));
      }
      engine.reset();
    }
    PKCS11Device::unloadHandles();
    guitest::GuiTest::TearDown();
  }

  // Writes the profiles into the user's profile file, each with a file key and
  // a database of its own under the home directory.
  void writeProfiles(const std::vector<StoredProfile>& rows)
  {
    for (const StoredProfile& s : rows) {
      MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
      ASSERT_NE(nullptr, p);
      const std::string key = material_->dir.file("soft.p12");
      const std::string db = home.path() + "/db-" + s.name;
      ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_NAME, s.name.c_str(), static_cast<long>(s.name.size())));
      ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS12_FILE, key.c_str(), static_cast<long>(key.size())));
      ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_DB_TYPE, s.dbType.c_str(), static_cast<long>(s.dbType.size())));
      if (s.dbType == "morvelan") {
        ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_DB, db.c_str(), static_cast<long>(db.size())));
      }
      if (!s.dalvonUrl.empty()) {
        ASSERT_EQ(0, mrvAddServer(p, 3, nullptr, "DAT_DALVON", s.dalvonUrl.c_str(), "", ""));
      }
      ASSERT_EQ(0, mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr));
      mrvDeleteObject(p);
    }
  }
  // The user's settings file, written through the core's store.
  void writeSettings(bool noDefaultProfile, const std::string& sigProfile, long pinQueryType = 0,
                     long keepSeconds = 0, long hash = 4)
  {
    UniversalConfMgr store;
    store.setData("\\Settings\\NoDefaultProfile", noDefaultProfile ? 1L : 0L);
    store.setData("\\GuiSigProfile", sigProfile.c_str());
    store.setData("\\Settings\\GuiPinQueryType", pinQueryType);
    store.setData("\\Settings\\GuiKeepPinMinutes", keepSeconds / 60);  // stored in minutes
    store.setData("\\Settings\\GuiHash", hash);
    store.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
  }
  // The URL of the stored profile's time-stamp entry, read from the file.
  static std::string storedDalvon(const std::string& name)
  {
    MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_USER, nullptr, name.c_str());
    if (p == nullptr)
      return "<no profile>";
    char *url = nullptr, *user = nullptr, *pass = nullptr;
    std::string out = "<no entry>";
    if (mrvGetServerByName(p, "DAT_DALVON", &url, &user, &pass) == 0 && url)
      out = url;
    for (char* b : {url, user, pass})
      if (b)
        mrvDeleteBuffer(b, 0);
    mrvDeleteObject(p);
    return out;
  }

  std::unique_ptr<MrvGuiCtx> engine;
  static inline ctxtest::Material* material_ = nullptr;
};

enum class Choice { None, Pick, Cancel };

struct LoadCase {
  const char* what;
  std::vector<std::string> profiles;  // the core keeps profile names in upper case
  bool noDefaultProfile;
  std::string sigProfile;
  Choice choice;
  std::string pick;          // the name chosen in the selection dialog
  bool ok;
  std::string profileName;   // the engine's profile name after a success
  std::string message;       // a text the shown message box must hold
  std::string title;         // its title, when checked
};

// A case prints as its description: CTest's test list and a failure's
// "GetParam() =" line name it instead of the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

class EngineLoad : public EngineSession, public ::testing::WithParamInterface<LoadCase> {};

TEST(EngineLoadCase, PrintsAsItsDescription)
{
  const LoadCase c{"one profile, no default name", {"Podpis"}, false, "", Choice::None, "", true, "PODPIS", "", ""};
  EXPECT_EQ("one profile, no default name", ::testing::PrintToString(c));
}

TEST_P(EngineLoad, ChoosesTheProfile)
{
  const LoadCase& c = GetParam();
  std::vector<StoredProfile> rows;
  for (const std::string& n : c.profiles)
    rows.emplace_back(n);
  writeProfiles(rows);
  writeSettings(c.noDefaultProfile, c.sigProfile);

  bool dialogSeen = false;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* dialog = qobject_cast<SelectProfileDialog*>(w)) {
      dialogSeen = true;
      if (c.choice == Choice::Pick) {
        auto* list = dialog->findChild<QTreeWidget*>("treeWidget");
        if (list == nullptr) {
          ADD_FAILURE() << "no profile list";
          dialog->reject();
          return;
        }
        const auto items = list->findItems(QString::fromStdString(c.pick), Qt::MatchExactly);
        EXPECT_EQ(1, items.size()) << list->topLevelItemCount() << " names listed";
        if (items.size() != 1) {
          dialog->reject();
          return;
        }
        // OK takes the current row as the chosen profile.
        list->setCurrentItem(items.front());
        dialog->on_buttonBox_accepted();
      } else {
        dialog->reject();
      }
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->accept();
    }
  });
  EXPECT_EQ(c.ok, engine->load()) << c.what;
  EXPECT_EQ(c.choice != Choice::None, dialogSeen) << c.what;
  if (c.ok) {
    EXPECT_EQ(QString::fromStdString(c.profileName), engine->profileName) << c.what;
  }
  if (c.message.empty()) {
    EXPECT_TRUE(answerer.boxes.empty()) << c.what << ": " << answerer.boxes.front().text.toStdString();
  } else {
    ASSERT_EQ(1u, answerer.boxes.size()) << c.what;
    EXPECT_TRUE(answerer.boxes[0].text.contains(QString::fromStdString(c.message)))
        << c.what << ": " << answerer.boxes[0].text.toStdString();
    EXPECT_EQ(QString::fromStdString(c.title), answerer.boxes[0].title) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, EngineLoad,
    ::testing::Values(
        // The system profile file of the test run holds no profile; the user gets a copy of it.
        LoadCase{"no profile file", {}, false, "", Choice::None, "", false, "",
                 "Błąd konfiguracji.\nNie ma utworzonych żadnych profili. ", "Błąd!"},
        LoadCase{"one profile, default name in other letter case", {"Podpis"}, false, "PODPIS", Choice::None, "",
                 true, "PODPIS", "", ""},
        LoadCase{"one profile, no default name", {"Podpis"}, false, "", Choice::None, "", true, "PODPIS", "", ""},
        LoadCase{"one profile, another default name", {"Podpis"}, false, "Inny", Choice::None, "", false, "",
                 "Błąd konfiguracji.\n(Błąd odczytu profilu : Inny)", "Błąd!"},
        LoadCase{"three profiles, the GUI signing profile among them", {"Alfa", "Beta", "Gamma"}, false, "beta",
                 Choice::None, "", true, "beta", "", ""},
        LoadCase{"three profiles, no default profile: chosen in the dialog", {"Alfa", "Beta", "Gamma"}, true,
                 "Beta", Choice::Pick, "GAMMA", true, "GAMMA", "", ""},
        LoadCase{"three profiles, choice cancelled", {"Alfa", "Beta", "Gamma"}, true, "", Choice::Cancel, "", false,
                 "", "", ""},
        LoadCase{"three profiles, default profile missing", {"Alfa", "Beta", "Gamma"}, false, "Delta", Choice::None,
                 "", false, "", "Błąd odczytu profilu Delta", ""}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(EngineSession, ProfileFileWithoutProfilesStopsStartUp)
{
  suitetest::writeFile(engine->settings->getProfileCfgFileName(PROFILE_MEDIA_USER, QString()).toStdString(), std::string());
  writeSettings(false, "");
  guitest::ModalAnswerer answerer;
  EXPECT_FALSE(engine->load());
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Błąd!"), answerer.boxes[0].title);
  EXPECT_EQ(QStringLiteral("Błąd konfiguracji.\nNie ma utworzonych żadnych profili. "), answerer.boxes[0].text);
}

TEST_F(EngineSession, DatabaseOtherThanTheSuitesStopsStartUp)
{
  writeProfiles({StoredProfile("Pamiec", "w pamieci")});
  writeSettings(false, "");
  guitest::ModalAnswerer answerer;
  EXPECT_FALSE(engine->load());
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Błąd konfiguracji.\nNieobsługiwany typ bazy danych."), answerer.boxes[0].text);
}

struct DalvonCase {
  const char* url;
  bool replaced;
};

class EngineDalvon : public EngineSession, public ::testing::WithParamInterface<DalvonCase> {};

TEST_P(EngineDalvon, OnlyPlainLowerCaseHttpIsReplacedOnce)
{
  const DalvonCase& c = GetParam();
  writeProfiles({StoredProfile("Znacznik", "morvelan", c.url)});
  writeSettings(false, "");
  guitest::ModalAnswerer answerer;
  ASSERT_TRUE(engine->load());
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(c.replaced ? std::string(MrvGuiCtx::kMakerTsaUrl) : std::string(c.url), storedDalvon("Znacznik"));
  EXPECT_TRUE(engine->profileChecked);

  // Checked once per process: a plain-HTTP entry written later stays.
  MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_USER, nullptr, "Znacznik");
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(0, mrvDelServer(p, "DAT_DALVON"));
  ASSERT_EQ(0, mrvAddServer(p, 3, nullptr, "DAT_DALVON", "http://later.example/", "", ""));
  ASSERT_EQ(0, mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr));
  mrvDeleteObject(p);
  EXPECT_TRUE(engine->prepareProfile(true));
  EXPECT_EQ("http://later.example/", storedDalvon("Znacznik"));
}

INSTANTIATE_TEST_SUITE_P(Urls, EngineDalvon,
                         ::testing::Values(DalvonCase{"http://tsa.example/ts", true},
                                           DalvonCase{"HTTP://tsa.example/ts", false},
                                           DalvonCase{"https://tsa.example/ts", false}),
                         [](const ::testing::TestParamInfo<DalvonCase>& info) {
                           return std::string(info.index == 0 ? "Http" : info.index == 1 ? "UpperHttp" : "Https");
                         });

TEST_F(EngineSession, InitDeinitAndInitAgain)
{
  writeProfiles({StoredProfile("Sesja")});
  writeSettings(false, "");
  guitest::ModalAnswerer answerer;
  ASSERT_TRUE(engine->load());
  ASSERT_NE(nullptr, engine->profile);
  ASSERT_TRUE(engine->init()) << (answerer.boxes.empty() ? "" : answerer.boxes[0].text.toStdString());
  ASSERT_NE(nullptr, engine->ctx);
  MRVctx* const main = engine->mainCtx;
  ASSERT_NE(nullptr, main);
  EXPECT_NE(main, engine->ctx);

  // A second init in the session changes nothing.
  MRVctx* const first = engine->ctx;
  ASSERT_EQ(0, mrvSetOption(first, 15, 6));
  EXPECT_TRUE(engine->init());
  EXPECT_EQ(first, engine->ctx);
  long hash = 0;
  ASSERT_EQ(0, mrvGetOption(first, 15, &hash));
  EXPECT_EQ(6, hash);

  engine->setReportText("linia silnika");
  EXPECT_TRUE(engine->deinit(false));
  EXPECT_EQ(nullptr, engine->ctx);
  EXPECT_EQ(nullptr, engine->profile);
  EXPECT_FALSE(engine->authenticated);
  EXPECT_EQ(QString(), engine->getMrvReportText()) << "the engine's lines go with the session";
  EXPECT_EQ(main, engine->mainCtx);

  // The closed session needs the profile read again.
  EXPECT_FALSE(engine->init());
  EXPECT_EQ(nullptr, engine->ctx);
  ASSERT_TRUE(engine->prepareProfile(false));
  ASSERT_TRUE(engine->init());
  EXPECT_NE(nullptr, engine->ctx);
  EXPECT_EQ(main, engine->mainCtx);
  EXPECT_TRUE(answerer.boxes.empty());
}

// An engine destroyed while a task worker still runs waits for the
// worker's end (the worker counts itself off the engine as it ends).
TEST_F(EngineSession, DestroyedEngineWaitsForTheRunningWorker)
{
  std::atomic<bool> ended{false};
  std::atomic<bool> started{false};
  std::thread worker([&] {
    const MrvGuiCtx::RunningWorker running(engine.get());
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ended = true;
  });
  while (!started)
    std::this_thread::yield();
  engine.reset();
  EXPECT_TRUE(ended.load());
  worker.join();
}

TEST_F(EngineSession, ReportTextIsFormattedWhenWellFormed)
{
  writeProfiles({StoredProfile("Raport")});
  writeSettings(false, "");
  guitest::ModalAnswerer answerer;
  ASSERT_TRUE(engine->load());
  ASSERT_TRUE(engine->init());
  // An empty addition leaves the core's report as its bare root element.
  mrvAddTextToReport(engine->ctx, "", 0);
  const QString core = QString::fromUtf8(mrvReportText(engine->ctx));
  ASSERT_TRUE(core.contains(QStringLiteral("<RaportPrzetwarzaniaWiadomosci>"))) << core.toStdString();
  engine->setReportText(QString());
  EXPECT_EQ(QStringLiteral("<?xml version=\"1.0\"?>\n<RaportPrzetwarzaniaWiadomosci/>"), engine->coreReportText);
  // The engine's line joins the root: one document.
  engine->setReportText(QStringLiteral("linia <&>"));
  EXPECT_EQ(QStringLiteral("<?xml version=\"1.0\"?>\n<RaportPrzetwarzaniaWiadomosci>\n    <I>linia &lt;&amp;&gt;</I>\n"
                           "</RaportPrzetwarzaniaWiadomosci>\n"),
            engine->getMrvReportText());
  EXPECT_TRUE(engine->deinit(false));
  EXPECT_TRUE(engine->coreReportText.isEmpty());
  EXPECT_TRUE(engine->guiReportText.isEmpty());
}

// Text added to the core's report joins its root element, so the report
// stays XML and is formatted, the added markup kept as text.
TEST_F(EngineSession, ReportTextAddedToTheCoreIsFormattedWithIt)
{
  writeProfiles({StoredProfile("Raport")});
  writeSettings(false, "");
  guitest::ModalAnswerer answerer;
  ASSERT_TRUE(engine->load());
  ASSERT_TRUE(engine->init());
  const std::string text = "<raport>0</raport>";
  mrvAddTextToReport(engine->ctx, text.c_str(), static_cast<int>(text.size()));
  const QString core = QString::fromUtf8(mrvReportText(engine->ctx));
  ASSERT_TRUE(core.endsWith(QStringLiteral("&lt;/raport&gt;</RaportPrzetwarzaniaWiadomosci>"))) << core.toStdString();
  engine->setReportText(QString());
  EXPECT_EQ(QStringLiteral("<?xml version=\"1.0\"?>\n<RaportPrzetwarzaniaWiadomosci>&lt;raport&gt;0&lt;/raport&gt;"
                           "</RaportPrzetwarzaniaWiadomosci>"),
            engine->coreReportText);
}

// A core report that is no XML document (one cut short before its root's
// closing tag, text added behind it) is kept as it came.
TEST_F(EngineSession, ReportTextThatIsNoXmlIsKeptAsItCame)
{
  writeProfiles({StoredProfile("Raport")});
  writeSettings(false, "");
  guitest::ModalAnswerer answerer;
  ASSERT_TRUE(engine->load());
  ASSERT_TRUE(engine->init());
  const std::string cut = "<?xml version=\"1.0\"?><RaportOdbezpieczaniaWiadomosci><UzytyProfil>p</UzytyProfil>";
  MemFile& buf = engine->ctx->reportBuf;
  buf.free_mem();
  ASSERT_EQ(0, buf.write(cut.size(), cut.data()));
  const std::string text = "<raport>0</raport>";
  mrvAddTextToReport(engine->ctx, text.c_str(), static_cast<int>(text.size()));
  const QString core = QString::fromUtf8(mrvReportText(engine->ctx));
  ASSERT_EQ(QString::fromStdString(cut) + QStringLiteral("&lt;raport&gt;0&lt;/raport&gt;"), core);
  engine->setReportText(QString());
  EXPECT_EQ(core, engine->coreReportText);
}

TEST_F(EngineSession, ClearingTheCacheRemovesOnlyDatabaseFiles)
{
  writeProfiles({StoredProfile("Baza")});
  writeSettings(false, "");
  guitest::ModalAnswerer answerer;
  ASSERT_TRUE(engine->load());
  const QString db = engine->getDatabasePath();
  ASSERT_EQ(QString::fromStdString(home.path() + "/db-Baza/"), db);
  for (const char* name : {"a.crl", "b.bak", "c.dta", "d.idx", "e.chk", "f.asn", "g.dat", "h.txt", "keep.pem",
                           "keep.conf"})
    suitetest::writeFile((db + name).toStdString(), std::string("x"));
  ASSERT_TRUE(QDir().mkpath(db + "cache/deep"));
  suitetest::writeFile((db + "cache/deep/x.bin").toStdString(), std::string("x"));
  EXPECT_TRUE(engine->clearCache());
  QStringList left = QDir(db).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  EXPECT_TRUE(left.contains("keep.pem"));
  EXPECT_TRUE(left.contains("keep.conf"));
  for (const char* gone : {"a.crl", "b.bak", "c.dta", "d.idx", "e.chk", "f.asn", "g.dat", "h.txt", "cache/deep/x.bin"})
    EXPECT_FALSE(QFileInfo::exists(db + gone)) << gone;
  EXPECT_TRUE(answerer.boxes.empty());
}

TEST_F(EngineSession, EngineLogOnlyWhenOpened)
{
  const QString path = QString::fromStdString(home.file("engine.log"));
  engine->writeLog("before");
  engine->initLog(path);
  engine->writeLog("linia ąę");
  engine->deinitLog();
  engine->writeLog("after");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QByteArray("LOG STARTED\nlinia \xc4\x85\xc4\x99\n"), f.readAll());

  // A log that cannot be opened: the message names it, and no log is open.
  guitest::ModalAnswerer answerer;
  const QString nowhere = QString::fromStdString(home.file("no-such-dir/engine.log"));
  engine->initLog(nowhere);
  EXPECT_EQ(nullptr, engine->logFile);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Nie można utworzyć pliku logu:\n") + nowhere, answerer.boxes[0].text);
  // A file its owner may not write (root writes any file: not shown there).
  if (::geteuid() != 0) {
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    engine->initLog(path);
    EXPECT_EQ(nullptr, engine->logFile);
    ASSERT_EQ(2u, answerer.boxes.size());
    EXPECT_EQ(QStringLiteral("Nie można utworzyć pliku logu:\n") + path + "\nBrak praw do zapisu",
              answerer.boxes[1].text);
  }
}

struct OptionCase {
  long pinQueryType;
  long keepSeconds;
  long hash;
  long rememberPin;  // option 5 after init; -1: left at the core's value
};

class EngineOptions : public EngineSession, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(EngineOptions, SettingsBecomeOptionsOfTheSession)
{
  const OptionCase& c = GetParam();
  writeProfiles({StoredProfile("Opcje")});
  writeSettings(false, "", c.pinQueryType, c.keepSeconds, c.hash);
  guitest::ModalAnswerer answerer;
  ASSERT_TRUE(engine->load());
  ASSERT_TRUE(engine->init()) << (answerer.boxes.empty() ? "" : answerer.boxes[0].text.toStdString());
  long v = -100;
  ASSERT_EQ(0, mrvGetOption(engine->ctx, 15, &v));
  EXPECT_EQ(c.hash, v);
  ASSERT_EQ(0, mrvGetOption(engine->ctx, 12, &v));
  EXPECT_EQ(1, v);
  ASSERT_EQ(0, mrvGetOption(engine->ctx, 5, &v));
  if (c.rememberPin >= 0) {
    EXPECT_EQ(c.rememberPin, v);
  } else {
    long fresh = -100;
    MRVctx* clone = nullptr;
    ASSERT_EQ(0, mrvCloneCtx(engine->mainCtx, &clone));
    ASSERT_EQ(0, mrvGetOption(clone, 5, &fresh));
    EXPECT_EQ(0, mrvDeinit(clone));
    EXPECT_EQ(fresh, v);
  }
}

INSTANTIATE_TEST_SUITE_P(Pins, EngineOptions,
                         ::testing::Values(OptionCase{2, 300, 4, 5}, OptionCase{2, 90, 5, 1},
                                           OptionCase{0, 300, 6, -1}),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                           return "Policy" + std::to_string(info.param.pinQueryType) + "Keep" +
                                  std::to_string(info.param.keepSeconds);
                         });

}  // namespace
