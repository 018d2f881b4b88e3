// The folders the desktop programs read and write as system folders lie inside
// the test tree (its SUITE_SYSTEM_ROOT and install prefix), so that two trees
// that run their tests at once never share one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <map>
#include <string>
#include <utility>

#include "actions/GraphicalSignature.h"
#include "cards/KarvenLoggingSwitch.h"
#include "libut/SystemRoot.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/InstallPaths.h"
#include "mainwindow/MorvelanMainGBox.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "suite_cli.h"
#include "suite_need.h"
#include "suite_tree.h"

TEST(SystemFolders, ProductPathsLieInsideTheTestTree)
{
  const std::string tree = suitetest::buildTree();
  ASSERT_FALSE(tree.empty());
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"settings, system", ConfManager::getSignerCfgFileName(PROFILE_MEDIA_SYSTEM, QString()).toStdString()},
      {"profiles, system", ConfManager::getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString()).toStdString()},
      {"core profiles, system", getDefaultCfgFileNameForMorvelan(PROFILE_MEDIA_SYSTEM)},
      {"signer profiles, system", getDefaultCfgFileNameForMorvelanSigner(PROFILE_MEDIA_SYSTEM)},
      {"page renderer", GraphicalSignature::renderProgram().toStdString()},
      {"companion programs", MorvelanMainGBox::programsFolder().toStdString()},
      {"module configuration template", karvenConfigurationTemplate().toStdString()},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(suitetest::insideTree(c.path, tree)) << c.what << ": " << c.path << " is not inside " << tree;
}

// What is installed with the programs is looked for under the install
// prefix first, then in the tree around the running program (laid out as
// installed), and named under the prefix when neither has it.
TEST(SystemFolders, InstalledFilesUnderThePrefixThenBesideTheProgram)
{
  suitetest::ScratchDir scratch;
  const QString prefix = QString::fromStdString(scratch.file("prefix"));
  const QString tree = QString::fromStdString(scratch.file("tree"));
  const QString relative = QStringLiteral("data/pdftopng/pdftopng");
  struct Case {
    const char* what;
    bool inPrefix, inTree;
    QString expected;
  } cases[] = {
      {"only under the prefix", true, false, prefix + "/" + relative},
      {"in both", true, true, prefix + "/" + relative},
      {"only beside the program", false, true, tree + "/" + relative},
      {"nowhere", false, false, prefix + "/" + relative},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(prefix).removeRecursively();
    QDir(tree).removeRecursively();
    for (const auto& [make, base] : {std::make_pair(c.inPrefix, prefix), std::make_pair(c.inTree, tree)}) {
      if (!make)
        continue;
      ASSERT_TRUE(QDir().mkpath(base + "/data/pdftopng"));
      QFile f(base + "/" + relative);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(c.expected, installpaths::findIn(relative, prefix, tree));
  }
  // The test tree's prefix is its system folder's, so that the renderer the
  // tests install there is the one the placement runs.
  EXPECT_EQ(QString::fromStdString(suiteSystemPath("/opt/morvelan_signer")), installpaths::prefix());
  EXPECT_EQ(installpaths::prefix() + "/" + relative, GraphicalSignature::renderProgram());
  // The running program's tree: the folder above its own.
  EXPECT_EQ(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/.."), installpaths::programTree());
}

// The installation's configuration files (settings stores, templates) are
// looked for in its own etc/, under the prefix and then beside the program,
// before the system's folder: a tree installed anywhere serves without
// anything under /opt or /etc.
TEST(SystemFolders, ConfigFilesUnderThePrefixThenBesideTheProgramThenTheSystemFolder)
{
  suitetest::ScratchDir scratch;
  const QString prefix = QString::fromStdString(scratch.file("prefix"));
  const QString tree = QString::fromStdString(scratch.file("tree"));
  const QString system = QString::fromStdString(scratch.file("system")) + "/";
  const QString base = QStringLiteral("davuzudezprofiles.conf");
  struct Case {
    const char* what;
    bool inPrefix, inTree, inSystem;
    QString expected;
  } cases[] = {
      {"everywhere", true, true, true, prefix + "/etc/" + base},
      {"beside the program and in the system folder", false, true, true, tree + "/etc/" + base},
      {"only in the system folder", false, false, true, system + base},
      {"nowhere", false, false, false, prefix + "/etc/" + base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& folder : {prefix, tree, system})
      QDir(folder).removeRecursively();
    for (const auto& [make, folder] : {std::make_pair(c.inPrefix, prefix + "/etc/"),
                                       std::make_pair(c.inTree, tree + "/etc/"), std::make_pair(c.inSystem, system)}) {
      if (!make)
        continue;
      ASSERT_TRUE(QDir().mkpath(folder));
      QFile f(folder + base);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(c.expected, installpaths::findConfigIn(base, prefix, tree, system));
  }
  // The settings stores of the system medium are found by that rule.
  EXPECT_EQ(installpaths::findConfig(base, QString::fromStdString(suiteSystemPath("/etc/morvelan_signer/"))),
            ConfManager::getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString()));
}

// The core's system-wide profile files follow the same order: the prefix's
// file, then the one in the tree around the program, then the system
// folder's, and the prefix's when none exists.
TEST(SystemFolders, CoreProfileFilesUnderThePrefixThenBesideTheProgramThenTheSystemFolder)
{
  suitetest::ScratchDir scratch;
  const std::string installed = scratch.file("prefix/etc/mrvprofiles.conf");
  const std::string beside = scratch.file("tree/etc/mrvprofiles.conf");
  const std::string system = scratch.file("system/mrvprofiles.conf");
  const std::string none;
  struct Case {
    const char* what;
    bool inPrefix, inTree, inSystem;
    bool besideKnown;  // false: the tree is not looked at
    const std::string& expected;
  } cases[] = {
      {"everywhere", true, true, true, true, installed},
      {"beside the program and in the system folder", false, true, true, true, beside},
      {"only in the system folder", false, false, true, true, system},
      {"nowhere", false, false, false, true, installed},
      {"beside the program, which is not looked at", false, true, true, false, system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"prefix", "tree", "system"})
      QDir(QString::fromStdString(scratch.file(folder))).removeRecursively();
    for (const auto& [make, file] :
         {std::make_pair(c.inPrefix, installed), std::make_pair(c.inTree, beside), std::make_pair(c.inSystem, system)}) {
      if (!make)
        continue;
      ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath()));
      suitetest::writeFile(file, std::string());
    }
    EXPECT_EQ(c.expected, chooseSystemProfileFile(installed, c.besideKnown ? beside : none, system));
  }
  // The signer's file of the test tree: its prefix's etc/, which the tree
  // around this program (laid out as installed) does not hold either.
  const QString tree = installpaths::programTree();
  ASSERT_FALSE(QFileInfo::exists(tree + "/etc/mrvprofiles.conf"));
  EXPECT_EQ((installpaths::prefix() + "/etc/mrvprofiles.conf").toStdString(),
            getDefaultCfgFileNameForMorvelanSigner(PROFILE_MEDIA_SYSTEM));
}

// The renewal program's library folder: the prefix's lib/, else the one in
// the tree above the program's bin/, else none.
TEST(SystemFolders, LibraryFolderUnderThePrefixThenBesideTheProgram)
{
  ASSERT_FALSE(QFileInfo::exists(installpaths::prefix() + "/lib")) << "the test tree's prefix holds no lib/";
  suitetest::ScratchDir scratch;
  const QString bin = QString::fromStdString(scratch.file("tree/bin"));
  const QString lib = QString::fromStdString(scratch.file("tree/lib"));
  ASSERT_TRUE(QDir().mkpath(bin));
  EXPECT_EQ(QString(), installpaths::libraryFolder(bin));
  EXPECT_EQ(QString(), installpaths::libraryFolder(QString()));
  ASSERT_TRUE(QDir().mkpath(lib));
  EXPECT_EQ(lib, installpaths::libraryFolder(bin));
}

// The built programs installed into a folder of their own, away from the
// build tree and the compiled prefix: the signer started from there (in a
// fresh home) finds what the installation brings beside itself. What the
// test tree's prefix holds (the renderer and the profile store its fixtures
// install there) comes from the prefix, which is looked at first; the
// module's template too, never the one the build tree keeps for its tests.
TEST(SystemFolders, ACopiedInstallTreeFindsItsFilesBesideItself)
{
  SUITE_NEED_PROGRAM("cmake", "cmake");
  const QString buildTree = QCoreApplication::applicationDirPath();
  suitetest::ScratchDir scratch;
  const QString copy = QString::fromStdString(scratch.file("installed"));
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch, "cmake --install '" + buildTree.toStdString() + "' --prefix '" +
                                          copy.toStdString() + "'",
                             out))
      << out;
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(scratch.file("home"))));
  QProcess signer;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), QString::fromStdString(scratch.file("home")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  signer.setProcessEnvironment(env);
  signer.setWorkingDirectory(QString::fromStdString(scratch.path()));
  signer.start(copy + QStringLiteral("/bin/morvelan_signer"), {QStringLiteral("--paths")});
  ASSERT_TRUE(signer.waitForFinished(60000)) << "the copied signer did not end";
  const QString err = QString::fromLocal8Bit(signer.readAllStandardError());
  ASSERT_EQ(0, signer.exitCode()) << err.toStdString();
  EXPECT_EQ(QString(), err);
  std::map<QString, QString> found;
  for (const QString& line : QString::fromLocal8Bit(signer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const int colon = line.indexOf(QStringLiteral(": "));
    ASSERT_GT(colon, 0) << line.toStdString();
    found[line.left(colon)] = line.mid(colon + 2);
  }
  // Under the prefix when the test tree's prefix holds it, else in the copy.
  const auto installed = [&](const QString& relative) {
    const QString underPrefix = installpaths::prefix() + '/' + relative;
    return QFileInfo::exists(underPrefix) ? underPrefix : copy + '/' + relative;
  };
  struct Case {
    const char* name;
    QString expected;
  } cases[] = {
      {"renderer", installed("data/pdftopng/pdftopng")},
      {"picture pl", installed("data/images/dalvon_pl.svg")},
      {"picture en", installed("data/images/dalvon_en.svg")},
      {"picture uk", installed("data/images/dalvon_uk.svg")},
      {"picture ru", installed("data/images/dalvon_ru.svg")},
      // The guides only beside the program.
      {"guide pl", copy + "/doc/MV Signature Users Guide PL.pdf"},
      {"guide en", copy + "/doc/MV Signature Users Guide EN.pdf"},
      {"guide uk", copy + "/doc/MV Signature Users Guide UKR.pdf"},
      {"guide ru", copy + "/doc/MV Signature Users Guide RU.pdf"},
      // The test tree's own template is the test programs' alone.
      {"module template", installed("KARVEN/pkcs11.conf")},
      {"companions", QFileInfo(installed("bin/morvelan_rezede")).path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1u, found.count(c.name));
    EXPECT_EQ(c.expected, found[c.name]);
    EXPECT_TRUE(QFileInfo::exists(found[c.name])) << "not installed: " << found[c.name].toStdString();
  }
  // The companions the main window starts are there, each runnable.
  for (const char* program : {"morvelan_rezede", "morvelan_activator", "morvelan_tolvoconfiguration"})
    EXPECT_TRUE(QFileInfo(found["companions"] + '/' + program).isExecutable()) << program;
  // The profile store: the prefix's when the fixtures made one there, never
  // one of the build tree.
  EXPECT_FALSE(found["system profiles"].startsWith(buildTree + "/etc/")) << found["system profiles"].toStdString();
  EXPECT_FALSE(found["module template"].startsWith(buildTree + "/KARVEN/")) << found["module template"].toStdString();
}
