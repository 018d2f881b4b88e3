// The settings store and the extension mappings over hand-written files: the
// reading rules and defaults, the writer, the upgrade, the version refresh,
// the root rule with the system file, the folder encodings, the PKCS#11
// logging environment and the profile copy.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDate>
#include <QProcessEnvironment>
#include <QTextCodec>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "engine/MrvGuiCtx.h"
#include "libut/ConfigFileLock.h"
#include "mainwindow/AtomicFileWriter.h"
#include "mainwindow/MVGuiUtils.h"
#include "settings_store_fixture.h"
#include "src/src/profiles/mrvprofile_store.h"

namespace storetest {
namespace {

// A signing profile, and the current settings and program versions, so that
// neither the upgrade nor the version refresh runs.
const char kSig[] =
    "\\GuiSigProfile[s] = \"Main\"\n\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n"
    "\\Settings\\GuiLastVersionLabel[s] = \"3.9.27.09\"\n";
// The signing profile alone. A test that starts from it adds the settings version and the version
// label itself, and so decides whether the upgrade or the refresh runs.
const char kProfileOnly[] = "\\GuiSigProfile[s] = \"Main\"\n";
const char* const kBuildVersion = kProgramVersion;

// A plain substring search. A text ending in a digit also matches a longer number (1 is found in
// 10), while a closing quote or newline in the text pins the value. The program writes its keys in
// capitals, so capital keys in a search also tell its output from the hand-written lines.
bool has(const std::string& file, const std::string& line) { return file.find(line) != std::string::npos; }

struct ReadCase {
  const char* what;
  std::string file;  // the user's settings file; empty: none
  bool loaded;       // loadConfiguration's result
  // Run after loading whether or not the load succeeded, since the fields are filled even in some
  // cases where the result is false.
  std::function<void(const ConfManager&)> check;
};

// These tests write their settings files in the scratch home only; the ones that need system files
// use SettingsStoreSystem.
class SettingsStoreRead : public SettingsStore {};

// One table for the reading rules. The defaults in the first case are the values later cases look
// for when a key is refused, mistyped or ignored.
TEST_F(SettingsStoreRead, EdgeCasesOfTheUserFile)
{
  const ReadCase cases[] = {
      {"no file: defaults", "", false,
       [](const ConfManager& s) {
         // These defaults recur below: 5 for the time stamp, 4 for the hash and 6 for the cipher
         // mean that nothing was taken from the file.
         EXPECT_EQ(5, s.Timestamp);
         EXPECT_EQ(5, s.SealTimestamp);
         EXPECT_TRUE(s.NoDefaultProfile);
         EXPECT_TRUE(s.GuiCheckUpdate);
         EXPECT_TRUE(s.GuiCheckSgnCert);
         EXPECT_TRUE(s.GuiAddGraphSign);
         EXPECT_TRUE(s.DontUseNativeFileDialogs);
         EXPECT_EQ(4, s.GuiHash);
         EXPECT_EQ(6, s.GuiSym);
         EXPECT_EQ(1, s.CreateRefArchiveForm);
         EXPECT_EQ(5, s.GuiNetTimeout);
         EXPECT_TRUE(s.signatureExtensions.isEmpty());
       }},
      {"no \\Settings node: nothing read", "\\Other\\Timestamp[l] = 9\n", false,
       [](const ConfManager& s) { EXPECT_EQ(5, s.Timestamp); }},
      {"a \\Settings node behind a neighbour that sorts first",
       std::string(kSig) + "\\SettingsA\\X[l] = 1\n\\Settings\\Timestamp[l] = 4\n", true,
       [](const ConfManager& s) { EXPECT_EQ(4, s.Timestamp); }},
      {"refused values keep the defaults",
       std::string(kSig) +
           "\\Settings\\GuiHash[l] = 3\n\\Settings\\GuiSealHash[l] = 7\n\\Settings\\GuiSym[l] = 3\n"
           "\\Settings\\GuiCommitmentType[l] = 7\n\\Settings\\GuiCadesExtenstion[l] = 2\n",
       true,
       [](const ConfManager& s) {
         // Refusal works value by value: the load still succeeds and only the refused fields keep
         // their defaults. Hash 3 and 7 are refused here, while 5 and 6 are accepted in other
         // cases.
         EXPECT_EQ(4, s.GuiHash);
         EXPECT_EQ(4, s.GuiSealHash);
         EXPECT_EQ(6, s.GuiSym);
         EXPECT_EQ(0, s.GuiCommitmentType);
         EXPECT_EQ(0, s.GuiCadesExtenstion);
       }},
      {"negative commitment refused, accepted values taken",
       std::string(kSig) + "\\Settings\\GuiCommitmentType[l] = -1\n\\Settings\\GuiHash[l] = 6\n"
                           "\\Settings\\GuiSym[l] = 2\n\\Settings\\GuiCadesExtenstion[l] = 1\n",
       true,
       [](const ConfManager& s) {
         // The refused -1 does not stop the reading: the three keys after it are taken.
         EXPECT_EQ(0, s.GuiCommitmentType);
         EXPECT_EQ(6, s.GuiHash);
         EXPECT_EQ(2, s.GuiSym);
         EXPECT_EQ(1, s.GuiCadesExtenstion);
       }},
      {"a key of another type is missing",
       std::string(kSig) + "\\Settings\\Timestamp[s] = \"9\"\n\\Settings\\GuiLang[l] = 1\n", true,
       [](const ConfManager& s) {
         // The type letter is part of the lookup. Timestamp is asked for as a number, so the text
         // "9" is not converted and 5 stays; GuiLang is asked for as text, so the number is not
         // seen.
         EXPECT_EQ(5, s.Timestamp);
         EXPECT_TRUE(s.GuiLang.isEmpty());
       }},
      {"minutes held as seconds", std::string(kSig) + "\\Settings\\GuiKeepPinMinutes[l] = 2\n", true,
       [](const ConfManager& s) { EXPECT_EQ(120, s.GuiKeepPinMinutes); }},
      {"NoDefaultProfile 0 is off, its absence on", std::string(kSig) + "\\Settings\\NoDefaultProfile[l] = 0\n", true,
       [](const ConfManager& s) { EXPECT_FALSE(s.NoDefaultProfile); }},
      {"ProcessToDirectories with empty folders turns the switches off",
       std::string(kSig) + "\\Settings\\ProcessToDirectories[l] = 1\n\\Settings\\ProtFilesOutDirectory[s] = \"\"\n",
       true,
       [](const ConfManager& s) {
         // ProcessToDirectories alone does not turn on any switch. Each of the three also needs a
         // folder of its own.
         EXPECT_FALSE(s.ProtFilesOutDirectoryOn);
         EXPECT_FALSE(s.UnprotFilesOutDirectoryOn);
         EXPECT_FALSE(s.SealFilesOutDirectoryOn);
       }},
      {"a folder key turns its switch on",
       std::string(kSig) + "\\Settings\\ProcessToDirectories[l] = 1\n\\Settings\\SealFilesOutDirectory[s] = \"/srv/s\"\n",
       true,
       [](const ConfManager& s) {
         // Only the sealing folder is in the file, so only its switch goes on, although
         // ProcessToDirectories covers all three.
         EXPECT_TRUE(s.SealFilesOutDirectoryOn);
         EXPECT_EQ(QStringLiteral("/srv/s"), s.SealFilesOutDirectory);
         EXPECT_FALSE(s.ProtFilesOutDirectoryOn);
       }},
      {"folders ignored without ProcessToDirectories",
       std::string(kSig) + "\\Settings\\SealFilesOutDirectory[s] = \"/srv/s\"\n", true,
       [](const ConfManager& s) { EXPECT_FALSE(s.SealFilesOutDirectoryOn); }},
      {"an empty GuiSigProfile fails the load, the fields are read",
       "\\GuiSigProfile[s] = \"\"\n\\Settings\\GuiHash[l] = 5\n", false,
       [](const ConfManager& s) { EXPECT_EQ(5, s.GuiHash); }},
      {"GuiSigProfile under \\Settings\\ is not the root key", "\\Settings\\GuiSigProfile[s] = \"Main\"\n", false,
       [](const ConfManager& s) { EXPECT_TRUE(s.GuiSigProfile.empty()); }},
      {"system-only keys in the user's file have no effect",
       std::string(kSig) + "\\GuiAllwaysAskForCard[l] = 1\n\\CommonProfiles[l] = 1\n\\LASTPROFILEUPDATE[s] = \"x\"\n"
                           "\\INSTALLTIME[s] = \"y\"\n\\Settings\\Timestamp[l] = 4\n",
       true,
       [](const ConfManager& s) {
         // The four keys count only in the system file; RootRuleAndSystemOnlyKeys shows them
         // taking effect there. Timestamp reading 4 proves that the rest of this file was read.
         EXPECT_EQ(0, s.GuiAllwaysAskForCard);
         EXPECT_EQ(0, s.CommonProfiles);
         EXPECT_TRUE(s.LASTPROFILEUPDATE.empty());
         EXPECT_TRUE(s.INSTALLTIME.empty());
         EXPECT_EQ(4, s.Timestamp);
       }},
      {"root keys of the user's file without a system file",
       std::string(kSig) + "\\GuiUpdateHost[s] = \"upd.local\"\n\\GuiCardHost[s] = \"card.local\"\n"
                           "\\GuiActivatorPinMinLength[l] = 6\n\\Settings\\GuiTolvoCaCertPath[s] = \"/ca.pem\"\n",
       true,
       [](const ConfManager& s) {
         // With no system file beside it, the user's file supplies the root keys, the ones
         // directly under the backslash and not under \Settings.
         EXPECT_EQ("Main", s.GuiSigProfile);
         EXPECT_EQ("upd.local", s.GuiUpdateHost);
         EXPECT_EQ("card.local", s.GuiCardHost);
         EXPECT_EQ(6, s.GuiActivatorPinMinLength);
         EXPECT_EQ("/ca.pem", s.GuiTolvoCaCertPath);
       }},
      {"mapping keys are read in capitals, entries without both values dropped",
       std::string(kSig) +
           "\\ExtensionsMapping\\*.pdf\\SignatureDetached[l] = 2\n\\ExtensionsMapping\\*.pdf\\SgnFormat[l] = 1\n"
           "\\ExtensionsMapping\\*.TXT\\SgnFormat[l] = 1\n"
           "\\ExtensionsMapping\\*.DOC\\SignatureDetached[l] = 1\n\\ExtensionsMapping\\*.DOC\\SgnFormat[l] = 2\n"
           "\\VardoExtensionsMapping\\*.XML\\SignatureDetached[l] = 1\n\\VardoExtensionsMapping\\*.XML\\SgnFormat[l] = 4\n",
       true,
       [](const ConfManager& s) {
         // Three patterns are in the file, but *.TXT has a format and no packaging, so two remain.
         ASSERT_EQ(2, s.signatureExtensions.size());
         // Entries are found by their pattern alone, so the NONE values are mere fillers. The file
         // says *.pdf and the lookup *.PDF, because the reader turns keys into capitals.
         auto pdf = s.signatureExtensions.find({QStringLiteral("*.PDF"), SGN_FORMAT_NONE, SGN_TYPE_NONE});
         ASSERT_NE(s.signatureExtensions.end(), pdf);
         // The file holds no such flag; it follows from the pattern. *.PDF and *.XML are
         // predefined, *.DOC is not.
         EXPECT_TRUE(pdf->predefined);
         EXPECT_EQ(SGN_FORMAT_CADES_CMS, pdf->format);
         // The stored numbers map to the enumerators: SgnFormat 1 is CMS, 2 is S/MIME and 4 is
         // ASiC; SignatureDetached 2 is detached.
         EXPECT_EQ(SGN_TYPE_DETACHED, pdf->packaging);
         auto doc = s.signatureExtensions.find({QStringLiteral("*.DOC"), SGN_FORMAT_NONE, SGN_TYPE_NONE});
         ASSERT_NE(s.signatureExtensions.end(), doc);
         EXPECT_FALSE(doc->predefined);
         EXPECT_EQ(SGN_FORMAT_CADES_SMIME, doc->format);
         ASSERT_EQ(1, s.sealExtensions.size());
         EXPECT_TRUE(s.sealExtensions.begin()->predefined);
         EXPECT_EQ(SGN_FORMAT_ASIC, s.sealExtensions.begin()->format);
       }},
      {"a Windows-1250 folder and a UTF-8 one",
       std::string(kSig) + "\\Settings\\ProcessToDirectories[l] = 1\n"
                           "\\Settings\\ProtFilesOutDirectory[s] = \"/d/\xAF\xF3\xB3\xE6\"\n"      // "Żółć" in 1250
                           "\\Settings\\UnprotFilesOutDirectory[s] = \"/d/\xD0\x9F\xD0\xB0\"\n",  // "Па" in UTF-8
       true,
       [](const ConfManager& s) {
         // AF cannot start a UTF-8 character, so the first folder is read as Windows-1250. The
         // bytes D0 9F D0 B0 are valid UTF-8 and give two Cyrillic letters. The choice is made for
         // each value, not for the whole file.
         EXPECT_EQ(QStringLiteral("/d/\u017B\u00F3\u0142\u0107"), s.ProtFilesOutDirectory);
         EXPECT_EQ(QStringLiteral("/d/\u041F\u0430"), s.UnprotFilesOutDirectory);
       }},
      {"bytes that are not UTF-8 are Windows-1250",
       std::string(kProfileOnly) + "\\Settings\\GuiLastConfigUpdate[s] = \"\xC0\x80\"\n", true,
       [](const ConfManager& s) { EXPECT_EQ(QStringLiteral("\u0154\u20AC"), s.GuiLastConfigUpdate); }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case leaves its file behind, and a case without a file must really find none.
    QFile::remove(userFile());
    if (!c.file.empty())
      writeUser(c.file);
    // A fresh store for each case, because a field not named in the file would otherwise keep the
    // value of the case before.
    ConfManager store;
    EXPECT_EQ(c.loaded, store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false)) << c.file;
    c.check(store);
  }
}

// Loading alone never creates the file here; the explicit upgrade does, and only once.
TEST_F(SettingsStoreRead, NoFileAnywhereTheUpgradeCreatesTheUserFile)
{
  ConfManager store;
  EXPECT_FALSE(store.loadConfiguration(PROFILE_MEDIA_SYSTEM, std::string(), false));
  EXPECT_FALSE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  // Two failed loads have left the disk untouched, so the file read below comes from
  // updateSettingsIfNeeded() alone.
  EXPECT_FALSE(QFile::exists(userFile()));
  EXPECT_TRUE(store.updateSettingsIfNeeded(true));
  const std::string file = readAll(userFile());
  // The whole file is compared, which fixes the writer's format: capital keys in sorted order, one
  // per line, text in quotes. It also shows that the upgrade stores only its own five keys, not
  // the full settings.
  EXPECT_EQ("\\SETTINGS\\GUIADDGRAPHSEAL[l] = 1\n\\SETTINGS\\GUIADDGRAPHSIGN[l] = 1\n"
            "\\SETTINGS\\GUILASTCONFIGUPDATE[s] = \"3.9.27.06\"\n\\SETTINGS\\SEALTIMESTAMP[l] = 5\n"
            "\\SETTINGS\\TIMESTAMP[l] = 5\n",
            file);
  EXPECT_FALSE(store.updateSettingsIfNeeded(true)) << "once per settings version";
}

// The upgrade compares the stored version as text, not as numbers.
TEST_F(SettingsStoreRead, UpgradeComparesTheVersionAsText)
{
  const struct {
    const char* stored;
    bool runs;
  } cases[] = {{"3.9.3.00", false}, {"3.9.27.06", false}, {"4", false},       {"3.9.27.05", true},
               {"", true},          {"3.10.0.0", true},   {"3.9.27.06a", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The label is the current one, so the version refresh stays out and whatever is written comes
    // from the upgrade.
    writeUser(std::string(kProfileOnly) + "\\Settings\\GuiLastConfigUpdate[s] = \"" + c.stored +
              "\"\n\\Settings\\Timestamp[l] = 4\n\\Settings\\GuiAddGraphSign[l] = 0\n"
              "\\Settings\\GuiLastVersionLabel[s] = \"" +
              kBuildVersion + "\"\n");
    ConfManager store;
    ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    // The upgrade overrides what the user stored: 4 becomes 5 and the switched-off graphic
    // signature is on again.
    EXPECT_EQ(c.runs ? 5 : 4, store.Timestamp);
    EXPECT_EQ(c.runs, store.GuiAddGraphSign);
    const std::string file = readAll(userFile());
    // The hand-written keys are in mixed case, so the capital form appears only if the program
    // saved the file.
    EXPECT_EQ(c.runs, has(file, "\\SETTINGS\\GUILASTCONFIGUPDATE[s] = \"3.9.27.06\"")) << file;
    EXPECT_EQ(c.runs, has(file, "\\SETTINGS\\TIMESTAMP[l] = 5")) << file;
  }
}

TEST_F(SettingsStoreRead, VersionRefreshWritesTheUserFileIgnoringCase)
{
  const struct {
    const char* label;
    bool refresh;
  } cases[] = {{"3.9.27.09", false}, {"3.9.27.09", false}, {"3.9.26.31", true}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The settings version is current, which keeps the upgrade from running: any change to the
    // file is the work of the refresh.
    const std::string before = std::string(kProfileOnly) + "\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n"
                                                   "\\Settings\\GuiLastVersionLabel[s] = \"" +
                               c.label + "\"\n\\GuiRezedeificationHost[s] = \"old.local\"\n";
    writeUser(before);
    ConfManager store;
    ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    const std::string after = readAll(userFile());
    if (c.refresh) {
      // The refresh updates the field in memory as well as the file, so a later save stores the
      // new label.
      EXPECT_EQ(QString::fromLatin1(kBuildVersion), store.GuiLastVersionLabel);
      EXPECT_TRUE(has(after, std::string("\\SETTINGS\\GUILASTVERSIONLABEL[s] = \"") + kBuildVersion)) << after;
      // The refresh stores the fields, not the user's keys: without a system
      // file the user's address gives way to the field's empty value.
      EXPECT_TRUE(has(after, "\\GUIREZEDEIFICATIONHOST[s] = \"\"\n")) << after;
      EXPECT_TRUE(has(after, "\\GUIREZEDEIFICATIONTLSCERTPATH[s] = \"\"")) << after;
    } else {
      // Compared byte by byte: any save would at least have turned the keys into capitals.
      EXPECT_EQ(before, after) << "nothing written";
      EXPECT_EQ("old.local", store.GuiRezedeificationHost);
    }
  }
}

// The label the engine records for the last run is the one the refresh
// compares with: a start after a save keeps the fields the user set (they
// were replaced from the system file at every start after a save).
TEST_F(SettingsStoreRead, AStartAfterASaveKeepsTheRefreshedFields)
{
  // The old label makes the first load run the refresh, which stores the current one. The starts
  // after that must find nothing to refresh.
  writeUser(std::string(kProfileOnly) + "\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n"
                                        "\\Settings\\GuiLastVersionLabel[s] = \"3.9.26.31\"\n");
  {
    // The block ends this engine before the file is edited by hand, as if the program had been
    // closed.
    MrvGuiCtx engine;
    ASSERT_TRUE(engine.settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    engine.checkLastRunVersion();
    ASSERT_TRUE(engine.settings->writeSettings());
  }
  // The user's own address, beside what the program wrote.
  std::string file = readAll(userFile());
  const std::string empty = "\\GUIREZEDEIFICATIONHOST[s] = \"\"\n";
  // The line must be there, because replace() throws when find() returned no position.
  ASSERT_TRUE(has(file, empty)) << file;
  file.replace(file.find(empty), empty.size(), "\\GUIREZEDEIFICATIONHOST[s] = \"https://mine.local/ws\"\n");
  writeUser(file);
  // The first start reads the address edited by hand, the second reads what the first one saved.
  // Both must see it, so neither the load nor the save may replace it.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    MrvGuiCtx engine;
    ASSERT_TRUE(engine.settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    EXPECT_EQ("https://mine.local/ws", engine.settings->GuiRezedeificationHost);
    // The same steps as in the first run: the label recorded here is saved on the next line and
    // compared at the next load. A label that differed from the refresh's own would bring the
    // refresh back and lose the address.
    engine.checkLastRunVersion();
    ASSERT_TRUE(engine.settings->writeSettings());
  }
  EXPECT_TRUE(has(readAll(userFile()), "\\GUIREZEDEIFICATIONHOST[s] = \"https://mine.local/ws\""));
}

TEST_F(SettingsStoreRead, VersionRefreshComparesWithoutCase)
{
  writeUser(std::string(kProfileOnly) + "\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n"
                                "\\Settings\\GuiLastVersionLabel[s] = \"3.9.27.09\"\n");
  const std::string before = readAll(userFile());
  ConfManager store;
  // A value left in the field before loading must not count: the label in the file is the one
  // compared, so no refresh runs and the file stays byte for byte the same.
  store.GuiLastVersionLabel = QStringLiteral("x");
  ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  EXPECT_EQ(before, readAll(userFile()));
}

TEST_F(SettingsStoreRead, WriterOrderRulesAndRoundTrip)
{
  // One file with a case for each writer rule: a folder switch without a folder, a time in
  // minutes, unknown keys, keys dropped on loading and a mapping that gets replaced.
  writeUser(std::string(kProfileOnly) +
            "\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n\\Settings\\GuiLastVersionLabel[s] = \"3.9.27.09\"\n"
            "\\Settings\\ProcessToDirectories[l] = 1\n\\Settings\\ProtFilesOutDirectory[s] = \"\"\n"
            "\\Settings\\GuiKeepPinMinutes[l] = 2\n\\Old\\Version\\Key[l] = 7\n"
            "\\MrvWin\\Left[l] = 1\n\\MrvWin2\\Kept[l] = 1\n\\Profile\\Main\\db[s] = \"x\"\n"
            "\\ExtensionsMapping\\*.ODT\\SignatureDetached[l] = 2\n\\ExtensionsMapping\\*.ODT\\SgnFormat[l] = 1\n");
  ConfManager store;
  ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  // The file holds minutes, the field seconds: 2 becomes 120.
  EXPECT_EQ(120, store.GuiKeepPinMinutes);
  store.NoDefaultProfile = false;
  // Clearing first makes the new *.PDF entry the only one, so any trace of *.ODT in the saved file
  // would have come from the old tree.
  store.clearSgnFileExtProfileMapping();
  SignatureFileExtProfile pdf(QStringLiteral("*.PDF"), SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING);
  store.insertSignatureFileExtProfile(pdf);
  ASSERT_TRUE(store.writeSettings());
  std::string file = readAll(userFile());
  // No folder switch is on, so the stored 1 becomes 0 and the folder keys are left out altogether.
  EXPECT_TRUE(has(file, "\\SETTINGS\\PROCESSTODIRECTORIES[l] = 0")) << file;
  EXPECT_FALSE(has(file, "PROTFILESOUTDIRECTORY")) << file;
  EXPECT_TRUE(has(file, "\\SETTINGS\\NODEFAULTPROFILE[l] = 0")) << "off is written as 0";
  EXPECT_TRUE(has(file, "\\SETTINGS\\GUIKEEPPINMINUTES[l] = 2")) << file;
  EXPECT_TRUE(has(file, "\\OLD\\VERSION\\KEY[l] = 7")) << "other keys are saved unchanged";
  // The backslash at the end of the search matters: without it the text would also match \MRVWIN2,
  // which must stay.
  EXPECT_FALSE(has(file, "\\MRVWIN\\")) << "removed on loading";
  EXPECT_TRUE(has(file, "\\MRVWIN2\\KEPT[l] = 1")) << file;
  EXPECT_FALSE(has(file, "\\PROFILE\\")) << "removed on loading";
  EXPECT_TRUE(has(file, "\\GUISIGPROFILE[s] = \"Main\"")) << file;
  EXPECT_FALSE(has(file, "*.ODT")) << "the mapping is rewritten as a whole";
  // PAdES is stored as 3 and enveloping as 1, the same numbers the reader maps back.
  EXPECT_TRUE(has(file, "\\EXTENSIONSMAPPING\\*.PDF\\SGNFORMAT[l] = 3")) << file;
  EXPECT_TRUE(has(file, "\\EXTENSIONSMAPPING\\*.PDF\\SIGNATUREDETACHED[l] = 1")) << file;
  EXPECT_FALSE(has(file, "GUIPINQUERYTYPE")) << "written by its own writer only";

  // Whole minutes are stored: 119 / 60 gives 1, so the value reads back as 60 below and the other
  // 59 seconds are lost.
  store.GuiKeepPinMinutes = 119;
  // One switch is enough to turn ProcessToDirectories on, and then the folder of a switch that is
  // off is written too, without a value.
  store.ProtFilesOutDirectoryOn = true;
  store.ProtFilesOutDirectory = QStringLiteral("/p");
  ASSERT_TRUE(store.writeSettings());
  file = readAll(userFile());
  EXPECT_TRUE(has(file, "\\SETTINGS\\GUIKEEPPINMINUTES[l] = 1")) << file;
  EXPECT_TRUE(has(file, "\\SETTINGS\\PROCESSTODIRECTORIES[l] = 1")) << file;
  EXPECT_TRUE(has(file, "\\SETTINGS\\PROTFILESOUTDIRECTORY[s] = \"/p\"")) << file;
  EXPECT_TRUE(has(file, "\\SETTINGS\\SEALFILESOUTDIRECTORY[s] = \"\"")) << file;

  // A second store stands for a restart: it knows only what the file holds.
  ConfManager again;
  ASSERT_TRUE(again.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  EXPECT_FALSE(again.NoDefaultProfile) << "off reads back as off after a restart";
  EXPECT_TRUE(again.ProtFilesOutDirectoryOn);
  EXPECT_FALSE(again.SealFilesOutDirectoryOn);
  EXPECT_EQ(60, again.GuiKeepPinMinutes);
  // The flag is worked out again from the pattern on loading, since it is not among the saved
  // keys.
  EXPECT_TRUE(again.signatureExtensions.begin()->predefined);
}

// "No default profile" keeps its value across a restart either way; a file
// without the key still reads as on.
TEST_F(SettingsStoreRead, NoDefaultProfileSurvivesARestart)
{
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    // The file has no NoDefaultProfile key, so the first load must give the default, on, in both
    // rounds.
    writeUser(std::string(kProfileOnly) + "\\Settings\\GuiLastVersionLabel[s] = \"" + kBuildVersion + "\"\n");
    ConfManager store;
    ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    EXPECT_TRUE(store.NoDefaultProfile);
    store.NoDefaultProfile = on;
    ASSERT_TRUE(store.writeSettings());
    // Off has to be written as an explicit 0. Leaving the key out would read back as on, because a
    // missing key means on.
    EXPECT_TRUE(has(readAll(userFile()), on ? "\\SETTINGS\\NODEFAULTPROFILE[l] = 1" : "\\SETTINGS\\NODEFAULTPROFILE[l] = 0"));
    ConfManager again;
    ASSERT_TRUE(again.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    EXPECT_EQ(on, again.NoDefaultProfile);
  }
}

// Three writers that each save a single key and leave the other changed fields of the store alone.
TEST_F(SettingsStoreRead, OwnWritersStoreOneKey)
{
  writeUser(std::string(kProfileOnly) + "\\Settings\\GuiLastVersionLabel[s] = \"3.9.27.09\"\n"
                                "\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n");
  ConfManager store;
  ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  store.GuiPinQueryType = 2;
  // Changed but not saved by any writer called here; its absence from the file below shows that
  // none of them stores the full settings.
  store.Timestamp = 9;
  ASSERT_TRUE(store.savePinPolicy());
  store.GuiTolvoConfigurationPath = "/t.toml";
  ASSERT_TRUE(store.saveTolvoConfig());
  store.saveLanguageToSignerUserConfig(QStringLiteral("\u0443\u043A"));
  const std::string file = readAll(userFile());
  EXPECT_TRUE(has(file, "\\SETTINGS\\GUIPINQUERYTYPE[l] = 2")) << file;
  EXPECT_TRUE(has(file, "\\SETTINGS\\GUITOLVOCONFIGURATIONPATH[s] = \"/t.toml\"")) << file;
  // Two Cyrillic letters, two bytes each: D1 83 and D0 BA.
  EXPECT_TRUE(has(file, "\\SETTINGS\\GUILANG[s] = \"\xD1\x83\xD0\xBA\"")) << "the language is UTF-8";
  EXPECT_FALSE(has(file, "TIMESTAMP")) << "only their own key";
  EXPECT_EQ(QStringLiteral("\u0443\u043A"), store.getLanguageFromSignerUserConfig());
}

// Two windows (or programs) with the same settings file: each save keeps
// what the other one saved since it read the file, the file keeps its mode
// and no temporary file stays.
TEST_F(SettingsStoreRead, TwoWindowsKeepEachOthersChanges)
{
  writeUser(std::string(kSig));
  {
    ConfManager once;  // the file holds every setting, as after a first save
    ASSERT_TRUE(once.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    ASSERT_TRUE(once.writeSettings()) << once.lastSaveError.toStdString();
  }
  // Read and write for the owner, read for the group. A save that puts a new file in place of the
  // old one has to carry this mode over.
  ASSERT_TRUE(QFile::setPermissions(userFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup));
  // Both stores read the file before either saves, so each one holds old values for whatever the
  // other changes.
  ConfManager first, second;
  ASSERT_TRUE(first.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  ASSERT_TRUE(second.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  first.Timestamp = 9;
  ASSERT_TRUE(first.writeSettings()) << first.lastSaveError.toStdString();
  ASSERT_TRUE(second.saveLanguageToSignerUserConfig(QStringLiteral("en"))) << second.lastSaveError.toStdString();
  // The second store still has the old Timestamp in memory. Its full save may write only what it
  // changed itself, or the 9 saved by the first store would be lost.
  second.GuiHash = 6;
  ASSERT_TRUE(second.writeSettings()) << second.lastSaveError.toStdString();
  first.GuiPinQueryType = 2;
  ASSERT_TRUE(first.savePinPolicy()) << first.lastSaveError.toStdString();
  const std::string file = readAll(userFile());
  // Two values from each store, saved by turns. One of them missing means that a save wrote back
  // its old copy of the file.
  for (const char* line : {"\\SETTINGS\\TIMESTAMP[l] = 9", "\\SETTINGS\\GUILANG[s] = \"en\"",
                           "\\SETTINGS\\GUIHASH[l] = 6", "\\SETTINGS\\GUIPINQUERYTYPE[l] = 2"})
    EXPECT_TRUE(has(file, line)) << line << "\n" << file;
  ConfManager back;
  ASSERT_TRUE(back.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  EXPECT_EQ(9, back.Timestamp);
  EXPECT_EQ(6, back.GuiHash);
  EXPECT_EQ(QStringLiteral("en"), back.GuiLang);
  struct stat st;
  ASSERT_EQ(0, ::stat(userFile().toLocal8Bit().constData(), &st));
  // 0640 is the mode set above; the mask drops the file type bits and keeps the permission bits.
  EXPECT_EQ(0640u, st.st_mode & 07777);
  // The pattern also matches any other file whose name begins like the settings file, so a
  // leftover beside it would show up in the list.
  EXPECT_EQ(QStringList{QStringLiteral(".davuzudez.conf")},
            QDir(home.path().c_str()).entryList({QStringLiteral(".davuzudez*")}, QDir::Files | QDir::Hidden));
}

// Another program that keeps the file's lock beyond the bounded wait: the
// save fails, says which file and why, and the file stays as it was.
TEST_F(SettingsStoreRead, SaveWhileAnotherWriterKeepsTheFile)
{
  writeUser(std::string(kSig));
  ConfManager store;
  ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  const std::string before = readAll(userFile());
  // Taken in this same process, yet it keeps the store out just as another program would. It is
  // held until the end of the test.
  const ConfigFileLock other(userFile().toStdString());
  ASSERT_TRUE(other.held);
  store.Timestamp = 9;
  // Returns only after the wait for the lock has run out, so this test takes that long.
  EXPECT_FALSE(store.writeSettings());
  // The full text is fixed: the file, a colon and a space, then the system's reason for a lock
  // that is held elsewhere.
  EXPECT_EQ(userFile() + QStringLiteral(": ") + AtomicFileWriter::reasonOf(EWOULDBLOCK), store.lastSaveError);
  EXPECT_EQ(before, readAll(userFile()));
}

// A settings file that cannot be written (a folder stands in its place, which
// refuses root too): every writer says so, and the reason names the file.
TEST_F(SettingsStoreRead, FailedSaveIsReturnedWithTheFile)
{
  const struct {
    const char* what;
    std::function<bool(ConfManager&)> save;
  } cases[] = {
      {"language", [](ConfManager& s) { return s.saveLanguageToSignerUserConfig(QStringLiteral("en")); }},
      {"all settings", [](ConfManager& s) { return s.writeSettings(); }},
      {"PIN policy", [](ConfManager& s) { return s.savePinPolicy(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case left a folder in the file's place, and writeUser() could not open the file
    // while it stands there.
    QDir(userFile()).removeRecursively();
    writeUser(std::string(kSig));
    ConfManager store;
    ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    // The swap comes after loading, so the store has valid settings and only the save can fail.
    ASSERT_TRUE(QFile::remove(userFile()));
    // The subfolder keeps the folder from being empty, so it can be neither removed by a plain
    // rmdir nor replaced by a rename.
    ASSERT_TRUE(QDir().mkpath(userFile() + QStringLiteral("/kept")));
    EXPECT_FALSE(c.save(store));
    EXPECT_TRUE(store.lastSaveError.startsWith(userFile() + QStringLiteral(": "))) << store.lastSaveError.toStdString();
    // The 2 is the length of the colon and space; anything beyond it is the reason.
    EXPECT_GT(store.lastSaveError.size(), userFile().size() + 2) << "a reason follows the file";
    EXPECT_TRUE(QFileInfo::exists(userFile() + QStringLiteral("/kept")));
  }
  QDir(userFile()).removeRecursively();
}

// Folders that Windows-1250 holds are stored in it, others as UTF-8; an
// independent decoder reads what was written.
TEST_F(SettingsStoreRead, FoldersAreWrittenInWindows1250OrUtf8)
{
  SUITE_NEED_PROGRAM("iconv", "libc-bin");
  const struct {
    const char* what;
    QString folder;
    const char* from;  // the encoding iconv reads it in
  } cases[] = {
      {"Polish", QStringLiteral("/home/u/Dokumenty \u017B\u00F3\u0142\u0107"), "WINDOWS-1250"},
      {"Cyrillic", QStringLiteral("/home/u/\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B"), "UTF-8"},
      {"ASCII", QStringLiteral("/srv/out"), "WINDOWS-1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeUser(std::string(kProfileOnly) + "\\Settings\\GuiLastVersionLabel[s] = \"3.9.27.09\"\n"
                                  "\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n");
    ConfManager store;
    ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    // The folder is written only while its switch is on.
    store.SealFilesOutDirectoryOn = true;
    store.SealFilesOutDirectory = c.folder;
    // The last part of the folder's path is reused for a real folder under home, for example "last
    // Dokumenty Żółć", so that the path of the file dialogs carries the same letters through the
    // same encoding.
    ASSERT_TRUE(QDir().mkpath(home.path().c_str() + QStringLiteral("/last ") + c.folder.section('/', -1)));
    MVGuiUtils::setUserLastPath(home.path().c_str() + QStringLiteral("/last ") + c.folder.section('/', -1));
    ASSERT_TRUE(store.writeSettings());
    const std::string file = readAll(userFile());
    const std::string key = "\\SETTINGS\\SEALFILESOUTDIRECTORY[s] = \"";
    const size_t at = file.find(key);
    ASSERT_NE(std::string::npos, at) << file;
    // Cuts out the bytes between the quotes, from the end of the key to the next quote. They stay
    // undecoded, so that iconv and not the store's own reader judges them.
    const std::string raw = file.substr(at + key.size(), file.find('"', at + key.size()) - at - key.size());
    EXPECT_EQ(c.folder.toStdString(),
              run(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(c.from), QStringLiteral("-t"),
                                            QStringLiteral("UTF-8")},
                  QByteArray::fromStdString(raw)));
    // For pure ASCII both encodings give the same bytes, so the comparison would prove nothing.
    // The two conversions differ only when the folder holds other letters.
    if (std::string(c.from) == "WINDOWS-1250" && c.folder.toLatin1() != c.folder.toUtf8()) {
      EXPECT_NE(c.folder.toUtf8().toStdString(), raw) << "not UTF-8";
    }
    ConfManager back;
    ASSERT_TRUE(back.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
    EXPECT_EQ(c.folder, back.SealFilesOutDirectory);
    // The save also stored the dialogs' folder, which was set through MVGuiUtils and not through
    // the store.
    EXPECT_EQ(home.path().c_str() + QStringLiteral("/last ") + c.folder.section('/', -1), back.FileChooserDirectory);
    EXPECT_EQ(back.FileChooserDirectory, MVGuiUtils::getUserLastPath()) << "the folder of the file dialogs";
  }
}

// A save that fails keeps the old file whole, and leaves no temporary file.
TEST_F(SettingsStoreRead, FailedSaveKeepsTheOldFile)
{
  // A string read unquoted may hold a double quote, which the writer refuses.
  const std::string before = std::string(kProfileOnly) + "\\Settings\\GuiLastVersionLabel[s] = \"3.9.27.09\"\n"
                                                 "\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n"
                                                 "\\Other[s] = a\"b\n";
  writeUser(before);
  ConfManager store;
  ASSERT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  store.Timestamp = 9;
  EXPECT_FALSE(store.writeSettings());
  // This writer changes only its own key but fails as well, because the tree it saves still
  // contains the refused \Other value.
  EXPECT_FALSE(store.savePinPolicy());
  EXPECT_EQ(before, readAll(userFile()));
  EXPECT_EQ(QStringList{QStringLiteral(".davuzudez.conf")},
            QDir(home.path().c_str()).entryList({QStringLiteral(".davuzudez*")}, QDir::Files | QDir::Hidden));
  // A folder in place of the file: the save fails, nothing is left behind.
  QFile::remove(userFile());
  // Now the folder is there before loading. The load's result does not matter here; the save must
  // fail and leave the folder standing.
  ASSERT_TRUE(QDir().mkpath(userFile()));
  ConfManager other;
  other.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  EXPECT_FALSE(other.writeSettings());
  EXPECT_TRUE(QFileInfo(userFile()).isDir());
}

TEST_F(SettingsStoreRead, MappingOperations)
{
  ConfManager store;
  // Fills both mappings, the one for signatures and the one for seals, with the same three
  // entries.
  store.setPredefinedExtensionsConfigIfNotSet();
  for (const auto* mapping : {&store.signatureExtensions, &store.sealExtensions}) {
    ASSERT_EQ(3, mapping->size());
    const struct {
      const char* pattern;
      SgnFormatGui format;
      SgnTypeGui packaging;
    } builtIn[] = {{"*.XML", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED},
                   {"*.PDF", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING},
                   {"*.*", SGN_FORMAT_XADES, SGN_TYPE_DETACHED}};
    for (const auto& b : builtIn) {
      auto it = mapping->find({QString::fromLatin1(b.pattern), SGN_FORMAT_NONE, SGN_TYPE_NONE});
      ASSERT_NE(mapping->end(), it) << b.pattern;
      EXPECT_TRUE(it->predefined);
      EXPECT_EQ(b.format, it->format);
      EXPECT_EQ(b.packaging, it->packaging);
    }
  }
  // An existing entry for a predefined pattern stays as it is.
  store.clearSealFileExtProfileMapping();
  // Differs from the built-in *.PDF entry in format and packaging, so an overwrite would be
  // noticed.
  SignatureFileExtProfile own(QStringLiteral("*.PDF"), SGN_FORMAT_PADES, SGN_TYPE_ENVELOPED);
  store.insertSealFileExtProfile(own);
  SignatureFileExtProfile lower(QStringLiteral("*.pdf"), SGN_FORMAT_ASIC, SGN_TYPE_DETACHED);
  store.insertSealFileExtProfile(lower);
  EXPECT_EQ(2, store.sealExtensions.size()) << "patterns compare case-sensitively";
  // Two entries are there, *.PDF and *.pdf. Only *.XML and *.* are missing, so two are added and
  // the count is 4.
  store.setPredefinedExtensionsConfigIfNotSet(&store.sealExtensions);
  EXPECT_EQ(4, store.sealExtensions.size());
  EXPECT_EQ(SGN_FORMAT_PADES, store.sealExtensions.find(own)->format);
  // Inserting replaces the entry of the same pattern.
  SignatureFileExtProfile replaced(QStringLiteral("*.PDF"), SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  // Same pattern, so the count stays at 4 and the format changes. Filling in the predefined
  // entries keeps an existing one; inserting replaces it.
  store.insertSealFileExtProfile(replaced);
  EXPECT_EQ(4, store.sealExtensions.size());
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, store.sealExtensions.find(own)->format);
  // The value type: default entry, equality and hash by pattern, the meta-type name.
  EXPECT_FALSE(SignatureFileExtProfile().predefined);
  EXPECT_TRUE(SignatureFileExtProfile().pattern.isEmpty());
  // Equal although format and packaging differ. Equality and hash must both rest on the pattern
  // alone, or a lookup with filler values would not find the entry.
  EXPECT_EQ(own, replaced);
  EXPECT_EQ(qHash(own), qHash(QStringLiteral("*.PDF")));
  EXPECT_EQ(qMetaTypeId<SignatureFileExtProfile>(), QMetaType::type("SignatureFileExtProfile"));
  const QVariant v = QVariant::fromValue(replaced);
  EXPECT_EQ(SGN_TYPE_DETACHED, v.value<SignatureFileExtProfile>().packaging);
}

TEST_F(SettingsStoreRead, FileNamesOfTheMedia)
{
  // Hides the fixture's member of the same name, hence the this-> on the right.
  const QString home = QString::fromStdString(this->home.path());
  EXPECT_EQ(home + "/.davuzudez.conf", ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, "ignored"));
  EXPECT_EQ(home + "/.davuzudezprofiles.conf", ConfManager::getProfileCfgFileName(PROFILE_MEDIA_USER, QString()));
  EXPECT_EQ(QStringLiteral("/x/y.conf"), ConfManager::getSignerCfgFileName(PROFILE_MEDIA_PATH, "/x/y.conf"));
  // A medium outside the known ones gives an empty name, on either side of the range: 3 here and
  // -1 below.
  EXPECT_EQ(QString(), ConfManager::getSignerCfgFileName(static_cast<ProfileMedia>(3), "/x"));
  EXPECT_EQ(QString(), ConfManager::getProfileCfgFileName(static_cast<ProfileMedia>(-1), "/x"));
  // The constructor registers the profile files with the core.
  ConfManager store;
  // Asked from the core, not from ConfManager: both must name the same profile files once a store
  // has been constructed.
  EXPECT_EQ((home + "/.davuzudezprofiles.conf").toStdString(), getCfgFileName(PROFILE_MEDIA_USER, nullptr));
  EXPECT_EQ(ConfManager::getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString()).toStdString(),
            getCfgFileName(PROFILE_MEDIA_SYSTEM, nullptr));
  // The parts with a dollar sign stay in the name as they are; the store does not fill them in.
  EXPECT_EQ(QDir::toNativeSeparators(home + "/$L-$A-$d-$t.log"), store.pkcs11LogFileName);
}

// The module reads its logging settings from the environment: a child sees
// the three variables after turning on and none after turning off.
TEST_F(SettingsStoreRead, Pkcs11LoggingEnvironment)
{
  SUITE_NEED_PROGRAM("env", "coreutils");
  ConfManager store;
  // Returns the lines of a child's environment that begin with KARVEN_, seven characters, each
  // with its newline. A child shows what is really inherited, which a field of the store would
  // not.
  auto childEnv = []() {
    std::string out = run(QStringLiteral("env"), {});
    std::string karven;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      if (out.compare(start, 7, "KARVEN_") == 0)
        karven += out.substr(start, end - start + 1);
    return karven;
  };
  store.turnOnPkcs11Logging();
  EXPECT_TRUE(store.pkcs11LoggingOn);
  const std::string on = childEnv();
  // The newline is part of the search, so a longer value would not match.
  EXPECT_TRUE(has(on, "KARVEN_PKCS11_ENABLE_LOGGING=1\n")) << on;
  EXPECT_TRUE(has(on, "KARVEN_PKCS11_PKCS15_FLAGS=0x3000\n")) << on;
  EXPECT_TRUE(has(on, "KARVEN_PKCS11_LOG_FILE_NAME=" + store.pkcs11LogFileName.toStdString() + "\n")) << on;
  store.turnOffPkcs11Logging();
  EXPECT_FALSE(store.pkcs11LoggingOn);
  EXPECT_EQ("", childEnv());
  EXPECT_FALSE(ConfManager::setEnv("KARVEN_PKCS11_X", ""));
  // The result reports failure: true means that the variable was not set.
  EXPECT_TRUE(ConfManager::setEnv("BAD=NAME", "1")) << "setenv refuses a name with '='";
}

// Other threads read the environment while a card window switches logging
// (Qt at every thread's start, the modules in their calls): the array a
// reader holds stays readable after every switch, and ends as it began.
TEST_F(SettingsStoreRead, Pkcs11LoggingSwitchLeavesReadersTheirEnvironment)
{
  ConfManager store;
  // An environment array of the allocator's, as after any earlier setenv.
  ASSERT_EQ(0, ::setenv("SUITE_ENVIRONMENT_PROBE", "1", 1));
  for (int round = 0; round < 3; ++round) {
    // Plays the part of another thread that took the array just before the switch and goes on
    // reading it.
    char** held = environ;
    std::size_t count = 0;
    while (held[count] != nullptr)
      ++count;
    store.turnOnPkcs11Logging();
    store.turnOffPkcs11Logging();
    // Reading every entry of the held array: a freed one fails here.
    std::size_t seen = 0;
    // Follows each pointer of the old array and reads its text, so both the array and the strings
    // must still be valid. The count must match the one taken before the switches.
    for (std::size_t i = 0; held[i] != nullptr; ++i)
      seen += std::strlen(held[i]) > 0 ? 1 : 0;
    EXPECT_EQ(count, seen) << "round " << round;
    EXPECT_EQ(nullptr, std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));
    EXPECT_STREQ("1", std::getenv("SUITE_ENVIRONMENT_PROBE"));
  }
  ::unsetenv("SUITE_ENVIRONMENT_PROBE");
}

// ---------------------------------------------------------------- system folder

TEST_F(SettingsStoreSystem, SystemFolderChoice)
{
  // SetUp() has set the system files aside, so neither folder has one, and the /opt name is the
  // answer when nothing exists.
  EXPECT_EQ(systemFile(kOpt, "davuzudez.conf"),
            ConfManager::getSignerCfgFileName(PROFILE_MEDIA_SYSTEM, QString()));
  // The file exists only under /etc now, so that folder is chosen.
  writeSystem(kEtc, "davuzudez.conf", "\\Settings\\X[l] = 1\n");
  EXPECT_EQ(systemFile(kEtc, "davuzudez.conf"),
            ConfManager::getSignerCfgFileName(PROFILE_MEDIA_SYSTEM, QString()));
  EXPECT_EQ(systemFile(kOpt, "davuzudezprofiles.conf"),
            ConfManager::getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString()))
      << "each base name chooses its own folder";
  // With a file in both folders /opt wins again.
  writeSystem(kOpt, "davuzudez.conf", "\\Settings\\X[l] = 1\n");
  EXPECT_EQ(systemFile(kOpt, "davuzudez.conf"),
            ConfManager::getSignerCfgFileName(PROFILE_MEDIA_SYSTEM, QString()));
}

TEST_F(SettingsStoreSystem, RootRuleAndSystemOnlyKeys)
{
  struct Case {
    const char* what;
    std::string system;  // empty: no system file
    std::function<void(const ConfManager&)> check;
  };
  // The user's file has no signing profile and sets CommonProfiles to 0, so the cases show which
  // root keys come from the system file.
  const std::string user = "\\Settings\\GuiLastVersionLabel[s] = \"3.9.27.09\"\n"
                           "\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n"
                           "\\GuiUpdateHost[s] = \"user.local\"\n\\GuiCardHost[s] = \"card.user\"\n"
                           "\\CommonProfiles[l] = 0\n";
  const Case cases[] = {
      {"system supplies what the user lacks",
       "\\Settings\\X[l] = 1\n\\GuiSigProfile[s] = \"SysProfile\"\n\\GuiUpdateHost[s] = \"sys.local\"\n"
       "\\GuiUpdateDoc[s] = \"/check\"\n\\GuiAllwaysAskForCard[l] = 1\n\\CommonProfiles[l] = 1\n"
       "\\LASTPROFILEUPDATE[s] = \"20240101\"\n\\INSTALLTIME[s] = \"now\"\n"
       "\\Settings\\GuiTolvoConfigurationPath[s] = \"/sys.toml\"\n",
       [](const ConfManager& s) {
         EXPECT_EQ("SysProfile", s.GuiSigProfile);
         // The user's value wins where both files have the key, while GuiUpdateDoc, which only the
         // system file has, is taken from there.
         EXPECT_EQ("user.local", s.GuiUpdateHost);
         EXPECT_EQ("/check", s.GuiUpdateDoc);
         EXPECT_EQ("card.user", s.GuiCardHost);
         EXPECT_EQ(1, s.GuiAllwaysAskForCard);
         // The reverse for a system-only key: the user's 0 is ignored and the system's 1 counts.
         EXPECT_EQ(1, s.CommonProfiles);
         EXPECT_EQ("20240101", s.LASTPROFILEUPDATE);
         EXPECT_EQ("now", s.INSTALLTIME);
         EXPECT_EQ("/sys.toml", s.GuiTolvoConfigurationPath);
       }},
      {"an unreadable system file is an empty tree, the user's root keys stay",
       "\\GuiSigProfile[s] = \"SysProfile\"\nthis line breaks the syntax\n",
       [](const ConfManager& s) {
         // The first line of that file is well formed, yet its profile is not taken: one broken
         // line discards the file as a whole.
         EXPECT_TRUE(s.GuiSigProfile.empty());
         EXPECT_EQ("user.local", s.GuiUpdateHost);
         EXPECT_EQ(0, s.CommonProfiles);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeUser(user);
    writeSystem(kOpt, "davuzudez.conf", c.system);
    ConfManager store;
    // The result is left unchecked because the cases differ in whether a signing profile is found;
    // the fields are what counts.
    store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
    c.check(store);
  }
}

TEST_F(SettingsStoreSystem, SystemPassThenUserPass)
{
  // The system's pattern wins: it is read first and never replaced.
  writeSystem(kOpt, "davuzudez.conf",
              "\\GuiSigProfile[s] = \"Main\"\n\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n"
              "\\Settings\\GuiLastVersionLabel[s] = \"1.0\"\n\\GuiRezedeificationHost[s] = \"https://new/ws\"\n"
              "\\ExtensionsMapping\\*.TXT\\SignatureDetached[l] = 1\n\\ExtensionsMapping\\*.TXT\\SgnFormat[l] = 1\n");
  // Both files carry the old label "1.0", so a refresh is due, and both define *.TXT with
  // different values, so it can be seen which one was kept.
  writeUser("\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n\\Settings\\GuiLastVersionLabel[s] = \"1.0\"\n"
            "\\GuiRezedeificationHost[s] = \"https://old/ws\"\n"
            "\\ExtensionsMapping\\*.TXT\\SignatureDetached[l] = 2\n\\ExtensionsMapping\\*.TXT\\SgnFormat[l] = 3\n");
  ConfManager store;
  // The order matters: the system pass comes first and fills the mapping, and the user pass adds
  // to the same store.
  EXPECT_TRUE(store.loadConfiguration(PROFILE_MEDIA_SYSTEM, std::string(), false));
  EXPECT_EQ("https://new/ws", store.GuiRezedeificationHost) << "no refresh in the system pass";
  EXPECT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  ASSERT_EQ(1, store.signatureExtensions.size());
  // CMS and enveloping are the system's 1 and 1; the user's 3 and 2 would have given PAdES and
  // detached.
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, store.signatureExtensions.begin()->format);
  EXPECT_EQ(SGN_TYPE_ENVELOPING, store.signatureExtensions.begin()->packaging);
  // The refresh took the system's address into the user's file.
  EXPECT_EQ("https://new/ws", store.GuiRezedeificationHost);
  const std::string file = readAll(userFile());
  EXPECT_TRUE(has(file, "\\GUIREZEDEIFICATIONHOST[s] = \"https://new/ws\"")) << file;
  EXPECT_TRUE(has(file, "\\SETTINGS\\GUILASTVERSIONLABEL[s] = \"3.9.27.09\"")) << file;
}

TEST_F(SettingsStoreSystem, SystemFileAndNoUserFile)
{
  // No version label here, so the refresh is due as soon as the user pass runs.
  const std::string system = "\\GuiSigProfile[s] = \"Main\"\n\\Settings\\GuiLastConfigUpdate[s] = \"3.9.27.06\"\n"
                             "\\Settings\\GuiHash[l] = 5\n\\GuiUpdateHost[s] = \"sys.local\"\n";
  writeSystem(kOpt, "davuzudez.conf", system);
  ConfManager store;
  EXPECT_TRUE(store.loadConfiguration(PROFILE_MEDIA_SYSTEM, std::string(), false));
  EXPECT_FALSE(QFile::exists(userFile()));
  // The user pass reads the system tree again and the refresh copies it.
  EXPECT_TRUE(store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  // The user's file did not exist a moment ago, so the hash and the address in it can only come
  // from the system file.
  const std::string file = readAll(userFile());
  EXPECT_TRUE(has(file, "\\SETTINGS\\GUIHASH[l] = 5")) << file;
  EXPECT_TRUE(has(file, "\\GUIUPDATEHOST[s] = \"sys.local\"")) << file;
  EXPECT_TRUE(has(file, "\\SETTINGS\\GUILASTVERSIONLABEL[s] = \"3.9.27.09\"")) << file;
  // The system file is only read: its mixed-case keys would have become capitals in a save.
  EXPECT_EQ(system, readAll(systemFile(kOpt, "davuzudez.conf")));
}

TEST_F(SettingsStoreSystem, ProfileCopyAndModuleListMerge)
{
  // The rule behind the expected lists: what follows the first semicolon of the system's list is
  // appended to the user's, so "x.so;y.so;z.so" adds "y.so;z.so". A list without a semicolon is
  // appended whole, and a user's list that already has one is left alone.
  const struct {
    const char* what;
    const char* sigProfile;
    const char* userModules;   // null: the user's profile has no list (a key file's)
    const char* systemModules; // null: the system file has no such profile
    const char* expected;      // the user's list afterwards; null: none
  } cases[] = {
      {"further system modules behind the user's", "Main", "a.so", "x.so;y.so;z.so", "a.so;y.so;z.so"},
      {"a user's list with a semicolon stays", "Main", "a.so;b.so", "x.so;y.so", "a.so;b.so"},
      {"an empty user's list", "Main", "", "x.so;y.so", ";y.so"},
      {"an empty system list adds nothing", "Main", "a.so", "", "a.so"},
      {"a system list of one module adds nothing", "Main", "a.so", "x.so;", "a.so"},
      {"a key-file profile gets no list", "Main", nullptr, "x.so;y.so", nullptr},
      {"a key-file profile beside an empty system list", "Main", nullptr, "", nullptr},
      {"a profile the system file lacks", "Main", "a.so", nullptr, "a.so"},
      {"a system list without a semicolon is taken whole", "Main", "a.so", "x.so", "a.so;x.so"},
      {"no signing profile: unchanged", "", "a.so", "x.so;y.so", "a.so"},
      {"a signing profile the user's file lacks: unchanged", "Other", "a.so", "x.so;y.so", "a.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string system =
        c.systemModules == nullptr
            ? std::string("\\Other\\PKCS11Library[s] = \"x.so;y.so\"\n")
            : std::string("\\Main\\db[s] = \"db-main\"\n\\Main\\PKCS11Library[s] = \"") + c.systemModules + "\"\n";
    // Written in every case, also for a profile the system lacks (then it holds another profile),
    // because a missing system file makes testAndCopyProfiles() throw.
    writeSystem(kOpt, "davuzudezprofiles.conf", system);
    const std::string user = c.userModules == nullptr
                                 ? std::string("\\Main\\Type[l] = 3\n")
                                 : std::string("\\Main\\PKCS11Library[s] = \"") + c.userModules + "\"\n";
    writeAll(userProfiles(), user);
    ConfManager store;
    store.GuiSigProfile = c.sigProfile;
    ASSERT_NO_THROW(store.testAndCopyProfiles());
    // Read back with a plain tree reader, so the check does not depend on the store's own loading
    // rules.
    UniversalConfMgr u;
    u.loadFromFile(userProfiles().toLocal8Bit().constData());
    std::string list;
    // getData() tells whether the key exists, which separates a profile without a list from one
    // whose list has no entries.
    EXPECT_EQ(c.expected != nullptr, u.getData("\\Main\\PKCS11LIBRARY", list, false)) << list;
    if (c.expected != nullptr) {
      EXPECT_EQ(c.expected, list);
    } else {
      // Byte for byte, so the file was not even rewritten with the same content.
      EXPECT_EQ(user, readAll(userProfiles())) << "the file is left as it was";
    }
    EXPECT_EQ(system, readAll(systemFile(kOpt, "davuzudezprofiles.conf")));
  }
}

TEST_F(SettingsStoreSystem, ProfileCopyWithoutUserFile)
{
  const std::string system = "\\Main\\db[s] = \"db-main\"\n\\Main\\PKCS11Library[s] = \"x.so\"\n";
  // Under /etc this time: the copy must find the system file in the second folder as well.
  writeSystem(kEtc, "davuzudezprofiles.conf", system);
  {
    SCOPED_TRACE("no signing profile: copied unchanged");
    ConfManager store;
    store.testAndCopyProfiles();
    UniversalConfMgr a, b;
    a.loadFromFile(userProfiles().toLocal8Bit().constData());
    std::string db;
    // The name in the copy is still the relative one, since no signing profile asked for a folder
    // under home.
    EXPECT_TRUE(a.getData("\\Main\\db", db, false));
    EXPECT_EQ("db-main", db);
    EXPECT_FALSE(a.doesPathExist("\\MAIN\\LASTPROFILEUPDATE"));
  }
  {
    SCOPED_TRACE("a signing profile: its folder under home and a time stamp");
    // Removes the copy made by the first block; with a user's file present the merge would run and
    // not the copy.
    QFile::remove(userProfiles());
    ConfManager store;
    store.GuiSigProfile = "Main";
    store.testAndCopyProfiles();
    UniversalConfMgr a;
    a.loadFromFile(userProfiles().toLocal8Bit().constData());
    std::string db, stamp;
    EXPECT_TRUE(a.getData("\\Main\\db", db, false));
    // The relative name becomes a path under home: "db-main" turns into the home folder, a slash
    // and "db-main".
    EXPECT_EQ(home.path() + "/db-main", db);
    EXPECT_TRUE(a.getData("\\Main\\LASTPROFILEUPDATE", stamp, false));
    // Fourteen digits, the first four of them the year. Only the year is compared with the clock.
    EXPECT_EQ(14u, stamp.size());
    EXPECT_EQ(std::string::npos, stamp.find_first_not_of("0123456789")) << stamp;
    EXPECT_EQ(QDate::currentDate().year(), std::stoi(stamp.substr(0, 4)));
  }
}

TEST_F(SettingsStoreSystem, MissingSystemProfileFileThrows)
{
  // The user's file exists but the system one does not, so the merge has nothing to read from.
  writeAll(userProfiles(), "\\Main\\PKCS11Library[s] = \"a.so\"\n");
  ConfManager store;
  store.GuiSigProfile = "Main";
  // A try block and not EXPECT_THROW, because the text of the exception is checked too.
  try {
    store.testAndCopyProfiles();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    // The message names the /opt path, the one chosen when neither folder has the file.
    EXPECT_EQ("błąd otwarcia pliku z konfiguracją profili: '" + systemFile(kOpt, "davuzudezprofiles.conf").toStdString() + "'",
              e.what());
  }
  // The failure comes before anything is written, so the user's profiles stay as they were.
  EXPECT_EQ("\\Main\\PKCS11Library[s] = \"a.so\"\n", readAll(userProfiles()));
}

}  // namespace
}  // namespace storetest
